// Adapters on DALI-2 gear settings: parameter cells, the fade nibbles, bank
// access and the typed bank edit, the device-type extensions.

#include <gtest/gtest.h>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/power_rating_adapter.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_gear_settings.h"

namespace {

// The families are registered once for the suite; the gear is new and empty for each test, so an
// absent cell means that the test itself has not written it.
class Dali2GearAdapters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { register_adapter_families(settings_families()); }
    BaseDALI2Gear_DeviceSettings gear;
};

TEST_F(Dali2GearAdapters, GroupsAreFourLittleEndianCells)
{
    EXPECT_EQ(classify_device_settings(&gear), settings_class::dali2_gear);
    dali_groups_adapter g(&gear);
    EXPECT_FALSE(g.has_groups());
    g.set_groups(0x8001);
    // The mask goes out low byte first: 0x8001 gives 01 80 00 00. The upper two cells are written
    // as 0 and not left absent, because has_groups needs the whole field to be present.
    EXPECT_EQ(gear.parameters_to_bytes(0, 4), (std::vector<uint8_t>{0x01, 0x80, 0x00, 0x00}));
    EXPECT_TRUE(gear.has_parameters(0, 4));
    EXPECT_TRUE(g.has_groups());
    EXPECT_EQ(g.get_groups(), 0x8001);
    g.clear_groups();
    EXPECT_FALSE(g.has_groups());
    EXPECT_EQ(g.get_groups(), 0);
}

TEST_F(Dali2GearAdapters, ScenesAreOneCellEach)
{
    dali_scenes_adapter s(&gear);
    s.set_all_scene_levels(77);
    EXPECT_TRUE(s.has_all_scene_levels());
    s.clear_scene_level(3);
    EXPECT_FALSE(s.has_scene_level(3));
    EXPECT_TRUE(s.has_scene_level(4));
    // One missing scene is enough to make the answer for all scenes false, while the other scenes
    // keep their level. The getter gives 0 for the missing one, so has_scene_level is what tells
    // unknown from a level of 0.
    EXPECT_FALSE(s.has_all_scene_levels());
    EXPECT_EQ(s.get_scene_level(3), 0);
    EXPECT_EQ(s.get_scene_level(4), 77);
}

TEST_F(Dali2GearAdapters, OneFadeNibbleLeavesTheOtherUnknownUntilItIsStored)
{
    dali_parameters_adapter p(&gear);
    p.set_fade_time(3);
    // Cell 8 holds the fade time in the high nibble and the fade rate in the low one. The 0 in the
    // low nibble is a filler here, so separate flags record which nibble is known.
    EXPECT_EQ(gear.parameters.cells[8], optional_byte(0x30));
    EXPECT_TRUE(p.has_fade_time());
    EXPECT_FALSE(p.has_fade_rate());  // never read nor set: a write must not send it
    EXPECT_TRUE(p.has_any_parameter());
    p.set_fade_rate(7);
    EXPECT_EQ(gear.parameters.cells[8], optional_byte(0x37));
    EXPECT_TRUE(p.has_fade_rate());

    // Clearing one nibble keeps the other; the cell goes with the last one.
    p.clear_fade_time();
    EXPECT_FALSE(p.has_fade_time());
    EXPECT_TRUE(p.has_fade_rate());
    EXPECT_EQ(p.get_fade_rate(), 7);
    p.clear_fade_rate();
    EXPECT_FALSE(gear.parameters.cells[8].has_value());

    // The query answer makes both known at once.
    p.set_fade_rate(5);
    EXPECT_FALSE(p.has_fade_time());
    // One byte sets both nibbles: 0x7A is fade time 7 and fade rate 10.
    p.set_fade_time_rate(0x7A);
    EXPECT_EQ(p.get_fade_time(), 7);
    EXPECT_EQ(p.get_fade_rate(), 10);
    EXPECT_TRUE(p.has_fade_time());
    EXPECT_TRUE(p.has_fade_rate());

    // The flags travel with the settings record.
    BaseDALI2Gear_DeviceSettings copy(gear);
    dali_parameters_adapter c(&copy);
    c.clear_fade_rate();
    EXPECT_TRUE(c.has_fade_time());
    EXPECT_FALSE(c.has_fade_rate());
}

