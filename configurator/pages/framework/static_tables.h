#pragma once
// The constant choice lists, bands and key areas that the device pages read:
// destination choices, text choice lists, the input command choices, the
// QVSwitch behaviour lists, the fade tables, the bus measurement bands and
// the key areas of the device pictures. Built once, read-only afterwards.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// ---- two-level destination choices ----
// secondary_kind: 0 nothing, 1 the 16 gear groups, 2 the 64 gear addresses,
// 3 the 32 control-device groups, 4 the 64 control-device addresses, 5 the
// record's own choices.
struct secondary_choice {
    std::wstring label;
    std::int32_t value;
};
struct prim_secondary_choice {
    std::wstring label;  // empty: the string-table text of text_id
    std::int32_t text_id;
    std::int32_t value;
    std::int32_t secondary_kind;
    std::vector<secondary_choice> choices;
};
using destination_list = std::vector<prim_secondary_choice>;

enum class destination_list_id {
    qv_sensor,           // none, broadcast, group, address
    rotary_nfc,          // none, broadcast, unaddressed, group, address
    interface_0_10v,     // broadcast, group, address
    sequencer_schedule,  // none, broadcast, group, address
    rtc_schedule,        // none, broadcast, group, address
    sequencer_panels,    // none, broadcast, group, address
    power_supply,        // broadcast, unaddressed, group, address
    rotary_button,       // none, broadcast, unaddressed, group, address
    clock_schedule,      // broadcast, unaddressed, group, address
    touch_panel,         // broadcast, group, address
};
const destination_list& destination_choices(destination_list_id list);
// Two of the lists under the names their pages know them by: the real-time
// clock's schedule entries (broadcast 0, unaddressed 1, group 2, address 3)
// and the touch panel's destination rows (broadcast 0, group 1, address 2).
// Each page reads a stored value against its own list.
inline const destination_list& rtc_schedule_destination_kinds()
{
    return destination_choices(destination_list_id::clock_schedule);
}
inline const destination_list& touch_panel_destination_kinds()
{
    return destination_choices(destination_list_id::touch_panel);
}
// The first record of the list that carries the value; null when none does.
const prim_secondary_choice* find_destination(const destination_list& list, std::int32_t value);
// How many secondary entries a kind offers (the record's own for kind 5).
int secondary_entry_count(const prim_secondary_choice& choice);

// ---- text choice lists ----
struct text_choice {
    std::int32_t text_id;
    std::int32_t value;
};
using text_choice_list = std::vector<text_choice>;
const text_choice_list& rotary_push_functions();
const text_choice_list& rotary_turn_functions();
const text_choice_list& rotary_touch_presets();
// The first pair with the value; none when absent.
std::optional<text_choice> find_text_choice(const text_choice_list& list, std::int32_t value);
// Position of the value in the list, as a combo box filled from it shows it.
std::optional<std::size_t> text_choice_position(const text_choice_list& list, std::int32_t value);

// The QVSwitch external-command behaviour lists: set 1 to 5, and the list
// within the set from the behaviour mode byte: 2 x bit 4 + (1 - bit 5).
const text_choice_list& qvswitch_behaviour_list(int set, int list);
int qvswitch_behaviour_list_number(std::uint8_t mode_byte);
// Set of each combo box: the first takes set 1 with feature 118, else 2; the
// second set 3 with feature 119, else 4; the third always set 5.
int qvswitch_behaviour_set(int combo, bool feature_118, bool feature_119);

// ---- input command choices of the multi-controller ----
struct special_command {
    std::uint8_t code;
    std::int32_t value;
    std::int32_t text_id;
    std::uint32_t flags;
};
struct input_command {
    std::uint64_t instances;
    std::int32_t kind;
    std::int32_t text_id;
};
inline constexpr std::int32_t direct_level_command = 999;
struct command_choice {
    std::optional<special_command> special;
    std::optional<std::int32_t> dali_command;
    std::optional<input_command> input;
};
// with_analogue_input: the list with the potentiometer input as second record.
const std::vector<command_choice>& input_command_choices(bool with_analogue_input);

