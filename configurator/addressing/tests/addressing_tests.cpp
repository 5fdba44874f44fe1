// The addressing engine against a population of simulated 102 gear and 103
// control devices: every device ends with a short address of its own, the
// ones that had one keep it, nothing else on the devices changes, and no
// device is left in the initialisation state, whatever way the run ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/dt_settings_access.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/sending/device_send.h"
#include "test_population.h"

using namespace test_population;

namespace {

// Each test gets a fresh bus, network and engine, because the test framework builds a new fixture
// object per test. Tests put devices on the bus, call run() or start the engine's thread, and then
// compare two views: what the simulated devices hold and what the network has recorded.
class Addressing : public ::testing::Test {
protected:
    // The network needs its bus before a run. Tests that replace bus and network in a loop have to
    // call set_bus_interface() themselves, since SetUp() runs once per test and not once per table
    // row.
    void SetUp() override
    {
        network->set_bus_interface(bus);
        engine.pause_percent = 0;
        // The population test depends on this option: it expects each gear to be still at level
        // 254 after the search.
        engine.options.invisible_search = true;
        // These runs need no one at the bus: input devices picked by hand
        // have tests of their own.
        engine.options.input_devices = false;
        // Control devices on the bus are still given short addresses with this off.
        // ControlDevicesBesideGearUseTheirOwnAddressSpace runs with this setting and expects
        // addresses 0 to 2 for them.
        engine.options.control_devices = false;
    }

    // An address of 255 stands for a device without a short address. The device is handed over to
    // the bus, so the returned reference must not be used once the bus is replaced.
    sim_gear& gear(uint32_t random, uint8_t address = 255)
    {
        // The counter rises before use, so devices of one test differ in seed and identification
        // even when their random addresses are equal. The first gear gets seed 101 and
        // identification 0x1000 + 101 = 0x1065.
        auto& g = bus->add(std::make_unique<sim_gear>(random, address, ++seed));
        g.identification = 0x1000 + seed;
        return g;
    }
    // Shares the seed counter with gear() but starts its identifications at 0x2000, which keeps
    // the two kinds apart on a mixed bus.
    sim_control_device& control(uint32_t random, uint8_t address = 255)
    {
        auto& c = bus->add(std::make_unique<sim_control_device>(random, address, ++seed));
        c.identification = 0x2000 + seed;
        return c;
    }
    // The fixed generator seed makes the population the same in each run, so a failure can be
    // repeated. The mask cuts the 32-bit draw to the 24 bits of a random address. Repeated values
    // are not filtered out.
    void random_gear(int count)
    {
        std::mt19937 rng(42);
        for (int i = 0; i < count; ++i) gear(rng() & 0xFFFFFF);
    }

    // Runs the engine on the calling thread, so exceptions such as DALIOperationAborted arrive in
    // the test itself. The thread tests use engine.start() instead and see the end of a run
    // through events.
    void run(uint8_t mode = addressing_mode::system_extension)
    {
        engine.options.mode = mode;
        engine.run_on_network(network);
    }

