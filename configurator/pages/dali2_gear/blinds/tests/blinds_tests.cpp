// The blinds controller's pages: the sequence records of bank 2 and their
// list texts, the sequences panel's editors (each edit goes into the edit
// copy at once), and the tool against the blinds twin through the page's
// background queue, with a failing command caught and the buttons disabled.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>

#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <thread>

#include "configurator/pages/dali2_gear/blinds/blinds_pages.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/numbered_texts.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/layout.h"

namespace {

using namespace std::chrono_literals;
// The twin's short address; as the address byte of a command it becomes 5 * 2 + 1 = 11, which is
// what sent() counts.
constexpr uint8_t sa = 5;

// Waits for work that ends outside the calling code. The test runs on the GUI thread, so Qt's
// events have to be turned here by hand, and the sleep leaves time for the page's queue. Six
// hundred turns of at least 5 ms give up after 3 s or a little more.
template <class F>
bool until(F done)
{
    for (int i = 0; i < 600 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(5ms);
    }
    // Asks once more, so a result that arrived during the last sleep still counts; the predicate
    // must therefore bear being called again after it has returned true.
    return done();
}

void install_once()
{
    // Runs on every call, while the pages are registered by the first call alone: the static's
    // initialiser runs once per process, however many tests call this.
    page_test_app();
    static const bool installed = [] {
        install_blinds_pages();
        return true;
    }();
    (void)installed;
}

// A modular panel that can be instantiated and lists no panels of its own, so a test can create
// the sequences panel in it by hand and hold the only one.
class host_panel : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>&) override {}
};

// A bank 2 with every cell the sequences need.
DALI2MemoryBank full_bank()
{
    // Cells are optional values, so a stored 0 is not the same as a missing cell. Tests start from
    // this filled bank and reset single cells to make something unknown.
    DALI2MemoryBank b(2);
    for (unsigned c = 0; c < 40; ++c) b.cells[c] = uint8_t(0);
    return b;
}

}  // namespace

// The application bank is bank 2; sequence 0 is the record in cells 10..16.
TEST(BlindsValues, TheApplicationBankReadsItsOwnRecords)
{
    DALI2_Jalousie_AppBank bank;
    EXPECT_EQ(bank.bank_number(), 2);
    // One record byte by byte: flags, byte 1, command, travel time low byte, travel time high
    // byte, bytes 5 and 6. The time is 125 + 0 * 256 = 125 tenths of a second. The struct orders
    // them differently: flags, command, time, then bytes 1, 5 and 6.
    const uint8_t cells[] = {0xE0, 9, 17, 125, 0, 1, 2};
    for (unsigned i = 0; i < 7; ++i) bank.cells[10 + i] = cells[i];
    // Bytes 1, 5 and 6 come with the record (9, 1 and 2 here).
    EXPECT_EQ(bank.get_sequence(0), (dali2_jalousie_sequence{0xE0, 17, 125, 9, 1, 2}));
    EXPECT_EQ(bank.get_sequence(1), dali2_jalousie_sequence{}) << "absent cells read as 0";
    // The panel shows four sequences, 0 to 3; an index past them yields the zero record.
    EXPECT_EQ(bank.get_sequence(4), dali2_jalousie_sequence{});
}

