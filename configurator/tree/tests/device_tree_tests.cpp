// The device tree on a real display platform (offscreen unless the runner
// chose another): the model built from networks and refreshed in place,
// drag and drop into groups against simulated gear on the virtual bus,
// the item commands and localize with the bus's token, and the selection
// shown in the main window's property view.
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include <QCheckBox>
#include <QDialog>
#include <QHelpEvent>
#include <QToolTip>
#include <QKeyEvent>
#include <QMimeData>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <optional>

#include "common/text/text.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/app/app_messages.h"
#include "configurator/app/main_window.h"
#include "configurator/app/program_services.h"
#include "configurator/app/update_check.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/dali/tests/korrel_switch_twin.h"
#include "configurator/document/presdan_document.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/pages/framework/read_all_dialog.h"
#include "configurator/profile/offline_state.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/tab_and_dialog_helpers.h"
#include "configurator/tree/tree_commands.h"
#include "configurator/tree/tests/sim_control_device.h"
#include "configurator/tree/tree_network_commands.h"
#include "platform/registry/registry.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/tree/tree_texts.h"
#include "tests/qt_test_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Listens to every frame on the bus and never answers.
class frame_listener : public SimDeviceInterface {
public:
    // Every frame is kept as a type and data pair, and returning -2 leaves it unanswered, so gear
    // on the same bus still decides the outcome. Tests read the lists from their own thread, so
    // the lock keeps a count from meeting a half-finished push_back, whichever thread the bus
    // delivers frames on.
    int process_frame(int type, uint32_t data, int flags, int, int) override
    {
        std::lock_guard guard(mutex);
        frames.push_back({type, data});
        // A frame carrying flag 0x20000 goes into both lists. One send-twice command therefore
        // gives 1 from count and 1 from count_twice, not 2 from either: the lists hold what was
        // handed to the bus, not the repetition on the wire.
        if (flags & 0x20000) twice.push_back({type, data});
        return -2;
    }
    // Frames the interface is to repeat within the send-twice window.
    size_t count_twice(int type, uint32_t data)
    {
        std::lock_guard guard(mutex);
        // The value is built as an explicit pair<int, uint32_t> because std::count compares it
        // directly with the stored elements, so both members have to match.
        return static_cast<size_t>(std::count(twice.begin(), twice.end(), std::pair<int, uint32_t>{type, data}));
    }
    // Both type and data must match exactly, so the same command to another address or by
    // broadcast is not counted. The tests rely on this: 0x0505 (one device) and 0xFF05 (broadcast)
    // are told apart.
    size_t count(int type, uint32_t data)
    {
        std::lock_guard guard(mutex);
        size_t n = 0;
        for (const auto& f : frames) n += f.first == type && f.second == data;
        return n;
    }
    // Taken before and after an action, the difference shows whether the action sent anything at
    // all, whatever the frame. That is stronger than counting one expected frame when a test must
    // prove silence on the bus.
    size_t total()
    {
        std::lock_guard guard(mutex);
        return frames.size();
    }
    std::mutex mutex;
    std::vector<std::pair<int, uint32_t>> frames;
    std::vector<std::pair<int, uint32_t>> twice;
};

// A ballast that ignores SET SHORT ADDRESS, as gear with a locked address
// does: it still answers at its old address afterwards.
class address_keeping_ballast : public SimDALIBallast {
public:
    // The mask keeps the low byte and bit 8, which marks a command. For address 6 the frame is
    // (2*6+1)<<8 | 0x80 = 0x0D80, and 0x0D80 & 0x1FF = 0x180, so it is swallowed. A plain level
    // frame 0x0C80 gives 0x080 and goes on to the ballast, as do the queries that show it is still
    // there.
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override
    {
        if (message == 951 && (data & 0x1FF) == 0x180) return -2;
        return SimDALIBallast::process_frame(message, data, flags, address, extra);
    }
};

// The folders of the program's settings go when the test program ends.
struct home_removal {
    // Runs during static destruction, after the tests are over. The path is built from the process
    // id exactly as in SetUpTestSuite, and the two must stay in step or the folder is left behind.
    // The error_code overload keeps a missing or busy folder from throwing out of a destructor.
    ~home_removal()
    {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("device_tree_tests_" + std::to_string(getpid())), ec);
    }
} const home_removed_at_exit;

// Fixture with one document holding one network on a simulated bus, and a tree working on that
// document. The listener is owned by the bus and reached through a raw pointer, so it may be used
// only while the bus lives. Dialogs are replaced by members: questions counts them, answer decides
// them, messages collects what the user would read.
class DeviceTree : public ::testing::Test {
protected:
    // The static flag makes this run once per process even if the suite is set up again, for
    // instance when gtest repeats the tests. The environment has to be set before
    // install_program_services, so that the services find the test's own folders and namespace
    // instead of the user's.
    static void SetUpTestSuite()
    {
        test_app();
        static bool installed = false;
        if (!installed) {
            const fs::path home = fs::temp_directory_path() / ("device_tree_tests_" + std::to_string(getpid()));
            // Each variable gets a folder named after itself below the test's home, such as
            // .../XDG_CONFIG_HOME. The last argument 1 overwrites a value the runner may have set.
            for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, (home / v).c_str(), 1);
            setenv("TAVRISH_NAMESPACE", ("device_tree_tests_" + std::to_string(getpid())).c_str(), 1);
            install_program_services({});
        }
        installed = true;
    }
    // The tree is created on a document that already holds the network, but it is not refreshed
    // here. Each test first adds its gear and then calls refresh, so that its first look at the
    // rows starts from a known model.
    void SetUp() override
    {
        network = std::make_shared<CDALINetwork>();
        network->name = L"Halle";
        bus = std::make_shared<DALISimBus>();
        bus->slow_mode = false;
        auto l = std::make_unique<frame_listener>();
        // The raw pointer has to be taken before the move, because the unique_ptr is empty once
        // the bus owns the listener.
        listener = l.get();
        bus->add_device(std::move(l));
        network->set_bus_interface(bus);
        network->type = CDALIPresdanDoc::virtual_network_type;
        doc.add_network(network);
        tree = std::make_unique<device_tree>(doc);
        // Answering here keeps a modal question from blocking the test run. The answer member is
        // read at the moment of the question, so a test can switch from Yes to No between two
        // commands.
        tree->ask_yes_no = [this](const std::wstring&) { ++questions; return answer; };
        tree->show_message = [this](const std::wstring& text, bool) { messages.push_back(text); };
    }
    void TearDown() override
    {
        // The tree refers to the document, so it goes before the networks do. The list is then
        // emptied under its own mutex, which is how the document guards it.
        tree.reset();
        std::lock_guard guard(doc.list.mutex);
        doc.list.networks.clear();
    }
    // Model gear at the address; simulated on the bus when `answering`.
    device_ptr add_gear(uint8_t address, bool answering, SimDALIBallast** sim = nullptr)
    {
        // Model and bus are two separate things here. With answering false the device exists in
        // the model and nothing replies at its address, which is how the tests get a write that
        // fails. The pointer handed out through sim belongs to the bus and is left untouched when
        // nothing is simulated.
        if (answering) {
            auto g = std::make_unique<SimDALIBallast>();
            g->short_address = address;
            if (sim) *sim = g.get();
            bus->add_device(std::move(g));
        }
        // The device reaches the tree only with the next refresh. Type 100 is the plain gear type
        // of these tests; a test that needs another type changes it afterwards.
        auto d = network->get_or_add_sub_device(100, address, device_class::control_gear);
        d->short_address = address;
        d->name = L"Leuchte " + std::to_wstring(address);
        return d;
    }
    // Looks the item up afresh on each call, so a test need not carry a plain QModelIndex across a
    // refresh that inserts or removes rows.
    QModelIndex network_item() { return tree->tree_model().find_network_item(network->id); }
    // Gives an invalid index when the group has no folder, which lets tests use it as an existence
    // check as well as a drop target.
    QModelIndex folder(int group) { return tree->tree_model().find_group_folder(network->id, tree_kind::gear_group, group); }
    // Five rounds let events that were posted by other events run as well. Each round is limited
    // to 10 ms, so the call ends after about 50 ms even when new events keep coming.
    void settle()
    {
        for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    CDALIPresdanDoc doc;
    std::shared_ptr<CDALINetwork> network;
    std::shared_ptr<DALISimBus> bus;
    frame_listener* listener = nullptr;
    std::unique_ptr<device_tree> tree;
    std::vector<std::wstring> messages;
    bool answer = true;
    int questions = 0;
};

}  // namespace

TEST_F(DeviceTree, ModelIsBuiltFromTheNetworkAndRefreshedInPlace)
{
    for (uint8_t a = 0; a < 4; ++a) add_gear(a, false);
    auto grouped = network->find_child_by_gear_address(1);
    // Bits are group numbers: 0b101 is groups 0 and 2, and 0b111111 below is groups 0 to 5. The
    // union gives six folders, with both devices in folders 0 and 2 and one device in folder 1.
    grouped->groups = 0b101;
    auto many = network->find_child_by_gear_address(2);
    many->groups = 0b111111;
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex net = network_item();
    EXPECT_EQ(net.data().toString(), "Halle");
    // Group folders 0..5 first, then the four devices by address.
    ASSERT_EQ(model.rowCount(net), 6 + 4);
    EXPECT_EQ(model.kind_of(model.index(0, 0, net)), tree_kind::gear_group);
    EXPECT_EQ(model.rowCount(folder(0)), 2);
    EXPECT_EQ(model.rowCount(folder(1)), 1);
    EXPECT_EQ(model.rowCount(folder(2)), 2);
    // Row 6 is the first one after the six folders, so it must be the device with the lowest
    // address.
    const QModelIndex first = model.index(6, 0, net);
    EXPECT_EQ(first.data(device_tree_model::device_role).toUInt(), network->find_child_by_gear_address(0)->id);

    // Number badges for up to four groups, one badge for more.
    const QModelIndex grouped_item = model.find_device_item(grouped->id);
    // Two groups light two of the number badges, hence 0x300. The badge value tells only how many
    // numbers are drawn; which ones they are comes from groups_role.
    EXPECT_EQ(grouped_item.data(device_tree_model::badges_role).toUInt() & tree_badge::group_numbers, 0x300u);
    EXPECT_EQ(grouped_item.data(device_tree_model::groups_role).toList(), QVariantList({0, 2}));
    EXPECT_TRUE(model.find_device_item(many->id).data(device_tree_model::badges_role).toUInt() & tree_badge::many_groups);
    EXPECT_EQ(model.find_device_item_in_group(grouped->id, tree_kind::gear_group, 2)
                  .data(device_tree_model::badges_role).toUInt(), 0u) << "members in folders carry no group badges";

    // A refresh without changes changes no row; one renamed device costs one row.
    const QPersistentModelIndex kept = model.find_device_item(network->find_child_by_gear_address(3)->id);
    tree->setCurrentIndex(kept);
    // A copy of the counters, not a view of them: the checks below compare later totals with this
    // moment. The counters grow over the model's life, so only differences mean anything.
    const auto before = model.counts();
    tree->refresh();
    EXPECT_EQ(model.counts().data_changed, before.data_changed);
    EXPECT_EQ(model.counts().rows_inserted, before.rows_inserted);
    network->find_child_by_gear_address(3)->name = L"Neu";
    tree->refresh();
    EXPECT_EQ(model.counts().data_changed, before.data_changed + 1);
    EXPECT_EQ(model.counts().rows_inserted + model.counts().rows_removed, before.rows_inserted + before.rows_removed);
    ASSERT_TRUE(kept.isValid());
    // Only the start is compared, because the row's text may carry more than the name.
    EXPECT_EQ(kept.data().toString().left(3), "Neu");
    EXPECT_EQ(tree->currentIndex(), QModelIndex(kept)) << "the selection stays";

    // A new device is one inserted row; a removed one one removed row.
    add_gear(7, false);
    tree->refresh();
    // The new gear belongs to no group, so it adds its row in the network and nothing in a folder.
    EXPECT_EQ(model.counts().rows_inserted, before.rows_inserted + 1);
    const auto before_removal = model.counts();
    network->remove_sub_device(network->find_child_by_gear_address(1), false);
    tree->refresh();
    // Device 1 was in groups 0 and 2, which makes three rows: one in the network and one in each
    // folder. No folder row goes with it, because device 2 is still a member of groups 0 to 5.
    EXPECT_EQ(model.counts().rows_removed, before_removal.rows_removed + 3) << "its rows in the network and folders 0 and 2";
    EXPECT_EQ(model.counts().rows_moved, before_removal.rows_moved) << "the rows after it stay where they are";
    EXPECT_EQ(model.counts().data_changed, before_removal.data_changed);
    EXPECT_EQ(model.rowCount(folder(0)), 1) << "only its member item in the folder goes";
    EXPECT_EQ(model.rowCount(folder(2)), 1);
    EXPECT_TRUE(kept.isValid());
    EXPECT_EQ(tree->selected_record().device_id, network->find_child_by_gear_address(3)->id);
}

// A device leaving folder 0 for folder 1 while staying in folder 2: the new
// folder goes in ahead of a folder that stays, the old one goes.
TEST_F(DeviceTree, AFolderIsInsertedAheadOfAKeptFolderAndAnotherGoes)
{
    auto gear = add_gear(1, false);
    gear->groups = 0b101;
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    ASSERT_TRUE(model.find_group_folder(network->id, tree_kind::gear_group, 0).isValid());
    // From 0b101 to 0b110 the bits say: group 0 ends, group 1 begins, group 2 stays. A refresh
    // that only appended new folders or only compared positions would put folder 1 in the wrong
    // place or lose folder 2.
    gear->groups = 0b110;
    tree->refresh();
    EXPECT_FALSE(model.find_group_folder(network->id, tree_kind::gear_group, 0).isValid());
    EXPECT_TRUE(model.find_device_item_in_group(gear->id, tree_kind::gear_group, 1).isValid());
    EXPECT_TRUE(model.find_device_item_in_group(gear->id, tree_kind::gear_group, 2).isValid());
    // Two folders, 1 and 2, plus the device's own row in the network.
    EXPECT_EQ(model.rowCount(network_item()), 2 + 1);
}

