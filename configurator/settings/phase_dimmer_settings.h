#pragma once
// Settings of the maker's DALI-1 phase dimmers: control gear that answers as
// device type 4 (phase control) and device type 7 (switching function).
//
// Record in the network file, after the root's (little-endian), version 5;
// each item is present from the version given, and reading stops after the
// last item the stored version holds (later items keep their values):
//   v1: int32 version | uint16 groups | parameters[0..15] (scenes) |
//       parameters[16..18] | parameters[19] (kept only from v3) |
//       parameters[20..25] | uint32 n, n bank bytes | int32 dt7_capabilities
//   v2: parameters[26..39] | uint16 real_load_power | uint8 load_rating
//   v4: uint32 power_100_pct
//   v5: uint8 phys_min_level

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "configurator/model/base_device_settings.h"

class BaseClass0_DeviceSettings;

class DALIPD_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALIPD_DeviceSettings)
public:
    static constexpr int32_t record_version = 5;

    // Validity bits (bit numbers) of the field groups.
    enum valid_bit : unsigned {
        groups_bit = 1,
        scenes_bit = 2,
        max_level_bit = 3,
        min_level_bit = 4,
        power_on_level_bit = 5,
        fade_time_bit = 6,
        fade_rate_bit = 7,
        dt7_thresholds_bit = 8,
        bank_bytes_bit = 9,
        dt7_capabilities_bit = 10,
        dt7_features_bit = 11,
        dt7_gear_type_bit = 12,
        dt7_switch_status_bit = 13,
        dt7_error_hold_off_bit = 14,
        dt4_dimming_curve_bit = 15,
        dt4_features_bit = 16,
        dt4_dimmer_status_bit = 17,
        dt4_failure_status_bit = 18,
        dt4_temperature_bit = 19,
        dt4_supply_voltage_bit = 20,
        dt4_load_voltage_bit = 21,
        dt4_load_current_bit = 22,
        real_load_power_bit = 23,
        load_rating_bit = 24,
        system_failure_level_bit = 25,
        power_100_pct_bit = 26,
        phys_min_level_bit = 27,
    };

    // Indices into parameters.
    enum parameter_index : size_t {
        scene_levels_index = 0,  // 16 bytes
        min_level_index = 16,
        max_level_index = 17,
        power_on_level_index = 18,
        system_failure_level_index = 19,
        fade_time_index = 20,
        fade_rate_index = 21,
        dt7_thresholds_index = 22,  // up on, up off, down on, down off
        dt7_features_index = 26,
        dt7_gear_type_index = 27,
        dt7_switch_status_index = 28,
        dt7_error_hold_off_index = 29,
        dt4_dimming_curve_index = 30,
        dt4_features_index = 31,  // 3 bytes
        dt4_dimmer_status_index = 34,
        dt4_failure_status_index = 35,
        dt4_temperature_index = 36,
        dt4_supply_voltage_index = 37,
        dt4_load_voltage_index = 38,
        dt4_load_current_index = 39,
        parameter_count = 40,
    };

    // Indices into bank_bytes.
    static constexpr size_t n_feature_index = 3;
    static constexpr size_t n_mode_index = 4;

    // Every value 0, the system-failure level 255 (no change), nothing valid.
    DALIPD_DeviceSettings() { parameters[system_failure_level_index] = 255; }
    DALIPD_DeviceSettings(const DALIPD_DeviceSettings&) = default;
    // A phase dimmer that a file still holds with the plain DALI-1 gear
    // settings: every gear value those knew (groups, scenes, levels, fades,
    // the power at 100 %) is carried over under this class's own bit; the
    // rest starts as a new object.
    explicit DALIPD_DeviceSettings(const BaseClass0_DeviceSettings& plain);
    DALIPD_DeviceSettings& operator=(const DALIPD_DeviceSettings&) = default;
    ~DALIPD_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return true; }
    bool get_groups(uint32_t& mask) const override;
    void set_groups(uint32_t mask) override;
    bool are_groups_editable() const override { return true; }
    // "groups" (hex), "scenes", the levels and fades, the thresholds (once
    // read), "n-feature" and "n-mode" (once the maker bank was read) and
    // "power-100-pct" in watts (once known).
    void export_xml(pugi::xml_node node) const override;
    // A value that is missing or no number gives 0 (the system-failure level
    // 255); the power is rounded to whole milliwatts.
    bool import_xml(pugi::xml_node node) override;
    bool is_complete() const override { return true; }
    // The gear row of the device list: every value whose bit is valid.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;

    // The switching capabilities from the device-type 7 features byte: bits
    // 0..4 take features bits 0, 3, 4, 6 and 7. The pages write the switching
    // thresholds only when bit 1 (features bit 3) is set.
    static int32_t dt7_capabilities_from_features(uint8_t features);

    bool operator==(const DALIPD_DeviceSettings&) const = default;

    uint16_t groups = 0;
    int32_t dt7_capabilities = 0;
    std::array<uint8_t, parameter_count> parameters{};
    uint16_t real_load_power = 0;
    uint8_t load_rating = 0;
    std::vector<uint8_t> bank_bytes;
    uint32_t power_100_pct = 0;  // milliwatts
    uint8_t phys_min_level = 0;
};
