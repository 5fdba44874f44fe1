#pragma once
// Adapters over the DALI variables of control gear (IEC 62386-102): group
// membership, scene levels, levels and fades, operating mode and the
// device-type extension settings. One read routine and one page serve every
// gear family through them. They throw nothing: a class an operation does
// not serve gives the operation's default, and a setter then does nothing.
//
// DALI-2 gear keep fade time and fade rate as the two nibbles of one
// parameter cell (the form of the QUERY FADE TIME/FADE RATE answer). When
// only one of the two was ever stored, the other is marked unknown in the
// settings' validity bits below, so that a write never sends a fade value
// that was neither read nor set.

#include <cstdint>

#include "configurator/adapters/gear_settings_access.h"
#include "configurator/adapters/settings_adapter.h"

namespace gear_cells {
inline constexpr unsigned groups = 0;  // 4 cells, little-endian
inline constexpr unsigned operating_mode = 4;
inline constexpr unsigned physical_minimum = 5;
inline constexpr unsigned min_level = 6;
inline constexpr unsigned max_level = 7;
inline constexpr unsigned fade = 8;  // fade time << 4 | fade rate
inline constexpr unsigned power_on_level = 9;
inline constexpr unsigned system_failure_level = 10;
inline constexpr unsigned extended_fade_time = 15;
inline constexpr unsigned scenes = 30;  // 16 cells
inline constexpr unsigned control_device_operating_mode = 6;
}  // namespace gear_cells

// Validity bits of DALI-2 gear settings: the nibble of the fade cell that was
// not stored when the other one was.
inline constexpr unsigned fade_time_unknown_bit = 2046;
inline constexpr unsigned fade_rate_unknown_bit = 2047;

struct dali_groups_adapter : device_settings_adapter {
    using device_settings_adapter::device_settings_adapter;
    bool is_valid() const;
    uint16_t get_groups() const;
    void set_groups(const uint16_t& mask);
    bool has_groups() const;
    void clear_groups();
};

struct dali_scenes_adapter : device_settings_adapter {
    using device_settings_adapter::device_settings_adapter;
    bool is_valid() const;
    uint8_t get_scene_level(const uint8_t& scene) const;
    void set_scene_level(const uint8_t& scene, const uint8_t& level);
    // Record n's first byte is the level of scene n (16 records of 14 bytes).
    void set_scene_levels_from_records(const uint8_t* records);
    void set_levels_from_table(const uint8_t* table) { set_scene_levels_from_records(table); }
    void set_all_scene_levels(const uint8_t& level);
    bool has_scene_level(const uint8_t& scene) const;
    bool has_all_scene_levels() const;
    // The scene levels are known (a page shows its scene controls only then).
    bool has_scenes() const { return has_all_scene_levels(); }
    void clear_scene_level(const uint8_t& scene);
};

// Parameter ids of dali_parameters_adapter.

struct dali_parameters_adapter : device_settings_adapter {
    using device_settings_adapter::device_settings_adapter;
    bool is_valid() const;

    uint8_t get_parameter(unsigned id) const;
    void set_parameter(unsigned id, unsigned value);
    bool has_parameter(unsigned id) const;
    void clear_parameter(unsigned id);

    uint8_t get_physical_minimum() const { return get_parameter(gear_parameter::physical_minimum); }
    uint8_t get_min_level() const { return get_parameter(gear_parameter::min_level); }
    uint8_t get_max_level() const { return get_parameter(gear_parameter::max_level); }
    uint8_t get_power_on_level() const { return get_parameter(gear_parameter::power_on_level); }
    uint8_t get_system_failure_level() const { return get_parameter(gear_parameter::system_failure_level); }
    uint8_t get_fade_time() const { return get_parameter(gear_parameter::fade_time); }
    uint8_t get_fade_rate() const { return get_parameter(gear_parameter::fade_rate); }
    uint8_t get_extended_fade_time() const { return get_parameter(gear_parameter::extended_fade_time); }
    double get_fade_time_seconds() const;
    // The extended fade time in seconds, 0 when unknown.
    double get_extended_fade_time_seconds() const;