TEST(BlindsValues, RecordsTextsAndTravelTimes)
{
    DALI2MemoryBank b = full_bank();
    b.cells[11] = uint8_t(0x5A);  // byte 1: not the panel's
    // The lowest flag bit, which has no control in the panel, must survive the round trip as well:
    // 0xE0 | 0x01 reads back as 0xE1. Byte 1 is left at 0 in the value passed in, yet the bank
    // keeps its 0x5A, so writing a sequence must leave that cell alone.
    put_blinds_sequence(b, 0, {0xE0 | 0x01, 17, 125});
    EXPECT_EQ(DALI2_Jalousie_AppBank::get_sequence(b, 0), (dali2_jalousie_sequence{0xE1, 17, 125, 0x5A}));
    // A record's own bytes being there is enough for its details.
    b.cells[5].reset();
    EXPECT_TRUE(blinds_sequence_known(b, 0));
    // The check for the whole list also needs cells that lie before the first record: with cell 5
    // missing it fails although record 0 is complete, and further down cell 4 does the same.
    EXPECT_FALSE(blinds_sequences_known(b));
    b.cells[5] = uint8_t(0);
    EXPECT_EQ(b.cells[13].value_or(0), 125);
    // The fallback differs from the expected value on purpose: a missing high byte would read as 1
    // and fail, so this proves that a 0 was written.
    EXPECT_EQ(b.cells[14].value_or(1), 0);
    EXPECT_EQ(b.cells[11].value_or(0), 0x5A);
    EXPECT_EQ(DALI2_Jalousie_AppBank::get_sequence(b, 4), dali2_jalousie_sequence{});
    EXPECT_TRUE(blinds_sequences_known(b));
    b.cells[4].reset();
    EXPECT_FALSE(blinds_sequences_known(b));

    // 0xE0 sets three flags: 0x80 active, 0x40 up and 0x20 broadcast. They give the bullet in
    // column 0, AUF in column 1 and the bullet in column 2; 125 tenths are shown as 12.5.
    const auto row = blinds_sequence_row({0xE0, 17, 125});
    EXPECT_EQ(row[0], L"\u2022");
    EXPECT_EQ(row[1], L"AUF");
    EXPECT_EQ(row[2], L"\u2022");
    EXPECT_EQ(row[4], L"12.5");
    EXPECT_EQ(blinds_sequence_row({0x00, 17, 0})[1], L"AB");

    // Seconds as typed against the expected tenths, with -1 standing for a refused text. Halves
    // round up: 12.45 s is 124.5 tenths and gives 125, 0.05 s gives 1. The range is 0 to 300 s
    // inclusive. U+0131 is a letter whose low byte is 0x31, the digit 1, so narrowing the text to
    // bytes would wrongly accept it.
    const std::pair<const wchar_t*, int> times[] = {{L"12.45", 125}, {L"0.05", 1}, {L"300", 3000}, {L"0", 0},
                                                    {L"301", -1},    {L"-1", -1},  {L"abc", -1},   {L"\u0131", -1}};
    for (const auto& [text, t] : times) {
        const std::optional<uint16_t> v = parse_travel_time(text);
        if (t < 0) EXPECT_FALSE(v.has_value());
        else {
            // Leaves the test when there is no value, so that the next line never dereferences an
            // empty optional.
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, t);
        }
    }
    EXPECT_EQ(blinds_state_text(254), L"AUF");
    // The two end levels tell the direction: 254 is up, 253 is down and 0 is off. A level that is
    // not known is shown as a dash, which differs from off.
    EXPECT_EQ(blinds_state_text(253), L"AB");
    EXPECT_EQ(blinds_state_text(0), L"AUS");
    EXPECT_EQ(blinds_state_text(std::nullopt), L"-");
}