TEST_F(DeviceTree, DropIntoAGroupWritesTheGroupBitsAndTheTreeFollowsTheBus)
{
    SimDALIBallast* sim = nullptr;
    auto gear = add_gear(3, true, &sim);
    auto silent = add_gear(9, false);
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    // The gear has no groups yet, so a refresh makes no folders. They are added by hand to have
    // empty targets to drop on.
    for (int g : {4, 6, 7}) ASSERT_TRUE(model.add_group_folder(network->id, tree_kind::gear_group, g));

    // Through the model's drag data, as a mouse drop delivers it.
    std::unique_ptr<QMimeData> drag(model.mimeData({model.find_device_item(gear->id)}));
    ASSERT_TRUE(drag);
    // Row and column -1 are Qt's way of saying that the drop is on the parent item itself and not
    // between two of its children.
    ASSERT_TRUE(model.canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, folder(4)));
    model.dropMimeData(drag.get(), Qt::MoveAction, -1, -1, folder(4));
    // Pending events run before the result is read, since this drop takes the model's
    // drag-and-drop path. The direct calls to tree->drop further down are checked at once.
    settle();
    EXPECT_EQ(sim->groups, 1u << 4) << "the device holds the group";
    // The simulated gear and the model must agree. Checking only the model would miss a tree that
    // records the membership without having written it.
    EXPECT_EQ(gear->groups, 1u << 4);
    EXPECT_TRUE(model.find_device_item_in_group(gear->id, tree_kind::gear_group, 4).isValid());
    EXPECT_TRUE(doc.modified);

    // A member already there is refused; a control-device group too.
    EXPECT_FALSE(tree->can_drop(gear->id, 0, -1, folder(4)));

    // Moving the member from group 4 to 6 ends the old membership.
    tree->drop(gear->id, tree_kind::gear_group, 4, folder(6), false);
    // The drop names its source, group 4, and is not a copy, so bit 4 is cleared as bit 6 is set:
    // the mask is 0x40. Without the removal it would be 0x50.
    EXPECT_EQ(sim->groups, 1u << 6);
    EXPECT_FALSE(model.find_device_item_in_group(gear->id, tree_kind::gear_group, 4).isValid());
    EXPECT_TRUE(model.find_device_item_in_group(gear->id, tree_kind::gear_group, 6).isValid());
    // A copy keeps both.
    tree->drop(gear->id, tree_kind::gear_group, 6, folder(7), true);
    // With the last argument true the source group 6 is kept, so the mask is 0x40 | 0x80 = 0xC0.
    EXPECT_EQ(sim->groups, (1u << 6) | (1u << 7));
    // Dragged out of group 7 onto its own network: it leaves the group.
    tree->drop(gear->id, tree_kind::gear_group, 7, network_item(), false);
    // The network item as target adds no group. Only the source membership ends, taking 0xC0 back
    // to 0x40.
    EXPECT_EQ(sim->groups, 1u << 6);
    EXPECT_FALSE(model.find_device_item_in_group(gear->id, tree_kind::gear_group, 7).isValid());
    EXPECT_TRUE(messages.empty());

    // A device that does not answer: the write fails, the user is told, and
    // the tree shows no membership the device does not hold.
    tree->drop(silent->id, 0, -1, folder(4), false);
    // Nothing is simulated at address 9, so the write gets no confirmation and the model's mask
    // has to stay 0. Setting it before the outcome is known would show a member that does not
    // exist.
    EXPECT_EQ(silent->groups, 0u);
    EXPECT_FALSE(model.find_device_item_in_group(silent->id, tree_kind::gear_group, 4).isValid());
    EXPECT_EQ(messages.size(), 1u);

    // While another operation holds the bus's token nothing is sent.
    ASSERT_TRUE(bus->set_io_operation(true, "Read memory banks"));
    // The test itself holds the token at this point. The frame total is taken after that, so any
    // frame the refused drop sends would show up.
    const size_t frames = listener->total();
    tree->drop(gear->id, 0, -1, folder(4), false);
    EXPECT_EQ(listener->total(), frames);
    EXPECT_EQ(sim->groups, 1u << 6);
    ASSERT_EQ(messages.size(), 2u);
    // The refusal has to name the operation that is in the way, so that the user knows what to
    // wait for.
    EXPECT_NE(messages.back().find(L"Read memory banks"), std::wstring::npos);
    // The token is given back, as any holder must, or every later operation on this bus would be
    // refused.
    bus->set_io_operation(false, {});
}

TEST_F(DeviceTree, APhaseDimmerIsDroppedIntoAGearGroupLikeOtherGear)
{
    // The DALI-2 phase dimmer's and the DALI-2 blinds gear's settings do not
    // claim the membership for themselves, so the tree takes each into a gear
    // group and writes it to the gear.
    struct gear_case {
        const char* what;
        int32_t type;
        std::function<std::shared_ptr<BaseDeviceSettings>()> make;
        uint8_t address;
        int group;
    };
    const gear_case cases[] = {
        {"phase dimmer", 438, [] { return std::make_shared<DALI2_PD_DeviceSettings>(); }, 5, 2},
        {"blinds gear", 459, [] { return std::make_shared<DALI2_Jalousie_DeviceSettings>(); }, 6, 3},
    };
    for (const gear_case& c : cases) {
        // Names the case in each failure message, since both cases run through the same lines.
        SCOPED_TRACE(c.what);
        SimDALIBallast* sim = nullptr;
        auto gear = add_gear(c.address, true, &sim);
        // add_gear creates type 100, so type and settings are replaced before the refresh that
        // builds the row. The cases share one network, and their different addresses and groups (5
        // into 2, 6 into 3) keep the first from affecting the second.
        gear->type = c.type;
        // Each case makes its own settings object, so no membership noted in one can leak into the
        // other.
        gear->settings = c.make();
        tree->refresh();
        device_tree_model& model = tree->tree_model();
        ASSERT_TRUE(model.add_group_folder(network->id, tree_kind::gear_group, c.group));
        ASSERT_TRUE(tree->can_drop(gear->id, 0, -1, folder(c.group)));
        tree->drop(gear->id, 0, -1, folder(c.group), false);
        settle();
        // The exact mask is compared, so an additional group written by mistake fails the test as
        // well.
        EXPECT_EQ(sim->groups, 1u << c.group);
        EXPECT_TRUE(model.find_device_item_in_group(gear->id, tree_kind::gear_group, c.group).isValid());
        EXPECT_TRUE(messages.empty());
    }
}

// A part of a multi-channel dimmer whose groups were read joins a gear group
// like other gear: the tree writes the membership to the gear and the part's
// settings take it.
TEST_F(DeviceTree, AMultiChannelPartWithReadGroupsJoinsAGearGroup)
{
    SimDALIBallast* sim = nullptr;
    // The membership in group 1 is set in three places: the settings, the simulated gear and the
    // model device. They have to start out equal, as after a real read, so that the drop is the
    // only change.
    auto part = add_gear(7, true, &sim);
    auto settings = std::make_shared<MultiChannelDimmer_DeviceSettings>();
    settings->set_groups(1u << 1);  // read from the gear
    sim->groups = 1u << 1;
    part->groups = 1u << 1;
    part->settings = settings;
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    ASSERT_TRUE(model.add_group_folder(network->id, tree_kind::gear_group, 3));
    ASSERT_TRUE(tree->can_drop(part->id, 0, -1, folder(3)));
    tree->drop(part->id, 0, -1, folder(3), false);
    settle();
    // The drop comes from outside any group (kind 0, group -1), so nothing is taken away: 0b0010
    // becomes 0b1010.
    EXPECT_EQ(sim->groups, 1u << 1 | 1u << 3);
    uint32_t mask = 0;
    // get_groups reports through its result whether the groups are known and fills mask only as an
    // output. Both are checked, as a mask left at 0 would otherwise look like a valid empty
    // membership.
    EXPECT_TRUE(settings->get_groups(mask));
    EXPECT_EQ(mask, 1u << 1 | 1u << 3);
    EXPECT_TRUE(model.find_device_item_in_group(part->id, tree_kind::gear_group, 3).isValid());
    EXPECT_TRUE(messages.empty());
}

TEST_F(DeviceTree, DirectCommandsNeverBroadcastForADeviceWithoutAnAddress)
{
    SimDALIBallast* sim = nullptr;
    auto gear = add_gear(5, true, &sim);
    auto unaddressed = add_gear(20, false);
    // The model device is given the marker for a missing address after it was created. A command
    // that computed an address byte from it without checking could reach other gear, or all of it.
    unaddressed->short_address = no_short_address;
    tree->refresh();
    device_tree_model& model = tree->tree_model();

    const size_t frames = listener->total();
    // Both commands must stop before the bus and tell the user why, which gives one message each.
    tree->run_command(tree_command::dali_reset, model.find_device_item(unaddressed->id));
    tree->run_command(tree_command::dali_reset_delete, model.find_device_item(unaddressed->id));
    EXPECT_EQ(listener->total(), frames) << "nothing on the bus";
    EXPECT_EQ(messages.size(), 2u);

    // The addressed device gets one RESET frame (the bus sends it twice).
    tree->run_command(tree_command::dali_reset, model.find_device_item(gear->id));
    // For address 5 the address byte is 2*5+1 = 11, so RESET is 0x0B20. The count is 1 because the
    // repetition is left to the interface.
    EXPECT_EQ(listener->count(951, (2u * 5 + 1) << 8 | 32), 1u);
    EXPECT_EQ(messages.size(), 2u);

    // Deleting the device deletes its address on the bus first and checks
    // that the gear no longer answers there: the ballast obeys, so the
    // deletion is done and the device leaves the tree without a message.
    tree->run_command(tree_command::delete_address, model.find_device_item(gear->id));
    // The total is still 1 after the deletion, so the resets above went through without a question
    // and deleting asked exactly once.
    EXPECT_EQ(questions, 1);
    // At least one, not exactly one, because the sequence may repeat the frame. For address 5 it
    // is 0x0B80.
    EXPECT_GE(listener->count(951, (2u * 5 + 1) << 8 | 0x80), 1u) << "SET SHORT ADDRESS was sent";
    // 255 means the ballast has no short address any more. The change is read from the simulated
    // gear, not from the model.
    EXPECT_EQ(sim->short_address, 255);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_FALSE(model.find_device_item(gear->id).isValid());

    // Gear that refuses the command keeps its address: the user is told and
    // the device stays in the tree, with its address.
    auto stubborn_sim = std::make_unique<address_keeping_ballast>();
    // This ballast is put on the bus by hand, so the model device is added with answering false.
    // With true a second, obedient ballast would sit at address 6 and the refusal could not be
    // seen.
    stubborn_sim->short_address = 6;
    bus->add_device(std::move(stubborn_sim));
    auto stubborn = add_gear(6, false);
    tree->refresh();
    tree->run_command(tree_command::delete_address, model.find_device_item(stubborn->id));
    EXPECT_EQ(questions, 2);
    EXPECT_GE(listener->count(951, (2u * 6 + 1) << 8 | 0x80), 1u);
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_TRUE(model.find_device_item(stubborn->id).isValid());
    // The model keeps address 6 as well. If it were cleared while the gear still answers there,
    // the tree could no longer reach the device.
    EXPECT_EQ(stubborn->short_address, 6);

    // An unaddressed device leaves the list without a frame.
    const size_t before_delete = listener->total();
    // With no address there is nothing to delete on the bus and nothing to verify, so the device
    // is simply dropped from the list.
    tree->run_command(tree_command::delete_address, model.find_device_item(unaddressed->id));
    EXPECT_EQ(listener->total(), before_delete);
    EXPECT_FALSE(model.find_device_item(unaddressed->id).isValid());
}

TEST_F(DeviceTree, LocalizeHoldsTheTokenAndRefusesToBlinkTheWholeBusForOneDevice)
{
    auto gear = add_gear(2, true);
    auto unaddressed = add_gear(30, false);
    unaddressed->short_address = no_short_address;
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    // The item is selected before the mode is switched on, because localizing starts with whatever
    // is current at that moment.
    tree->setCurrentIndex(model.find_device_item(gear->id));
    tree->set_localize_mode(true);
    // Address 2 gives the byte 2*2+1 = 5, so the frame is 0x0505. The low byte 5 recalls the
    // maximum level and 6 the minimum.
    EXPECT_EQ(listener->count(951, (2u * 2 + 1) << 8 | 5), 1u) << "RECALL MAX LEVEL to the device";
    // The token is held for as long as the mode is on, not just for each frame. Otherwise another
    // sequence could start between two blinks and be disturbed by them.
    EXPECT_EQ(bus->get_io_operation(), "Localize");
    EXPECT_FALSE(bus->set_io_operation(true, "Addressing")) << "no other sequence meanwhile";

    // From here exactly one more frame may follow: 0x0506, which sets the old device back. The
    // total would show any frame for the unaddressed device, whatever its form.
    const size_t frames = listener->total();
    tree->setCurrentIndex(model.find_device_item(unaddressed->id));
    EXPECT_EQ(listener->count(951, (2u * 2 + 1) << 8 | 6), 1u) << "the first device stops at MIN";
    EXPECT_EQ(listener->total(), frames + 1) << "no broadcast for the unaddressed device";
    // Broadcasting in place of a missing address would make all gear blink and point the user to
    // the wrong lamp.
    EXPECT_EQ(listener->count(951, 0xFF05), 0u);
    ASSERT_EQ(messages.size(), 1u);

    tree->set_localize_mode(false);
    // This check really takes the token, so the next line has to give it back.
    EXPECT_TRUE(bus->set_io_operation(true, "Addressing")) << "the token is given back";
    bus->set_io_operation(false, {});

    // A refused token ends the mode and says who holds it.
    ASSERT_TRUE(bus->set_io_operation(true, "Read memory banks"));
    bool stopped = false;
    // The callback lets the surroundings, such as a checked menu entry, follow when the tree
    // leaves the mode by itself.
    tree->localize_stopped = [&] { stopped = true; };
    tree->setCurrentIndex(model.find_device_item(gear->id));
    tree->set_localize_mode(true);
    EXPECT_FALSE(tree->localize_mode());
    EXPECT_TRUE(stopped);
    // The mode was refused because the test holds the token under this name, and the message has
    // to pass the name on.
    EXPECT_NE(messages.back().find(L"Read memory banks"), std::wstring::npos);
    bus->set_io_operation(false, {});
}

TEST_F(DeviceTree, MenusRenameAndGroupFolders)
{
    auto gear = add_gear(1, true);
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    auto commands = [&](const QModelIndex& item) {
        std::vector<int> ids;
        for (const auto& e : tree->menu_entries(item)) ids.push_back(e.command);
        return ids;
    };
    // The zeros are entries of the menu too, so the comparison fixes their places between the
    // commands and not just the commands.
    EXPECT_EQ(commands(network_item()), (std::vector<int>{1, 0, 3, 0, 11}));
    const std::vector<int> device_menu = commands(model.find_device_item(gear->id));
    // Rename is the first entry. For the rest of the device menu only the presence of an entry is
    // checked, so the test does not depend on its full length.
    EXPECT_EQ(device_menu.front(), tree_command::rename);
    EXPECT_NE(std::find(device_menu.begin(), device_menu.end(), tree_command::set_offline), device_menu.end());

    // New group adds the lowest free folder; an empty folder can be deleted.
    tree->run_command(tree_command::new_group, network_item());
    // No folder exists yet, so the lowest free number is 0, and the second call gives 1.
    ASSERT_TRUE(folder(0).isValid());
    EXPECT_EQ(commands(folder(0)), (std::vector<int>{1, 0, 2}));
    tree->run_command(tree_command::new_group, network_item());
    EXPECT_TRUE(folder(1).isValid());
    // Folder 0 has no members, so removing it needs no write to any device.
    tree->run_command(tree_command::remove, folder(0));
    EXPECT_FALSE(folder(0).isValid());

    // In-place rename stores the name and renews the item.
    doc.modified = false;
    model.setData(model.find_device_item(gear->id), QStringLiteral("Foyer"));
    // setData with its default edit role is the path the in-place editor takes, so this covers the
    // rename as the user performs it.
    EXPECT_EQ(gear->name, L"Foyer");
    EXPECT_TRUE(doc.modified);
    EXPECT_TRUE(model.find_device_item(gear->id).data().toString().startsWith("Foyer"));
    doc.modified = false;
    // Leaving the editor without a change also ends in setData. It must not mark the document, or
    // the user would be asked to save nothing.
    model.setData(model.find_device_item(gear->id), QStringLiteral("Foyer"));
    EXPECT_FALSE(doc.modified) << "the same name changes nothing";
    model.setData(folder(1), QStringLiteral("Flur"));
    // The name belongs to the network, stored under the group's number, and not to the tree item.
    // It therefore outlives the item when the tree is rebuilt.
    EXPECT_EQ(network->group_names[1], L"Flur");

    // Offline and back: one row changes.
    tree->run_command(tree_command::set_offline, model.find_device_item(gear->id));
    EXPECT_TRUE(gear->is_offline());
    // The offline mark is part of the row's text, so the row has to be renewed although the name
    // stays the same.
    EXPECT_TRUE(model.find_device_item(gear->id).data().toString().endsWith(":Offline"));
    tree->run_command(tree_command::bring_online, model.find_device_item(gear->id));
    EXPECT_FALSE(gear->is_offline());

    // Hide takes it out of the model without a frame.
    const size_t frames = listener->total();
    tree->run_command(tree_command::hide, model.find_device_item(gear->id));
    // Hiding concerns the tree and model alone. The gear keeps its address and settings, which is
    // why no frame may go out.
    EXPECT_EQ(listener->total(), frames);
    EXPECT_FALSE(model.find_device_item(gear->id).isValid());

    // Close asks first; No keeps the bus.
    answer = false;
    tree->run_command(tree_command::close, network_item());
    // After No the row must still be there. The same command is then repeated with Yes, which
    // proves that the answer made the difference.
    EXPECT_EQ(model.rowCount(), 1);
    answer = true;
    tree->run_command(tree_command::close, network_item());
    EXPECT_EQ(model.rowCount(), 0);
    // Removing the row is not enough; the network must have left the document as well.
    EXPECT_TRUE(doc.list.networks.empty());
}

