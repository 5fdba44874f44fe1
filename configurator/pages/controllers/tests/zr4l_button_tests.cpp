// The push-button coupler's application tab offscreen against its simulated
// twin: Read fills the button tabs, edits mark the page, Write sends the
// button banks and the packed macro bank, refused stores keep the tab.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include <map>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/zr4l_io.h"
#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/zr4l_buttons/zr4l_button_panels.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/simulation/sim_families.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/window_notice.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

// Drives the real application tab against a simulated device on a bench bus, with no hardware
// behind it. The fixture builds the pair. Most tests then call open(), which reads the device and
// selects a button tab, change widgets through choose() or set_command(), and store either by
// store_to_settings() or by a bus write. Results are checked at three levels: the widgets, the
// settings copy behind edited(), and the device's own banks behind twin(). An edit reaches the
// twin only through write(), so the order is read, edit, write, check. Button input n lives in
// memory bank n + 4, and bank 3 holds the macros the inputs share.
void enable_sim24_application_controller(SimDeviceInterface& device);

namespace {

constexpr int application_tab = 1009;

class Zr4lButtons : public ::testing::Test {
protected:
    // The order matters: the application object must exist before any widget, the page services
    // must be set before the page is activated, and the device needs its settings object and type
    // before activate() receives its id.
    void SetUp() override
    {
        page_test_app();
        // A function-local static is initialised once per process, so the page classes are
        // installed a single time although SetUp runs for each test.
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_controller_pages();
            return true;
        }();
        (void)installed;
        // Answers false so that tests issue their reads themselves through read().
        page_services().read_devices_on_select = [] { return false; };
        page_services().device_io = [](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> {
            return std::make_shared<DALI2ZR4LIO>();
        };
        // The raw pointer is taken before the smart pointer is moved into the bus. From then on
        // the bus owns the device and sim only borrows it.
        auto owned = make_simulated_family("SimDALI2_Switch_Device", 3, 0, 0);
        sim = owned.get();
        // The same short address 7 is given to the network's device below; that is what ties the
        // page's device to this twin.
        set_sim24_short_address(*sim, 7);
        enable_sim24_application_controller(*sim);
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, 7, device_class::dali2_control_device);
        device->short_address = 7;
        device->type = 376;
        device->name = L"Taster";
        device->settings = std::make_shared<DALI2ZR4LDeviceSettings_2>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 800);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        // The page goes first, while the services, the device and the network it was activated
        // with still exist. The hooks live outside the fixture, so they are cleared to keep them
        // from reaching the next test.
        page.reset();
        page_services().device_io = nullptr;
        adapter_services().device_supports_feature = nullptr;
    }
    DALI2MemoryBank& twin(uint8_t n) { return sim24_bank(*sim, n); }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    // Searches by dynamic_cast among the page's descendants and gives null while no such panel
    // exists, which open() relies on to report a missing tab.
    DALI2_Switch_AppPanel* app()
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<DALI2_Switch_AppPanel*>(w)) return found;
        return nullptr;
    }
    // Reads the twin and opens the application tab on the input.
    DALI2_Switch_Button_Panel* open(int input)
    {
        read();
        EXPECT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        // ASSERT macros return void and cannot be used in a function that returns a value, hence
        // ADD_FAILURE with a null result. Callers must check the pointer before using it.
        if (!page->select_tab_by_id(application_tab) || !app()) {
            ADD_FAILURE() << "no application tab among " << page->shown_tab_ids().size() << " tabs";
            return nullptr;
        }
        app()->tabs->setCurrentIndex(input);
        // One panel serves the inputs in turn: a pointer obtained for input 0 shows input 3 after
        // the tab index changes, so tests keep it across tab switches.
        return app()->button_panel();
    }
    void choose(QComboBox* combo, int data)
    {
        // Setting the index from code does not emit activated(), which Qt reserves for user
        // choices, so it is emitted by hand to run the edit handling. Data missing from the list
        // gives index -1, which clears the selection.
        combo->setCurrentIndex(combo->findData(data));
        emit combo->activated(combo->currentIndex());
        QCoreApplication::processEvents();
    }
    // The (bank, cell) pairs written by WRITE MEMORY LOCATION, the lock
    // byte left out.
    std::vector<std::pair<int, int>> written() const
    {
        // Replays the sent frames while tracking the selected bank and cell pointer. For example
        // 0xC70403 selects bank 4, cell 3; a following 0xC12055 records (4, 3) and moves the
        // pointer to 4. Both start at -1, so a write before any selection would show up as a
        // negative bank or cell.
        std::vector<std::pair<int, int>> out;
        int bank = -1, pointer = -1;
        for (const auto& f : b.bus->sent()) {
            if (f.data == 0xA500 || f.data == 0xA100 || f.data == 0xFFFE1D || f.data == 0xFFFE1E) continue;  // bridge probes
            const unsigned b1 = f.data >> 16, b2 = (f.data >> 8) & 0xFF, b3 = f.data & 0xFF;
            if (b1 == 0xC1 && b2 == 0x31) bank = static_cast<int>(b3);
            if (b1 == 0xC1 && b2 == 0x30) pointer = static_cast<int>(b3);
            if (b1 == 0xC7) {
                bank = static_cast<int>(b2);
                pointer = static_cast<int>(b3);
            }
            // Reads move the pointer as well, so they must be counted or a write that follows a
            // read would be credited to the wrong cell.
            if (b2 == 0xFE && b3 == 0x3C) ++pointer;
            if (b1 == 0xC1 && (b2 == 0x20 || b2 == 0x21)) {
                // Cell 2 is not reported, but the pointer still advances past it; otherwise the
                // cells after it would be off by one.
                if (pointer != 2) out.emplace_back(bank, pointer);
                ++pointer;
            }
            // This frame carries its cell number itself, so the tracked pointer is neither used
            // nor moved; only the bank comes from the earlier selection.
            if (b1 == 0xC5 && b2 != 2) out.emplace_back(bank, static_cast<int>(b2));
        }
        return out;
    }
    DALI2ZR4LDeviceSettings_2* edited() { return dynamic_cast<DALI2ZR4LDeviceSettings_2*>(get_device_settings(*device)); }

    // Members are destroyed in reverse order, so the bench with its bus and network outlives the
    // device and page declared after it.
    page_bench b{false};
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

}  // namespace

