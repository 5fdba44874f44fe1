#pragma once
// The fields of a QVSwitch's bank 3 as its pages edit them, over the layout
// of the device's firmware (DALI2_QV_settings_bank_adapter), the command
// triples {kind, value, extra} the device stores for its states and
// thresholds, the take-over of bank 3 between two layouts when settings are
// imported, and the sensor contexts of the environment sensor pages.
//
// A getter over a cell the image does not hold (or the layout lacks) gives
// what the accessor's comment says; a setter over an entry the layout lacks
// does nothing. Setters of bit fields start from the cell's value (0 when
// absent; 1 for the configuration-flag entry) and mark the cell present.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "configurator/io/control/qvswitch_io.h"
#include "configurator/pages/framework/command_data.h"

class CDALIDevice;

namespace qvswitch {

// Entries of the layout the pages name.
namespace entry {
inline constexpr size_t general = 0, configuration = 1, state_kind = 6, state_extra = 7, state_value = 8,
                        delays = 9, light_mode = 10, threshold = 11, hysteresis = 12, bright_out = 13,
                        ext_on_off = 14, ext_dim = 15, var_activation = 16, row_scene = 17, row_behavior = 18,
                        row_clc = 19, row_command_scene = 20, row_option = 21, row_matrix = 26,
                        time_hysteresis = 27, light_slaves = 28, thresholds = 30, threshold_active = 31,
                        threshold_up = 32, threshold_kind = 33, threshold_extra = 34, threshold_value = 35,
                        repeat_codes = 36, hysteresis_switch = 37, threshold_delays = 38, clc_slaves = 40,
                        clc_reporting = 42, clc_setpoint = 43, sensor_offset = 46, backlight = 47,
                        backlight_time = 48, on_state = 49, backlight_hysteresis = 50;
}  // namespace entry

// Elements of the state-command entries 6..8.
namespace state {
inline constexpr unsigned switch_on = 0, transition = 2, switch_off = 3, power_up = 4;
}

class qv_bank3 {
public:
    qv_bank3(base_memory_bank& image, const CDALIDevice& device) : layout_(&image, device), image_(image) {}
    qv_bank3(base_memory_bank& image, uint32_t firmware_version) : layout_(&image, firmware_version), image_(image) {}

    const DALI2_QV_settings_bank_adapter& layout() const { return layout_; }
    base_memory_bank& image() const { return image_; }

    // The cell of an entry's element (an element past the range is clamped
    // to its last cell); none when the layout lacks the entry.
    std::optional<uint8_t> cell_of(size_t entry_index, unsigned element = 0) const;
    bool has(size_t entry_index, unsigned element = 0) const;
    std::optional<uint8_t> get(size_t entry_index, unsigned element = 0) const;
    void set(size_t entry_index, unsigned element, uint8_t value);

    // Lux in the device's steps of 4 or 8 lux: the nearest step, a half
    // step up (a conversion to device units never truncates).
    static unsigned lux_steps(unsigned lux, unsigned step) { return (lux + step / 2) / step; }