TEST_F(DeviceTree, SelectingADeviceShowsItInThePropertyView)
{
    auto gear = add_gear(4, true);
    app_ui ui;
    // Posted work runs on the application's thread once its delay is over, so it needs the event
    // loop. That is why the test calls settle before it looks at the page.
    ui.post = [](std::chrono::milliseconds delay, std::function<void()> fn) { QTimer::singleShot(delay, qApp, std::move(fn)); };
    application_messages messages_(doc, ui);
    update_checker updates;
    presdan_main_window window(doc, messages_, &updates);
    // The window builds a tree of its own on the same document. It is a different object from the
    // fixture's tree, so everything below goes through the pointer found by object name.
    window.rebuild_tree();
    auto* shown = window.findChild<device_tree*>("device_tree");
    ASSERT_TRUE(shown) << "the main window shows the full device tree";
    window.show();
    ASSERT_TRUE(shown->select_device(gear->id));
    // The property view may follow the selection through posted events, so they are run before the
    // page is looked up.
    settle();
    EXPECT_EQ(shown->get_selected_device(), gear);
    auto* page = window.findChild<QWidget*>("item_summary_page");
    ASSERT_TRUE(page) << "the property view shows the selected device";
    EXPECT_TRUE(page->isVisible());
    window.hide();
}

TEST_F(DeviceTree, ExportAndImportThroughTheMenuReportTheirFailures)
{
    auto source = add_gear(1, false);
    auto target = add_gear(2, false);
    for (const auto& d : {source, target}) d->settings = create_device_settings_shared(d);
    ASSERT_TRUE(source->settings);
    // 0x0011 is groups 0 and 4. It is set in the device and in its settings, because the export is
    // to carry a membership on which both agree.
    source->groups = 0x0011;
    source->settings->set_groups(0x0011);
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    const fs::path dir = fs::temp_directory_path() / ("device_tree_xds_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::optional<fs::path> chosen = dir / "gear.xds";
    // The lambda reads chosen by reference, so changing that variable later points the next
    // command to another file without a new hook.
    tree->choose_settings_file = [&](bool) { return chosen; };

    tree->run_command(tree_command::export_settings, model.find_device_item(source->id));
    EXPECT_TRUE(fs::exists(dir / "gear.xds"));
    EXPECT_TRUE(messages.empty());
    // With this on, selecting the device would read it and overwrite what the import brought in.
    // The import therefore has to ask and, after Yes, switch the setting off.
    settings().read_devices_on_select = 1;
    tree->run_command(tree_command::import_settings, model.find_device_item(target->id));
    // The target had no groups before, so the mask can only come from the file.
    EXPECT_EQ(device_group_mask(*target), 0x0011u);
    EXPECT_EQ(questions, 1) << "a read on selection would replace the import: the user is asked";
    EXPECT_EQ(settings().read_devices_on_select, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(model.find_device_item_in_group(target->id, tree_kind::gear_group, 4).isValid());
    // Reading on selection is off by now, so the second import has nothing to ask about and ends
    // with a message instead.
    tree->run_command(tree_command::import_settings, model.find_device_item(target->id));
    ASSERT_EQ(messages.size(), 1u) << "success is told";
    // The settings object is shared by the whole program. The import set this value to 0, so it is
    // raised again for what follows.
    settings().read_devices_on_select = 1;

    // A write into a folder that does not exist is reported, not swallowed.
    chosen = dir / "no" / "folder.xds";
    tree->run_command(tree_command::export_settings, model.find_device_item(source->id));
    ASSERT_EQ(messages.size(), 2u);
    // A damaged file: one clear message, the device as it was.
    std::ofstream(dir / "bad.xds") << "<device><type>100</type><class>0</class><device-settings><groups>FF";
    // The file breaks off inside the groups element. Its FF would be groups 0 to 7, so a reader
    // that applied values while parsing would change the mask from 0x0011 before noticing the
    // damage.
    chosen = dir / "bad.xds";
    tree->run_command(tree_command::import_settings, model.find_device_item(target->id));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages.back(), tree_builtin_text(90));
    // Import has to be all or nothing: after the failure the target still has the membership of
    // the earlier import.
    EXPECT_EQ(device_group_mask(*target), 0x0011u);
    fs::remove_all(dir);
}

TEST(ImportOptionsDialog, CheckBoxesAndRadioGroupsGiveTheChosenSections)
{
    test_app();
    import_options_dialog dialog;
    dialog.set_sections({parameter_section(1, L"Szenen", true), parameter_section(2, L"Alle", true, 1),
                         parameter_section(3, L"Nur Pegel", false, 1), parameter_section(4, L"Modus", false, 2)});
    ASSERT_EQ(dialog.buttons().size(), 4u);
    // A section without a radio group becomes a check box. Sections with the same group number
    // become radio buttons that exclude each other.
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dialog.buttons()[0]));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.buttons()[1]));
    // Section 2 starts selected in group 1, so choosing section 3 has to clear it. The next click
    // is on a button of group 2. If all radio buttons formed one group, it would clear section 3
    // again.
    dialog.buttons()[2]->click();
    dialog.buttons()[3]->click();
    const auto sections = dialog.get_sections();
    EXPECT_TRUE(sections[0].selected);
    EXPECT_FALSE(sections[1].selected) << "one choice per radio group";
    EXPECT_TRUE(sections[2].selected);
    EXPECT_TRUE(sections[3].selected) << "a new group starts where the value changes";
    // A check box can be switched off by a second click, and get_sections reads the buttons at the
    // time of the call, so the change is seen without closing the dialog.
    dialog.buttons()[0]->click();
    EXPECT_FALSE(dialog.get_sections()[0].selected);
}

TEST_F(DeviceTree, LocalizeOfAGroupAndOfTheWholeBusWasChosenByTheUser)
{
    auto gear = add_gear(3, true);
    // The membership is set in the model only, which is enough to give group 3 a folder to select.
    gear->groups = 1u << 3;
    tree->refresh();
    tree->setCurrentIndex(folder(3));
    tree->set_localize_mode(true);
    // The group address byte is 0x80 | 3<<1 | 1 = 0x87, followed by 5 for the maximum level. A
    // single group frame is sent, not one frame per member.
    EXPECT_EQ(listener->count(951, 0x8705), 1u) << "RECALL MAX LEVEL to group 3";
    // Moving the selection while the mode is on first ends the old target and then starts the new
    // one. Without the first step group 3 would stay at its maximum level.
    tree->setCurrentIndex(network_item());
    EXPECT_EQ(listener->count(951, 0x8706), 1u) << "group 3 stops at MIN";
    EXPECT_EQ(listener->count(951, 0xFF05), 1u) << "the bus item blinks by broadcast";
    // Gear, control devices and Korrel devices understand different frames, which travel as types
    // 951, 953 and 952. Localizing the bus item has to use all three to reach everything on it.
    EXPECT_EQ(listener->count(953, 0xFFFE00), 1u) << "and control devices identify by broadcast...";
    EXPECT_EQ(listener->count_twice(953, 0xFFFE00), 1u) << "...sent twice by the interface";
    EXPECT_EQ(listener->count(952, 0xFFFF45), 1u) << "Korrel devices start their identification";
    tree->set_localize_mode(false);
    // Switching off has to undo each of the three starts: minimum level for the gear, the end of
    // identification for the control devices and the stop for Korrel devices.
    EXPECT_EQ(listener->count(951, 0xFF06), 1u);
    EXPECT_EQ(listener->count(953, 0xC10000), 1u) << "TERMINATE ends the identification";
    EXPECT_EQ(listener->count(952, 0xFFFE46), 1u) << "and KORREL STOP the Korrel one";
    EXPECT_TRUE(messages.empty());
}

TEST_F(DeviceTree, DeliveryStateIsOfferedOnlyWhenTheCatalogueCanRestoreIt)
{
    auto gear = add_gear(6, true);
    tree->refresh();
    const QModelIndex item = tree->tree_model().find_device_item(gear->id);
    // The menu is built anew on each call, so the answer follows the hooks as they are at that
    // moment.
    auto offered = [&] {
        for (const auto& e : tree->menu_entries(item))
            if (e.command == tree_command::restore_delivery_state) return true;
        return false;
    };
    EXPECT_FALSE(offered()) << "no catalogue, no entry";
    int restored = 0;
    tree_command_hooks().can_restore_delivery_state = [](const CDALIDevice&) { return true; };
    // Succeeds on the first call and fails on the second, so that both messages can be collected
    // in one test.
    tree_command_hooks().restore_delivery_state = [&](CDALIDevice&) { return ++restored == 1; };
    EXPECT_TRUE(offered());
    tree->run_command(tree_command::restore_delivery_state, item);
    tree->run_command(tree_command::restore_delivery_state, item);
    EXPECT_EQ(restored, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0], messages[1]) << "success and failure read differently";
    answer = false;
    tree->run_command(tree_command::restore_delivery_state, item);
    // The question comes before the hook is called, so after No the counter stays at 2.
    EXPECT_EQ(restored, 2) << "No keeps the device";
    // The hooks are shared by the whole program, and one of them captures a local variable by
    // reference. They must be cleared before the test returns, or a later call would reach a
    // variable that is gone.
    tree_command_hooks() = {};
}

TEST_F(DeviceTree, ThePropertyViewMayKeepTheSelectionAndUnaddressedDevicesJoinNoGroup)
{
    auto first = add_gear(1, true);
    auto unaddressed = add_gear(40, false);
    unaddressed->short_address = no_short_address;
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    int told = 0;
    bool allow = true;
    tree->selection_changed = [&] { ++told; };
    // Asked before a change of selection takes effect. It reads allow by reference, so the test
    // can veto one change and permit the next.
    tree->may_change = [&] { return allow; };
    tree->setCurrentIndex(model.find_device_item(first->id));
    EXPECT_EQ(tree->get_selected_device(), first);
    const int before = told;
    allow = false;  // a page with unsaved changes
    tree->setCurrentIndex(network_item());
    // Events run before the check, so that a selection that is put back only after the click has
    // been handled is in place as well.
    settle();
    EXPECT_EQ(tree->get_selected_device(), first) << "the veto keeps the selection";
    // A vetoed change must not be announced. A listener that was told would load another page and
    // lose the edits the veto protects.
    EXPECT_EQ(told, before);
    allow = true;

    ASSERT_TRUE(model.add_group_folder(network->id, tree_kind::gear_group, 2));
    const size_t frames = listener->total();
    tree->drop(unaddressed->id, 0, -1, folder(2), false);
    // The group command needs a device address. With none, the only frame that could be built
    // would put other gear into group 2.
    EXPECT_EQ(listener->total(), frames) << "no group command by broadcast";
    EXPECT_EQ(unaddressed->groups, 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back(), tree_string(tree_text::no_short_address));
}

namespace {

// A DALI-2 control device whose settings hold the capabilities, the
// application controller cell and the instances' enable cells given.
struct control_case {
    const char* what;
    // An empty optional leaves the cell out of the settings altogether, which means not known.
    // This differs from 0, which means read and found to be off.
    std::optional<uint8_t> capabilities, controller_enabled;
    std::vector<uint8_t> instance_enabled;  // one per instance; empty: no count
    // The complete badge value is compared, so a badge too many fails just like a missing one.
    uint32_t badges;
};

}  // namespace

TEST_F(DeviceTree, ControlDevicesShowTheirInstanceAndApplicationControllerBadges)
{
    using namespace tree_badge;
    // Bit 0 of the capabilities tells whether an application controller exists: 0x02 lacks it,
    // 0x01 and 0x03 have it. A badge needs a known value, so with unknown capabilities or
    // controller state nothing is claimed. The instance badge requires that every instance is
    // enabled: {255, 0, 255} gives none.
    const control_case cases[] = {
        {"capabilities unknown", std::nullopt, 1, {}, 0},
        {"no application controller", 0x02, std::nullopt, {}, no_controller},
        {"controller disabled", 0x01, 0, {}, controller_disabled},
        {"controller enabled", 0x01, 1, {}, 0},
        {"controller state unknown", 0x01, std::nullopt, {}, 0},
        {"all instances enabled", 0x03, 1, {255, 255, 255}, instances_enabled},
        {"one instance disabled", 0x03, 1, {255, 0, 255}, 0},
        {"enabled instances, controller disabled", 0x03, 0, {255}, instances_enabled | controller_disabled},
    };
    // Pairs each case with its device. The pointers lead into the cases array, which lives until
    // the test ends.
    std::vector<std::pair<const control_case*, device_ptr>> devices;
    uint8_t address = 0;
    for (const control_case& c : cases) {
        auto d = network->get_or_add_sub_device(300, address, device_class::dali2_control_device);
        d->short_address = address++;
        d->name = L"Taster";
        auto settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        if (c.capabilities) settings->parameters[BaseDALI2DeviceSettings::capabilities_cell] = *c.capabilities;
        if (c.controller_enabled) settings->parameters[BaseDALI2ControlDeviceSettings::application_controller_cell] = *c.controller_enabled;
        // The count cell is written only when instances are listed. Without a count, it cannot be
        // said that all instances are enabled, so these cases expect no instance badge.
        if (!c.instance_enabled.empty()) {
            settings->parameters[BaseDALI2ControlDeviceSettings::instance_count_cell] = static_cast<uint8_t>(c.instance_enabled.size());
            for (size_t i = 0; i < c.instance_enabled.size(); ++i)
                settings->instances[static_cast<uint8_t>(i)][instance_cell::enabled] = c.instance_enabled[i];
        }
        d->settings = settings;
        devices.emplace_back(&c, d);
    }
    // A gear device's settings never give control-device badges.
    add_gear(40, false);
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    for (const auto& [c, device] : devices)
        EXPECT_EQ(model.find_device_item(device->id).data(device_tree_model::badges_role).toUInt(), c->badges) << c->what;
    EXPECT_EQ(model.find_device_item(network->find_child_by_gear_address(40)->id).data(device_tree_model::badges_role).toUInt(), 0u);

    // Enabling the last instance changes that one row only.
    const auto before = model.counts();
    // Index 6 is the case with {255, 0, 255}, and instance 1 is the one at 0. Setting it to 255
    // makes the list complete, so the badge value of this row alone changes.
    auto& disabled = *static_cast<BaseDALI2ControlDeviceSettings*>(devices[6].second->settings.get());
    disabled.instances[1][instance_cell::enabled] = 255;
    tree->refresh();
    EXPECT_EQ(model.counts().data_changed, before.data_changed + 1);
    EXPECT_EQ(model.find_device_item(devices[6].second->id).data(device_tree_model::badges_role).toUInt(), instances_enabled);

    // The display switch takes effect when the badges are worked out again, hence the refresh.
    // Device 1 showed the no-controller badge before, so 0 proves that it was suppressed.
    model.badge_display = false;
    tree->refresh();
    EXPECT_EQ(model.find_device_item(devices[1].second->id).data(device_tree_model::badges_role).toUInt(), 0u)
        << "no badges while the badge display is off";
}

