/*
 * Device pages are driven here without hardware: a test sets or clicks controls found by object
 * name, sends a command through the page, and then compares the controls, the cells of a simulated
 * gear and the frames that its bus recorded. A page has to be bound with activate() while the
 * document's network list is set, and a read comes before an edit where the test needs known
 * values. Later tests lay out modular panels, switch pages in a host, run the read-all dialog and
 * measure pictures and headers on real widgets. Service hooks, panel factories and the network
 * list are shared by the whole process, so a test that changes one for a special case puts it
 * back.
 */
#include <gtest/gtest.h>

#include <QCheckBox>

#include <array>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include "configurator/document/presdan_document.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/read_all_dialog.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/progress_dialog.h"

namespace {

using namespace std::chrono_literals;

// Searches the whole tree under root, not just its direct children. A missing control is recorded
// with its name and null is returned, because the fatal ASSERT macros cannot be used in a function
// that returns a value; a caller that can go on without the control has to test the pointer.
template <class T>
T* find(QWidget* root, const char* name)
{
    T* w = root->findChild<T*>(name);
    EXPECT_TRUE(w) << name;
    return w;
}

// QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for typing by the user.
// The signal is therefore sent by hand, after the text is in place, so that slots reading the edit
// see the new value.
void type_into(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

// Runs f once the next (nested) event loop is running.
void during_operation(std::chrono::milliseconds after, std::function<void()> f)
{
    // The time counts from this call, not from the start of the operation, so the call belongs
    // directly before the blocking read. With qApp as context the function runs on the main
    // thread, inside whatever event loop that read is running.
    QTimer::singleShot(after, qApp, std::move(f));
}

// Clicks Cancel of the progress dialog that runs now.
void click_cancel()
{
    // When no operation runs there is no dialog and nothing is clicked; a test that came too late
    // then fails on its result instead of crashing here.
    if (CLongOperationProgressDialog* dialog = get_long_operation_progress_dialog())
        if (auto* cancel = dialog->findChild<QPushButton*>("cancel_operation")) cancel->click();
}

class DevicePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the first widget is made, so this precedes
        // the page.
        page_test_app();
        page_services().read_devices_on_select = [] { return true; };
        page = std::make_unique<dali_gear_main_page>();
        page->resize(900, 500);
        // Binding alone fills nothing: the first test finds the minimum edit still empty after
        // this call. Tests that need values call read() themselves.
        page->activate(b.device->id, b.network);
    }
    void read()
    {
        // The call returns when the operation has ended, so operation_result and the controls can
        // be checked on the next line. Events are handled meanwhile, which is what lets a function
        // given to during_operation run in the middle of a read.
        page->bus_command(page_command::read);
    }
    void write() { page->bus_command(page_command::apply); }
    QLineEdit* min_edit() { return find<QLineEdit>(page.get(), "min_level"); }
    QLineEdit* max_edit() { return find<QLineEdit>(page.get(), "max_level"); }

    // Declared before the page so that it is destroyed after it: the page is bound to the network
    // and device that the bench holds.
    page_bench b;
    std::unique_ptr<dali_gear_main_page> page;
};

TEST_F(DevicePage, ReadFillsTheControlsFromTheGear)
{
    // The header names the gear by the catalogue's name of it.
    struct restore {
        // The copy is taken when `back` is constructed, before the name hook is replaced below,
        // and the destructor puts it back even when an ASSERT leaves the test early. Without it
        // later tests would see the name "LED driver" too.
        network_services hooks = network_hooks();
        ~restore() { network_hooks() = hooks; }
    } back;
    network_hooks().default_device_name = [](const CDALIDevice&) { return std::wstring(L"LED driver"); };
    ASSERT_TRUE(min_edit());
    EXPECT_TRUE(min_edit()->text().isEmpty()) << "nothing is shown before a read";
    read();
    EXPECT_EQ(page->operation_result, 1) << page->last_message().size();
    EXPECT_EQ(min_edit()->text(), "10");
    EXPECT_EQ(max_edit()->text(), "200");
    EXPECT_EQ(find<QComboBox>(page.get(), "fade_time")->currentData().toInt(), 3);
    EXPECT_EQ(find<QComboBox>(page.get(), "fade_rate")->currentData().toInt(), 7);
    EXPECT_EQ(find<QLabel>(page.get(), "physical_minimum")->text(), "1");
    // Groups 0 and 3 are ticked and group 1 is not, which fits the gear's group word 0x0009 (bit 0
    // is 1, bit 3 is 8).
    EXPECT_TRUE(find<QCheckBox>(page.get(), "group_0")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(page.get(), "group_1")->isChecked());
    EXPECT_TRUE(find<QCheckBox>(page.get(), "group_3")->isChecked());
    EXPECT_FALSE(page->is_modified()) << "a read is no edit";
    EXPECT_TRUE(find<QLabel>(page.get(), "info_name")->text().startsWith(" LED driver"));
    EXPECT_EQ(find<QComboBox>(page.get(), "info_address")->currentText(), "A5");
    EXPECT_TRUE(page->last_message().empty()) << std::string(page->last_message().begin(), page->last_message().end());
}

TEST_F(DevicePage, AnEditMarksThePageAndWriteSendsEveryValueThePageHolds)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    type_into(min_edit(), "20");
    EXPECT_TRUE(page->is_modified());
    EXPECT_EQ(page->modified, 1u) << "the notice reached the page";
    find<QCheckBox>(page.get(), "group_4")->click();
    // Emptied after the read, so that the counts below hold the frames of the write alone.
    b.bus->clear();
    write();
    EXPECT_EQ(page->operation_result, 1);
    EXPECT_EQ(b.sim->cell(gear_cell::minimum), 20);
    // Bit 4 (0x10) joins the 0x0009 that was read: 0x0009 | 0x0010 = 0x0019.
    EXPECT_EQ(b.sim->get_groups(), 0x0019);
    // Each value once (a configuration command is one request, sent twice
    // by the interface), the unchanged ones too.
    for (uint8_t opcode : {0x2B, 0x2A, 0x2E, 0x2F})
        EXPECT_EQ(b.bus->count(0x0B, opcode), 1u) << "STORE DTR AS ... " << int(opcode);
    // 0x0B is the address byte for a command to short address 5: 5 * 2 + 1 = 11. The group number
    // is added to the base opcode, 0x60 for adding and 0x70 for removing, so adding group 4 is
    // 0x64.
    EXPECT_EQ(b.bus->count(0x0B, 0x64), 1u) << "ADD TO GROUP 4 only: the gear is asked for its groups first";
    EXPECT_EQ(b.bus->count(0x0B, 0x60) + b.bus->count(0x0B, 0x70), 0u) << "group 0 is left alone";
    EXPECT_FALSE(page->is_modified());
}