    // Entry 0.
    bool get_korrel_sync() const { return bit(entry::general, 2); }
    bool get_red_led_on_motion() const { return bit(entry::general, 3); }
    bool get_brightness_mode() const { return bit(entry::general, 4); }
    void set_brightness_mode(bool on) { set_bits(entry::general, 0x10, on ? 0x10 : 0, 0); }
    bool get_clc_mode() const { return bit(entry::general, 5); }
    void set_clc_mode(bool on) { set_bits(entry::general, 0x20, on ? 0x20 : 0, 0); }
    uint8_t get_power_up_action() const { return static_cast<uint8_t>(get(entry::general).value_or(0) >> 6); }
    // Entry 1 (bit 0 set by every setter, bit 1 cleared by the first two).
    bool get_config_bit2() const { return bit(entry::configuration, 2); }
    void set_config_bit2(bool on) { set_bits(entry::configuration, 0x07, (on ? 0x04 : 0) | 0x01, 1); }
    bool get_ext_command_flag() const { return bit(entry::configuration, 5); }
    void set_ext_command_flag(bool on) { set_bits(entry::configuration, 0x21, (on ? 0x20 : 0) | 0x01, 1); }
    // Entry 10.
    uint8_t get_light_mode() const { return static_cast<uint8_t>(get(entry::light_mode).value_or(0) & 0x03); }
    void set_light_mode(uint8_t mode) { set_bits(entry::light_mode, 0x03, mode & 0x03, 0); }
    bool get_bright_out_enabled() const { return bit(entry::light_mode, 2); }
    void set_bright_out_enabled(bool on) { set_bits(entry::light_mode, 0x04, on ? 0x04 : 0, 0); }
    // Entries 14 and 15.
    uint8_t get_ext_on_behavior() const { return static_cast<uint8_t>(get(entry::ext_on_off).value_or(0) & 0x0F); }
    void set_ext_on_behavior(uint8_t v) { set_bits(entry::ext_on_off, 0x0F, v & 0x0F, 0); }
    uint8_t get_ext_off_behavior() const { return static_cast<uint8_t>(get(entry::ext_on_off).value_or(0) >> 4); }
    void set_ext_off_behavior(uint8_t v) { set_bits(entry::ext_on_off, 0xF0, static_cast<uint8_t>((v & 0x0F) << 4), 0); }
    uint8_t get_ext_dim_behavior() const { return static_cast<uint8_t>(get(entry::ext_dim).value_or(0) & 0x0F); }
    void set_ext_dim_behavior(uint8_t v) { set_bits(entry::ext_dim, 0x0F, v & 0x0F, 0); }
    // Entry 16.
    bool get_var_behavior_ext_address() const { return bit(entry::var_activation, 0); }
    void set_var_behavior_ext_address(bool on) { set_bits(entry::var_activation, 0x01, on ? 0x01 : 0, 0); }
    bool get_var_behavior_same_address() const { return bit(entry::var_activation, 1); }
    void set_var_behavior_same_address(bool on) { set_bits(entry::var_activation, 0x02, on ? 0x02 : 0, 0); }
    // The four rows of the variable behaviour (row 0..3; others read 0 and
    // store nothing).
    uint8_t get_row_scene(unsigned row) const { return static_cast<uint8_t>(row_get(entry::row_scene, row) & 0x0F); }
    void set_row_scene(unsigned row, uint8_t v) { row_set(entry::row_scene, row, v); }
    uint8_t get_row_behavior(unsigned row) const { return row_get(entry::row_behavior, row); }
    void set_row_behavior(unsigned row, uint8_t v) { row_set(entry::row_behavior, row, v); }
    uint8_t get_row_command_scene(unsigned row) const { return row_get(entry::row_command_scene, row); }
    void set_row_command_scene(unsigned row, uint8_t v) { row_set(entry::row_command_scene, row, v); }
    uint8_t get_row_option(unsigned row) const { return row_get(entry::row_option, row); }
    void set_row_option(unsigned row, uint8_t v) { row_set(entry::row_option, row, v); }
    unsigned get_row_clc_level(unsigned row) const { return row_get(entry::row_clc, row) * 8u; }
    // Kept in steps of 8 lux, rounded to the nearest step (capped at the
    // byte): a conversion to device units never truncates, so that 100 lux
    // is kept as 104, not 96.
    void set_row_clc_level(unsigned row, unsigned lux)
    {
        row_set(entry::row_clc, row, static_cast<uint8_t>(std::min(255u, lux_steps(lux, 8))));
    }
    uint8_t get_row_matrix(unsigned row, unsigned column) const;
    void set_row_matrix(unsigned row, unsigned column, uint8_t v);
    // The six light thresholds (0..5).
    unsigned get_threshold_level(unsigned i) const;
    void set_threshold_level(unsigned i, unsigned lux);
    // Thresholds in lux with the byte's scale; absent: the default, capped
    // at what the byte can hold. Values above that are refused (the cell is
    // left as it was, false).
    unsigned get_threshold_lux(unsigned fallback) const;
    bool set_threshold_lux(unsigned lux);
    unsigned get_hysteresis_lux(unsigned fallback) const;
    bool set_hysteresis_lux(unsigned lux);
    unsigned get_bright_out_threshold_lux(unsigned fallback) const;
    bool set_bright_out_threshold_lux(unsigned lux);
    // The CLC set point 0..2000 lux (lux / 8); a negative or larger value is
    // refused with false, a layout without the entry takes any valid value.
    unsigned get_clc_setpoint_lux(unsigned fallback) const;
    bool set_clc_setpoint_lux(int lux);
    // Entries 47, 49, 50 (the nearest step of 4 lux, its low byte; callers
    // check the range first).
    unsigned get_backlight_threshold_lux() const { return get(entry::backlight).value_or(0) * 4u; }
    void set_backlight_threshold_lux(unsigned lux) { set(entry::backlight, 0, static_cast<uint8_t>(lux_steps(lux, 4))); }
    unsigned get_on_state_threshold_lux() const { return get(entry::on_state).value_or(0) * 4u; }
    void set_on_state_threshold_lux(unsigned lux) { set(entry::on_state, 0, static_cast<uint8_t>(lux_steps(lux, 4))); }
    unsigned get_backlight_hysteresis_lux() const { return get(entry::backlight_hysteresis).value_or(0) * 4u; }
    void set_backlight_hysteresis_lux(unsigned lux)
    {
        set(entry::backlight_hysteresis, 0, static_cast<uint8_t>(lux_steps(lux, 4)));
    }

private:
    bool bit(size_t entry_index, unsigned n) const { return (get(entry_index).value_or(0) >> n) & 1; }
    void set_bits(size_t entry_index, uint8_t mask, uint8_t bits, uint8_t when_absent);
    uint8_t row_get(size_t entry_index, unsigned row) const { return row < 4 ? get(entry_index, row).value_or(0) : 0; }
    void row_set(size_t entry_index, unsigned row, uint8_t v)
    {
        if (row < 4) set(entry_index, row, v);
    }

