// The calibration bank adapter: which bank it finds, loading, the commit of
// the edited cells only, channels without cells, and the read from the
// simulated LED driver.

#include <gtest/gtest.h>

#include "configurator/pages/led_driver/calibration_memory_bank_adapter.h"
#include "configurator/pages/led_driver/tests/led_driver_twin_bench.h"
#include "configurator/settings/dali2_gear_family_settings.h"

using namespace led_calibration_cells;

TEST(CalibrationBankAdapter, FindsTheBankOfEachSettingsClass)
{
    DALI2DimmerDeviceSettings dimmer;
    EXPECT_EQ(calibration_memory_bank_adapter(&dimmer).get_bank(), dimmer.bank9.get());
    EXPECT_EQ(dimmer.bank9->bank_number(), 9);

    DALI2_PD_DeviceSettings pd;
    calibration_memory_bank_adapter without(&pd);
    EXPECT_EQ(without.get_bank(), nullptr) << "a PD device without bank 3";
    without.load();
    EXPECT_FALSE(without.loaded);
    EXPECT_FALSE(without.working);
    pd.get_memory_bank(3);
    EXPECT_EQ(calibration_memory_bank_adapter(&pd).get_bank(), &pd.banks.at(3));

    BaseDALI2Gear_DeviceSettings other;
    calibration_memory_bank_adapter plain(&other);
    EXPECT_EQ(plain.get_bank(), nullptr);
    plain.load();
    EXPECT_FALSE(plain.loaded);
    EXPECT_THROW(plain.working_image(), std::runtime_error);
    EXPECT_EQ(plain.get_value(mid_point, 0), 0);
    EXPECT_EQ(calibration_memory_bank_adapter(nullptr).get_bank(), nullptr);
}

TEST(CalibrationBankAdapter, LoadsTwiceIntoOneImageAndCommitsOnlyEditedCells)
{
    DALI2DimmerDeviceSettings s;
    s.bank9->put_u16_le(location(min_calibration, 1), 300);
    s.bank9->put_u16_le(location(mid_point, 0), 21845);
    {
        calibration_memory_bank_adapter a(&s);
        a.load();
        ASSERT_TRUE(a.loaded);
        EXPECT_EQ(a.working->bank_number(), 9);
        a.set_value(max_calibration, 2, 40000);
        a.load();
        EXPECT_EQ(a.get_value(max_calibration, 2), 0) << "the second load resets the working image";
        EXPECT_EQ(a.get_value(min_calibration, 1), 300);
        // The same content written again, and one value changed.
        a.set_value(mid_point, 0, 21845);
        a.set_value(mid_calibration, 3, 0x1234);
        // A cell changed in the settings meanwhile that the image does not touch.
        s.bank9->cells[location(min_calibration, 1)] = 0x77;
        s.bank9->cells[100] = 5;
    }
    EXPECT_EQ(s.bank9->cells[location(min_calibration, 1)], optional_byte(0x77)) << "untouched cells stay";
    EXPECT_EQ(s.bank9->cells[100], optional_byte(5));
    EXPECT_EQ(s.bank9->get_u16_le({9, location(mid_calibration, 3), 2}, 0), 0x1234);
    EXPECT_EQ(s.bank9->get_u16_le({9, location(mid_point, 0), 2}, 0), 21845);
}

TEST(CalibrationBankAdapter, ChannelsAboveThreeHaveNoCellsAndAbsentBytesReadAsZero)
{
    DALI2DimmerDeviceSettings s;
    s.bank9->cells[location(mid_point, 0)] = 0x34;  // the high byte absent
    calibration_memory_bank_adapter a(&s);
    a.load();
    EXPECT_EQ(a.get_value(mid_point, 0), 0x34);
    EXPECT_EQ(a.get_value(mid_point, 4), 0);
    const auto before = a.working->cells;
    a.set_value(mid_point, 4, 1000);
    a.set_value(min_calibration, 7, 1000);
    EXPECT_EQ(a.working->cells, before);
    // Channel 3's 33 % point is the last value: locations 33 and 34.
    a.set_value(mid_point, 3, 0xABCD);
    EXPECT_EQ(a.working->cells[33], optional_byte(0xCD));
    EXPECT_EQ(a.working->cells[34], optional_byte(0xAB));
}

TEST(CalibrationBankAdapter, ReadsTheLedDriverAndRefusesOtherClassesWithoutAFrame)
{
    led_driver_twin t;
    t.twin->parts.at(0)->get_bank(9)[location(mid_point, 0)] = 0x55;
    t.twin->parts.at(0)->get_bank(9)[location(mid_point, 0) + 1] = 0x55;
    calibration_memory_bank_adapter a(t.parts[0]->settings.get());
    ASSERT_TRUE(a.read_from_device(*t.parts[0]));
    EXPECT_TRUE(a.loaded);
    EXPECT_EQ(a.get_value(mid_point, 0), 0x5555);
    EXPECT_FALSE(t.sent().empty());

    t.clear();
    BaseDALI2Gear_DeviceSettings other;
    calibration_memory_bank_adapter refused(&other);
    EXPECT_FALSE(refused.read_from_device(*t.parts[0]));
    EXPECT_FALSE(refused.loaded);
    EXPECT_TRUE(t.sent().empty()) << "nothing sent for another class";

    // PD settings against a device that holds the LED driver's: the read's
    // own refusal reaches the caller instead of a quiet false.
    DALI2_PD_DeviceSettings pd;
    calibration_memory_bank_adapter mismatched(&pd);
    EXPECT_THROW(mismatched.read_from_device(*t.parts[0]), std::runtime_error);
    EXPECT_FALSE(mismatched.loaded);
    EXPECT_TRUE(t.sent().empty());
}