    // The short addresses of one kind of device on the bus.
    template <class Device>
    std::vector<int> addresses() const
    {
        // Sorting makes the result independent of the order on the bus. Devices without an address
        // stay in the list as 255 and shared addresses stay in twice, so two gear at address 3
        // give {3, 3}.
        std::vector<int> out;
        for (sim_device* d : bus->population())
            if (dynamic_cast<Device*>(d)) out.push_back(d->short_address);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The counterpart of addresses() on the network's side. A test that expects the same list from
    // both shows that no device was missed and that no node is left without a device.
    std::vector<int> model_addresses(int cls) const
    {
        std::vector<int> out;
        for (const auto& child : network->get_children())
            if (child->device_class == cls) out.push_back(child->short_address);
        std::sort(out.begin(), out.end());
        return out;
    }
    // range(3) is {0, 1, 2}. A sorted address list equal to range(n) proves three things at once:
    // n devices, no address used twice, and no gap from 0 upwards.
    static std::vector<int> range(int n)
    {
        std::vector<int> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = i;
        return out;
    }
    // Asks the simulated devices directly instead of looking at the frames sent, so it also holds
    // after a run that ended with an exception. Quiescent mode is checked for control devices
    // alone, as gear have no such state here.
    void expect_all_terminated() const
    {
        for (sim_device* d : bus->population()) {
            EXPECT_FALSE(d->initialised) << "device with random address " << std::hex << d->random;
            if (auto* c = dynamic_cast<sim_control_device*>(d)) EXPECT_FALSE(c->quiescent);
        }
    }
    // Counts sent frames whose masked data equal the value. The value must have no bits outside
    // the mask, or nothing matches. With mask 0xFF00 the low byte is free: 0xA700 then counts that
    // command with any data byte.
    size_t frames_with(int type, uint32_t mask, uint32_t value) const
    {
        return bus->count_frames([&](const sent_frame& f) { return f.type == type && (f.data & mask) == value; });
    }

    // Bus and network are held by shared pointers so that table tests can swap in new ones per row
    // while the same engine goes on.
    std::shared_ptr<counting_bus> bus = std::make_shared<counting_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    CDALIAddressing engine;
    // Goes on counting for the whole test, also across rows that start with a new bus.
    uint32_t seed = 100;
};

class AddressingPopulations : public Addressing, public ::testing::WithParamInterface<int> {};

TEST_P(AddressingPopulations, EveryGearGetsAUniqueAddressAndIsRecorded)
{
    random_gear(GetParam());
    run();
    EXPECT_EQ(addresses<sim_gear>(), range(GetParam()));
    EXPECT_EQ(model_addresses(device_class::control_gear), range(GetParam()));
    for (sim_device* d : bus->population()) {
        auto* g = static_cast<sim_gear*>(d);
        EXPECT_EQ(g->level, 254) << "an invisible search changed a level";
        EXPECT_EQ(g->groups, 0u);
        EXPECT_GE(g->saves, 1) << "SAVE PERSISTENT VARIABLES is a configuration command and needs its repeat";
    }
    // Each recorded node carries the random address the device drew.
    for (const auto& child : network->get_children()) {
        ASSERT_TRUE(child->is_valid(device_valid::random_address));
        // The bytes are stored with the highest first: {0x12, 0x34, 0x56} becomes 0x123456. The
        // casts before the shifts keep the arithmetic unsigned and 32 bits wide.
        const uint32_t random = static_cast<uint32_t>(child->random_address[0]) << 16 |
                                static_cast<uint32_t>(child->random_address[1]) << 8 | child->random_address[2];
        // The list is fetched once so that begin() and end() belong to the same container.
        const auto population = bus->population();
        EXPECT_TRUE(std::any_of(population.begin(), population.end(), [&](sim_device* d) {
            // Both conditions must hold for the same device. Looking for the address and the
            // random address separately would also accept a node that mixes up two devices.
            return d->short_address == child->short_address && d->random == random;
        }));
    }
    expect_all_terminated();
}

// 64 is the whole short address space of 0 to 63, so the largest run has no address to spare and
// must hand out the last one too.
INSTANTIATE_TEST_SUITE_P(Sizes, AddressingPopulations, ::testing::Values(1, 3, 64));

TEST_F(Addressing, EqualRandomAddressesAreSeparated)
{
    // The search tells devices apart by their random address, so these two look like a single one
    // to it. They can be separated only after they have drawn new random addresses.
    gear(0x123456);
    gear(0x123456);
    gear(0x654321);
    run();
    EXPECT_EQ(addresses<sim_gear>(), range(3));
    EXPECT_EQ(model_addresses(device_class::control_gear), range(3));
    // Both answered QUERY SHORT ADDRESS: the shared address was taken back.
    EXPECT_GE(frames_with(gear_type, 0xFFFF, 0xB7FF), 1u);
    expect_all_terminated();
}

// The range has 24 bits, so halving it takes 24 steps, and one further COMPARE makes 25 for a
// device. That is where the 3 times 25 in the frame count below comes from.
TEST_F(Addressing, RandomAddressesAtBothEndsOfTheRange)
{
    auto& low = gear(0x000000);
    auto& one = gear(0x000001);
    auto& high = gear(0xFFFFFF);
    run();
    // The lowest random address is programmed first.
    EXPECT_EQ(low.short_address, 0);
    EXPECT_EQ(one.short_address, 1);
    EXPECT_EQ(high.short_address, 2);
    // The halving never reaches 0 by itself: one more COMPARE settles it.
    EXPECT_GT(frames_with(gear_type, 0xFFFF, 0xA900), 3u * 25u);
    expect_all_terminated();
}

// Addresses 0 and 5 are in use before the run. The two gear without an address must fill the
// lowest free places around them, 1 and 2, which gives {0, 1, 2, 5}.
TEST_F(Addressing, AddressedDevicesKeepTheirAddressesAndAreNotRandomisedTwice)
{
    auto& at0 = gear(0x400000, 0);
    auto& at5 = gear(0x500000, 5);
    gear(0x100000);
    gear(0x200000);
    run();
    EXPECT_EQ(at0.short_address, 0);
    EXPECT_EQ(at5.short_address, 5);
    EXPECT_EQ(addresses<sim_gear>(), (std::vector<int>{0, 1, 2, 5}));
    EXPECT_EQ(model_addresses(device_class::control_gear), (std::vector<int>{0, 1, 2, 5}));
    // One RANDOMISE for the scan of the addresses in use, one for the
    // random addressing: the scan does not randomise per found device.
    EXPECT_EQ(frames_with(gear_type, 0xFFFF, 0xA700), 2u);
    // The random address recorded for an addressed device is still its own.
    const auto node = network->get_immediate_sub_device_at_address(5, device_class::control_gear);
    // The assertions stop the test here if the node is missing or has no random address, before
    // the lines below read through the pointer.
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->is_valid(device_valid::random_address));
    // The comparison is with the value the device holds after the run, not with the 0x500000 it
    // was created with, because a RANDOMISE may have changed it in between.
    EXPECT_EQ(static_cast<uint32_t>(node->random_address[0]) << 16 | static_cast<uint32_t>(node->random_address[1]) << 8 |
                  node->random_address[2],
              at5.random);
    expect_all_terminated();
}

TEST_F(Addressing, ReadingTheCurrentListChangesNothingAndTerminates)
{
    auto& at3 = gear(0x400000, 3);
    auto& unaddressed = gear(0x100000);
    // A copy is needed: at3 refers to the live device, so reading at3.random after the run would
    // compare the value with itself.
    const uint32_t random_before = at3.random;
    run(addressing_mode::current_device_list);
    EXPECT_EQ(at3.short_address, 3);
    EXPECT_EQ(unaddressed.short_address, 255);
    EXPECT_EQ(at3.random, random_before);
    EXPECT_EQ(frames_with(gear_type, 0xFF00, 0xA700), 0u) << "no RANDOMISE while only reading";
    EXPECT_EQ(frames_with(gear_type, 0xFF00, 0xB700), 0u) << "no PROGRAM SHORT ADDRESS while only reading";
    // The gear without a short address is left out of the model in this mode: the list holds
    // address 3 and no entry for 255.
    EXPECT_EQ(model_addresses(device_class::control_gear), (std::vector<int>{3}));
    expect_all_terminated();
}

TEST_F(Addressing, SharedShortAddressIsResolved)
{
    // Which of the two gear at address 3 keeps it is left open. The checks below ask for unique
    // addresses and a matching model instead of a fixed list.
    gear(0x300000, 3);
    gear(0x310000, 3);
    gear(0x320000, 4);
    run();
    const auto on_bus = addresses<sim_gear>();
    EXPECT_EQ(std::set<int>(on_bus.begin(), on_bus.end()).size(), 3u) << "addresses must be unique";
    // The uniqueness check alone would pass if one gear had lost its address, since a single 255
    // is also a distinct value.
    EXPECT_EQ(std::count(on_bus.begin(), on_bus.end(), 255), 0);
    EXPECT_EQ(model_addresses(device_class::control_gear), on_bus);
    // A placeholder marks a shared address while reading the list. After a run that resolves the
    // conflict, no node may still be one.
    for (const auto& child : network->get_children()) EXPECT_NE(child->type, found_type::conflict_placeholder);
    // The device alone at its address keeps it.
    EXPECT_TRUE(std::count(on_bus.begin(), on_bus.end(), 4));
    expect_all_terminated();
}

TEST_F(Addressing, ReadingTheListMarksASharedAddressWithAPlaceholder)
{
    gear(0x300000, 3);
    gear(0x310000, 3);
    run(addressing_mode::current_device_list);
    // Two devices answer at address 3, but the reading mode may not separate them. The model gets
    // one highlighted placeholder node for the address, and both devices still hold 3 afterwards.
    const auto node = network->get_immediate_sub_device_at_address(3, device_class::control_gear);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->type, found_type::conflict_placeholder);
    EXPECT_TRUE(node->node_flags & node_flag::highlight);
    EXPECT_EQ(addresses<sim_gear>(), (std::vector<int>{3, 3}));
    expect_all_terminated();
}

