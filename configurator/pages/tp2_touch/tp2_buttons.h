#pragma once
// The TP2 touch panel's buttons as its settings keep them: button i in bank
// i + 4 (0..15, it exists while cells 3 and 4 hold a value other than 255),
// the palm entry in bank 20, and the extra bytes of the buttons' commands in
// the macro bank 3 (a run from cell offset + 3, offsets in cells 20 and 21).
// Adding takes the first free bank; deleting moves the buttons after it down
// and packs bank 3 anew, on copies, so that a failure changes nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "configurator/io/control/sequencer_tp2_settings.h"

class base_memory_bank;
class CDALIDevice;

namespace tp2_buttons {

inline constexpr uint8_t macro_bank = 3;
inline constexpr uint8_t first_button_bank = 4;
inline constexpr uint8_t last_button_bank = 19;
inline constexpr uint8_t palm_bank = 20;
inline constexpr unsigned button_count = 16;
inline constexpr uint8_t key_beep_cell = 23;
// Bank 3 holds data in cells 3..253; cell 254 is never used.
inline constexpr unsigned first_macro_cell = 3;
inline constexpr unsigned macro_end = 254;

// Cells 0..34 of a new button (cell 1, the indicator, is left absent; cell
// 23 is the key beep, set by the caller).
extern const std::array<uint8_t, 35> default_button_image;

bool button_exists(const base_memory_bank& bank);
int count_buttons(const DALITP2_DeviceSettings& settings);

// On while some existing button has cell 23 present and not 255; with no
// button, bank 4's cell 23 alone decides.
bool is_key_beep_enabled(const DALITP2_DeviceSettings& settings);
void set_key_beep(DALITP2_DeviceSettings& settings, bool on);

// The button's rectangle, made from its bank cells when the map has none.
tp2_button_geometry& button_geometry(DALITP2_DeviceSettings& settings, uint8_t index);

// The special commands 1..10 carry extra bytes: their number by command
// byte, -1 for the record list of byte 5, -2 for every other byte.
int command_data_length(uint8_t command);
// The extra bytes of a command from bank 3 cell `first` on; false when the
// byte is no special command or a cell of the run is absent. A record list
// (byte 5) ends with the first record whose first byte has bit 7 set, or
// with the last whole record before cell 254.
bool read_command_data(const base_memory_bank& macro, unsigned first, uint8_t command, std::vector<uint8_t>& out);

// The bank of the new button (default image, 40 x 40 percent at 40/40), or
// none when all sixteen are in use.
std::optional<uint8_t> add_button(DALITP2_DeviceSettings& settings);
// Deletes button `index`; the later buttons take the freed numbers, their
// key-beep cells follow, and their extra bytes and the palm entry's are
// packed from bank 3 cell 3 on. False, with nothing changed, when some extra
// bytes are not all read or do not fit below cell 254.
bool delete_button(DALITP2_DeviceSettings& settings, int index);

}  // namespace tp2_buttons

// The panel's factory configuration, for a device whose settings are the
// TP2's (others are left alone): no groups, parameter cells 4..7 as
// delivered, the description bank's and the macro bank's factory images.
// The buttons are not touched.
void apply_tp2_default_configuration(CDALIDevice& device);
