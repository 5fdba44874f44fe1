// Family feature adapters on gear and control-device settings.

#include <gtest/gtest.h>

#include <set>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/feature_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/extension_settings.h"

namespace {

// A DALI-2 dimmer family keeping bank 2 and its DT8 settings as members.
class led_dimmer : public BaseDALI2DeviceSettings {
public:
    // The implicit copy constructor copies dt8 as a shared_ptr, so a clone refers to the same DT8
    // object until one side is given another.
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<led_dimmer>(*this); }
    bool assign(const BaseDeviceSettings& other) override
    {
        // Settings of another class give a null cast: nothing is copied and the result is false.
        // Assigning an object to itself skips the copy but still reports true.
        auto* o = dynamic_cast<const led_dimmer*>(&other);
        if (o && o != this) *this = *o;
        return o != nullptr;
    }
    DALI2MemoryBank bank2{2};
    // Null until a test or the extension_settings hook creates it; code using it has to expect
    // null.
    std::shared_ptr<DALIDT8_DeviceSettings> dt8;
};
// Gear without extra hooks in its family entry: its banks are those of the base class, reached
// through get_memory_bank.
class radio_gear : public BaseDALI2Gear_DeviceSettings {
public:
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<radio_gear>(*this); }
};
class rotary_button : public BaseDALI2ControlDeviceSettings {
public:
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<rotary_button>(*this); }
};

// make_device gives each test a fresh device with its own settings. The tests change cells through
// the adapter's settings pointer and features through the set that the installed hook reads.
class FeatureAdapters : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_adapter_families(settings_families());
        settings_family dimmer = family_of<led_dimmer>();
        // Tells the adapters where this class keeps its banks. Banks 0 and 1 come from pointers
        // and may be null, bank 2 is a member and always there, and other numbers give null. The
        // cast to a reference throws std::bad_cast if the settings are of another class.
        dimmer.member_bank = [](BaseDeviceSettings& s, uint8_t bank) -> DALI2MemoryBank* {
            auto& d = dynamic_cast<led_dimmer&>(s);
            return bank == 0 ? d.bank0.get() : bank == 1 ? d.bank1.get() : bank == 2 ? &d.bank2 : nullptr;
        };
        // Only type 8 is served. With create false the result may be null, so a mere query does
        // not bring DT8 settings into being; with create true they are made on first use and kept
        // by the dimmer.
        dimmer.extension_settings = [](BaseDeviceSettings& s, uint8_t type, bool create) -> BaseDeviceSettings* {
            auto& d = dynamic_cast<led_dimmer&>(s);
            if (type != 8) return nullptr;
            if (!d.dt8 && create) d.dt8 = std::make_shared<DALIDT8_DeviceSettings>();
            return d.dt8.get();
        };
        settings_families().add("DALI2DimmerDeviceSettings", dimmer);
        settings_families().add("DALI2_Radio_DeviceSettings", family_of<radio_gear>());
        settings_families().add("DALIROTNFCBtn_DeviceSettings", family_of<rotary_button>());
    }
    void SetUp() override
    {
        adapter_services().device_supports_feature = [this](const CDALIDevice&, int f) { return features.count(f) != 0; };
    }
    // The hook captured this fixture, so it must not outlive the test.
    void TearDown() override { adapter_services().device_supports_feature = nullptr; }
    // The settings class S and the product type are chosen separately, which lets one class stand
    // for several products.
    template <class S>
    std::shared_ptr<CDALIDevice> make_device(int type, int device_class = device_class::control_gear)
    {
        auto d = std::make_shared<CDALIDevice>(type, 4, device_class);
        d->settings = std::make_shared<S>();
        return d;
    }
    std::set<int> features;
};