TEST_F(DevicePage, AGearResetAfterItsReadIsBroughtBackByWrite)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    // Another tool resets the gear: its levels, fades and groups are the
    // defaults now, while the page still shows what it read.
    b.sim->reset_gear_variables();
    // Makes sure that the reset really moved the minimum away from 10; otherwise the checks after
    // the write would pass even if nothing had been sent.
    ASSERT_NE(b.sim->cell(gear_cell::minimum), 10);
    write();
    EXPECT_EQ(page->operation_result, 1);
    EXPECT_EQ(b.sim->cell(gear_cell::minimum), 10);
    EXPECT_EQ(b.sim->cell(gear_cell::maximum), 200);
    EXPECT_EQ(b.sim->cell(gear_cell::fade_time), 3);
    EXPECT_EQ(b.sim->cell(gear_cell::fade_rate), 7);
    // The groups come back although no box was touched, since the write compares the page's mask
    // with what the gear reports at that moment and not with what was read earlier.
    EXPECT_EQ(b.sim->get_groups(), 0x0009);
}

// A gear that answers no group query (as the clock does): groups the page
// left as read are not sent, so the write goes through; a changed membership
// still goes out and, unconfirmed, fails the write.
TEST_F(DevicePage, AGearAnsweringNoGroupQueryWritesUnchangedGroupsWithoutFailing)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    // The hook sees each frame before the simulated gear does. A number it returns is taken as the
    // outcome of that frame, while nullopt lets the frame through. Here just the two group queries
    // are left unanswered, so levels and group commands still reach the gear.
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        // A 16-bit frame has the address byte in the high half and the opcode in the low half:
        // 0x0BC0 is query 0xC0 sent to address byte 0x0B.
        const uint32_t word = data & 0xFFFF;
        if (word == 0x0BC0 || word == 0x0BC1) return -2;  // QUERY GROUPS 0-7, 8-15
        return std::nullopt;
    };
    type_into(min_edit(), "20");
    b.bus->clear();
    write();
    EXPECT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    EXPECT_EQ(b.sim->cell(gear_cell::minimum), 20);
    // Adds up both command families over all sixteen groups: 0x60 to 0x6F add, 0x70 to 0x7F
    // remove.
    size_t group_commands = 0;
    for (uint8_t g = 0; g < 16; ++g) group_commands += b.bus->count(0x0B, 0x60 + g) + b.bus->count(0x0B, 0x70 + g);
    EXPECT_EQ(group_commands, 0u) << "no ADD TO / REMOVE FROM GROUP";
    EXPECT_EQ(b.sim->get_groups(), 0x0009);

    // The hook is still in place for this second write. The command for group 4 reaches the gear,
    // but the queries that should confirm it stay silent, so the result is 0 although the gear's
    // bit 4 is set.
    find<QCheckBox>(page.get(), "group_4")->click();
    write();
    EXPECT_EQ(page->operation_result, 0) << "a membership the gear cannot confirm";
    EXPECT_EQ(b.sim->get_groups() & 0x0010, 0x0010) << "the change was sent";
    b.bus->intercept = nullptr;
}

// The groups are asked for once on a write: QUERY GROUPS 0-7 (192) and
// 8-15 (193) tell what the gear holds; when that is the page's mask nothing
// more is sent for them, and a changed membership is read back once more.
TEST_F(DevicePage, AWriteAsksForTheGroupsOnceAndConfirmsOnlyAChange)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    type_into(min_edit(), "20");
    b.bus->clear();
    write();
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_EQ(b.bus->count(0x0B, 0xC0), 1u);
    EXPECT_EQ(b.bus->count(0x0B, 0xC1), 1u);

    find<QCheckBox>(page.get(), "group_4")->click();
    // Cleared again, so that the two queries of the first write are not counted in the figures for
    // this one.
    b.bus->clear();
    write();
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_EQ(b.bus->count(0x0B, 0x64), 1u) << "ADD TO GROUP 4";
    EXPECT_EQ(b.bus->count(0x0B, 0xC0), 2u) << "asked, then read back";
    EXPECT_EQ(b.bus->count(0x0B, 0xC1), 2u);
    EXPECT_EQ(b.sim->get_groups(), 0x0019);
}

// query_close answers whether the page may be left. On an unchanged page it returns true without a
// frame. On an edited one it runs the write before it returns, so the gear already holds 180 and
// the page is unmodified when the caller goes on.
TEST_F(DevicePage, LeavingAModifiedPageAsksAndAppliesOnYes)
{
    read();
    b.bus->clear();
    EXPECT_TRUE(page->query_close()) << "nothing changed: no question";
    EXPECT_TRUE(b.bus->sent().empty());
    type_into(max_edit(), "180");
    // Where nobody can answer (offscreen) the default button, Yes, is taken.
    EXPECT_TRUE(page->query_close());
    EXPECT_EQ(b.sim->cell(gear_cell::maximum), 180);
    EXPECT_FALSE(page->is_modified());
}

