#include "configurator/pages/clock_radio_bus/clocks/macro_store.h"

#include "configurator/settings/dali2_control_settings.h"
#include "platform/logging/logger.h"

#include <algorithm>
#include <stdexcept>

namespace {
constexpr unsigned bank_cells = 252, record = 5;
}

macro_store::macro_store(const clock_traits& traits) : cells(traits.macro_cells()), traits_(traits) {}

void macro_store::load(const BaseDALI2ControlDeviceSettings& s)
{
    std::fill(cells.begin(), cells.end(), optional_byte{});
    for (unsigned i = 0; i < cells.size(); ++i) {
        const uint8_t bank = static_cast<uint8_t>(traits_.first_macro_bank + i / bank_cells);
        if (s.has_memory_bank(bank)) cells[i] = s.find_bank(bank)[3 + i % bank_cells];
    }
}

void macro_store::store_to(BaseDALI2ControlDeviceSettings& s) const
{
    for (unsigned i = 0; i < cells.size(); ++i) {
        const uint8_t bank = static_cast<uint8_t>(traits_.first_macro_bank + i / bank_cells);
        s.get_memory_bank(bank).cells[3 + i % bank_cells] = cells[i];
    }
}

bool macro_store::all_present(unsigned offset, unsigned count) const
{
    if (offset + count > cells.size()) return false;
    for (unsigned i = offset; i < offset + count; ++i)
        if (!cells[i]) return false;
    return true;
}

bool macro_store::all_absent(unsigned offset, unsigned count) const
{
    if (offset + count > cells.size()) return false;
    for (unsigned i = offset; i < offset + count; ++i)
        if (cells[i]) return false;
    return true;
}

std::vector<uint8_t> macro_store::get_bytes(unsigned offset, unsigned count) const
{
    if (!all_present(offset, count)) return {};
    std::vector<uint8_t> out;
    for (unsigned i = offset; i < offset + count; ++i) out.push_back(cells[i].value());
    return out;
}

namespace {

// The bytes of an entry with that command code at index `offset` of a run of
// macro cells (see macro_store::get_entry_bytes); `clip` gives a fixed range
// that runs past the last cell the cells it still has.
std::vector<uint8_t> entry_bytes_of(const std::vector<optional_byte>& cells, unsigned offset, uint8_t code, bool clip)
{
    const auto all_present = [&](unsigned first, unsigned count) {
        if (first + count > cells.size()) return false;
        for (unsigned i = first; i < first + count; ++i)
            if (!cells[i]) return false;
        return true;
    };
    std::vector<uint8_t> out;
    const int kind = macro_kind_of_code(code);
    if (kind == 0) return out;
    const int n = macro_kind_length(kind);
    if (n > 0) {
        // In the time switch's bank a range that runs past the last cell
        // gives the cells it still has, as the device holds them: an empty
        // answer would show the entry without its parameters, and storing
        // it again would write zeros over the bytes the device holds. The
        // sequencer's space is read as its settings read it, such a range
        // giving nothing. (The packing refuses such an entry rather than
        // move it.) One absent cell gives none.
        if (!clip && offset + unsigned(n) > cells.size()) return out;
        const unsigned end = std::min<unsigned>(offset + unsigned(n), static_cast<unsigned>(cells.size()));
        if (offset >= end || !all_present(offset, end - offset)) return out;
        for (unsigned i = offset; i < end; ++i) out.push_back(cells[i].value());
        return out;
    }
    if (n != -1) return out;
    // Whole records only, the last one ending at the last cell at most: a
    // record that ends on the store's last cell (bank cell 254) is read too,
    // or a list whose end marker stands there would lose its last command.
    for (unsigned at = offset; at + record <= cells.size(); at += record) {
        if (!all_present(at, record)) return {};
        for (unsigned i = at; i < at + record; ++i) out.push_back(cells[i].value());
        if (cells[at].value() & 0x80) break;
    }
    return out;
}

}  // namespace

std::vector<uint8_t> macro_store::get_entry_bytes(unsigned offset, uint8_t code) const
{
    return entry_bytes_of(cells, offset, code, !traits_.sequencer);
}

