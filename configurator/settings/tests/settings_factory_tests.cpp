#include <gtest/gtest.h>

#include <algorithm>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/settings/settings_factory.h"

namespace {

TEST(SettingsFactory, ClassNamesByClassTypeAndFirmware)
{
    struct row {
        int32_t device_class, type, firmware;
        bool multichannel;
        const char* expected;
    };
    const row rows[] = {
        {0, 261, 767, false, "BaseClass0_DeviceSettings"},
        {0, 261, 768, false, "DALI0_10LEDeviceSettings"},
        {0, 274, 768, false, "DALI0_10LEDeviceSettings"},
        // The 0-10 V interfaces read by the 0-10 V gear I/O, whatever their firmware.
        {0, 275, 511, false, "DALI2_0_10V_DeviceSettings"},
        {0, 275, 512, false, "DALI2_0_10V_DeviceSettings"},
        {0, 266, -1, false, "DALI2_0_10V_DeviceSettings"},
        {0, 403, 0, false, "DALI2_0_10V_DeviceSettings"},
        {0, 273, 0, false, "DALI0_10LEDeviceSettings"},
        {5, 2, 1023, false, "DALITouchDeviceSettings"},
        {5, 9, 1024, false, "DALITouchBT40DeviceSettings"},
        {257, 400, 0, false, "DALIBusSettings"},
        {3, 400, 0, false, "DALIBusSettings"},
        {0, 244, 0, false, "BaseClass0_DeviceSettings"},
        {0, 244, 0, true, "MultiChannelDimmer_DeviceSettings"},
        {0, 346, 0, true, "BaseClass0_DeviceSettings"},
        {0, 375, 0, false, "DALI2DimmerDeviceSettings"},
        {0, 376, 0, false, "BaseClass0_DeviceSettings"},
        {257, 246, 0, false, ""},
        {257, 357, 0, false, "BaseDALI2DeviceSettings"},
        {257, 452, 0, false, "doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings"},
        {4, 8, 0, false, ""},
        {4, 6, 0, false, "DALIQV_DeviceSettings"},
        {6, 2, 0, false, "DALISwitch_DeviceSettings"},
        {3, 5, 0, false, ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(device_settings_class_name(r.device_class, r.type, r.firmware, r.multichannel), r.expected)
            << r.device_class << "/" << r.type << "/" << r.firmware;
    EXPECT_GE(settings_factory_class_names().size(), 60u);
}

TEST(SettingsFactory, MakesRegisteredClassesAndLeavesOpenPlacesEmpty)
{
    settings_class_registry& registry = settings_classes();
    register_settings_classes(registry);
    CDALIDevice d2(357, 4, device_class::dali2_control_device);
    std::unique_ptr<BaseDeviceSettings> s = create_device_settings(d2);
    ASSERT_TRUE(s);
    EXPECT_TRUE(dynamic_cast<BaseDALI2DeviceSettings*>(s.get()));
    CDALIDevice expander(278, 4, device_class::control_gear);
    EXPECT_TRUE(dynamic_cast<Expander_DeviceSettings*>(create_device_settings(expander).get()));

    // The gear and control-device classes of this library fill their places.
    const std::vector<std::string> open = unregistered_settings_class_names(registry);
    for (const char* filled : {"BaseClass0_DeviceSettings", "BaseDALI2Gear_DeviceSettings",
                               "BaseDALI2ControlDeviceSettings", "BaseDALI2DeviceSettings"})
        EXPECT_EQ(std::count(open.begin(), open.end(), filled), 0) << filled;
    EXPECT_EQ(std::count(open.begin(), open.end(), "DALI2DimmerDeviceSettings"), 0);
    EXPECT_EQ(std::count(open.begin(), open.end(), "DALICWWW_DeviceSettings"), 1);
    CDALIDevice gear(247, 4, device_class::control_gear);
    EXPECT_TRUE(dynamic_cast<BaseDALI2Gear_DeviceSettings*>(create_device_settings(gear).get()));
    CDALIDevice control(244, 4, device_class::dali2_control_device);
    EXPECT_TRUE(dynamic_cast<BaseDALI2ControlDeviceSettings*>(create_device_settings(control).get()));
    CDALIDevice plain(100, 4, device_class::control_gear);
    EXPECT_TRUE(dynamic_cast<BaseClass0_DeviceSettings*>(create_device_settings(plain).get()));

    // A class of a library not linked yet: no object, until its maker comes.
    CDALIDevice colour(242, 4, device_class::control_gear);
    EXPECT_FALSE(create_device_settings(colour));
    registry.add("DALICWWW_DeviceSettings", [] {
        return std::unique_ptr<BaseDeviceSettings>(std::make_unique<BaseDALI2DeviceSettings>());
    });
    EXPECT_TRUE(create_device_settings(colour));
}

}  // namespace
