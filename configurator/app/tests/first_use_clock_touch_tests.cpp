// A new user's walks through the real program: pages of the clock touch families.
//
// The real-time clock and the TP2 touch panel are added through the offline
// devices dialog on the virtual bus, clicked in the tree and read and written
// with the property view's buttons; their twins on the virtual bus hold what
// the pages' controls changed.

#include "configurator/app/tests/first_use_walk.h"

#include "common/text/text.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/io_factory.h"

#include <QCheckBox>
#include <QTabBar>
#include <QStandardItemModel>

#include "configurator/pages/framework/clock_panels.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/tp2_touch/tp2_page.h"
#include "configurator/simulation/sim_dali1_device.h"
#include "configurator/io/control/tests/sim24_access.h"

namespace {

class FirstUseClockTouch : public FirstUse {
protected:
    // One device of the category through the dialog's own controls: its
    // list, its category and "Hinzufügen"; the new device's id.
    uint32_t add_category(OfflineDevicesAddDialog& dialog, CDALINetwork& network, int category)
    {
        for (QRadioButton* list : {dialog.gear_radio, dialog.control_radio}) {
            list->click();
            const int index = dialog.category->findData(category);
            if (index < 0) continue;
            dialog.category->setCurrentIndex(index);
            std::set<uint32_t> before;
            for (const device_ptr& d : network.get_children()) before.insert(d->id);
            EXPECT_TRUE(dialog.add_button->isEnabled()) << category;
            dialog.add_button->click();
            for (const device_ptr& d : network.get_children())
                if (!before.count(d->id)) return d->id;
        }
        ADD_FAILURE() << "category " << category << " added nothing";
        return 0;
    }

    // The twin of that class name on the virtual bus.
    SimDeviceInterface* twin_on(CDALINetwork& network, std::string_view class_name)
    {
        auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
        if (!bus) return nullptr;
        for (const auto& d : bus->devices)
            if (d && d->GetRuntimeClass() && d->GetRuntimeClass()->m_lpszClassName == class_name) return d.get();
        return nullptr;
    }

    // The shown page once it is the device's main page.
    CommonDeviceMainPage* main_page_of(uint32_t id)
    {
        CommonDeviceMainPage* page = nullptr;
        EXPECT_TRUE(wait_for([&] {
            page = dynamic_cast<CommonDeviceMainPage*>(shown_page() ? shown_device_page(shown_page()) : nullptr);
            return page && page->device_id == id && !page->operation_running();
        })) << "the property view shows the clicked device's page";
        return page && page->device_id == id ? page : nullptr;
    }

    // The page's tab of that caption, picked in its tab bar.
    bool pick_tab(CommonDeviceMainPage& page, const QString& caption)
    {
        QTabBar* bar = page.tab_bar();
        if (!bar) return false;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == caption) {
                bar->setCurrentIndex(i);
                QApplication::processEvents();
                return true;
            }
        return false;
    }

    template <class Panel>
    Panel* panel_in(QWidget& page)
    {
        for (QWidget* w : page.findChildren<QWidget*>())
            if (auto* p = dynamic_cast<Panel*>(w); p && p->isVisible()) return p;
        return nullptr;
    }

    // Read or Write through the property view's button, to its end.
    void press(QAbstractButton* button, CommonDeviceMainPage& page)
    {
        ASSERT_TRUE(button->isEnabled());
        button->click();
        ASSERT_TRUE(wait_for([&] { return !page.operation_running() && !QApplication::activeModalWidget(); }, 30s));
        QApplication::processEvents();
    }
};

std::string text_of(const std::wstring& w) { return wstring_to_utf8(w); }

}  // namespace

// The clock's schedule: an entry is added and changed through the Scheduler
// tab's controls and written; the twin holds it, and a second Read shows it.
TEST_F(FirstUseClockTouch, AClocksScheduleIsEditedWrittenAndReadAgain)
{
    uint32_t id = 0;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus(
        [&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) { id = add_category(dialog, n, 5); });
    ASSERT_TRUE(network);
    ASSERT_NE(id, 0u);
    auto* twin = dynamic_cast<sim_dali_rtc_device*>(twin_on(*network, "sim_dali_rtc_device"));
    ASSERT_TRUE(twin) << "the clock has its twin on the virtual bus";
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_device_item(id).isValid(); }));
    new_boxes();

    click_device(id);
    CommonDeviceMainPage* page = main_page_of(id);
    ASSERT_TRUE(page);
    press(bar().read_button(), *page);
    EXPECT_EQ(page->operation_result, 1) << text_of(page->last_message());
    ASSERT_TRUE(pick_tab(*page, "Scheduler"));
    auto* list = panel_in<dali_rtc_schedules_list_panel>(*page);
    auto* editor = panel_in<dali_rtc_schedule_entry_panel>(*page);
    ASSERT_TRUE(list && editor);
    const int rows = list->rows()->rowCount();

    // "Add", then Saturday and group 5 in the editor.
    list->add_button()->click();
    QApplication::processEvents();
    ASSERT_EQ(list->rows()->rowCount(), rows + 1);
    list->select_row(rows);
    QApplication::processEvents();
    ASSERT_TRUE(editor->edited_index());
    const unsigned index = *editor->edited_index();
    if (!editor->active_box()->isChecked()) editor->active_box()->click();
    if (!editor->day_box(5)->isChecked()) editor->day_box(5)->click();
    QComboBox* kinds = editor->destination()->primary();
    kinds->setCurrentIndex(kinds->findData(2));
    emit kinds->activated(kinds->currentIndex());
    QComboBox* groups = editor->destination()->secondary();
    groups->setCurrentIndex(groups->findData(5));
    emit groups->activated(groups->currentIndex());
    QApplication::processEvents();
    EXPECT_TRUE(page->is_modified());

    press(bar().write_button(), *page);
    EXPECT_EQ(page->operation_result, 1) << text_of(page->last_message());
    EXPECT_FALSE(page->is_modified());
    // Entry n lies in bank 4 from cell 4 + 6n: flags, days, hour, minute,
    // address byte, data byte.
    const size_t first = 4 + 6 * index;
    EXPECT_TRUE(twin->bank_byte(4, first + 1) & 0x20) << "Saturday";
    EXPECT_EQ(twin->bank_byte(4, first + 4), 0x8A) << "group 5";

    // The twin's entry, read again, shows in the list.
    press(bar().read_button(), *page);
    EXPECT_EQ(page->operation_result, 1) << text_of(page->last_message());
    list = panel_in<dali_rtc_schedules_list_panel>(*page);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows()->rowCount(), rows + 1);
    EXPECT_TRUE(list->rows()->item(rows, 2)->text().contains("Sa")) << list->rows()->item(rows, 2)->text().toStdString();
    const auto boxes = new_boxes();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    screenshot("first_use_clock_schedule.png");
}

