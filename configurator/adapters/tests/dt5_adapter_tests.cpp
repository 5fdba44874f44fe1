// The DT5 extension adapter on DALI-2 gear settings of both generations.

#include <gtest/gtest.h>

#include <set>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/dt5_ext_features_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/dali2_gear_settings.h"

namespace {

// Adds only clone to the gear base, so a copy made through a base pointer keeps the type rm_gear.
class rm_gear : public BaseDALI2Gear_DeviceSettings {
public:
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<rm_gear>(*this); }
};

// Each test gets its own gear and an empty feature set. Tests change both while an adapter is
// alive, and the expectations show that the adapter follows these changes rather than answers
// fixed when it was built.
class Dt5Extensions : public ::testing::Test {
protected:
    // Runs once for the suite. The registry is shared and the entry is not taken out again;
    // rm_gear stands under the name DALI2_RM_DeviceSettings.
    static void SetUpTestSuite()
    {
        register_adapter_families(settings_families());
        settings_families().add("DALI2_RM_DeviceSettings", family_of<rm_gear>());
    }
    void SetUp() override
    {
        // The lambda holds this and looks into features at the time of the call, so assigning a
        // new set is enough to change what the device supports.
        adapter_services().device_supports_feature = [this](const CDALIDevice&, int f) { return features.count(f) != 0; };
    }
    // The hook points into a fixture that is about to be destroyed, so it has to be cleared before
    // the next test or suite runs.
    void TearDown() override { adapter_services().device_supports_feature = nullptr; }
    std::set<int> features;
    rm_gear gear;
};

TEST_F(Dt5Extensions, NewGenerationProductsAreToldApartByFeatures)
{
    CDALIDevice d(483, 2, device_class::control_gear);
    dt5_ext_features_adapter a(&gear, &d);
    EXPECT_TRUE(a.is_new_generation());
    EXPECT_FALSE(a.supports_any_extension());
    // Feature 147 alone brings neither the range nor calibration. Adding 150 brings calibration at
    // bank 3 cell 4, and adding 149 as well moves it to bank 4 cell 4.
    features = {147};
    EXPECT_FALSE(a.supports_custom_range());
    EXPECT_FALSE(a.supports_auto_calibration());
    features = {147, 150};
    EXPECT_TRUE(a.supports_auto_calibration());
    EXPECT_FALSE(a.supports_invert_pwm());
    EXPECT_EQ(a.get_auto_calibration_location(), bank_cell_address(3, 4));
    features = {147, 150, 149};
    EXPECT_EQ(a.get_auto_calibration_location(), bank_cell_address(4, 4));
    // No test step has stored a byte in bank 4 cell 4, and the value then reads as 255. Type 483
    // also has no range, so its minimum location equals a default-built one.
    EXPECT_EQ(a.get_auto_calibration_value(), 255);
    EXPECT_EQ(a.get_range_min_location(), dt5_bank_location{});
    EXPECT_EQ(a.custom_range_enable_bit(), 7);

    // The invert bit is read all the same: bank 2 cell 7 bit 3 clear means inverted.
    gear.get_memory_bank(2).cells[7] = 0xF0;
    // 0xF0 has bit 3 clear and so reads as inverted. Turning inversion off sets that bit and keeps
    // the others: 0xF0 | 0x08 = 0xF8.
    EXPECT_TRUE(a.is_invert_pwm_enabled());
    a.set_invert_pwm(false);
    EXPECT_EQ(gear.get_memory_bank(2).cells[7], optional_byte(0xF8));
    EXPECT_FALSE(a.is_invert_pwm_enabled());

    BaseDALI2Gear_DeviceSettings plain;
    // With plain base settings the read throws instead of answering false, so a caller has to be
    // ready for the exception.
    EXPECT_THROW(dt5_ext_features_adapter(&plain, &d).is_invert_pwm_enabled(), std::runtime_error);
}

TEST_F(Dt5Extensions, RangeLocationsAndValues)
{
    CDALIDevice d(485, 2, device_class::control_gear);
    dt5_ext_features_adapter a(&gear, &d);
    // The feature set is still empty here and the maximum lies at cell 11. With 147 and 152
    // present the same adapter gives cell 17.
    EXPECT_EQ(a.get_range_max_location().address, bank_cell_address(2, 11));
    features = {147, 152};
    EXPECT_EQ(a.get_range_max_location().address, bank_cell_address(2, 17));
    EXPECT_FALSE(a.has_range_max());
    // The value takes two cells, low byte first: 0x1234 leaves 0x34 in cell 17 and 0x12 in cell
    // 18.
    a.set_range_max(0x1234);
    EXPECT_EQ(gear.get_memory_bank(2).cells[17], optional_byte(0x34));
    EXPECT_EQ(gear.get_memory_bank(2).cells[18], optional_byte(0x12));
    EXPECT_EQ(a.get_range_max(), 0x1234);
    a.set_range_min(7);
    EXPECT_EQ(a.get_range_min(), 7);
    EXPECT_FALSE(a.is_custom_range_enabled());
    // Bit 7 of cell 8 is the switch, hence 0x80 after enabling. Disabling leaves a known 0 in the
    // cell.
    a.enable_custom_range();
    EXPECT_EQ(gear.get_memory_bank(2).cells[8], optional_byte(0x80));
    EXPECT_TRUE(a.is_custom_range_enabled());
    a.disable_custom_range();
    EXPECT_EQ(a.get_custom_range_byte(), 0);

    CDALIDevice d439(439, 2, device_class::control_gear);
    // The location also depends on the product: with the same features and settings, type 439 has
    // its minimum at cell 6.
    EXPECT_EQ(dt5_ext_features_adapter(&gear, &d439).get_range_min_location().address, bank_cell_address(2, 6));
}

