#pragma once
// Where a frame sent through the multi-line gateway goes, apart from the
// widgets that choose it: a destination selector byte (a line mask 0..15, or
// (zone + 1) << 4 for zones 0..14) and the DALI address put into the frame.

#include <cstdint>
#include <optional>
#include <string>

#include "configurator/model/frames.h"

enum class hollin_address_kind { all, group, single };

// What the destination controls show.
struct hollin_destination_choice {
    bool lines = true;         // "DALI Lines" selected
    bool zone = false;         // "DALI Zone" selected
    uint8_t line_bits = 0;     // line boxes, bit l for line l
    int zone_index = 0;        // -1: no zone selected
    hollin_address_kind kind = hollin_address_kind::all;
    int group = 0, address = 0;  // the remembered group and short address
    bool operator==(const hollin_destination_choice&) const = default;
};

struct hollin_destination {
    uint8_t selector = 0;
    uint8_t address_byte = 0xFE;  // even (direct arc power) form
    bool operator==(const hollin_destination&) const = default;
};

// The commands panel's send: nothing (empty) for a zone without a selection.
std::optional<hollin_destination> hollin_command_destination(const hollin_destination_choice& c);
// The destination panel of a cross-line button function, and back.
hollin_destination hollin_selected_destination(const hollin_destination_choice& c);
hollin_destination_choice hollin_choice_of_destination(uint8_t selector, uint8_t address_byte);

// The frame as the gateway gets it: a placeholder address (0xFA, 0xFB) of a
// valid frame takes the destination's address, its lowest bit kept; real
// addresses stay.
dali16_bit_frame hollin_address_frame(const dali16_bit_frame& frame, uint8_t address_byte);

// The commands panel's buttons and Set buttons.
namespace hollin_command {
enum button { off, min, max, up, down, step_up, step_down, on_and_step_up, step_down_and_off };
enum setting { actual_level, min_level, max_level, power_on_level, system_failure_level, fade_time, fade_rate };
}  // namespace hollin_command
dali16_bit_frame hollin_button_frame(hollin_command::button b);
dali16_bit_frame hollin_setting_frame(hollin_command::setting s, int value);
dali16_bit_frame hollin_scene_frame(int scene);

// The value texts beside the sliders.
std::wstring hollin_setting_text(hollin_command::setting s, int value, bool no_dimensions);
