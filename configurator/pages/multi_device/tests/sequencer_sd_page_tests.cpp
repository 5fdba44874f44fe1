// The SD sequencer page against a simulated DALI-2 gear (groups 0 and 3 at
// short address 5): the groups read, a device whose groups do not come, a
// group button online and offline, the three tests to the device's own
// address, and a button while another operation holds the bus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "configurator/document/presdan_document.h"
#include "configurator/model/bus_message.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/pages/multi_device/sequencer_sd_page.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/dialog_template.h"

namespace {

void settle()
{
    finish_posted_bus_actions();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

uint16_t checked(const SequencerSDPage& page)
{
    uint16_t mask = 0;
    for (int n = 0; n < 16; ++n)
        if (page.groups[size_t(n)]->get_check()) mask = static_cast<uint16_t>(mask | 1u << n);
    return mask;
}

struct sequencer_bench {
    sequencer_bench()
    {
        page_services().read_devices_on_select = [] { return true; };
        page_services().has_device_io = [](CDALIDevice&) { return true; };
    }
    ~sequencer_bench()
    {
        page_services().read_devices_on_select = nullptr;
        page_services().work_offline = nullptr;
    }
    page_bench b;
    SequencerSDPage page;
};

// Activation, then the read the page host starts once the page is shown.
void show(sequencer_bench& t)
{
    t.page.activate(t.b.device->id, t.b.network);
    t.page.read_device();
}

// Counts the repaint requests (WM_USER+131, 1155) the page is sent.
struct repaint_counter : QObject {
    int repaints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(QEvent::User + 1155)) ++repaints;
        return false;
    }
};

}  // namespace

TEST(SequencerSD, ReadShowsTheGroups)
{
    sequencer_bench t;
    show(t);
    EXPECT_EQ(t.page.operation_result, 1);
    EXPECT_TRUE(t.page.groups_known());
    EXPECT_EQ(checked(t.page), 0x0009);
    EXPECT_TRUE(t.page.groups[5]->isEnabled());
    EXPECT_TRUE(t.page.group_box->isEnabled());

    // Groups that do not come: the buttons are disabled after the read.
    t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        const uint16_t w = data & 0xFFFF;
        if (w == 0x0BC0 || w == 0x0BC1) return -2;
        return std::nullopt;
    };
    t.page.bus_command(page_command::read);
    EXPECT_FALSE(t.page.groups_known());
    EXPECT_FALSE(t.page.groups[0]->isEnabled());
    EXPECT_FALSE(t.page.group_box->isEnabled());
}

TEST(SequencerSD, AGroupButtonWritesAndShowsWhatTheDeviceHolds)
{
    sequencer_bench t;
    show(t);
    t.b.bus->clear();
    t.page.groups[2]->set_check(1);
    t.page.groups_clicked();
    settle();
    EXPECT_EQ(t.page.finished_actions, 1);
    EXPECT_EQ(t.b.sim->get_groups(), 0x000D);
    EXPECT_EQ(checked(t.page), 0x000D);
    EXPECT_EQ(t.b.bus->count(0x0B, 0x62), 1u) << "ADD TO GROUP 2";
    EXPECT_TRUE(t.page.last_message.empty());

    // Another operation holds the bus: nothing is sent, the buttons show the device's groups.
    ASSERT_TRUE(t.b.bus->set_io_operation(true, "Background DALI commands"));
    t.b.bus->clear();
    t.page.groups[7]->set_check(1);
    t.page.groups_clicked();
    settle();
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(checked(t.page), 0x000D);
    EXPECT_NE(t.page.last_message.find(L"Background DALI commands"), std::wstring::npos);
    t.b.bus->set_io_operation(false, {});

    // Offline the model alone changes.
    page_services().work_offline = [] { return true; };
    t.b.bus->clear();
    t.page.groups[3]->set_check(0);
    t.page.groups_clicked();
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(t.b.device->groups, 0x0005);
    EXPECT_EQ(t.b.sim->get_groups(), 0x000D);
}

