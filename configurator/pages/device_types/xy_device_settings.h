#pragma once
// Settings of DALI-1 colour gear with xy chromaticity control (device type 8,
// colour type xy): levels, fades, the 16 scenes with their colours, the
// colour features, the white channel of the maker's white gear and the
// primaries the gear reports. Levels are arc powers (255 MASK); coordinates
// are value / 65536 (0xFFFF MASK).
//
// Validity bits: 1 groups, 2 scenes, 3 max, 4 min, 5 power-on level and
// colour, 6 system-failure level and colour, 7 fade time, 8 fade rate,
// 9 colour-feature bytes, 10 white mode, intensity and area, 11 primary
// count, 12 gear features/status, 13 colour status, 14 colour type, 15
// primaries, 16 power rating, 17 colour type features, 18 flag word.
//
// Record after the base settings (little-endian), written as version 5;
// offsets from the start of this part:
//   0 uint32 version | 4 uint16 groups | 6 16 x {uint8 level, uint16 x,
//   uint16 y} | 86 min | 87 max | 88 power-on level, x, y | 93 system-failure
//   level, x, y | 98 fade time | 99 fade rate |
//   v2: 100 white mode | 101 5 x colour-feature bytes | 106 uint16 white
//   intensity | 108 4 x uint16 white area (A x, A y, B x, B y) |
//   v3: 116 primary count | 117 gear features | 118 colour status | 119
//   colour type | 120 6 x {uint8 level, uint16 x, y, TY} |
//   v4: 162 uint32 power rating (mW) | v5: 166 colour type features | 167
//   uint32 flag word.
// A version-4 record gets colour type features 1 and flag word 0xFFFF (both
// valid); a newer version than 5 is refused.

#include <array>
#include <cstdint>

#include "configurator/pages/colour_gear/dali1_gear_settings.h"
#include "platform/archive/archive_object.h"

class settings_class_registry;

inline constexpr gear_block_bits xy_gear_bits{1, 2, 3, 4, 5, 6, 7, 8};

class DALIXY_DeviceSettings : public dali1_gear_settings<DALIXY_DeviceSettings, xy_gear_bits> {
    DALI_DECLARE_SERIAL(DALIXY_DeviceSettings)
    using gear_base = dali1_gear_settings<DALIXY_DeviceSettings, xy_gear_bits>;
    friend gear_base;

public:
    static constexpr uint32_t record_version = 5;
    enum bit : size_t {
        groups_bit = 1,
        scenes_bit = 2,
        max_bit = 3,
        min_bit = 4,
        power_on_bit = 5,
        system_failure_bit = 6,
        fade_time_bit = 7,
        fade_rate_bit = 8,
        colour_features_bit = 9,
        white_bit = 10,
        primary_count_bit = 11,
        gear_features_bit = 12,
        colour_status_bit = 13,
        colour_type_bit = 14,
        primaries_bit = 15,
        power_rating_bit = 16,
        colour_type_features_bit = 17,
        flag_word_bit = 18,
    };
    static constexpr uint16_t mask_coordinate = 0xFFFF;

    struct primary {
        uint8_t level = 255;
        uint16_t x = 0xFFFF, y = 0xFFFF, ty = 0xFFFF;
        bool operator==(const primary&) const = default;
    };

    bool has_groups() const override { return false; }

    // Only channel 0 of gear whose third colour-feature byte has bit 3 set.
    bool has_white_channel(int channel) const;

    bool operator==(const DALIXY_DeviceSettings& other) const;

    // Every xy field (groups, levels, fades, colours, white control,
    // primaries and the rest) from other; the base part (validity flags and
    // read-required flag among it) stays as it is.
    void copy_xy_fields(const DALIXY_DeviceSettings& other);

    std::array<uint8_t, 16> scene_levels{};
    std::array<uint16_t, 16> scene_x{};
    std::array<uint16_t, 16> scene_y{};
    uint8_t power_on_level = 0;
    uint16_t power_on_x = 0, power_on_y = 0;
    uint8_t system_failure_level = 0;
    uint16_t system_failure_x = 0, system_failure_y = 0;
    std::array<uint8_t, 5> colour_features{};  // bank 3 cells 7..11
    uint8_t white_mode = 0;
    uint16_t white_intensity = 0;
    std::array<uint16_t, 4> white_area{};  // A x, A y, B x, B y
    uint8_t primary_count = 0;
    uint8_t gear_features = 0;
    uint8_t colour_status = 0;
    uint8_t colour_type = 0;
    std::array<primary, 6> primaries{};
    uint32_t power_rating_mw = 0;
    uint8_t colour_type_features = 0;
    uint32_t flag_word = 0;

private:
    void write_record(platform::CArchive& ar) const;
    void read_record(platform::CArchive& ar);
    gear_row_levels row_levels() const { return {scene_levels, power_on_level, system_failure_level}; }
    void fill_row(gear_row& row) const;
};

// Enters the class into the settings factory, the archive's class list and
// the adapters' families (groups, scene levels, levels and fades through the
// plain DALI-1 fields).
void register_xy_device_settings(settings_class_registry& settings, platform::archive_class_registry& archive);