bool macro_store::entry_data_complete(unsigned offset, uint8_t code) const
{
    const int kind = macro_kind_of_code(code);
    if (kind == 0) return true;
    const int n = macro_kind_length(kind);
    if (n >= 0) return all_present(offset, unsigned(n));
    if (n != -1) return true;
    for (unsigned at = offset; at + record <= cells.size(); at += record) {
        if (!all_present(at, record)) return false;
        if (cells[at].value() & 0x80) return true;
    }
    return false;
}

bool macro_store::gather_entry_data(const BaseDALI2ControlDeviceSettings& s)
{
    std::vector<optional_byte> taken(cells.size());
    const auto take = [&](unsigned first, unsigned count) {
        if (first + count > cells.size()) return false;
        for (unsigned i = first; i < first + count; ++i) {
            const uint8_t bank = static_cast<uint8_t>(traits_.first_macro_bank + i / bank_cells);
            if (!s.has_memory_bank(bank)) return false;
            const optional_byte v = s.find_bank(bank)[3 + i % bank_cells];
            if (!v) return false;
            taken[i] = v;
        }
        return true;
    };
    for (unsigned b = traits_.first_schedule; b <= traits_.last_schedule; ++b) {
        if (!s.has_memory_bank(uint8_t(b))) continue;
        const base_memory_bank& e = s.find_bank(uint8_t(b));
        const uint8_t code = e[schedule_cell::code].value_or(0);
        if (!(e[schedule_cell::flags].value_or(0) & schedule_cell::macro_flag)) continue;
        const int kind = macro_kind_of_code(code);
        if (kind == 0) continue;
        const int n = macro_kind_length(kind);
        const unsigned at = get_entry_macro_offset(traits_, e);
        if (n > 0) {
            if (!take(at, unsigned(n))) return false;
        } else if (n == -1) {
            // Records are walked while one still fits; a list starting
            // beyond the last record place holds none and takes nothing.
            for (unsigned r = at; r + record <= cells.size(); r += record) {
                if (!take(r, record)) return false;
                if (taken[r].value() & 0x80) break;
            }
        }
    }
    cells = std::move(taken);
    return true;
}

std::vector<bank_location> macro_store::used_locations() const
{
    std::vector<bank_location> out;
    unsigned i = 0;
    while (i < cells.size()) {
        if (!cells[i]) {
            ++i;
            continue;
        }
        unsigned end = i;
        while (end < cells.size() && cells[end]) ++end;
        // The run, split at the bank boundaries.
        for (unsigned at = i; at < end;) {
            const unsigned in_bank = at % bank_cells;
            const unsigned count = std::min(end - at, bank_cells - in_bank);
            out.push_back({static_cast<uint8_t>(traits_.first_macro_bank + at / bank_cells),
                           static_cast<uint8_t>(3 + in_bank), static_cast<uint8_t>(count)});
            at += count;
        }
        i = end;
    }
    return out;
}

void macro_store::clear_unchanged(const macro_store& other)
{
    for (unsigned i = 0; i < cells.size() && i < other.cells.size(); ++i)
        if (cells[i] && other.cells[i] && cells[i].value() == other.cells[i].value()) cells[i].reset();
}

sequencer_macro_space::sequencer_macro_space(const BaseDALI2ControlDeviceSettings& settings, bool from_entries)
    : macro_store(rtcseq_clock)
{
    if (!from_entries) {
        load(settings);
        return;
    }
    if (!gather_entry_data(settings)) throw std::runtime_error("invalid macro data");
}

std::vector<uint8_t> read_schedule_entry_data(const base_memory_bank& bank, unsigned offset, uint8_t kind)
{
    std::vector<optional_byte> cells(bank_cells);
    for (unsigned i = 0; i < bank_cells; ++i) cells[i] = bank[3 + i];
    return entry_bytes_of(cells, offset, kind, true);
}

bool has_schedule_entry_data(const base_memory_bank& bank, unsigned offset, uint8_t kind)
{
    return !read_schedule_entry_data(bank, offset, kind).empty();
}