// In the page host: the parameters tab shows the sequences panel at its
// template's height (131 dialog units) across the tab's width, its group
// box filling it less 4 dialog units; the tool comes up at its template's
// size, 73 x 82 dialog units.
TEST(BlindsPages, PanelsComeUpAtTheirTemplateSizes)
{
    install_once();
    page_bench b(false);
    // The settings must be in place before the page is activated, because activation works on the
    // device as it finds it.
    b.device->settings = std::make_shared<DALI2_Jalousie_DeviceSettings>();
    CommonDeviceMainPage page;
    page.resize(1000, 700);
    page.activate(b.device->id, b.network);
    // Two widths show that the panel follows the tab sideways while its height stays fixed.
    for (const int width : {700, 900}) {
        SCOPED_TRACE(width);
        std::unique_ptr<DeviceSubpageInterface> tab((*find_subpage_factory(blinds_panel_id::parameters))(&page));
        auto* modular = dynamic_cast<base_modular_device_panel*>(tab.get());
        ASSERT_TRUE(modular);
        modular->resize(width, 500);
        modular->load_from_settings(0);
        page.show();
        modular->show(true);
        // Several rounds, because laying out nested widgets can post further layout events that
        // only the next round handles.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        auto* panel = dynamic_cast<dali2_jalousie_sequences_panel*>(modular->get_or_create_panel(blinds_panel_id::sequences).get());
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->isVisible());
        // Dialog units are converted against the panel itself, so the expected pixels follow its
        // own metrics and not a fixed scale.
        const auto du_x = [&](int n) { return dialog_units_to_pixels_x(panel, n); };
        const auto du_y = [&](int n) { return dialog_units_to_pixels_y(panel, n); };
        EXPECT_EQ(panel->height(), du_y(131));
        EXPECT_LE(panel->minimumSizeHint().height(), panel->height()) << "its controls fit that height";
        const int room = modular->width();
        // Up to 14 dialog units may be lost to margins; the next check makes sure that the panel
        // does not run past the tab's right edge either.
        EXPECT_GE(panel->width(), room - du_x(14)) << "the tab's whole width";
        EXPECT_LE(panel->geometry().right(), room);
        QWidget* group = find_dlg_item(panel, 3232);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->geometry(), QRect(du_x(4), du_y(4), panel->width() - 2 * du_x(4), panel->height() - 2 * du_y(4)));
        for (const int id : {1659, 1580, 1581, 1430, 1598, 1949, 1564, 1950, 1951, 1952, 1565, 1953})
            EXPECT_TRUE(find_dlg_item(panel, id)) << "control " << id;
        tab.reset();
    }

    const subpage_factory* make = find_subpage_factory(blinds_panel_id::tool);
    ASSERT_NE(make, nullptr);
    std::unique_ptr<DeviceSubpageInterface> tool((*make)(&page));
    tool->show(true);
    QCoreApplication::processEvents();
    QWidget* w = tool->widget();
    // The tool has a fixed template size, so it is measured against its own widget, without any
    // host width.
    EXPECT_EQ(w->size(), QSize(dialog_units_to_pixels_x(w, 73), dialog_units_to_pixels_y(w, 82)));
    EXPECT_LE(w->minimumSizeHint().height(), w->height()) << "its controls fit";
    tool.reset();
}

TEST(BlindsSequencesPanel, EditsGoIntoTheEditCopy)
{
    install_once();
    page_bench b(false);
    b.device->settings = std::make_shared<DALI2_Jalousie_DeviceSettings>();
    CommonDeviceMainPage page;
    page.activate(b.device->id, b.network);
    // Activation may have made a backup of the settings. If so, that is the copy the panel edits,
    // otherwise the live settings are. Picking the wrong one would make the checks below look at a
    // bank the panel never touches.
    auto& edit = *dynamic_cast<DALI2_Jalousie_DeviceSettings*>(b.device->settings_backup
                                                                   ? b.device->settings_backup.get()
                                                                   : b.device->settings.get());
    host_panel host(&page, page.panel_area());
    std::unique_ptr<DeviceSubpageInterface> made(create_panel(blinds_panel_id::sequences, &host));
    auto* panel = dynamic_cast<dali2_jalousie_sequences_panel*>(made.get());
    ASSERT_TRUE(panel);
    EXPECT_EQ(made->get_subpage_id(), 125);

    // Without bank 2: empty and disabled.
    panel->load_from_settings(0);
    EXPECT_EQ(panel->list()->rowCount(), 0);
    EXPECT_FALSE(panel->list()->isEnabled());

    // Cell 4 absent: enabled, not filled.
    DALI2MemoryBank& bank = edit.get_memory_bank(2);
    // Assigns into the existing bank, so the reference and the panel's settings go on naming the
    // same object.
    bank = full_bank();
    bank.cells[4].reset();
    panel->load_from_settings(0);
    EXPECT_TRUE(panel->list()->isEnabled());
    EXPECT_EQ(panel->list()->rowCount(), 0);

    bank.cells[4] = uint8_t(0);
    // Active, down and not broadcast, so each of the later clicks changes exactly one flag.
    put_blinds_sequence(bank, 1, {0x80, 18, 125});
    panel->load_from_settings(0);
    ASSERT_EQ(panel->list()->rowCount(), 4);
    EXPECT_EQ(panel->list()->item(1, 4)->text(), "12.5");
    // Selecting a row loads its record into the editors; edits after this go to sequence 1.
    panel->list()->selectRow(1);
    EXPECT_EQ(panel->time_edit()->text(), "12.5");
    EXPECT_TRUE(panel->enable_box()->isChecked());
    EXPECT_TRUE(panel->down_radio()->isChecked());

    panel->time_edit()->setText("12.45");
    // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal is
    // sent by hand to run the panel's handler.
    emit panel->time_edit()->textEdited("12.45");
    EXPECT_EQ(DALI2_Jalousie_AppBank::get_sequence(bank, 1).travel_time, 125);
    panel->time_edit()->setText("301");
    emit panel->time_edit()->textEdited("301");
    EXPECT_EQ(DALI2_Jalousie_AppBank::get_sequence(bank, 1).travel_time, 125) << "out of range: nothing changes";
    // Sets the direction bit: 0x80 becomes 0xC0. The broadcast click below adds 0x20 and makes it
    // 0xE0.
    panel->up_radio()->click();
    EXPECT_EQ(DALI2_Jalousie_AppBank::get_sequence(bank, 1).flags, 0xC0);
    panel->broadcast_box()->click();
    EXPECT_EQ(DALI2_Jalousie_AppBank::get_sequence(bank, 1).flags, 0xE0);
    // Dropping the time to 0 clears just the active bit: 0xE0 becomes 0x60, so direction and
    // broadcast are kept. The enable box and the list row have to follow without a reload.
    panel->time_slider()->setValue(0);
    EXPECT_EQ(DALI2_Jalousie_AppBank::get_sequence(bank, 1), (dali2_jalousie_sequence{0x60, 18, 0})) << "time 0 disables the sequence";
    EXPECT_FALSE(panel->enable_box()->isChecked());
    EXPECT_EQ(panel->list()->item(1, 0)->text(), "");
    EXPECT_TRUE(panel->modified);
}

