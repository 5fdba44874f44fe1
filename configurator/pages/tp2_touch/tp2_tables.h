#pragma once
// What the bytes of a TP2 button bank mean: the button functions of cell 17
// (which of the two commands each uses, how many target addresses), the
// command lists the command editors offer, and the special commands 1..10
// whose extra bytes lie in bank 3.

#include <cstdint>
#include <string>
#include <vector>

#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/pages/framework/static_tables.h"

namespace tp2_tables {

// The function table is the settings class's own; these names keep the
// pages' short spelling.
using function_row = tp2_function_row;
inline const function_row* function_info(int code) { return tp2_function_row_of(code); }
inline bool uses_command_x(int code)
{
    const function_row* r = function_info(code);
    return r && r->command_x;
}
inline bool uses_command_y(int code)
{
    const function_row* r = function_info(code);
    return r && r->command_y;
}
inline bool is_slider_function(int code) { return is_slider_button_function(code); }
inline bool is_circle_function(int code) { return is_circle_button_function(code); }
inline int target_address_count(int code) { return tp2_target_address_count(code); }
inline bool has_on_off_commands(int code) { return tp2_has_on_off_commands(code); }
inline std::vector<uint8_t> button_function_list(const CDALIDevice* device) { return tp2_button_function_list(device); }
inline std::vector<uint8_t> palm_function_list() { return tp2_palm_function_list(); }
// Every row's caption (30 included), and function 35's from the texts.
std::wstring function_caption(int code);

// The 37 commands of the CmdX and CmdY editors: the plain DALI commands,
// then the special commands by command byte (feature 127 enables kinds 25,
// 26 and 28).
std::vector<command_choice> button_command_list(const CDALIDevice* device);
// The power-up commands (feature 110), else none.
std::vector<command_choice> powerup_command_list(const CDALIDevice* device);

}  // namespace tp2_tables
