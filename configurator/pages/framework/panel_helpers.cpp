#include "configurator/pages/framework/panel_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>
#include <climits>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/ui/control_helpers.h"

namespace {

QAbstractButton* button_of(const QWidget* dialog, int id)
{
    return qobject_cast<QAbstractButton*>(find_dlg_item(dialog, id));
}

// Sets the button without the group's exclusivity clearing it again.
void set_checked(QAbstractButton* b, bool on)
{
    if (!b) return;
    const bool exclusive = b->autoExclusive();
    b->setAutoExclusive(false);
    b->setChecked(on);
    b->setAutoExclusive(exclusive);
}

}  // namespace

bool post_to_multi_device_main_page(QWidget* window, int message, intptr_t wparam, intptr_t lparam)
{
    CommonDeviceMainPage* page = find_main_page(window);
    if (!page) return false;
    // Qt drops the events still queued for an object that is destroyed.
    QCoreApplication::postEvent(page, new page_notice(message, wparam, lparam));
    return true;
}

void check_radio_of_pair(QWidget* dialog, int index, int first_id, int second_id)
{
    if (index < 0 || index > 1) return;
    set_checked(button_of(dialog, first_id), index == 0);
    set_checked(button_of(dialog, second_id), index == 1);
}

std::optional<int> get_checked_radio_of_pair(const QWidget* dialog, int first_id, int second_id)
{
    if (const QAbstractButton* b = button_of(dialog, first_id); b && b->isChecked()) return 0;
    if (const QAbstractButton* b = button_of(dialog, second_id); b && b->isChecked()) return 1;
    return std::nullopt;
}

void check_radio_by_index(QWidget* dialog, int index, const int (&ids)[4])
{
    if (index < 0 || index > 3) return;
    for (int i = 0; i < 4; ++i) set_checked(button_of(dialog, ids[i]), i == index);
}

std::optional<int> find_checked_radio(const QWidget* dialog, const int (&ids)[4])
{
    for (int i = 0; i < 4; ++i)
        if (const QAbstractButton* b = button_of(dialog, ids[i]); b && b->isChecked()) return i;
    return std::nullopt;
}

stack_result stack_buttons(QWidget* dialog, const std::vector<int>& ids, int gap)
{
    std::vector<QAbstractButton*> buttons;
    for (const int id : ids) {
        QAbstractButton* b = button_of(dialog, id);
        if (!b || !(qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))) return {};
        buttons.push_back(b);
    }
    if (buttons.empty()) return {0, true};
    int width = 0, top = INT_MAX, left = 0;
    for (QAbstractButton* b : buttons) {
        width = std::max(width, b->sizeHint().width());
        if (b->y() < top) {
            top = b->y();
            left = b->x();
        }
    }
    int y = top;
    for (QAbstractButton* b : buttons) {
        b->setGeometry(left, y, width, b->sizeHint().height());
        y += b->height() + gap;
    }
    return {width, true};
}

int move_dlg_items_to(QWidget* dialog, const std::vector<int>& ids, int& y, int max_count)
{
    std::vector<QWidget*> items;
    for (const int id : ids) {
        if (id == 0 || (max_count >= 0 && static_cast<int>(items.size()) >= max_count)) break;
        QWidget* w = find_dlg_item(dialog, id);
        if (!w) return -1;
        items.push_back(w);
    }
    if (items.empty()) return y;
    int top = INT_MAX;
    for (QWidget* w : items) top = std::min(top, w->y());
    const int shift = y - top;
    int bottom = y;
    for (QWidget* w : items) {
        w->move(w->x(), w->y() + shift);
        bottom = std::max(bottom, w->y() + w->height());
    }
    y = bottom;
    return bottom;
}