TEST_F(Addressing, ControlDevicesBesideGearUseTheirOwnAddressSpace)
{
    random_gear(3);
    control(0x00A000);
    control(0xFFFFFF);
    auto& addressed = control(0x777777, 0);
    run();
    // Both kinds end with 0, 1 and 2. Gear and control devices have separate address spaces, so
    // the same number in both is no conflict, and a node is told apart by its device class as well
    // as its address.
    EXPECT_EQ(addresses<sim_gear>(), range(3));
    EXPECT_EQ(addresses<sim_control_device>(), range(3));
    EXPECT_EQ(addressed.short_address, 0);
    EXPECT_EQ(model_addresses(device_class::dali2_control_device), range(3));
    EXPECT_EQ(model_addresses(device_class::control_gear), range(3));
    for (sim_device* d : bus->population()) {
        EXPECT_EQ(d->ignored_single_config, 0) << "a configuration frame went out once";
        // The control device that had address 0 from the start is left out of this check, as it
        // was given no new address that would have to be saved.
        if (dynamic_cast<sim_control_device*>(d) && d != &addressed) EXPECT_GE(d->saves, 1);
    }
    expect_all_terminated();
}

TEST_F(Addressing, EqualRandomAddressesOfControlDevices)
{
    control(0x424242);
    control(0x424242);
    run();
    EXPECT_EQ(addresses<sim_control_device>(), range(2));
    // The 24-bit counterpart of the 0xB7FF checked for gear: the short address that both devices
    // took is deleted again before they are separated.
    EXPECT_GE(frames_with(control_type, 0xFFFFFF, 0xC108FF), 1u);
    expect_all_terminated();
}