// A group change on a line that also holds a control device (short address
// 7): the control devices are quiescent (IEC 62386-103 START QUIESCENT MODE,
// broadcast 0xFFFE1D) from before ADD TO GROUP goes out until after the groups
// are read back, then STOP QUIESCENT MODE (0xFFFE1E). ADD TO GROUP 2 (0x0B62)
// is a configuration command sent twice; the groups are read back once
// (QUERY GROUPS 0-7 0x0BC0, 8-15 0x0BC1). A click that changes no group still
// reads them back, with no quiescent mode.
TEST(SequencerSD, GroupsChangeWhileTheControlDevicesAreQuiescent)
{
    sequencer_bench t;
    auto owned = std::make_unique<SimDALI24BitDevice>();
    owned->set_short_address(7);
    SimDALI24BitDevice* control = owned.get();
    t.b.bus->add_device(std::move(owned));
    show(t);
    t.b.bus->clear();
    std::vector<int> quiescent_at_add;
    t.b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0x0B62) quiescent_at_add.push_back(control->cell(device_cell::quiescent));
        return std::nullopt;
    };
    t.page.groups[2]->set_check(1);
    t.page.groups_clicked();
    settle();
    t.b.bus->intercept = nullptr;
    EXPECT_EQ(t.b.sim->get_groups(), 0x000D);
    EXPECT_EQ(checked(t.page), 0x000D);
    ASSERT_EQ(quiescent_at_add.size(), 1u);
    EXPECT_NE(quiescent_at_add[0], 0) << "the control device is quiescent while the group changes";
    EXPECT_EQ(control->cell(device_cell::quiescent), 0) << "and no longer afterwards";

    std::vector<uint32_t> order;
    for (const auto& f : t.b.bus->sent()) {
        const uint32_t word = f.data & 0xFFFFFF;
        if (word == 0xFFFE1D || word == 0xFFFE1E || word == 0x0B62 || word == 0x0BC0 || word == 0x0BC1)
            order.push_back(word);
        if (word == 0x0B62) EXPECT_TRUE(f.flags & bus_send_flags::send_twice) << "ADD TO GROUP is sent twice";
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0xFFFE1D, 0x0B62, 0x0BC0, 0x0BC1, 0xFFFE1E}));

    // The same mask again: read back, no quiescent mode, no group command.
    t.b.bus->clear();
    t.page.groups_clicked();
    settle();
    EXPECT_EQ(t.page.finished_actions, 2);
    std::vector<uint32_t> words;
    for (const auto& f : t.b.bus->sent()) words.push_back(f.data & 0xFFFFFF);
    EXPECT_EQ(words, (std::vector<uint32_t>{0x0BC0, 0x0BC1}));
}

// A group click shows the wait cursor until the groups are read back.
TEST(SequencerSD, AGroupClickWaitsUnderTheWaitCursor)
{
    sequencer_bench t;
    show(t);
    t.page.groups[2]->set_check(1);
    t.page.groups_clicked();
    const QCursor* during = QApplication::overrideCursor();
    EXPECT_TRUE(during && during->shape() == Qt::WaitCursor);
    settle();
    EXPECT_EQ(t.b.sim->get_groups(), 0x000D);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back";
}

TEST(SequencerSD, TestsGoToTheDevicesOwnAddress)
{
    sequencer_bench t;
    show(t);
    const struct {
        SequencerSDPage::test_command command;
        uint16_t word;
    } cases[] = {{SequencerSDPage::test_command::max, 0x0B05},
                 {SequencerSDPage::test_command::min, 0x0B06},
                 {SequencerSDPage::test_command::off, 0x0B00}};
    for (const auto& c : cases) {
        t.b.bus->clear();
        t.page.send_test(c.command);
        settle();
        const auto sent = t.b.bus->sent();
        ASSERT_EQ(sent.size(), 1u) << std::hex << c.word;
        EXPECT_EQ(sent[0].data & 0xFFFF, c.word) << "MIN too reaches only the page's device";
    }
    // Without a short address no test reaches the line by broadcast, and
    // the user is told.
    t.b.device->short_address = 255;
    std::vector<std::wstring> told;
    string_table_services strings;
    strings.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(strings));
    batch_read_active = true;
    for (const auto command : {SequencerSDPage::test_command::max, SequencerSDPage::test_command::min,
                               SequencerSDPage::test_command::off}) {
        t.b.bus->clear();
        t.page.last_message.clear();
        told.clear();
        t.page.send_test(command);
        settle();
        EXPECT_TRUE(t.b.bus->sent().empty());
        ASSERT_EQ(told.size(), 1u) << "a refusal is shown";
        EXPECT_NE(told[0].find(L"no short address"), std::wstring::npos);
    }
    batch_read_active = false;
    install_string_tables({});
}