// A click at the right end of the travel-time channel puts the thumb there:
// the selected sequence takes the longest travel time, 300.0 s (3000 tenths).
TEST(BlindsSequencesPanel, AClickOnTheTravelChannelPutsTheThumbThere)
{
    install_once();
    page_bench b(false);
    b.device->settings = std::make_shared<DALI2_Jalousie_DeviceSettings>();
    CommonDeviceMainPage page;
    page.activate(b.device->id, b.network);
    auto& edit = *dynamic_cast<DALI2_Jalousie_DeviceSettings*>(b.device->settings_backup
                                                                   ? b.device->settings_backup.get()
                                                                   : b.device->settings.get());
    host_panel host(&page, page.panel_area());
    std::unique_ptr<DeviceSubpageInterface> made(create_panel(blinds_panel_id::sequences, &host));
    auto* panel = dynamic_cast<dali2_jalousie_sequences_panel*>(made.get());
    ASSERT_TRUE(panel);
    DALI2MemoryBank& bank = edit.get_memory_bank(2);
    bank = full_bank();
    put_blinds_sequence(bank, 2, {0x80, 20, 100});
    panel->load_from_settings(0);
    panel->list()->selectRow(2);
    panel->resize(700, 260);
    // The qualified name is needed because the panel's own show(bool) hides QWidget::show(). The
    // slider must be laid out before its channel has a usable rectangle.
    panel->QWidget::show();
    QCoreApplication::processEvents();
    // The jump to the clicked place belongs to this slider class; a plain QSlider may move by a
    // page step instead, depending on the style.
    auto* slider = qobject_cast<CEnhancedSliderCtrl*>(panel->time_slider());
    ASSERT_TRUE(slider);
    ASSERT_EQ(slider->value(), 100);
    const QPoint end(slider->channel_rect().right(), slider->channel_rect().center().y());
    QMouseEvent press(QEvent::MouseButtonPress, end, slider->mapToGlobal(end), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A release event names the button that went up but lists the buttons still held afterwards,
    // hence NoButton, unlike the press above. Both events live on the stack, which works because
    // sendEvent() delivers at once and takes no ownership.
    QMouseEvent release(QEvent::MouseButtonRelease, end, slider->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &press);
    QCoreApplication::sendEvent(slider, &release);
    QCoreApplication::processEvents();
    // The slider counts tenths, so the right end is 3000. The edit shows 300.0 and the record
    // takes the new time while its flags and command stay as they were.
    EXPECT_EQ(slider->value(), 3000);
    EXPECT_EQ(panel->time_edit()->text(), "300.0");
    EXPECT_EQ(DALI2_Jalousie_AppBank::get_sequence(bank, 2), (dali2_jalousie_sequence{0x80, 20, 3000}));
}

// The command box offers GOTO SCENE 0..15 (DALI commands 16..31 as item
// data); its texts are the string table's where it has them, else the
// German defaults.
TEST(BlindsSequencesPanel, TheCommandBoxTextsComeFromTheStringTable)
{
    install_once();
    page_bench b(false);
    b.device->settings = std::make_shared<DALI2_Jalousie_DeviceSettings>();
    CommonDeviceMainPage page;
    page.activate(b.device->id, b.network);
    host_panel host(&page, page.panel_area());
    for (const bool table : {false, true}) {
        SCOPED_TRACE(table ? "string table" : "defaults");
        std::set<int> ids;
        // Sixteen consecutive ids, one per scene: 299 belongs to scene 0 and 314 to scene 15.
        for (int id = 299; id <= 314; ++id) ids.insert(id);
        std::optional<numbered_texts> texts;
        // The texts must be there before the panel is created, since the box is checked right
        // after creation. The optional limits them to this pass of the loop.
        if (table) texts.emplace(ids);
        std::unique_ptr<DeviceSubpageInterface> made(create_panel(blinds_panel_id::sequences, &host));
        auto* panel = dynamic_cast<dali2_jalousie_sequences_panel*>(made.get());
        ASSERT_TRUE(panel);
        QComboBox* box = panel->command_combo();
        ASSERT_EQ(box->count(), 16);
        for (int n = 0; n < 16; ++n) {
            EXPECT_EQ(box->itemText(n), table ? numbered_texts::of(299 + n) : QString("GOTO SCENE %1").arg(n)) << n;
            // The item data does not depend on the source of the texts: scene 5 carries command 21
            // in both passes.
            EXPECT_EQ(box->itemData(n).toInt(), 16 + n) << n;
        }
    }
}

// The sequences list's headers, left aligned, and its widths as parts of the
// list's client width (to the nearest pixel), also after a resize.
TEST(BlindsSequencesPanel, ColumnsArePartsOfTheListWidth)
{
    install_once();
    page_bench b(false);
    b.device->settings = std::make_shared<DALI2_Jalousie_DeviceSettings>();
    CommonDeviceMainPage page;
    page.activate(b.device->id, b.network);
    host_panel host(&page, page.panel_area());
    std::unique_ptr<DeviceSubpageInterface> made(create_panel(blinds_panel_id::sequences, &host));
    auto* panel = dynamic_cast<dali2_jalousie_sequences_panel*>(made.get());
    ASSERT_TRUE(panel);
    // The shares add up to 0.98, so 2 % of the width stays free and the columns do not force a
    // horizontal scroll bar.
    const std::pair<const char*, double> columns[] = {
        {"Akt", 0.13}, {"Rch", 0.15}, {"All", 0.10}, {"Befehl", 0.40}, {"Zeit[s]", 0.20}};
    page.resize(1200, 700);
    page.show();
    host.QWidget::show();
    panel->QWidget::show();
    for (const QSize size : {QSize(700, 260), QSize(1100, 260)}) {
        host.resize(size);
        panel->resize(size);
        QCoreApplication::processEvents();
        QTableWidget* list = panel->list();
        // The viewport is what remains inside the frame and beside any scroll bar, and the shares
        // refer to that width.
        const int width = list->viewport()->width();
        ASSERT_GT(width, 100);
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(list->horizontalHeaderItem(c)->text(), columns[c].first);
            EXPECT_EQ(list->horizontalHeaderItem(c)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << c;
            // For a width of 600 the columns are 78, 90, 60, 240 and 120 pixels. Each share is
            // rounded by itself, not carried over to the next column.
            EXPECT_EQ(list->columnWidth(c), static_cast<int>(std::lround(width * columns[c].second)))
                << "column " << c << " of " << width;
        }
    }
}

// Sets up the tool against a simulated blinds controller on the bench's bus. A click goes through
// the page's queue to the bus, so tests wait with until() for the frame instead of checking
// straight after the click. The bench is declared first and thus destroyed last, after the page
// and the tool that use it.
class BlindsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_once();
        auto twin = std::make_unique<SimDALI_Jalousie_NVT>(0, 0x77);
        twin->set_short_address(sa);
        // Taken before the move, because the bus owns the twin from the next line on.
        sim = twin.get();
        b.bus->add_device(std::move(twin));
        device = b.network->get_or_add_sub_device(0, sa, device_class::control_gear);
        device->short_address = sa;
        device->type = 459;
        device->settings = std::make_shared<DALI2_Jalousie_DeviceSettings>();
        page.activate(device->id, b.network);
        const subpage_factory* make = find_subpage_factory(blinds_panel_id::tool);
        ASSERT_TRUE(make);
        tool.reset(dynamic_cast<jalousie_tool_panel*>((*make)(&page)));
        ASSERT_TRUE(tool);
        page.show();
        tool->show(true);
        // Empties the bus record, so that frames sent while the page and the tool came up do not
        // count in the tests.
        b.bus->clear();
    }
    // Destroys the tool while the page, the device and the bus still exist.
    void TearDown() override { tool.reset(); }
    // A DALI address byte is the short address shifted left by one; the lowest bit set marks a
    // command rather than a direct level.
    size_t sent(uint8_t opcode) const { return b.bus->count(uint8_t(sa * 2 + 1), opcode); }

    page_bench b{false};
    SimDALI_Jalousie_NVT* sim = nullptr;
    device_ptr device;
    CommonDeviceMainPage page;
    std::unique_ptr<jalousie_tool_panel> tool;
};