// Checks the plain lookup functions without a page or device. The power-up values checked here are
// multiples of 8, which leaves the low three bits of the stored byte free for the delay.
TEST(Zr4lTables, FunctionsPowerUpAndStaircase)
{
    EXPECT_EQ(zr4l::function_codes().size(), 13u);
    EXPECT_EQ(zr4l::function_codes().back(), 13);
    const auto& power = zr4l::power_up_choices();
    ASSERT_EQ(power.size(), 18u);
    EXPECT_EQ(power[1].data, 16);
    EXPECT_EQ(power[2].data, 8);
    EXPECT_EQ(power[17].data, 248);
    EXPECT_EQ(zr4l::staircase_code(21, 55), 255);  // 1315 s / 5 = 263, capped
    EXPECT_EQ(zr4l::staircase_code(1, 0), 12);
    int m = 0, s = 0;
    // The inverse of staircase_code in steps of 5 seconds: 13 * 5 = 65 s, which is 1 min 5 s.
    zr4l::staircase_time(13, m, s);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(zr4l::command_choices().size(), 37u);
    // The view says which controls a function uses: function 1 has CmdX but no CmdY, function 9
    // has the staircase time but no start command, and function 0 has no CmdX.
    const zr4l::function_view one = zr4l::view_for_function(1), nine = zr4l::view_for_function(9);
    EXPECT_TRUE(one.cmd_x);
    EXPECT_FALSE(one.cmd_y);
    EXPECT_TRUE(nine.staircase);
    EXPECT_FALSE(nine.start_command);
    EXPECT_FALSE(zr4l::view_for_function(0).cmd_x);
}

