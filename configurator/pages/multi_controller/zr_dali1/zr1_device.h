#pragma once
// The DALI-1 ZR push-button coupler as its page reads and writes it: a
// handful of bytes reached with 25-bit frames (FB FB opcode, the own
// address put in by the send layer) and, for the macro functions, a byte
// list. What the page's controls mean for those bytes is here too.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CDALIDevice;
class DALIZR_DeviceSettings;
class dali25_bit_frame;

namespace zr1 {

// Validity bits of DALIZR_DeviceSettings.
enum valid_bit : unsigned {
    kind_bit = 0, address_bit, function_bit, delay_bit, cmd_x_bit, cmd_x_flags_bit, cmd_y_bit, cmd_y_flags_bit,
    power_up_bit, macro_bit,
};

inline constexpr uint8_t frame_prefix = 0xFB, own_address = 0xFB;
inline constexpr size_t max_macro_bytes = 64;

// The input functions in list order with their texts.
struct function_entry {
    int code;
    const wchar_t* text;
};
const std::vector<function_entry>& functions();
// The macro type of a function (-1 for none) and its fixed length (-1 for
// the user-defined list, 0 for none).
int get_zr_macro_type(int function);
int get_zr_function_of_macro(int type);
int macro_length(int type);

// Flag byte bits of CmdX and CmdY.
inline constexpr uint8_t fade_bit = 0x80, command_bit = 0x40;
// The command choices: 999 a level, 997 the level MASK, 0..8 and 16..31 the
// DALI commands, 32 "keine Aktion".
inline constexpr int level_choice = 999, mask_choice = 997;
// The choice a stored byte pair shows.
int choice_of(uint8_t value, uint8_t flags);
// The byte pair of a choice: level percent (0..100, for the level choice),
// fade box and the fade index (0..15).
void encode_command(int choice, int percent, bool fade, int fade_index, uint8_t& value, uint8_t& flags);

// Power-up byte: bits 0..2 the delay; bits 3..7 0 no change, 16 off,
// 8 + 16·n scene n. The combo shows 0 "keine Änderung", 1 "AUS", 2 + n
// "Szene n".
int power_up_index(uint8_t byte);
uint8_t power_up_byte(int index, int delay);

// The staircase delay in 5 s units as minutes (0..21) and a seconds index
// (0..11, 5 s each), and back (at most 255).
void delay_parts(uint8_t delay, int& minutes, int& seconds_index);
uint8_t delay_of(int minutes, int seconds_index);

// A 25-bit command to the coupler's own address (FB FB opcode) carrying
// data as its data byte, sent twice when twice is set.
dali25_bit_frame make_dali25_command_with_data(uint8_t opcode, uint8_t data, bool twice);

// The device kind (0..4) into the settings; false, kind 0, for another
// answer or none.
bool read_kind(CDALIDevice& device, DALIZR_DeviceSettings& s);
// Reads the rest (after the kind) into the settings; false (with the
// failing step in what) when a required answer is missing. step: one
// progress step.
bool read(CDALIDevice& device, DALIZR_DeviceSettings& s, const std::function<void()>& step, std::wstring& what);
// Writes the settings; false when a frame did not go out.
bool write(CDALIDevice& device, const DALIZR_DeviceSettings& s, const std::function<void()>& step);

}  // namespace zr1