// Checks that validation comes before sending: an entry that cannot be used shows its error while
// it is typed, and a later write stops with a message before the bus is touched.
TEST_F(DevicePage, EntriesOutOfRangeOrInConflictAreRefusedBeforeAnyFrame)
{
    read();
    // One kind of mistake per row: 255 is above the highest level 254, "abc" is no number, a
    // minimum of 150 exceeds the maximum of 100, and 0 is below the lowest level 1. Both entries
    // are set in each round, so no case depends on the one before it.
    const struct {
        const char* min;
        const char* max;
    } cases[] = {{"255", "200"}, {"abc", "200"}, {"150", "100"}, {"0", "200"}};
    for (const auto& c : cases) {
        type_into(min_edit(), c.min);
        type_into(max_edit(), c.max);
        // The edit's grandparent is the panel that also holds the error label, so the search stays
        // within the panel the entries belong to.
        auto* panel = static_cast<QWidget*>(min_edit()->parent()->parent());
        EXPECT_FALSE(find<QLabel>(panel, "entry_error")->text().isEmpty()) << c.min << " " << c.max;
        // Cleared after the typing and before the write, so an empty log afterwards shows that the
        // refused write sent nothing, not even a query.
        b.bus->clear();
        write();
        EXPECT_TRUE(b.bus->sent().empty()) << c.min << " " << c.max;
        EXPECT_FALSE(page->last_message().empty());
        EXPECT_EQ(b.sim->cell(gear_cell::minimum), 10);
    }
}

// The second pair also shows that equal limits are no conflict: 254 and 254 are accepted, while
// 150 over 100 is refused in the test above.
TEST_F(DevicePage, EntriesAtTheBoundsOfTheirRangeAreAcceptedAndWritten)
{
    read();
    // Min and max level take 1..254: both bounds are values like any other.
    const struct {
        const char* min;
        const char* max;
        int stored_min;
        int stored_max;
    } cases[] = {{"1", "254", 1, 254}, {"254", "254", 254, 254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.min) + " " + c.max);
        type_into(min_edit(), c.min);
        type_into(max_edit(), c.max);
        auto* panel = static_cast<QWidget*>(min_edit()->parent()->parent());
        EXPECT_TRUE(find<QLabel>(panel, "entry_error")->text().isEmpty());
        write();
        EXPECT_EQ(page->operation_result, 1);
        EXPECT_EQ(b.sim->cell(gear_cell::minimum), c.stored_min);
        EXPECT_EQ(b.sim->cell(gear_cell::maximum), c.stored_max);
    }
}

TEST(DevicePageFailure, AReadWithoutAnswerIsShownAndLeavesTheSettings)
{
    // On a bench made with false the read gets no answer, so it has to end as a failure.
    page_bench b(false);
    dali_gear_main_page page;
    page.activate(b.device->id, b.network);
    auto* cells = static_cast<BaseDALI2DeviceSettings*>(b.device->settings.get());
    // The value is put in before the read so that there is something to restore. 42 also differs
    // from the 10 that a successful read leaves in this parameter, so a value that came from the
    // gear would be noticed.
    cells->set_parameter(6, 42);
    page.bus_command(page_command::read);
    EXPECT_EQ(page.operation_result, 0);
    EXPECT_FALSE(page.last_message().empty());
    EXPECT_EQ(cells->get_parameter(6), 42) << "a failed read restores the settings";
    // The parameter must still count as present: putting the number back is not enough if the
    // failed read had marked it as unknown.
    EXPECT_TRUE(cells->has_parameters(6, 1));
}

TEST_F(DevicePage, CancelDuringAReadIsShownAsAnAbort)
{
    b.bus->delay = 25ms;
    // Armed before the read, since read() does not return until it is over. The delay on the bus
    // stretches the read so that it is still running when the click comes after 150 ms.
    during_operation(150ms, click_cancel);
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(page->last_message().find(L"abgebrochen"), std::wstring::npos);
    // An abort flag left set would stop the following operation as well, which the second read
    // below then checks in practice.
    EXPECT_FALSE(b.bus->abort_flag) << "the abort does not reach the next operation";
    // The next read runs normally.
    b.bus->delay = 0ms;
    read();
    EXPECT_EQ(page->operation_result, 1);
}

TEST_F(DevicePage, ASecondReadOnTheBusIsRefusedWithTheHoldersName)
{
    b.bus->delay = 10ms;
    dali_gear_main_page second;
    second.activate(b.device->id, b.network);
    std::wstring refused;
    // Starts at -1, which is neither success nor failure, so that a 0 at the end proves the nested
    // read ran and was refused.
    int second_result = -1;
    // The second read starts inside the event loop of the first one, while that one holds the bus.
    // It has to return at once with a refusal: if it waited here, the outer read below it on the
    // same stack could never finish and release the bus.
    during_operation(50ms, [&] {
        force_device_read = 1;
        second.read_device();
        second_result = second.operation_result;
        refused = second.status_text;
    });
    read();
    EXPECT_EQ(page->operation_result, 1);
    EXPECT_EQ(second_result, 0);
    // The text in brackets is the name under which the first page's read holds the bus.
    EXPECT_NE(refused.find(L"Another DALI Bus operation is in progress (Reading device parameters)"), std::wstring::npos);
}

TEST_F(DevicePage, AReadWaitsForAShortHolderOfTheToken)
{
    // Another thread holds the token for a moment: the read waits for it
    // instead of mixing its frames into that sequence.
    std::atomic<bool> released{false};
    // Taken on this thread before the other one starts, so that the read below is sure to find the
    // bus held. The token is not tied to a thread: the other thread gives it back.
    ASSERT_TRUE(b.bus->set_io_operation(true, "Background DALI commands"));
    std::thread holder([&] {
        std::this_thread::sleep_for(300ms);
        released = true;
        b.bus->set_io_operation(false, {});
    });
    read();
    // The thread uses `b` and `released` by reference and must have ended before either goes. A
    // std::thread that is still joinable when it is destroyed also ends the program.
    holder.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(page->operation_result, 1);
}

