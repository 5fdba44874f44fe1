// Short-address setters and the bridge mode requests on the simulated bus.

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "configurator/dali/dali_utilities.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/dali2_control_settings.h"
#include "test_population.h"

using namespace test_population;
using dali_utilities::DALI;

namespace {

// A wireless bridge on one line code: it answers the mode instruction
// 0xFFFECC with 255 when the line code before it was its own.
class sim_bridge : public SimDeviceInterface {
public:
    explicit sim_bridge(uint8_t code) : code_(code) {}
    int process_frame(int type, uint32_t data, int, int, int) override
    {
        if (type != control_type) return -2;
        // 0xC130xx writes DTR0, which holds either a line code or a mode value. Once the bridge is
        // selected, a value of 2 or less becomes its mode at once: for code 0x76, the frames
        // 0xC13076, 0xFFFECC and 0xC13002 leave mode at 2.
        if ((data & 0xFFFF00) == 0xC13000) {
            last_dtr0_ = static_cast<uint8_t>(data);
            if (selected_ && last_dtr0_ <= 2) mode = last_dtr0_;
            return -2;
        }
        if (data == 0xFFFECC) {
            // Right after the bridge's own code the instruction selects it silently. The next one,
            // after another DTR0 value, is answered with 255 and ends the selection, so a further
            // one without the code gets no answer.
            if (last_dtr0_ == code_) {
                selected_ = true;
                return -2;
            }
            const bool answer = selected_;
            selected_ = false;
            return answer ? 255 : -2;
        }
        return -2;
    }
    int mode = -1;

private:
    uint8_t code_;
    uint8_t last_dtr0_ = 0;
    bool selected_ = false;
};

class Setters : public ::testing::Test {
protected:
    void SetUp() override { network->set_bus_interface(bus); }
    std::pair<sim_gear*, device_ptr> gear(uint8_t address)
    {
        auto& g = bus->add(std::make_unique<sim_gear>(0x100000 + address, address, address + 1u));
        return {&g, network->get_or_add_sub_device(248, address, device_class::control_gear)};
    }