TEST_F(Dali2GearAdapters, LevelsAndTheEffectiveFadeTime)
{
    dali_parameters_adapter p(&gear);
    EXPECT_FALSE(p.has_any_parameter());
    p.set_max_level(200);
    EXPECT_TRUE(p.has_any_parameter());
    EXPECT_EQ(gear.parameters.cells[7], optional_byte(200));
    // Cell index for each parameter id, for example id 0 in cell 5 and id 7 in cell 15. Ids 5 and
    // 6 are the two nibbles of cell 8, so the loop leaves them out: a whole-byte comparison would
    // not hold for them.
    const uint8_t cells[8] = {5, 6, 7, 9, 10, 8, 8, 15};
    for (unsigned id = 0; id < 8; ++id) {
        if (id == 5 || id == 6) continue;
        p.set_parameter(id, 40 + id);
        EXPECT_EQ(gear.parameters.cells[cells[id]], optional_byte(uint8_t(40 + id))) << id;
        EXPECT_EQ(p.get_parameter(id), 40 + id);
    }
    p.clear_min_level();
    EXPECT_EQ(p.get_min_level(), 0);

    EXPECT_DOUBLE_EQ(p.get_fade_time_seconds(), 0.0);  // fade time unknown
    // A known fade time of 0 is what hands over to the extended fade time; with that one cleared
    // there is still no duration to report.
    p.set_fade_time_rate(0x00);
    p.clear_extended_fade_time();
    EXPECT_DOUBLE_EQ(p.get_extended_fade_time_seconds(), 0.0);  // extended fade unknown
    // The low nibble is a base counted from one and the high nibble picks the unit: 0x13 is (3 +
    // 1) * 0.1 s = 0.4 s.
    p.set_extended_fade_time(0x13);
    EXPECT_DOUBLE_EQ(p.get_fade_time_seconds(), 0.4);
    EXPECT_DOUBLE_EQ(p.get_extended_fade_time_seconds(), 0.4);
    // Unit code 5 has no duration assigned, so the result is 0 and not a guess.
    p.set_extended_fade_time(0x50);
    EXPECT_DOUBLE_EQ(p.get_fade_time_seconds(), 0.0);
    p.set_fade_time(1);
    // A fade time other than 0 takes over from the extended one: code 1 is sqrt(2^1) / 2 = 0.7071
    // s, although 0x50 is still stored.
    EXPECT_NEAR(p.get_fade_time_seconds(), 0.7071, 1e-4);
}

TEST_F(Dali2GearAdapters, OperatingModeLivesInCellFour)
{
    dali_operating_mode_adapter m(&gear);
    EXPECT_TRUE(m.is_valid());
    EXPECT_FALSE(m.has_operating_mode());
    m.set_operating_mode(0x80);
    // Gear keeps the operating mode in cell 4, control devices in cell 6; the same adapter class
    // serves both.
    EXPECT_EQ(gear.parameters.cells[4], optional_byte(0x80));
    EXPECT_EQ(m.get_operating_mode(), 0x80);
    m.clear_operating_mode();
    EXPECT_EQ(m.get_operating_mode(), 0);
}

TEST_F(Dali2GearAdapters, ExtensionSettingsAreFoundOrMadeOnce)
{
    // Looking up without create must not leave an empty extension behind, which the check on
    // gear.extensions confirms.
    EXPECT_EQ(dt8_settings_adapter(&gear).get_settings(false), nullptr);
    EXPECT_EQ(find_dt5_settings(gear), nullptr);
    EXPECT_TRUE(gear.extensions.empty());
    BaseDeviceSettings* dt8 = dt8_settings_adapter(&gear).get_settings(true);
    ASSERT_NE(dt8, nullptr);
    EXPECT_EQ(gear.extensions.size(), 1u);
    // Later lookups return the same object whichever function is used, and the map still has one
    // entry.
    EXPECT_EQ(get_dt8_settings(gear), dt8);
    EXPECT_EQ(dt8_settings_adapter(&gear).get_settings(false), dt8);
    EXPECT_EQ(gear.extensions.size(), 1u);

    // An entry of another class under a key is refused and left alone.
    gear.extensions[7] = std::make_shared<DT5_DeviceSettings>();
    // The three ways in report the foreign entry differently: get throws, find gives null, and the
    // adapter gives null even when asked to create. The count of 2 shows that nothing was added.
    EXPECT_THROW(get_dt7_settings(gear), std::runtime_error);
    EXPECT_EQ(find_dt7_settings(gear), nullptr);
    EXPECT_EQ(dt7_settings_adapter(&gear).get_settings(true), nullptr);
    EXPECT_EQ(gear.extensions.size(), 2u);

    BaseClass0_DeviceSettings dali1;
    EXPECT_FALSE(dt8_settings_adapter(&dali1).is_valid());
    EXPECT_EQ(dt8_settings_adapter(&dali1).get_settings(true), nullptr);
}

TEST_F(Dali2GearAdapters, BanksOfTheMapAreMadeOnlyWhenAskedFor)
{
    memory_bank_adapter seven(7, &gear);
    EXPECT_TRUE(seven.is_valid());
    EXPECT_EQ(seven.get_settings_bank(false), nullptr);
    DALI2MemoryBank* made = seven.get_settings_bank(true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->bank_number(), 7);
    EXPECT_TRUE(gear.has_bank(7));
    EXPECT_EQ(seven.get_existing_settings_bank(), made);
    EXPECT_EQ(memory_bank_adapter(255, &gear).get_settings_bank(true), nullptr);  // refused, not thrown
    // Bank 0 is a member of the settings and not an entry of the map, so it can be reached without
    // being created.
    EXPECT_EQ(memory_bank_adapter(0, &gear).get_existing_settings_bank(), gear.bank0.get());
    BaseClass0_DeviceSettings dali1;
    EXPECT_FALSE(memory_bank_adapter(2, &dali1).is_valid());
    EXPECT_EQ(memory_bank_adapter(2, &dali1).get_settings_bank(true), nullptr);
    // For callers that cannot go on without a bank, this variant throws where get_settings_bank
    // gives null.
    EXPECT_THROW(memory_bank_adapter(2, &dali1).settings_bank_or_throw(), std::runtime_error);
}

