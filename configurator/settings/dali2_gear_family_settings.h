#pragma once
// The DALI-2 gear families whose settings are the DALI-2 gear settings
// under their own class name: each keeps its values in the gear's parameter
// image and bank images and adds no data, so its record is the gear's
// record. The class tells the I/O, the adapters and the pages which family
// a device is.

#include <memory>

#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/radio_settings.h"

#define DALI_PLAIN_GEAR_SETTINGS(cls)                                          \
    class cls : public BaseDALI2Gear_DeviceSettings {                          \
        DALI_DECLARE_SERIAL(cls)                                               \
    public:                                                                    \
        using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;      \
        cls() = default;                                                       \
        std::unique_ptr<BaseDeviceSettings> clone() const override;            \
        bool assign(const BaseDeviceSettings& other) override;                 \
    };

DALI_PLAIN_GEAR_SETTINGS(DT6_Vor2Ezir_DeviceSettings)
DALI_PLAIN_GEAR_SETTINGS(DALI2_PD_DeviceSettings)
DALI_PLAIN_GEAR_SETTINGS(DALI2_0_10V_DeviceSettings)
DALI_PLAIN_GEAR_SETTINGS(DALIExpanderMini_DeviceSettings)
DALI_PLAIN_GEAR_SETTINGS(DALI2_RM_DeviceSettings)
DALI_PLAIN_GEAR_SETTINGS(DT8_to_DT6_DeviceSettings)
DALI_PLAIN_GEAR_SETTINGS(DALI2_Jalousie_DeviceSettings)

#undef DALI_PLAIN_GEAR_SETTINGS

// The ZERA DALI socket: plain gear settings, complete once the groups, the
// scene levels, the fade byte and the power-on and system-failure levels are
// known; it has no device-list record.
class ZeraDaliSocket_DeviceSettings : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(ZeraDaliSocket_DeviceSettings)
public:
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    ZeraDaliSocket_DeviceSettings() = default;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool is_complete() const override;
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;
};

class settings_class_registry;
namespace platform {
class archive_class_registry;
}
// Enter the classes above in the settings factory and in the archive's class
// records (called by register_settings_classes and register_settings_archive_classes).
void register_plain_gear_settings(settings_class_registry& factory);
void register_plain_gear_archive_classes(platform::archive_class_registry& archive);
