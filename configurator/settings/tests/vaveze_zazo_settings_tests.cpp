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