// The RANDOMISE that separates two devices with equal random addresses
// also reaches the device found before them in the same loop: each node
// ends with the random address its device holds after the run.
TEST_F(Addressing, NodesKeepTheRandomAddressesTheDevicesHoldAfterACollision)
{
    struct row {
        const char* what;
        bool control_devices;
    };
    for (const row& r : {row{"gear", false}, row{"control devices", true}}) {
        SCOPED_TRACE(r.what);
        // A new bus and network per row keep the gear of the first row out of the second, where
        // they would spoil the address lists.
        bus = std::make_shared<counting_bus>();
        network = std::make_shared<CDALINetwork>();
        network->set_bus_interface(bus);
        engine.options.control_gears = !r.control_devices;
        const auto add = [&](uint32_t random) -> sim_device& {
            // The cast gives both branches the common base type. Without it the conditional would
            // have operands of two unrelated classes and not compile.
            return r.control_devices ? static_cast<sim_device&>(control(random)) : gear(random);
        };
        // Has the lowest random address, so it is found first and gets address 0 before the search
        // reaches the two equal ones at 0x654321.
        sim_device& first = add(0x100000);
        add(0x654321);
        add(0x654321);
        run();
        const int cls = r.control_devices ? device_class::dali2_control_device : device_class::control_gear;
        ASSERT_EQ(model_addresses(cls), range(3));
        EXPECT_EQ(first.short_address, 0);
        // Guards the premise of the test. If the first device still had its old random address,
        // the comparison below would pass even for an engine that never updates a node it has
        // already recorded.
        EXPECT_NE(first.random, 0x100000u) << "the population no longer draws again";
        for (const auto& child : network->get_children()) {
            SCOPED_TRACE(child->short_address);
            ASSERT_TRUE(child->is_valid(device_valid::random_address));
            const uint32_t random = static_cast<uint32_t>(child->random_address[0]) << 16 |
                                    static_cast<uint32_t>(child->random_address[1]) << 8 | child->random_address[2];
            for (sim_device* d : bus->population()) {
                if (d->short_address == child->short_address) {
                    EXPECT_EQ(d->random, random);
                }
            }
        }
        expect_all_terminated();
    }
    engine.options.control_gears = true;
}

TEST_F(Addressing, NewInstallationGivesEveryDeviceItsAddressAnew)
{
    auto& a = gear(0x300000, 7);
    a.groups = 0x0003;
    gear(0x310000, 9);
    gear(0x100000);
    // A node for address 40 with no device behind it. A new installation has to clear it from the
    // model, which the comparison with range(3) shows, just as the old addresses 7 and 9 must be
    // gone from the bus.
    network->get_or_add_sub_device(1, 40, device_class::control_gear);
    run(addressing_mode::new_installation);
    EXPECT_EQ(addresses<sim_gear>(), range(3));
    EXPECT_EQ(a.groups, 0u) << "the old group memberships are removed";
    EXPECT_EQ(model_addresses(device_class::control_gear), range(3));
    expect_all_terminated();
}

TEST_F(Addressing, EmptyBusEndsQuickly)
{
    run();
    EXPECT_TRUE(network->get_children().empty());
    // An upper bound for a bus on which nothing answers. It fails if the engine goes through a
    // full search although no device replied.
    EXPECT_LT(bus->sent.size(), 60u);
}

TEST_F(Addressing, DeviceThatNeverAnswersIsNotRecorded)
{
    gear(0x100000);
    auto& mute = gear(0x200000);
    mute.mute = true;
    run();
    EXPECT_EQ(model_addresses(device_class::control_gear), range(1));
    EXPECT_EQ(mute.short_address, 255);
    // The mute gear is checked too: taking devices out of the initialisation state must not depend
    // on their answers.
    expect_all_terminated();
}

TEST_F(Addressing, GarbledAnswersAreAskedAgain)
{
    auto& g1 = gear(0x100000);
    auto& g2 = gear(0x200000, 4);
    // One gear without an address and one that has address 4, so garbled answers fall both on a
    // device to be searched for and on one to be kept. Address 4 must not be taken for empty or
    // shared because of them.
    g1.garble_answers = 3;
    g2.garble_answers = 2;
    run();
    EXPECT_EQ(g2.short_address, 4);
    EXPECT_EQ(addresses<sim_gear>(), (std::vector<int>{0, 4}));
    expect_all_terminated();
}

TEST_F(Addressing, AbortEndsTheRunAndLeavesNoDeviceInitialised)
{
    random_gear(8);
    // The hook is called with the index of a frame before it is sent. The run over eight gear has
    // to be longer than 400 frames for the abort to fall in the middle; if it were shorter, no
    // exception would come and the test would fail.
    bus->before = [&](size_t index) {
        if (index == 400) bus->abort_flag = true;
    };
    EXPECT_THROW(run(), DALIOperationAborted);
    expect_all_terminated();
    // The flag must be down again after the run, or it would still stand for the next operation on
    // this bus.
    EXPECT_FALSE(bus->abort_flag.load());
}