TEST_F(DevicePage, APageClosedDuringAReadEndsAfterItAndFillsNothing)
{
    b.bus->delay = 20ms;
    bool destroyed = false;
    bool destroyed_during_read = false;
    bool reading = true;
    // Records whether the page dies while the read is still on the stack. `reading` turns false on
    // the line after the blocking call, so a deletion inside the nested event loop would set both
    // flags.
    QObject::connect(page.get(), &QObject::destroyed, [&] {
        destroyed = true;
        destroyed_during_read = reading;
    });
    // Fetched while the fixture still owns the page, because min_edit() goes through `page`, which
    // is null after the release below. The pointer is good for as long as the page lives.
    QLineEdit* edit = min_edit();
    // Ownership leaves the smart pointer because deleteLater will destroy the page; the fixture
    // would otherwise delete it a second time.
    dali_gear_main_page* raw = page.release();
    during_operation(60ms, [raw] { raw->deleteLater(); });
    raw->bus_command(page_command::read);
    reading = false;
    EXPECT_FALSE(destroyed_during_read);
    EXPECT_FALSE(destroyed) << "the page lives until the read has returned";
    EXPECT_TRUE(raw->closing());
    EXPECT_TRUE(edit->text().isEmpty()) << "the closed page's controls are not filled";
    // The close is carried out by the event loop (here: its deferred deletes).
    for (int i = 0; i < 50 && !destroyed; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Several rounds are allowed above because the page may put its own deletion off; the loop
    // stops as soon as the destroyed signal has come.
    EXPECT_TRUE(destroyed);
}

TEST_F(DevicePage, TheToolPanelsCommandsGoThroughTheQueue)
{
    ASSERT_TRUE(page->tool_panel());
    // The click returns before the gear has been reached, so the level is polled for up to one
    // second (100 times 10 ms). The loop only sleeps and handles no events, which means that the
    // queued command must be sent without help from this thread's event loop.
    find<QPushButton>(page.get(), "tool_max")->click();
    for (int i = 0; i < 100 && b.sim->cell(gear_cell::actual) != 200; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(b.sim->cell(gear_cell::actual), 200);
    EXPECT_TRUE(page->tool_panel()->send_level(77));
    for (int i = 0; i < 100 && b.sim->cell(gear_cell::actual) != 77; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(b.sim->cell(gear_cell::actual), 77);
    // A gear without short address is never reached by broadcast instead.
    b.device->short_address = no_short_address;
    EXPECT_FALSE(page->tool_panel()->send_level(10));
}

// Sixteen group check boxes, as the groups panel hands them to the page.
struct group_boxes {
    // The boxes have no parent widget, so these pointers own them. `boxes` holds the same sixteen
    // as plain pointers, the form that write_groups_from_checkboxes takes, and the index is the
    // group number.
    std::array<std::unique_ptr<QCheckBox>, 16> owned;
    std::array<QCheckBox*, 16> boxes{};
    group_boxes()
    {
        for (size_t i = 0; i < boxes.size(); ++i) {
            owned[i] = std::make_unique<QCheckBox>();
            boxes[i] = owned[i].get();
        }
    }
};

TEST_F(DevicePage, GroupBoxesWriteTheGroupsOrOfflineTheModelOnly)
{
    group_boxes groups;
    auto& boxes = groups.boxes;
    boxes[0]->setChecked(true);
    boxes[3]->setChecked(true);
    boxes[5]->setChecked(true);
    // The device's group word starts without group 5 although its box is ticked. The write has to
    // bring both the gear and this word to 1 + 8 + 32 = 0x0029.
    b.device->groups = 0x0009;
    EXPECT_TRUE(page->write_groups_from_checkboxes(boxes));
    EXPECT_EQ(b.sim->get_groups(), 0x0029);
    EXPECT_EQ(b.device->groups, 0x0029);
    // The bus has to be free again after the write, or the next operation on it would be refused
    // or kept waiting.
    EXPECT_FALSE(b.bus->is_io_operation_active());

    // Offline: the settings and the device's group word, no frame.
    page_services().work_offline = [] { return true; };
    b.bus->clear();
    boxes[3]->setChecked(false);
    EXPECT_TRUE(page->write_groups_from_checkboxes(boxes));
    // Put back before the checks, since an ASSERT may end the test early and the hook would then
    // keep later tests offline.
    page_services().work_offline = [] { return false; };
    EXPECT_TRUE(b.bus->sent().empty());
    // Taking group 3 away leaves 0x0029 - 0x0008 = 0x0021, in the group word as well as in the
    // settings.
    EXPECT_EQ(b.device->groups, 0x0021);
    uint32_t mask = 0;
    ASSERT_TRUE(b.device->settings->get_groups(mask));
    EXPECT_EQ(mask, 0x0021u);
    EXPECT_EQ(b.sim->get_groups(), 0x0029) << "the gear is not reached offline";
}

TEST_F(DevicePage, APartlyAcceptedGroupWriteShowsTheGroupsTheGearHolds)
{
    group_boxes groups;
    auto& boxes = groups.boxes;
    // The boxes ask for 0x00A9 (1 + 8 + 32 + 128). Group 7 is the one the gear will not take, so
    // 0x0029 is what it holds in the end.
    for (unsigned g : {0u, 3u, 5u, 7u}) boxes[g]->setChecked(true);
    b.device->groups = 0x0009;
    // The gear ignores ADD TO GROUP 7 and takes ADD TO GROUP 5.
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        return (data & 0xFFFF) == 0x0B67 ? std::optional<int>(-1) : std::nullopt;
    };
    EXPECT_FALSE(page->write_groups_from_checkboxes(boxes)) << "the warning is shown";
    b.bus->intercept = nullptr;
    EXPECT_EQ(b.sim->get_groups(), 0x0029);
    EXPECT_EQ(b.device->groups, 0x0029) << "the groups read back, not the old ones";
    uint32_t mask = 0;
    ASSERT_TRUE(b.device->settings->get_groups(mask));
    EXPECT_EQ(mask, 0x0029u);
    // The boxes are corrected as well: number 7 was ticked by the user and is unticked after the
    // read-back, so the page does not show a membership the gear lacks.
    for (unsigned g = 0; g < 16; ++g) EXPECT_EQ(boxes[g]->isChecked(), g == 0 || g == 3 || g == 5) << "group " << g;
}

// A gear page on the bench with a list of selector 2 from element 4.
struct list_page {
    // The order of these members matters twice: the bench is built first and destroyed last,
    // because the page is bound to it, and the tests unpack the struct by position as b, page,
    // list.
    page_bench b;
    dali_gear_main_page page;
    BaseDevicePage::dali25_list list;
    list_page()
    {
        page.activate(b.device->id, b.network);
        list.selector = 2;
        list.start = 4;
    }
};

TEST(DevicePageLists, AddressBytesAndListFramesOf25BitDevices)
{
    // Types 1 and 3 give a fixed byte whatever the address is. Type 2 uses the low four bits,
    // doubled, with the top bit set: 3 gives 0x80 | 6 = 0x86, and 0x13 gives the same. Type 4
    // doubles a short address, 5 to 10, and falls back to 254 for 64, which is past the last short
    // address 63. An unlisted type such as 9 passes the address through.
    const struct {
        int type, address;
        uint8_t byte;
    } cases[] = {{1, 7, 254}, {2, 3, 0x86}, {2, 0x13, 0x86}, {3, 9, 252}, {4, 5, 10}, {4, 64, 254}, {9, 77, 77}};
    for (const auto& c : cases) EXPECT_EQ(BaseDevicePage::dali25_address_byte(c.type, c.address), c.byte) << c.type << " " << c.address;

    list_page lp;
    auto& [b, page, list] = lp;
    b.bus->clear();
    const int r = page.read_dali25_list_parameter(0xF0, list, 4, 5);
    EXPECT_LT(r, 0) << "nobody answers the length";
    const auto frames = b.bus->sent();
    // Fatal on purpose: the next line reads the third frame, which must exist.
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[2].data & 0xFF, 68u) << "the length is asked first";
    // A length that could not be read is left as -1, so that it cannot be mistaken for an empty
    // list.
    EXPECT_EQ(list.count, -1);

    EXPECT_EQ(page.compose_line_address_code(1), (b.network->line_index & 0xF) << 16 | (5 + 100));
}

TEST(DevicePageLists, AListWriteSendsEveryElementAndReportsAFailedFrame)
{
    list_page lp;
    auto& [b, page, list] = lp;
    // Values are indexed by the element's own number, not from the start of the list. With start 4
    // the first four places are padding and the elements sent are 0x11 at index 4 and 0x22 at
    // index 5.
    list.values = {0, 0, 0, 0, 0x11, 0x22};
    // selector, start, the write opening, command 83, one DTR0 frame per
    // element, command 84.
    const struct {
        int count;
        size_t frames;
    } lengths[] = {{1, 6}, {2, 7}};
    for (const auto& c : lengths) {
        list.count = c.count;
        b.bus->clear();
        EXPECT_EQ(page.write_dali25_list_parameter(0xF0, list, 4, 5), 1) << c.count;
        const auto frames = b.bus->sent();
        ASSERT_EQ(frames.size(), c.frames) << c.count;
        // The frame before the closing command carries the last element. With count 1 that is
        // values[4], so 0xA311; with count 2 it is values[5], so 0xA322.
        EXPECT_EQ(frames[frames.size() - 2].data & 0xFFFF, static_cast<uint32_t>(0xA300 | list.values[3 + c.count]))
            << c.count << ": the last element goes out";
    }

    // An interface error on any frame ends the write and is reported.
    list.count = 2;
    // Two elements make seven frames, so the failure is moved through each position from the
    // opening frame to the closing command.
    for (size_t failing = 0; failing < 7; ++failing) {
        b.bus->clear();
        size_t seen = 0;
        b.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
            return seen++ == failing ? std::optional<int>(-3) : std::nullopt;
        };
        EXPECT_EQ(page.write_dali25_list_parameter(0xF0, list, 4, 5), -3) << "frame " << failing;
        // The bus records a frame even when the hook decides its outcome, so a failure at index 3
        // leaves four frames in the log.
        EXPECT_EQ(b.bus->sent().size(), failing + 1) << "nothing after the failed frame " << failing;
    }
    // The hook refers to variables of the loop that are gone by now, so it is removed before
    // another frame could call it.
    b.bus->intercept = nullptr;
}