    std::shared_ptr<counting_bus> bus = std::make_shared<counting_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
};

TEST_F(Setters, GearMovesToAFreeAddress)
{
    auto [sim, node] = gear(3);
    EXPECT_TRUE(DALI::set_dali16_short_address(*node, 7));
    EXPECT_EQ(sim->short_address, 7);
    EXPECT_EQ(node->short_address, 7);
    EXPECT_EQ(sim->ignored_single_config, 0);
    // The check after the move asks the device in command form.
    EXPECT_EQ(bus->count_frames([](const sent_frame& f) { return f.data == 0x0F91; }), 1u);
}

TEST_F(Setters, TakenAddressSwapsTheTwoDevices)
{
    auto [a, node_a] = gear(3);
    auto [b, node_b] = gear(7);
    // Two gear on address 7 would both obey and both answer, which the bus reports as a framing
    // error. The gear are checked as well as the nodes, because a swap done in the model alone
    // would satisfy the node checks.
    EXPECT_TRUE(DALI::set_dali16_short_address(*node_a, 7));
    EXPECT_EQ(a->short_address, 7);
    EXPECT_EQ(b->short_address, 3);
    EXPECT_EQ(node_a->short_address, 7);
    EXPECT_EQ(node_b->short_address, 3);
}

TEST_F(Setters, DeleteAndRefusals)
{
    auto [sim, node] = gear(5);
    DALI::delete_short_address(*node);
    EXPECT_EQ(sim->short_address, 255);
    EXPECT_EQ(node->short_address, 255);

    // Without an address the old address byte would be broadcast: refused
    // without a frame.
    bus->sent.clear();
    EXPECT_FALSE(DALI::set_dali16_short_address(*node, 9));
    EXPECT_TRUE(bus->sent.empty());

    // A device that does not answer at its new address is not moved in the
    // model.
    auto [mute, mute_node] = gear(10);
    // Mute suppresses answers but not commands, so the gear itself may still store 11. The test
    // therefore looks at the node and not at the gear.
    mute->mute = true;
    EXPECT_FALSE(DALI::set_dali16_short_address(*mute_node, 11));
    EXPECT_EQ(mute_node->short_address, 10);
}

TEST_F(Setters, BlockedSendingChangesOnlyTheModel)
{
    auto [sim, node] = gear(2);
    set_sending_blocked(true);
    // The hook is shared with the other tests, so it is saved and put back before the checks; a
    // blocked one left behind would let later setters succeed without sending.
    auto& blocked = tree_services().sending_blocked;
    const auto saved = blocked;
    blocked = [] { return is_sending_blocked(); };
    const bool moved = DALI::set_dali16_short_address(*node, 4);
    set_sending_blocked(false);
    blocked = saved;
    EXPECT_TRUE(moved);
    EXPECT_EQ(node->short_address, 4);
    EXPECT_EQ(sim->short_address, 2);
    EXPECT_TRUE(bus->sent.empty());
}

// Behind a slave bridge the new address first joins the slave's filter on
// its master, in the bridges' I/O mode; when the filter cannot take it the
// device keeps its address.
TEST_F(Setters, GearBehindASlaveBridgeMovesOnlyWhenItsFilterTakesTheAddress)
{
    auto& mode_hook = tree_services().bridge_mode;
    auto& filter_hook = bridge_filter_hooks().add_address_to_bridge_filter;
    const auto saved_mode = mode_hook;
    const auto saved_filter = filter_hook;
    // Puts both hooks back when the test ends, also if it ends early. It is declared after the
    // saved copies it refers to, so its destructor runs while they still exist.
    struct restore {
        std::function<void()> f;
        ~restore() { f(); }
    } restored{[&] {
        mode_hook = saved_mode;
        filter_hook = saved_filter;
    }};
    mode_hook = [](const CDALIDevice& d) { return d.short_address == 240 ? 0 : 1; };
    const device_ptr master = network->get_or_add_sub_device(441, 3, device_class::dali2_control_device);
    master->short_address = 3;
    master->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    const device_ptr slave = master->get_or_add_sub_device(441, 240, device_class::dali2_control_device);
    slave->short_address = 240;
    auto& sim = bus->add(std::make_unique<sim_gear>(0x100005, 5, 6));
    const device_ptr node = slave->get_or_add_sub_device(248, 5, device_class::control_gear);
    node->short_address = 5;

    struct row {
        bool installed, takes;
        uint8_t to;
        bool moved;
    } const rows[] = {{false, false, 6, false}, {true, false, 6, false}, {true, true, 7, true}};
    // The rows share one gear: refused without a filter hook, refused by the hook, then accepted.
    // The first two leave it at 5, so both can ask for 6, and the third moves it from 5 to 7.
    for (const row& r : rows) {
        std::vector<std::pair<CDALIDevice*, int>> asked;
        // The hook installed below refers to r and asked of its own pass, so it must be cleared
        // before the next pass calls the setter. The empty hook is also the case the first row
        // tests.
        filter_hook = nullptr;
        if (r.installed)
            filter_hook = [&](CDALIDevice& s, uint8_t address, bool control_device) {
                // The sign carries the control_device flag: gear address 7 is recorded as 7, a
                // control device's as -7. One comparison then checks the slave, the address, the
                // kind and that the hook ran exactly once.
                asked.emplace_back(&s, control_device ? -address : address);
                return r.takes;
            };
        bus->sent.clear();
        master->settings->validity.reset(10);
        const uint8_t before = node->short_address;
        EXPECT_EQ(DALI::set_dali16_short_address(*node, r.to), r.moved) << int(r.to);
        EXPECT_EQ(node->short_address, r.moved ? r.to : before);
        EXPECT_EQ(sim.short_address, r.moved ? r.to : before);
        EXPECT_EQ(master->settings->validity.test(10), r.moved) << "the master's filters are marked for writing";
        if (r.installed) {
            EXPECT_EQ(asked, (std::vector<std::pair<CDALIDevice*, int>>{{slave.get(), r.to}}));
            EXPECT_GT(bus->count_frames([](const sent_frame& f) { return f.data == 0xFFFECC; }), 0u)
                << "the bridges were asked for their I/O mode";
        }
    }
}

TEST_F(Setters, ControlDeviceAddressIsSetWithRepeatedConfiguration)
{
    auto& sim = bus->add(std::make_unique<sim_control_device>(0x123, 4, 9));
    auto node = network->get_or_add_sub_device(245, 4, device_class::dali2_control_device);
    // A control device takes the plain address from DTR0, not the 2A + 1 byte of gear: 12 goes out
    // as 12, and a device given 25 would end up at address 25.
    EXPECT_TRUE(DALI::set_dali24_short_address(*node, 12));
    EXPECT_EQ(sim.short_address, 12);
    EXPECT_EQ(node->short_address, 12);
    EXPECT_EQ(sim.ignored_single_config, 0);
}

TEST_F(Setters, BridgeLinesAreProbedInOrder)
{
    EXPECT_FALSE(detect_bridge_lines(*network));
    std::vector<uint32_t> codes;
    for (const auto& f : bus->sent)
        if ((f.data & 0xFFFF00) == 0xC13000 && (f.data & 0xFF) > 2) codes.push_back(f.data & 0xFF);
    EXPECT_EQ(codes, (std::vector<uint32_t>{0x5A, 0x72, 0x76, 0x93, 0x94}));

    auto& bridge = bus->add(std::make_unique<sim_bridge>(0x76));
    EXPECT_TRUE(detect_bridge_lines(*network));
    // 0x76 is the third code in the list above, index 2, which gives the mask 1 << 2 = 4.
    EXPECT_EQ(network->bridge_line_mask, 1u << 2);
    // The bridge accepts a mode only while it is selected, so reaching modes 2 and 1 shows that a
    // request selects the detected line before it writes the mode value.
    EXPECT_TRUE(request_bridge_io_mode(*network));
    EXPECT_EQ(bridge.mode, 2);
    EXPECT_TRUE(request_bridge_normal_mode(*network));
    EXPECT_EQ(bridge.mode, 1);
}

}  // namespace

