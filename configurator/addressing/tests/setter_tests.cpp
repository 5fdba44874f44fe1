// Short-address setters and the bridge mode requests on the simulated bus.

#include <gtest/gtest.h>

#include "configurator/addressing/dali_utilities.h"
#include "configurator/sending/device_send.h"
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
        if ((data & 0xFFFF00) == 0xC13000) {
            last_dtr0_ = static_cast<uint8_t>(data);
            if (selected_ && last_dtr0_ <= 2) mode = last_dtr0_;
            return -2;
        }
        if (data == 0xFFFECC) {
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
    mute->mute = true;
    EXPECT_FALSE(DALI::set_dali16_short_address(*mute_node, 11));
    EXPECT_EQ(mute_node->short_address, 10);
}

TEST_F(Setters, BlockedSendingChangesOnlyTheModel)
{
    auto [sim, node] = gear(2);
    set_sending_blocked(true);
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

TEST_F(Setters, ControlDeviceAddressIsSetWithRepeatedConfiguration)
{
    auto& sim = bus->add(std::make_unique<sim_control_device>(0x123, 4, 9));
    auto node = network->get_or_add_sub_device(245, 4, device_class::dali2_control_device);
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
    EXPECT_EQ(network->bridge_line_mask, 1u << 2);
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
    ASSERT_EQ(bus->sent.size(), 2u);
    EXPECT_EQ(bus->sent[0].data, 0xC90010u);
    EXPECT_EQ(bus->sent[1].data, 0x09FE1Au);
    EXPECT_TRUE(bus->sent[1].flags & twice_flag);
    (void)sim;

    auto [g, gear_node] = gear(2);
    std::vector<uint8_t> types{99};
    // The simulated gear knows no QUERY DEVICE TYPE: no answer, nothing changes.
    EXPECT_FALSE(DALI::read_device_types(*gear_node, types));
    EXPECT_EQ(types, std::vector<uint8_t>{99});
    uint8_t answer = 0;
    EXPECT_TRUE(DALI::query_device(*gear_node, 0x97, answer));
    EXPECT_EQ(answer, 0x08);
}

}  // namespace
