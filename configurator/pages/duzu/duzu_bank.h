#pragma once
// Bank 2 of the DUZU dual-DALI device: channel 1 brightness, channel 2
// colour temperature. 16-bit values are little-endian. Destination bytes are
// in direct-arc-power form (short address n: 2n, group n: 0x80 + 2n,
// broadcast 0xFE). Also the device's "dual-dali-settings" XML element.

#include <cstdint>
#include <optional>
#include <string>

#include "configurator/model/memory_bank.h"

namespace pugi {
class xml_node;
}

class HATODD_ConfigBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 2;
    static constexpr uint8_t mode_cell = 3;
    static constexpr uint8_t curve_cell = 4;        // + channel
    static constexpr uint8_t destination_cell = 6;  // + channel
    static constexpr uint8_t tc_min_cell = 11;      // 2 cells
    static constexpr uint8_t tc_max_cell = 13;      // 2 cells
    static constexpr uint8_t min_level_cell = 15;
    static constexpr uint8_t max_level_cell = 16;
    static constexpr uint8_t off_mode_cell = 17;
    static constexpr uint8_t off_level_cell = 18;
    static constexpr uint8_t broadcast = 0xFE;

    HATODD_ConfigBank() : DALI2MemoryBank(default_number) {}

    bool has_mode() const { return present(mode_cell); }
    uint8_t get_mode() const { return byte(mode_cell, 0); }
    void set_mode(uint8_t v) { store(mode_cell, v); }

    bool has_channel_curves() const { return present(curve_cell) && present(curve_cell + 1); }
    bool has_channel_curve(int ch) const { return present(curve_cell + ch); }
    uint8_t get_channel_curve(int ch) const { return byte(curve_cell + ch, 0) & 0x7F; }
    void set_channel_curve(int ch, uint8_t v)
    {
        store(curve_cell + ch, static_cast<uint8_t>((byte(curve_cell + ch, 0) & 0x80) | (v & 0x7F)));
    }
    bool is_channel_inverted(int ch) const { return (byte(curve_cell + ch, 0) & 0x80) != 0; }
    void set_channel_inverted(int ch, bool on)
    {
        store(curve_cell + ch, static_cast<uint8_t>((byte(curve_cell + ch, 0) & 0x7F) | (on ? 0x80 : 0)));
    }

    bool has_channel_destinations() const { return present(destination_cell) && present(destination_cell + 1); }
    bool has_channel_destination(int ch) const { return present(destination_cell + ch); }
    uint8_t get_channel_destination(int ch) const { return byte(destination_cell + ch, broadcast); }
    void set_channel_destination(int ch, uint8_t v) { store(destination_cell + ch, v); }

    bool has_tc_min() const { return present(tc_min_cell) && present(tc_min_cell + 1); }
    uint16_t get_tc_min() const { return get_u16_le({default_number, tc_min_cell, 2}, 0); }
    void set_tc_min(uint16_t v) { put_u16_le(tc_min_cell, v); }
    bool has_tc_max() const { return present(tc_max_cell) && present(tc_max_cell + 1); }
    uint16_t get_tc_max() const { return get_u16_le({default_number, tc_max_cell, 2}, 0); }
    void set_tc_max(uint16_t v) { put_u16_le(tc_max_cell, v); }

    bool has_min_level() const { return present(min_level_cell); }
    uint8_t get_min_level() const { return byte(min_level_cell, 0); }
    void set_min_level(uint8_t v) { store(min_level_cell, v); }
    bool has_max_level() const { return present(max_level_cell); }
    uint8_t get_max_level() const { return byte(max_level_cell, 0xFE); }
    void set_max_level(uint8_t v) { store(max_level_cell, v); }

    bool has_off_behaviour() const { return present(off_mode_cell) && present(off_level_cell); }
    // Below the threshold a direct arc power level is sent, unless bit 0 of
    // cell 17 asks for the off command.
    bool is_off_dap() const { return !present(off_mode_cell) || (byte(off_mode_cell, 0) & 1) == 0; }
    void set_off_dap(bool dap)
    {
        store(off_mode_cell, static_cast<uint8_t>((byte(off_mode_cell, 0) & 0xFE) | (dap ? 0 : 1)));
    }
    uint8_t get_off_level() const { return byte(off_level_cell, 0); }
    void set_off_level(uint8_t v) { store(off_level_cell, v); }

private:
    bool present(unsigned cell) const { return cells[cell].has_value(); }
    void store(unsigned cell, uint8_t value) { set_u8({default_number, static_cast<uint8_t>(cell), 1}, value); }
    uint8_t byte(unsigned cell, uint8_t fallback) const { return cells[cell].value_or(fallback); }
};

// The text of a destination byte ("A5", "G3", "B" for 0xFE and 0xFF); empty
// for short address 0 (0x00) and for a byte that names no destination.
std::string duzu_destination_text(uint8_t destination);
// The destination byte of a text; none for anything but "A0".."A63",
// "G0".."G15" and "B" (so that a damaged file never turns a channel into a
// broadcast).
std::optional<uint8_t> duzu_destination_from_text(const std::string& text);

// Appends "dual-dali-settings" with what bank 2 holds (each attribute only
// when its cells are present).
void export_dual_dali_settings(const HATODD_ConfigBank& bank, pugi::xml_node parent);

// Reads "dual-dali-settings" of parent into bank: channel 1 with brightness,
// channel 2 with colour. Every attribute is checked against its field's
// range and a destination must name one; a bad value refuses the whole
// element (false) and leaves bank as it was. Without the element: true,
// nothing changed.
bool import_dual_dali_settings(pugi::xml_node parent, bool brightness, bool colour, HATODD_ConfigBank& bank);
