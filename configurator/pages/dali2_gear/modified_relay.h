#pragma once
// The change relay of the 0-10 V and socket parameters tabs: a child's
// change marks the tab and is posted on to the nearest enclosing
// multi-device page only; on any other page it stops at the tab.

#include <QCoreApplication>
#include <QWidget>

#include "configurator/pages/framework/panels.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"

inline void relay_change_to_multi_device_page(DeviceSubpageInterface& tab)
{
    tab.mark_modified(false);
    QWidget* w = tab.widget();
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (dynamic_cast<MultiDeviceMainPage*>(p)) {
            // Queued: the page takes it once the child's handler is done. Qt
            // drops a notice still queued for a page that goes away.
            QCoreApplication::postEvent(p, new page_notice(page_message::modified, 0, 0));
            return;
        }
    }
}
