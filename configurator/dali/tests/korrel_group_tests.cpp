// The group helpers for the Korrel sequencer module (a switch device of
// class 6) on the virtual bus: by the enhanced group commands of its class,
// or as the groups of the gear at the sub-address its settings give, and
// refused when it has neither.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "configurator/bus/sim_bus.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/dali/korrel_groups.h"
#include "configurator/dali/tests/korrel_switch_twin.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/features.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/simulation/sim_device.h"

using dali_utilities::DALI;

namespace {

// Sets up a Korrel module at address 5 and a ballast at address 12 on one virtual bus, and checks
// which of them the group helpers read and write. The helpers find their way through process-wide
// hooks, which the fixture replaces with functions that read its own fields. A test can therefore
// switch between the two ways by setting enhanced or gear_address, even after SetUp has run. The
// counters in the module and the groups in both devices then show what was sent.
class KorrelGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are shared by the whole program, so the old ones are saved before the first is
        // replaced.
        saved_hooks = dali_utilities::korrel_group_hooks();
        saved_gear_address = tree_services().settings_gear_address;
        dali_utilities::korrel_group_hooks().is_switch_device = [](const CDALIDevice& d) {
            return is_korrel_switch_device(d);
        };
        dali_utilities::korrel_group_hooks().has_enhanced_groups = [this](const CDALIDevice&) { return enhanced; };
        tree_services().settings_gear_address = [this](const CDALIDevice& d) {
            return d.device_class == 6 ? gear_address : -1;
        };
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        auto twin = std::make_unique<sim_korrel_switch>(5);
        // The bus takes ownership below; the raw pointers only let the tests look into the
        // devices.
        module = twin.get();
        bus->add_device(std::move(twin));
        auto ballast = std::make_unique<SimDALIBallast>();
        ballast->short_address = 12;
        gear = ballast.get();
        bus->add_device(std::move(ballast));
        node = network->get_or_add_sub_device(1, 5, 6);
        node->short_address = 5;
        node->variant_word = 0x1;  // the option bit of a sequencer module
    }
    void TearDown() override
    {
        // The replaced hooks hold a pointer to this fixture, so they must be gone before it is
        // destroyed. TearDown also runs after a failed assertion.
        dali_utilities::korrel_group_hooks() = saved_hooks;
        tree_services().settings_gear_address = saved_gear_address;
    }

    dali_utilities::korrel_group_services saved_hooks;
    std::function<int(const CDALIDevice&)> saved_gear_address;
    bool enhanced = true;
    int gear_address = -1;
    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    sim_korrel_switch* module = nullptr;
    SimDALIBallast* gear = nullptr;
    std::shared_ptr<CDALIDevice> node;
};

TEST_F(KorrelGroups, TheEnhancedGroupCommandsReadAndStoreOnlyTheByteThatChanges)
{
    ASSERT_TRUE(is_korrel_switch_device(*node));
    module->groups = 0x0102;
    EXPECT_EQ(DALI::read_device_groups(*node), std::optional<uint32_t>(0x0102));

    // With true the helper starts from the groups the device reports, with false from the mask
    // kept in the node. Going from 0x0102 to 0x0106 changes only the low byte, so a single store
    // is enough.
    EXPECT_TRUE(DALI::write_device_groups(*node, 0x0106, true));
    EXPECT_EQ(module->groups, 0x0106);
    EXPECT_EQ(module->stores, 1) << "the high byte stayed as it was";
    EXPECT_EQ(node->groups, 0x0106);
    EXPECT_EQ(DALI::read_device_groups(*node), std::optional<uint32_t>(0x0106));

    // From the cached mask, both bytes changing: both are stored.
    EXPECT_TRUE(DALI::write_device_groups(*node, 0x8001, false));
    EXPECT_EQ(module->groups, 0x8001);
    // The one earlier store plus one for each byte: 0x01 becomes 0x80 and 0x06 becomes 0x01.
    EXPECT_EQ(module->stores, 3);
    // Nothing changes: nothing is sent.
    EXPECT_TRUE(DALI::write_device_groups(*node, 0x8001, true));
    EXPECT_EQ(module->stores, 3);
    EXPECT_EQ(gear->groups, 0u) << "the gear on the line is not touched";
}

TEST_F(KorrelGroups, WithoutTheEnhancedCommandsTheGroupsAreThoseOfTheGearAtItsSubAddress)
{
    enhanced = false;
    gear_address = 12;
    gear->groups = 0x0011;
    EXPECT_EQ(DALI::read_device_groups(*node), std::optional<uint32_t>(0x0011));
    // From 0x0011 to 0x0030 the gear leaves group 0, stays in group 4 and joins group 5.
    EXPECT_TRUE(DALI::write_device_groups(*node, 0x0030, true));
    EXPECT_EQ(gear->groups, 0x0030u);
    EXPECT_EQ(node->groups, 0x0030);
    // Both counters must be zero, so the module was neither asked nor written.
    EXPECT_EQ(module->stores + module->queries, 0) << "the module's own commands are not used";
}

TEST_F(KorrelGroups, AModuleWithNeitherWayAndOtherKorrelDevicesHoldNoGroups)
{
    enhanced = false;
    gear_address = -1;
    EXPECT_EQ(DALI::read_device_groups(*node), std::nullopt);
    EXPECT_FALSE(DALI::write_device_groups(*node, 0x0001, true));
    EXPECT_FALSE(DALI::write_device_groups(*node, 0x0001, false)) << "no change can be made, none is reported";
    // A refused write must not touch the cached mask, or the node would show groups that no device
    // holds.
    EXPECT_EQ(node->groups, 0);

    // A Korrel device of another kind: no groups, nothing sent.
    enhanced = true;
    // Without the option bit the class 6 node no longer counts as a switch device, even with
    // enhanced set to true.
    node->variant_word = 0;
    EXPECT_FALSE(is_korrel_switch_device(*node));
    EXPECT_EQ(DALI::read_device_groups(*node), std::nullopt);
    // The result is true here, while the module with neither way gets false; in both cases nothing
    // reaches the bus.
    EXPECT_TRUE(DALI::write_device_groups(*node, 0x0001, false));
    EXPECT_EQ(module->stores + module->queries, 0);
}

}  // namespace