    DALI2_QV_settings_bank_adapter layout_;
    base_memory_bank& image_;
};

// The command a state (motion sequence, power-up) or a threshold stores as
// {kind, value, extra}, as the command selection's record. Kinds are read
// by their low four bits; GO TO SCENE carries the scene in bits 4..7. The
// extra byte holds the record's flag bits 0..3 in bits 4..7 and flag bit 7
// in bit 0.
command_data make_state_command(uint8_t kind, uint8_t value, uint8_t extra);
command_data make_threshold_command(uint8_t kind, uint8_t value, uint8_t extra);
// False for a record that cannot be stored (parameter bytes). A DALI
// command leaves value as the caller passed it.
bool split_state_command(const command_data& record, uint8_t& kind, uint8_t& value, uint8_t& extra);
bool split_threshold_command(const command_data& record, uint8_t& kind, uint8_t& value, uint8_t& extra);

// Takes bank 3 of an exported device over into a device whose layout may
// differ: cells 3..85 as they stand, then the later fields by their
// location in each layout (present source cells only; a range as far as
// the shorter of the two reaches). The time hysteresis and the threshold
// delays come only between two layouts that both have them.
void take_over_bank3(const qv_bank3& from, qv_bank3& to);

// The environment sensor pages: contexts 1020 (light, bank 3), 1021
// temperature, 1022 humidity, 1023 air pressure, 1024 air quality.
inline constexpr int light_context = 1020;
bool is_environment_sensor_context(int context);
// The string id of an environment sensor's captions: row 0 its group box
// (1828..1831), 1 the current value (1832..1835), 2 its thresholds
// (1836..1839); 0 for another context or row.
int sensor_caption_id(int context, int row);
// The quantity code of a context (cell 65 of a sensor instance): 12, 15, 16,
// else 0.
uint8_t sensor_quantity_key(int context);
// The sensor control bank of a quantity key: 0 -> 5, 12 -> 6, 15 -> 7,
// 16 -> 8; none for any other key.
std::optional<uint8_t> sensor_ctrl_bank_number(uint8_t key);

// A destination address byte of 16-bit addressing with the selector bit:
// kind 0 none, 1 broadcast (0xFF), 2 group g (0x81 + 2g), 3 short address a
// (2a + 1); any other byte reads as none and none is written as 0.
struct address_row {
    int kind = 0;
    int number = -1;
    bool operator==(const address_row&) const = default;
};
address_row decode_address_byte(std::optional<uint8_t> byte);
uint8_t encode_address_byte(const address_row& row);

// The level of an environment threshold: raw = (value + offset) x scale
// by the unit key (0 °C: 10, +20; 12 %: 10; 15 hPa: 2, -600; 16: 2; others 1),
// rounded half away from zero. A level the 16-bit cells cannot hold is
// refused (none).
std::optional<uint16_t> level_to_raw(int unit_key, double value);
double raw_to_level(int unit_key, uint32_t raw);
// The unit text of a key ("°C", "%", "hPa"); empty for lux and air quality.
const wchar_t* unit_text(int unit_key);

}  // namespace qvswitch
