#pragma once
// What the ZR NFC panels offer for an input's CmdX, CmdY and power-up
// command: the multi-controller's command list (with or without the
// potentiometer input) and the option bits the device's firmware adds to
// its macros, plus the alternate configuration's codecs that several panels
// share (scene-mask texts, the 16-bit masks of the input bank).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/framework/static_tables.h"

class CDALIDevice;
class DALIZR_NFCDeviceSettings;
class DALI2MemoryBank;

namespace zr_nfc {

// Catalogue features that shape the lists.
inline constexpr int feature_analogue_input = 107;
inline constexpr int feature_option_2 = 108;
inline constexpr int feature_option_4 = 109;
inline constexpr int feature_analogue_per_input = 113;
inline constexpr int feature_option_1 = 127;

// The device's ZR NFC settings, sharing ownership with the device so that
// they outlive a settings swap under the caller; empty for another class.
std::shared_ptr<DALIZR_NFCDeviceSettings> get_zr_nfc_settings(const std::shared_ptr<CDALIDevice>& device);

// The list with the potentiometer input when the device supports feature
// 107, else the plain list.
const std::vector<command_choice>& get_zr_command_list(const std::shared_ptr<CDALIDevice>& device);

// cmd_x: the CmdX list (else CmdY) of the input (0-based).
std::vector<command_choice> build_zr_command_choices(const std::shared_ptr<CDALIDevice>& device, bool cmd_x, int input);
std::vector<command_choice> build_zr_powerup_choices(const std::shared_ptr<CDALIDevice>& device, int input);

// ORs the bits into the option word of the first macro entry with that id.
void set_macro_option_bits(std::vector<command_choice>& list, int32_t macro_id, uint32_t bits);

// The input functions (the same list serves the alternate function): the
// codes in list order and their texts; empty for a code not in the table.
const std::vector<int>& zr_function_codes();
std::wstring get_zr_function_text(int code);

// "S0,S3" for the set bits in ascending order, "No scenes" for none.
std::wstring scene_mask_text(uint16_t mask);

// A 16-bit mask kept low byte first in two cells; none unless both hold a value.
bool read_mask_le(const DALI2MemoryBank& bank, unsigned first_cell, uint16_t& mask);
void write_mask_le(DALI2MemoryBank& bank, unsigned first_cell, uint16_t mask);

}  // namespace zr_nfc
