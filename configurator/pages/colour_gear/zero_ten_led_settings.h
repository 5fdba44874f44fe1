#pragma once
// Settings of the DALI-1 0-10 V LED interface: the gear parameters, the
// converter values of device type 5, the image of cells 0..16 of the
// maker's bank 4, the product's feature word (bank 3 cells 7 and 8) and
// the emergency part (device type 1) as settings of its own.
//
// Validity bits: 0 the last read succeeded, 1 groups, 2 scenes, 3 max,
// 4 min, 5 power-on, 6 fade time, 7 fade rate, 8 output range, 9 dimming
// curve, 10 features, 11 bank image, 12 physical minimum, 13 converter
// status, 14 converter features, 15 failure status, 16 rated power,
// 17 system-failure level.
//
// Record after the base settings (little-endian), written as version 3:
//   uint32 version | uint32 features | uint16 groups | 16 scene levels |
//   min, max, power-on, system failure, fade time, fade rate | int32 output
//   range | int32 dimming curve | physical minimum | uint8 n | n bank cells
//   (the first 17 kept) | the emergency part's record | v2: converter
//   status, converter features, failure status | v3: int32 rated power (mW).
// A loaded object without any validity bit is read-required.

#include <array>
#include <cstdint>

#include "configurator/pages/colour_gear/dali1_gear_settings.h"
#include "configurator/settings/dt1_settings.h"
#include "platform/archive/archive_object.h"

class BaseClass0_DeviceSettings;
class settings_class_registry;

inline constexpr gear_block_bits led_0_10_gear_bits{1, 2, 3, 4, 5, 17, 6, 7};

class DALI0_10LEDeviceSettings : public dali1_gear_settings<DALI0_10LEDeviceSettings, led_0_10_gear_bits> {
    DALI_DECLARE_SERIAL(DALI0_10LEDeviceSettings)
    using gear_base = dali1_gear_settings<DALI0_10LEDeviceSettings, led_0_10_gear_bits>;
    friend gear_base;

public:
    static constexpr uint32_t record_version = 3;
    static constexpr size_t ext_cells = 17;
    enum bit : size_t {
        read_ok_bit = 0,
        groups_bit = 1,
        scenes_bit = 2,
        max_bit = 3,
        min_bit = 4,
        power_on_bit = 5,
        fade_time_bit = 6,
        fade_rate_bit = 7,
        output_range_bit = 8,
        dimming_curve_bit = 9,
        features_bit = 10,
        ext_bank_bit = 11,
        physical_min_bit = 12,
        converter_status_bit = 13,
        converter_features_bit = 14,
        failure_status_bit = 15,
        rated_power_bit = 16,
        system_failure_bit = 17,
    };
    enum feature_kind : int { customised_range = 3, auto_calibration = 4, invert_pwm = 5 };

    DALI0_10LEDeviceSettings() = default;
    // The values of a device whose node still holds plain gear settings.
    explicit DALI0_10LEDeviceSettings(const BaseClass0_DeviceSettings& plain);

    bool values_equal(const DALI0_10LEDeviceSettings& other) const;
    // Whether the product of that type code offers the feature; the
    // validity of the feature word is the caller's to check.
    bool has_feature(uint32_t type_code, int kind) const;

    uint32_t features = 0;
    std::array<uint8_t, 16> scene_levels{};
    uint8_t power_on_level = 0, system_failure_level = 0;
    DALIDT1_DeviceSettings dt1_settings;
    int32_t output_range = -1;   // 0 1-10 V, 1 0-10 V, 2 customised
    int32_t dimming_curve = -1;  // 0 logarithmic, else linear
    uint8_t physical_min_level = 0;
    std::array<uint8_t, ext_cells> ext_bank{};
    uint8_t converter_status = 0;
    uint8_t converter_features = 0;
    uint8_t failure_status = 0;
    int32_t rated_power = 0;  // milliwatts at 100 %

private:
    void write_record(platform::CArchive& ar);
    void read_record(platform::CArchive& ar);
    // The row leaves the system-failure column empty.
    gear_row_levels row_levels() const { return {scene_levels, power_on_level, system_failure_level, false}; }
    void fill_row(gear_row& row) const;
};

void register_zero_ten_led_settings(settings_class_registry& settings, platform::archive_class_registry& archive);