// ---- modular layout ----

class sized_panel : public default_panel {
public:
    // Without a layout of its own the panel keeps the size set here, which lets the test expect
    // exact offsets of 100 and 40 pixels.
    sized_panel(CommonDeviceMainPage* page, QWidget* parent, int w, int h) : default_panel(page, parent) { resize(w, h); }
};

class test_modular_panel : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    // Hands out whatever the test has put into `entries`, so one panel object can be laid out
    // again with different orders and flags.
    void get_panel_list(std::vector<panel_entry>& list) override { list = entries; }
    std::vector<panel_entry> entries;
};

TEST(ModularPanel, LaysOutByOrderKeyAndRowBitsAndSkipsUnknownIds)
{
    page_test_app();
    for (unsigned id : {200u, 201u, 202u})
        register_panel_factory(id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
            return new sized_panel(m->parent_page, m, 100, 40);
        });
    // An empty function under a known id has to count as no factory at all; calling it would throw
    // std::bad_function_call.
    register_panel_factory(203, {});
    QWidget host;
    host.resize(1000, 600);
    test_modular_panel panel(nullptr, &host);
    panel.resize(400, 100);
    // Each entry is an id with its order key. They are listed out of order on purpose: sorted by
    // key the row must read 200, 201, 202, and at 100 pixels each the three fit into the panel's
    // 400.
    panel.entries = {{202, 3}, {203, 0}, {200, 1}, {201, 2}};
    panel.layout();
    // These pointers are used again after the second layout, so a repeated layout has to move the
    // existing panels and not make new ones.
    QWidget* p200 = panel.created().at(200)->widget();
    QWidget* p201 = panel.created().at(201)->widget();
    QWidget* p202 = panel.created().at(202)->widget();
    EXPECT_FALSE(panel.created().count(203)) << "an id without factory takes no place";
    EXPECT_EQ(p201->x(), p200->x() + 100) << "order 1, 2, 3 on one line";
    EXPECT_EQ(p202->x(), p201->x() + 100);
    EXPECT_EQ(p200->y(), p202->y());
    // The flags are combined with the order key in one number, so sorting has to work on the key
    // with the flags still attached. new_row goes back to the left edge below the line, while
    // new_line_under keeps the x of the panel before it.
    panel.entries = {{200, 1}, {201, 2 | panel_flag::new_row}, {202, 3 | panel_flag::new_line_under}};
    panel.layout();
    EXPECT_EQ(p201->y(), p200->y() + 40) << "a new row starts under the line";
    EXPECT_EQ(p201->x(), p200->x());
    EXPECT_EQ(p202->y(), p201->y() + 40) << "under the previous panel";
    EXPECT_EQ(p202->x(), p201->x());
    // Asking for a single panel is stricter than laying out a list: an id with an empty factory
    // and one never registered both throw, where layout() just passes over them.
    EXPECT_THROW(panel.get_or_create_panel(203), std::runtime_error);
    EXPECT_THROW(panel.get_or_create_panel(500), std::runtime_error);
}

