#pragma once
// Settings of DALI-1 switching gear (device type 7): the gear parameters,
// the four switching thresholds with the device-type-7 answers, two words
// of the maker's banks 3 and 4 and the rated power.
//
// Validity bits: 1 groups, 2 scenes, 3 max, 4 min, 5 power-on, 6 fade
// time, 7 fade rate, 8 thresholds, 10 feature bits, 11 maker capabilities,
// 12 maker options, 13 system-failure level, 14 features, 15 gear type,
// 16 switch status, 17 error hold-off time, 18 rated power.
//
// Record after the base settings (little-endian), written as version 4:
//   uint32 version | uint16 groups | 16 scene levels | min, max, power-on,
//   system failure, fade time, fade rate | 4 thresholds (up on, up off,
//   down on, down off) | uint16 maker capabilities | uint16 maker options |
//   v2: uint32 feature bits | v3: features, gear type, switch status, error
//   hold-off time | v4: uint32 rated power (mW).
// A loaded object without any validity bit is read-required.

#include <array>
#include <cstdint>

#include "configurator/pages/colour_gear/dali1_gear_settings.h"
#include "platform/archive/archive_object.h"

class settings_class_registry;

inline constexpr gear_block_bits dt7_gear_bits{1, 2, 3, 4, 5, 13, 6, 7};

class DALIDT7_DeviceSettings : public dali1_gear_settings<DALIDT7_DeviceSettings, dt7_gear_bits> {
    DALI_DECLARE_SERIAL(DALIDT7_DeviceSettings)
    using gear_base = dali1_gear_settings<DALIDT7_DeviceSettings, dt7_gear_bits>;
    friend gear_base;

public:
    static constexpr uint32_t record_version = 4;
    enum bit : size_t {
        groups_bit = 1,
        scenes_bit = 2,
        max_bit = 3,
        min_bit = 4,
        power_on_bit = 5,
        fade_time_bit = 6,
        fade_rate_bit = 7,
        thresholds_bit = 8,
        feature_bits_bit = 10,
        maker_capabilities_bit = 11,
        maker_options_bit = 12,
        system_failure_bit = 13,
        features_bit = 14,
        gear_type_bit = 15,
        switch_status_bit = 16,
        error_hold_off_bit = 17,
        rated_power_bit = 18,
    };
    // Feature bit 1: thresholds editable, MAX and MIN written, the level poll offered.
    static constexpr uint32_t thresholds_feature = 0x2;

    bool values_equal(const DALIDT7_DeviceSettings& other) const;
    // Every field of this class from another object (groups, scenes, the
    // levels and fades, the thresholds, the feature bits, both maker words,
    // the device-type-7 answers and the rated power); the base part stays.
    void copy_dt7_values(const DALIDT7_DeviceSettings& other);
    // The feature bits from the QUERY FEATURES answer: answer bits 0, 3, 4,
    // 6 and 7 become bits 0..4.
    static uint32_t feature_bits_of(uint8_t features);
    bool thresholds_supported() const { return (feature_bits & thresholds_feature) != 0; }

    uint32_t feature_bits = 0;
    std::array<uint8_t, 16> scene_levels{};
    uint8_t power_on_level = 0, system_failure_level = 0;
    uint8_t up_switch_on_threshold = 0;
    uint8_t up_switch_off_threshold = 0;
    uint8_t down_switch_on_threshold = 0;
    uint8_t down_switch_off_threshold = 0;
    // Threshold k (0 up on, 1 up off, 2 down on, 3 down off), the order of
    // the record, the device-type-7 commands and the device list.
    uint8_t& threshold(size_t k);
    uint8_t threshold(size_t k) const { return const_cast<DALIDT7_DeviceSettings&>(*this).threshold(k); }
    uint8_t features = 0;
    uint8_t gear_type = 0;
    uint8_t switch_status = 0;
    uint8_t error_hold_off_time = 0;
    uint16_t maker_capabilities = 0;  // bank 3 cells 7 (low) and 8
    uint16_t maker_options = 0;       // bank 4 cells 3 (low) and 4
    uint32_t rated_power_mw = 0;

private:
    void write_record(platform::CArchive& ar) const;
    void read_record(platform::CArchive& ar);
    gear_row_levels row_levels() const { return {scene_levels, power_on_level, system_failure_level}; }
    void fill_row(gear_row& row) const;
};

void register_dt7_settings(settings_class_registry& settings, platform::archive_class_registry& archive);