TEST_F(BlindsTool, AButtonSendsAndOneQueryFollows)
{
    tool->load_from_settings(0);
    EXPECT_EQ(tool->state_edit()->text(), "-");
    tool->up_button()->click();
    // The follow-up query is noted by the click itself, before the command has reached the bus.
    EXPECT_TRUE(tool->query_pending());
    ASSERT_TRUE(until([&] { return sent(0x05) == 1; })) << "RECALL MAX LEVEL";
    // Asks now instead of waiting for the pending query, and thereby settles it; the count of 0xA0
    // below shows that a single QUERY ACTUAL LEVEL went out.
    tool->query_state();
    EXPECT_FALSE(tool->query_pending());
    ASSERT_TRUE(until([&] { return device->is_valid(device_valid::actual_level); }));
    EXPECT_EQ(sent(0xA0), 1u);
    EXPECT_FALSE(tool->state_edit()->text().isEmpty());
    EXPECT_NE(tool->state_edit()->text(), "-");

    tool->down_button()->click();
    ASSERT_TRUE(until([&] { return sent(0x06) == 1; })) << "RECALL MIN LEVEL";
    tool->off_button()->click();
    ASSERT_TRUE(until([&] { return sent(0x00) == 1; })) << "OFF";
}

// A command or query that throws is passed on to the page's queue, which
// drops it and runs the next: the buttons stay in use, and a failed query
// clears what was known of the level.
TEST_F(BlindsTool, AThrowingCommandIsPassedOnAndTheButtonsStayInUse)
{
    // Atomic because the interceptor can run on the queue's thread while the test polls the count.
    std::atomic<int> thrown{0};
    b.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
        ++thrown;
        throw std::runtime_error("interface gone");
    };
    tool->up_button()->click();
    ASSERT_TRUE(until([&] { return thrown.load() > 0; }));
    // The query's failure clears what was known.
    device->actual_level = 254;
    // Gives the tool a known level first; otherwise the dash expected after the failed query would
    // prove nothing.
    device->set_valid(device_valid::actual_level);
    tool->load_from_settings(0);
    EXPECT_NE(tool->state_edit()->text(), "-");
    tool->query_state();
    ASSERT_TRUE(until([&] { return !device->is_valid(device_valid::actual_level); }));
    // Waited for separately, because the display may be refreshed later than the valid flag is
    // cleared.
    ASSERT_TRUE(until([&] { return tool->state_edit()->text() == "-"; }));
    for (QPushButton* button : {tool->up_button(), tool->down_button(), tool->off_button()})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    // The queue goes on with the next command.
    b.bus->intercept = nullptr;
    // Down is used because no earlier step sent 0x06, so a count of one can only come from this
    // click.
    tool->down_button()->click();
    ASSERT_TRUE(until([&] { return sent(0x06) == 1; })) << "RECALL MIN LEVEL after the failures";
}

