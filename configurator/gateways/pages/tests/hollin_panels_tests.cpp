// The gateway page's emergency-device and circadian tabs, the power ratings
// grid and the bus-work window, offscreen over their models.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QElapsedTimer>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <thread>
#include <cstdlib>

#include "configurator/adapters/power_rating_adapter.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_texts.h"
#include "configurator/gateways/pages/hollin_bus_job.h"
#include "configurator/gateways/pages/hollin_commands_panel.h"
#include "configurator/gateways/pages/hollin_dialogs.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/gateways/pages/hollin_panels.h"
#include "configurator/gateways/pages/hollin_trigger_actions_panel.h"
#include "configurator/sending/progress_tracker.h"
#include "configurator/settings/phase_dimmer_settings.h"

namespace {

// Widgets need a live QApplication, and a process may hold one at a time, so the instance is built
// on the first call and handed out again afterwards. An instance that already exists is reused.
// Call this before constructing a panel, dialog or page.
QApplication& app()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "gateway_panels_tests";
    static char* argv[] = {name, nullptr};
    // The platform plugin is chosen inside the QApplication constructor, so the variable has to be
    // set before it. A value already in the environment wins, which is how the screenshot test
    // gets a real display.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* a = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                      : new QApplication(argc, argv);
    return *a;
}

// The byte order is line, address, group, filler. The address is the plain number here, so 7 is
// listed as A7, unlike the trigger and sensor entries further down, where 0x07 stands for address
// 3.
hollin_em_device em(uint8_t line, uint8_t address, uint8_t group) { return {{line, address, group, 0xFF}}; }

// Entries go into the slots in argument order and a blank one follows them. Three devices take
// slots 0 to 2 and slot 3 is free, which is where an added device is expected to land.
DALIHollinSettings with_em(std::initializer_list<hollin_em_device> entries)
{
    DALIHollinSettings s;
    size_t i = 0;
    for (const auto& e : entries) s.em_device_table.set(i++, e);
    s.em_device_table.set(i, hollin_em_device{});  // a free slot read from the gateway
    return s;
}

// Reads the cells in the order the rows stand at the moment of the call, so the result also checks
// the sorting. Each row needs an item in column c, because item() returns null for an empty cell.
std::vector<std::wstring> column(QTableWidget* list, int c)
{
    std::vector<std::wstring> out;
    for (int r = 0; r < list->rowCount(); ++r) out.push_back(list->item(r, c)->text().toStdWString());
    return out;
}

}  // namespace

TEST(GatewayEMDevicesPanel, ListsByGroupLineAndAddressAndRefusesDuplicates)
{
    app();
    DALIHollinEMDevicesPanel panel;
    EXPECT_FALSE(panel.isEnabled());  // nothing read yet
    panel.load(with_em({em(1, 3, 0), em(0, 7, 2), em(0, 2, 0)}));
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_EQ(column(panel.list(), 2), (std::vector<std::wstring>{L"A2", L"A3", L"A7"}));
    EXPECT_EQ(column(panel.list(), 1), (std::vector<std::wstring>{L"0", L"1", L"0"}));
    // Column 0 shows the slot in the table, not the row: A2 was passed third and so sits in slot
    // 2. Sorting moves rows but leaves the slots alone.
    EXPECT_EQ(column(panel.list(), 0), (std::vector<std::wstring>{L"2", L"0", L"1"}));

    hollin_em_device next;
    // Takes the place of an interactive edit: it overwrites the entry and returns true, as if the
    // user had accepted. It captures next by reference, so each step decides what gets entered.
    panel.edit_entry = [&](hollin_em_device& e) {
        e = next;
        return true;
    };
    struct step {
        const char* name;
        std::function<void()> act;
        hollin_em_device entry;
        std::vector<std::wstring> addresses;
        const wchar_t* message;
    };
    const step steps[] = {
        {"a duplicate of line 0 A7 is refused", [&] { panel.add_device(); }, em(0, 7, 5),
         {L"A2", L"A3", L"A7"}, L"The device is already in the list!"},
        {"the same address on another line is new and takes the free slot", [&] { panel.add_device(); },
         em(2, 7, 1), {L"A2", L"A3", L"A7", L"A7"}, L""},
        {"changing only the group of the selected device is no duplicate of itself",
         [&] { panel.list()->selectRow(0); panel.edit_device(); }, em(0, 2, 6), {L"A3", L"A7", L"A7", L"A2"}, L""},
        {"editing a device onto another's line and address is refused",
         [&] { panel.list()->selectRow(0); panel.edit_device(); }, em(0, 7, 0), {L"A3", L"A7", L"A7", L"A2"},
         L"The device is already in the list!"},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.name);
        next = s.entry;
        // A successful edit leaves the last message standing. A step with an empty expected text
        // is therefore compared with the message from before the act, which for the second step is
        // still the refusal of the first.
        const std::wstring before = panel.last_message();
        s.act();
        EXPECT_EQ(column(panel.list(), 2), s.addresses);
        if (*s.message) EXPECT_EQ(panel.last_message(), s.message);
        else EXPECT_EQ(panel.last_message(), before);
    }
    EXPECT_TRUE(panel.model().changed());

    // Deleting keeps the slot valid as a free entry: the write clears it.
    DALIHollinSettings out;
    panel.list()->selectRow(0);  // A3 on line 1, slot 0
    panel.delete_device();
    panel.store(out);
    EXPECT_TRUE(out.em_device_table.is_valid(0));
    EXPECT_TRUE(out.em_device_table.records[0].is_free());
    // The new device kept slot 3 through the re-sorting, and the next line finds A2 in its first
    // slot, 2, with the group changed from 0 to 6.
    EXPECT_EQ(out.em_device_table.records[3].bytes, (std::array<uint8_t, 4>{2, 7, 1, 0xFF}));
    EXPECT_EQ(out.em_device_table.records[2].bytes[2], 6);

    // Deleting the only device keeps the controls working.
    panel.load(with_em({em(0, 1, 0)}));
    panel.list()->selectRow(0);
    panel.delete_device();
    EXPECT_EQ(panel.list()->rowCount(), 0);
    EXPECT_TRUE(panel.isEnabled());

    // The config dialog: no address chosen gives 0xFF, the line button its number.
    DALIHollinEMDeviceConfigDialog dialog(hollin_em_device{});
    EXPECT_TRUE(dialog.line_button(0)->isChecked());
    // Index -1 clears the combo box selection, the state in which no address was chosen. It has to
    // be set explicitly, since the dialog may open with an address selected.
    dialog.address_combo()->setCurrentIndex(-1);
    dialog.group_combo()->setCurrentIndex(3);
    dialog.line_button(2)->setChecked(true);
    EXPECT_EQ(dialog.entry().bytes, (std::array<uint8_t, 4>{2, 0xFF, 3, 0xFF}));
}