// A panel laid out by Qt that would rather be wider than the room of its
// row (a long list, a table) but can do with less.
class wide_asking_widget : public QWidget {
public:
    using QWidget::QWidget;
    // The gap between the two hints is what the test needs: 700 wide is preferred, 300 is the
    // least. The layout's margins are added to both in the panel that holds this widget.
    QSize sizeHint() const override { return {700, 30}; }
    QSize minimumSizeHint() const override { return {300, 30}; }
};

class laid_out_panel : public default_panel {
public:
    laid_out_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
    {
        auto* row = new QHBoxLayout(this);
        row->addWidget(new wide_asking_widget(this));
    }
};

// When its panels ask again for their sizes, a laid-out panel that wants
// more than the row's room takes the room its controls can do with; one
// that cannot do with the room keeps what its controls need.
TEST(ModularPanel, ALaidOutPanelTakesTheRowsRoomWhenItsControlsAllowIt)
{
    page_test_app();
    register_panel_factory(204, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new laid_out_panel(m->parent_page, m);
    });
    // The room of the row is the modular panel's width (its parent's here).
    enum class expect { what_it_asks, the_room, what_it_needs };
    // One room for each case: 1200 is more than the panel asks for, 500 lies between what it asks
    // for and what it needs, and 250 is less than it needs.
    for (const auto& [room, want] : {std::pair{1200, expect::what_it_asks}, std::pair{500, expect::the_room},
                                     std::pair{250, expect::what_it_needs}}) {
        QWidget host;
        host.resize(room, 600);
        test_modular_panel panel(nullptr, &host);
        panel.resize(room, 100);
        panel.entries = {{204, 1}};
        host.show();
        panel.layout();
        // This is the event Qt sends when a child's size hint has changed. Posting it makes the
        // modular panel go through its panels again, as it would after a text got longer.
        QCoreApplication::postEvent(&panel, new QEvent(QEvent::LayoutRequest));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QWidget* w = panel.created().at(204)->widget();
        const int asks = w->sizeHint().width(), needs = w->minimumSizeHint().width();
        // The margins come from the style, so the hints are checked first: the three rooms stand
        // for the three cases only while asks is over 500 and needs lies between 250 and 500.
        ASSERT_GT(asks, 500);
        ASSERT_GT(needs, 250);
        ASSERT_LT(needs, 500);
        switch (want) {
        case expect::what_it_asks: EXPECT_EQ(w->width(), asks) << "with room enough it takes what it asks for"; break;
        case expect::the_room:
            // A modular panel wider than its parent keeps one pixel inside it.
            EXPECT_LE(w->geometry().right() + 1, room) << "it ends at the row's right edge";
            EXPECT_GE(w->geometry().right() + 1, room - 1) << "it takes the row's room";
            break;
        case expect::what_it_needs: EXPECT_EQ(w->width(), needs) << "short of room, what its controls need and no more"; break;
        }
    }
}

// A panel that fits itself to a share of the host's room (half of it here)
// keeps that width when the modular panel lays its panels out again on
// their controls' sizes.
class half_width_panel : public default_panel {
public:
    half_width_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
    {
        auto* row = new QHBoxLayout(this);
        row->addWidget(new QLabel("Tc", this));
        // The order counts: adjustSize sets the panel to its size hint, so calling it after the
        // fit would undo the fitted width.
        adjustSize();
        fit_panel_width(6);
    }
};

TEST(ModularPanel, APanelFittedToAShareOfTheHostKeepsItWhenLaidOutAgain)
{
    page_test_app();
    register_panel_factory(205, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new half_width_panel(m->parent_page, m);
    });
    CommonDeviceMainPage page;
    page.resize(900, 500);
    // The width is fixed so that showing the page, which runs its layouts, cannot change the room
    // that the panel takes its share of: half of 600 is 300.
    page.panel_area()->setFixedWidth(600);
    page.panel_area()->resize(600, 300);
    test_modular_panel panel(&page, page.panel_area());
    panel.resize(600, 100);
    panel.entries = {{205, 1}};
    page.show();
    panel.layout();
    QWidget* w = panel.created().at(205)->widget();
    const int fitted = w->width();
    // Without this difference the test would prove nothing, since a panel shrunk to its size hint
    // would have the same width as one that kept its share.
    ASSERT_GT(fitted, w->sizeHint().width()) << "half the room is more than the label asks for";
    QCoreApplication::postEvent(&panel, new QEvent(QEvent::LayoutRequest));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(w->width(), fitted);
}

// ---- the page host ----

TEST(PageHost, AGearWithGearSettingsGetsItsMainPageOthersTheSummary)
{
    page_bench b;
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    std::unique_ptr<property_page> page(
        make_device_page({tree_item_kind::device, b.network->id, b.device->id}, doc, view, nullptr));
    ASSERT_TRUE(page);
    // The page that was made need not be the gear page itself, so shown_device_page is asked for
    // the device page it shows.
    EXPECT_TRUE(dynamic_cast<dali_gear_main_page*>(shown_device_page(page.get())));
    EXPECT_EQ(page->button_mask(), 3);
    // The first page is destroyed before the device loses its settings, so no page is left bound
    // to a device without them.
    page.reset();
    b.device->settings.reset();
    // Null means that there is no device page for this item and the caller has to show something
    // else. Both a device without settings and a network item get that answer.
    EXPECT_FALSE(make_device_page({tree_item_kind::device, b.network->id, b.device->id}, doc, view, nullptr));
    EXPECT_FALSE(make_device_page({tree_item_kind::network, b.network->id, 0}, doc, view, nullptr));
}

