// The horticulture luminaire's settings made from DALI-1 gear settings, from
// a DALI-2 part, and copied: what is carried over and what stays absent.

#include <gtest/gtest.h>

#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/vaveze_zazo_settings.h"

TEST(HorticultureSettingsRecord, ConversionFromDali1Settings)
{
    using c0 = BaseClass0_DeviceSettings;
    c0 old;
    old.groups = 0x0105;
    old.fade_time = 7;
    old.fade_rate = 3;
    old.max_level = 250;
    for (unsigned bit : {c0::groups_bit, c0::fade_time_bit, c0::fade_rate_bit}) old.validity.set(bit);
    const VavezeZazoDeviceSettings s(old);
    EXPECT_TRUE(s.has_parameters(0, 4)) << "the group mask is carried over";
    EXPECT_EQ(s.get_parameter_u32(0), 0x0105u);
    EXPECT_EQ(s.get_parameter(VavezeZazoDeviceSettings::fade_cell), 0x73);
    EXPECT_FALSE(s.has_parameters(VavezeZazoDeviceSettings::max_level_cell, 1)) << "max level not marked valid";

    old.validity.reset(c0::fade_rate_bit);
    old.validity.reset(c0::groups_bit);
    const VavezeZazoDeviceSettings t(old);
    EXPECT_FALSE(t.has_parameters(VavezeZazoDeviceSettings::fade_cell, 1));
    EXPECT_FALSE(t.has_parameters(0, 1));
}

TEST(HorticultureSettingsRecord, CopiesKeepPresenceAndTheDali2PartStandsAlone)
{
    VavezeZazoDeviceSettings s;
    s.bank2[4] = 5;
    s.bank3[40] = 80;
    s.set_parameter(7, 200);
    const VavezeZazoDeviceSettings copy(s);
    EXPECT_EQ(copy.bank2[4], optional_byte(5));
    EXPECT_FALSE(copy.bank2[5].has_value());
    EXPECT_EQ(copy.bank3[40], optional_byte(80));
    EXPECT_EQ(copy.bank2.bank_number(), 2);
    EXPECT_EQ(copy.bank3.bank_number(), 3);

    const BaseDALI2DeviceSettings& base = s;
    const VavezeZazoDeviceSettings from_base(base);
    EXPECT_EQ(from_base.get_parameter(7), 200);
    EXPECT_FALSE(from_base.bank2[4].has_value()) << "the banks start empty";
}

// Every value of the DALI-1 gear settings lands in its own parameter cell:
// groups in cells 0 to 3 (low byte first), MIN 6, MAX 7, the fade byte 8
// (fade time high nibble, fade rate low), power-on 9, system failure 10,
// scene n in cell 30 + n. Each value is distinct, so a value put into the
// wrong cell shows; a value whose validity is not set stays away.
TEST(HorticultureSettingsRecord, EveryValidDali1ValueLandsInItsCell)
{
    using c0 = BaseClass0_DeviceSettings;
    c0 old;
    old.groups = 0x8421;
    old.min_level = 11;
    old.max_level = 222;
    old.power_on_level = 150;
    old.system_failure_level = 99;
    old.fade_time = 5;
    old.fade_rate = 9;
    for (unsigned n = 0; n < 16; ++n) old.scene_levels[n] = static_cast<uint8_t>(100 + n);
    for (unsigned bit : {c0::groups_bit, c0::scenes_bit, c0::min_level_bit, c0::max_level_bit, c0::power_on_level_bit,
                         c0::system_failure_level_bit, c0::fade_time_bit, c0::fade_rate_bit})
        old.validity.set(bit);
    const VavezeZazoDeviceSettings s(old);
    std::vector<std::pair<unsigned, int>> cells = {{0, 0x21}, {1, 0x84}, {2, 0},   {3, 0},  {6, 11},
                                                   {7, 222},  {8, 0x59},  {9, 150}, {10, 99}};
    for (unsigned n = 0; n < 16; ++n) cells.push_back({30 + n, 100 + int(n)});
    for (const auto& [cell, value] : cells) {
        SCOPED_TRACE(cell);
        ASSERT_TRUE(s.has_parameters(cell, 1));
        EXPECT_EQ(s.get_parameter(cell), value);
    }
    for (unsigned cell : {4u, 5u, 11u, 29u, 46u}) EXPECT_FALSE(s.has_parameters(cell, 1)) << cell;

    // Each value alone: only its own cells.
    const struct {
        unsigned bit;
        std::vector<unsigned> cells;
    } alone[] = {{c0::min_level_bit, {6}}, {c0::max_level_bit, {7}}, {c0::power_on_level_bit, {9}},
                 {c0::system_failure_level_bit, {10}}};
    for (const auto& a : alone) {
        c0 one = old;
        one.validity.reset();
        one.validity.set(a.bit);
        const VavezeZazoDeviceSettings t(one);
        for (unsigned cell = 0; cell < 50; ++cell)
            EXPECT_EQ(t.has_parameters(cell, 1), cell == a.cells.front()) << "bit " << a.bit << " cell " << cell;
    }
}