TEST(GatewayCircadianPanel, TheEditsAndSlidersFollowTheirRules)
{
    app();
    DALIHollinSettings s;
    // The validity bit marks the circadian part as read from the gateway. Without it the panel
    // stays disabled and stores nothing, as the end of this test shows.
    s.validity.set(hollin_valid::circadian);
    s.circadian_table.june[0] = 6500;
    s.circadian_table.december[0] = 3000;
    s.circadian_table.june[5] = 4000;  // December of 05:00 stays 0xFFFF
    s.circadian_table.group_masks[3] = 0x0001;
    DALIHollinCircadianConfigPanel panel;
    panel.load(s);
    ASSERT_EQ(panel.hours()->rowCount(), 24);
    // Row h is hour h; column 1 is June and column 2 is December. An hour that still holds 0xFFFF
    // is listed with its raw value 65535.
    EXPECT_EQ(panel.hours()->item(0, 0)->text(), "00:00");
    EXPECT_EQ(panel.hours()->item(5, 2)->text(), "65535");
    // Index 0 of edit() and slider() is June and index 1 is December. Loading selects hour 0, so
    // they show 6500 and 3000 without marking the model as changed.
    EXPECT_EQ(panel.edit(0)->text(), "6500");
    EXPECT_EQ(panel.slider(1)->value(), 3000);
    EXPECT_FALSE(panel.model().changed());

    // What is typed, what the model then holds for June at 00:00, and what the edit shows
    // afterwards. The last two may differ while a number is still being typed.
    struct typed {
        const char* text;
        uint16_t stored;
        const char* edit_after;
    };
    // The cases run in sequence on the same hour. 50 is stored as 0, yet the edit keeps the text
    // so that typing can go on to 500. 25000 is cut to 20000 and the edit is rewritten. -3 is not
    // taken, so the model keeps the 150 from the case before.
    const typed cases[] = {{"0", 0, "0"}, {"50", 0, "50"}, {"25000", 20000, "20000"}, {"150", 150, "150"}, {"-3", 150, "-3"}};
    for (const typed& t : cases) {
        SCOPED_TRACE(t.text);
        panel.edit(0)->setText(t.text);
        // setText() does not emit textEdited, which Qt reserves for user input. The signal is
        // emitted by hand so that the panel reacts as it does to typing.
        emit panel.edit(0)->textEdited(t.text);
        EXPECT_EQ(panel.model().value(0, 0), t.stored);
        EXPECT_EQ(panel.hours()->item(0, 1)->text(), QString::number(t.stored));
        EXPECT_EQ(panel.edit(0)->text(), t.edit_after);
    }
    // Selecting an hour that holds 0xFFFF stores the slider's 20000.
    panel.hours()->setCurrentCell(5, 0);
    EXPECT_EQ(panel.model().value(1, 5), 20000);
    EXPECT_EQ(panel.hours()->item(5, 2)->text(), "20000");
    // The slider follows the same low-end rule as typing: 99 becomes 0, while 150 was kept above.
    // Here the edit is rewritten too, since nobody is typing in it.
    panel.slider(0)->setValue(99);
    EXPECT_EQ(panel.model().value(0, 5), 0);
    EXPECT_EQ(panel.edit(0)->text(), "0");
    // Check box 15 of line 3 is bit 15 of the fourth mask.
    panel.group_box(3, 15)->setChecked(true);
    DALIHollinSettings out;
    out.validity.set(hollin_valid::circadian);
    panel.store(out);
    // The mask was loaded with bit 0 set, and ticking box 15 adds 0x8000 to it, giving 0x8001. The
    // earlier bit must survive.
    EXPECT_EQ(out.circadian_table.group_masks[3], 0x8001);
    EXPECT_EQ(out.circadian_table.june[0], 150);
    EXPECT_EQ(out.circadian_table.june[1], 0xFFFF);  // hours never selected stay as read

    // A table that was not read stores nothing.
    DALIHollinSettings unread;
    DALIHollinCircadianConfigPanel empty;
    empty.load(unread);
    EXPECT_FALSE(empty.isEnabled());
    DALIHollinSettings target;
    // The target is marked as read and holds a known value, so that the unchanged 1234 can be put
    // down to the panel having loaded nothing, not to the target being invalid.
    target.validity.set(hollin_valid::circadian);
    target.circadian_table.june[0] = 1234;
    empty.store(target);
    EXPECT_EQ(target.circadian_table.june[0], 1234);
}