TEST_F(DeviceTree, NetworksShowFlashBusPowerAndConnectionBadges)
{
    using namespace tree_badge;
    device_tree_model& model = tree->tree_model();
    std::optional<bus_power> power;
    int asked = 0;
    // Stands between the model and an interface: it returns whatever power holds and counts the
    // questions. An empty result means that the power state is not known.
    model.badge_sources.power_state = [&](CDALINetwork&) { ++asked; return power; };
    auto badges = [&](const std::shared_ptr<CDALINetwork>& n) {
        return model.find_network_item(n->id).data(device_tree_model::badges_role).toUInt();
    };

    tree->refresh();
    EXPECT_EQ(badges(network), 0u) << "the virtual bus knows no power state and no flash";
    auto bus_settings = std::make_shared<DALIBusSettings>();
    bus_settings->has_flash = 1;
    // The value and its validity mark are set together, as settings distinguish a value that was
    // read from one that is merely present.
    bus_settings->set_valid(bus_settings_valid::flash);
    network->settings = bus_settings;
    // Each known state gives exactly one power badge beside the flash badge, and an unknown state
    // gives none. Showing the last known state instead would be misleading once the interface
    // stops reporting.
    const struct {
        std::optional<bus_power> state;
        uint32_t badges;
    } states[] = {
        {bus_power::powered, flash | bus_powered},
        {bus_power::not_powered, flash | bus_not_powered},
        {bus_power::reversed, flash | polarity_reversed},
        {std::nullopt, flash},
    };
    for (const auto& s : states) {
        power = s.state;
        tree->refresh();
        EXPECT_EQ(badges(network), s.badges);
    }
    bus_settings->has_flash = 0;
    tree->refresh();
    EXPECT_EQ(badges(network), 0u);

    // A bus-server interface whose port is not open, and a network without
    // an interface: only the no-connection badge, the power state not asked.
    power = bus_power::powered;
    auto closed = std::make_shared<CDALINetwork>();
    closed->name = L"Keller";
    closed->set_bus_interface(std::make_shared<Braxmoor>());
    // The same settings object is shared with the first network. Setting has_flash on it once more
    // therefore brings the flash badge back on both.
    closed->settings = bus_settings;
    bus_settings->has_flash = 1;
    doc.add_network(closed);
    auto offline = std::make_shared<CDALINetwork>();
    offline->name = L"Dach";
    doc.add_network(offline);
    // Reset just before the refresh, so the count covers this one pass over three networks.
    asked = 0;
    tree->refresh();
    // The hook would report a powered bus for any network, yet no power badge appears here. The
    // connection is checked first, and without one the question is not put.
    EXPECT_EQ(badges(closed), flash | no_connection);
    EXPECT_EQ(model.find_network_item(closed->id).data().toString(), "Keller (N/A)") << "its port is not open";
    // Only a network that has an interface without an open port is marked N/A. One without an
    // interface shows its bare name and is told apart by its badge.
    EXPECT_EQ(model.find_network_item(offline->id).data().toString(), "Dach");
    EXPECT_EQ(badges(offline), no_connection);
    EXPECT_EQ(badges(network), flash | bus_powered);
    EXPECT_EQ(asked, 1) << "only the connected network's interface is asked";

    // Unnamed buses on a bus-server interface are named by the interface
    // kind the library reports: USB with its serial number, or "Unknown" on
    // the placeholder port 1024; other kinds by the kind's name alone.
    struct unnamed_case {
        int type, port, serial;
        std::wstring suffix;
    };
    // The first two cases differ only in the port. Port 1024 leads to Unknown although a serial
    // number is given, so the port is decisive there. In the third case there is no serial number,
    // and the name of the kind stands alone.
    const unnamed_case unnamed[] = {{11, 1290, 7, L" - S/N 7"}, {11, 1024, 7, L" - Unknown"}, {9, 3, -1, L""}};
    for (const unnamed_case& c : unnamed) {
        auto server = std::make_shared<Braxmoor>();
        // The identity is placed in the interface's cache, so the naming can be tested without any
        // hardware or open port.
        server->set_cached_identity(c.type, c.port, c.serial);
        auto bus = std::make_shared<CDALINetwork>();
        bus->set_bus_interface(server);
        bus->name.clear();  // the user cleared it
        doc.add_network(bus);
        tree->refresh();
        // The expected name is asked from the same interface, so the test does not repeat the
        // library's wording. The check that follows keeps an empty name from passing unnoticed.
        const std::wstring kind_name = utf8_to_wstring(server->get_interface_name(c.type));
        EXPECT_FALSE(kind_name.empty());
        EXPECT_EQ(model.find_network_item(bus->id).data().toString().toStdWString(), kind_name + c.suffix + L" (N/A)")
            << c.type << " " << c.port;
        // Removed after each case, so the networks do not pile up in the refreshes that follow.
        doc.remove_network(bus->id);
    }
    auto unnamed_virtual = std::make_shared<CDALINetwork>(std::make_shared<DALISimBus>());
    unnamed_virtual->name.clear();
    doc.add_network(unnamed_virtual);
    tree->refresh();
    EXPECT_EQ(model.find_network_item(unnamed_virtual->id).data().toString(), "DALI Virtual Bus");
}

TEST(TreeBadgeHint, LegendsAndTheGroupListLines)
{
    using namespace tree_badge;
    // Gives the group numbers 0 to count-1, so each expectation below can be read as a plain row
    // of numbers.
    auto numbers = [](int count) {
        QVariantList list;
        for (int g = 0; g < count; ++g) list << g;
        return list;
    };
    // The first line takes five numbers and each further line ten, but a single last number is not
    // moved to a line of its own. With 6 numbers there is one line; with 7 the break comes after
    // 4. With 16 the second line holds eleven, 5 to 15; with 17 it holds 5 to 14, and 15 and 16
    // follow on a third.
    EXPECT_EQ(badge_hint_text(many_groups, numbers(5), false), "Device DALI Groups: 0, 1, 2, 3, 4");
    EXPECT_EQ(badge_hint_text(many_groups, numbers(6), false), "Device DALI Groups: 0, 1, 2, 3, 4, 5")
        << "the last number stays on the line";
    EXPECT_EQ(badge_hint_text(many_groups, numbers(7), true), "Geräte DALI Gruppen: 0, 1, 2, 3, 4,\n5, 6");
    EXPECT_EQ(badge_hint_text(many_groups, numbers(16), false),
              "Device DALI Groups: 0, 1, 2, 3, 4,\n5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15");
    EXPECT_EQ(badge_hint_text(many_groups, numbers(17), false),
              "Device DALI Groups: 0, 1, 2, 3, 4,\n5, 6, 7, 8, 9, 10, 11, 12, 13, 14,\n15, 16");
    // The lines come in a fixed order: power, flash, instances, controller. The order in which the
    // badges are combined has no influence, since they are bits of one number.
    EXPECT_EQ(badge_hint_text(flash | bus_not_powered | no_controller | instances_enabled, {}, false),
              "The DALI bus is not powered.\nInternal flash memory is available.\nAll Instances are enabled.\n"
              "Application Controller is not present.");
    // The last argument chooses German. Here too the power line comes before the connection line.
    EXPECT_EQ(badge_hint_text(no_connection | polarity_reversed, {}, true),
              "DALI Bus Versorgung ist verpolt\nKeine Verbindung zum DALI-Bus.");
    EXPECT_EQ(badge_hint_text(0x300, numbers(2), false), "Device DALI Groups: 0, 1")
        << "the number badges of up to four groups are explained as the many-groups badge is";
}

TEST_F(DeviceTree, BadgesAreDrawnAtTheRightEndOfTheRow)
{
    auto bus_settings = std::make_shared<DALIBusSettings>();
    bus_settings->has_flash = 1;
    bus_settings->set_valid(bus_settings_valid::flash);
    network->settings = bus_settings;
    // The second network is given a working simulated bus, because without an interface it would
    // show the no-connection badge and no longer serve as the row without badges.
    auto plain = std::make_shared<CDALINetwork>();
    plain->name = L"Dach";
    plain->set_bus_interface(std::make_shared<DALISimBus>());
    doc.add_network(plain);
    // A fixed size makes the position of the right end of the rows known before anything is drawn.
    tree->resize(320, 200);
    tree->refresh();
    // Closed networks keep both rows at the top level and in view, so neither is scrolled out of
    // the picture.
    tree->collapseAll();
    const QRect with = tree->visualRect(tree->tree_model().find_network_item(network->id));
    const QRect without = tree->visualRect(tree->tree_model().find_network_item(plain->id));
    ASSERT_TRUE(with.isValid() && without.isValid());
    // Draws the viewport into an image, which also works on an offscreen platform. The row
    // rectangles are in viewport coordinates and are used as pixel positions in it.
    const QImage image = tree->viewport()->grab().toImage();
    // Pixels of a colour (neither grey nor white) at the row's right end.
    auto coloured = [&](const QRect& row) {
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = image.width() - 30; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Grey and white have nearly equal red, green and blue values, so a difference
                // above 30 marks a real colour: (120, 122, 125) is not counted, (200, 120, 40) is.
                // This leaves out text, background and the soft edges of letters.
                if (std::abs(c.red() - c.green()) > 30 || std::abs(c.green() - c.blue()) > 30) ++count;
            }
        return count;
    };
    // The threshold is low on purpose: it proves that a badge was painted without fixing its shape
    // or size.
    EXPECT_GT(coloured(with), 10);
    EXPECT_EQ(coloured(without), 0);
}

TEST_F(DeviceTree, UnitsOfOneBusUnitStandTogetherInAPartsFolder)
{
    // Two units of one dimmer (same identification, part count 2) added
    // second unit first, a plain gear between them, and a lone unit of
    // another dimmer.
    auto unit = [&](uint8_t address, uint32_t ident, uint8_t index) {
        auto d = network->get_or_add_sub_device(336, address, device_class::control_gear);
        d->short_address = address;
        d->ident_low = ident;
        // The first information byte holds the number of parts. It is set together with its
        // validity mark, and features carries the unit's index within the device.
        d->info_block[0] = 2;
        d->set_valid(device_valid::part_count);
        d->features = index;
        return d;
    };
    auto second = unit(3, 0x1234, 2);
    add_gear(4, false);
    auto first = unit(5, 0x1234, 1);
    auto lone = unit(6, 0x9999, 1);
    // 0b10 is group 1, so this unit is expected twice in the tree: in its parts folder and in the
    // group's folder.
    first->groups = 0b10;
    tree->refresh();
    device_tree_model& model = tree->tree_model();

    const QModelIndex parts = model.find_parts_folder(first->id);
    ASSERT_TRUE(parts.isValid());
    EXPECT_EQ(model.kind_of(parts), tree_kind::parts_folder);
    // Either unit leads to the same folder, so the two were joined by their identification
    // although a plain gear lies between their addresses.
    EXPECT_EQ(model.find_parts_folder(second->id), parts);
    ASSERT_EQ(model.rowCount(parts), 2);
    // The first unit has the higher address, 5 against 3, and was added last. Only sorting by unit
    // index puts it on top.
    EXPECT_EQ(model.index(0, 0, parts).data(device_tree_model::device_role).toUInt(), first->id) << "by unit index";
    EXPECT_EQ(model.index(1, 0, parts).data(device_tree_model::device_role).toUInt(), second->id);
    EXPECT_EQ(parts.data(device_tree_model::device_role).toUInt(), first->id) << "the folder stands for its first unit";
    std::wstring name;
    second->get_default_name(name, true);
    EXPECT_EQ(parts.data().toString().toStdWString(), name);
    // A lone unit has a folder of its own too. It is not put with the others, because its
    // identification 0x9999 differs from 0x1234.
    EXPECT_TRUE(model.find_parts_folder(lone->id).isValid());
    EXPECT_NE(model.find_parts_folder(lone->id), parts);
    EXPECT_FALSE(model.find_parts_folder(network->find_child_by_gear_address(4)->id).isValid());
    // The group folder still holds the unit's own member item.
    EXPECT_TRUE(model.find_device_item_in_group(first->id, tree_kind::gear_group, 1).isValid());

    // Selecting the folder selects its first unit.
    tree->setCurrentIndex(parts);
    // The folder has no device of its own, so commands and the property view work on its first
    // unit.
    EXPECT_EQ(tree->get_selected_device(), first);

    // A unit may not leave its network; it may join a group of it.
    auto other = std::make_shared<CDALINetwork>();
    other->name = L"Dach";
    other->set_bus_interface(std::make_shared<DALISimBus>());
    doc.add_network(other);
    tree->refresh();
    const QModelIndex unit_item = model.find_device_item(second->id);
    std::unique_ptr<QMimeData> drag(model.mimeData({unit_item}));
    ASSERT_TRUE(drag);
    // Both the foreign network and the unit's own network item refuse the drop. The units are
    // parts of one physical device and cannot be placed one by one. Joining a group concerns a
    // single address and is therefore allowed.
    EXPECT_FALSE(model.canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, model.find_network_item(other->id)));
    EXPECT_FALSE(model.canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, network_item()));
    EXPECT_TRUE(model.canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, folder(1)));

    // Going offline renews the folder's text with its unit; a removed unit
    // leaves the folder, the last one takes it along.
    first->set_offline(true);
    // Only the one device is renewed here, without a full refresh. The folder takes its text from
    // its units, so updating a unit has to reach the folder as well.
    model.update_device(first->id);
    EXPECT_TRUE(model.find_parts_folder(first->id).data().toString().endsWith(":Offline"));
    network->remove_sub_device(second, false);
    tree->refresh();
    // One of two units is gone, but the folder remains for the other.
    EXPECT_EQ(model.rowCount(model.find_parts_folder(first->id)), 1);
    network->remove_sub_device(lone, false);
    tree->refresh();
    // Goes through the network's rows and not through a lookup by unit, so that a folder left
    // behind without its unit would be found.
    for (int r = 0; r < model.rowCount(network_item()); ++r) {
        const QModelIndex i = model.index(r, 0, network_item());
        if (model.kind_of(i) == tree_kind::parts_folder) {
            EXPECT_NE(i.data(device_tree_model::id_role).toUInt(), lone->id);
        }
    }
}