TEST_F(Dali2GearAdapters, TypedBankEditsCommitOnlyTheirChanges)
{
    DALI2MemoryBank& bank = gear.get_memory_bank(2);
    bank.cells[7] = 0x11;
    bank.cells[9] = 0x22;
    bank.cells[12] = 0x33;
    {
        // The inner block matters: the edit reaches the settings when the adapter is destroyed at
        // its end, so the expectations have to come after it.
        typed_memory_bank_adapter<DALI2MemoryBank> edit(2, &gear);
        EXPECT_TRUE(edit.is_valid());
        DALI2MemoryBank& image = edit.edit_bank();
        EXPECT_TRUE(edit.is_loaded());
        image.cells[7].reset();
        image.cells[9] = 0x99;
        bank.cells[12] = 0x44;  // changed in the settings meanwhile, not in the image
    }
    EXPECT_FALSE(bank.cells[7].has_value());
    EXPECT_EQ(bank.cells[9], optional_byte(0x99));
    // The image still holds 0x33 for cell 12, as it was loaded. Since the edit did not change that
    // cell, the commit skips it and the newer 0x44 survives; writing back the whole image would
    // undo it.
    EXPECT_EQ(bank.cells[12], optional_byte(0x44));

    // A bank the settings do not hold cannot be edited without creating it.
    typed_memory_bank_adapter<DALI2MemoryBank> none(9, &gear);
    EXPECT_EQ(none.get_edit_bank(false), nullptr);
    EXPECT_FALSE(gear.has_bank(9));
    BaseClass0_DeviceSettings dali1;
    typed_memory_bank_adapter<DALI2MemoryBank> wrong(2, &dali1);
    EXPECT_FALSE(wrong.is_valid());
    try {
        wrong.edit_bank();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "memory bank adapter: bank not available");
    }
    typed_memory_bank_adapter<DALI2MemoryBank> required(2, &gear, "DALI2_RM_DeviceSettings");
    EXPECT_FALSE(required.is_valid());  // a family that has not registered
    EXPECT_EQ(required.get_edit_bank(true), nullptr) << "no bank of another family";
    // Filling in the typed pointer by hand stands for a match with the required family, and the
    // bank becomes available again.
    required.typed_settings = &gear;
    EXPECT_TRUE(required.is_valid());
    EXPECT_NE(required.get_edit_bank(false), nullptr);
}

TEST_F(Dali2GearAdapters, PowerRatingOfDali2GearRoundsIntoCellsElevenToFourteen)
{
    power_rating_adapter a(&gear);
    a.set_power_rating(12.3456);
    // The rating is stored in thousandths: 12.3456 becomes 12345.6 and rounds up to 12346, while
    // 12.3454 becomes 12345.4 and rounds down to 12345.
    EXPECT_EQ(gear.get_parameter_u32(11), 12346u);
    a.set_power_rating(12.3454);
    EXPECT_EQ(gear.get_parameter_u32(11), 12345u);
    EXPECT_TRUE(a.has_power_rating());
    gear.clear_parameter(14);
    // All four cells must be present for has_power_rating, but the getter still computes from what
    // is there.
    EXPECT_FALSE(a.has_power_rating());
    EXPECT_DOUBLE_EQ(a.get_power_rating(), 12.345);  // the missing byte reads 0 (it was 0)
    a.clear_power_rating();
    EXPECT_FALSE(gear.has_parameters(11, 1));

    BaseClass0_DeviceSettings dali1;
    power_rating_adapter d(&dali1);
    d.set_power_rating(12.3459);
    // Class 0 gear rounds in the same way, 12345.9 to 12346, but keeps the result in a plain
    // member and marks it known with a validity bit.
    EXPECT_EQ(dali1.power_100_pct, 12346u);
    EXPECT_TRUE(dali1.validity.test(BaseClass0_DeviceSettings::power_100_pct_bit));
}

TEST_F(Dali2GearAdapters, Class0GearThroughTheSameAdapters)
{
    BaseClass0_DeviceSettings dali1;
    EXPECT_EQ(classify_device_settings(&dali1), settings_class::class0_gear);
    dali_groups_adapter g(&dali1);
    g.set_groups(0x0010);
    // Setting the groups makes them known at once, in contrast to the maximum level below, whose
    // setter stores the value and leaves its validity bit unset.
    EXPECT_TRUE(g.has_groups());
    dali_parameters_adapter p(&dali1);
    p.set_max_level(180);
    EXPECT_EQ(dali1.max_level, 180);
    EXPECT_FALSE(p.has_max_level());  // its read path marks the bit
    dali1.validity.set(BaseClass0_DeviceSettings::max_level_bit);
    EXPECT_TRUE(p.has_max_level());
    EXPECT_TRUE(p.has_any_parameter());
    EXPECT_EQ(p.get_physical_minimum(), 1);
}

}  // namespace
