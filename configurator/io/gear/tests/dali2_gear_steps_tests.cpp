// The standard steps of the DALI-2 gear families, bound through the family
// template into the framework's step list, against the small device.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/tests/gear_test_bench.h"

namespace {

constexpr uint8_t sa = 5;  // address byte 0B

using family = gear_family::dali2_gear_family_io<BaseDALI2Gear_DeviceSettings>;

family standard_family()
{
    return family(dali2_gear_steps::read_steps, {}, dali2_gear_steps::write_steps, {});
}

struct steps_bench {
    steps_bench()
    {
        auto owned = std::make_unique<test_dali_device>(sa);
        peer = owned.get();
        peer->scenes[2] = 40;
        peer->power_on_level = 200;
        peer->max_level = 100;
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{6});
        bench->device->version_number = 0x08;
    }
    test_dali_device* peer;
    std::unique_ptr<gear_test_bench> bench;
};

TEST(Dali2GearSteps, TheFamilyListEndsWithTheStandardStepsAndFillsTheSettings)
{
    steps_bench b;
    family io = standard_family();
    const auto list = io.get_io_action_vector(io_read, *b.bench->device);
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[list.size() - 5].name, "Reading Device Status");
    EXPECT_EQ(list.back().name, "Reading Scenes");
    EXPECT_TRUE(is_io_success(io.run_io_actions(io_read, *b.bench->device)));
    dali_scenes_adapter scenes(&b.bench->held());
    EXPECT_EQ(scenes.get_scene_level(2), 40);
    EXPECT_EQ(scenes.get_scene_level(3), 255);
    EXPECT_EQ(dali_parameters_adapter(&b.bench->held()).get_power_on_level(), 200);
    EXPECT_TRUE(b.bench->device->is_valid(device_valid::status));
    EXPECT_TRUE(b.bench->device->is_valid(device_valid::actual_level));
}

TEST(Dali2GearSteps, AWriteSendsEveryKnownValueInAnOrderTheGearKeeps)
{
    steps_bench b;
    family io = standard_family();
    ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *b.bench->device)));
    b.bench->edit_from_held();
    // The framework's own steps: the presence check, and the groups asked
    // before and after their write.
    const texts framework{"D16 0B91", "D16 0BA0", "D16 0BC0", "D16 0BC1"};
    // Scenes 3..15 as read: the gear is in none of them.
    texts other_scenes;
    for (int n = 3; n < 16; ++n) other_scenes.push_back(fmt::format("D16x2 0B{:02X}", 0x50 + n));

    // Reset or changed by another tool since the read: nothing edited, and
    // Write still brings the gear back to what the page shows.
    b.peer->power_on_level = 254;
    b.peer->scenes[2] = 255;
    b.peer->fade_rate = 3;
    b.bench->clear();
    EXPECT_EQ(io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_EQ(b.bench->sent(), (framework + texts{"D16 0BA1",                                    // QUERY MAX LEVEL
                                                 "D16x2 DTR(01) 0B2B", "D16x2 DTR(64) 0B2A",  // MIN, then MAX
                                                 "D16x2 DTR(07) 0B2F", "D16x2 DTR(00) 0B2E",  // fade rate, time
                                                 "D16x2 DTR(00) 0B30",                        // extended fade
                                                 "D16x2 DTR(C8) 0B2D", "D16x2 DTR(FE) 0B2C",  // power-on, failure
                                                 "D16x2 0B50", "D16x2 0B51", "D16x2 DTR(28) 0B42"} +
                                   other_scenes));
    EXPECT_EQ(b.peer->power_on_level, 200);
    EXPECT_EQ(b.peer->scenes[2], 40);
    EXPECT_EQ(b.peer->fade_rate, 7);

    // Both levels above the old MAX LEVEL 100; fade rate 0; scene 2 out,
    // scene 4 in; the power-on level and scene 3 not known: not sent.
    dali_parameters_adapter p(&b.bench->working());
    p.set_min_level(150);
    p.set_max_level(200);
    p.set_fade_rate(0);
    b.bench->working().clear_parameter(9);
    b.bench->working().clear_parameter(30 + 3);
    dali_scenes_adapter s(&b.bench->working());
    s.set_scene_level(2, 255);
    s.set_scene_level(4, 80);
    b.bench->clear();
    EXPECT_EQ(io.run_io_actions(io_write, *b.bench->device), io_success);
    other_scenes.erase(other_scenes.begin(), other_scenes.begin() + 2);  // scenes 5..15
    EXPECT_EQ(b.bench->sent(), (framework + texts{"D16 0BA1",                                    // QUERY MAX LEVEL
                                                 "D16x2 DTR(C8) 0B2A", "D16x2 DTR(96) 0B2B",  // MAX, then MIN
                                                 "D16x2 DTR(01) 0B2F",                        // fade rate 0 as 1
                                                 "D16x2 DTR(00) 0B2E", "D16x2 DTR(00) 0B30",
                                                 "D16x2 DTR(FE) 0B2C",                        // no power-on level
                                                 "D16x2 0B50", "D16x2 0B51", "D16x2 0B52",    // scenes 0..2
                                                 "D16x2 DTR(50) 0B44"} +                      // scene 4, not 3
                                   other_scenes));
    EXPECT_EQ(b.peer->min_level, 150);
    EXPECT_EQ(b.peer->max_level, 200);
    EXPECT_EQ(b.peer->fade_rate, 1);
    EXPECT_EQ(b.peer->scenes[2], 255);
    EXPECT_EQ(b.peer->scenes[4], 80);
}

TEST(Dali2GearSteps, AnAbortIsPassedOnAndNothingFollowsIt)
{
    steps_bench b;
    dali_scenes_adapter(&b.bench->working()).set_all_scene_levels(10);
    b.bench->bus->before = [&](size_t index) {
        if (index == 3) b.bench->bus->abort_flag = true;
    };
    EXPECT_THROW(dali2_gear_steps::write_gear_scenes(*b.bench->device, b.bench->working()), DALIOperationAborted);
    EXPECT_EQ(b.bench->bus->sent.size(), 4u);
    b.bench->bus->before = nullptr;
    b.bench->clear();
    b.bench->bus->before = [&](size_t index) {
        if (index == 2) b.bench->bus->abort_flag = true;
    };
    EXPECT_THROW(dali2_gear_steps::query_gear_scene_levels(*b.bench->device, b.bench->held()), DALIOperationAborted);
}

TEST(Dali2GearSteps, AFailedSceneQueryKeepsTheScenesBeforeIt)
{
    steps_bench b;
    b.peer->silent.insert(176 + 7);
    EXPECT_EQ(dali2_gear_steps::query_gear_scene_levels(*b.bench->device, b.bench->held()), io_not_supported);
    dali_scenes_adapter scenes(&b.bench->held());
    EXPECT_TRUE(scenes.has_scene_level(6));
    EXPECT_FALSE(scenes.has_scene_level(7));
}

}  // namespace