TEST_F(Addressing, AbortOfTheThreadRunDropsTheDevicesItLeftUnfinished)
{
    random_gear(8);
    // A device the document held before the run: it stays, settings or not.
    const device_ptr kept = network->get_or_add_sub_device(found_type::unknown_gear, 60, device_class::control_gear);
    kept->short_address = 60;
    bool stop_sent = false;
    // The count of 3 is the kept node plus two that the run has added. The hook keeps being called
    // for frames sent after the stop, so stop_sent limits it to one request.
    bus->before = [&](size_t) {
        // Stop once the run has recorded two devices of its own.
        if (!stop_sent && network->get_children().size() >= 3) {
            stop_sent = true;
            engine.request_stop();
        }
    };
    engine.events.notify = [] {};
    engine.start(network, engine.options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine.is_running() && std::chrono::steady_clock::now() < deadline) {
        engine.events.drain([&](addressing_event& e) {
            // Questions must be answered from this loop, because the worker waits for a reply
            // before it goes on.
            if (is_question_event(e.kind)) engine.answer.answer(1);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    engine.wait();
    // Without this check a run that ended before the stop was requested would be judged by the
    // wrong expectations below.
    ASSERT_TRUE(stop_sent);
    const auto children = network->get_children();
    ASSERT_EQ(children.size(), 1u) << "the devices cut off by the abort leave the model";
    // Compares pointers: the same node object must have stayed, not a new one for the same
    // address.
    EXPECT_EQ(children[0], kept);
    expect_all_terminated();
}

// Gear the catalogue types 334 has its firmware checked through bank 0 and
// bank 2; a match gets SET SYSTEM FAILURE LEVEL with DTR0 0xFF, sent twice.
TEST_F(Addressing, SpecialGearWithTheCheckedFirmwareGetsItsFailureLevelMasked)
{
    struct row {
        // b2_15, b2_16 and b2_12 are cells of bank 2, major and minor are cells 9 and 10 of bank
        // 0. In the first row, cells 15 and 16 hold 4 and 97 and the firmware is 4.4, so the level
        // is masked although cell 12 holds 9.
        uint8_t b2_15, b2_16, major, minor, b2_12;
        bool masked;
    };
    const row rows[] = {
        {4, 97, 4, 4, 9, true},    // minor below 5: bank 2 cell 12 not asked
        {4, 97, 4, 5, 3, true},    // minor 5 and cell 12 at most 3
        {4, 97, 4, 5, 4, false},   // cell 12 too high
        {5, 97, 4, 4, 0, false},   // bank 2 cell 15 above 4
        {4, 98, 4, 4, 0, false},   // bank 2 cell 16 above 97
        {4, 97, 3, 4, 0, false},   // another major version
        {4, 97, 4, 6, 0, false},   // minor above 5
    };
    // Types each gear as special_gear, so the firmware check is reached without a catalogue match.
    // The hooks outlive the fixture, which is why the lookup is cleared again at the end of the
    // test.
    addressing_hooks().lookup_type_id = [](const CDALIDevice&) { return found_type::special_gear; };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.b2_15) << "," << int(r.b2_16) << " " << int(r.major) << "."
                                        << int(r.minor) << " cell 12 " << int(r.b2_12));
        bus = std::make_shared<counting_bus>();
        network = std::make_shared<CDALINetwork>();
        network->set_bus_interface(bus);
        auto& g = gear(0x100000);
        g.cells = {{{2, 15}, r.b2_15}, {{2, 16}, r.b2_16}, {{0, 9}, r.major}, {{0, 10}, r.minor}, {{2, 12}, r.b2_12}};
        run();
        EXPECT_EQ(g.short_address, 0);
        // 0xFF is the masked level. In the other rows the gear must keep 254, the level it has if
        // no command reaches it.
        EXPECT_EQ(g.system_failure_level, r.masked ? 0xFF : 254);
        EXPECT_EQ(g.ignored_single_config, 0);
    }
    addressing_hooks().lookup_type_id = nullptr;
}

TEST_F(Addressing, FoundGearKeepTheKorrelTagTheyTell)
{
    bus->dali25 = true;
    gear(0x100000).korrel_tag = 3;
    gear(0x200000);
    run();
    ASSERT_EQ(addresses<sim_gear>(), range(2));
    std::map<int, int> tags;
    // The tag arrives in the node's aux_kind. The second gear was given no tag and is expected to
    // read as 0.
    for (const auto& child : network->get_children()) tags[child->short_address] = child->aux_kind;
    EXPECT_EQ(tags, (std::map<int, int>{{0, 3}, {1, 0}}));
    EXPECT_EQ(bus->count_frames([](const sent_frame& f) {
                  return f.type == korrel_type && (f.data >> 16) == 0 && (f.data & 0xFF) == 0x26;
              }),
              2u)
        << "one tag query per found gear";
}

// What the identification of a found device reads beside its type arrives
// in its node and its settings: the DALI-2 part of a gear that tells an
// older version first, the device types of a gear no catalogue knows with
// the colour type features of its device type 8, and the operating mode,
// application controller state and capabilities of a control device.
class FoundDeviceData : public Addressing {
protected:
    // Runs once before the first test of this fixture, so the adapter families are not registered
    // again for each test.
    static void SetUpTestSuite() { register_adapter_families(settings_families()); }
    void SetUp() override
    {
        Addressing::SetUp();
        // The settings objects must exist for the values read during identification to have a
        // place. Gear settings get their colour part right here, which the check on a gear without
        // colour type relies on when it looks that part up.
        addressing_hooks().create_settings = [](CDALIDevice& d) {
            if (d.device_class == device_class::dali2_control_device) {
                d.settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
                return;
            }
            auto gear_settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
            get_dt8_settings(*gear_settings);
            d.settings = gear_settings;
        };
    }
    // The hook outlives the fixture object. Left in place, it would go on creating settings in
    // tests that expect none.
    void TearDown() override { addressing_hooks().create_settings = nullptr; }

    device_ptr node(int cls, int address) const { return network->get_immediate_sub_device_at_address(address, cls); }
    size_t gear_queries(uint8_t opcode, int address) const
    {
        // The address byte of a command to a short address is twice the address plus one: opcode
        // 0x9E to address 0 gives 0x019E, to address 5 it gives 0x0B9E.
        return frames_with(gear_type, 0xFFFF, static_cast<uint32_t>(2 * address + 1) << 8 | opcode);
    }
};

