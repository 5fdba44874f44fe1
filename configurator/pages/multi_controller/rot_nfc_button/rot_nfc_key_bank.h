#pragma once
// The rotary NFC button's key bank (memory bank 4): one 32-cell record per
// key, key 0 being the rotary key whose destinations and rotary function
// the other keys may take over. The codecs between a record's bytes and
// what the key panels show live here too.

#include <cstdint>
#include <optional>
#include <vector>
#include <string>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/command_data.h"
#include "configurator/pages/framework/destination_rows.h"

class BaseDeviceSettings;

// Offsets inside a key record.
namespace rot_nfc_key {
inline constexpr unsigned flags = 3, first_destination = 4, command_value = 8, options = 9, operating_mode = 10,
                          command_flags = 11, on_value = 12, off_value = 13, turn_right_command = 14,
                          fast_turn_level = 15, scene_on_mask = 16, scene_off_mask = 18;
// Sources of offset 3 bits 4..5 and 6..7.
inline constexpr uint8_t use_rotary_key = 1, own_settings = 2;
}  // namespace rot_nfc_key

class DRNB_DSet_MemBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t number = 4;
    DRNB_DSet_MemBank() : DALI2MemoryBank(number) {}
    explicit DRNB_DSet_MemBank(const base_memory_bank& image);

    // The key index masked to three bits picks the record.
    static unsigned cell_of(int key, unsigned offset) { return 32u * (static_cast<unsigned>(key) & 7u) + offset; }
    optional_byte get(int key, unsigned offset) const { return (*this)[cell_of(key, offset)]; }
    void set(int key, unsigned offset, uint8_t value) { (*this)[cell_of(key, offset)] = value; }
    // Sets the bits of mask to value's bits; the others are kept when the
    // cell is present, else 0.
    void set_bits(int key, unsigned offset, uint8_t mask, uint8_t value);

    bool has_destinations(int key) const;
    void set_store_scene_on_long_press(int key, bool on) { set_bits(key, rot_nfc_key::options, 0x80, on ? 0x80 : 0); }
    void set_function_source(int key, uint8_t source) { set_bits(key, rot_nfc_key::flags, 0x30, static_cast<uint8_t>(source << 4)); }
    void set_destination_source(int key, uint8_t source) { set_bits(key, rot_nfc_key::flags, 0xC0, static_cast<uint8_t>(source << 6)); }
    void set_operating_mode(int key, uint8_t mode) { set(key, rot_nfc_key::operating_mode, mode); }
    void set_turn_right_mode(int key, uint8_t mode) { set_bits(key, rot_nfc_key::command_flags, 0x30, static_cast<uint8_t>(mode << 4)); }
    void set_fast_turn_mode(int key, uint8_t mode) { set_bits(key, rot_nfc_key::command_flags, 0xC0, static_cast<uint8_t>(mode << 6)); }
    void set_scene_on_mask(int key, uint16_t mask) { set_mask(key, rot_nfc_key::scene_on_mask, mask); }
    void set_scene_off_mask(int key, uint16_t mask) { set_mask(key, rot_nfc_key::scene_off_mask, mask); }

private:
    void set_mask(int key, unsigned offset, uint16_t mask);
};

namespace rot_nfc_btn {

// Command kind 1 direct arc power level, 2 DALI command, else none.
command_data command_of(unsigned kind, uint8_t value);
unsigned kind_of(const command_data& command);
bool is_go_to_scene(const command_data& command);

// Destination byte <-> row value {number, kind}: kinds 0 none, 1 broadcast,
// 2 unaddressed, 3 group, 4 short address (the rotary NFC destination list).
destination_row_value decode_destination(uint8_t byte);
uint8_t encode_destination(const destination_row_value& value);
std::wstring destination_text(uint8_t byte);

}  // namespace rot_nfc_btn

class xml_drawing;
struct click_region;

namespace rot_nfc_btn {

// The front of the device as a 500 x 500 unit drawing: the plate, the knob
// and n numbered keys (3 while the key count was never read), the key of
// highlighted (-1: none) drawn in the selection colours; one click area per
// key, in percent of the drawing.
xml_drawing device_drawing(BaseDeviceSettings* settings, int highlighted, std::vector<click_region>& areas);

}  // namespace rot_nfc_btn