std::optional<unsigned> macro_store::first_absent_cell(unsigned offset, uint8_t code) const
{
    const int kind = macro_kind_of_code(code);
    const int n = kind == 0 ? 0 : macro_kind_length(kind);
    if (n > 0) {
        for (unsigned i = offset; i < offset + unsigned(n) && i < cells.size(); ++i)
            if (!cells[i]) return i;
        return std::nullopt;
    }
    if (n != -1) return std::nullopt;
    for (unsigned at = offset; at + record <= cells.size(); at += record) {
        for (unsigned i = at; i < at + record; ++i)
            if (!cells[i]) return i;
        if (cells[at].value() & 0x80) break;
    }
    return std::nullopt;
}

std::optional<unsigned> macro_store::first_fit(const std::vector<optional_byte>& image, unsigned count) const
{
    if (count == 0) return 0u;
    unsigned run = 0;
    for (unsigned i = 0; i < image.size(); ++i) {
        run = image[i] ? 0 : run + 1;
        if (run == count) return i + 1 - count;
    }
    return std::nullopt;
}

macro_store::result macro_store::place(const BaseDALI2ControlDeviceSettings& s, uint8_t bank,
                                       const std::vector<uint8_t>& bytes, uint16_t& offset,
                                       std::map<uint8_t, uint16_t>& moved)
{
    struct other {
        uint8_t bank;
        std::vector<uint8_t> bytes;
    };
    std::vector<other> others;
    std::vector<optional_byte> image(cells.size());
    missing_bank = 0;
    for (unsigned b = traits_.first_schedule; b <= traits_.last_schedule; ++b) {
        if (b == bank || !s.has_memory_bank(uint8_t(b))) continue;
        const base_memory_bank& e = s.find_bank(uint8_t(b));
        const uint8_t code = e[schedule_cell::code].value_or(0);
        if (!(e[schedule_cell::flags].value_or(0) & schedule_cell::macro_flag) || !macro_code_uses_macro_space(code))
            continue;
        const unsigned at = get_entry_macro_offset(traits_, e);
        // A fixed-length range that runs past the last cell is shown clipped,
        // but packing the clipped bytes would cut that entry's data short in
        // the settings: refuse like an overlap.
        const int kind = macro_kind_of_code(code);
        const int length = kind == 0 ? 0 : macro_kind_length(kind);
        if (length > 0 && at + unsigned(length) > cells.size()) {
            logging::error("Overlapping macro data detected!");
            return result::overlapping;
        }
        std::vector<uint8_t> held = get_entry_bytes(at, code);
        if (held.empty()) {
            // The entry has bytes on the device that the settings do not
            // hold: the new bytes could land on them and overwrite that
            // entry's macro, so the edit stops instead of placing over cells
            // whose content is unknown.
            if (const std::optional<unsigned> gap = first_absent_cell(at, code)) {
                const uint8_t macro_bank = static_cast<uint8_t>(traits_.first_macro_bank + *gap / bank_cells);
                if (!s.has_memory_bank(macro_bank)) {
                    logging::error("bank not found");
                    missing_bank = macro_bank;
                    return result::bank_not_found;
                }
                logging::error("invalid macro data");
                return result::invalid_data;
            }
            continue;
        }
        for (unsigned i = 0; i < held.size(); ++i) {
            // Two entries claiming one cell: packing either would corrupt the other.
            if (image[at + i]) {
                logging::error("Overlapping macro data detected!");
                return result::overlapping;
            }
            image[at + i] = held[i];
        }
        others.push_back({uint8_t(b), std::move(held)});
    }

    std::map<uint8_t, uint16_t> packed;
    std::optional<unsigned> at = bytes.size() <= image.size() ? first_fit(image, unsigned(bytes.size())) : std::nullopt;
    if (!at) {
        unsigned used = 0;
        for (const optional_byte& c : image) used += c.has_value();
        if (image.size() - used < bytes.size()) return result::too_big;
        std::fill(image.begin(), image.end(), optional_byte{});
        unsigned next = 0;
        for (const other& o : others) {
            for (unsigned i = 0; i < o.bytes.size(); ++i) image[next + i] = o.bytes[i];
            packed[o.bank] = static_cast<uint16_t>(next);
            next += unsigned(o.bytes.size());
        }
        at = first_fit(image, unsigned(bytes.size()));
        if (!at) return result::too_big;
    }
    for (unsigned i = 0; i < bytes.size(); ++i) image[*at + i] = bytes[i];
    cells = std::move(image);
    offset = static_cast<uint16_t>(*at);
    moved = std::move(packed);
    return result::placed;
}