TEST_F(Zr4lButtons, ReadFillsOneTabPerButton)
{
    DALI2_Switch_Button_Panel* panel = open(0);
    ASSERT_TRUE(panel);
    ASSERT_EQ(app()->tabs->count(), 4);
    EXPECT_EQ(app()->tabs->tabText(0), QStringLiteral("Taste 1"));
    EXPECT_EQ(app()->tabs->tabText(3), QStringLiteral("Taste 4"));
    // Input 0: function 6 with both dimming directions on.
    EXPECT_EQ(panel->selected_function(), 6);
    EXPECT_TRUE(panel->dim_up->isChecked());
    EXPECT_TRUE(panel->dim_down->isChecked());
    EXPECT_FALSE(panel->dim_up->isHidden());
    EXPECT_TRUE(panel->start_command->isHidden());
    dali_command_record x;
    ASSERT_TRUE(panel->cmd_x->get_command(x));
    EXPECT_EQ(x.code, 5);
    EXPECT_EQ(x.flags, command_data::dali_command);

    // Input 3: function 13, its CmdX held as 0x20 reads as none.
    app()->tabs->setCurrentIndex(3);
    EXPECT_EQ(panel->selected_function(), 13);
    ASSERT_TRUE(panel->cmd_x->get_command(x));
    EXPECT_TRUE(is_empty_command(x));
    // Neither filling the widgets from a read nor switching between unedited tabs may count as an
    // edit.
    EXPECT_FALSE(page->is_modified());
}

TEST_F(Zr4lButtons, WriteSendsTheButtonBankAndItsMacro)
{
    DALI2_Switch_Button_Panel* panel = open(1);
    ASSERT_TRUE(panel);
    choose(panel->function_combo, 2);
    // CmdX: Go Home with its two macro bytes.
    panel->cmd_x->set_command(command_data{1, command_data::parameters_follow, {0x31, 0x32}, 1});
    panel->cmd_y->set_command(command_data{0, command_data::dali_command, {}, -1});
    choose(panel->power_up, 24);  // Szene 1
    panel->power_up_delay->setText("3");
    // setText() does not emit textEdited(), so the signal is sent by hand as typing would.
    emit panel->power_up_delay->textEdited("3");
    EXPECT_TRUE(page->is_modified());

    // Empties the frame log so that written() sees the write alone, without the frames of the
    // earlier read.
    b.bus->clear();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    // Bank 5 is input 1. Cell 11 holds the function, cells 7 and 9 the code and flags of CmdX,
    // cells 8 and 10 those of CmdY. An unset cell reads as 0xEE, which matches none of the
    // expected values.
    EXPECT_EQ(twin(5)[11].value_or(0xEE), 2);
    EXPECT_EQ(twin(5)[7].value_or(0xEE), 1);
    EXPECT_EQ(twin(5)[9].value_or(0xEE), 0x20);
    EXPECT_EQ(twin(5)[8].value_or(0xEE), 0);
    EXPECT_EQ(twin(5)[10].value_or(0xEE), 0x40);
    // Power-up choice and delay share one byte: 24 in the upper five bits and 3 in the lower three
    // give 27.
    EXPECT_EQ(twin(5)[13].value_or(0xEE), 24 | 3);
    EXPECT_EQ(twin(5)[14].value_or(0xEE), 0);  // the macro at cell 3 of an empty macro bank
    EXPECT_EQ(twin(3)[3].value_or(0xEE), 0x31);
    EXPECT_EQ(twin(3)[4].value_or(0xEE), 0x32);
    EXPECT_FALSE(page->is_modified());
    // Every button bank's cells 3..15, and of the macro bank only the macro.
    std::map<int, std::vector<int>> cells;
    for (const auto& [bank, cell] : written()) cells[bank].push_back(cell);
    // The lists are compared in order, so a cell that is skipped, sent twice or sent out of
    // sequence fails the test too.
    for (int bank = 4; bank <= 7; ++bank) {
        std::vector<int> expected;
        for (int c = 3; c <= 15; ++c) expected.push_back(c);
        EXPECT_EQ(cells[bank], expected) << "bank " << bank;
    }
    EXPECT_EQ(cells[3], (std::vector<int>{3, 4}));

    // Read back, the tab shows what was written.
    read();
    ASSERT_EQ(page->operation_result, 1);
    ASSERT_TRUE(page->select_tab_by_id(application_tab));
    app()->tabs->setCurrentIndex(1);
    dali_command_record x;
    ASSERT_TRUE(panel->cmd_x->get_command(x));
    EXPECT_EQ(x.code, 1);
    EXPECT_EQ(x.parameters, (std::vector<uint8_t>{0x31, 0x32}));
    EXPECT_EQ(panel->power_up->currentData().toInt(), 24);
    EXPECT_EQ(panel->power_up_delay->text(), "3");
}