TEST_F(FoundDeviceData, GearThatTellAnOlderVersionAreAskedForTheirDali2Part)
{
    struct row {
        const char* what;
        // These are int so that -1 can stand for no answer. The layout of bank 0 does not follow
        // from the version alone: the third row tells 0x04 and has no DALI-2 part version, yet its
        // answer to the operating mode query makes it a DALI-2 gear.
        int version, part_version, operating_mode;
        uint8_t recorded_version;
        size_t extra_queries;  // each of the two further queries
        bool dali1_bank0;      // identification number in cells 11..14 alone
    };
    const row rows[] = {
        {"DALI-2 gear: asked once", 0x08, -1, 0, 0x08, 0, false},
        {"older version, DALI-2 part answers", 0x04, 0x09, 0, 0x09, 1, false},
        {"older version, only the operating mode answers", 0x04, -1, 0, 0x04, 1, false},
        {"DALI-1 gear", 0x01, -1, -1, 0x01, 1, true},
        // QUERY VERSION NUMBER is no extended command: a DALI-1 gear answers
        // its device-type-253 form with its own version.
        {"DALI-1 gear answering the device-type-253 form", 0x01, 0x01, -1, 0x01, 1, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bus = std::make_shared<counting_bus>();
        network = std::make_shared<CDALINetwork>();
        network->set_bus_interface(bus);
        auto& g = gear(0x100000);
        g.version = r.version;
        g.dali2_part_version = r.part_version;
        g.operating_mode = r.operating_mode;
        // The two halves differ so that ident_low shows which layout was used. The four-byte
        // DALI-1 number ends in 0xA1A2, the eight-byte DALI-2 number in 0xB1B2.
        g.identification = 0x0000A1A20000B1B2ull;
        run();
        const device_ptr d = node(device_class::control_gear, 0);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->is_valid(device_valid::version_number));
        EXPECT_EQ(d->version_number, r.recorded_version);
        // Bank 0 read in the layout of the gear's own standard.
        EXPECT_EQ(d->ident_low, r.dali1_bank0 ? 0xA1A2u : 0xB1B2u);
        EXPECT_EQ(gear_queries(0x9E, 0), r.extra_queries);
        // Counts the version query in its device type form alone. Without the flag test, the
        // ordinary version query would be counted as well.
        EXPECT_EQ(bus->count_frames([](const sent_frame& f) {
                      return f.type == gear_type && (f.flags & device_type_flag) && (f.data & 0xFF) == 0x97;
                  }),
                  r.extra_queries);
    }
}

TEST_F(FoundDeviceData, UntypedGearKeepTheirDeviceTypesAndColourFeatures)
{
    auto& colour = gear(0x100000);
    colour.device_types = {6, 8};
    // Bit 0 of this value is the support of xy coordinates, which is why supports_xy() is expected
    // to be 1 below.
    colour.colour_type_features = 0x11;
    auto& plain = gear(0x200000);
    plain.device_types = {6};
    plain.colour_type_features = 0x11;  // not a colour gear: never asked
    gear(0x300000);                     // tells no device type
    run();
    ASSERT_EQ(model_addresses(device_class::control_gear), range(3));

    const device_ptr c = node(device_class::control_gear, 0);
    EXPECT_EQ(c->type, found_type::unknown_gear);
    ASSERT_TRUE(c->has_device_type_list());
    std::vector<uint8_t> types;
    c->get_device_type_list(types);
    EXPECT_EQ(types, (std::vector<uint8_t>{6, 8}));
    auto* gear_settings = c->settings_as<BaseDALI2Gear_DeviceSettings>();
    ASSERT_TRUE(gear_settings);
    const DALIDT8_DeviceSettings* dt8 = find_dt8_settings(*gear_settings);
    ASSERT_TRUE(dt8);
    EXPECT_EQ(dt8->supports_xy(), 1);
    EXPECT_EQ(dt8->parameters.get(DALIDT8_DeviceSettings::colour_type_features), optional_byte(0x11));

    const device_ptr p = node(device_class::control_gear, 1);
    ASSERT_TRUE(p->has_device_type_list());
    // The vector still holds {6, 8} from the first gear, so this also shows that the call replaces
    // the contents and does not append to them.
    p->get_device_type_list(types);
    EXPECT_EQ(types, (std::vector<uint8_t>{6}));
    EXPECT_FALSE(find_dt8_settings(*p->settings_as<BaseDALI2Gear_DeviceSettings>())->has_colour_type_features());
    EXPECT_FALSE(node(device_class::control_gear, 2)->has_device_type_list());
    EXPECT_EQ(bus->count_frames([](const sent_frame& f) {
                  return f.type == gear_type && (f.flags & device_type_flag) && (f.data & 0xFF) == 0xF9;
              }),
              1u);
}