TEST(GatewayPowerRatings, RatingsAreTypedIntoTheGearsSettingsAndSorted)
{
    app();
    // Comes before the first use of power_rating_adapter, through which the gears' ratings are
    // both set and read back below.
    register_adapter_families(settings_families());
    auto node = std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
    ASSERT_TRUE(node);
    // An empty gateway: no rows.
    DALIHollinPowerRatingsDialog empty(node);
    EXPECT_EQ(empty.grid()->rowCount(), 0);
    EXPECT_EQ(empty.grid()->toolTip(), "No gears found.");

    // Creates a gear on the given line with settings that can hold a rating. A rating is written
    // only for a positive wattage, so 0 leaves it unset and its cell comes up blank. The device is
    // returned so that the stored value can be read back without the grid.
    const auto add_gear = [&](int line, int address, double watts) {
        device_ptr d = node->get_lines()[size_t(line)]->get_or_add_sub_device(0, uint8_t(address), device_class::control_gear);
        // The settings must be in place before the adapter is used on the device two lines further
        // down.
        d->settings = std::make_shared<DALIPD_DeviceSettings>();
        d->name = L"Gear " + std::to_wstring(address);
        if (watts > 0) power_rating_adapter(*d).set_power_rating(watts);
        return d;
    };
    const device_ptr g10 = add_gear(1, 10, 0);
    add_gear(1, 2, 40);
    add_gear(3, 7, 7.5);
    DALIHollinPowerRatingsDialog dialog(node);
    QTableWidget* grid = dialog.grid();
    ASSERT_EQ(grid->rowCount(), 3);
    // Addresses sort by number. As plain text A10 would come before A2.
    grid->sortItems(1, Qt::AscendingOrder);
    EXPECT_EQ(column(grid, 1), (std::vector<std::wstring>{L"A2", L"A7", L"A10"}));
    // Ratings sort by number too, with the blank one first. As text, 40 would come before 7.5.
    grid->sortItems(3, Qt::AscendingOrder);
    EXPECT_EQ(column(grid, 3), (std::vector<std::wstring>{L"", L"7.5", L"40"}));
    EXPECT_EQ(column(grid, 0).front(), L"1");

    // Row 0 is A10 now: typed texts.
    struct typed {
        const char* text;
        const char* cell;
        double stored;
    };
    // Only a number with a decimal point is taken. The comma, the letters and the empty text blank
    // the cell but leave the gear at 12.5 from the first case, so a cleared cell does not clear
    // the stored rating. The final 3 shows that the cell still accepts input afterwards.
    const typed cases[] = {{"12.5", "12.5", 12.5}, {"12,5", "", 12.5}, {"abc", "", 12.5}, {"", "", 12.5}, {"3", "3", 3}};
    for (const typed& t : cases) {
        SCOPED_TRACE(t.text);
        // The row is looked up by address in each round, because a new rating changes where A10
        // belongs: 12.5 sorts between 7.5 and 40, while the blank came first.
        QTableWidgetItem* cell = nullptr;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 1)->text() == "A10") cell = grid->item(r, 3);
        ASSERT_TRUE(cell);
        // No events are processed between this line and the checks, so the grid has to parse the
        // text, correct the cell and store the rating within the setText() call.
        cell->setText(t.text);
        EXPECT_EQ(cell->text(), t.cell);
        EXPECT_DOUBLE_EQ(power_rating_adapter(*g10).get_power_rating(), t.stored);
    }
}