TEST_F(FeatureAdapters, BroadcastDisableBitsAndOutputCounts)
{
    auto d = make_device<led_dimmer>(300);
    broadcast_disable_adapter a(d);
    ASSERT_TRUE(a.supports_broadcast_disable());
    EXPECT_EQ(a.get_location(), bank_cell_address(2, 6));
    auto& work = dynamic_cast<led_dimmer&>(*a.settings);
    // The outputs are counted from the bits set in cell 5: 0x0B is 1011 in binary, so three.
    work.bank2.cells[5] = 0x0B;
    EXPECT_EQ(a.get_output_count(), 3);

    EXPECT_FALSE(a.has_broadcast_disable());
    // With cell 6 absent the write is dropped and the cell stays absent. Once it holds 0x01,
    // setting bit 2 gives 0x01 | 0x04 = 0x05.
    a.set_broadcast_disable_bit(true, 2);
    EXPECT_FALSE(work.bank2.cells[6].has_value());
    work.bank2.cells[6] = 0x01;
    a.set_broadcast_disable_bit(true, 2);
    EXPECT_EQ(work.bank2.cells[6], optional_byte(0x05));
    EXPECT_TRUE(a.get_broadcast_disable_bit(2));
    // Index 8 lies past the eight bits of the cell and reads as false.
    EXPECT_FALSE(a.get_broadcast_disable_bit(8));
    a.clear_broadcast_disable();
    EXPECT_FALSE(a.has_broadcast_disable());

    auto four = make_device<radio_gear>(486);
    broadcast_disable_adapter f(four);
    // No byte has been stored for this device, so the four outputs do not come from a cell as they
    // did above. Its option also lies in cell 3 instead of 6.
    EXPECT_EQ(f.get_output_count(), 4);
    EXPECT_EQ(f.get_location(), bank_cell_address(2, 3));
    auto one = make_device<radio_gear>(415);
    // Type 415 has the option only while feature 97 is reported, and then for one output. A null
    // device is accepted and has no option.
    EXPECT_FALSE(broadcast_disable_adapter(one).supports_broadcast_disable());
    features = {97};
    EXPECT_EQ(broadcast_disable_adapter(one).get_output_count(), 1);
    EXPECT_FALSE(broadcast_disable_adapter(nullptr).supports_broadcast_disable());
}

TEST_F(FeatureAdapters, LineFrequencyCellByFirmwareFeature)
{
    auto d = make_device<radio_gear>(442);
    line_frequency_adapter a(d);
    EXPECT_FALSE(a.supports_line_frequency());
    EXPECT_EQ(a.get_location(), no_bank_cell);
    // The cell depends on the combination: 151 with 152 gives cell 32, 151 alone cell 20, and 136
    // with 148 cell 22. With no features there is no cell at all.
    features = {151, 152};
    EXPECT_EQ(a.get_location(), bank_cell_address(2, 32));
    features = {151};
    EXPECT_EQ(a.get_location(), bank_cell_address(2, 20));
    features = {136, 148};
    EXPECT_EQ(a.get_location(), bank_cell_address(2, 22));
    EXPECT_FALSE(a.has_line_frequency());
    // The last feature set is still in force, so the value lands in cell 22. Changing the features
    // after a write would make the adapter look elsewhere.
    a.set_line_frequency(50);
    EXPECT_TRUE(a.has_line_frequency());
    EXPECT_EQ(a.get_line_frequency(), 50);
    EXPECT_EQ(dynamic_cast<radio_gear&>(*a.settings).get_memory_bank(2).cells[22], optional_byte(50));
}

TEST_F(FeatureAdapters, ColourTemperatureStepNeedsTheLimits)
{
    auto d = make_device<led_dimmer>(300);
    tc_stepsize_adapter a(d);
    EXPECT_FALSE(a.supports_tc_stepsize());
    auto& work = dynamic_cast<led_dimmer&>(*a.settings);
    work.dt8 = std::make_shared<DALIDT8_DeviceSettings>();
    // The first eight DT8 parameter cells are filled, which is what makes the step available;
    // before this the same adapter reported no support.
    for (unsigned c = 0; c < 8; ++c) work.dt8->parameters.cells[c] = 1;
    EXPECT_TRUE(a.supports_tc_stepsize());
    a.set_tc_stepsize(12);
    EXPECT_EQ(work.bank2.cells[13], optional_byte(12));
    EXPECT_EQ(a.get_tc_stepsize(), 12);
    a.clear_tc_stepsize();
    EXPECT_FALSE(a.has_tc_stepsize());
    // Type 454 supports the step although no DT8 limits were stored for it, so the need for limits
    // belongs to the product and not to the step.
    EXPECT_TRUE(tc_stepsize_adapter(make_device<radio_gear>(454)).supports_tc_stepsize());
}