TEST_F(FoundDeviceData, ControlDevicesTellTheirModeControllerAndCapabilities)
{
    engine.options.control_gears = false;
    auto& enabled = control(0x100000);
    enabled.application_controller = true;
    enabled.operating_mode = 0x80;
    enabled.capabilities = 0x05;
    auto& disabled = control(0x200000);
    disabled.capabilities = 0x02;
    run();
    engine.options.control_gears = true;
    ASSERT_EQ(model_addresses(device_class::dali2_control_device), range(2));
    struct expected {
        uint8_t enabled, mode, capabilities;
    };
    // The rows are in the order of the short addresses: the device with the lower random address
    // is found first and gets 0.
    const expected wanted[] = {{1, 0x80, 0x05}, {0, 0x00, 0x02}};
    for (int a = 0; a < 2; ++a) {
        SCOPED_TRACE(a);
        const device_ptr d = node(device_class::dali2_control_device, a);
        dali24_device_parameters_adapter parameters(d->settings.get());
        ASSERT_TRUE(parameters.is_valid());
        const expected& w = wanted[a];
        ASSERT_TRUE(parameters.has_application_controller_enabled());
        EXPECT_EQ(parameters.get_application_controller_enabled(), w.enabled);
        ASSERT_TRUE(parameters.has_operating_mode());
        EXPECT_EQ(parameters.get_operating_mode(), w.mode);
        ASSERT_TRUE(parameters.has_device_capabilities());
        EXPECT_EQ(parameters.get_device_capabilities(), w.capabilities);
        EXPECT_TRUE(d->is_valid(device_valid::status));
        // The capabilities byte is recorded twice, in the settings and as the status of the node.
        EXPECT_EQ(d->status, w.capabilities);
    }
}

// DALI-1 gear are typed by the DALI-1 identification table from the GTIN and
// firmware of their bank 0; DALI-2 gear and unknown GTINs are not.
TEST_F(FoundDeviceData, Dali1GearAreTypedByTheirBankZeroInTheDali1IdentificationTable)
{
    struct row {
        const char* what;
        int version;
        uint64_t gtin;
        uint8_t firmware_major, firmware_minor;
        int32_t type;
    };
    const row rows[] = {
        {"a DALI-1 phase dimmer", 0x01, catalogue_gtin_dali1(1), 1, 0, 260},
        {"the older firmware of a GTIN with two rows", 0x01, catalogue_gtin_dali1(4), 2, 1, 242},
        {"the newer firmware of that GTIN", 0x01, catalogue_gtin_dali1(4), 2, 2, 259},
        {"a GTIN the table does not hold", 0x01, catalogue_gtin_dali1(1) + 1, 1, 0, found_type::unknown_gear},
        {"a DALI-2 gear with a GTIN of the table", 0x08, catalogue_gtin_dali1(2), 1, 0, found_type::unknown_gear},
    };
    // Rising random addresses make the search find the gear in table order, so the gear of row a
    // ends at short address a and the checks can use the row index as the address.
    uint32_t random = 0x100000;
    for (const row& r : rows) {
        auto& g = gear(random);
        random += 0x100000;
        g.version = r.version;
        // The GTIN takes cells 3 to 8 of bank 0 with its highest byte first: i = 0 shifts by 40
        // bits into cell 3, i = 5 shifts by 0 into cell 8.
        for (uint8_t i = 0; i < 6; ++i) g.cells[{0, static_cast<uint8_t>(3 + i)}] = static_cast<uint8_t>(r.gtin >> (8 * (5 - i)));
        g.cells[{0, 9}] = r.firmware_major;
        g.cells[{0, 10}] = r.firmware_minor;
    }
    run();
    ASSERT_EQ(model_addresses(device_class::control_gear), range(static_cast<int>(std::size(rows))));
    for (size_t a = 0; a < std::size(rows); ++a) {
        SCOPED_TRACE(rows[a].what);
        const device_ptr d = node(device_class::control_gear, static_cast<int>(a));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->type, rows[a].type);
    }
}

// Type-427 gear sold under another brand tell the maker's article by the
// OEM GTIN in bank 1; other gear are not asked.
TEST_F(FoundDeviceData, BrandedGearGetTheMakersArticleFromTheirOemGtin)
{
    const uint64_t known = oem_article_rows()[4].oem_gtin;
    const auto oem_cells = [](sim_gear& g, uint64_t gtin) {
        // Fills cells 3 to 16 of bank 1: six bytes of GTIN, highest first, then eight zeros, so
        // that the cells behind the GTIN hold a value too. A gear without these entries stands for
        // one whose bank 1 does not answer.
        for (uint8_t i = 0; i < 14; ++i)
            g.cells[{1, static_cast<uint8_t>(3 + i)}] = i < 6 ? static_cast<uint8_t>(gtin >> (8 * (5 - i))) : 0;
    };
    oem_cells(gear(0x100000), known);
    oem_cells(gear(0x200000), known + 1);  // a GTIN the table does not hold
    gear(0x300000);                        // bank 1 does not answer
    oem_cells(gear(0x400000), known);      // of another type
    // Addresses 0 to 2 become type 427. The gear at address 3 holds a known GTIN but has another
    // type, so a missing article number there shows that the type decides whether the table is
    // used.
    addressing_hooks().lookup_type_id = [](const CDALIDevice& found) { return found.short_address < 3 ? 427 : -1; };
    run();
    addressing_hooks().lookup_type_id = nullptr;
    ASSERT_EQ(model_addresses(device_class::control_gear), range(4));
    const device_ptr branded = node(device_class::control_gear, 0);
    ASSERT_TRUE(branded->is_valid(device_valid::article_number));
    EXPECT_EQ(branded->article_number, oem_article_rows()[4].article);
    for (int a = 1; a < 4; ++a) {
        SCOPED_TRACE(a);
        EXPECT_FALSE(node(device_class::control_gear, a)->is_valid(device_valid::article_number));
    }
}