namespace {

// A group change the device does not take: the message, and the buttons
// show what the page knows of the device, not what was asked for.
TEST(SequencerSD, AGroupChangeTheDeviceDoesNotTakeIsTold)
{
    sequencer_bench t;
    show(t);
    const uint16_t before = checked(t.page);
    t.b.sim->set_short_address(40);
    t.page.groups[6]->set_check(1);
    t.page.groups_clicked();
    settle();
    EXPECT_FALSE(t.page.last_message.empty()) << "a write nobody took is told";
    EXPECT_EQ(t.b.device->groups & 0x0040, 0) << "group 6 is not taken as the device's";
    EXPECT_EQ(checked(t.page) & 0x0040, 0);
    (void)before;
}

// A change the gear acknowledges on the line but does not hold (ADD TO
// GROUP 6, 0x0B66, never reaches it): the groups are read back once after
// the write (one QUERY GROUPS 0-7, 0x0BC0, and one 8-15, 0x0BC1), the
// buttons show what the gear told and the user is told.
TEST(SequencerSD, AGroupChangeIsReadBackOnce)
{
    sequencer_bench t;
    show(t);
    t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0x0B66) return -1;
        return std::nullopt;
    };
    t.b.bus->clear();
    t.page.groups[6]->set_check(1);
    t.page.groups_clicked();
    settle();
    t.b.bus->intercept = nullptr;
    EXPECT_EQ(t.b.bus->count(0x0B, 0x66), 1u) << "ADD TO GROUP 6 (one frame the interface sends twice)";
    EXPECT_EQ(t.b.bus->count(0x0B, 0xC0), 1u);
    EXPECT_EQ(t.b.bus->count(0x0B, 0xC1), 1u);
    EXPECT_EQ(checked(t.page), 0x0009);
    EXPECT_EQ(t.page.last_message, L"Unable to set groups!");
}

// A read that never reaches the gear (another operation holds the bus)
// fails but leaves the groups known: the page shows them as before and the
// buttons stay usable.
TEST(SequencerSD, AReadThatNeverAskedKeepsTheGroups)
{
    sequencer_bench t;
    show(t);
    ASSERT_TRUE(t.page.groups_known());
    ASSERT_TRUE(t.b.bus->set_io_operation(true, "Background DALI commands"));
    t.b.bus->clear();
    t.page.bus_command(page_command::read);
    t.b.bus->set_io_operation(false, {});
    EXPECT_EQ(t.page.operation_result, 0);
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_TRUE(t.page.groups_known());
    EXPECT_TRUE(t.page.groups[3]->isEnabled());
    EXPECT_TRUE(t.page.group_box->isEnabled());
    EXPECT_EQ(checked(t.page), 0x0009);
}

}  // namespace

// What a read leaves: the group mask known as validity bit 1 of the device's
// settings (kept with the device, so the next activation shows the groups
// without a read), validity bit 0 after a read of a node flagged with a
// fixed name, four progress steps, the tree rebuilt only when the read
// changed the groups, the controls disabled after a failed read, and no
// read while the tree is rebuilt.
TEST(SequencerSD, ReadMarksTheSettingsAndRebuildsTheTreeOnlyOnAChange)
{
    sequencer_bench t;
    int rebuilds = 0;
    page_services().rebuild_tree = [&](int, uint32_t) { ++rebuilds; };
    uint32_t tree_mask = 0x0009;  // the tree already files the device under groups 0 and 3
    page_services().tree_group_mask = [&](uint32_t) { return tree_mask; };
    struct restore {
        ~restore()
        {
            page_services().rebuild_tree = nullptr;
            page_services().tree_group_mask = nullptr;
        }
    } back;
    show(t);
    settle();
    ASSERT_EQ(t.page.operation_result, 1);
    EXPECT_TRUE(t.b.device->settings->validity.test(1));
    EXPECT_FALSE(t.b.device->settings->validity.test(0));
    EXPECT_EQ(t.page.progress_range.load(), 4);
    EXPECT_GT(t.page.progress_position.load(), 0);
    EXPECT_EQ(rebuilds, 0) << "the groups read are those the tree shows";

    t.b.sim->set_groups(0x0011);
    t.b.device->node_flags |= node_flag::name_fixed;
    t.page.bus_command(page_command::read);
    EXPECT_EQ(rebuilds, 1) << "group 4 came, group 3 went";
    EXPECT_TRUE(t.b.device->settings->validity.test(0));
    EXPECT_EQ(checked(t.page), 0x0011);

    // Another activation: the settings still know the groups.
    page_services().read_devices_on_select = [] { return false; };
    t.page.activate(t.b.device->id, t.b.network);
    EXPECT_TRUE(t.page.groups[4]->isEnabled());
    EXPECT_EQ(checked(t.page), 0x0011);

    // A failed read: the controls are disabled, the groups no longer known.
    t.b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    t.page.bus_command(page_command::read);
    t.b.bus->intercept = nullptr;
    EXPECT_EQ(t.page.operation_result, 0);
    EXPECT_FALSE(t.page.group_box->isEnabled());
    EXPECT_FALSE(t.page.groups[4]->isEnabled());
    EXPECT_FALSE(t.page.last_message.empty());

    // While the tree is rebuilt the read command reads nothing.
    t.b.bus->clear();
    t.page.tree_rebuild_active = true;
    t.page.bus_command(page_command::read);
    t.page.tree_rebuild_active = false;
    EXPECT_TRUE(t.b.bus->sent().empty());
}

