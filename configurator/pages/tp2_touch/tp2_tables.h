#pragma once
// What the bytes of a TP2 button bank mean: the button functions of cell 17
// (which of the two commands each uses, how many target addresses), the
// command lists the command editors offer, and the special commands 1..10
// whose extra bytes lie in bank 3.

#include <cstdint>
#include <string>
#include <vector>

#include "configurator/pages/framework/static_tables.h"

class CDALIDevice;

namespace tp2_tables {

struct function_row {
    uint8_t code;
    bool command_x;
    bool command_y;
    const wchar_t* caption;
};

// The function's row; null for a code without one (35 among them).
const function_row* function_info(int code);
bool uses_command_x(int code);
bool uses_command_y(int code);
bool is_slider_function(int code);
bool is_circle_function(int code);
// 4 for the functions that address four targets, else 1.
int target_address_count(int code);
// The command panels are captioned "On Command" / "Off Command" for these.
bool has_on_off_commands(int code);
// The functions a button offers by the device's features (102, 103), and
// the palm entry's four.
std::vector<uint8_t> button_function_list(const CDALIDevice* device);
std::vector<uint8_t> palm_function_list();
std::wstring function_caption(int code);

// The 37 commands of the CmdX and CmdY editors: the plain DALI commands,
// then the special commands by command byte (feature 127 enables kinds 25,
// 26 and 28).
std::vector<command_choice> button_command_list(const CDALIDevice* device);
// The power-up commands (feature 110), else none.
std::vector<command_choice> powerup_command_list(const CDALIDevice* device);

}  // namespace tp2_tables