TEST(PageHost, OnePagePerKindIsBoundToEachSelectionAndLeavesNoEditBehind)
{
    page_bench b;
    auto second = b.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    second->short_address = 6;
    // Without settings the second gear would have no device page, and the switch below could not
    // be tested.
    second->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    CDtSubFormCollection host;
    int made = 0;
    host.on_page_made = [&](BaseDevicePage&) { ++made; };
    EXPECT_EQ(host.show_page_for_item({tree_item_kind::network, b.network->id, 0}, b.network), nullptr);
    BaseDevicePage* first = host.show_page_for_item({tree_item_kind::device, b.network->id, b.device->id}, b.network);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->device_id, b.device->id);
    EXPECT_EQ(first->parentWidget(), host.back_panel()) << "the pages live on the back panel";
    // Set by hand and not through a control, so the test covers what the host does with a pending
    // edit however it arose.
    first->modified = 1;  // left with an edit the user did not apply
    BaseDevicePage* again = host.show_page_for_item({tree_item_kind::device, b.network->id, second->id}, b.network);
    EXPECT_EQ(again, first) << "the kind's page is kept";
    EXPECT_EQ(made, 1);
    EXPECT_EQ(again->device_id, second->id);
    EXPECT_FALSE(again->is_modified()) << "the first gear's edit is not the second's";
    // A flag left set here would tell the rest of the program that a switch is still going on.
    EXPECT_FALSE(page_switch_in_progress.load());
    EXPECT_EQ(host.current_id(), page_kind::device_main);
}

TEST(PageHost, TheVirtualBusGearOpensItsPageWhereReadAndWriteWork)
{
    page_test_app();
    // The order is fixed: the framework adds to the filling function already in place, so it is
    // set first, then extended, and called only after that. The bus has to be attached to the
    // network by then as well.
    simulation_hooks().fill_new_virtual_network = [](CDALINetwork& n) { add_catalogue_devices(n); };
    install_page_framework();  // adds the settings of the DALI-2 gear to what the bus places
    auto network = std::make_shared<CDALINetwork>();
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    network->set_bus_interface(bus);
    simulation_hooks().fill_new_virtual_network(*network);
    DALINetworkList list;
    list.networks.push_back(network);
    // Pages refuse to bind while no list is set, so this comes before activate().
    set_io_document_networks(&list);
    device_ptr gear = network->get_immediate_sub_device_at_address(0, device_class::control_gear);
    ASSERT_TRUE(gear);
    ASSERT_TRUE(has_device_page(*gear));
    dali_gear_main_page page;
    page.activate(gear->id, network);
    page.bus_command(page_command::read);
    EXPECT_EQ(page.operation_result, 1);
    auto* max = page.findChild<QLineEdit*>("max_level");
    ASSERT_TRUE(max);
    EXPECT_FALSE(max->text().isEmpty());
    type_into(max, "180");
    page.bus_command(page_command::apply);
    EXPECT_EQ(page.operation_result, 1);
    auto* sim = dynamic_cast<SimDALI2Gear*>(bus->devices.front().get());
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->cell(gear_cell::maximum), 180);
    // The list is a local variable, so the shared pointer to it is withdrawn before it goes out of
    // scope.
    set_io_document_networks(nullptr);
}

// ---- read all ----

TEST(ReadAll, RetriesFailedDevicesAndCountsEachOnce)
{
    page_bench b;
    // With the bench's own gear at address 5 this makes three devices, one for each way a read can
    // go.
    for (uint8_t a : {6, 7}) {
        auto d = b.network->get_or_add_sub_device(0, a, device_class::control_gear);
        d->short_address = a;
    }
    std::map<uint8_t, int> calls;
    // This function stands in for the page reader and its result decides the count: 1 is read, 0
    // is failed and will be tried again, and -1 is skipped.
    bus_read_all_dialog dialog(b.network, {}, nullptr, [&](const std::shared_ptr<CDALIDevice>& d, bool) {
        const int n = ++calls[d->short_address];
        if (d->short_address == 5) return 1;
        if (d->short_address == 6) return n >= 2 ? 1 : 0;  // fails once, then reads
        return -1;
    });
    dialog.start();
    EXPECT_EQ(dialog.counts().read, 2u);
    EXPECT_EQ(dialog.counts().skipped, 1u);
    EXPECT_EQ(dialog.counts().failed, 0u);
    EXPECT_EQ(calls[5], 1);
    // Device 6 was called twice but is counted once, and under its final result, so 2 read, 1
    // skipped and 0 failed add up to the 3 devices of the summary.
    EXPECT_EQ(calls[6], 2);
    EXPECT_EQ(bus_read_all_dialog::summary_text(dialog.counts()), L"2 devices read, 1 skipped and 0 failed from 3.");
    EXPECT_FALSE(batch_read_active);
}

TEST(ReadAll, ThePageReaderReadsTheGearInBatchMode)
{
    page_bench b;
    // With no reading function given, the dialog uses its own reader, the one that works through
    // the pages.
    bus_read_all_dialog dialog(b.network, {});
    dialog.refresh_box()->setChecked(true);
    dialog.start();
    EXPECT_EQ(dialog.counts().read, 1u);
    EXPECT_EQ(static_cast<BaseDALI2DeviceSettings*>(b.device->settings.get())->get_parameter(6), 10);
}

// A page's own picture (a plain red one here) after the page is laid out.
CPictureCtrl* show_red_device_picture(CommonDeviceMainPage& page)
{
    // The 3:2 shape is relied on by the layout test, which works out the expected height from the
    // width.
    QImage image(120, 80, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    shared_picture picture;
    picture.image = share_image(image);
    picture.key = sha1_digest("red device picture");
    page.show_device_picture(picture, {});
    page.show();
    // Several short rounds, because one layout pass can post further events before the picture has
    // its final place.
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return page.device_picture();
}

// Counts nearly pure red with some tolerance, so that slight colour changes from scaling still
// count while blended edges and the background do not.
int red_pixels(const QImage& shot)
{
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const QColor c = shot.pixelColor(x, y); c.red() > 200 && c.green() < 60 && c.blue() < 60) ++count;
    return count;
}

