#pragma once
// The ZRVL power supply's direct read and write slots, which work on the
// older settings class with two bank images of its own (the logs of bank 2,
// the settings of bank 3); its step list stays with the cell families.
//
// Record of DALIPS_ZRVLDeviceSettings in the network file (schema 1): the
// DALI-2 settings' record, uint32 version (1), the bank 2 image, the bank 3
// image.
//
// The device's settings object is never replaced here (the pages hold it
// while these slots run on their worker): settings of another class give 4.

#include <memory>

#include "configurator/io/control/cell_families.h"
#include "configurator/settings/dali2_device_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

// The two bank images of the older power-supply record: bank 2 its
// statistics, bank 3 its command settings.
class DALIPSZRVLBank2 : public DALI2MemoryBank {
public:
    DALIPSZRVLBank2() : DALI2MemoryBank(2) {}
};
class DALIPSZRVLSettingsBank : public DALI2MemoryBank {
public:
    DALIPSZRVLSettingsBank() : DALI2MemoryBank(3) {}
};

class DALIPS_ZRVLDeviceSettings : public BaseDALI2DeviceSettings {
    DALI_DECLARE_SERIAL(DALIPS_ZRVLDeviceSettings)
public:
    static constexpr uint32_t record_version = 1;

    DALIPS_ZRVLDeviceSettings() = default;
    DALIPS_ZRVLDeviceSettings(const DALIPS_ZRVLDeviceSettings&) = default;
    DALIPS_ZRVLDeviceSettings& operator=(const DALIPS_ZRVLDeviceSettings&) = default;
    ~DALIPS_ZRVLDeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    DALIPSZRVLBank2 logs;
    DALIPSZRVLSettingsBank settings;
};

void register_zrvl_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
// The current power-supply settings for a loaded DALIPS_ZRVLDeviceSettings
// (null for another class).
std::unique_ptr<BaseDeviceSettings> upgrade_power_supply_settings(const BaseDeviceSettings& old);

// The power supply with its step list and its direct slots.
class zrvl_power_supply_io : public DALIPS_ZRVLGIO {
public:
    io_results_t read_device(CDALIDevice& device) override;
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
};
