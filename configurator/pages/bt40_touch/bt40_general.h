#pragma once
// The value rules of the BT40 general panel ("Allgemein"): what its
// controls show of the settings and how their inputs are stored into the
// page's working copy. The panel's widgets stand on these; nothing here
// touches the bus.
//
// A store validates every input on a scratch copy of the working settings
// and commits only when all are good. A refused PIN keeps the behaviour
// after mains return and marks the PIN not known; an oversized proximity
// macro leaves the working copy as it was (a half-written record, its image
// cleared and its length stale, would be a corrupted copy).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "configurator/pages/bt40_touch/bt40_settings.h"

namespace bt40_general {

// Offsets in the proximity record (one button at 4, its macro from 20).
inline constexpr size_t macro_start = 20;
inline constexpr size_t button = 4;
inline constexpr size_t link = button + 4, destination_1 = button + 5, command_x = button + 8, flags_x = button + 10,
                        function = button + 12, macro_offset_x = button + 14;
// Command flags.
inline constexpr uint8_t fade_given = 0x80, command_code = 0x40, macro_number = 0x20;
// The command entries that are no DALI command.
inline constexpr int level_entry = 999, mask_entry = 997, no_action = 32;
inline constexpr int up = 1, down = 2;

// Whether the panel offers the proximity event: feature 51, a slot count
// read and other than 4 (older panels), a BT version read and at least 1.0.
bool proximity_supported(const DALITouchBT40DeviceSettings& s, bool feature_51);

// Power-up combo: 0 "keine Änderung", 1 "AUS", n + 2 "Szene n".
int power_up_index(uint8_t power_up);
// The behaviour code of the combo index with the delay (text, clamped to 0..7).
uint8_t power_up_code(int index, const std::wstring& delay_text);

// The proximity command as the panel shows it.
struct proximity_choice {
    int entry = no_action;  // a command code, level_entry, mask_entry; ignored for a macro
    bool macro = false;
    int macro_number = 0;
    int level_percent = 0;  // for level_entry
    bool fade = false;
    int fade_index = 0;     // rate for UP and DOWN, time otherwise
};
proximity_choice decode_proximity(const layout_record& record);

// Everything the panel's controls hold.
struct form {
    bool led = false;
    bool beep = false;
    bool pin_enabled = false;
    std::wstring pin_text;
    int power_up_index = 0;
    std::wstring delay_text;
    uint8_t power_up_destination = 0;
    bool proximity = false;
    proximity_choice command;
    std::wstring level_text;  // the level edit for level_entry
    std::array<uint8_t, 3> destinations{};
    std::vector<uint8_t> macro_bytes;  // the macro editor's command list
};

enum class store_result { stored, bad_pin, macro_too_big };
// "Invalid length of the PIN code!" and "The Macro commands list is too big!".
const wchar_t* store_message(store_result r);

// Stores the form into the working settings, all or nothing. A panel of
// internal type 2 has no PIN.
store_result store(const form& f, bool no_pin, DALITouchBT40DeviceSettings& working);

}  // namespace bt40_general