// The tool's controls carry the template's dialog ids and texts; the
// buttons found by their ids send their commands.
TEST_F(BlindsTool, ControlsCarryTheirDialogIds)
{
    // An opcode of -1 marks the entries that are not buttons; the branches below never read it for
    // those.
    const struct {
        int id;
        const char* text;
        int opcode;
    } controls[] = {{1014, "AUF", 0x05}, {1007, "AB", 0x06}, {1005, "AUS", 0x00}, {1068, "Actual Level:", -1},
                    {1066, "", -1}};
    for (const auto& c : controls) {
        QWidget* w = find_dlg_item(tool.get(), c.id);
        ASSERT_TRUE(w) << c.id;
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), c.text) << c.id;
            button->click();
            ASSERT_TRUE(until([&] { return sent(static_cast<uint8_t>(c.opcode)) == 1; })) << c.id;
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), c.text) << c.id;
        } else {
            // What is neither button nor label must be the level field, which only displays:
            // read-only and disabled.
            auto* edit = qobject_cast<QLineEdit*>(w);
            ASSERT_TRUE(edit) << c.id;
            EXPECT_TRUE(edit->isReadOnly());
            EXPECT_FALSE(edit->isEnabled());
        }
    }
}

// A blind without a short address is not moved by broadcast: each button
// sends nothing and says so.
TEST_F(BlindsTool, NoShortAddressNoFrame)
{
    std::vector<std::wstring> messages;
    // Collects the texts in place of the tool's own way of showing them, so the test can count
    // them.
    tool->message = [&](const std::wstring& text) { messages.push_back(text); };
    // 255 stands for no short address.
    device->short_address = 255;
    for (QPushButton* button : {tool->up_button(), tool->down_button(), tool->off_button()}) button->click();
    // A refused click must not leave a follow-up query waiting either, as that would send a frame
    // later.
    EXPECT_FALSE(tool->query_pending());
    EXPECT_TRUE(b.bus->sent().empty());
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_FALSE(messages.front().empty());
}

