#pragma once
// Settings of DALI-1 tunable-white gear (device type 8, colour temperature
// over a cold-white and a warm-white channel) with the maker's bank 4.
// Colour temperatures are mirek (1 000 000 / K); 0xFFFF is MASK.
//
// Validity bits: 1 groups, 2 scenes, 3 max, 4 min, 5 power-on level and Tc,
// 6 system-failure level and Tc, 7 fade time, 8 fade rate, 9 the four Tc
// limits, 10 auto calibration and output mode available, 11 feature bytes
// f0..f3 (bank 3 cells 7..10), 12 bank 4 read, 13 gear features/status,
// 14 colour status, 15 colour type (colour_type_features), 16 actual Tc,
// 17 power at 100 %, 18 supported colour types, 19 flag word.
//
// The byte under bit 15 is the colour type the gear reports (QUERY COLOUR
// VALUE with DTR0 240: 0x20 colour temperature), as the page reads it;
// records saved before hold the answer to QUERY COLOUR TYPE FEATURES in the
// same place and load as they are.
//
// Record after the base settings (little-endian), written as version 6:
//   uint32 version | uint16 groups | 16 x {uint8 level, uint16 Tc} | min |
//   max | power-on level | uint16 Tc | system-failure level | uint16 Tc |
//   fade time | fade rate | 4 x uint16 Tc coolest, warmest, physical
//   coolest, physical warmest | 2 reserved bytes |
//   v2: 2 reserved bytes, f0..f4, auto activation, Tc step count |
//   v3: gear features/status, colour status, colour type features, uint16
//   actual Tc | v4: bank 4 image (cell-image record) | v5: uint32 power (mW)
//   | v6: supported colour types, uint32 flag word.
// A version-5 record gets colour types 2 and flag word 0x3FFFF (both
// valid); a newer version than 6 is refused.

#include <array>
#include <cstdint>
#include <memory>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/colour_gear/dali1_gear_settings.h"
#include "platform/archive/archive_object.h"

class settings_class_registry;

struct cwww_scene {
    uint8_t level = 0;
    uint16_t colour_temperature = 0;
    bool operator==(const cwww_scene&) const = default;
};

// The image of bank 4 of the gear. Cells: 3 mode byte 0 (bit 4 broadcast
// disabled), 4 mode byte 1 (bit 1 auto calibration), 5 calibration
// command (2 start, 3 stop), 6 mode byte 3, 7 output mode 0..5, 8 auto
// activation, 9 Tc step, 10 and 11 the destinations of the transmit mode,
// 12 the transmit mode (0 or 3).
class CWWWSettingsBank : public DALIMemoryBank {
public:
    CWWWSettingsBank() : DALIMemoryBank(4) {}
};

inline constexpr gear_block_bits cwww_gear_bits{1, 2, 3, 4, 5, 6, 7, 8};

class DALICWWW_DeviceSettings : public dali1_gear_settings<DALICWWW_DeviceSettings, cwww_gear_bits> {
    DALI_DECLARE_SERIAL(DALICWWW_DeviceSettings)
    using gear_base = dali1_gear_settings<DALICWWW_DeviceSettings, cwww_gear_bits>;
    friend gear_base;

public:
    static constexpr uint32_t record_version = 6;
    static constexpr uint16_t mask_tc = 0xFFFF;
    enum bit : size_t {
        groups_bit = 1,
        scenes_bit = 2,
        max_bit = 3,
        min_bit = 4,
        power_on_bit = 5,
        system_failure_bit = 6,
        fade_time_bit = 7,
        fade_rate_bit = 8,
        tc_limits_bit = 9,
        calibration_available_bit = 10,
        feature_bytes_bit = 11,
        bank4_bit = 12,
        gear_features_bit = 13,
        colour_status_bit = 14,
        colour_type_features_bit = 15,
        actual_tc_bit = 16,
        power_bit = 17,
        colour_types_bit = 18,
        flag_mask_bit = 19,
    };

    bool has_groups() const override { return true; }
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;

    bool fields_equal(const DALICWWW_DeviceSettings& other) const;
    // Every field of this class from another object, bank 4 whole (its
    // number and all 255 cells); the base part (validity bits among it)
    // stays as it is.
    void copy_fields_from(const DALICWWW_DeviceSettings& other);
    std::array<uint8_t, 16> scene_levels() const;

    std::array<cwww_scene, 16> scenes{};
    uint8_t power_on_level = 0;
    uint16_t power_on_tc = 0;
    uint8_t system_failure_level = 0;
    uint16_t system_failure_tc = 0;
    uint16_t tc_coolest = 0, tc_warmest = 0, tc_physical_coolest = 0, tc_physical_warmest = 0;
    std::array<uint8_t, 2> reserved_a{};
    std::array<uint8_t, 2> reserved_b{};
    std::array<uint8_t, 5> feature_bytes{};
    uint8_t auto_activation_reset = 0;
    uint8_t tc_step_count = 1;
    uint8_t gear_features_status = 0;
    uint8_t colour_status = 0;
    uint8_t colour_type_features = 0;
    uint16_t actual_tc = 0;
    CWWWSettingsBank bank4;
    uint32_t power_100_mw = 0;
    uint8_t supported_colour_types = 0;
    uint32_t flag_mask = 0;

private:
    void write_record(platform::CArchive& ar);
    void read_record(platform::CArchive& ar);
    gear_row_levels row_levels() const { return {scene_levels(), power_on_level, system_failure_level}; }
    void fill_row(gear_row& row) const;
};

void register_cwww_settings(settings_class_registry& settings, platform::archive_class_registry& archive);