// The page shows picture 521 of the program's picture data, and the
// identity header heads the page above the group box.
TEST(SequencerSD, PictureAndHeaderAboveTheGroups)
{
    program_pictures pictures;
    shared_picture expected;
    g_picture_registry->get_picture(expected, 521);
    ASSERT_TRUE(expected.has_image()) << "picture 521 is in the program's picture data";
    sequencer_bench t;
    EXPECT_EQ(get_dialog_template_id(&t.page), 266);
    ASSERT_TRUE(t.page.picture);
    EXPECT_TRUE(t.page.picture->has_picture_at(expected, 0));
    show(t);
    t.page.resize(800, 500);
    t.page.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    DeviceInfoPage* header = t.page.info_header;
    ASSERT_TRUE(header->isVisible());
    const QRect head(header->mapTo(&t.page, QPoint(0, 0)), header->size());
    const QRect box(t.page.group_box->mapTo(&t.page, QPoint(0, 0)), t.page.group_box->size());
    EXPECT_LE(head.bottom(), box.top()) << "above the group box, not over it";
    EXPECT_EQ(head.left(), box.left()) << "at its left edge";
    const QRect pic(t.page.picture->mapTo(&t.page, QPoint(0, 0)), t.page.picture->size());
    EXPECT_FALSE(pic.intersects(head));
    EXPECT_FALSE(pic.intersects(box));
}

// The page inside the property view: activating it takes Write away from
// the bus update bar, a read that succeeds offers it, a failed read takes it
// away again. Write (155) only clears the page's modified flag and sends
// nothing; leaving a modified page asks "Do you want to apply your
// changes ?" (Yes/No), Yes clears the flag. The page's own write runs thirty
// progress steps and shows the text the write leaves (MB_ICONERROR after a
// failure).
TEST(SequencerSD, WriteIsOfferedAfterARead)
{
    sequencer_bench t;
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    t.page.setParent(&view);
    struct unparent {
        SequencerSDPage& page;
        ~unparent() { page.setParent(nullptr); }
    } keep{t.page};
    QToolButton* write = view.bus_update_bar()->write_button();
    write->setEnabled(true);
    t.page.activate(t.b.device->id, t.b.network);
    EXPECT_FALSE(write->isEnabled()) << "nothing to write before a read";
    t.page.read_device();
    ASSERT_EQ(t.page.operation_result, 1);
    EXPECT_TRUE(write->isEnabled()) << "offered after a read";

    t.b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    t.page.bus_command(page_command::read);
    t.b.bus->intercept = nullptr;
    ASSERT_EQ(t.page.operation_result, 0);
    EXPECT_FALSE(write->isEnabled()) << "taken away after a failed read";

    t.page.read_device();
    t.b.bus->clear();
    t.page.modified = 1;
    t.page.bus_command(page_command::apply);
    EXPECT_EQ(t.page.modified, 0);
    EXPECT_TRUE(t.b.bus->sent().empty()) << "Write sends nothing";

    // Leaving: the question; a batch answers No and the flag stays, the
    // default answer Yes clears it.
    std::vector<std::wstring> told;
    string_table_services strings;
    strings.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(strings));
    t.page.modified = 1;
    batch_read_active = true;
    EXPECT_TRUE(t.page.query_close());
    batch_read_active = false;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], L"Do you want to apply your changes ?");
    EXPECT_NE(t.page.modified, 0);
    EXPECT_TRUE(t.page.query_close());
    EXPECT_EQ(t.page.modified, 0);
    told.clear();
    batch_read_active = true;
    EXPECT_TRUE(t.page.query_close()) << "an unmodified page asks nothing";
    EXPECT_TRUE(told.empty());

    // The page's write: thirty steps; a refused write tells its text.
    ASSERT_TRUE(t.b.bus->set_io_operation(true, "Background DALI commands"));
    t.page.write_device();
    t.b.bus->set_io_operation(false, {});
    batch_read_active = false;
    install_string_tables({});
    EXPECT_EQ(t.page.progress_range.load(), 30);
    EXPECT_EQ(t.page.operation_result, 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"Background DALI commands"), std::wstring::npos);
    EXPECT_EQ(t.page.last_message, told[0]);
}

