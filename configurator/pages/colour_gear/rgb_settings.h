#pragma once
// Settings of DALI-1 colour gear in RGBWAF mode (device type 8) with three
// channels (red, green, blue: DALIRGB_DeviceSettings) or four (and white:
// DALIRGBW_DeviceSettings). The two classes are one design over the channel
// count; each derives from BaseDeviceSettings alone as far as the adapters
// and the network file see.
//
// Validity bits: 1 groups, 2 scenes, 3 max, 4 min, 5 power-on level and
// colour, 6 system-failure level and colour, 7 fade time, 8 fade rate,
// 9 gear features, 10 colour status, 11 colour type, 12..17 the six channel
// dimlevels (red first), 19 RGBWAF control, 20 assigned colours, 21 power
// at 100 %, 22 colour type features, 23 scene flags.
//
// Record after the base settings (little-endian), written as version 4:
//   uint32 version | uint16 groups | 16 x {level, red, green, blue[, white]}
//   | min, max | power-on entry | system-failure entry | fade time, rate |
//   v2: gear features, colour status, colour type | 6 channel levels |
//   RGBWAF control | 6 assigned colours | v3: uint32 power (mW) |
//   v4: colour type features | uint32 scene flags.
// A version-3 record gets scene flags 0xFFFF (valid); a newer version than
// 4 is refused; a record that breaks off leaves the object as it was.

#include <array>
#include <cstdint>
#include <memory>

#include "configurator/pages/colour_gear/dali1_gear_settings.h"
#include "platform/archive/archive_object.h"

class settings_class_registry;

template <size_t Channels>
struct rgbwaf_level {
    uint8_t level = 0;                    // arc power, 255 MASK
    std::array<uint8_t, Channels> colour{};  // red, green, blue[, white], 255 MASK
    bool operator==(const rgbwaf_level&) const = default;
};
// A level with its red, green, blue colour; the RGBW gear's adds white.
using rgb_level = rgbwaf_level<3>;
using rgbw_level = rgbwaf_level<4>;

inline constexpr gear_block_bits rgbwaf_gear_bits{1, 2, 3, 4, 5, 6, 7, 8};

// The RGB and RGBW settings share their fields, archive rows and XML
// through this template and dali1_gear_settings (which the other DALI-1
// colour families use too); each class is still a BaseDeviceSettings of
// its own name, created, archived and exported under it.
template <class Derived, size_t Channels>
class rgbwaf_gear_settings : public dali1_gear_settings<Derived, rgbwaf_gear_bits> {
    using gear_base = dali1_gear_settings<Derived, rgbwaf_gear_bits>;
    friend gear_base;

public:
    using gear_base::fade_rate;
    using gear_base::fade_time;
    using gear_base::groups;
    using gear_base::max_level;
    using gear_base::min_level;
    using gear_base::validity;
    static constexpr size_t channel_count = Channels;
    static constexpr uint32_t record_version = 4;
    using entry = rgbwaf_level<Channels>;
    enum bit : size_t {
        groups_bit = 1,
        scenes_bit = 2,
        max_bit = 3,
        min_bit = 4,
        power_on_bit = 5,
        system_failure_bit = 6,
        fade_time_bit = 7,
        fade_rate_bit = 8,
        gear_features_bit = 9,
        colour_status_bit = 10,
        colour_type_bit = 11,
        channel_levels_bit = 12,  // 12..17
        rgbwaf_control_bit = 19,
        assigned_colours_bit = 20,
        power_bit = 21,
        colour_type_features_bit = 22,
        scene_flags_bit = 23,
    };

    bool has_groups() const override { return true; }
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;

    bool fields_equal(const rgbwaf_gear_settings& other) const;

    std::array<entry, 16> scenes{};
    entry power_on{};
    entry system_failure{};
    // Every field below is zero in a new object, so that a file written
    // before the first read is the same every time.
    uint8_t gear_features = 0;
    uint8_t colour_status = 0;
    uint8_t colour_type = 0;
    std::array<uint8_t, 6> channel_levels{};
    uint8_t rgbwaf_control = 0;
    std::array<uint8_t, 6> assigned_colours{};
    uint32_t power_at_100_mw = 0;
    uint8_t colour_type_features = 0;
    uint32_t scene_flags = 0;
    // The scene levels as one array, for the adapters' plain fields.
    std::array<uint8_t, 16> scene_levels() const;

protected:
    rgbwaf_gear_settings() = default;
    rgbwaf_gear_settings(const rgbwaf_gear_settings&) = default;
    rgbwaf_gear_settings& operator=(const rgbwaf_gear_settings&) = default;

private:
    void write_record(platform::CArchive& ar);
    void read_record(platform::CArchive& ar);
    gear_row_levels row_levels() const { return {scene_levels(), power_on.level, system_failure.level}; }
    void fill_row(gear_row& row) const;
};

class DALIRGB_DeviceSettings : public rgbwaf_gear_settings<DALIRGB_DeviceSettings, 3> {
    DALI_DECLARE_SERIAL(DALIRGB_DeviceSettings)
public:
    DALIRGB_DeviceSettings() = default;
    DALIRGB_DeviceSettings(const DALIRGB_DeviceSettings&) = default;
    DALIRGB_DeviceSettings& operator=(const DALIRGB_DeviceSettings&) = default;
};

class DALIRGBW_DeviceSettings : public rgbwaf_gear_settings<DALIRGBW_DeviceSettings, 4> {
    DALI_DECLARE_SERIAL(DALIRGBW_DeviceSettings)
public:
    DALIRGBW_DeviceSettings() = default;
    DALIRGBW_DeviceSettings(const DALIRGBW_DeviceSettings&) = default;
    DALIRGBW_DeviceSettings& operator=(const DALIRGBW_DeviceSettings&) = default;
};

extern template class rgbwaf_gear_settings<DALIRGB_DeviceSettings, 3>;
extern template class rgbwaf_gear_settings<DALIRGBW_DeviceSettings, 4>;

// Enters both classes into the settings factory, the archive's class list
// and the adapters' families.
void register_rgb_settings(settings_class_registry& settings, platform::archive_class_registry& archive);