// Notice 1185 sent to the application tab stores the input shown into the
// edit copy and shows it again, answering whether that worked.
TEST_F(Zr4lButtons, TheStoreNoticeStoresTheInputShownAndShowsItAgain)
{
    DALI2_Switch_Button_Panel* panel = open(1);
    ASSERT_TRUE(panel);
    // Makes sure the stored function is not 2 beforehand; otherwise the comparison after the
    // notice would prove nothing.
    ASSERT_NE(edited()->find_bank(5)[11].value_or(0xEE), 2);
    choose(panel->function_combo, 2);
    // sendEvent() delivers at once and takes no ownership, so the notice can live on the stack.
    // Its return value is the panel's answer.
    window_notice notice(1185, 0, 0);
    EXPECT_TRUE(QCoreApplication::sendEvent(app(), &notice));
    EXPECT_EQ(edited()->find_bank(5)[11].value_or(0xEE), 2);
    EXPECT_EQ(panel->selected_function(), 2);
    EXPECT_EQ(app()->tabs->currentIndex(), 1);
    // The store reaches only the edit copy, not the device, so the tab stays marked as modified.
    EXPECT_TRUE(app()->modified);
}

TEST_F(Zr4lButtons, StaircaseOptionsAndPowerUpEdges)
{
    DALI2_Switch_Button_Panel* panel = open(0);
    ASSERT_TRUE(panel);
    choose(panel->function_combo, 9);
    EXPECT_FALSE(panel->minutes->isHidden());
    // 21 min 55 s is 1315 s, or 263 steps of 5 s, more than a byte holds; cell 12 therefore gets
    // the cap of 255.
    choose(panel->minutes, 21);
    choose(panel->seconds, 55);
    panel->power_up->setCurrentIndex(-1);  // nothing chosen: stored as no change
    panel->power_up_delay->setText("9");   // outside 0..7: 0
    ASSERT_TRUE(app()->store_to_settings(0));
    const DALI2MemoryBank& bank = edited()->find_bank(4);
    EXPECT_EQ(bank[12].value_or(0), 255);
    EXPECT_EQ(bank[13].value_or(0xEE), 0);

    // A power-up value that is not in the list selects the first item.
    edited()->get_memory_bank(4)[13] = 0x25;  // data 0x20 is no entry
    app()->load_from_settings(0);
    EXPECT_EQ(panel->power_up->currentIndex(), 0);
    EXPECT_EQ(panel->power_up_delay->text(), "5");
}

// The power-up delay is the whole text as a decimal number 0..7: "Szene 2"
// (data 40) with "3" stores 43; a blank before or after the digit, a sign
// or letters make it no number, stored as 0.
TEST_F(Zr4lButtons, ThePowerUpDelayIsTheWholeTextAsANumber)
{
    DALI2_Switch_Button_Panel* panel = open(0);
    ASSERT_TRUE(panel);
    const struct {
        const char* text;
        int cell;
    } cases[] = {{"3", 40 + 3}, {"7", 40 + 7}, {" 3", 40}, {"3 ", 40}, {"+3", 40}, {"3s", 40}, {"", 40}, {"8", 40}};
    for (const auto& c : cases) {
        panel->power_up->setCurrentIndex(panel->power_up->findData(40));  // "Szene 2"
        // Guards the lookup: had 40 not been found, the index would be -1 and the text empty.
        ASSERT_EQ(panel->power_up->currentText(), QStringLiteral("Szene 2"));
        panel->power_up_delay->setText(QString::fromUtf8(c.text));
        ASSERT_TRUE(app()->store_to_settings(0)) << c.text;
        // "8" must give 40 and not 48, since an eighth step would spill out of the three delay
        // bits and change the power-up choice.
        EXPECT_EQ(edited()->find_bank(4)[13].value_or(0xEE), c.cell) << "'" << c.text << "'";
    }
}

