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

// The button model is the settings class's own; these names keep the
// pages' short spelling.
inline const std::array<uint8_t, 35>& default_button_image = DTP2_ButtonBank::default_image;

inline bool button_exists(const base_memory_bank& bank) { return tp2_button_exists(bank); }
inline int count_buttons(const DALITP2_DeviceSettings& settings) { return settings.count_buttons(); }
inline bool is_key_beep_enabled(const DALITP2_DeviceSettings& settings) { return settings.is_key_beep_enabled(); }
inline void set_key_beep(DALITP2_DeviceSettings& settings, bool on) { settings.set_key_beep(on); }
inline tp2_button_geometry& button_geometry(DALITP2_DeviceSettings& settings, uint8_t index)
{
    return settings.button_geometry(index);
}
inline int command_data_length(uint8_t command) { return tp2_command_data_length(command); }
inline bool read_command_data(const base_memory_bank& macro, unsigned first, uint8_t command,
                              std::vector<uint8_t>& out)
{
    return DTP2_MacroDataBank(macro).read_command_data(first, command, out);
}
inline std::optional<uint8_t> add_button(DALITP2_DeviceSettings& settings) { return settings.add_button(); }
inline bool delete_button(DALITP2_DeviceSettings& settings, int index) { return settings.delete_button(index); }

}  // namespace tp2_buttons
