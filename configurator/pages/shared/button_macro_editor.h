#pragma once
// The data side of the push-button and input editors of the multi-controllers:
// each input has a configuration bank (bank 4 + input) holding its function
// and two commands, CmdX and CmdY; the parameter bytes of a command that
// does not fit there (a macro) live in the one macro bank 3 that all inputs
// share, and the input bank keeps the macro's first cell minus 3.
//
// Storing an input rebuilds the macro bank: the macros the other inputs use
// stay where they are, and this input's go to the lowest free range that
// fits, so the device's bank never holds the leftovers of earlier edits. A
// store that fails (another input's macro not wholly known, no room) changes
// nothing in the settings.
//
// The families differ only in which cells of the input bank hold what
// (input_bank_layout) and in how long the macro of a command code is
// (macro_reader); the editors' widgets stay with the families.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/command_data.h"

class BaseDALI2ControlDeviceSettings;

namespace button_editor {

inline constexpr uint8_t macro_bank_number = 3;
inline constexpr uint8_t first_input_bank = 4;
// Macros lie in cells 3..253; an input bank holds a macro's cell minus 3.
inline constexpr unsigned first_macro_cell = 3;
inline constexpr unsigned macro_end = 254;  // one past the last macro cell
inline constexpr unsigned macro_offset_bias = 3;

// The cells of one command of an input bank.
struct command_cells {
    unsigned code = 0;
    unsigned flags = 0;
    unsigned macro_start = 0;  // the macro's first cell minus 3
};

// Where an input bank keeps its function and its two commands. Function 0
// uses neither command, function 1 CmdX alone, every other both.
struct input_bank_layout {
    unsigned function = 0;
    command_cells x, y;
};

// Copies one macro of the given code out of the macro bank, starting at the
// first cell; false when the bank does not hold it wholly.
using macro_reader =
    std::function<bool(const base_memory_bank& macros, unsigned first_cell, uint8_t code, std::vector<uint8_t>& out)>;

// A macro of a fixed length, or with length -1 a run of 5-byte records whose
// last has bit 7 of its first byte set (a run without that mark ends at the
// last record that fits before cell 254). Every cell must be present. Length
// 0 gives no bytes and succeeds.
bool read_macro_run(const base_memory_bank& macros, unsigned first_cell, int length, std::vector<uint8_t>& out);

// Whether the input's function sends the command and the command keeps its
// parameter bytes in the macro bank (function and flags cells present).
bool uses_x_macro(const base_memory_bank& input, const input_bank_layout& layout);
bool uses_y_macro(const base_memory_bank& input, const input_bank_layout& layout);

// The lowest window [s, s + length) with s >= start and s + length <= 254
// in which no cell is present; length 0 gives start.
std::optional<unsigned> find_free_range(const base_memory_bank& bank, unsigned start, unsigned length);

// ---- one command between its cells and the command selection ----

// The command of the cells: none ({0xFF, 0x40}) when the code or flags cell
// is absent; a DALI command stored as 0x20 reads as none. With read_macro,
// flag 0x20 and the start cell present, the parameter bytes come from the
// macro bank (left empty when the bank does not hold them).
command_data load_command(const base_memory_bank& input, const base_memory_bank& macros, const command_cells& cells,
                          bool read_macro, const macro_reader& reader);

// The code byte a command is stored with: none is held as 0x20.
uint8_t stored_code(const command_data& command);
// The bytes of the command that go into the macro bank (empty unless flag
// 0x20 is set).
inline std::vector<uint8_t> macro_part(const command_data& command) { return command.split_parameter_bytes().second; }

// ---- the macro bank of one input's store ----

enum class macro_store_result {
    stored,
    incomplete,  // another input's macro is not wholly in the bank: read the device again
    too_big,     // this input's macros find no room
};

struct macro_placement {
    macro_store_result result = macro_store_result::stored;
    DALI2MemoryBank bank{macro_bank_number};
    std::optional<uint8_t> x_start, y_start;  // the input bank's start cells (cell minus 3)
};

// The new macro bank: the macros of the other inputs copied from the current
// bank to the same cells, then this input's CmdX and CmdY macros (when not
// empty) each in the lowest free range.
macro_placement place_macros(const base_memory_bank& current, std::span<const base_memory_bank* const> other_inputs,
                             const input_bank_layout& layout, const macro_reader& reader,
                             const std::vector<uint8_t>& x_macro, const std::vector<uint8_t>& y_macro);

// One input's store into the settings: the edited input bank (function,
// commands and the rest already in it) and the macro parts of its commands.
// On success the macro starts go into the input bank, which replaces bank
// 4 + input, and the new macro bank replaces bank 3; on failure the settings
// are left as they were. input_count is the device's number of inputs.
macro_store_result store_input(BaseDALI2ControlDeviceSettings& settings, int input, int input_count,
                               const input_bank_layout& layout, const macro_reader& reader,
                               DALI2MemoryBank input_bank, const std::vector<uint8_t>& x_macro,
                               const std::vector<uint8_t>& y_macro);

}  // namespace button_editor
