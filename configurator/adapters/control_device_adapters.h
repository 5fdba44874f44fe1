#pragma once
// Adapters over the device-level variables of IEC 62386-103 control devices
// and a read-only identification view over banks 0 and 1 of DALI-2 devices.
//
// Control-device parameter cells: 0..3 device groups (little-endian), 4 power
// cycle notification, 5 application controller enabled, 6 operating mode,
// 7 capabilities (bit 0 application controller, bit 1 instances, bit 2
// application controller always active), 8 device status, 25 number of
// instances, 26..29 the device groups before the last set_groups.

#include <cstdint>
#include <vector>

#include "configurator/adapters/settings_adapter.h"

class BaseDALI2ControlDeviceSettings;

// Serves settings class 11 only; getters throw adapter_error 2 (another
// class), 4 (no control-device settings) or 3 (the value is absent).
struct dali24_device_parameters_adapter : device_settings_adapter {
    using device_settings_adapter::device_settings_adapter;
    bool is_valid() const { return settings_class == settings_class::dali2_control_device; }

#define DALI24_DEVICE_VARIABLE(name, cell)                              \
    uint8_t get_##name() const { return get_cell(cell); }               \
    bool has_##name() const { return has_cell(cell); }                  \
    void set_##name(const uint8_t& v) { set_cell(cell, v); }            \
    void clear_##name() { clear_cell(cell); }
    DALI24_DEVICE_VARIABLE(power_cycle_notification, 4)
    DALI24_DEVICE_VARIABLE(application_controller_enabled, 5)
    DALI24_DEVICE_VARIABLE(operating_mode, 6)
    DALI24_DEVICE_VARIABLE(device_capabilities, 7)
    DALI24_DEVICE_VARIABLE(device_status, 8)
    DALI24_DEVICE_VARIABLE(number_of_instances, 25)
#undef DALI24_DEVICE_VARIABLE

    // 0 without throwing for another class or missing settings.
    uint32_t get_device_groups() const;
    bool has_device_groups() const;
    void set_device_groups(const uint32_t& mask);
    void clear_device_groups();

    bool has_application_controller() const { return capability_bit(0); }
    bool has_instances() const { return capability_bit(1); }
    bool is_application_controller_always_active() const { return capability_bit(2); }

    // Instances 0..count-1 that exist and have that type; the count comes
    // from get_number_of_instances (so an absent count throws code 3).
    std::vector<uint8_t> find_instances_of_type(const uint8_t& type) const;
    // Instances of type 0 or 31 whose cell 65 holds the value.
    std::vector<uint8_t> find_general_purpose_instances(uint8_t value) const;

private:
    BaseDALI2ControlDeviceSettings& checked() const;
    uint8_t get_cell(unsigned cell) const;
    bool has_cell(unsigned cell) const;
    void set_cell(unsigned cell, uint8_t value);
    void clear_cell(unsigned cell);
    bool capability_bit(unsigned bit) const;
    template <class Keep>
    std::vector<uint8_t> walk_instances(Keep keep) const;
};

// The identification a DALI-2 device keeps in banks 0 and 1, with the
// device's stored identification as the fall-back.
struct dali2_identification_adapter : device_settings_adapter {
    dali2_identification_adapter(BaseDeviceSettings* s, const CDALIDevice* d) : device_settings_adapter(s), device(d) {}
    bool is_valid() const;

    uint64_t get_gtin() const;
    uint8_t get_part_version() const;
    uint8_t get_part_version_major() const { return get_part_version() >> 2; }
    uint8_t get_part_version_minor() const { return get_part_version() & 0x03; }
    uint8_t get_firmware_major() const;
    uint8_t get_firmware_minor() const;
    uint64_t get_identification_number() const;
    // Cells 21..26 (versions of 101, 102, 103, control-device and control-gear
    // unit counts, index of this unit) from version 2.0 on; else 0.
    uint8_t get_bank0_info(uint8_t cell) const;
    uint64_t get_oem_gtin() const;
    uint64_t get_oem_identification_number() const;
    // One cell of bank 0 or 1; adapter_error 1 when the class has no banks,
    // the bank is missing or the cell absent.
    uint8_t get_bank_cell(uint8_t bank, uint8_t cell) const;

    const CDALIDevice* device;

private:
    const DALI2MemoryBank* bank(uint8_t number) const;
    bool is_version_2() const { return get_part_version() >= 8; }
};