TEST(GatewayBusJob, CancelStopsTheWorkAtItsNextStepAndIsToldAsSuch)
{
    app();
    auto node = make_hollin_network();
    // Atomic because the work counts while the dialog's event loop has to keep running for the
    // Cancel click to arrive.
    std::atomic<int> steps{0};
    // The final argument, 100000, is the number of steps the work announces, and it matches the
    // advance() calls in the loop. Uncancelled, the loop would sleep for at least 100 seconds, so
    // a cancel that does nothing shows up as a very long run.
    hollin_job_dialog job(node.get(), L"Reading settings", [&] {
        // As the register I/O does: every transaction advances the node's sink.
        for (int i = 0; i < 100000; ++i) {
            // The loop has no cancel check of its own. The stop takes effect inside this call, so
            // work that never advances the tracker could not be cancelled this way.
            node->progress_tracker->advance();
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return hollin_dialog_outcome{true, L"saved"};
    }, 100000);
    // Queued before run(), which does not return until the job is over. The timer fires from the
    // event loop that run() keeps going.
    QTimer::singleShot(50, job.cancel_button(), &QPushButton::click);
    const hollin_dialog_outcome o = job.run();
    // The work never reaches its own return, so the outcome is the dialog's: not ok, with the
    // cancelled text in place of "saved".
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, hollin_cancelled_text);
    EXPECT_LT(steps.load(), 100000);
    EXPECT_EQ(node->progress_tracker, nullptr);  // given back

    // Work that ends on its own is told as it ended.
    const auto quick = hollin_run_job(node.get(), L"Writing settings", [] { return hollin_dialog_outcome{false, L"refused"}; });
    EXPECT_EQ(quick.message, L"refused");
}

TEST(GatewayPage, TabsFollowThePartsReadAndPanelsStoreIntoTheEditCopy)
{
    app();
    auto node = std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
    // A reference into the node's own settings: what is set here is what the next page built on
    // the node finds. Each state below gets a new page, since tabs and buttons are checked right
    // after construction.
    auto& s = dynamic_cast<DALIHollinSettings&>(*node->settings);
    s.validity.set(hollin_valid::system_info);
    {
        DALIHollinPage page(node);
        EXPECT_FALSE(page.tabs()->isTabVisible(page.tabs()->indexOf(page.em_panel())));
        EXPECT_FALSE(page.tabs()->isTabVisible(page.tabs()->indexOf(page.circadian_panel())));
        EXPECT_FALSE(page.clock_button()->isEnabled());
        EXPECT_TRUE(page.network_button()->isEnabled());
    }
    // A polling word whose first byte is not exactly 1 is not polling.
    s.line_polling = {1, 3, 2, 0x0101};
    s.validity.set(hollin_valid::line_polling);
    {
        DALIHollinPage page(node);
        // Check boxes are picked by the title of their direct parent group, as the page has
        // others. A changed title would leave the vector empty and fail the comparison.
        const auto boxes = page.findChildren<QCheckBox*>();
        std::vector<bool> ticked;
        for (QCheckBox* b : boxes)
            if (auto* g = qobject_cast<QGroupBox*>(b->parentWidget()); g && g->title() == "Busabfrage")
                ticked.push_back(b->isChecked());
        EXPECT_EQ(ticked, (std::vector<bool>{true, false, false, true}));
    }
    // A slot that was read is enough to show the emergency-device tab. The circadian tab and the
    // clock button each wait for their own validity bit.
    s.em_device_table.set(0, em(0, 4, 1));
    s.validity.set(hollin_valid::circadian);
    s.validity.set(hollin_valid::rtc);
    DALIHollinPage page(node);
    EXPECT_TRUE(page.tabs()->isTabVisible(page.tabs()->indexOf(page.em_panel())));
    EXPECT_TRUE(page.tabs()->isTabVisible(page.tabs()->indexOf(page.circadian_panel())));
    EXPECT_TRUE(page.clock_button()->isEnabled());
    page.circadian_panel()->group_box(1, 2)->setChecked(true);
    page.store();
    EXPECT_EQ(page.logic().edit_copy().circadian_table.group_masks[1], 0x0004);
    EXPECT_EQ(s.circadian_table.group_masks[1], 0);  // the node keeps what was read until a write
}