TEST_F(Zr4lButtons, FunctionOneLeavesTheOffCommandAlone)
{
    DALI2_Switch_Button_Panel* panel = open(2);  // function 10, CmdY code 2 flags 0xC7
    ASSERT_TRUE(panel);
    choose(panel->function_combo, 1);
    EXPECT_TRUE(panel->cmd_y->isHidden());
    // Puts a different command into the hidden CmdY panel, so the test can tell whether the store
    // wrongly takes it over.
    panel->cmd_y->set_command(command_data{7, command_data::dali_command, {}, -1});
    // The argument does not select the input: input 2 is open here, and its bank 6 is the one
    // stored.
    ASSERT_TRUE(app()->store_to_settings(0));
    const DALI2MemoryBank& bank = edited()->find_bank(6);
    EXPECT_EQ(bank[11].value_or(0), 1);
    // Code 2 and flags 0xC7 are the values from the read. Function 1 has no CmdY, so cells 8 and
    // 10 keep them and code 7 is not stored.
    EXPECT_EQ(bank[8].value_or(0), 2);
    EXPECT_EQ(bank[10].value_or(0), 0xC7);
}

TEST_F(Zr4lButtons, ARefusedStoreKeepsTheTabAndTheSettings)
{
    DALI2_Switch_Button_Panel* panel = open(0);
    ASSERT_TRUE(panel);
    // Input 1 already holds a user-defined macro filling most of the bank.
    DALI2ZR4LDeviceSettings_2* s = edited();
    DALI2MemoryBank& one = s->get_memory_bank(5);
    // These four cells make input 1 the user of the macro starting at cell 3, so its run counts as
    // occupied space in bank 3.
    one[11] = 1;
    one[7] = 5;
    one[9] = 0x20;
    one[14] = 0;
    DALI2MemoryBank& macros = s->get_memory_bank(3);
    // Fills cells 3 to 247, which is 245 cells or 49 records of five. Cell 243 = 3 + 48 * 5 starts
    // the last one.
    for (unsigned c = 3; c < 248; ++c) macros[c] = uint8_t{0};
    macros[243] = 0x80;  // the run ends with the record 243..247
    // Copied after the bank is prepared and before the tab is edited, so any difference later
    // comes from the refused store.
    const DALI2ZR4LDeviceSettings_2 before = *s;

    choose(panel->function_combo, 1);
    // The 33 parameters cannot follow cell 247: 248 + 33 = 281 lies beyond what a one-byte cell
    // number can reach.
    panel->cmd_x->set_command(command_data{3, command_data::parameters_follow, std::vector<uint8_t>(33, 1), 13});
    // Leaving a tab stores it first. When that store is refused, the selection goes back to the
    // tab being left.
    app()->tabs->setCurrentIndex(2);
    EXPECT_EQ(app()->tabs->currentIndex(), 0) << "Macros data is too big: the tab stays";
    // Compares the whole settings object, so a store that gave up halfway, for instance after
    // writing the function cell, would be caught.
    EXPECT_TRUE(*edited() == before);
}

