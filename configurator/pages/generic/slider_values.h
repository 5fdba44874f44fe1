#pragma once
// The value rows of the generic DALI command panel: one descriptor per row
// (panel 195..206) and, per value kind, the one formatter and parser pair
// that every use of a row's text goes through (completion list, refresh,
// reading the edit, the leave check). Values are shown in physical units
// (percent, kelvin, seconds, steps per second) or as raw DALI values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace generic_command {

enum class slider_value_kind : uint8_t {
    level = 0,
    colour_temperature = 1,
    fade_time = 2,
    fade_rate = 3,
    rgb_colour = 4,
    white_level = 5,
    colour_holder = 6,
};

struct slider_panel_descriptor {
    int32_t initial_position;
    slider_value_kind kind;
    uint16_t unit_text;
    uint16_t caption_text;
    int32_t maximum;
    int32_t minimum;
    int32_t panel_id;
};

// The row of a panel id; an id not in the table gives the first row (195).
const slider_panel_descriptor& descriptor_of(int panel_id);
bool is_colour_holder(int panel_id);

// Texts of values.
std::wstring format_level_text(int level, bool units);
std::wstring format_tc_text(int mirek, bool units);
std::wstring format_fade_time_text(int code, bool units);
std::wstring format_fade_rate_text(int code, bool units);
std::wstring format_white_level_text(int level, bool units);

// The colour-temperature slider's logarithmic position 50..10000 and mirek.
int tc_position_to_mirek(int position);
int mirek_to_tc_position(int mirek);

// Mirek of a kelvin value, rounded to the nearest whole mirek (a physical
// value into device units is rounded, never cut); none below 16 K, whose
// mirek would not fit the 16 bits the gear takes.
std::optional<int> kelvin_to_mirek(double kelvin);

// The value a row's text stands for, within the row's range; none when the
// text cannot be read. RGB rows give red in the low byte, colour holders
// RGBW with white in the high byte.
std::optional<int64_t> parse_value_text(const slider_panel_descriptor& row, const std::wstring& text, bool units);

// A value's text by the row's kind (levels, colour temperature as mirek,
// fade codes, white levels); empty for the colour kinds.
std::wstring format_value_text(const slider_panel_descriptor& row, int value, bool units);

// The completion list of a row.
std::vector<std::wstring> completion_texts(const slider_panel_descriptor& row, bool units);

// A colour holder's value for the command panel (generic_commands.h): mode 1
// the text as mirek (kelvin with units), mode 2 RGBW packed
// W << 24 | R << 16 | G << 8 | B; 0xFFFFFFFF when unreadable or mode 0.
uint32_t colour_holder_value(uint8_t mode, const std::wstring& text, bool units);

}  // namespace generic_command
