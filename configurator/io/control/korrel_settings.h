#pragma once
// Settings of the LCD display: the images of its parameter tables, read
// into and written from in place.
//
// Record in the network file, after the root's (little-endian), version 1:
//   int32 version | uint32 n | n x (int32 key | uint8 table number |
//   int32 entry count | cell image record)

#include <cstdint>
#include <map>
#include <memory>

#include "configurator/identification/identification.h"
#include "configurator/model/base_device_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

class DALI_LCD_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALI_LCD_DeviceSettings)
public:
    static constexpr int32_t record_version = 1;

    DALI_LCD_DeviceSettings() = default;
    DALI_LCD_DeviceSettings(const DALI_LCD_DeviceSettings&) = default;
    DALI_LCD_DeviceSettings& operator=(const DALI_LCD_DeviceSettings&) = default;
    ~DALI_LCD_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    // The table of that number, made on first use with its key as number.
    KorrelParameterTable& table(int number);

    std::map<int, KorrelParameterTable> tables;
};

void register_korrel_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
