// Gear adapters on real settings objects: the DALI-1 families keep member
// fields guarded by validity bits, the DALI-2 gear parameter cells.

#include <gtest/gtest.h>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/power_rating_adapter.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/settings/phase_dimmer_settings.h"

namespace {

// Registers the families once for the suite. Each test makes its settings on the stack and hands
// adapters a plain pointer, so the settings must outlive the adapter.
class GearAdapters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { register_adapter_families(settings_families()); }
};

TEST_F(GearAdapters, TheClassifierNamesTheFirstListedClassAndZeroForOthersAndNull)
{
    Expander_DeviceSettings expander;
    DALIPD_DeviceSettings phase;
    EXPECT_EQ(classify_device_settings(&expander), settings_class::expander);
    EXPECT_EQ(classify_device_settings(&phase), settings_class::phase_dimmer);
    EXPECT_EQ(classify_device_settings(nullptr), settings_class::none);
    // The cast gives the null pointer the settings type. A null is a legal argument and yields an
    // adapter that is not valid.
    EXPECT_FALSE(device_settings_adapter(static_cast<BaseDeviceSettings*>(nullptr)).is_valid());
    EXPECT_TRUE(device_settings_adapter(&expander).is_valid());
}

TEST_F(GearAdapters, ExpanderSettersMarkTheirBitsWhileThePhaseDimmerStoresBytesAlone)
{
    Expander_DeviceSettings expander;
    dali_parameters_adapter e(&expander);
    // On the expander a setter does two things: it stores the member and sets its validity bit,
    // bit 4 for the minimum level and bit 10 for the physical minimum.
    e.set_min_level(20);
    e.set_physical_minimum(7);
    EXPECT_EQ(expander.min_level, 20);
    EXPECT_TRUE(e.has_min_level());
    EXPECT_TRUE(expander.validity.test(4));
    EXPECT_TRUE(e.has_physical_minimum());
    EXPECT_TRUE(expander.validity.test(10));

    DALIPD_DeviceSettings phase;
    dali_parameters_adapter p(&phase);
    // On the phase dimmer the setter stores the byte but leaves bit 25 alone, so the value is
    // there and still counts as unknown.
    p.set_system_failure_level(99);
    EXPECT_EQ(phase.parameters[DALIPD_DeviceSettings::system_failure_level_index], 99);
    EXPECT_FALSE(p.has_system_failure_level());  // its own read path sets bit 25
    phase.validity.set(25);
    EXPECT_TRUE(p.has_system_failure_level());
    EXPECT_EQ(p.get_system_failure_level(), 99);
    // Clearing drops only the bit. The old 99 can still be read, so a caller has to ask
    // has_system_failure_level before relying on the value.
    p.clear_system_failure_level();
    EXPECT_FALSE(phase.validity.test(25));
    EXPECT_EQ(p.get_system_failure_level(), 99);  // the member is read whether known or not

    // The phase dimmer's physical minimum is fixed at 1 and never known or stored.
    phase.phys_min_level = 40;
    // The write is ignored: the member keeps its 40, and the getter gives the fixed 1 without
    // looking at it.
    p.set_physical_minimum(9);
    EXPECT_EQ(p.get_physical_minimum(), 1);
    EXPECT_FALSE(p.has_physical_minimum());
    EXPECT_EQ(phase.phys_min_level, 40);
    EXPECT_EQ(p.get_extended_fade_time(), 0);
    EXPECT_FALSE(p.has_extended_fade_time());
}