// The TP2 touch panel never read writes without a failure; then a button is
// added and edited on the Anwendung tab and written, and the twin holds it.
TEST_F(FirstUseClockTouch, ATouchPanelsButtonIsEditedAndWritten)
{
    uint32_t id = 0;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus(
        [&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) { id = add_category(dialog, n, 17); });
    ASSERT_TRUE(network);
    ASSERT_NE(id, 0u);
    SimDeviceInterface* twin = twin_on(*network, "SimDALI2_TouchPanel_Device");
    ASSERT_TRUE(twin) << "the panel has its twin on the virtual bus";
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_device_item(id).isValid(); }));
    new_boxes();

    click_device(id);
    CommonDeviceMainPage* page = main_page_of(id);
    ASSERT_TRUE(page);
    press(bar().write_button(), *page);
    EXPECT_EQ(page->operation_result, 1) << "a panel never read writes without failing: "
                                         << text_of(page->last_message());

    press(bar().read_button(), *page);
    EXPECT_EQ(page->operation_result, 1) << text_of(page->last_message());
    ASSERT_TRUE(pick_tab(*page, QString::fromUtf8("Anwendung")));
    auto* buttons = panel_in<dali2_tp_buttons_panel>(*page);
    ASSERT_TRUE(buttons);
    const int before = buttons->tabs()->count();
    ASSERT_LT(before, 16);
    buttons->add()->click();
    QApplication::processEvents();
    ASSERT_EQ(buttons->tabs()->count(), before + 1);
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    const uint8_t bank = static_cast<uint8_t>(4 + editor->entry());
    editor->centre_x()->setText("30");
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    editor->command_x()->set_command(dali_command_record{5, 0x40, {}, -1});  // RECALL MAX LEVEL
    QApplication::processEvents();
    EXPECT_TRUE(page->is_modified());

    press(bar().write_button(), *page);
    EXPECT_EQ(page->operation_result, 1) << text_of(page->last_message());
    EXPECT_FALSE(page->is_modified());
    const DALI2MemoryBank& held = sim24_bank(*twin, bank);
    EXPECT_EQ(held[4].value_or(0), 10) << "left edge of centre 30, width 40";
    EXPECT_EQ(held[17].value_or(0), 1) << "function 1";
    EXPECT_EQ(held[11].value_or(0), 5) << "CmdX RECALL MAX LEVEL";
    const auto boxes = new_boxes();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    screenshot("first_use_touch_panel.png");
}

// Every control device of the dialog's list, added offline on the virtual
// bus and never read: the Write steps of the control-device bases (groups,
// switches, instances, description) and every step of the touch panel fail
// none: nothing read is nothing to send.
TEST_F(FirstUseClockTouch, ControlDevicesAddedOfflineWriteUnreadWithoutFailing)
{
    std::vector<uint32_t> added;
    const std::shared_ptr<CDALINetwork> network =
        start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
            dialog.control_radio->click();
            for (int i = 0; i < dialog.category->count(); ++i)
                added.push_back(add_category(dialog, n, dialog.category->itemData(i).toInt()));
        });
    ASSERT_TRUE(network);
    ASSERT_GT(added.size(), 10u);
    for (uint32_t id : added) {
        const device_ptr node = network->find_subdevice_recursively([&](const device_ptr& d) { return d->id == id; });
        ASSERT_TRUE(node);
        if (node->is_offline() || !node->settings) continue;
        SCOPED_TRACE("type " + std::to_string(node->type));
        // The edit copy the page would make; nothing in it was read.
        ASSERT_TRUE(get_device_settings(*node));
        const std::shared_ptr<BaseDeviceIO> io = create_device_io(node);
        if (!io || !io->supports_io_action(io_write)) continue;
        static const std::set<std::string> base_steps{"Checking device", "Writing Groups", "Writing Application Control",
                                                      "Writing device description"};
        const bool touch_panel = node->type == 413 || node->type == 468;
        for (const io_action& step : io->get_io_action_vector(io_write, *node)) {
            const bool checked = touch_panel || base_steps.count(step.name) || step.name.rfind("Writing Instance ", 0) == 0;
            const io_results_t r = step.run();
            if (checked) EXPECT_TRUE(r == io_success || r == io_not_applicable) << step.name << ": " << r;
        }
    }
}
