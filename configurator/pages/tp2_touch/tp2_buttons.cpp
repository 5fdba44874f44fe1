/*
 * Keeps the buttons of a TP2 settings object in banks 4 to 19 and the extra bytes of their
 * commands in one shared macro bank. Finding, counting and the key beep all rest on the same test
 * of a button's top and left cells, so a bank can be present and still hold no button. Adding
 * fills one free bank from the default image, while deleting rebuilds the button list and the
 * macro bank on copies and writes them back at the end. Button rectangles are also cached in
 * `settings.geometry`, and that cache has to be renewed whenever banks are reused or moved. The
 * last function writes default parameters and refills banks 2 and 3.
 */
#include "configurator/pages/tp2_touch/tp2_buttons.h"

#include <map>

#include "configurator/io/control/tp2_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/memory_bank.h"

namespace tp2_buttons {

namespace {

constexpr uint8_t top_cell = 3, left_cell = 4, width_cell = 5, height_cell = 6, function_cell = 17;
constexpr unsigned record_size = 5;
constexpr uint8_t record_list_command = 5;

// Where a button bank keeps one of its two commands. `offset` names the cell holding the start of
// the extra bytes, counted from macro cell 3.
struct command_cells {
    int event;
    uint8_t command, flags, offset;
};
constexpr command_cells command_x{1, 11, 14, 20};
constexpr command_cells command_y{2, 12, 15, 21};

bool has_command_data(const base_memory_bank& button, const command_cells& c)
{
    return tp2_event_uses_macro_data(button, c.event);
}

// Moves the extra bytes of one command of `button` from `old_macro` to the
// next free place of `macro`.
bool repack_command(const base_memory_bank& old_macro, base_memory_bank& macro, unsigned& next, base_memory_bank& button,
                    const command_cells& c)
{
    // A command without macro data keeps its cells as they are and takes no room.
    if (!has_command_data(button, c)) return true;
    std::vector<uint8_t> data;
    if (!read_command_data(old_macro, button.cells[c.offset].value_or(0) + first_macro_cell,
                           button.cells[c.command].value_or(0), data))
        return false;
    if (data.empty()) return true;
    // The whole run must lie below cell 254, and its offset must fit a cell.
    if (next + data.size() > macro_end || next - first_macro_cell > 0xFF) return false;
    for (size_t i = 0; i < data.size(); ++i) macro.cells[next + i] = data[i];
    // Offsets are relative to cell 3: with `next` at 3, a run of 5 bytes fills cells 3 to 7 and
    // gets offset 0, and the following run gets offset 5.
    button.cells[c.offset] = static_cast<uint8_t>(next - first_macro_cell);
    next += static_cast<unsigned>(data.size());
    return true;
}

}  // namespace

const std::array<uint8_t, 35> default_button_image{
    0x22, 0x00, 0xFF, 40, 40, 40, 40, 0xFF, 0, 0, 0, 0x20, 0x20, 0x20, 0x40, 0x40, 0x40, 0,
    0,    0,    0,    0,  0,  0,  0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0};

// A cell without a value counts like 255 here, so a bank that was only partly filled is not taken
// for a button.
bool button_exists(const base_memory_bank& bank)
{
    const optional_byte top = bank.cells[top_cell], left = bank.cells[left_cell];
    return top && left && top.value() != 0xFF && left.value() != 0xFF;
}

int count_buttons(const DALITP2_DeviceSettings& settings)
{
    int n = 0;
    for (uint8_t b = first_button_bank; b <= last_button_bank; ++b)
        if (settings.has_memory_bank(b) && button_exists(settings.find_bank(b))) ++n;
    return n;
}

// One button whose beep cell holds something other than 255 is enough for "on". With no button at
// all, the answer comes from bank 4, where set_key_beep and delete_button leave it.
bool is_key_beep_enabled(const DALITP2_DeviceSettings& settings)
{
    bool any = false;
    for (uint8_t b = first_button_bank; b <= last_button_bank; ++b) {
        if (!settings.has_memory_bank(b) || !button_exists(settings.find_bank(b))) continue;
        any = true;
        const optional_byte beep = settings.find_bank(b).cells[key_beep_cell];
        if (beep && beep.value() != 0xFF) return true;
    }
    if (any || !settings.has_memory_bank(first_button_bank)) return false;
    const optional_byte beep = settings.find_bank(first_button_bank).cells[key_beep_cell];
    return beep && beep.value() != 0xFF;
}

void set_key_beep(DALITP2_DeviceSettings& settings, bool on)
{
    bool any = false;
    for (uint8_t b = first_button_bank; b <= last_button_bank; ++b) {
        if (!settings.has_memory_bank(b)) continue;
        DALI2MemoryBank& bank = settings.get_memory_bank(b);
        if (!button_exists(bank)) continue;
        any = true;
        // "On" is stored as the button's own index, for example 2 in bank 6.
        bank.cells[key_beep_cell] = on ? static_cast<uint8_t>(b - first_button_bank) : uint8_t{0xFF};
    }
    if (!any) settings.get_memory_bank(first_button_bank).cells[key_beep_cell] = on ? uint8_t{0} : uint8_t{0xFF};
}

// A cached rectangle wins over the bank's cells, so code that replaces those cells must erase or
// overwrite the cache entry too.
tp2_button_geometry& button_geometry(DALITP2_DeviceSettings& settings, uint8_t index)
{
    static tp2_button_geometry none;
    // The shared dummy is reset on each such call, so nothing written through an earlier reference
    // shows up again.
    if (index >= button_count) return none = {};
    if (const auto it = settings.geometry.find(index); it != settings.geometry.end()) return it->second;
    tp2_button_geometry g;
    const uint8_t bank = static_cast<uint8_t>(first_button_bank + index);
    if (settings.has_memory_bank(bank)) {
        const base_memory_bank& b = settings.find_bank(bank);
        if (b.has_values(top_cell, 4)) {
            const int top = b.cells[top_cell].value(), left = b.cells[left_cell].value();
            // Turns position and size into edges: the default image's 40, 40, 40, 40 gives left
            // 40, top 40, right 80, bottom 80.
            g = {left, top, left + b.cells[width_cell].value(), top + b.cells[height_cell].value()};
        }
    }
    return settings.geometry[index] = g;
}

int command_data_length(uint8_t command)
{
    if (command < 1 || command > 10) return -2;
    return get_tp2_action_data_length(command);
}

// False means an unknown command or bytes that are not all present. True with an empty `out` means
// that the command has no extra bytes.
bool read_command_data(const base_memory_bank& macro, unsigned first, uint8_t command, std::vector<uint8_t>& out)
{
    out.clear();
    const int length = command_data_length(command);
    if (length == -2) return false;
    unsigned count = 0;
    // The length of this command comes from the data: records of 5 bytes follow each other until
    // one has bit 0x80 set in its first byte. Starting at cell 3, with the bit first seen in cell
    // 8, the count is 10.
    if (command == record_list_command) {
        if (first >= 250) return false;
        for (unsigned f = first; f + record_size - 1 <= macro_end; f += record_size) {
            if (!macro.has_values(f, record_size)) return false;
            count += record_size;
            if (macro.cells[f].value() & 0x80) break;
        }
    } else {
        if (length < 0) return false;
        count = static_cast<unsigned>(length);
    }
    if (count == 0) return true;
    if (first + count > memory_bank_cells || !macro.has_values(first, count)) return false;
    macro.get_bytes(out, static_cast<int>(first), static_cast<int>(count));
    return true;
}

std::optional<uint8_t> add_button(DALITP2_DeviceSettings& settings)
{
    // Asked before any cell is written: without buttons the setting lives in bank 4, which the
    // image may overwrite.
    const bool beep = is_key_beep_enabled(settings);
    for (uint8_t b = first_button_bank; b <= last_button_bank; ++b) {
        const bool missing = !settings.has_memory_bank(b);
        if (!missing) {
            const base_memory_bank& bank = settings.find_bank(b);
            // A present bank is free only if both cells hold 255; one with empty cells there is
            // passed over.
            if (!(bank.cells[top_cell] == uint8_t{0xFF} && bank.cells[left_cell] == uint8_t{0xFF})) continue;
        }
        DALI2MemoryBank& bank = settings.get_memory_bank(b);
        for (size_t c = 0; c < default_button_image.size(); ++c) bank.cells[c] = default_button_image[c];
        bank.cells[1] = optional_byte{};
        // The image has 0 in this cell, which would read as beep on, so "off" has to be written
        // explicitly.
        bank.cells[key_beep_cell] = beep ? uint8_t{0} : uint8_t{0xFF};
        // The entry of a button that used this bank earlier would otherwise be returned instead of
        // the new cells' rectangle.
        settings.geometry.erase(static_cast<uint8_t>(b - first_button_bank));
        button_geometry(settings, static_cast<uint8_t>(b - first_button_bank));
        return b;
    }
    return std::nullopt;
}

// Returns false as soon as one command's bytes cannot be read or no longer fit, before any bank is
// written.
bool delete_button(DALITP2_DeviceSettings& settings, int index)
{
    const bool beep = is_key_beep_enabled(settings);
    const DALI2MemoryBank old_macro =
        settings.has_memory_bank(macro_bank) ? settings.find_bank(macro_bank) : DALI2MemoryBank(macro_bank);
    DALI2MemoryBank macro(macro_bank);
    unsigned next = first_macro_cell;
    std::map<uint8_t, DALI2MemoryBank> moved;
    std::map<uint8_t, tp2_button_geometry> geometry;
    // Advances only for buttons that stay, which closes gaps. With buttons in banks 4, 5 and 6,
    // deleting index 1 turns bank 6 into bank 5 and its index from 2 into 1.
    uint8_t next_bank = first_button_bank;
    for (int j = 0; j < static_cast<int>(button_count); ++j) {
        if (j == index) continue;
        const uint8_t from = static_cast<uint8_t>(first_button_bank + j);
        if (!settings.has_memory_bank(from)) continue;
        DALI2MemoryBank button = settings.find_bank(from);
        if (!button_exists(button)) continue;
        // Fetched under the old index, since the cache is renumbered only in the commit.
        const tp2_button_geometry g = button_geometry(settings, static_cast<uint8_t>(j));
        if (!repack_command(old_macro, macro, next, button, command_x)) return false;
        if (!repack_command(old_macro, macro, next, button, command_y)) return false;
        const uint8_t k = static_cast<uint8_t>(next_bank - first_button_bank);
        button.id = next_bank;
        button.cells[key_beep_cell] = beep ? k : uint8_t{0xFF};
        geometry[k] = g;
        moved.emplace(next_bank, std::move(button));
        ++next_bank;
    }
    // The palm entry's extra bytes live in bank 3 too and must survive.
    std::optional<DALI2MemoryBank> palm;
    if (settings.has_memory_bank(palm_bank)) {
        palm = settings.find_bank(palm_bank);
        // Packed after the buttons, this gives the palm entry new offsets as well, so its bank
        // must be written back together with the macro bank.
        if (!repack_command(old_macro, macro, next, *palm, command_x)) return false;
        if (!repack_command(old_macro, macro, next, *palm, command_y)) return false;
    }

    // Everything fitted: commit.
    for (auto& [number, bank] : moved) settings.get_memory_bank(number) = bank;
    // The banks left over at the end stay present with their old command and offset cells; only
    // 255 in top and left marks them as empty. Loops over banks must therefore test button_exists
    // before trusting an offset.
    for (uint8_t b = next_bank; b <= last_button_bank; ++b) {
        if (!settings.has_memory_bank(b)) continue;
        DALI2MemoryBank& bank = settings.get_memory_bank(b);
        bank.cells[top_cell] = 0xFF;
        bank.cells[left_cell] = 0xFF;
    }
    // Covers all 16 indexes, so that no rectangle remains for an index that lost its button.
    for (uint8_t i = 0; i < button_count; ++i) {
        if (const auto it = geometry.find(i); it != geometry.end())
            settings.geometry[i] = it->second;
        else
            settings.geometry.erase(i);
    }
    if (palm) settings.get_memory_bank(palm_bank) = *palm;
    settings.get_memory_bank(macro_bank) = macro;
    // With the last button gone, bank 4 has to carry the beep setting, because is_key_beep_enabled
    // falls back to it.
    if (count_buttons(settings) == 0)
        settings.get_memory_bank(first_button_bank).cells[key_beep_cell] = beep ? uint8_t{0} : uint8_t{0xFF};
    return true;
}

}  // namespace tp2_buttons

// Leaves a device alone whose settings are of another type. Button and palm banks are not touched
// here.
void apply_tp2_default_configuration(CDALIDevice& device)
{
    auto* s = dynamic_cast<DALITP2_DeviceSettings*>(device.settings.get());
    if (!s) return;
    s->set_parameter_u32(0, 0);
    s->set_parameter(4, 0);
    s->set_parameter(5, 0xFF);
    s->set_parameter(6, 0);
    s->set_parameter(7, 3);
    constexpr uint8_t description_bank = 2;
    DALI2MemoryBank& description = s->get_memory_bank(description_bank);
    for (size_t c = 0; c < 32; ++c) description[c] = c == 0 ? uint8_t{0x1F} : c == 2 ? uint8_t{0xFF} : uint8_t{0};
    // Cell 1 is left without a value instead of the 0 from the loop, as in the macro bank below
    // and in add_button.
    description[1].reset();
    DALI2MemoryBank& macro = s->get_memory_bank(tp2_buttons::macro_bank);
    for (size_t c = 0; c < 255; ++c) macro[c] = uint8_t{0};
    macro[1].reset();
}
