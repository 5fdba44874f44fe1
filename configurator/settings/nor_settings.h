#pragma once
// Settings of the maker's "Dad" LED drivers (device id 335): the standard
// gear parameters, the family's values in maker banks 3, 4 and 5 and the
// LED operating time. The family has no I/O class; its pages talk to the
// device themselves.
//
// Record in the network file, after the root's (little-endian), version 1:
//   uint32 version | uint32 reserved | uint16 groups | scene_levels[16] |
//   min, max, power on, fade time, fade rate, options, clo intensity, led
//   lifetime, corridor fade 1, corridor level 1 | uint16 corridor time 1 |
//   corridor fade 2, corridor level 2 | uint16 corridor time 2 | corridor
//   fade 3, corridor level 3, dc level, system failure level, physical
//   minimum | uint32 led operating hours

#include <array>
#include <cstdint>
#include <memory>

#include "configurator/model/base_device_settings.h"

class DALINor_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALINor_DeviceSettings)
public:
    static constexpr uint32_t record_version = 1;

    // Validity bits of the field groups.
    enum valid_bit : unsigned {
        base_read_bit = 0,
        groups_bit = 1,
        scenes_bit = 2,
        max_level_bit = 3,
        min_level_bit = 4,
        power_on_level_bit = 5,
        fade_time_bit = 6,
        fade_rate_bit = 7,
        clo_bit = 11,             // options, clo_intensity, led_lifetime (CLO and OTL tab)
        operating_hours_bit = 12,
        corridor_bit = 13,
        emergency_bit = 14,       // dc_level and options (emergency tab)
        further_settings_bit = 15,
    };
    // Bits of options (bank 4 location 3); bits 5 and 6 are the device's.
    enum option_bit : uint8_t {
        constant_light = 0x01,
        optical_feedback = 0x02,
        push_button_dimming = 0x04,
        corridor_function = 0x08,
        emergency_by_dc = 0x10,
        reset_operating_time = 0x80,
    };

    DALINor_DeviceSettings() = default;
    DALINor_DeviceSettings(const DALINor_DeviceSettings&) = default;
    DALINor_DeviceSettings& operator=(const DALINor_DeviceSettings&) = default;
    ~DALINor_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return false; }
    bool get_groups(uint32_t& mask) const override;
    void set_groups(uint32_t mask) override;
    bool are_groups_editable() const override { return true; }
    bool is_complete() const override { return true; }

    bool operator==(const DALINor_DeviceSettings&) const = default;

    uint32_t reserved = 0;
    uint16_t groups = 0;
    std::array<uint8_t, 16> scene_levels{};
    uint8_t min_level = 0;
    uint8_t max_level = 0;
    uint8_t power_on_level = 0;
    uint8_t fade_time = 0;
    uint8_t fade_rate = 0;
    uint8_t options = 0;
    uint8_t clo_intensity = 0;
    uint8_t led_lifetime = 0;  // units of 500 hours
    uint8_t corridor_fade_1 = 0;
    uint8_t corridor_level_1 = 0;
    uint16_t corridor_time_1 = 0;  // seconds
    uint8_t corridor_fade_2 = 0;
    uint8_t corridor_level_2 = 0;
    uint16_t corridor_time_2 = 0;
    uint8_t corridor_fade_3 = 0;
    uint8_t corridor_level_3 = 0;
    uint8_t dc_level = 0;
    uint8_t system_failure_level = 0;
    uint8_t physical_minimum = 0;
    uint32_t led_operating_hours = 0;  // 24 bits from bank 3 locations 18..20
};
