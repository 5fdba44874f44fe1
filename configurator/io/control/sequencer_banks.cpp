/*
 * Translates between the cells of the sequencer's memory banks and the values other code works
 * with: address bytes, option bits, power-up data and macros. The typed banks add no state of
 * their own to the bank they inherit from, so a setter changes the cells at once. For a macro,
 * cell 7 must hold the code before data is stored, because the code decides the accepted length,
 * and cell 0 bounds how much fits.
 */
#include "configurator/io/control/sequencer_banks.h"

#include <algorithm>

// The number is masked, not checked: group 5 gives 0x81 + 10 = 0x8B, short address 10 gives 21,
// and group 16 wraps to group 0. An unknown kind gives 0, which decodes as none.
uint8_t d2seq_encode_address_byte(int kind, int number)
{
    switch (kind) {
    case d2seq_address_kind::broadcast: return 0xFF;
    case d2seq_address_kind::group: return static_cast<uint8_t>(0x81 + 2 * (number & 0x0F));
    case d2seq_address_kind::short_address: return static_cast<uint8_t>(2 * (number & 0x3F) + 1);
    default: return 0;
    }
}

d2seq_address d2seq_decode_address_byte(uint8_t byte)
{
    if (byte == 0xFF) return {d2seq_address_kind::broadcast, 0};
    // The shift drops bit 0, so 0x8A and 0x8B are both group 5. Encoding the result again gives
    // the odd byte, which means a round trip can change an even one.
    if (byte >= 0x80 && byte <= 0x9F) return {d2seq_address_kind::group, (byte >> 1) & 0x0F};
    if (byte >= 0x01 && byte <= 0x7F) return {d2seq_address_kind::short_address, (byte >> 1) & 0x3F};
    return {d2seq_address_kind::none, 0};
}

namespace {
constexpr d2seq_macro_code_row macro_codes[] = {
    {3, 26, L"Dynamische Szene"},
    {5, 25, L"Benutzerdefinierte DALI- Befehle"},
};
constexpr int dynamic_scene_length = 33;
constexpr int record_length = 5;
constexpr unsigned first_data_cell = 8;
}  // namespace

const d2seq_macro_code_row* d2seq_get_macro_code_table() { return macro_codes; }
int d2seq_get_macro_code_count() { return static_cast<int>(std::size(macro_codes)); }

int d2seq_macro_type_from_code(int code)
{
    for (const auto& r : macro_codes)
        if (r.code == code) return r.macro_type;
    return 0;
}

int d2seq_macro_code_from_type(int type)
{
    for (const auto& r : macro_codes)
        if (r.macro_type == type) return r.code;
    return 0;
}

int d2seq_macro_data_length(int code)
{
    if (code == 3) return dynamic_scene_length;
    if (code == 5) return -1;
    return -2;
}

bool d2seq_needs_destination(int code) { return code == 3; }

// ---- bank 3 ----

bool D2Seq_CommonBank::has_all_listen_addresses() const
{
    for (int i = 0; i < 4; ++i)
        if (!has_listen_address(i)) return false;
    return true;
}
bool D2Seq_CommonBank::has_listen_address(int i) const { return i >= 0 && i < 4 && cell(3 + i).has_value(); }
uint8_t D2Seq_CommonBank::get_listen_address(int i) const { return i >= 0 && i < 4 ? value(3 + i) : 0; }
void D2Seq_CommonBank::set_listen_address(int i, uint8_t byte)
{
    if (i >= 0 && i < 4) cells[3 + i] = byte;
}
bool D2Seq_CommonBank::has_all_listen_options() const
{
    for (int i = 0; i < 4; ++i)
        if (!has_listen_option(i)) return false;
    return true;
}
bool D2Seq_CommonBank::has_listen_option(int i) const { return i >= 0 && i < 4 && cell(7 + i).has_value(); }
uint8_t D2Seq_CommonBank::get_listen_option(int i) const { return i >= 0 && i < 4 ? value(7 + i) : 0; }
void D2Seq_CommonBank::set_listen_option(int i, uint8_t byte)
{
    if (i >= 0 && i < 4) cells[7 + i] = byte;
}
void D2Seq_CommonBank::set_start_flag(int i, bool on)
{
    set_listen_option(i, static_cast<uint8_t>((get_listen_option(i) & ~0x02) | (on ? 0x02 : 0)));
}
void D2Seq_CommonBank::set_stop_flag(int i, bool on)
{
    set_listen_option(i, static_cast<uint8_t>((get_listen_option(i) & ~0x01) | (on ? 0x01 : 0)));
}
void D2Seq_CommonBank::set_powerup_delay(int seconds)
{
    // Delay and enable share cell 11, so each setter keeps the other's part: 0x85 with a delay of
    // 10 becomes 0x8A. Delays above 127 lose their high bits, 130 becoming 2.
    cells[11] = static_cast<uint8_t>((value(11) & 0x80) | (seconds & 0x7F));
}
void D2Seq_CommonBank::set_powerup_enable(bool on)
{
    cells[11] = static_cast<uint8_t>((value(11) & 0x7F) | (on ? 0x80 : 0));
}
void D2Seq_CommonBank::set_powerup_sequence(int sequence)
{
    if (sequence >= 0 && sequence < 4) cells[12] = static_cast<uint8_t>(sequence);
}
bool D2Seq_CommonBank::has_start_commands() const
{
    for (int i = 0; i < 4; ++i)
        if (!has_start_command(i)) return false;
    return true;
}
void D2Seq_CommonBank::set_resume_flag(bool on)
{
    cells[17] = static_cast<uint8_t>((value(17) & ~0x01) | (on ? 0x01 : 0));
}

