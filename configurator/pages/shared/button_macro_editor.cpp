/*
 * Reads and writes the commands of push-button inputs, whose variable-length macros all share one
 * memory bank while each input's own bank holds only the start cells. Loading goes from an input's
 * cells through the caller's macro reader to a command_data. Storing composes a new macro bank:
 * the macros of the other inputs are copied to the cells they already have, then this input's X
 * and Y macros go into the gaps. The settings are changed only once everything has found room, so
 * a failed store leaves them as they were.
 */
#include "configurator/pages/shared/button_macro_editor.h"

#include "configurator/settings/dali2_control_settings.h"

namespace button_editor {

namespace {

constexpr unsigned record_size = 5;
constexpr uint8_t last_record_mark = 0x80;

// On false the function argument is left as it was, so callers start it at 0. An absent function
// cell therefore counts as an input without macros.
bool function_known(const base_memory_bank& input, const input_bank_layout& l, uint8_t& function)
{
    if (!input[l.function]) return false;
    function = input[l.function].value();
    return true;
}

bool flag_set(const base_memory_bank& input, unsigned cell, uint8_t bit)
{
    return input[cell] && (input[cell].value() & bit) != 0;
}

// Copies the bytes to the cells from first on; false when they would leave
// the bank's macro cells.
bool put_bytes(base_memory_bank& bank, unsigned first, const std::vector<uint8_t>& bytes)
{
    if (first < first_macro_cell || first + bytes.size() > memory_bank_cells) return false;
    for (size_t i = 0; i < bytes.size(); ++i) bank[first + i] = bytes[i];
    return true;
}

// The other input's macro kept at its cells: copied from the current bank.
bool keep_macro(const base_memory_bank& current, const base_memory_bank& input, const command_cells& cells,
                const macro_reader& reader, base_memory_bank& out)
{
    if (!input[cells.code] || !input[cells.macro_start]) return false;
    // The cell holds the start minus the bias of 3: a stored 7 means the macro begins at cell 10.
    const unsigned first = input[cells.macro_start].value() + macro_offset_bias;
    std::vector<uint8_t> bytes;
    if (!reader(current, first, input[cells.code].value(), bytes)) return false;
    return put_bytes(out, first, bytes);
}

// This input's macro in the lowest free range; its start cell minus 3.
std::optional<uint8_t> place(base_memory_bank& bank, const std::vector<uint8_t>& bytes)
{
    const std::optional<unsigned> at = find_free_range(bank, first_macro_cell, static_cast<unsigned>(bytes.size()));
    if (!at || !put_bytes(bank, *at, bytes)) return std::nullopt;
    return static_cast<uint8_t>(*at - macro_offset_bias);
}

}  // namespace

// Length 0 is a macro without bytes, a positive length is taken as it is, and a negative one means
// 5-byte records up to the one whose first byte has bit 0x80. With first = 10 and the mark at cell
// 15, end becomes 20 and ten bytes are returned. On false the output is empty, never partly
// filled.
bool read_macro_run(const base_memory_bank& macros, unsigned first, int length, std::vector<uint8_t>& out)
{
    out.clear();
    if (length == 0) return true;
    unsigned end = 0;
    if (length > 0) {
        end = first + static_cast<unsigned>(length);
        // A fixed length may run to the end of the bank; records have to stop at macro_end.
        if (end > memory_bank_cells) return false;
    } else {
        // Records as far as the end mark, or as far as the bank holds them.
        if (first > macro_end - record_size) return false;
        end = first;
        while (end + record_size <= macro_end) {
            if (!macros.has_values(end, record_size)) return false;
            const bool last = (macros[end].value() & last_record_mark) != 0;
            end += record_size;
            if (last) break;
        }
    }
    if (!macros.has_values(first, end - first)) return false;
    for (unsigned c = first; c < end; ++c) out.push_back(macros[c].value());
    return true;
}

bool uses_x_macro(const base_memory_bank& input, const input_bank_layout& l)
{
    uint8_t f = 0;
    return function_known(input, l, f) && f != 0 && flag_set(input, l.x.flags, command_data::parameters_follow);
}

// Function 0 uses neither macro and function 1 only X, so the Y flag counts from function 2 on.
bool uses_y_macro(const base_memory_bank& input, const input_bank_layout& l)
{
    uint8_t f = 0;
    return function_known(input, l, f) && f != 0 && f != 1 &&
           flag_set(input, l.y.flags, command_data::parameters_follow);
}

std::optional<unsigned> find_free_range(const base_memory_bank& bank, unsigned start, unsigned length)
{
    if (length == 0) return start;
    unsigned s = start;
    while (s + length <= macro_end) {
        unsigned last_present = 0;
        bool fits = true;
        for (unsigned c = s; c < s + length; ++c)
            if (bank[c]) {
                fits = false;
                last_present = c;
            }
        if (fits) return s;
        // No window starting at or before the last occupied cell can fit, so the search jumps past
        // it. With start 10, length 5 and cells 11 and 13 taken, the next try is 14.
        s = last_present + 1;
    }
    return std::nullopt;
}

command_data load_command(const base_memory_bank& input, const base_memory_bank& macros, const command_cells& cells,
                          bool read_macro, const macro_reader& reader)
{
    if (!input[cells.code] || !input[cells.flags]) return make_empty_command();
    command_data c;
    c.code = input[cells.code].value();
    c.flags = input[cells.flags].value();
    if (read_macro && (c.flags & command_data::parameters_follow) && input[cells.macro_start] && reader) {
        std::vector<uint8_t> bytes;
        if (reader(macros, input[cells.macro_start].value() + macro_offset_bias, c.code, bytes))
            c.parameters = std::move(bytes);
    }
    // Code 0x20 of a DALI command is held as 0xFF while edited, and stored_code turns it back.
    // This has to follow the reader call, which gets the code as stored, just as in keep_macro.
    if ((c.flags & command_data::dali_command) && c.code == 0x20) c.code = 0xFF;
    return c;
}

uint8_t stored_code(const command_data& c)
{
    return (c.flags & command_data::dali_command) && c.code == 0xFF ? uint8_t{0x20} : c.code;
}

macro_placement place_macros(const base_memory_bank& current, std::span<const base_memory_bank* const> others,
                             const input_bank_layout& layout, const macro_reader& reader,
                             const std::vector<uint8_t>& x_macro, const std::vector<uint8_t>& y_macro)
{
    macro_placement p;
    // The other inputs come first because their banks are not rewritten and their start cells must
    // stay valid. This input's previous macro is not copied, so its cells are free again. If
    // another macro cannot be read, the whole placement stops rather than losing it.
    for (const base_memory_bank* other : others) {
        if (!other) continue;
        if ((uses_x_macro(*other, layout) && !keep_macro(current, *other, layout.x, reader, p.bank)) ||
            (uses_y_macro(*other, layout) && !keep_macro(current, *other, layout.y, reader, p.bank))) {
            p.result = macro_store_result::incomplete;
            return p;
        }
    }
    if (!x_macro.empty() && !(p.x_start = place(p.bank, x_macro))) {
        p.result = macro_store_result::too_big;
        return p;
    }
    // Y is placed after X is in the bank, so the two cannot overlap. An empty macro takes no cells
    // and leaves its start unset.
    if (!y_macro.empty() && !(p.y_start = place(p.bank, y_macro))) {
        p.result = macro_store_result::too_big;
        return p;
    }
    return p;
}

macro_store_result store_input(BaseDALI2ControlDeviceSettings& settings, int input, int input_count,
                               const input_bank_layout& layout, const macro_reader& reader,
                               DALI2MemoryBank input_bank, const std::vector<uint8_t>& x_macro,
                               const std::vector<uint8_t>& y_macro)
{
    std::vector<const base_memory_bank*> others;
    for (int i = 0; i < input_count && first_input_bank + i <= 254; ++i) {
        if (i == input) continue;
        const auto number = static_cast<uint8_t>(first_input_bank + i);
        if (settings.has_memory_bank(number)) others.push_back(&settings.find_bank(number));
    }
    // A copy, or an empty bank when the settings have none yet; that is enough as long as no other
    // input uses a macro.
    const DALI2MemoryBank current =
        settings.has_memory_bank(macro_bank_number) ? settings.find_bank(macro_bank_number) : DALI2MemoryBank(macro_bank_number);
    macro_placement p = place_macros(current, others, layout, reader, x_macro, y_macro);
    if (p.result != macro_store_result::stored) return p.result;
    // An unset start leaves the cell as the caller filled it.
    if (p.x_start) input_bank[layout.x.macro_start] = *p.x_start;
    if (p.y_start) input_bank[layout.y.macro_start] = *p.y_start;
    // The pointers in others lead into the settings, so banks are replaced only after place_macros
    // is done with them. Both banks change together, since the new start cells fit only the new
    // macro bank.
    settings.get_memory_bank(static_cast<uint8_t>(first_input_bank + input)) = std::move(input_bank);
    settings.get_memory_bank(macro_bank_number) = std::move(p.bank);
    return macro_store_result::stored;
}

}  // namespace button_editor