    void set_physical_minimum(uint8_t v) { set_parameter(gear_parameter::physical_minimum, v); }
    void set_min_level(uint8_t v) { set_parameter(gear_parameter::min_level, v); }
    void set_max_level(uint8_t v) { set_parameter(gear_parameter::max_level, v); }
    void set_power_on_level(uint8_t v) { set_parameter(gear_parameter::power_on_level, v); }
    void set_system_failure_level(uint8_t v) { set_parameter(gear_parameter::system_failure_level, v); }
    void set_fade_time(uint8_t v) { set_parameter(gear_parameter::fade_time, v); }
    void set_fade_rate(uint8_t v) { set_parameter(gear_parameter::fade_rate, v); }
    void set_extended_fade_time(uint8_t v) { set_parameter(gear_parameter::extended_fade_time, v); }
    // The answer of QUERY FADE TIME/FADE RATE: both nibbles become known.
    void set_fade_time_rate(uint8_t answer);

    bool has_physical_minimum() const { return has_parameter(gear_parameter::physical_minimum); }
    bool has_min_level() const { return has_parameter(gear_parameter::min_level); }
    bool has_max_level() const { return has_parameter(gear_parameter::max_level); }
    bool has_power_on_level() const { return has_parameter(gear_parameter::power_on_level); }
    bool has_system_failure_level() const { return has_parameter(gear_parameter::system_failure_level); }
    bool has_fade_time() const { return has_parameter(gear_parameter::fade_time); }
    bool has_fade_rate() const { return has_parameter(gear_parameter::fade_rate); }
    bool has_extended_fade_time() const { return has_parameter(gear_parameter::extended_fade_time); }
    // Any of ids 0..6 is known (the extended fade time is not asked).
    bool has_any_parameter() const;

    void clear_physical_minimum() { clear_parameter(gear_parameter::physical_minimum); }
    void clear_min_level() { clear_parameter(gear_parameter::min_level); }
    void clear_max_level() { clear_parameter(gear_parameter::max_level); }
    void clear_power_on_level() { clear_parameter(gear_parameter::power_on_level); }
    void clear_system_failure_level() { clear_parameter(gear_parameter::system_failure_level); }
    void clear_fade_time() { clear_parameter(gear_parameter::fade_time); }
    void clear_fade_rate() { clear_parameter(gear_parameter::fade_rate); }
    void clear_extended_fade_time() { clear_parameter(gear_parameter::extended_fade_time); }
};

// IEC 62386-102 fade time of f (1..15) in seconds, 0.5 * sqrt(2^f); 0 for f 0.
double dali_fade_time_seconds(uint8_t fade_time);
// The extended fade time byte in seconds; 0 for a byte of 0x50 or more.
double dali_extended_fade_seconds(uint8_t extended);

struct dali_operating_mode_adapter : device_settings_adapter {
    using device_settings_adapter::device_settings_adapter;
    bool is_valid() const;
    bool has_operating_mode() const;
    uint8_t get_operating_mode() const;
    void set_operating_mode(const uint8_t& mode);
    void clear_operating_mode();
};

// The device-type extension settings of DALI-2 gear (device types 5, 7, 8).
struct dt_settings_adapter_base : device_settings_adapter {
    dt_settings_adapter_base(uint8_t type, BaseDeviceSettings* s) : device_settings_adapter(s), device_type(type) {}
    dt_settings_adapter_base(uint8_t type, CDALIDevice& d) : device_settings_adapter(d), device_type(type) {}
    bool is_valid() const;
    // The existing object, or with create a new empty one kept by its owner;
    // null when the settings hold none of this type.
    BaseDeviceSettings* get_settings(bool create) const;
    uint8_t device_type;
};
struct dt5_settings_adapter : dt_settings_adapter_base {
    explicit dt5_settings_adapter(BaseDeviceSettings* s) : dt_settings_adapter_base(5, s) {}
    explicit dt5_settings_adapter(CDALIDevice& d) : dt_settings_adapter_base(5, d) {}
};
struct dt7_settings_adapter : dt_settings_adapter_base {
    explicit dt7_settings_adapter(BaseDeviceSettings* s) : dt_settings_adapter_base(7, s) {}
    explicit dt7_settings_adapter(CDALIDevice& d) : dt_settings_adapter_base(7, d) {}
};
struct dt8_settings_adapter : dt_settings_adapter_base {
    explicit dt8_settings_adapter(BaseDeviceSettings* s) : dt_settings_adapter_base(8, s) {}
    explicit dt8_settings_adapter(CDALIDevice& d) : dt_settings_adapter_base(8, d) {}
};
