#pragma once
// The emergency-lighting part (device type 1, IEC 62386-202) of the 0-10 V
// LED interface: the answers of its emergency queries and the emergency
// level the user edits. Its validity bits say which answers are known:
// mask 1 the three levels, 2 the emergency mode, 4 the failure status.
//
// Record (inside the interface's settings record; neither the root's part
// nor the validity bits are stored): uint32 version 1 | int32 reserved |
// uint8 minimum, maximum and emergency level, emergency mode, failure
// status. A version above 1 raises the "newer version" user exception; a
// record that breaks off leaves the object as it was.

#include <array>
#include <cstdint>
#include <memory>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/data_array.h"

class DALIDT1_DeviceSettings : public BaseDeviceSettings {
public:
    static constexpr uint8_t device_type = 1;
    static constexpr uint32_t archive_version = 1;
    // Validity masks.
    static constexpr uint32_t levels_valid = 1, mode_valid = 2, failure_status_valid = 4;

    // Bits of the emergency mode (QUERY EMERGENCY MODE).
    enum mode_bit : unsigned {
        rest_mode = 0,
        normal_mode = 1,
        emergency_mode_active = 2,
        extended_emergency_mode = 3,
        function_test_in_progress = 4,
        duration_test_in_progress = 5,
        hardwired_inhibit_active = 6,
        hardwired_switch_on = 7,
    };
    // Bits of the failure status (QUERY FAILURE STATUS, IEC 62386-202):
    // 0 circuit failure, 1 battery duration failure, 2 battery failure,
    // 3 emergency lamp failure, 4 function test max delay exceeded,
    // 5 duration test max delay exceeded, 6 function test failed,
    // 7 duration test failed.
    static constexpr uint8_t battery_failure_bit = 0x04;
    static constexpr uint8_t emergency_lamp_failure_bit = 0x08;

    DALIDT1_DeviceSettings();
    DALIDT1_DeviceSettings(const DALIDT1_DeviceSettings& other);
    DALIDT1_DeviceSettings& operator=(const DALIDT1_DeviceSettings& other);
    ~DALIDT1_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    // From another DALIDT1_DeviceSettings: the root's part and the six
    // values; false for any other class.
    bool assign(const BaseDeviceSettings& other) override;
    // The root's equality and equal values.
    bool equals(const DALIDT1_DeviceSettings& other) const;

    bool has(uint32_t mask) const { return validity.test_all(mask); }
    // The emergency lamp has failed (failure status bit 3); false while the
    // status is unknown.
    bool lamp_failed() const { return has(failure_status_valid) && (failure_status & emergency_lamp_failure_bit) != 0; }

    int32_t reserved = 0;
    uint8_t emergency_min_level = 0;
    uint8_t emergency_max_level = 0;
    uint8_t emergency_level = 0;
    uint8_t emergency_mode = 0;
    uint8_t failure_status = 0;
    // Kept zeroed; no operation uses it.
    DALIDataArray<32> spare{0};
};