TEST_F(GearAdapters, OneSceneBitStandsForAllSixteenScenesOfDali1Gear)
{
    Expander_DeviceSettings expander;
    dali_scenes_adapter s(&expander);
    // Unlike the expander's level setters, this one stores the levels without setting the scene
    // bit, so they stay unknown until bit 2 is set.
    s.set_all_scene_levels(100);
    EXPECT_FALSE(s.has_all_scene_levels());
    expander.validity.set(2);
    EXPECT_TRUE(s.has_scene_level(5));
    // Clearing scene 3 removes the one shared bit, so all sixteen scenes become unknown while
    // their levels stay in place.
    s.clear_scene_level(3);
    for (uint8_t n = 0; n < 16; ++n) EXPECT_FALSE(s.has_scene_level(n));
    EXPECT_EQ(s.get_scene_level(3), 100);
    // Scenes run from 0 to 15. Reading 16 gives 0, and writing it changes nothing, not even the
    // last scene.
    EXPECT_EQ(s.get_scene_level(16), 0);
    s.set_scene_level(16, 5);
    EXPECT_EQ(expander.scene_levels[15], 100);

    // Sixteen records of 14 bytes with the level in the first byte. Record n starts at 14 * n and
    // holds n + 1, so record 15 at offset 210 gives level 16.
    uint8_t records[16 * 14] = {};
    for (int n = 0; n < 16; ++n) records[14 * n] = static_cast<uint8_t>(n + 1);
    s.set_scene_levels_from_records(records);
    EXPECT_EQ(expander.scene_levels[0], 1);
    EXPECT_EQ(expander.scene_levels[15], 16);
}

TEST_F(GearAdapters, GroupsOfTheExpanderAreMarkedAndOfThePhaseDimmerOnlyStored)
{
    Expander_DeviceSettings expander;
    dali_groups_adapter e(&expander);
    // 0x8001 has the lowest and the highest bit set, which shows that both bytes of the word are
    // kept.
    e.set_groups(0x8001);
    EXPECT_TRUE(e.has_groups());
    EXPECT_EQ(e.get_groups(), 0x8001);
    e.clear_groups();
    EXPECT_FALSE(e.has_groups());

    DALIPD_DeviceSettings phase;
    dali_groups_adapter p(&phase);
    p.set_groups(0x0102);
    EXPECT_EQ(phase.groups, 0x0102);
    EXPECT_FALSE(p.has_groups());
}

TEST_F(GearAdapters, UnservedClassesGiveTheDefaultsOfTheTable)
{
    dali_parameters_adapter none(static_cast<BaseDeviceSettings*>(nullptr));
    // Indexed by parameter id, 0 to 7. Without settings the getters give these defaults, an id
    // past the table gives 0, and none of them counts as a known value.
    const uint8_t expected[8] = {1, 1, 254, 255, 255, 1, 0, 0};
    for (unsigned id = 0; id < 8; ++id) EXPECT_EQ(none.get_parameter(id), expected[id]) << id;
    EXPECT_EQ(none.get_parameter(8), 0);
    EXPECT_FALSE(none.has_any_parameter());
    EXPECT_DOUBLE_EQ(none.get_fade_time_seconds(), 0.0);
    dali_operating_mode_adapter mode(static_cast<BaseDeviceSettings*>(nullptr));
    EXPECT_FALSE(mode.is_valid());
    EXPECT_EQ(mode.get_operating_mode(), 0);
}

TEST(FadeTimes, StandardAndExtendedFadesInSeconds)
{
    // The standard fade is 0.5 * sqrt(2^n) seconds: n = 1 gives 0.707 and n = 15 gives 90.51. Code
    // 0 is a case of its own, since the formula would give 0.5 and not 0.
    EXPECT_NEAR(dali_fade_time_seconds(1), 0.707, 0.001);
    EXPECT_NEAR(dali_fade_time_seconds(15), 90.5, 0.01);
    EXPECT_EQ(dali_fade_time_seconds(0), 0.0);
    // The low four bits plus one are multiplied by a unit picked by the upper bits. 0x25 is 6
    // times 1 s, 0x13 is 4 times 0.1 s, and the unit code 5 in 0x50 has no duration, so it gives
    // 0.
    EXPECT_DOUBLE_EQ(dali_extended_fade_seconds(0x25), 6.0);
    EXPECT_DOUBLE_EQ(dali_extended_fade_seconds(0x13), 0.4);
    EXPECT_DOUBLE_EQ(dali_extended_fade_seconds(0x50), 0.0);
    EXPECT_DOUBLE_EQ(dali_extended_fade_seconds(0x03), 0.0);  // multiplier 0 ms
}