namespace {

TEST_F(Setters, GroupChangesSendOnlyTheDifferences)
{
    auto [sim, node] = gear(6);
    // Held 0x0003 is groups 0 and 1, wanted 0x0006 is groups 1 and 2. Group 1 is in both and gets
    // no frame. The node was not told of 0x0003, so the setter has to ask the gear to learn that
    // group 0 must go.
    sim->groups = 0x0003;
    bus->sent.clear();
    EXPECT_TRUE(DALI::write_device_groups(*node, 0x0006, true));
    EXPECT_EQ(sim->groups, 0x0006u);
    EXPECT_EQ(node->groups, 0x0006);
    std::vector<uint32_t> changes;
    for (const auto& f : bus->sent)
        if ((f.data & 0xFF) >= 96 && (f.data & 0xFF) < 128) changes.push_back(f.data);
    EXPECT_EQ(changes, (std::vector<uint32_t>{0x0D70, 0x0D62})) << "REMOVE FROM GROUP 0, ADD TO GROUP 2";
    EXPECT_EQ(DALI::read_device_groups(*node), std::optional<uint32_t>(0x0006));
}

TEST_F(Setters, ControlDeviceGroupsAndDeviceTypes)
{
    auto& sim = bus->add(std::make_unique<sim_control_device>(0x123, 4, 9));
    auto node = network->get_or_add_sub_device(245, 4, device_class::dali2_control_device);
    bus->sent.clear();
    EXPECT_TRUE(DALI::write_device_groups(*node, 1u << 20, false));
    // Group 20 is bit 4 of the upper half, mask 0x0010, so one 0xC9 frame puts 0x00 in DTR2 and
    // 0x10 in DTR1. The 0x09 is 2 * 4 + 1. A count of two also shows that, with false as the last
    // argument, the device is not queried.
    ASSERT_EQ(bus->sent.size(), 2u);
    EXPECT_EQ(bus->sent[0].data, 0xC90010u);
    EXPECT_EQ(bus->sent[1].data, 0x09FE1Au);
    EXPECT_TRUE(bus->sent[1].flags & twice_flag);
    (void)sim;

    // Every non-empty half mask gets its own DTR2:DTR1 (0xC9) before ADD TO
    // DEVICE GROUPS 16-31 (0x1A) and REMOVE FROM DEVICE GROUPS 0-15 (0x1B),
    // also when it repeats the one just sent (IEC 62386-103).
    node->groups = 0x0000FFFF;
    bus->sent.clear();
    // Going from 0x0000FFFF to 0xFFFF0000 adds sixteen groups and removes sixteen. Both half masks
    // are 0xFFFF, so the two DTR frames are identical, and leaving out the second would show here.
    EXPECT_TRUE(DALI::write_device_groups(*node, 0xFFFF0000u, false));
    std::vector<uint32_t> frames;
    for (const auto& f : bus->sent) frames.push_back(f.data);
    EXPECT_EQ(frames, (std::vector<uint32_t>{0xC9FFFFu, 0x09FE1Au, 0xC9FFFFu, 0x09FE1Bu}));

    auto [g, gear_node] = gear(2);
    std::vector<uint8_t> types{99};
    // The simulated gear knows no QUERY DEVICE TYPE: no answer, nothing changes.
    EXPECT_FALSE(DALI::read_device_types(*gear_node, types));
    EXPECT_EQ(types, std::vector<uint8_t>{99});
    uint8_t answer = 0;
    EXPECT_TRUE(DALI::query_device(*gear_node, 0x97, answer));
    EXPECT_EQ(answer, 0x08);
}

// A control device at short address 4 that answers from a table of whole
// 24-bit frames; every other frame goes unanswered.
class scripted_device : public SimDeviceInterface {
public:
    int process_frame(int type, uint32_t data, int, int, int) override
    {
        if (type != control_type) return -2;
        // Queued answers come first and are used up one at a time. When a frame's queue is empty
        // its fixed answer applies, and without one the result is -2, no answer. This lets one
        // repeated frame return different bytes.
        if (auto q = queued.find(data); q != queued.end() && !q->second.empty()) {
            const int v = q->second.front();
            q->second.pop_front();
            return v;
        }
        const auto it = answers.find(data);
        return it == answers.end() ? -2 : it->second;
    }
    std::map<uint32_t, int> answers;
    std::map<uint32_t, std::deque<int>> queued;  // answers given once each, in turn
};

class DeviceQueries : public Setters {
protected:
    void SetUp() override
    {
        Setters::SetUp();
        script = &bus->add(std::make_unique<scripted_device>());
        node = network->get_or_add_sub_device(245, 4, device_class::dali2_control_device);
        bus->sent.clear();
    }
    std::vector<uint32_t> sent_values() const
    {
        std::vector<uint32_t> out;
        for (const auto& f : bus->sent) out.push_back(f.data);
        return out;
    }
    scripted_device* script = nullptr;
    device_ptr node;
};

TEST_F(DeviceQueries, InputValuesKeepTheTopBitsOfTheirResolution)
{
    struct row {
        uint8_t bits;
        std::vector<int> bytes;  // QUERY INPUT VALUE, then each LATCH answer
        uint32_t value;
    };
    // The bytes are joined and the surplus low bits shifted out: for 7 bits 0xAB >> 1 = 0x55, for
    // 10 bits 0xABC0 >> 6 = 0x2AF, for 16 bits 0x123456 >> 8 = 0x1234. The byte count follows bits
    // / 8 + 1, so 8 bits read two bytes and keep the first.
    const row rows[] = {
        {7, {0xAB}, 0x55}, {8, {0x12, 0x34}, 0x12}, {10, {0xAB, 0xC0}, 0x2AF}, {16, {0x12, 0x34, 0x56}, 0x1234},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.bits));
        bus->sent.clear();
        // Instance 2: QUERY INPUT VALUE 0x098C..., the latch bytes one after the other.
        script->answers = {{0x09028C, r.bytes[0]}};
        // The latch frame is the same each time, so its answers have to be queued. Assigning the
        // queue also drops bytes left over from the row before.
        script->queued[0x09028D] = std::deque<int>(r.bytes.begin() + 1, r.bytes.end());
        uint32_t value = 0;
        ASSERT_TRUE(DALI::query_input_value(*node, 2, r.bits, value));
        EXPECT_EQ(value, r.value);
        EXPECT_EQ(bus->sent.size(), r.bytes.size()) << "one LATCH per further byte";
    }
}