// A driver that a read finds in a colour mode answers as one unit (part
// count 1): its unit still stands in its parts folder, and the selected
// folder stays selected across the refresh, never passing to the next item.
TEST_F(DeviceTree, ALoneUnitKeepsItsPartsFolderAndTheFolderItsSelection)
{
    // Like the helper of the test before, but with the part count as a parameter and the unit
    // index fixed at 1.
    auto unit = [&](uint8_t address, uint32_t ident, uint8_t count) {
        auto d = network->get_or_add_sub_device(336, address, device_class::control_gear);
        d->short_address = address;
        d->ident_low = ident;
        d->info_block[0] = count;
        d->set_valid(device_valid::part_count);
        d->features = 1;
        return d;
    };
    // Both devices announce two parts while only one unit of each is present. Their folders are
    // neighbours, so a selection that slipped would land on the second.
    auto colour = unit(3, 0x1234, 2);
    auto next = unit(4, 0x5678, 2);
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    const QModelIndex folder = model.find_parts_folder(colour->id);
    ASSERT_TRUE(folder.isValid());
    tree->setCurrentIndex(folder);

    colour->info_block[0] = 1;  // the read: one unit
    // The part count drops from 2 to 1 with the folder selected. Taking the folder away and adding
    // it again would make the view choose another current item, and a running read would go on
    // with the wrong device.
    tree->refresh();
    const QModelIndex still = model.find_parts_folder(colour->id);
    ASSERT_TRUE(still.isValid()) << "the lone unit stands in its folder";
    EXPECT_EQ(model.rowCount(still), 1);
    // Compared with a fresh lookup, so it proves that the current item is the folder itself and
    // not just something that leads to the same device.
    EXPECT_EQ(tree->currentIndex(), still) << "the folder keeps the selection";
    EXPECT_EQ(tree->get_selected_device(), colour);
    EXPECT_NE(tree->get_selected_device(), next);
    // A unit of a type without units is never put into a folder.
    add_gear(5, false);
    tree->refresh();
    EXPECT_FALSE(model.find_parts_folder(network->find_child_by_gear_address(5)->id).isValid());
}