// ---- fade tables (IEC 62386-102) ----
// 0 .. 15; 0 for 0 and out of range (the controls' own table of seconds is
// ui/control_helpers.h's fade_time_seconds)
double command_fade_time_seconds(int index);
double command_fade_rate(int index);          // steps per second

// ---- bus measurement bands ----
enum class bus_band_list { high_level_voltage, low_level_voltage, utilisation };
std::span<const float> bus_bands(bus_band_list list);
// Index of the first bound above the value; the number of bounds when none is.
int band_of(bus_band_list list, float value);
// 0 normal, 1 warning, 2 error.
int rate_bus_value(bus_band_list list, float value);
// A raw 16-bit utilisation reading as per cent.
inline float utilisation_percent(std::uint16_t raw) { return static_cast<float>(raw) / 100.0f; }

// ---- key areas of device pictures ----
struct key_area {
    double left, top, right, bottom;  // per cent of the drawn picture
    std::int32_t index;
};
enum class key_table { ir7, ir11, s1, s2, s3, s4, s5, s6, t1, t2, t3, r4, r12, r5, c2, c3 };
std::span<const key_area> key_areas(key_table table);
// The first area with left < x < right and top < y < bottom.
const key_area* find_key(std::span<const key_area> areas, double x_percent, double y_percent);
// The table each page offers; none: no areas (or the picture is hidden).
std::optional<key_table> ir_receiver_keys(int operating_mode);
std::optional<key_table> push_button_coupler_keys(int model, int device_type_id);
std::optional<key_table> touch_panel_keys(int kind, int layout);
// The wireless receiver: by the key type all its key entries share (none
// when they mix types); with the registry picture and its key overlay.
struct receiver_picture {
    key_table keys;
    int picture_id;
    int overlay_id;
};
std::optional<receiver_picture> wireless_receiver_keys(const std::vector<int>& key_types);
// The three-channel 0-10 V interface: one key per channel for 2 or 3 channels.
std::optional<key_table> three_channel_keys(int channels);

// ---- device-type command rows of the DALI command texts ----
// One row per DALI device type 0 .. 21, each a list of extended command
// records that ends with a record of negative code. Device types 10 to 14,
// 18 and 19 offer no device-type commands: start-up points their rows at
// the shared empty list. The other rows are the command texts' own lists,
// copied from the addressing library's device-type tables.
struct extended_command_record {
    const wchar_t* text;
    std::int32_t code;  // negative: the end of the list
    std::uint32_t flags;
};
inline constexpr int device_type_command_rows = 22;
void install_empty_device_type_command_rows();
// Fills the rows of device types 0 to 9, 15 to 17, 20 and 21 with the
// application-extended command lists of the DALI command texts (text,
// command number, flags of each row). The lists are built once and kept.
void install_device_type_command_lists();
// False for a device type outside 0 .. 21 or a list without its end record
// in the list.
bool install_device_type_commands(int device_type, std::span<const extended_command_record> list);
// The records before the end record; empty for a row not filled and for
// device types of 22 and more. `filled` tells the two apart.
std::span<const extended_command_record> device_type_commands(int device_type);
bool device_type_row_filled(int device_type);
const extended_command_record* find_device_type_command(int device_type, std::int32_t code);

// ---- extended-scene durations and their hour labels ----
// The 128 durations a one-byte duration code can give, ascending: the high
// nibble e is an exponent and the low nibble m a mantissa, e = 0 gives m
// tenths of a second, e = 1..14 with m = 8..15 gives m x 2^e tenths (up to
// 6 h 49 min 36 s).
struct extended_scene_duration {
    std::uint16_t tenths;  // tenths of a second within the minute, 0 .. 599
    std::uint8_t minutes;
    std::uint8_t hours;    // 0 .. 6
    std::uint32_t total_tenths;
    std::uint8_t code;
};
std::span<const extended_scene_duration> extended_scene_durations();
// The entry of a stored duration, by its length in tenths; none when no code
// gives it.
const extended_scene_duration* find_extended_scene_duration(std::uint32_t total_tenths);
// "%uH" of every hour value that rises above the one before along the table:
// "0H" to "6H", the extended-scene panel's hour list.
const std::vector<std::wstring>& extended_scene_hour_labels();
