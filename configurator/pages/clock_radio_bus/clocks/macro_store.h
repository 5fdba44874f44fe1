#pragma once
// The macro storage of a time switch as one run of cells: the 252 cells 3..254
// of the time switch's bank 3, or the sequencer's 1008 cells over banks 3..6
// (index k is bank 3 + k / 252, cell 3 + k % 252). An entry's bytes start at
// its macro offset; their length follows the entry's command code.
//
// place() is the allocator of the entry editor: the other entries' bytes stay
// where they are and the new bytes go into the first run of free cells that
// holds them; when no run does but enough cells are free, the other entries
// are packed together from index 0 (in bank order) and the new bytes follow.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/clock_radio_bus/clocks/schedule_model.h"

class BaseDALI2ControlDeviceSettings;

class macro_store {
public:
    explicit macro_store(const clock_traits& traits);

    // The cells of the macro banks the settings hold (missing banks: absent).
    void load(const BaseDALI2ControlDeviceSettings& settings);
    // Every cell back into the macro banks (absent ones cleared).
    void store_to(BaseDALI2ControlDeviceSettings& settings) const;

    unsigned size() const { return static_cast<unsigned>(cells.size()); }
    bool all_present(unsigned offset, unsigned count) const;
    bool all_absent(unsigned offset, unsigned count) const;
    // The bytes of an entry with that command code at that offset: a fixed
    // length when all its cells are present (the time switch's bank gives
    // fewer when the range runs past its end, the sequencer's space none);
    // for a record list the 5-byte records up to the first whose first byte
    // has bit 7 set (or up to the last record that fits when none does);
    // empty when a cell is missing or the code keeps no bytes.
    std::vector<uint8_t> get_entry_bytes(unsigned offset, uint8_t code) const;
    // The values of the cells [offset, offset + count); empty when the range
    // passes the end of the store or one of its cells is absent. A range that
    // ends on the last cell (1000, 8 on the sequencer) does not pass the end:
    // its bytes are there and a record list ending there is read with them.
    // An absent cell has no value to give: a zero in its place would pass for
    // a byte the device holds and could be written back as one.
    std::vector<uint8_t> get_bytes(unsigned offset, unsigned count) const;
    // One cell by index; std::out_of_range past the end of the store.
    const optional_byte& cell(unsigned index) const { return cells.at(index); }

    // The entry's bytes are all held: a fixed length all present (false past
    // the end); a record list every record from the offset up to the first
    // whose first byte has bit 7 set (false when none does before the last
    // record that fits); true for a code that keeps no bytes.
    bool entry_data_complete(unsigned offset, uint8_t code) const;
    // Empties the store, then takes from the settings' macro banks only the
    // cells that the schedule entries with macro bytes use; false when a bank
    // of them is missing or does not hold all of their cells (the store then
    // holds what was taken before).
    bool gather_entry_data(const BaseDALI2ControlDeviceSettings& settings);
    // The runs of consecutive present cells, each as up to one location per
    // macro bank it touches, in index order: what a write sends.
    std::vector<bank_location> used_locations() const;
    // Cells present in both stores with the same value become absent here,
    // so that only the changed cells remain for a partial write.
    void clear_unchanged(const macro_store& other);

    enum class result { placed, too_big, overlapping, bank_not_found, invalid_data };
    // Places bytes for the entry of bank `bank` (whose own old bytes are
    // dropped). On `placed` the store holds the new layout, offset the
    // entry's offset and moved the new offsets of other entries that were
    // packed; otherwise the store is unchanged. An other entry whose bytes
    // the store does not hold stops the placement: `bank_not_found` when a
    // macro bank of its range is missing from the settings (missing_bank
    // names it), `invalid_data` when cells of its range are absent.
    result place(const BaseDALI2ControlDeviceSettings& settings, uint8_t bank, const std::vector<uint8_t>& bytes,
                 uint16_t& offset, std::map<uint8_t, uint16_t>& moved);
    uint8_t missing_bank = 0;

    std::vector<optional_byte> cells;

private:
    // The first absent cell among those the entry's bytes take (as
    // get_entry_bytes walks them); none when all are held.
    std::optional<unsigned> first_absent_cell(unsigned offset, uint8_t code) const;
    std::optional<unsigned> first_fit(const std::vector<optional_byte>& image, unsigned count) const;
    const clock_traits& traits_;
};

// The sequencer's 1008-cell macro space: this store on the sequencer's
// traits, filled from the settings' banks 3..6 whole (from_entries false) or
// with the bytes the schedule entries use alone (from_entries true;
// std::runtime_error "invalid macro data" when those are not all held).
class sequencer_macro_space : public macro_store {
public:
    sequencer_macro_space(const BaseDALI2ControlDeviceSettings& settings, bool from_entries);
};

// The data of the schedule entry at `offset` in an image of the time
// switch's macro bank (cells 3..254; the data start at cell offset + 3), by
// the entry's command code (kind), as macro_store::get_entry_bytes reads
// them; empty when a cell is absent or the kind keeps no data.
std::vector<uint8_t> read_schedule_entry_data(const base_memory_bank& bank, unsigned offset, uint8_t kind);
// The entry has data: the list above is not empty.
bool has_schedule_entry_data(const base_memory_bank& bank, unsigned offset, uint8_t kind);