TEST_F(GearAdapters, PowerRatingOfTheDali1PhaseDimmerIsRoundedAndMarked)
{
    DALIPD_DeviceSettings phase;
    power_rating_adapter a(&phase);
    ASSERT_TRUE(a.is_valid());
    // The member holds milliwatts: 12.3459 W is 12345.9 mW and becomes 12346. This setter also
    // sets bit 26, unlike the phase dimmer's level setters.
    a.set_power_rating(12.3459);
    EXPECT_EQ(phase.power_100_pct, 12346u);  // rounded, not truncated to 12345
    EXPECT_TRUE(phase.validity.test(26));
    EXPECT_TRUE(a.has_power_rating());
    // 2.01 has no exact binary form, so the product with 1000 may fall just under 2010; cutting it
    // off could then store 2009.
    a.set_power_rating(2.01);
    EXPECT_EQ(phase.power_100_pct, 2010u);
    EXPECT_DOUBLE_EQ(a.get_power_rating(), 2.01);
    a.clear_power_rating();
    EXPECT_FALSE(a.has_power_rating());
    EXPECT_EQ(phase.power_100_pct, 2010u);

    Expander_DeviceSettings expander;
    power_rating_adapter e(&expander);
    EXPECT_FALSE(e.is_valid());
    // The expander has no power rating: the write is dropped and the getter gives 0.0.
    e.set_power_rating(5);
    EXPECT_EQ(e.get_power_rating(), 0.0);
}

TEST_F(GearAdapters, ThePlainAdapterReachesThePowerRatingAndScenesAreKnownTogether)
{
    DALIPD_DeviceSettings phase;
    device_settings_adapter plain(&phase);
    EXPECT_TRUE(plain.has_power_rating_field());
    EXPECT_FALSE(plain.power_rating_valid());
    plain.set_power_rating(40.5);
    EXPECT_TRUE(plain.power_rating_valid());
    EXPECT_DOUBLE_EQ(plain.get_power_rating(), 40.5);
    EXPECT_EQ(phase.power_100_pct, 40500u);
    // Built after the write through the other adapter and reads the same member, so no value is
    // held in the adapters themselves.
    rated_power_adapter rated(&phase);
    EXPECT_DOUBLE_EQ(rated.get_power_rating(), 40.5);

    Expander_DeviceSettings expander;
    device_settings_adapter none(&expander);
    EXPECT_FALSE(none.has_power_rating_field());
    none.set_power_rating(3);
    EXPECT_FALSE(none.power_rating_valid());
    EXPECT_EQ(none.get_power_rating(), 0.0);

    dali_scenes_adapter scenes(&phase);
    EXPECT_FALSE(scenes.has_scenes());
    scenes.set_all_scene_levels(100);
    // 1u << 2 is the mask of the one scene bit, so setting or clearing it makes the scenes known
    // or unknown together.
    phase.set_valid_flags(1u << 2);
    EXPECT_TRUE(scenes.has_scenes());
    phase.clear_valid_flags(1u << 2);
    EXPECT_FALSE(scenes.has_scenes());
}

TEST(PowerRating, MilliwattsRoundHalvesAwayAndStayInRange)
{
    struct row {
        double watts;
        uint32_t mw;
    };
    // 0.0005 W is half a milliwatt and rounds up to 1. Negative input is held at 0, and 5e9 W, far
    // more milliwatts than 32 bits can hold, is held at the largest uint32_t instead of wrapping.
    for (const row& r : {row{12.3456, 12346}, row{12.3454, 12345}, row{0.0005, 1}, row{-3, 0},
                         row{5e9, 0xFFFFFFFFu}, row{2.01, 2010}})
        EXPECT_EQ(watts_to_milliwatts(r.watts), r.mw) << r.watts;
    // Every centiwatt value survives the round trip.
    for (int cw = 0; cw < 100000; ++cw) ASSERT_EQ(watts_to_milliwatts(cw / 100.0), uint32_t(cw) * 10) << cw;
}

}  // namespace
