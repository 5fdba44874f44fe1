#pragma once
// The power-up behaviour of a ZR NFC input as its input bank keeps it, and
// the potentiometer's feedback range entries: what the input panel's
// power-up and feedback panels show and store.
//
// Input bank cells: 9 the power-up command's code; 12 bit 3 the power-up
// command is the analog feedback; 15 the simple form (bits 3..7 the action,
// bits 0..2 the delay) or, with the advanced form, bit 4 a command is
// configured, bit 7 a fade value in bits 0..3, bit 6 cell 9 is a DALI
// command number (else a direct arc power level).

#include <cstdint>
#include <optional>
#include <string>

#include "configurator/pages/framework/command_data.h"

class DALI2MemoryBank;

namespace zr_nfc {

inline constexpr unsigned powerup_code_cell = 9, powerup_feedback_cell = 12, powerup_cell = 15;

// The simple form: action 0 none, 2 off, 2n + 1 scene n; delay 0..7 s.
// None for a delay outside 0..7 or an action that is not one of these.
std::optional<uint8_t> simple_powerup_byte(int action, int delay);

// The advanced form's command from the bank (feedback_allowed: feature 107,
// or 113 with cell 12 bit 7); the empty command when none is configured
// (cell 15 bit 4 clear), the feedback one included.
command_data make_power_up_command(const DALI2MemoryBank& bank, bool feedback_allowed);
// The command into the bank; false (the bank unchanged) for a command that
// is no power-up command at all.
bool store_power_up_command(DALI2MemoryBank& bank, const command_data& command);

// An analog feedback entry in percent as the arc level it stands for; none
// for a text that is no number or a level the slider cannot take (minimum
// 0..253, maximum 1..254).
std::optional<uint8_t> feedback_entry_level(const std::wstring& text, bool maximum);

}  // namespace zr_nfc