TEST_F(FeatureAdapters, PageNamesOfTheBroadcastOptionAndTheTcStepReachTheSameCells)
{
    auto d = make_device<led_dimmer>(300);
    ignore_broadcast_adapter a(d);
    ASSERT_TRUE(a.is_valid());
    auto& work = dynamic_cast<led_dimmer&>(*a.settings);
    // 0x06 has bits 1 and 2 set, hence two gears.
    work.bank2.cells[5] = 0x06;  // two outputs enabled
    EXPECT_EQ(a.gear_count(), 2);
    work.bank2.cells[6] = 0x00;
    // Flags count from 0, so flag 1 is 0x02. Clearing it writes back 0x00 and the cell stays
    // present.
    a.set_flag(1, true);
    EXPECT_EQ(work.bank2.cells[6], optional_byte(0x02));
    EXPECT_TRUE(a.get_flag(1));
    EXPECT_FALSE(a.get_flag(0));
    a.set_flag(1, false);
    EXPECT_EQ(work.bank2.cells[6], optional_byte(0x00));
    // Type 475 gives four without any stored output byte.
    EXPECT_EQ(ignore_broadcast_adapter(make_device<radio_gear>(475)).gear_count(), 4);
    // A product without the option: one gear, and no flag to set.
    ignore_broadcast_adapter none(make_device<radio_gear>(415));
    EXPECT_FALSE(none.is_valid());
    EXPECT_EQ(none.gear_count(), 1);
    EXPECT_FALSE(none.get_flag(0));

    tc_step_size_adapter tc(make_device<radio_gear>(454));
    ASSERT_TRUE(tc.is_valid());
    EXPECT_FALSE(tc.has_value());
    tc.set_value(7);  // DT8-to-DT6 converters keep it elsewhere; this class has no place for it
    EXPECT_FALSE(tc.has_value());
    tc_step_size_adapter led(d);
    EXPECT_FALSE(led.is_valid());  // no colour-temperature limits yet
    // The DT8 settings are added through the first adapter's object, yet led becomes valid: both
    // adapters of d work on the same settings.
    work.dt8 = std::make_shared<DALIDT8_DeviceSettings>();
    for (unsigned c = 0; c < 8; ++c) work.dt8->parameters.cells[c] = 1;
    ASSERT_TRUE(led.is_valid());
    led.set_value(25);
    EXPECT_TRUE(led.has_value());
    EXPECT_EQ(led.get_value(), 25);
    EXPECT_EQ(work.bank2.cells[13], optional_byte(25));
}

TEST_F(FeatureAdapters, TouchPresetsAndCalibrationApplyToTheirProducts)
{
    auto button = make_device<rotary_button>(430, device_class::dali2_control_device);
    rot_nfc_presets_adapter p(button);
    EXPECT_TRUE(p.is_valid());
    EXPECT_TRUE(p.has_touch_presets());  // cell 169 absent counts as 5
    // A stored 2 means no touch presets, while the absent cell before it counted as having them.
    dynamic_cast<rotary_button&>(*p.settings).bank0->cells[169] = 2;
    EXPECT_FALSE(p.has_touch_presets());
    EXPECT_EQ(p.edit_touch_presets(), 2);  // no dialog installed
    auto other = make_device<rotary_button>(431, device_class::dali2_control_device);
    // Type 431 has the same settings class and no stored cell 169, but the result is 2 rather than
    // the 5 an absent cell counts as for type 430.
    EXPECT_EQ(rot_nfc_presets_adapter(other).edit_touch_presets(), 2);
    // The calibration adapter does not accept this button, and can_calibrate answers false on an
    // adapter that is not valid.
    EXPECT_FALSE(qvw_light_sensor_calibration_adapter(button).is_valid());
    EXPECT_FALSE(qvw_light_sensor_calibration_adapter(button).can_calibrate());
}

}  // namespace