// A node the tree held before is found again: its settings may be those of
// an older state of the device and are read again before they are used.
TEST_F(FoundDeviceData, ANodeFoundAgainIsMarkedForReading)
{
    gear(0x100000, 0);
    const device_ptr before = network->get_or_add_sub_device(found_type::unknown_gear, 0, device_class::control_gear);
    before->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    // The new settings must not ask for a read yet, or the same check after the run would prove
    // nothing.
    ASSERT_FALSE(before->settings->is_read_required());
    run();
    ASSERT_EQ(model_addresses(device_class::control_gear), range(1));
    const device_ptr after = node(device_class::control_gear, 0);
    // The node that was there is used again instead of being replaced, so references held
    // elsewhere stay valid.
    EXPECT_EQ(after, before);
    EXPECT_TRUE(after->settings->is_read_required());
}

TEST_F(Addressing, LostInterfaceStopsTheRunWithoutAHang)
{
    random_gear(4);
    bus->before = [&](size_t index) {
        if (index == 200) bus->lost = true;
    };
    EXPECT_THROW(run(), DCException);
}

TEST_F(Addressing, BusShortEndsTheSearchWithoutAddressing)
{
    random_gear(2);
    bus->lost = false;
    bus->before = [&](size_t) {};
    // Every COMPARE meets a shorted bus.
    class short_bus : public counting_bus {
    public:
        // Fails COMPARE with any data byte and passes other frames on. The gear can therefore be
        // initialised, and the run has to end that state again although its search failed.
        int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
        {
            if (type == gear_type && (data & 0xFF00) == 0xA900) return -5;
            return counting_bus::send_bus_data(type, data, flags, address, dtr_dt, extra);
        }
    };
    auto shorted = std::make_shared<short_bus>();
    shorted->add(std::make_unique<sim_gear>(0x100000, 255, 5));
    network->set_bus_interface(shorted);
    // The run must return normally here, unlike with a lost interface: a short during the search
    // ends it without an exception and without a node.
    run();
    EXPECT_TRUE(network->get_children().empty());
    EXPECT_FALSE(shorted->population()[0]->initialised);
}

// ---- The worker thread and its events ----

TEST_F(Addressing, ThreadRunPostsTheEndAndAnswersItsQuestions)
{
    random_gear(3);
    std::vector<addressing_event> seen;
    std::mutex seen_lock;
    std::atomic<bool> nudged{false};
    engine.events.notify = [&] { nudged = true; };
    engine.start(network, engine.options);
    // The view: drain and answer every question.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        engine.events.drain([&](addressing_event& e) {
            if (is_question_event(e.kind)) engine.answer.answer(1);
            std::lock_guard g(seen_lock);
            seen.push_back(e);
        });
        // The order of the two checks matters. Once the worker has stopped it posts nothing more,
        // so an empty queue seen after that is final. Asked the other way round, events posted
        // between the checks could be missed, among them the last one that is checked below.
        if (!engine.is_running() && engine.events.pending() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    engine.wait();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().kind, addressing_event_kind::finished);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const addressing_event& e) { return e.kind == addressing_event_kind::show_node; }),
              3);
    EXPECT_EQ(addresses<sim_gear>(), range(3));
    expect_all_terminated();
}

TEST_F(Addressing, CancelFromTheViewIsAsynchronous)
{
    random_gear(16);
    engine.events.notify = [] {};
    engine.start(network, engine.options);
    // Questions are never answered: the worker waits in the first one.
    const auto begin = std::chrono::steady_clock::now();
    // Waits until the worker has posted something, so that the stop meets a run in progress and
    // not one that has yet to begin.
    while (engine.events.pending() == 0 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine.request_stop();  // returns at once
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    // Returns only if the stop also wakes a worker that is waiting for an answer, since this test
    // gives none.
    engine.wait();
    EXPECT_FALSE(engine.is_running());
    std::vector<int> kinds;
    engine.events.drain([&](addressing_event& e) { kinds.push_back(e.kind); });
    // A cancelled run must not report itself as finished, or the view would take the partial
    // result for a complete one.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), addressing_event_kind::finished), 0);
    expect_all_terminated();
}

TEST_F(Addressing, BusHeldByAnotherOperationIsRefused)
{
    gear(0x100000);
    // The test takes the bus token itself under a name of its own, so the engine's attempt to get
    // it is refused.
    ASSERT_TRUE(bus->set_io_operation(true, "Read memory banks"));
    std::vector<addressing_event> seen;
    engine.events.notify = [] {};
    engine.start(network, engine.options);
    // The worker has to be done before the queue is drained, so that its closing event is in it.
    engine.wait();
    engine.events.drain([&](addressing_event& e) { seen.push_back(e); });
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, addressing_event_kind::error);
    // The message names the operation that holds the bus, which tells the user what to wait for.
    EXPECT_NE(seen[0].text.find(L"(Read memory banks)"), std::wstring::npos);
    EXPECT_EQ(seen.back().kind, addressing_event_kind::ended_early);
    EXPECT_TRUE(bus->sent.empty()) << "nothing is sent without the token";
    bus->set_io_operation(false, "");
}

}  // namespace