// The group buttons are the owner-drawn check boxes: a click on the box of
// group 2 adds the device to group 2 (ADD TO GROUP 2, 0x0B62 at short
// address 5) and the box shows it checked.
TEST(SequencerSD, AClickOnAGroupBoxWritesIt)
{
    sequencer_bench t;
    show(t);
    t.b.bus->clear();
    GCheckBox* box = t.page.groups[2];
    const QPointF at(box->width() / 2.0, box->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(box, &press);
    QCoreApplication::sendEvent(box, &release);
    settle();
    EXPECT_EQ(t.page.finished_actions, 1);
    EXPECT_EQ(t.b.bus->count(0x0B, 0x62), 1u) << "ADD TO GROUP 2";
    EXPECT_EQ(t.b.sim->get_groups(), 0x000D);
    EXPECT_EQ(box->get_check(), 1);
}

// The page's controls carry their dialog ids: the group buttons 2040..2055
// inside group box 1000, the picture over placeholder 1205 and the tests
// 1014 "EIN (MAX)", 1007 "MIN" and 1005 "AUS".
TEST(SequencerSD, ControlsCarryTheirDialogIds)
{
    sequencer_bench t;
    const std::pair<QWidget*, int> expected[] = {{t.page.group_box, 1000}, {t.page.picture, 1205},
                                                 {t.page.max_button, 1014}, {t.page.min_button, 1007},
                                                 {t.page.off_button, 1005}};
    for (const auto& [control, id] : expected) {
        ASSERT_TRUE(control);
        EXPECT_EQ(control->property("dlg_item_id").toInt(), id) << id;
    }
    for (int n = 0; n < 16; ++n) EXPECT_EQ(t.page.groups[size_t(n)]->property("dlg_item_id").toInt(), 2040 + n) << n;
}

// Read (156) reads the device and then asks the framework to repaint the
// page (WM_USER+131, 1155), as the page does when it is shown.
TEST(SequencerSD, ReadCommandAsksForARepaint)
{
    sequencer_bench t;
    t.page.activate(t.b.device->id, t.b.network);
    settle();
    repaint_counter count;
    t.page.installEventFilter(&count);
    t.page.bus_command(page_command::read);
    settle();
    t.page.removeEventFilter(&count);
    EXPECT_EQ(t.page.operation_result, 1);
    EXPECT_EQ(count.repaints, 1);

    // A read the device does not answer: the device-information header is
    // refilled all the same, the groups are disabled, one repaint follows.
    t.page.info_header->name_label()->setText(QStringLiteral("stale"));
    count.repaints = 0;
    t.page.installEventFilter(&count);
    t.b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    t.page.bus_command(page_command::read);
    t.b.bus->intercept = nullptr;
    settle();
    t.page.removeEventFilter(&count);
    EXPECT_EQ(t.page.operation_result, 0);
    EXPECT_NE(t.page.info_header->name_label()->text(), QStringLiteral("stale"));
    EXPECT_FALSE(t.page.group_box->isEnabled());
    for (int n = 0; n < 16; ++n) EXPECT_FALSE(t.page.groups[size_t(n)]->isEnabled()) << n;
    EXPECT_EQ(count.repaints, 1);
}

// Shown by the page host: the host's read, then one repaint of the page.
TEST(SequencerSD, ShowingThePageReadsAndAsksForARepaint)
{
    sequencer_bench t;
    repaint_counter count;
    t.page.installEventFilter(&count);
    show(t);
    settle();
    t.page.removeEventFilter(&count);
    EXPECT_EQ(t.page.operation_result, 1);
    EXPECT_EQ(count.repaints, 1);
}
