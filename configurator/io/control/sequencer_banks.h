#pragma once
// The DALI-2 sequencer's banks: bank 3 holds the four listen addresses with
// their start/stop options, the power-up behaviour, the scene commands that
// start each sequence and the resume flag; banks 4..7 hold sequences A..D,
// each a destination address and one macro (code in cell 7, data from cell
// 8). Getters of absent cells give 0; setters mark the cell present.

#include <cstdint>
#include <vector>

#include "configurator/model/memory_bank.h"

// ---- address bytes of listen addresses and destinations ----
namespace d2seq_address_kind {
inline constexpr int none = 0;
inline constexpr int broadcast = 1;
inline constexpr int group = 2;
inline constexpr int short_address = 3;
}  // namespace d2seq_address_kind

struct d2seq_address {
    int kind = d2seq_address_kind::none;
    int number = 0;
    bool operator==(const d2seq_address&) const = default;
};
uint8_t d2seq_encode_address_byte(int kind, int number);
// 0 and 0xA0..0xFE decode as none.
d2seq_address d2seq_decode_address_byte(uint8_t byte);

// ---- macro codes ----
struct d2seq_macro_code_row {
    uint8_t code;
    int macro_type;  // the macro pages' type
    const wchar_t* caption;
};
const d2seq_macro_code_row* d2seq_get_macro_code_table();
int d2seq_get_macro_code_count();
int d2seq_macro_type_from_code(int code);
int d2seq_macro_code_from_type(int type);
// 33 for the dynamic scene, -1 for the variable user commands, -2 unknown.
int d2seq_macro_data_length(int code);
// Only a dynamic scene goes to the sequence's destination; user commands
// carry their own addresses.
bool d2seq_needs_destination(int code);

class D2Seq_CommonBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t number = 3;
    D2Seq_CommonBank() : DALI2MemoryBank(number) {}

    bool has_all_listen_addresses() const;
    bool has_listen_address(int i) const;
    uint8_t get_listen_address(int i) const;
    void set_listen_address(int i, uint8_t byte);

    bool has_all_listen_options() const;
    bool has_listen_option(int i) const;
    uint8_t get_listen_option(int i) const;
    void set_listen_option(int i, uint8_t byte);
    bool get_start_flag(int i) const { return get_listen_option(i) & 0x02; }
    void set_start_flag(int i, bool on);
    bool get_stop_flag(int i) const { return get_listen_option(i) & 0x01; }
    void set_stop_flag(int i, bool on);

    bool has_powerup() const { return cell(11).has_value(); }
    uint8_t get_powerup() const { return value(11); }
    int get_powerup_delay() const { return value(11) & 0x7F; }
    void set_powerup_delay(int seconds);
    bool get_powerup_enable() const { return value(11) & 0x80; }
    void set_powerup_enable(bool on);

    bool has_valid_powerup_sequence() const { return cell(12).has_value() && value(12) < 4; }
    int get_powerup_sequence() const { return value(12); }
    // 4 and above are ignored.
    void set_powerup_sequence(int sequence);

    // The index is clamped: above 3 it names sequence D's cell.
    bool has_start_commands() const;
    bool has_start_command(int i) const { return cell(start_cell(i)).has_value(); }
    uint8_t get_start_command(int i) const { return value(start_cell(i)); }
    void set_start_command(int i, uint8_t command) { cells[start_cell(i)] = command; }

    bool has_resume_flag() const { return cell(17).has_value(); }
    bool get_resume_flag() const { return value(17) & 0x01; }
    uint8_t get_resume_byte() const { return value(17); }
    void set_resume_byte(uint8_t byte) { cells[17] = byte; }
    void set_resume_flag(bool on);

private:
    const optional_byte& cell(unsigned c) const { return cells[c]; }
    uint8_t value(unsigned c) const { return cells[c].value_or(0); }
    static unsigned start_cell(int i) { return 13 + static_cast<unsigned>(i < 0 ? 0 : i > 3 ? 3 : i); }
};

class D2Seq_SequenceBank : public DALI2MemoryBank {
public:
    explicit D2Seq_SequenceBank(uint8_t bank = 4) : DALI2MemoryBank(bank) {}

    // Cells 8 up to cell 0; 100 bytes without cell 0.
    int get_macro_capacity() const;
    int get_max_command_count() const;

    bool has_destination() const { return cells[3].has_value(); }
    uint8_t get_destination() const { return cells[3].value_or(0); }
    void set_destination(uint8_t byte) { cells[3] = byte; }

    bool has_macro_code() const { return cells[7].has_value(); }
    uint8_t get_macro_code() const { return cells[7].value_or(0); }
    // Code 0 also clears the data cells.
    void set_macro_code(uint8_t code);

    // Empty for an unknown code or when a cell of the macro is missing.
    std::vector<uint8_t> get_macro_data() const;
    // False (bank unchanged) for a length the code does not take or more
    // than the capacity.
    bool set_macro_data(const std::vector<uint8_t>& bytes);
    bool has_complete_macro() const;

private:
    void clear_data_cells();
};

// The typed image of a settings bank (absent cells stay absent).
template <class Typed>
Typed typed_bank_copy(const base_memory_bank& bank)
{
    Typed out;
    out.id = bank.id;
    out.cells = bank.cells;
    return out;
}