TEST_F(DeviceQueries, YesNoQueriesReadSilenceAsNo)
{
    uint8_t v = 7;
    EXPECT_TRUE(DALI::query_power_cycle_notification(*node, v));
    EXPECT_EQ(v, 0);
    script->answers[0x09FE45] = 255;
    EXPECT_TRUE(DALI::query_power_cycle_notification(*node, v));
    EXPECT_EQ(v, 255);
    script->answers[0x09FE45] = 5;
    EXPECT_FALSE(DALI::query_power_cycle_notification(*node, v)) << "an answer other than YES is no yes/no answer";
    EXPECT_TRUE(DALI::query_instance_enabled(*node, 3, v));
    EXPECT_EQ(v, 0);
    uint8_t type = 0;
    // Silence can stand for no in a yes/no query, but a type number has no such reading, so here
    // it is a failure.
    EXPECT_FALSE(DALI::query_instance_type(*node, 3, type)) << "a required answer that never comes";
    script->answers[0x090380] = 1;
    EXPECT_TRUE(DALI::query_instance_type(*node, 3, type));
    EXPECT_EQ(type, 1);
}

TEST_F(DeviceQueries, EventFiltersAndAlarmsSendTheirDtrsFirst)
{
    ASSERT_TRUE(DALI::set_event_filter(*node, 1, 0x00ABCDEF));
    // 0x00ABCDEF is split over three registers: 0xC132 puts 0xAB in DTR2, and 0xC7 puts 0xCD in
    // DTR1 and 0xEF in DTR0. They go first because instruction 0x68 takes its value from them.
    EXPECT_EQ(sent_values(), (std::vector<uint32_t>{0xC132AB, 0xC7CDEF, 0x090168}));
    EXPECT_TRUE(bus->sent.back().flags & twice_flag) << "SET EVENT FILTER is a configuration instruction";
    bus->sent.clear();
    ASSERT_TRUE(DALI::set_alarm(*node, 2, 0x11, 0x22, 0x33));
    EXPECT_EQ(sent_values(), (std::vector<uint32_t>{0xC13011, 0xC93322, 0x090257}));
    EXPECT_TRUE(bus->sent.back().flags & twice_flag);

    // The middle byte, 0x090191, has no answer. The plain query joins 0x01, 0x00 and 0x0F to
    // 0x01000F, while the strict form refuses an incomplete filter.
    script->answers = {{0x090190, 0x0F}, {0x090192, 0x01}};
    uint32_t filter = 0;
    ASSERT_TRUE(DALI::query_event_filter(*node, 1, filter));
    EXPECT_EQ(filter, 0x01000Fu) << "bits 8-15 unanswered read as 0";
    EXPECT_FALSE(DALI::query_event_filter_strict(*node, 1, filter));
}