TEST(BlindsPage, TheParametersTabListsGroupsAndSequences)
{
    install_once();
    CommonDeviceMainPage page;
    const subpage_factory* make = find_subpage_factory(blinds_panel_id::parameters);
    ASSERT_TRUE(make);
    std::unique_ptr<DeviceSubpageInterface> tab((*make)(&page));
    auto* modular = dynamic_cast<dali2_jalousie_parameters_panel*>(tab.get());
    ASSERT_TRUE(modular);
    // Measured before anything is loaded, so no panel has changed the tab's size yet.
    EXPECT_EQ(modular->size(), QSize(dialog_units_to_pixels_x(modular, 414), dialog_units_to_pixels_y(modular, 128)))
        << "its empty form";
    std::vector<panel_entry> list;
    modular->get_panel_list(list);
    ASSERT_EQ(list.size(), 2u);
    // The order matters as well as the ids: the groups panel comes first, the sequences below it.
    EXPECT_EQ(list[0].id, 7);
    EXPECT_EQ(list[1].id, blinds_panel_id::sequences);
    EXPECT_EQ(list[1].flags, 8u);
}

// The modular tab itself is neither greyed nor refreshed while the page
// reads or writes: its panels keep their own state.
TEST(BlindsPage, TheParametersTabStaysEnabledWhileThePageTalksToTheDevice)
{
    install_once();
    CommonDeviceMainPage page;
    const subpage_factory* make = find_subpage_factory(blinds_panel_id::parameters);
    ASSERT_TRUE(make);
    std::unique_ptr<DeviceSubpageInterface> tab((*make)(&page));
    ASSERT_TRUE(tab && tab->widget());
    // Both calls have to leave the tab's widget enabled, since disabling a parent widget in Qt
    // disables all its children with it.
    tab->disable_controls();
    EXPECT_TRUE(tab->widget()->isEnabled());
    tab->enable_controls();
    EXPECT_TRUE(tab->widget()->isEnabled());
}