TEST_F(DeviceTree, F5ReadsAgainAndASelectionByIdAlwaysLetsTheWaitingRunGoOn)
{
    auto gear = add_gear(4, false);
    gear->groups = 0b100;
    tree->refresh();
    int reads = 0;
    ASSERT_TRUE(tree->read_requested) << "the tree reaches the property view's Read by default";
    tree->read_requested = [&] { ++reads; };
    // Sends a key release straight to the tree and returns once it has been handled. The repeat
    // flag imitates a key that is held down, which delivers release events as well.
    auto release = [&](int key, bool repeat) {
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(tree.get(), &event);
    };
    release(Qt::Key_F5, false);
    release(Qt::Key_F5, true);
    release(Qt::Key_F4, false);
    EXPECT_EQ(reads, 1) << "one read per release of F5, none for a repeat or another key";

    device_tree_model& model = tree->tree_model();
    // The low byte of what is the kind of target and the bits above it the group number, so
    // gear_group | 2u << 8 means gear group 2. For groups the id is that of the network. The later
    // rows name a missing folder, an unknown id and an unknown kind.
    const struct {
        unsigned what;
        uint32_t id;
        QModelIndex expected;
    } cases[] = {
        {tree_select::device, gear->id, model.find_device_item(gear->id)},
        {tree_select::network, network->id, network_item()},
        {tree_select::gear_group | 2u << 8, network->id, folder(2)},
        {tree_select::control_group | 2u << 8, network->id, {}},
        {tree_select::device, 987654, {}},
        {9, gear->id, {}},
    };
    for (const auto& c : cases) {
        tree->setCurrentIndex(model.index(0, 0));
        const QModelIndex before = tree->currentIndex();
        // The flag belongs to the whole program and may still be up from the case before, so it is
        // cleared first.
        tree_selection_done() = false;
        tree->post_select_by_id(c.what, c.id);
        // The call may come from another thread, so it only posts the request. Nothing may have
        // happened until the event loop runs.
        EXPECT_FALSE(tree_selection_done()) << "handled on the tree's thread";
        QApplication::processEvents();
        // A target that is not found leaves the selection alone; it is not cleared.
        EXPECT_EQ(tree->currentIndex(), c.expected.isValid() ? c.expected : before) << c.what;
        // Kinds up to 4 raise the flag even if the target is missing. Whoever waits for the
        // selection must go on in that case too, or a run would hang on one device that has left
        // the tree. Kind 9 is not a request the tree knows, and the flag stays down.
        EXPECT_EQ(tree_selection_done().load(), (c.what & 0xFF) <= 4) << c.what;
    }
    // The flag falls again after 10 ms.
    tree_selection_done() = false;
    tree->select_by_id(tree_select::device, gear->id);
    EXPECT_TRUE(tree_selection_done());
    // Processes events in every round, since the flag is lowered from the event loop. The limit of
    // 2000 rounds turns a flag that never falls into a failure and not an endless wait.
    for (int i = 0; i < 2000 && tree_selection_done(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(tree_selection_done());
}

TEST_F(DeviceTree, ApplicationControllersTellMasterOrSlaveAndSlaveBridgesTheirSerial)
{
    // The role needs both a fitting type and a known controller cell: 426 and 477 qualify, 300
    // does not, and an empty cell gives no role. In these cases any value other than 0 reads as
    // master, 7 as well as 1.
    const struct {
        int type;
        std::optional<uint8_t> enabled;
        const char* expected;  // the text from the role on; null: no role
    } cases[] = {
        {426, 1, "(MASTER)(A5"}, {477, 0, "(SLAVE)(A5"}, {426, 7, "(MASTER)(A5"},
        {426, std::nullopt, nullptr}, {300, 1, nullptr},
    };
    for (const auto& c : cases) {
        auto d = network->get_or_add_sub_device(c.type, 5, device_class::dali2_control_device);
        d->short_address = 5;
        d->name = L"Koppler";
        auto settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        if (c.enabled) settings->parameters[BaseDALI2ControlDeviceSettings::application_controller_cell] = *c.enabled;
        d->settings = settings;
        // The text is worked out from the device alone, so no refresh or tree item is needed here.
        const QString text = QString::fromStdWString(device_tree_model::device_text(*d));
        if (c.expected)
            EXPECT_TRUE(text.mid(text.indexOf(QLatin1Char('('))).startsWith(QString::fromLatin1(c.expected)))
                << c.type << " " << text.toStdString();
        else
            EXPECT_FALSE(text.contains("MASTER") || text.contains("SLAVE")) << c.type << " " << text.toStdString();
        // The cases share address 5. Without the removal the next one would get this device back
        // with its old type.
        network->remove_sub_device(d, false);
    }

    // A slave bridge below a bridge shows its serial number; a master does not.
    auto& mode = tree_services().bridge_mode;
    const auto kept = mode;
    mode = [](const CDALIDevice& d) { return d.short_address == 9 ? 0 : 1; };
    auto master = network->get_or_add_sub_device(441, 8, device_class::control_gear);
    master->short_address = 8;
    // The slave is a child of the other bridge and not of the network, since the serial number is
    // shown for a slave below a bridge.
    auto slave = master->get_or_add_sub_device(441, 9, device_class::control_gear);
    slave->short_address = 9;
    slave->ident_low = 4711;
    std::wstring serial;
    // The expected number is asked from the device, so the test checks where it appears in the row
    // and not how it is formatted.
    slave->get_serial_number_text(serial, false);
    const std::wstring slave_text = device_tree_model::device_text(*slave);
    const std::wstring master_text = device_tree_model::device_text(*master);
    mode = kept;
    EXPECT_TRUE(slave_text.ends_with(L" (S/N:" + serial + L")")) << wstring_to_utf8(slave_text);
    EXPECT_EQ(master_text.find(L"S/N"), std::wstring::npos);
}

TEST_F(DeviceTree, TheBadgeHintExplainsTheBadgesWhileHelpHintsAreOn)
{
    auto bus_settings = std::make_shared<DALIBusSettings>();
    bus_settings->has_flash = 1;
    bus_settings->set_valid(bus_settings_valid::flash);
    network->settings = bus_settings;
    tree->resize(320, 200);
    tree->show();
    tree->refresh();
    tree->collapseAll();
    const QRect row = tree->visualRect(network_item());
    ASSERT_TRUE(row.isValid());
    // Eight pixels from the right edge is inside the area where the badges are drawn.
    const QPoint at(tree->viewport()->width() - 8, row.center().y());
    // Hides an old hint first, so its text cannot be mistaken for a new one. The event is then
    // sent directly, without waiting for a mouse to rest. Only an accepted event with a visible
    // hint counts; anything else gives an empty string.
    auto hint = [&] {
        QToolTip::showText(QPoint(), QString());  // hides at once
        QApplication::processEvents();
        QHelpEvent event(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &event);
        // The delegate takes the event only when it shows the badge hint.
        return event.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Both values are shared by the whole program, so they are remembered here and put back at the
    // end. The language is fixed because the hint is compared word for word.
    const int kept = settings().show_help_hints, language = tree_text_language();
    settings().show_help_hints = 1;
    tree_text_language() = 1;
    EXPECT_EQ(hint(), "Internal flash memory is available.");
    settings().show_help_hints = 0;
    EXPECT_EQ(hint(), "") << "no hint while help hints are off";
    settings().show_help_hints = kept;
    tree_text_language() = language;
    QToolTip::hideText();
    tree->hide();
}

namespace {

// Keeps the zero entries, so a comparison with the result covers the division of the menu too.
std::vector<int> commands_of(const std::vector<device_tree::menu_entry>& entries)
{
    std::vector<int> out;
    for (const auto& e : entries) out.push_back(e.command);
    return out;
}

bool offers(const std::vector<device_tree::menu_entry>& entries, int command)
{
    for (const auto& e : entries)
        if (e.command == command) return true;
    return false;
}

// Builds a display gateway, or its cloud variant, with its lines numbered from 0 in order. The
// gateway and all lines share one interface, which may be null. The result has the base type even
// for a cloud network, so a caller that needs the cloud fields has to cast it.
std::shared_ptr<KIRT_Websocket_DALI_Network> display_with_lines(size_t count, std::shared_ptr<BaseDALIBusInterface> bus,
                                                                bool cloud = false)
{
    std::shared_ptr<KIRT_Websocket_DALI_Network> display =
        cloud ? std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>() : std::make_shared<KIRT_Websocket_DALI_Network>();
    display->bus_interface = std::move(bus);
    for (size_t i = 0; i < count; ++i) {
        auto line = std::make_shared<KIRT_Websocket_Line>(static_cast<int>(i));
        line->name = L"Linie " + std::to_wstring(i);
        line->bus_interface = display->bus_interface;
        // Each line must know its container, because the tree finds the enclosing item through it
        // even if only the line was added to the document.
        line->set_parent(display);
        display->get_lines().push_back(line);
    }
    return display;
}

}  // namespace

TEST_F(DeviceTree, GatewayPlcAndWebsocketNetworksShowTheirLinesWithTheirOwnKinds)
{
    // A multi-line gateway whole, a cloud gateway whole, a PLC controller
    // with one bus, and the second line of a display gateway on its own.
    auto gateway = std::static_pointer_cast<DALIHollin>(make_hollin_network());
    gateway->set_name(L"Etage");
    gateway->bus_interface = bus;
    // The lines hold their interface themselves, so setting it on the gateway alone would leave
    // them without a connection.
    for (const auto& line : gateway->get_lines()) line->bus_interface = bus;
    const auto line2 = gateway->get_lines()[2];
    auto lamp = line2->get_or_add_sub_device(100, 4, device_class::control_gear);
    lamp->short_address = 4;
    lamp->groups = 1u << 1;
    auto cloud = std::static_pointer_cast<KIRT_Tavrish_Cloud_DALI_Network>(display_with_lines(2, bus, true));
    cloud->name = L"Cloud";
    cloud->first_text = "Werk Nord";
    cloud->second_text = "konto@example.org";
    auto plc = std::make_shared<PhoenixContactPLCNext>();
    plc->name = L"Steuerung";
    auto plc_bus = std::make_shared<PhoenixContactPLCNextBus>(0);
    plc_bus->name = L"Bus 1";
    plc_bus->set_parent(plc);
    plc->buses.push_back(plc_bus);
    // This display is never added to the document itself, only its second line is. The tree must
    // still show the container above that line.
    auto display = display_with_lines(3, nullptr);
    display->name = L"Anzeige";
    display->url = "10.0.0.7";
    const auto lone_line = display->get_lines()[1];
    // The order of this list is the order of the top-level rows 1 to 4, after the fixture's own
    // network in row 0. The table below depends on it.
    for (const std::shared_ptr<CDALINetwork>& n : std::vector<std::shared_ptr<CDALINetwork>>{gateway, cloud, plc, lone_line})
        doc.add_network(n);
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    ASSERT_EQ(model.rowCount(), 5);

    struct row {
        int kind;
        const char* text;
        int icon;
        uint32_t badges;
        int lines;
    };
    const row rows[] = {
        {tree_kind::network, "Halle", tree_icon::network, 0, 0},
        {tree_kind::gateway, "Etage", tree_icon::container, tree_badge::interface_connected, 4},
        {tree_kind::cloud, "Werk Nord (konto@example.org)", tree_icon::container, tree_badge::cloud_connected, 2},
        {tree_kind::plc, "Steuerung", tree_icon::container, 0, 1},
        // The display's line alone: its container carries no network id.
        {tree_kind::websocket, "Anzeige @ 10.0.0.7", tree_icon::container, 0, 1},
    };
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const QModelIndex top = model.index(r, 0);
        EXPECT_EQ(model.kind_of(top), rows[r].kind);
        EXPECT_EQ(top.data().toString(), QString::fromUtf8(rows[r].text));
        EXPECT_EQ(top.data(device_tree_model::icon_role).toInt(), rows[r].icon);
        // Only the two connection badges are compared. Other badges a row may carry are masked
        // out, so they do not disturb the table.
        EXPECT_EQ(top.data(device_tree_model::badges_role).toUInt() & (tree_badge::cloud_connected | tree_badge::interface_connected),
                  rows[r].badges);
        if (r > 0) EXPECT_EQ(model.rowCount(top), rows[r].lines);
    }
    // 0 instead of an id marks a container whose network is not in the document. Commands on the
    // item can tell from it that there is no network to act on.
    EXPECT_EQ(model.index(4, 0).data(device_tree_model::network_role).toUInt(), 0u);

    // Lines and buses stand under their containers as networks of their own.
    const QModelIndex line_item = model.find_network_item(line2->id);
    ASSERT_TRUE(line_item.isValid());
    EXPECT_EQ(model.kind_of(line_item), tree_kind::gateway_line);
    EXPECT_EQ(line_item.parent(), model.index(1, 0));
    EXPECT_EQ(line_item.data().toString(), "DALI (2)") << "an unnamed line: DALI and its number";
    EXPECT_EQ(model.kind_of(model.find_network_item(plc_bus->id)), tree_kind::plc_bus);
    EXPECT_EQ(model.kind_of(model.find_network_item(lone_line->id)), tree_kind::websocket_line);
    EXPECT_EQ(model.find_network_item(lone_line->id).data().toString(), "Linie 1");
    // The line's devices and group folders, and selection by id through it.
    EXPECT_TRUE(model.find_device_item(lamp->id).isValid());
    // The folder is looked up with the id of the line, not of the gateway: groups belong to a
    // single bus, and each line is one.
    EXPECT_TRUE(model.find_group_folder(line2->id, tree_kind::gear_group, 1).isValid());
    EXPECT_TRUE(tree->select_by_id(tree_select::network, line2->id));
    EXPECT_EQ(tree->get_selected_network(), line2);
    EXPECT_TRUE(tree->select_by_id(tree_select::device, lamp->id));
    // Selecting a device also decides the current network, which is the line that holds it and not
    // the gateway above.
    EXPECT_EQ(tree->get_selected_network(), line2);

    // Refreshing without change changes no row; an offline gateway marks
    // itself and its lines in place.
    const auto before = model.counts();
    tree->refresh();
    EXPECT_EQ(model.counts().data_changed, before.data_changed);
    gateway->set_offline(true);
    tree->refresh();
    // Offline is shown in the text of existing rows. Building them anew would close what the user
    // has opened and invalidate line_item, which is still used below.
    EXPECT_EQ(model.counts().rows_inserted, before.rows_inserted);
    EXPECT_TRUE(model.index(1, 0).data().toString().endsWith(":Offline"));
    EXPECT_EQ(line_item.data().toString(), "DALI (2):Offline");

    // A device moves onto a gateway's line; a PLC bus takes no drop.
    auto moved = add_gear(7, false);
    tree->refresh();
    // The same device is refused by one target and accepted by the other, so the refusal comes
    // from the PLC bus and not from the device.
    EXPECT_FALSE(tree->can_drop(moved->id, 0, -1, model.find_network_item(plc_bus->id)));
    ASSERT_TRUE(tree->can_drop(moved->id, 0, -1, line_item));
    tree->drop(moved->id, 0, -1, line_item, false);
    // Looks in both networks, because a move that only added the device to the line would leave it
    // in two places.
    EXPECT_TRUE(line2->get_immediate_sub_device_at_address(7, device_class::control_gear));
    EXPECT_FALSE(network->get_immediate_sub_device_at_address(7, device_class::control_gear));

    // Renaming: a line keeps its new name; a gateway keeps 29 bytes of it.
    EXPECT_EQ(line_item.data(Qt::EditRole).toString(), "DALI");
    // The editor starts with the stored name DALI, without the number the display adds. Otherwise
    // the number would become part of the name after the first edit.
    EXPECT_TRUE(model.setData(line_item, QStringLiteral("Flur")));
    EXPECT_EQ(line2->name, L"Flur");
    EXPECT_TRUE(model.flags(model.index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(2, 0)) & Qt::ItemIsEditable) << "cloud networks are not renamed";
    EXPECT_FALSE(model.flags(model.index(4, 0)) & Qt::ItemIsEditable) << "nor a container without its network";
    // The umlauts and ß take two bytes each in UTF-8, so bytes and characters differ. The cut
    // falls after "Große Halle mit Umkleiden un": 28 characters, 29 bytes.
    const std::wstring long_name = L"Große Halle mit Umkleiden und Büros";
    EXPECT_TRUE(model.setData(model.index(1, 0), QString::fromStdWString(long_name)));
    EXPECT_EQ(wstring_to_utf8(gateway->name).size(), 29u) << "an offline gateway is renamed in its settings";
    // rfind with position 0 tests for a prefix, so the shortened name must be the beginning of the
    // long one.
    EXPECT_EQ(long_name.rfind(gateway->name, 0), 0u);
}

TEST(TreeNetworkCommands, MenusBusCountsMonitorArgumentsAndGatewayNames)
{
    using facts = network_menu_facts;
    // The facts are given by position and the trailing ones may be left out. The menu is worked
    // out from them alone, without a tree, a document or a bus.
    struct menu_case {
        const char* what;
        facts f;
        std::vector<int> commands;
    };
    const menu_case cases[] = {
        {"plain bus", {tree_kind::network, node_kind::bus_network, 1}, {1, 0, 3, 0, 11}},
        {"bus of two with flash, debug and monitor",
         {tree_kind::network, node_kind::bus_network, 2, false, true, true, true, false, true},
         {1, 0, 3, 16, 0, 20, 12, 0, 21, 0, 22, 11}},
        {"virtual bus: no monitor", {tree_kind::network, node_kind::virtual_bus_network, 1, false, false, false, true},
         {1, 0, 3, 0, 11}},
        {"offline multi-module PLC", {tree_kind::network, node_kind::plc_multi_module_network, 1, true}, {1, 0, 3, 0, 14, 11}},
        {"gateway", {tree_kind::gateway, node_kind::multi_line_gateway, 4}, {1, 15, 0, 14, 13, 0, 11}},
        {"gateway with groups", {tree_kind::gateway, node_kind::multi_line_gateway, 4, false, false, false, false, true},
         {1, 15, 0, 14, 13, 0, 5, 0, 11}},
        {"line of one bus", {tree_kind::gateway_line, node_kind::gateway_line, 1}, {1, 0, 3}},
        {"PLC bus of two", {tree_kind::plc_bus, node_kind::plc_bus, 2}, {1, 0, 3, 0, 12}},
        {"PLC controller", {tree_kind::plc, node_kind::plc_network, 1}, {1, 0, 11}},
        {"cloud with monitor", {tree_kind::cloud, node_kind::kirt_cloud_network, 2, false, false, false, true}, {14, 13, 22, 11}},
        {"websocket line", {tree_kind::websocket_line, node_kind::kirt_websocket_line, 3, false, false, false, true},
         {1, 0, 3, 0, 12, 0, 22}},
        {"group folder: none", {tree_kind::gear_group, 0, 3}, {}},
    };
    // Command 12 appears for buses and lines where the count is 2 or more, as with the websocket
    // line and 3, and is missing for a single bus. The virtual bus has the monitor fact set and
    // still gets no 22, so the kind of node overrules the fact.
    for (const menu_case& c : cases) EXPECT_EQ(network_menu_commands(c.f), c.commands) << c.what;

    auto server = std::make_shared<Braxmoor>();
    auto gateway = make_hollin_network();
    // The interface has no open port. That is enough here, as the arguments depend on the kind of
    // interface and the number of lines.
    auto display = display_with_lines(3, server);
    auto plc = std::make_shared<PhoenixContactPLCNext>();
    plc->buses.push_back(std::make_shared<PhoenixContactPLCNextBus>(0));
    plc->buses.push_back(std::make_shared<PhoenixContactPLCNextBus>(1));
    auto plain = std::make_shared<CDALINetwork>();
    // Containers count with their lines or buses and not as one: 4 for the gateway, 3 for the
    // display, 2 for the PLC and 1 for the plain network, 10 in all.
    EXPECT_EQ(document_bus_count({gateway, display, plc, plain}), 4 + 3 + 2 + 1);

    // The monitor: all three lines of a display gateway, or one line's bit.
    EXPECT_EQ(monitor_arguments(*display), (std::vector<std::string>{"-i", "0", "-b", "7"}));
    // The value after -b is a mask with one bit per line. Line index 1 gives 1 << 1 = 2, and three
    // lines together give 1 + 2 + 4 = 7. A network without a bus-server interface gets no mask.
    EXPECT_EQ(monitor_arguments(*display->get_lines()[1]), (std::vector<std::string>{"-i", "0", "-b", "2"}));
    EXPECT_EQ(monitor_arguments(*plain), (std::vector<std::string>{"-i", "0"}));

    // 29 bytes, never half a character.
    EXPECT_EQ(gateway_name_bytes(L"Halle"), "Halle");
    EXPECT_EQ(gateway_name_bytes(std::wstring(40, L'x')).size(), 29u);
    const std::string umlauts = gateway_name_bytes(std::wstring(20, L'ä'));
    // Twenty letters would take 40 bytes. A cut at 29 would fall into the middle of the fifteenth,
    // so it moves back to 14 whole letters, 28 bytes. Converting back shows that nothing was
    // damaged.
    EXPECT_EQ(umlauts.size(), 28u);
    EXPECT_EQ(utf8_to_wstring(umlauts), std::wstring(14, L'ä'));
    // No reconnect without a bus-server interface.
    EXPECT_FALSE(reconnect_network(*plain));
}

TEST_F(DeviceTree, BusItemMenusAndTheMonitorStartedFromTheRegistryEntry)
{
    // Created without opening a port, so the menus can be checked for a bus-server interface that
    // is not connected.
    auto server = std::make_shared<Braxmoor>();
    auto display = display_with_lines(2, server);
    display->name = L"Anzeige";
    doc.add_network(display);
    auto gateway = make_hollin_network();
    doc.add_network(gateway);
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    const QModelIndex display_item = model.find_network_item(display->id);
    const QModelIndex gateway_item = model.find_network_item(gateway->id);
    // Bus count 1 + 2 + 4: the change-bus entry is offered on lines.
    EXPECT_EQ(tree->get_item_owner_device(model.find_network_item(display->get_lines()[0]->id)), display->get_lines()[0]);
    EXPECT_EQ(tree->get_item_owner_device(display_item), display);
    EXPECT_EQ(tree->get_item_owner_device(QModelIndex()), nullptr);
    const auto line_menu = tree->menu_entries(model.find_network_item(display->get_lines()[0]->id));
    // The count is taken over the document and not over the one gateway, because a device can be
    // moved to any of its buses.
    EXPECT_TRUE(offers(line_menu, tree_command::change_bus));
    EXPECT_TRUE(offers(line_menu, tree_command::new_group));
    EXPECT_FALSE(offers(line_menu, tree_command::open_monitor)) << "the interface has no port open";
    const auto gateway_menu = tree->menu_entries(gateway_item);
    EXPECT_TRUE(offers(gateway_menu, tree_command::set_instance));
    EXPECT_TRUE(offers(gateway_menu, tree_command::reconnect));
    EXPECT_TRUE(offers(gateway_menu, tree_command::connect_to));
    // A display gateway has no rename entry, unlike the multi-line gateway. The complete list is
    // compared to make sure of that.
    EXPECT_EQ(commands_of(tree->menu_entries(display_item)),
              (std::vector<int>{tree_command::reconnect, tree_command::connect_to, tree_command::close}));
    // A cancelled selection changes nothing and says nothing.
    tree->choose_interface = [] { return std::shared_ptr<Braxmoor>(); };
    // An empty pointer is what a cancelled selection returns. It must be treated as a decision of
    // the user, not as an error worth a message.
    tree->run_command(tree_command::connect_to, gateway_item);
    EXPECT_TRUE(model.find_network_item(gateway->id).isValid());
    EXPECT_TRUE(messages.empty());
    tree->choose_interface = nullptr;
    EXPECT_FALSE(offers(tree->menu_entries(gateway_item), tree_command::connect_to)) << "without the selection not offered";

    // The monitor is started from its registry entry with the network's port.
    std::vector<std::string> started;
    // Records the command line instead of starting a program, and reports success.
    tree->start_monitor = [&](const std::vector<std::string>& arguments) {
        started = arguments;
        return true;
    };
    using namespace platform;
    fs::create_directories(fs::path(getenv("XDG_CONFIG_HOME")) / "tavrish" / "registry");
    // Removes the entry first, so a key left by an earlier run cannot make the case without an
    // entry pass or fail by accident.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tavrish\\DALI-Pelnaro");
    tree->run_command(tree_command::open_monitor, display_item);
    EXPECT_TRUE(started.empty()) << "no entry: nothing started, nothing said";
    EXPECT_TRUE(messages.empty());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tavrish\\DALI-Pelnaro", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring path = L"/opt/monitor/DALI-Pelnaro";
    // A REG_SZ value is stored with its closing zero and measured in bytes, hence size() + 1 times
    // the size of wchar_t. The path has 25 characters, so with four-byte wchar_t that is 26 * 4 =
    // 104 bytes.
    RegSetValueExW(key, L"FullPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    tree->run_command(tree_command::open_monitor, display_item);
    // The program path from the entry comes first, followed by the network's arguments. Both lines
    // of the display are meant, so the mask is 1 + 2 = 3.
    EXPECT_EQ(started, (std::vector<std::string>{"/opt/monitor/DALI-Pelnaro", "-i", "0", "-b", "3"}));
    // Now the entry exists but the start fails. Unlike the missing entry, this is something the
    // user has to be told.
    tree->start_monitor = [](const std::vector<std::string>&) { return false; };
    tree->run_command(tree_command::open_monitor, display_item);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Unable to start DALI-Pelnaro!");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tavrish\\DALI-Pelnaro");

    // After an interface update (thread message 1165 to the application)
    // the current network closes without a question: a line takes its
    // gateway with it.
    const int asked_before = questions;
    // The current item is only a line. The close has to go up to its gateway, because a line
    // cannot stay open without the interface it shares.
    tree->setCurrentIndex(model.find_network_item(display->get_lines()[1]->id));
    app_ui ui;
    // Connects the application's message to the fixture's tree, as the main window does for its
    // own. It has to be in place before the message is handled.
    ui.close_current_network = [this] { return tree->close_current_network(); };
    bool start_options = false;
    ui.show_offline_start_options = [&](bool show) { start_options = show; };
    application_messages application(doc, ui);
    platform::MSG message;
    message.message = network_tree_message;
    EXPECT_TRUE(application.handle(message));
    EXPECT_EQ(questions, asked_before);
    // The offline options are meant for an empty document. The gateway and the fixture's network
    // are still there, so they must not be shown.
    EXPECT_FALSE(start_options) << "the gateway network is still open";
    EXPECT_FALSE(model.find_network_item(display->id).isValid());
    // Checked in the document too, because a network that vanished only from the tree would come
    // back with the next refresh.
    EXPECT_FALSE(doc.list.find_network_by_id(display->id));

    // Close asks, then the container and its lines leave the tree.
    answer = true;
    tree->run_command(tree_command::close, gateway_item);
    EXPECT_FALSE(model.find_network_item(gateway->id).isValid());
    // The lines are networks in their own right, so the test makes sure that none stays behind
    // when its container goes.
    EXPECT_FALSE(model.find_network_item(std::static_pointer_cast<DALIHollin>(gateway)->get_lines()[0]->id).isValid());
}

TEST_F(DeviceTree, AControlDeviceAndItsGroupAreSentIdentifyTwiceAndIdentify)
{
    // Filled by make_sim_control_device with a probe into the simulated device. It tells whether
    // the device itself is identifying, independent of the frames that were counted.
    std::function<bool()> identifying;
    bus->add_device(make_sim_control_device(7, 1u << 4, identifying));
    auto control = network->get_or_add_sub_device(1, 7, device_class::dali2_control_device);
    control->short_address = 7;
    control->groups = 1u << 4;
    tree->refresh();
    device_tree_model& model = tree->tree_model();

    struct target {
        const char* what;
        QModelIndex item;
        // The first byte is the address: 2*7+1 = 0x0F for device 7, and 0x80 | 4<<1 | 1 = 0x89 for
        // group 4. The rest of the frame is the same for both.
        uint32_t identify;
    };
    const target targets[] = {
        {"the device", model.find_device_item(control->id), 0x0FFE00},
        {"its control-device group", model.find_group_folder(network->id, tree_kind::control_group, 4), 0x89FE00},
    };
    for (const target& t : targets) {
        SCOPED_TRACE(t.what);
        ASSERT_TRUE(t.item.isValid());
        tree->setCurrentIndex(t.item);
        tree->set_localize_mode(true);
        EXPECT_EQ(listener->count(953, t.identify), 1u) << "IDENTIFY DEVICE once on the send path...";
        EXPECT_EQ(listener->count_twice(953, t.identify), 1u) << "...for the interface to send twice";
        // The device obeys a configuration instruction only if it arrives twice. Were the
        // send-twice mark missing, the frame would be on the bus and nothing would happen.
        EXPECT_TRUE(identifying()) << "the device takes the configuration instruction";
        tree->set_localize_mode(false);
        // Checked within the loop, so the second target starts with a device that has stopped.
        // Otherwise its success could be a remnant of the first.
        EXPECT_FALSE(identifying()) << "TERMINATE ends the identification";
    }
    // The 9 s repeat sends the same frame.
    EXPECT_TRUE(localize_frames::identify(0x0F).send_twice);
}

TEST_F(DeviceTree, KorrelDevicesAndLinesAreLocalizedWithTheirOwnFrames)
{
    auto korrel = network->get_or_add_sub_device(2, 4, 5);
    // The device is of class 5. The class becomes the top byte of its frames and the address byte
    // is 2*4 = 8 without the low bit, so the start is 0x050845 and the stop 0x050846.
    korrel->short_address = 4;
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    tree->setCurrentIndex(model.find_device_item(korrel->id));
    tree->set_localize_mode(true);
    EXPECT_EQ(listener->count(952, 5u << 16 | 8u << 8 | 69), 1u) << "KORREL START to 2A in the device's class";
    tree->set_localize_mode(false);
    EXPECT_EQ(listener->count(952, 5u << 16 | 8u << 8 | 70), 1u) << "KORREL STOP";

    // Types 5..7 identify as class 4.
    auto detector = network->get_or_add_sub_device(6, 9, 4);
    // For address 9 the address byte is 18, which makes the start frame 0x041245.
    detector->short_address = 9;
    tree->refresh();
    tree->setCurrentIndex(model.find_device_item(detector->id));
    tree->set_localize_mode(true);
    EXPECT_EQ(listener->count(952, 4u << 16 | 18u << 8 | 69), 1u);
    tree->set_localize_mode(false);

    // DALI-Reset of a Korrel device: RESET in its class, to its own address.
    tree->run_command(tree_command::dali_reset, model.find_device_item(korrel->id));
    // The same class and address bytes with RESET, 32, as the last: 0x050820. The gear form with
    // 2*4+1 would not be understood by this device.
    EXPECT_EQ(listener->count(952, 5u << 16 | 8u << 8 | 32), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DeviceTree, AReadAllRunSelectsEachDeviceItReadsAndTheExportWaitsForUnsavedChanges)
{
    auto first = add_gear(1, false);
    auto second = add_gear(2, false);
    // The view is made through the program's hook and not directly, because the dialog finds the
    // main tree by that way. The fixture's own tree would not be followed.
    std::unique_ptr<device_tree_view> view = device_tree_view_hooks().make_tree(doc, nullptr);
    auto* shown = dynamic_cast<device_tree*>(view.get());
    ASSERT_TRUE(shown);
    shown->refresh();
    std::vector<uint32_t> selected_while_read;
    bool offline_during_select = false;
    // Collects whether the program was marked offline during any selection change. The page that
    // opens would otherwise start a read of its own while the run is reading the same device.
    shown->selection_changed = [&] { offline_during_select = offline_during_select || work_offline.load(); };
    // Takes the place of the actual read and notes which device was selected at that moment, 0 for
    // none. It tests view first, because the tree is destroyed before the second run and shown
    // would then point to nothing.
    bus_read_all_dialog dialog(network, {network}, nullptr, [&](const std::shared_ptr<CDALIDevice>&, bool) {
        const auto device = view ? shown->get_selected_device() : nullptr;
        selected_while_read.push_back(device ? device->id : 0);
        return 1;
    });
    dialog.start();
    // The two ids in this order prove that the selection moves before each read and not after it.
    EXPECT_EQ(selected_while_read, (std::vector<uint32_t>{first->id, second->id}));
    EXPECT_TRUE(offline_during_select) << "the page that comes up does not read by itself";
    view.reset();
    // Without the main tree the run reads all the same.
    selected_while_read.clear();
    dialog.start();
    EXPECT_EQ(selected_while_read.size(), 2u);

    // A page with unsaved changes for the device keeps its settings from export.
    first->settings = std::make_shared<BaseClass0_DeviceSettings>();
    // Marks all settings as read, so the export has no reason to refuse other than the unsaved
    // page.
    first->settings->validity.set();
    tree->refresh();
    int asked = 0;
    // Counts how often a file is asked for and then cancels, so nothing is written.
    tree->choose_settings_file = [&](bool) -> std::optional<fs::path> {
        ++asked;
        return std::nullopt;
    };
    tree_command_hooks().page_has_unsaved_changes = [&](const CDALIDevice& d) { return d.id == first->id; };
    tree->run_command(tree_command::export_settings, tree->tree_model().find_device_item(first->id));
    // The check for unsaved changes comes before the file dialog. Otherwise the user would choose
    // a file only to be refused afterwards.
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"unsaved changes"), std::wstring::npos);
    tree_command_hooks() = {};
    tree->run_command(tree_command::export_settings, tree->tree_model().find_device_item(first->id));
    // With the hook gone the same command reaches the file dialog, so the refusal above was due to
    // the unsaved changes alone.
    EXPECT_EQ(asked, 1);
}

TEST(TreeDialogHelpers, TabsKeepTheirMarksAndSelectionAndARadioGroupChecksOne)
{
    test_app();
    QTabBar tabs;
    using tree_util::tab_item;
    // The first two items share their first number and differ in the rest, so finding a tab again
    // has to compare the whole item.
    const std::vector<tab_item> first = {{1, L"Allgemein", 0, -1}, {1, L"Szenen", 1, 3}, {2, L"Gruppen", 0, -1}};
    tree_util::update_tab_items(&tabs, first);
    ASSERT_EQ(tabs.count(), 3);
    tab_item read;
    ASSERT_TRUE(tree_util::get_tab_item(&tabs, 1, read));
    EXPECT_EQ(read, first[1]);
    EXPECT_EQ(tree_util::select_tab_by_data(&tabs, first[2], 0), 2);
    EXPECT_TRUE(tree_util::mark_tab_modified(&tabs, 2, true));
    // Tab 2 is selected at this point, so it is marked a second time by another route. The mark
    // must not be added twice, as in "**Gruppen".
    tree_util::mark_selected_tab_modified(&tabs, true);
    EXPECT_EQ(tabs.tabText(2), "*Gruppen") << "marked once";

    // The same tabs again keep the mark and the selection; fewer tabs start
    // over and select by item data, else the first.
    tree_util::update_tab_items(&tabs, first);
    EXPECT_EQ(tabs.tabText(2), "*Gruppen");
    EXPECT_EQ(tree_util::get_selected_tab_item(&tabs, read), 2);
    // Other tabs mean a new start: the mark is gone, and the item that was selected at index 2 is
    // found again at index 0.
    tree_util::update_tab_items(&tabs, {first[2], first[0]});
    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(tabs.tabText(0), "Gruppen");
    tree_util::update_tab_items(&tabs, {first[0]});
    // The item searched for is no longer there, so the last argument decides, index 0.
    EXPECT_EQ(tree_util::select_tab_by_data(&tabs, first[2], 0), 0) << "the fallback";
    EXPECT_FALSE(tree_util::mark_tab_modified(&tabs, 5, true));

    QWidget dialog;
    // The id lists of these helpers end with 0, so no length is passed. The controls are found by
    // their dlg_item_id property, which is why it is set on each.
    const int ids[] = {501, 502, 503, 0};
    for (int id : {501, 502, 503}) {
        auto* radio = new QRadioButton(&dialog);
        radio->setProperty("dlg_item_id", id);
    }
    int id = 0;
    // With nothing checked both the result and the id are -1. Index 0 would be wrong, since it
    // stands for the first button.
    EXPECT_EQ(tree_util::get_radio_group_check(&dialog, &id, ids), -1);
    EXPECT_EQ(id, -1);
    tree_util::set_radio_group_check(&dialog, 1, ids);
    EXPECT_EQ(tree_util::get_radio_group_check(&dialog, &id, ids), 1);
    EXPECT_EQ(id, 502);
    // Qt does not let the checked button of an exclusive group be unchecked directly, so clearing
    // the group takes more than setChecked(false).
    tree_util::set_radio_group_check(&dialog, -1, ids);
    EXPECT_EQ(tree_util::get_radio_group_check(&dialog, &id, ids, 3), -1) << "an exclusive group is cleared too";

    // Placing: the group's corner on the point, a stack, controls after labels.
    auto* label_a = new QLabel("Name:", &dialog);
    auto* label_b = new QLabel("Adresse lang:", &dialog);
    auto* edit_a = new QLineEdit(&dialog);
    auto* edit_b = new QLineEdit(&dialog);
    const std::pair<QWidget*, int> placed[] = {{label_a, 601}, {label_b, 602}, {edit_a, 603}, {edit_b, 604}};
    for (const auto& [w, wid] : placed) w->setProperty("dlg_item_id", wid);
    // The labels end at x = 10 + 40 = 50 and 30 + 90 = 120. With the gap of 6 both fields start at
    // 126. Each is centred on its label: 40 + 10 - 15 = 35 for the first and 70 + 12 - 15 = 67 for
    // the second.
    label_a->setGeometry(10, 40, 40, 20);
    label_b->setGeometry(30, 70, 90, 24);
    edit_a->setGeometry(0, 0, 100, 30);
    edit_b->setGeometry(0, 0, 100, 30);
    const int labels[] = {601, 602, 0}, edits[] = {603, 604, 0}, missing[] = {601, 999, 0};
    EXPECT_EQ(tree_util::align_controls_after_labels(&dialog, labels, edits, 6), 24);
    EXPECT_EQ(edit_a->pos(), QPoint(126, 35)) << "right of the widest label, centred on its own";
    EXPECT_EQ(edit_b->pos(), QPoint(126, 67));
    EXPECT_EQ(tree_util::move_control_group(&dialog, labels, QPoint(0, 0)), 0);
    // The group's corner is at (10, 40), the smallest x and y of its members. Moving it to (0, 0)
    // shifts each by (-10, -40), so the second label goes from (30, 70) to (20, 30) and the layout
    // is kept.
    EXPECT_EQ(label_a->pos(), QPoint(0, 0));
    EXPECT_EQ(label_b->pos(), QPoint(20, 30));
    // Id 999 does not exist. All controls have to be found before the first is moved, or a wrong
    // id would leave a group half shifted.
    EXPECT_EQ(tree_util::move_control_group(&dialog, missing, QPoint(50, 50)), -1);
    EXPECT_EQ(label_a->pos(), QPoint(0, 0)) << "nothing moved";
    // From 100 the first field of height 30 and the gap of 4 lead to 134 for the second, and the
    // same again gives 168, where a further control would go. The x positions stay as they are.
    int y = 100;
    EXPECT_EQ(tree_util::stack_controls_vertically(&dialog, edits, y, 4), 168);
    EXPECT_EQ(edit_b->pos(), QPoint(126, 134));

    // Without a widget there is no font to measure with, so the size is empty and the call does
    // not fail.
    EXPECT_EQ(tree_util::get_text_extent(L"|Qjf|", nullptr), QSize(0, 0));
    const QSize size = tree_util::get_text_extent(L"|Qjf|", &dialog);
    EXPECT_GT(size.width(), 0);
    EXPECT_GT(size.height(), 0);
}

TEST_F(DeviceTree, AddOfflineDeviceIsOfferedOnABusAndOpensTheProgramsDialogForIt)
{
    // The hook belongs to the whole program and is replaced twice below, by the test and by the
    // main window. It is put back at the end.
    const auto saved = device_tree_view_hooks().add_offline_device;
    auto other = std::make_shared<CDALINetwork>();
    other->name = L"Keller";
    doc.add_network(other);
    auto gear = add_gear(2, false);
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    // The selection starts in the first network, so that a dialog for the selected network would
    // be wrong unless the command first moves to the menu's item.
    tree->setCurrentIndex(model.find_device_item(gear->id));

    // Without the program's dialog the entry is not offered.
    device_tree_view_hooks().add_offline_device = nullptr;
    EXPECT_FALSE(offers(tree->menu_entries(network_item()), tree_command::add_offline_device));
    QWidget* asked_by = nullptr;
    std::shared_ptr<CDALINetwork> selected;
    device_tree_view_hooks().add_offline_device = [&](QWidget* window) {
        asked_by = window;
        // Noted inside the hook, because what counts is the selection at the moment the dialog
        // would open.
        selected = tree->get_selected_network();
    };
    const QModelIndex other_item = model.find_network_item(other->id);
    EXPECT_TRUE(offers(tree->menu_entries(other_item), tree_command::add_offline_device));
    tree->run_command(tree_command::add_offline_device, other_item);
    EXPECT_EQ(asked_by, tree->window());
    EXPECT_EQ(selected, other) << "the dialog is for the network of the menu's item";

    // The main window fills it with its dialog for the selected network.
    {
        app_ui ui;
        ui.post = [](std::chrono::milliseconds delay, std::function<void()> fn) {
            QTimer::singleShot(delay, qApp, std::move(fn));
        };
        application_messages application(doc, ui);
        update_checker updates;
        presdan_main_window window(doc, application, &updates);
        window.rebuild_tree();
        auto* shown = window.findChild<device_tree*>("device_tree");
        ASSERT_TRUE(shown);
        const QModelIndex item = shown->tree_model().find_network_item(other->id);
        ASSERT_TRUE(offers(shown->menu_entries(item), tree_command::add_offline_device));
        // The dialog is modal, so run_command does not return until it is closed. The timer fires
        // in the dialog's own event loop, notes its name and rejects it. It has to be started
        // before the command, or the test would wait for ever.
        QString opened;
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->objectName();
                dialog->reject();
            }
        });
        probe.start();
        shown->run_command(tree_command::add_offline_device, item);
        probe.stop();
        EXPECT_EQ(opened, "offline_devices_dialog");
        // The window's own tree must have moved to the network of the item, just as the fixture's
        // tree did above.
        EXPECT_EQ(shown->get_selected_network(), other);
    }
    // The hook set by the test captures local variables, so it must not survive this function.
    device_tree_view_hooks().add_offline_device = saved;
}