TEST_F(Zr4lButtons, TheControlsCarryTheirDialogIds)
{
    // Returns the first descendant with the id. A widget without the property reads as 0, so this
    // lookup only works for ids other than 0.
    const auto find_dlg_item = [](QWidget* dialog, int id) -> QWidget* {
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    DALI2_Switch_Button_Panel* panel = open(0);
    ASSERT_TRUE(panel);
    const std::pair<int, QWidget*> ids[] = {
        {2582, panel->function_combo}, {1110, panel->power_up}, {1231, panel->power_up_delay},
        {2583, panel->staircase_label}, {1232, panel->minutes}, {1123, panel->seconds},
        {1371, panel->start_command},   {2695, panel->dim_up},  {2696, panel->dim_down},
    };
    for (const auto& [id, widget] : ids) EXPECT_EQ(find_dlg_item(panel, id), widget) << id;
    auto* power = qobject_cast<QGroupBox*>(find_dlg_item(panel, 1425));
    ASSERT_TRUE(power);
    EXPECT_EQ(power->title(), QStringLiteral("Power up"));
    EXPECT_EQ(find_dlg_item(app(), 1736), app()->tabs);
}

// Tab runs through the destinations, the power-up group, the other controls
// (the check boxes among them), then "On Command" straight after the
// seconds combo 1123, then "Off Command".
TEST_F(Zr4lButtons, TabGoesThroughTheControlsBeforeTheCommands)
{
    DALI2_Switch_Button_Panel* panel = open(0);
    ASSERT_TRUE(panel);
    QWidget* const expected[] = {panel->destinations, panel->power_up, panel->power_up_delay, panel->function_combo,
                                 panel->start_command, panel->dim_up, panel->dim_down, panel->minutes,
                                 panel->seconds, panel->cmd_x, panel->cmd_y};
    // Each focus stop counted for the listed widget that is or holds it.
    const auto owner = [&](QWidget* w) -> int {
        // isAncestorOf() does not count the widget itself, hence the separate comparison. Inner
        // widgets of a composite such as cmd_x map to that composite's index, and widgets outside
        // the list give -1.
        for (size_t i = 0; i < std::size(expected); ++i)
            if (w == expected[i] || expected[i]->isAncestorOf(w)) return static_cast<int>(i);
        return -1;
    };
    std::vector<int> order;
    QWidget* w = panel->destinations;
    // The focus chain is a ring over the window's widgets, including hidden ones and those that
    // take no focus, so controls unused by the current function are still met. The step limit ends
    // the loop if the start is never reached again.
    for (int step = 0; step < 1000; ++step) {
        const int o = owner(w);
        if (o >= 0 && (order.empty() || order.back() != o)) order.push_back(o);
        w = w->nextInFocusChain();
        if (w == panel->destinations) break;
    }
    // Keeps only the first visit to each listed widget, so the check concerns the order in which
    // they are entered.
    std::vector<int> first;
    for (int o : order)
        if (std::find(first.begin(), first.end(), o) == first.end()) first.push_back(o);
    std::vector<int> want;
    for (size_t i = 0; i < std::size(expected); ++i) want.push_back(static_cast<int>(i));
    EXPECT_EQ(first, want);
}

// The button panel sits 4 dialog units in from the left and 17 down from
// the top of the application tab; "On Command" and "Off Command" are as
// wide as the button panel less 5 dialog units on each side.
TEST_F(Zr4lButtons, TheButtonPanelAndItsCommandsSitWhereTheDialogPutsThem)
{
    DALI2_Switch_Button_Panel* panel = open(0);
    ASSERT_TRUE(panel);
    DALI2_Switch_AppPanel* a = app();
    choose(panel->function_combo, 6);  // both commands
    // isVisible() needs the whole parent chain shown, and the layout settles once the events are
    // processed, so geometry is read only after both.
    page->QWidget::show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel->cmd_x->isVisible());
    ASSERT_TRUE(panel->cmd_y->isVisible());
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(dialog_units_to_pixels_x(a, 4), dialog_units_to_pixels_y(a, 17)));
    const int inset = dialog_units_to_pixels_x(panel, 5);
    for (QWidget* command : {static_cast<QWidget*>(panel->cmd_x), static_cast<QWidget*>(panel->cmd_y)}) {
        EXPECT_EQ(command->geometry().left(), inset);
        // A left edge at the inset and a width short by two insets leave the same margin on the
        // right.
        EXPECT_EQ(command->geometry().width(), panel->width() - 2 * inset);
    }
}

// Builds a second device at address 8 next to the one from SetUp and replaces device and page with
// its own. sim still points to the first device, so twin() must not be used for this one.
TEST_F(Zr4lButtons, ASingleInputShowsOneTab)
{
    auto owned = make_simulated_family("SimDALI2_Switch_Device", 2, 0, 0);
    set_sim24_short_address(*owned, 8);
    enable_sim24_application_controller(*owned);
    b.bus->add_device(std::move(owned));
    device = b.network->get_or_add_sub_device(0, 8, device_class::dali2_control_device);
    device->short_address = 8;
    device->type = 376;
    device->article_suffix = "-1L";
    // The suffix is set together with its validity bit, which marks the field as filled in.
    device->validity |= device_valid::article_suffix;
    device->settings = std::make_shared<DALI2ZR4LDeviceSettings_2>();
    // The new page is constructed before the assignment destroys the old one, so both exist for a
    // moment.
    page = std::make_unique<MultiDeviceMainPage>();
    page->activate(device->id, b.network);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(application_tab));
    DALI2_Switch_AppPanel* app = nullptr;
    // Searches here because the local app hides the fixture's app() within this test.
    for (QWidget* w : page->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<DALI2_Switch_AppPanel*>(w)) app = found;
    ASSERT_TRUE(app);
    ASSERT_EQ(app->tabs->count(), 1);
    EXPECT_EQ(app->tabs->tabText(0), QStringLiteral("Taste 1"));
}
