#pragma once
// The walks through devices that open the multi-device page: the device
// added through the offline devices dialog, its page found in the property
// view, its tabs clicked and the bus-update bar's Read and Write pressed.

#include <QTabBar>

#include <set>

#include "common/text/text.h"
#include "configurator/app/tests/first_use_walk.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"

namespace {

class FirstUseMultiDevice : public FirstUse {
protected:
    // The one device the dialog adds of that category, and its twin on the
    // virtual bus when it gets one.
    struct dialog_addition {
        uint32_t id = 0;
        SimDeviceInterface* twin = nullptr;
    };
    static void add_from_dialog(OfflineDevicesAddDialog& dialog, CDALINetwork& network, bool control, int category,
                                dialog_addition& added)
    {
        auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
        ASSERT_TRUE(bus);
        std::set<SimDeviceInterface*> twins_before;
        for (const auto& d : bus->devices) twins_before.insert(d.get());
        std::set<uint32_t> before;
        for (const device_ptr& d : network.get_children()) before.insert(d->id);
        (control ? dialog.control_radio : dialog.gear_radio)->click();
        const int index = dialog.category->findData(category);
        ASSERT_GE(index, 0) << "the dialog lists category " << category;
        dialog.category->setCurrentIndex(index);
        ASSERT_TRUE(dialog.add_button->isEnabled());
        dialog.add_button->click();
        for (const device_ptr& d : network.get_children())
            if (!before.count(d->id)) added.id = d->id;
        for (const auto& d : bus->devices)
            if (!twins_before.count(d.get())) added.twin = d.get();
    }

    MultiDeviceMainPage* page_of(uint32_t id)
    {
        MultiDeviceMainPage* page = nullptr;
        wait_for([&] {
            page = dynamic_cast<MultiDeviceMainPage*>(shown_page() ? shown_device_page(shown_page()) : nullptr);
            return page && page->device_id == id;
        });
        return page && page->device_id == id ? page : nullptr;
    }

    // Read or Write with the bus-update bar's button, until the page has
    // its answer.
    void press(QToolButton* button, MultiDeviceMainPage& page)
    {
        ASSERT_TRUE(button->isEnabled());
        page.operation_result = -1;
        button->click();
        ASSERT_TRUE(wait_for([&] { return page.operation_result != -1 && !QApplication::activeModalWidget(); }, 30s));
        EXPECT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message());
    }
    void press_read(MultiDeviceMainPage& page) { press(bar().read_button(), page); }
    void press_write(MultiDeviceMainPage& page) { press(bar().write_button(), page); }

    // The page's tab of that id, clicked in its tab bar.
    void click_tab(MultiDeviceMainPage& page, int tab_id)
    {
        const std::vector<int> ids = page.shown_tab_ids();
        const auto at = std::find(ids.begin(), ids.end(), tab_id);
        ASSERT_NE(at, ids.end()) << "the page shows tab " << tab_id;
        QTabBar* bar = page.findChild<QTabBar*>();
        ASSERT_TRUE(bar);
        bar->setCurrentIndex(static_cast<int>(at - ids.begin()));
        QApplication::processEvents();
    }

    template <class W>
    W* shown_child(QWidget& in, const char* name)
    {
        for (W* w : in.findChildren<W*>(name))
            if (w->isVisibleTo(&in)) return w;
        return nullptr;
    }
};

}  // namespace