TEST_F(DeviceQueries, GearWithoutShortAddressGetsNoParameterOrLevel)
{
    auto [sim, gear_node] = gear(7);
    bus->sent.clear();
    ASSERT_TRUE(DALI::set_device_parameter(*gear_node, 0x2A, 0x40));  // SET MAX LEVEL
    ASSERT_EQ(bus->sent.size(), 1u);
    EXPECT_EQ(bus->sent[0].data & 0xFFFF, 0x0F2Au);
    EXPECT_TRUE(bus->sent[0].flags & twice_flag);
    EXPECT_TRUE(DALI::send_own_direct_arc_power(*gear_node, 100));
    EXPECT_EQ(sim->level, 100);
    uint8_t levels[16] = {};
    EXPECT_FALSE(DALI::read_scene_levels(*node, levels)) << "control devices have no scenes";

    // The node loses its address while the simulated gear stays at 7. An address byte built from
    // 255 would be 2 * 255 + 1 = 0x1FF, cut to 0xFF, which is the broadcast and would reach all
    // gear on the bus.
    gear_node->short_address = 255;
    bus->sent.clear();
    EXPECT_FALSE(DALI::set_device_parameter(*gear_node, 0x2A, 0x40));
    EXPECT_FALSE(DALI::send_own_direct_arc_power(*gear_node, 100));
    EXPECT_EQ(DALI::query_version_number_at(*gear_node, 4, 255), -1);
    EXPECT_TRUE(bus->sent.empty()) << "never a broadcast in place of a missing address";
    // An address passed in by the caller is enough, whatever the node holds: the gear at 7 answers
    // with its version, 8.
    EXPECT_EQ(DALI::query_version_number_at(*gear_node, 4, 7), 8);
}

}  // namespace
