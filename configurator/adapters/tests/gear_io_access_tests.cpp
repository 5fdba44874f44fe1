// The gear I/O on DALI-2 gear settings, reaching their variables through the
// adapters as the program installs them.
#include <gtest/gtest.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/gear_access_bridge.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear_io.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_settings.h"

namespace {

// The device gets two separate settings objects: a read fills settings, and a write takes its
// values from settings_backup. The simulated gear starts with known levels, fades, groups and
// scenes, so a test can tell what was fetched and what was sent.
class GearIOThroughAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before any I/O step, since the I/O finds the gear variables through the
        // installed service.
        install_adapter_services();
        b.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        b.device->settings_backup = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        b.sim->device_types = {6};
        b.sim->min_level = 10;
        b.sim->max_level = 200;
        b.sim->fade_time = 3;
        b.sim->fade_rate = 7;
        b.sim->power_on_level = 100;
        b.sim->groups = 0x8001;
        for (unsigned n = 0; n < 16; ++n) b.sim->scenes[n] = static_cast<uint8_t>(20 + n);
        b.sim->make_bank(0, 0x1A);
    }
    // The service is global, so it is reset here to keep the adapters out of tests that run later.
    void TearDown() override { gear_settings_access_service() = nullptr; }

    io_bench b;
    BaseDALI_GearIO io;
};

TEST_F(GearIOThroughAdapters, ReadFillsTheGearVariablesAndAWriteSendsTheEditedOnes)
{
    ASSERT_EQ(io.run_io_actions(io_read, *b.device), io_success);
    const dali_parameters_adapter p(b.device->settings.get());
    const dali_scenes_adapter scenes(b.device->settings.get());
    const dali_groups_adapter groups(b.device->settings.get());
    EXPECT_EQ(groups.get_groups(), 0x8001);
    EXPECT_EQ(p.get_min_level(), 10);
    EXPECT_EQ(p.get_max_level(), 200);
    EXPECT_EQ(p.get_power_on_level(), 100);
    EXPECT_TRUE(p.has_fade_time() && p.has_fade_rate());
    EXPECT_EQ(p.get_fade_time(), 3);
    EXPECT_EQ(p.get_fade_rate(), 7);
    // The scenes were set to 20 + n, so scene 15 has to come back as 35.
    EXPECT_EQ(scenes.get_scene_level(15), 35);

    dali_parameters_adapter edit(b.device->settings_backup.get());
    // Only the two levels are edited; the other variables of the edit copy stay unknown.
    edit.set_min_level(40);
    edit.set_max_level(220);
    // Only the parameter step is run, picked by its name. If no action bore that name nothing
    // would be sent, and the level checks below would fail.
    for (const io_action& a : io.get_io_action_vector(io_write, *b.device))
        if (a.name == "Writing DALI parameters") EXPECT_EQ(a.run(), io_success);
    EXPECT_EQ(b.sim->min_level, 40);
    EXPECT_EQ(b.sim->max_level, 220);
    // Fades never read into the edit copy are not sent.
    EXPECT_EQ(b.sim->fade_time, 3);
    EXPECT_EQ(b.sim->fade_rate, 7);
}

TEST_F(GearIOThroughAdapters, SettingsNoGearAdapterServesKeepTheirOwnSlots)
{
    BaseDALI2ControlDeviceSettings control;
    // The adapter bridge answers null for control-device settings. The general function must still
    // give an access object, and this one supplies bank 0 when asked to create it.
    EXPECT_EQ(make_adapter_gear_access(control), nullptr);
    auto own = make_gear_settings_access(control);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->get_bank0(true), nullptr);
}

}  // namespace