TEST_F(DeviceTree, NewNetworksStayClosedButGatewaysPlcControllersAndDisplayGatewaysOpen)
{
    auto gateway = std::static_pointer_cast<DALIHollin>(make_hollin_network());
    auto plc = std::make_shared<PhoenixContactPLCNext>();
    auto plc_bus = std::make_shared<PhoenixContactPLCNextBus>(0);
    plc_bus->set_parent(plc);
    plc->buses.push_back(plc_bus);
    auto display = display_with_lines(2, nullptr);
    // The cloud network is a container like the display, yet it is expected to stay closed. The
    // cases keep the two apart although one class derives from the other.
    auto cloud = display_with_lines(2, bus, true);
    auto cellar = std::make_shared<CDALINetwork>();
    cellar->name = L"Keller";
    for (const std::shared_ptr<CDALINetwork>& n : std::vector<std::shared_ptr<CDALINetwork>>{gateway, plc, display, cloud, cellar})
        doc.add_network(n);
    // The fixture's network and the cellar get a device each, because an item without children has
    // nothing to open.
    add_gear(1, false);
    cellar->get_or_add_sub_device(100, 2, device_class::control_gear)->short_address = 2;

    // The first refresh of an empty tree: the first root item is selected
    // and open, beside it only the three container kinds.
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    struct expected_row {
        std::shared_ptr<CDALINetwork> network;
        bool open;
    };
    const expected_row rows[] = {{network, true}, {gateway, true}, {plc, true}, {display, true}, {cloud, false}, {cellar, false}};
    for (const expected_row& r : rows) {
        const QModelIndex item = model.find_network_item(r.network->id);
        ASSERT_TRUE(item.isValid());
        EXPECT_EQ(tree->isExpanded(item), r.open) << item.data().toString().toStdString();
    }
    EXPECT_EQ(tree->currentIndex(), network_item());
    // Opening goes one level deep: the gateway shows its lines, but not what is on each of them.
    EXPECT_FALSE(tree->isExpanded(model.find_network_item(gateway->get_lines()[0]->id))) << "a gateway's lines stay closed";

    // What the user opened stays open; a network that comes later is closed.
    tree->expand(model.find_network_item(cellar->id));
    // The cellar has been opened by hand just before. The network that is added now is the only
    // new one, so the refresh must apply the start rule to it alone.
    auto roof = std::make_shared<CDALINetwork>();
    roof->name = L"Dach";
    roof->get_or_add_sub_device(100, 3, device_class::control_gear)->short_address = 3;
    doc.add_network(roof);
    tree->refresh();
    EXPECT_TRUE(tree->isExpanded(model.find_network_item(cellar->id)));
    EXPECT_FALSE(tree->isExpanded(model.find_network_item(roof->id)));
    EXPECT_EQ(tree->currentIndex(), network_item()) << "the selection stays";
}