// ---- banks 4..7 ----

int D2Seq_SequenceBank::get_macro_capacity() const
{
    if (!cells[0].has_value()) return 100;
    // Cell 0 names the last cell and data starts at cell 8, so 107 leaves 107 - 7 = 100 bytes.
    // Values below 7 would go negative and count as no room.
    return std::max(0, static_cast<int>(cells[0].value()) - 7);
}

int D2Seq_SequenceBank::get_max_command_count() const
{
    if (!cells[0].has_value()) return 20;
    return get_macro_capacity() / record_length;
}

void D2Seq_SequenceBank::clear_data_cells()
{
    const unsigned end = std::min<unsigned>(first_data_cell + static_cast<unsigned>(get_macro_capacity()),
                                            static_cast<unsigned>(memory_bank_cells));
    for (unsigned c = first_data_cell; c < end; ++c) cells[c].reset();
}

void D2Seq_SequenceBank::set_macro_code(uint8_t code)
{
    cells[7] = code;
    if (code == 0) clear_data_cells();
}

std::vector<uint8_t> D2Seq_SequenceBank::get_macro_data() const
{
    const int code = get_macro_code();
    const int length = d2seq_macro_data_length(code);
    if (length == -2) return {};
    std::vector<uint8_t> out;
    if (length == -1) {
        const unsigned limit = cells[0].has_value() ? cells[0].value() + 1u : 108u;
        // Records are taken up to and including the first whose leading byte has bit 7 set, or up
        // to the limit when none has it. One absent cell makes the whole result empty, so a caller
        // does not get half a list.
        for (unsigned start = first_data_cell; start < limit; start += record_length) {
            if (start + record_length > 255) return {};
            for (unsigned c = start; c < start + record_length; ++c) {
                if (!cells[c].has_value()) return {};
                out.push_back(cells[c].value());
            }
            if (cells[start].value() & 0x80) break;
        }
        return out;
    }
    if (first_data_cell + static_cast<unsigned>(length) > 255) return {};
    for (unsigned c = first_data_cell; c < first_data_cell + static_cast<unsigned>(length); ++c) {
        if (!cells[c].has_value()) return {};
        out.push_back(cells[c].value());
    }
    return out;
}

bool D2Seq_SequenceBank::set_macro_data(const std::vector<uint8_t>& bytes)
{
    const int length = d2seq_macro_data_length(get_macro_code());
    if (length == -2) return false;
    const int size = static_cast<int>(bytes.size());
    // Integer division rounds down to whole records, so 12 bytes ask for 10 and are refused, while
    // an empty list passes for code 5 and just clears the data.
    const int required = length == -1 ? size / record_length * record_length : length;
    if (size != required) return false;
    if (required > get_macro_capacity()) return false;
    // The checks come before this, which keeps a refused bank unchanged. Clearing first removes
    // the tail of a longer list, which would otherwise remain behind a shorter one.
    clear_data_cells();
    for (size_t i = 0; i < bytes.size(); ++i) cells[first_data_cell + i] = bytes[i];
    return true;
}

bool D2Seq_SequenceBank::has_complete_macro() const
{
    // A user-command macro carries its own addresses: it is complete
    // without a destination, so that loading and storing it keeps it.
    const int code = get_macro_code();
    if (!has_macro_code()) return false;
    if (d2seq_needs_destination(code) && !has_destination()) return false;
    return !get_macro_data().empty();
}