TEST_F(Dt5Extensions, PageNamesGiveLocationsAsBankCellAndSize)
{
    CDALIDevice d(485, 2, device_class::control_gear);
    dt5_ext_features_adapter a(&gear, &d);
    features = {147, 152};
    // The control byte is cell 8, the minimum takes cells 9 and 10, and the maximum cells 17 and
    // 18. A size of 2 covers the low and the high byte.
    EXPECT_EQ(a.control_byte_location(), (bank_location{2, 8, 1}));
    EXPECT_EQ(a.custom_min_location(), (bank_location{2, 9, 2}));
    EXPECT_EQ(a.custom_max_location(), (bank_location{2, 17, 2}));
    // Cell 255 stands for a setting the product does not have; reading the status there gives 255
    // too.
    EXPECT_EQ(a.auto_calibration_control_location().cell, 255) << "485 has no calibration";
    EXPECT_EQ(a.get_auto_calibration_status(), 255);
    a.set_auto_calibration_enabled(true);  // no place for it: nothing happens
    EXPECT_FALSE(a.is_auto_calibration_enabled());
    // Minimum and maximum become known separately: storing one leaves the other unknown.
    a.set_custom_min(0x0102);
    EXPECT_TRUE(a.has_custom_min());
    EXPECT_FALSE(a.has_custom_max());
    EXPECT_EQ(a.get_custom_min(), 0x0102);
    a.enable_custom_range();
    EXPECT_EQ(a.get_control_byte(), 0x80);

    CDALIDevice d483(483, 2, device_class::control_gear);
    // Both adapters share gear and the feature hook, so the new feature set below would change the
    // answers of a as well.
    dt5_ext_features_adapter c(&gear, &d483);
    features = {147, 150};
    EXPECT_EQ(c.auto_calibration_control_location(), (bank_location{3, 4, 1}));
    EXPECT_EQ(c.auto_calibration_status_location(), (bank_location{3, 3, 1}));
    EXPECT_EQ(c.custom_min_location().cell, 255);
    // The control cell is not stored yet, which counts as disabled. Enabling then writes 1 to bank
    // 3 cell 4, while the status is read from cell 3 beside it.
    EXPECT_FALSE(c.is_auto_calibration_enabled());
    c.set_auto_calibration_enabled(true);
    EXPECT_EQ(gear.get_memory_bank(3).cells[4], optional_byte(1));
    EXPECT_TRUE(c.is_auto_calibration_enabled());
    c.set_auto_calibration_enabled(false);
    EXPECT_FALSE(c.is_auto_calibration_enabled());
    gear.get_memory_bank(3).cells[3] = 7;
    EXPECT_EQ(c.get_auto_calibration_status(), 7);
    // 0x08 has bit 3 set, which means not inverted, so asking for inversion has to clear the bit.
    gear.get_memory_bank(2).cells[7] = 0x08;
    EXPECT_FALSE(c.is_pwm_inverted());
    c.set_pwm_inverted(true);
    EXPECT_TRUE(c.is_pwm_inverted());
}

TEST_F(Dt5Extensions, OlderProductsAnnounceTheirExtensionsInTheFeatureWord)
{
    CDALIDevice d(301, 2, device_class::control_gear);
    dt5_ext_features_adapter a(&gear, &d);
    features = {147};
    EXPECT_FALSE(a.supports_custom_range());  // no feature word, no bank 3
    // The feature word is stored low byte first in bank 3 cells 7 and 8. 0x0200 (bit 9) announces
    // calibration; 0x0220 adds bit 5 and with it the custom range. The adapter reads the word anew
    // for these calls.
    gear.get_memory_bank(3).put_u16_le(7, 0x0200);
    EXPECT_TRUE(a.supports_auto_calibration());
    EXPECT_FALSE(a.supports_custom_range());
    gear.get_memory_bank(3).put_u16_le(7, 0x0220);
    EXPECT_TRUE(a.supports_custom_range());
    EXPECT_EQ(a.get_auto_calibration_location(), bank_cell_address(3, 11));
    // Older products use bit 5 for the range switch where the new generation uses bit 7, so the
    // bit has to come from the adapter.
    EXPECT_EQ(a.custom_range_enable_bit(), 5);

    // Bank 4 is missing: reads give false, enabling makes it.
    EXPECT_FALSE(a.is_custom_range_enabled());
    // The same missing bank that gave false for the range flag makes the invert read throw.
    EXPECT_THROW(a.is_invert_pwm_enabled(), std::runtime_error);
    // Enabling creates the bank and stores 1 << 5 = 0x20 in cell 3.
    a.enable_custom_range();
    ASSERT_TRUE(gear.has_bank(4));
    EXPECT_EQ(gear.get_memory_bank(4).cells[3], optional_byte(0x20));
    EXPECT_TRUE(a.is_custom_range_enabled());

    a.set_invert_pwm(true);  // cells 3..4 are not both there: nothing changes
    EXPECT_EQ(gear.get_memory_bank(4).cells[3], optional_byte(0x20));
    EXPECT_FALSE(gear.get_memory_bank(4).cells[4].has_value());
    // Once cell 4 is present the write goes through: inversion sets bit 1 of cell 4, giving 0x02.
    // A set bit means inverted here, the reverse of the new generation's bit 3.
    gear.get_memory_bank(4).cells[4] = 0x00;
    a.set_invert_pwm(true);
    EXPECT_EQ(gear.get_memory_bank(4).cells[4], optional_byte(0x02));
    EXPECT_TRUE(a.is_invert_pwm_enabled());
    // This adapter is given only the settings, no device, and has to agree with the first one
    // about the same cell.
    EXPECT_TRUE(invert_pwm_adapter(&gear).is_enabled());
}

}  // namespace