TEST(GatewayCommands, DestinationsAndFramesFollowTheSelector)
{
    using c = hollin_destination_choice;
    using k = hollin_address_kind;
    struct destination_case {
        const char* name;
        c choice;
        std::optional<hollin_destination> sent;
    };
    const destination_case cases[] = {
        {"lines 0 and 2, group 5", c{true, false, 0x05, 0, k::group, 5, 0}, hollin_destination{0x05, 0x8A}},
        {"zone 14 is broadcast", c{false, true, 0, 14, k::single, 0, 9}, hollin_destination{0xF0, 0xFE}},
        {"a zone without a selection sends nothing", c{false, true, 0, -1, k::all, 0, 0}, std::nullopt},
        {"short address 63", c{true, false, 0x08, 0, k::single, 0, 63}, hollin_destination{0x08, 0x7E}},
        {"neither button: selector 0, broadcast", c{false, false, 0x0F, 3, k::group, 1, 1}, hollin_destination{0, 0xFE}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(hollin_command_destination(t.choice), t.sent);
    }
    // Placeholders take the address, their lowest bit kept; real addresses stay.
    EXPECT_EQ(hollin_address_frame(hollin_setting_frame(hollin_command::actual_level, 100), 0x8A).frame_word, 0x8A64);
    // Off is command 0 and has the lowest address bit set, so 0x8A becomes 0x8B. The direct level
    // before it has that bit clear and keeps 0x8A, with level 100 as 0x64.
    EXPECT_EQ(hollin_address_frame(hollin_button_frame(hollin_command::off), 0x8A).frame_word, 0x8B00);
    dali16_bit_frame real;
    real.set_frame(0x0505);
    EXPECT_EQ(hollin_address_frame(real, 0x8A).frame_word, 0x0505);
    // In DALI a configuration command takes its value from the DTR and must be sent twice. A
    // requested fade rate of 0 is raised to 1 in the DTR; the frame itself still carries the 0xFB
    // placeholder address.
    const auto rate = hollin_setting_frame(hollin_command::fade_rate, 0);
    EXPECT_EQ(rate.frame_word, 0xFB2F);
    EXPECT_EQ(rate.dtr, uint8_t{1});
    EXPECT_TRUE(rate.send_twice);
    // Scene recalls start at 0x10, so scene 3 is 0x13.
    EXPECT_EQ(hollin_scene_frame(3).frame_word, 0xFB13);
    EXPECT_EQ(hollin_setting_text(hollin_command::min_level, 255, false), L"MASK");
    EXPECT_EQ(hollin_setting_text(hollin_command::fade_time, 0, false), L"no fade");
    EXPECT_EQ(hollin_setting_text(hollin_command::fade_rate, 0, false), L"not app");
    EXPECT_EQ(hollin_setting_text(hollin_command::fade_rate, 0, true), L"0");

    // The destination panel of a button function, and back.
    app();
    DALIHollinDestinationSelectPanel panel;
    // Selector 0x30 has 3 in its upper half, which is combo index 2. Address 0x0A is short address
    // 5, shown in brackets because a zone does not use it: reading the destination back gives
    // broadcast 0xFE.
    panel.set_destination(0x30, 0x0A);
    EXPECT_TRUE(panel.zone_button()->isChecked());
    EXPECT_EQ(panel.zone_combo()->currentIndex(), 2);
    EXPECT_EQ(panel.kind_combo()->currentIndex(), 2);
    EXPECT_EQ(panel.address_combo()->currentText(), "(A5)");
    EXPECT_EQ(panel.get_destination(), (hollin_destination{0x30, 0xFE}));
    panel.set_destination(0x06, 0x84);
    EXPECT_EQ(panel.get_destination(), (hollin_destination{0x06, 0x84}));
}

TEST(GatewayCommands, ThePanelSendsTheFrameWithItsSelector)
{
    app();
    auto node = std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
    DALIHollinActionPanel panel;
    std::vector<std::pair<uint8_t, uint16_t>> sent;
    // Records what would go out instead of sending it, as a pair of selector and frame word. The
    // order of the pairs is the order of the clicks.
    panel.send = [&](DALIHollin&, uint8_t selector, const dali16_bit_frame& f) {
        sent.push_back({selector, f.frame_word});
        return 0;
    };
    // Must fail without calling send; a recorded frame would show up as an extra pair in the final
    // comparison.
    EXPECT_FALSE(panel.send_through_gateway(hollin_button_frame(hollin_command::off)));  // no gateway yet
    panel.set_gateway(node.get());
    panel.destination()->line_box(0)->setChecked(true);
    panel.destination()->line_box(2)->setChecked(true);
    panel.destination()->kind_combo()->setCurrentIndex(1);
    panel.destination()->address_combo()->setCurrentIndex(5);
    panel.command_button(hollin_command::off)->click();
    // Moving the slider sends nothing by itself. The set button's click sends the level, 128 as
    // 0x80 in 0x8A80.
    panel.slider(hollin_command::actual_level)->setValue(128);
    panel.set_button(hollin_command::actual_level)->click();
    EXPECT_EQ(panel.value_text(hollin_command::max_level)->text().toStdWString(),
              hollin_setting_text(hollin_command::max_level, 254, false));
    // Without zones read, "DALI Zone" is not offered and a selected zone falls back to lines.
    panel.destination()->zone_button()->setChecked(true);
    panel.set_zone_destination_enabled(false);
    EXPECT_TRUE(panel.destination()->lines_button()->isChecked());
    panel.scene_combo()->setCurrentIndex(4);
    panel.recall_button()->click();
    EXPECT_EQ(sent, (std::vector<std::pair<uint8_t, uint16_t>>{{0x05, 0x8B00}, {0x05, 0x8A80}, {0x05, 0x8B14}}));
}

// Run by GatewayPage.ScreenshotUnderXvfb: the page with its tabs filled, as
// a picture to look at.
TEST(GatewayPage, DISABLED_Screenshot)
{
    // Both preconditions are asserted before any work. app() falls back to offscreen when no
    // platform is set, so whoever runs this has to name one with a display.
    const char* folder = std::getenv("GATEWAY_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "GATEWAY_PAGE_SCREENSHOT_DIR names the artefacts folder";
    app();
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    auto node = std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
    node->set_ip_address(L"192.168.1.23");
    auto& s = dynamic_cast<DALIHollinSettings&>(*node->settings);
    for (unsigned bit : {hollin_valid::system_info, hollin_valid::zones, hollin_valid::rtc, hollin_valid::circadian})
        s.validity.set(bit);
    s.system_info.bytes[35] = 0x40;
    s.system_info.bytes[39] = 0x2A;
    s.system_info.bytes[43] = 3;
    s.system_info.bytes[42] = 2;
    // Every fifth entry gets a number and the rest 0xFF. The integer division makes the numbers
    // uneven: 15 gives 3 and 20 gives 5, up to 13 for entry 55.
    for (size_t i = 0; i < 60; ++i) s.zone_table[i] = uint8_t(i % 5 == 0 ? i / 4 : 0xFF);
    s.em_device_table.set(0, em(0, 4, 1));
    s.em_device_table.set(1, em(2, 17, 0));
    for (size_t h = 0; h < 24; ++h) {
        // The curves climb from 2700 to 6150 in June and 4540 in December, well inside the
        // sliders' limit of 20000 and far enough apart to tell from each other in the picture.
        s.circadian_table.june[h] = uint16_t(2700 + 150 * h);
        s.circadian_table.december[h] = uint16_t(2700 + 80 * h);
    }
    DALIHollinPage page(node);
    page.resize(900, 760);
    page.tabs()->setCurrentWidget(page.circadian_panel());
    page.show();
    // Gives the page time to lay out and paint before it is grabbed. Each round processes events
    // for up to 20 ms, so this takes about half a second at most.
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page.grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "gateway_page_xvfb.png";
    // Asserted because the size check after it throws when the file does not exist. The size limit
    // then catches a picture with next to nothing in it.
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

namespace {

// A 16-byte entry in which just three bytes vary: the group in byte 0, the trigger address in byte
// 4 and the action address in byte 11. Byte 1 starts at 0.
hollin_trigger_action ta(uint8_t group, uint8_t trigger_address, uint8_t action_address)
{
    hollin_trigger_action e;
    e.bytes = {group, 0, 0x40, 0x01, trigger_address, 0, 0, 0, 0, 0, 0x02, action_address, 0, 0, 0, 0};
    return e;
}

}  // namespace

TEST(GatewayTriggerActionsPanel, GroupsAreListedWrittenWhereThereIsSpaceAndDeleted)
{
    app();
    // The hooks are shared by the whole process. They are emptied first so that nothing from
    // another test counts, and again at the end because edit_group captures locals of this test.
    auto& hooks = hollin_trigger_action_dialog_hooks();
    hooks = {};
    hollin_trigger_table table;
    table.set(0, ta(0, 0x07, 0x82));
    table.set(1, ta(1, 0x07, 0x82));
    table.set(2, ta(2, 0x09, 0x84));
    table.set(3, ta(2, 0x09, 0x86));
    table.set(4, hollin_trigger_action{});  // a free slot read from the gateway
    DALIHollinTriggerActionsPanel panel;
    EXPECT_FALSE(panel.isEnabled());
    panel.load_table(table);
    EXPECT_TRUE(panel.isEnabled());
    // Four entries make three rows, since the two entries of group 2 are one group with two
    // actions.
    ASSERT_EQ(panel.list()->rowCount(), 3);
    // Each row describes its own group, the one-entry group and the group of two actions alike.
    EXPECT_EQ(panel.list()->item(0, 0)->text(), "0");
    EXPECT_EQ(panel.list()->item(0, 1)->text().toStdWString(), hollin_trigger_action_summary({ta(0, 0x07, 0x82)}));
    EXPECT_EQ(panel.list()->item(2, 1)->text().toStdWString(),
              hollin_trigger_action_summary({ta(2, 0x09, 0x84), ta(2, 0x09, 0x86)}));
    EXPECT_NE(panel.list()->item(0, 1)->text(), panel.list()->item(2, 1)->text());

    // Without the group editor New and Edit are not offered.
    const auto buttons = panel.findChildren<QPushButton*>();
    EXPECT_FALSE(buttons[0]->isEnabled());
    std::vector<hollin_trigger_action> edited;
    hooks.edit_group = [&](QWidget*, std::vector<hollin_trigger_action>& entries) {
        entries = edited;
        return true;
    };
    // Whether New is offered is decided on loading, so the table is loaded again once the hook is
    // set.
    panel.load_table(table);
    EXPECT_TRUE(buttons[0]->isEnabled());

    // Deleting group 0 while 1 and 2 exist: the next new group is 0 and
    // takes the freed slot first.
    panel.list()->selectRow(0);
    panel.delete_group();
    EXPECT_EQ(panel.list()->rowCount(), 2);
    // The group number the editor hands back is not used: 9 goes in and the stored entry has 0,
    // the lowest number free after the deletion.
    edited = {ta(9, 0x0B, 0x88)};
    edited[0].bytes[1] = 128;  // the editor makes a custom group of it
    panel.new_group();
    hollin_trigger_table out;
    panel.store_table(out);
    EXPECT_EQ(out.records[0].bytes[0], 0);
    // Trigger address 0x0B shows that slot 0 holds the new entry; the deleted one had 0x07.
    EXPECT_EQ(out.records[0].bytes[4], 0x0B);
    EXPECT_EQ(out.records[0].bytes[1], 0);
    EXPECT_TRUE(out.is_valid(0));

    // 250 entries in use by other groups: a group of 6 fits, one of 7 does not
    // and the group keeps its entries.
    hollin_trigger_table full;
    // The groups run from 0 to 199, so 210 is not in use. The trigger addresses stay odd and
    // within 1 to 127.
    for (size_t i = 0; i < 250; ++i) full.set(i, ta(uint8_t(i % 200), uint8_t(2 * (i % 64) + 1), 0x80));
    panel.load_table(full);
    EXPECT_TRUE(panel.write_group(210, std::vector<hollin_trigger_action>(6, ta(0, 0x03, 0x80))));
    // A group's own entries count as space when it is rewritten, so the six just stored do not add
    // to the need. Seven still exceed the six left beside the other 250, and the refusal has to
    // come before the old entries are cleared.
    EXPECT_FALSE(panel.write_group(210, std::vector<hollin_trigger_action>(7, ta(0, 0x03, 0x80))));
    EXPECT_EQ(panel.last_message(), DALIHollinTriggerActionsPanel::no_space_text);
    EXPECT_EQ(panel.model().collect_group(210).size(), 6u);
    hooks = {};
}

TEST(GatewayPage, TheShownClockAdvancesThroughTheCalendar)
{
    struct clock_case {
        hollin_rtc_block now;
        std::optional<hollin_rtc_block> next;
    };
    // The fields are hour, minute, second, year, month, day. The valid cases cover the carry
    // through to a new year, into 29 February of a leap year, and from second to minute. A block
    // that is no real time, such as hour 24 or 30 February, gives no next value instead of being
    // rolled over.
    const clock_case cases[] = {
        {{23, 59, 59, 2026, 12, 31}, hollin_rtc_block{0, 0, 0, 2027, 1, 1}},
        {{23, 59, 59, 2028, 2, 28}, hollin_rtc_block{0, 0, 0, 2028, 2, 29}},
        {{10, 0, 59, 2026, 6, 1}, hollin_rtc_block{10, 1, 0, 2026, 6, 1}},
        {{3, 3, 3, 3, 3, 3}, std::nullopt},  // the year before 1970
        {{24, 0, 0, 2026, 1, 1}, std::nullopt},
        {{0, 0, 0, 2026, 2, 30}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(hollin_clock_plus_one_second(c.now), c.next) << c.now.year << "-" << c.now.month;
    EXPECT_EQ(hollin_clock_date_text({3, 3, 3, 3, 3, 3}), L"N/A");

    app();
    auto node = std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
    auto& s = dynamic_cast<DALIHollinSettings&>(*node->settings);
    s.validity.set(hollin_valid::rtc);
    s.rtc_block = {23, 59, 59, 2026, 12, 31};
    DALIHollinPage page(node);
    page.show();
    EXPECT_TRUE(page.clock_running());
    EXPECT_EQ(page.time_text(), "23:59:59");
    // The tick is called directly, so the test does not have to wait for a real second.
    page.clock_tick();
    EXPECT_EQ(page.date_text(), "01.01.2027");
    EXPECT_EQ(page.time_text(), "00:00:00");
    // Unlike panel edits, which stay in the page's copy, the running clock is written into the
    // node's settings.
    EXPECT_EQ(s.rtc_block.year, 2027u);  // the node's clock moves with it
    // The eleventh tick reads the gateway: none answers here, so the clock
    // is no longer known and the timer stops.
    for (int i = 0; i < 10; ++i) page.clock_tick();
    // The result of the failed read arrives through the event loop, so events are processed until
    // the clock stops. The five seconds are an upper limit that keeps a clock that never stops
    // from hanging the test.
    QElapsedTimer t;
    t.start();
    while (page.clock_running() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(page.clock_running());
    EXPECT_EQ(page.time_text(), "N/A");
    EXPECT_FALSE(s.validity.test(hollin_valid::rtc));
    page.hide();
}

TEST(GatewaySensorsPanel, SensorsAreListedDeletedAsFreeEntriesAndTheSlotIsReused)
{
    app();
    auto& hooks = hollin_sensor_dialog_hooks();
    hooks = {};
    DALIHollinSettings s;
    // A polling entry on its own, kept in slot 0 for the rest of the test to show that sensor
    // edits leave it alone.
    s.sensor_polling.set(0, hollin_sensor_poll_entry{{0, 1, 0, 9}});
    DALIHollinSensorsPanel panel;
    panel.load(s);
    EXPECT_TRUE(panel.isHidden());  // polling without a sensor: the group stays hidden
    // Builds an entry in byte order: line, address, target, instance, type. 0xFF stands for no
    // target or no instance.
    const auto sensor = [](uint8_t line, uint8_t address, uint8_t target, uint8_t instance, uint8_t type) {
        return hollin_sensor_entry{{line, address, target, instance, type, 0xFF}};
    };
    s.sensor_table.set(0, sensor(1, 0x07, 0xFF, 0xFF, 0));      // light sensor A3, Korrel address
    s.sensor_table.set(1, sensor(0, 0x0B, 0x81, 0xFF, 127));    // motion sensor A5 switching G0
    s.sensor_table.set(2, sensor(2, 0x09, 0xFF, 3, 130));       // an input device's instance 3
    s.sensor_table.set(3, hollin_sensor_entry{});               // read free
    panel.load(s);
    EXPECT_FALSE(panel.isHidden());
    ASSERT_EQ(panel.list()->rowCount(), 3);
    EXPECT_EQ(column(panel.list(), 2)[0].front(), L'K');
    EXPECT_EQ(column(panel.list(), 5)[1], L"G0");
    // The type decides how the address byte is read. For type 130 the 0x09 is shown directly as
    // A9, while the motion sensor's 0x0B means address 5.
    EXPECT_EQ(column(panel.list(), 2)[2], L"A9\u00B2");
    EXPECT_EQ(column(panel.list(), 4)[2], L"3");
    // Instance 0xFF is shown as an empty cell, not as 255.
    EXPECT_EQ(column(panel.list(), 4)[0], L"");
    EXPECT_EQ(column(panel.list(), 3)[1], hollin_sensor_type_text(127));
    EXPECT_FALSE(panel.findChildren<QPushButton*>()[1]->isEnabled());  // no sensor dialog: New not offered

    // Deleting needs no dialog and so works while New is still not offered.
    panel.list()->selectRow(0);
    panel.delete_sensors();
    EXPECT_EQ(panel.list()->rowCount(), 2);
    hooks.edit_sensor = [&](QWidget*, hollin_sensor_entry& e) {
        e = sensor(3, 0x15, 0xFF, 0xFF, 1);
        return true;
    };
    // The first deletion was never stored into s, so loading s again brings the sensor back and
    // the three rows are complete for the second round.
    panel.load(s);  // the dialogs are offered now; the deletion is reloaded from the settings
    panel.list()->selectRow(0);
    panel.delete_sensors();
    panel.new_sensor();
    DALIHollinSettings out;
    panel.store(out);
    EXPECT_TRUE(out.sensor_table.is_valid(0));
    EXPECT_EQ(out.sensor_table.records[0].bytes[1], 0x15);  // the freed slot taken first
    // The polling table passes through delete, new and store unchanged, though its slot 0 has the
    // same number as the sensor slot that was freed and refilled.
    EXPECT_EQ(out.sensor_polling.records[0].bytes[3], 9);
    // edit_sensor captures the local sensor lambda by reference, so it must not outlive this test.
    hooks = {};
}