TEST_F(DevicePage, TheDevicePictureKeepsItsPlaceInTheLayoutAndShowsThePicture)
{
    CPictureCtrl* control = show_red_device_picture(*page);
    ASSERT_TRUE(control);
    // Its box reaches from the corner to the tabs' left edge and down to the
    // tools column.
    const QSize box(page->dialog_units_to_pixels_x(CommonDeviceMainPage::picture_width_units) - 1,
                    page->dialog_units_to_pixels_y(CommonDeviceMainPage::picture_height_units) - 1);
    EXPECT_EQ(control->size(), box);
    EXPECT_TRUE(control->isVisible());
    EXPECT_LE(control->geometry().right(), page->tab_bar()->geometry().left());
    EXPECT_LE(control->geometry().bottom(), page->tools_area()->geometry().top());
    // The 3:2 picture fills the box's width, its height kept in proportion.
    const QRect shown = control->get_current_picture_rect();
    EXPECT_EQ(shown.width(), box.width());
    // Height is two thirds of the width; one pixel either way is allowed for rounding.
    EXPECT_NEAR(shown.height(), box.width() * 2 / 3, 1);
    const QImage shot = control->grab().toImage();
    // Nine tenths are enough, since edges may be blended or framed: a picture of 150 by 100 pixels
    // needs more than 13500 red ones.
    EXPECT_GT(red_pixels(shot), shown.width() * shown.height() * 9 / 10);

    // A new font converts the box anew and the picture follows it.
    QFont bigger = page->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.5);
    page->setFont(bigger);
    QApplication::processEvents();
    EXPECT_GT(control->width(), box.width());
    EXPECT_GT(control->get_current_picture_rect().width(), box.width());
}

// Run by the screenshot test under Xvfb: a gear page showing a picture of
// its own in the corner, saved as an artefact.
TEST_F(DevicePage, DISABLED_PictureScreenshot)
{
    // The DISABLED_ prefix keeps this out of normal runs; it has to be asked for with
    // --gtest_also_run_disabled_tests. The folder comes from the environment, and without it the
    // test fails before anything is drawn.
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    read();
    CPictureCtrl* control = show_red_device_picture(*page);
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(red_pixels(control->grab().toImage()), 1000);
    const QPixmap shot = page->grab();
    // QPixmap::save does not make missing folders, so the folder has to exist before the save.
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "device_page_picture_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    // A lower bound on the size catches a file that was written but holds next to nothing.
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

// Run by the screenshot test under Xvfb: a read gear page, saved as an artefact.
TEST_F(DevicePage, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    read();
    // Typed and not written, so the image shows the page with a pending edit.
    type_into(min_edit(), "20");
    page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "device_page_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

}  // namespace

// The last message of an I/O object's list is taken off it; an empty list
// gives an empty text and stays empty.
TEST(PageFramework, PopLastErrorTakesTheLastMessage)
{
    std::vector<std::wstring> errors{L"first", L"second"};
    EXPECT_EQ(pop_last_error(errors), L"second");
    EXPECT_EQ(errors, std::vector<std::wstring>{L"first"});
    EXPECT_EQ(pop_last_error(errors), L"first");
    EXPECT_EQ(pop_last_error(errors), L"");
    EXPECT_TRUE(errors.empty());
}

// A page made visible while no document is open has no tree selection to
// take: it refuses and binds nothing; with the document it binds.
TEST(PageActivation, WithoutAnOpenDocumentThePageRefusesAndBindsNothing)
{
    page_bench b;
    BaseDevicePage page;
    // The bench has set its own list, which is taken away here to act as a program without an open
    // document.
    set_io_document_networks(nullptr);
    EXPECT_FALSE(page.activate(b.device->id, b.network));
    EXPECT_EQ(page.device_id, 0u);
    EXPECT_FALSE(page.network.lock());
    // The same call with the same arguments now succeeds, which shows that the missing document
    // was the reason for the refusal.
    set_io_document_networks(&b.list);
    EXPECT_TRUE(page.activate(b.device->id, b.network));
    EXPECT_EQ(page.device_id, b.device->id);
    EXPECT_EQ(page.get_device(), b.device);
}

// The identity header's left edge follows a group box of the page, where the
// header stands in the page's own layout and where it is placed by hand.
TEST(PageActivation, TheHeaderFollowsTheLeftEdgeOfTheControlItIsMovedTo)
{
    page_bench b;
    for (const bool in_layout : {true, false}) {
        BaseDevicePage page;
        auto* column = new QVBoxLayout(&page);
        auto* box = new QGroupBox(QStringLiteral("Groups"), &page);
        auto* row = new QHBoxLayout;
        // The left margin pushes the box 40 pixels in, so that the header has to move to line up
        // with it.
        row->setContentsMargins(40, 0, 0, 0);
        row->addWidget(box);
        if (in_layout) column->addWidget(page.info_header);
        column->addLayout(row);
        page.resize(600, 300);
        page.activate(b.device->id, b.network);
        page.show();
        page.move_device_info_header_to_left_edge_of(box);
        QCoreApplication::processEvents();
        // The edge that counts is that of the header's contents: the header may stay where it is
        // and indent its contents by a margin, or be moved itself, and both give the same sum.
        const auto content_left = [&] { return page.info_header->x() + page.info_header->contentsRect().left(); };
        EXPECT_EQ(content_left(), box->x()) << in_layout;
        // The box moves without a second call to move_device_info_header_to_left_edge_of, so the
        // header has to follow it by itself when the page is laid out again.
        row->setContentsMargins(90, 0, 0, 0);
        page.resize(640, 300);
        QCoreApplication::processEvents();
        // Confirms that the box really went to the new margin; otherwise the header could pass the
        // next check by not moving.
        EXPECT_EQ(box->x(), page.layout()->contentsMargins().left() + 90);
        EXPECT_EQ(content_left(), box->x()) << in_layout;
    }
}