TEST_F(DeviceTree, AGroupMemberMovedToAnotherNetworkLeavesTheGroupOnItsOldBus)
{
    SimDALIBallast* sim = nullptr;
    auto gear = add_gear(3, true, &sim);
    auto silent = add_gear(9, false);
    // Only the model knows this membership, as nothing answers at address 9. It also gives group 4
    // its folder, the target of the first drop.
    silent->groups = 1u << 4;
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    tree->drop(gear->id, 0, -1, folder(4), false);
    ASSERT_EQ(sim->groups, 1u << 4);
    // Each network gets a simulated bus of its own, so a frame sent to the wrong bus cannot reach
    // the gear on the old one.
    auto add_network = [&](const wchar_t* name) {
        auto n = std::make_shared<CDALINetwork>();
        n->name = name;
        auto b = std::make_shared<DALISimBus>();
        b->slow_mode = false;
        n->set_bus_interface(b);
        n->type = CDALIPresdanDoc::virtual_network_type;
        doc.add_network(n);
        return n;
    };
    auto cellar = add_network(L"Keller");
    auto roof = add_network(L"Dach");
    tree->refresh();

    // A copy (Ctrl) keeps the membership on the old bus and in the copy.
    tree->drop(gear->id, tree_kind::gear_group, 4, model.find_network_item(cellar->id), true);
    EXPECT_EQ(sim->groups, 1u << 4);
    // The copy is found in the new network under the same address. The membership is checked there
    // too, because copying has to carry it along.
    const auto copied = cellar->get_immediate_sub_device_at_address(3, device_class::control_gear);
    ASSERT_TRUE(copied);
    EXPECT_EQ(device_group_mask(*copied), 1u << 4);

    // A move ends it on the device first; the moved configuration is not a member.
    tree->drop(gear->id, tree_kind::gear_group, 4, model.find_network_item(roof->id), false);
    // The gear can be reached only through its old bus. Once the configuration has moved, nobody
    // would clear the bit there, so leaving the group has to come before the move.
    EXPECT_EQ(sim->groups, 0u) << "the device on the old bus left the group";
    const auto moved = roof->get_immediate_sub_device_at_address(3, device_class::control_gear);
    ASSERT_TRUE(moved);
    EXPECT_EQ(device_group_mask(*moved), 0u);
    EXPECT_FALSE(network->get_immediate_sub_device_at_address(3, device_class::control_gear));
    // Group numbers count per network, so group 4 over there is a different group. Taking the mask
    // along would make the device a member without anyone having asked for it.
    EXPECT_FALSE(model.find_device_item_in_group(moved->id, tree_kind::gear_group, 4).isValid());
    EXPECT_TRUE(messages.empty());

    // A member whose old bus does not let it go stays where it is.
    ASSERT_TRUE(model.find_device_item_in_group(silent->id, tree_kind::gear_group, 4).isValid());
    tree->drop(silent->id, tree_kind::gear_group, 4, model.find_network_item(roof->id), false);
    // The silent gear cannot confirm that it left the group, so the move is given up before
    // anything is changed. Model, address and mask stay together in the old network.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(network->get_immediate_sub_device_at_address(9, device_class::control_gear), silent);
    EXPECT_FALSE(roof->get_immediate_sub_device_at_address(9, device_class::control_gear));
    EXPECT_EQ(silent->groups, 1u << 4);
}

// Korrel switch devices join gear groups: with the enhanced group commands
// of their class (feature 67) or at the gear address their settings give
// them; without either nothing could hold the membership and the drop is
// refused. Other Korrel devices never join a group.
TEST_F(DeviceTree, KorrelSwitchDevicesJoinGearGroupsWhereTheirGroupsCanBeWritten)
{
    auto& adapters = adapter_services();
    const auto saved_feature = adapters.device_supports_feature;
    const auto saved_gear_address = tree_services().settings_gear_address;
    // Puts the shared services back when the test ends, also when an ASSERT leaves the function
    // early. The replaced hooks capture local variables by reference, so they must not remain
    // installed.
    struct restore {
        std::function<void()> f;
        ~restore() { f(); }
    } restored{[&] {
        adapters.device_supports_feature = saved_feature;
        tree_services().settings_gear_address = saved_gear_address;
    }};
    // The two ways of writing groups start switched off. The hooks below read these variables at
    // each call, so the test can turn one or the other on without new hooks.
    bool enhanced = false;
    int gear_address = -1;
    adapters.device_supports_feature = [&](const CDALIDevice& d, int feature) {
        return feature == 67 && d.device_class == 6 && enhanced;
    };
    tree_services().settings_gear_address = [&](const CDALIDevice& d) { return d.device_class == 6 ? gear_address : -1; };

    auto sim = std::make_unique<sim_korrel_switch>(5);
    // The bus owns the device after the next line. The pointer is kept to read what the device has
    // stored and how often it was told.
    sim_korrel_switch* korrel = sim.get();
    bus->add_device(std::move(sim));
    const auto make_switch = [&](int cls, int type, uint8_t address) {
        auto d = network->get_or_add_sub_device(type, address, cls);
        d->short_address = address;
        d->variant_word = 0x1;
        d->name = L"Taster " + std::to_wstring(address);
        return d;
    };
    const device_ptr button = make_switch(6, 1, 5);
    const device_ptr panel = make_switch(5, 4, 6);  // a Korrel device of another kind
    SimDALIBallast* part = nullptr;
    add_gear(12, true, &part);  // answers for a switch at its gear address
    // Marking the groups as in use gives them folders at the refresh although no device is a
    // member, so there are empty targets.
    for (int g : {2, 3, 7}) network->set_group_in_use(g, 1);
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    const QModelIndex control_folder = model.find_group_folder(network->id, tree_kind::control_group, 0);

    // Neither way: refused, nothing sent.
    const size_t before = listener->total();
    EXPECT_FALSE(tree->can_drop(button->id, tree_kind::device, -1, folder(2)));
    // drop is called although can_drop has said no. It must check for itself and not rely on the
    // caller having asked.
    tree->drop(button->id, tree_kind::device, -1, folder(2), false);
    EXPECT_EQ(listener->total(), before);
    EXPECT_EQ(korrel->groups, 0u);

    // The enhanced group commands: the byte that changes, sent twice.
    enhanced = true;
    ASSERT_TRUE(tree->can_drop(button->id, tree_kind::device, -1, folder(2)));
    // The folder for control devices may not exist, as nothing here creates it, so the check is
    // made only if it does.
    if (control_folder.isValid()) EXPECT_FALSE(tree->can_drop(button->id, tree_kind::device, -1, control_folder));
    tree->drop(button->id, tree_kind::device, -1, folder(2), false);
    EXPECT_EQ(korrel->groups, 1u << 2);
    // The membership is written in two bytes. Group 2 gives 0x0004, so the high byte stays 0 and
    // is not sent, which saves a write.
    EXPECT_EQ(korrel->stores, 1) << "only the low byte changed";
    // A store command that arrives only once is counted here, so 0 means that each came twice as
    // required.
    EXPECT_EQ(korrel->sent_once, 0);
    EXPECT_EQ(device_group_mask(*button), 1u << 2);
    EXPECT_TRUE(model.find_device_item_in_group(button->id, tree_kind::gear_group, 2).isValid());
    EXPECT_TRUE(messages.empty());
    // A move to another group of the same network ends the old membership.
    tree->drop(button->id, tree_kind::gear_group, 2, folder(3), false);
    // 0x0004 becomes 0x0008: the source group was named and the drop is not a copy, so group 2 has
    // ended.
    EXPECT_EQ(korrel->groups, 1u << 3);
    EXPECT_FALSE(model.find_device_item_in_group(button->id, tree_kind::gear_group, 2).isValid());
    EXPECT_TRUE(model.find_device_item_in_group(button->id, tree_kind::gear_group, 3).isValid());

    // At the gear address of its settings: the gear commands go there.
    enhanced = false;
    gear_address = 12;
    ASSERT_TRUE(tree->can_drop(button->id, tree_kind::gear_group, 3, folder(7)));
    tree->drop(button->id, tree_kind::gear_group, 3, folder(7), true);
    // No earlier step here wrote to the ballast at address 12, yet it ends up with 0x08 | 0x80 =
    // 0x88. So the whole membership is written to it and not only the group that was added.
    EXPECT_EQ(part->groups, (1u << 3) | (1u << 7)) << "the copy keeps group 3 and adds group 7";
    EXPECT_TRUE(model.find_device_item_in_group(button->id, tree_kind::gear_group, 7).isValid());

    // Other Korrel devices stay out of groups.
    enhanced = true;
    // Enhanced commands are on at this point and the gear address is set, and the panel is refused
    // all the same. Its class 5 rules it out, not the lack of a way to write.
    EXPECT_FALSE(tree->can_drop(panel->id, tree_kind::device, -1, folder(2)));
}

TEST_F(DeviceTree, TheRepeatedIdentificationOfABusStartsItsBlinkAgain)
{
    tree->refresh();
    tree->setCurrentIndex(network_item());
    tree->set_localize_mode(true);
    // The timers are found by object name, so these names must be kept if the tree changes how it
    // creates them.
    auto* blink = tree->findChild<QTimer*>("localize_blink_timer");
    auto* repeat = tree->findChild<QTimer*>("localize_identify_timer");
    ASSERT_TRUE(blink && repeat);
    EXPECT_TRUE(blink->isActive());
    EXPECT_TRUE(repeat->isActive());
    // What the timers run when they fire.
    auto fire = [](QTimer* timer) { ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout")); };
    // Firing a timer by hand calls its slot at once. The test itself runs no event loop in
    // between, so real expiries do not mix in and the counts are exact.
    fire(blink);
    EXPECT_EQ(listener->count(951, 0xFF00), 1u) << "OFF after the first MAX";
    fire(blink);
    EXPECT_EQ(listener->count(951, 0xFF05), 2u);
    fire(blink);
    EXPECT_EQ(listener->count(951, 0xFF00), 2u);

    fire(repeat);
    // The last blink frame was OFF, so the next regular one would be MAX. The repeat sends MAX
    // itself and resets the phase: the blink after it has to be OFF. If the phase were not reset,
    // two MAX frames would follow each other and the lamps would miss a beat.
    EXPECT_EQ(listener->count(951, 0xFF05), 3u) << "the blink starts again at MAX";
    EXPECT_EQ(listener->count(953, 0xFFFE00), 2u) << "the broadcast identification again, one frame marked send-twice";
    EXPECT_EQ(listener->count(952, 0xFFFF45), 2u) << "and the Korrel one";
    EXPECT_TRUE(repeat->isActive());
    fire(blink);
    EXPECT_EQ(listener->count(951, 0xFF00), 3u) << "OFF follows the new MAX";
    tree->set_localize_mode(false);
    // Both timers have to stop with the mode, or frames would still go out after the token has
    // been given back.
    EXPECT_FALSE(blink->isActive());
    EXPECT_FALSE(repeat->isActive());
}

TEST_F(DeviceTree, ADeviceWhoseGroupNumbersChangeIsRenewedInItsRow)
{
    auto gear = add_gear(1, false);
    add_gear(2, false);
    gear->groups = 0b0110;  // groups 1 and 2
    tree->refresh();
    device_tree_model& model = tree->tree_model();
    const QPersistentModelIndex item = model.find_device_item(gear->id);
    ASSERT_TRUE(item.isValid());
    EXPECT_EQ(item.data(device_tree_model::groups_role).toList(), QVariantList({1, 2}));
    // Holds persistent indexes, because folders are inserted and removed during the same refresh.
    // Plain ones could point to another row by the time they are compared.
    std::vector<QPersistentModelIndex> renewed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        // One signal may cover several rows, so the range is split up and each row is counted by
        // itself.
        for (int r = from.row(); r <= to.row(); ++r) renewed.emplace_back(model.index(r, 0, from.parent()));
    });
    const auto before = model.counts();

    // Groups 1 and 3: the same two number badges, other numbers.
    gear->groups = 0b1010;
    tree->refresh();
    ASSERT_TRUE(item.isValid());
    EXPECT_EQ(QModelIndex(item), model.find_device_item(gear->id)) << "the row stays where it is";
    // Two groups before and two after give the same badge value 0x300. A comparison of badges and
    // text alone would find no change and leave the old numbers on the screen, so the group list
    // has to be compared too.
    EXPECT_EQ(item.data(device_tree_model::badges_role).toUInt() & tree_badge::group_numbers, 0x300u);
    EXPECT_EQ(item.data(device_tree_model::groups_role).toList(), QVariantList({1, 3}));
    EXPECT_EQ(std::count(renewed.begin(), renewed.end(), item), 1) << "its row is renewed once";
    EXPECT_EQ(model.counts().rows_moved, before.rows_moved);
    EXPECT_TRUE(model.find_device_item_in_group(gear->id, tree_kind::gear_group, 3).isValid());
    // Folder 2 lost its only member and goes, while folder 3 is new. The number of folders stays
    // at two, yet the device's row must not be counted as moved.
    EXPECT_FALSE(model.find_group_folder(network->id, tree_kind::gear_group, 2).isValid());
}
