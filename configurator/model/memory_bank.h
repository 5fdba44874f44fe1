#pragma once
// Memory-bank images: 255 cells for locations 0..254 and the bank number as
// the image id. Location 0 of a bank holds the number of its last accessible
// location. The typed banks of the device families derive from these and add
// accessors only; all share the image's record in the network file.
//
// Multi-cell values of a bank are big-endian (most significant byte in the
// lowest cell) unless an accessor's name ends in _le.

#include <algorithm>
#include <bitset>
#include <compare>
#include <initializer_list>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "configurator/model/data_array.h"

inline constexpr size_t memory_bank_cells = 255;
inline constexpr uint8_t last_memory_bank_cell = 254;

// A field of a memory bank: size cells from cell on; one cell when size is 1.
// A cell of 255 names no location. Lists of locations sort by bank, then cell.
struct bank_location {
    uint8_t bank = 0;
    uint8_t cell = 0;
    uint8_t size = 1;

    auto operator<=>(const bank_location&) const = default;

    // The location from first to last (both single cells of one bank).
    static bank_location span(const bank_location& first, const bank_location& last)
    {
        if (last.cell < first.cell) throw std::out_of_range("Iterator out of range");
        return {first.bank, first.cell, static_cast<uint8_t>(last.cell - first.cell + 1)};
    }
    // The index-th cell of the field; std::out_of_range past cell 254.
    bank_location get_cell(unsigned index) const
    {
        if (cell + index > last_memory_bank_cell) throw std::out_of_range("Iterator out of range");
        return {bank, static_cast<uint8_t>(cell + index), 1};
    }
    // The last cell of the field (the first one for an empty field).
    bank_location last_cell() const { return get_cell(size == 0 ? 0 : size - 1u); }
    // The part of the field from offset cells in, at most max_count cells.
    bank_location get_sub_location(unsigned offset, unsigned max_count) const
    {
        if (offset > size) throw std::out_of_range("Iterator out of range");
        const unsigned count = std::min<unsigned>(size - offset, max_count);
        return {bank, static_cast<uint8_t>(cell + offset), static_cast<uint8_t>(count)};
    }
    // Appends the single cells of the field, in order.
    void append_cells(std::vector<bank_location>& out) const
    {
        for (unsigned i = 0; i < size; ++i) out.push_back(get_cell(i));
    }
};

class base_memory_bank : public DALIDataArray<memory_bank_cells> {
public:
    base_memory_bank() = default;
    explicit base_memory_bank(uint8_t bank_number) : DALIDataArray(bank_number) {}

    uint8_t bank_number() const { return static_cast<uint8_t>(id); }
    // The bank's last accessible location, when location 0 was read.
    optional_byte last_location() const { return cells[0]; }

    // ---- Typed access. Writers mark what they store present and skip cells
    // past 254; readers give the default unless every cell is present. ----

    void set_u8(const bank_location& at, uint8_t value) { store(at.cell, value); }
    uint8_t get_u8(const bank_location& at, uint8_t fallback) const
    {
        return cell_or(at.cell, fallback);
    }
    void set_u16(const bank_location& at, uint16_t value) { store_be(at.cell, value, 2); }
    void set_u32(unsigned offset, uint32_t value) { store_be_low(offset, value, 4); }
    void set_u32_at(const bank_location& at, uint32_t value) { store_be_low(at.cell, value, 4); }
    // The low five bytes near the end of the bank, the whole value elsewhere.
    void set_u64(unsigned offset, uint64_t value) { store_be_low(offset, value, 8); }
    void put_u16_le(unsigned offset, uint16_t value) { store_le(offset, value, 2); }
    void put_u16_le_at(const bank_location& at, uint16_t value) { store_le(at.cell, value, 2); }
    void put_u32_le(const bank_location& at, uint32_t value) { store_le(at.cell, value, 4); }
    void put_u32_le_at(const bank_location& at, uint32_t value) { store_le(at.cell, value, 4); }
    void put_u64_le_at(unsigned offset, uint32_t low, uint32_t high)
    {
        store_le(offset, uint64_t{high} << 32 | low, 8);
    }

    uint16_t get_u16(const bank_location& at, uint16_t fallback) const
    {
        return static_cast<uint16_t>(read_be(sized(at, 2), fallback));
    }
    uint32_t get_u32(const bank_location& at, uint32_t fallback) const
    {
        return static_cast<uint32_t>(read_be(sized(at, 4), fallback));
    }
    uint64_t get_u64(const bank_location& at, uint64_t fallback) const { return read_be(sized(at, 8), fallback); }
    // The location's own size decides how many cells are combined; bytes that
    // do not fit the width are shifted out.
    uint16_t get_value16(const bank_location& at, uint16_t fallback) const
    {
        return static_cast<uint16_t>(read_be(at, fallback));
    }
    uint32_t get_value32(const bank_location& at, uint32_t fallback) const
    {
        return static_cast<uint32_t>(read_be(at, fallback));
    }
    uint64_t get_value64(const bank_location& at, uint64_t fallback) const { return read_be(at, fallback); }
    uint16_t get_u16_le(const bank_location& at, uint16_t fallback) const
    {
        return static_cast<uint16_t>(read_le(sized(at, 2), fallback));
    }
    uint32_t get_u32_le(const bank_location& at, uint32_t fallback) const
    {
        return static_cast<uint32_t>(read_le(sized(at, 4), fallback));
    }

    // Copies cells [start, start + count) into out (clipped at 255); a
    // negative count reads up to the cell index in cell 0 (exclusive; 255
    // when cell 0 is absent). Absent cells give 0. Returns the end index.
    int get_bytes(std::vector<uint8_t>& out, int start, int count) const
    {
        out.clear();
        int end = count < 0 ? (cells[0].has_value() ? cells[0].value() : 255) : start + count;
        end = std::min(end, 255);
        for (int i = std::max(start, 0); i < end; ++i) out.push_back(cells[static_cast<size_t>(i)].value_or(0));
        return end;
    }
    void clear_at(const bank_location& at) { cells.at(at.cell).reset(); }
    // Every cell of the field := value; std::out_of_range for an empty field
    // or one that runs past cell 254, after the cells up to 254 were written.
    void fill_location(const bank_location& at, uint8_t value)
    {
        if (at.size == 0) throw std::out_of_range("Iterator out of range");
        for (unsigned i = 0; i < at.size; ++i) {
            if (at.cell + i > last_memory_bank_cell) throw std::out_of_range("Iterator out of range");
            cells[at.cell + i] = value;
        }
    }
    // The text's bytes from the field's first cell on, then a 0 when the
    // text is shorter than the field; with clear_first every cell of the
    // field is 0 first. Field cell 255 names no cell: nothing is written.
    // std::out_of_range for a text longer than the field or a field past
    // cell 254, after the cells up to there were written.
    void write_string(const bank_location& at, const std::string& text, bool clear_first)
    {
        if (at.cell == 0xFF) return;
        const auto check = [](unsigned cell) {
            if (cell > last_memory_bank_cell) throw std::out_of_range("Iterator out of range");
        };
        if (clear_first)
            for (unsigned i = 0; i < at.size; ++i) {
                check(at.cell + i);
                cells[at.cell + i] = 0;
            }
        for (size_t i = 0;; ++i) {
            if (i == at.size) {
                if (i < text.size()) throw std::out_of_range("Iterator out of range");
                return;
            }
            check(at.cell + static_cast<unsigned>(i));
            if (i == text.size()) {
                cells[at.cell + i] = 0;
                return;
            }
            cells[at.cell + i] = static_cast<uint8_t>(text[i]);
        }
    }
    // The cells of the field that hold a value (cell 255: of the whole bank).
    std::vector<bank_location> get_location_cells(const bank_location& at) const
    {
        std::vector<bank_location> out;
        const bank_location field = at.cell == 0xFF ? bank_location{at.bank, 0, 255} : at;
        for (unsigned i = 0; i < field.size; ++i) {
            const bank_location c = field.get_cell(i);
            if (cells[c.cell].has_value()) out.push_back(c);
        }
        return out;
    }
    // Every cell of the field (cell 255: the whole bank) except those this
    // image holds present with the value the edited image has (an absent
    // cell there counts as 0); in order. std::out_of_range past cell 254.
    std::vector<bank_location> changed_location_cells(const base_memory_bank& edited, const bank_location& at) const
    {
        std::vector<bank_location> out;
        const bank_location field = at.cell == 0xFF ? bank_location{at.bank, 0, 255} : at;
        for (unsigned i = 0; i < field.size; ++i) {
            const bank_location c = field.get_cell(i);
            const optional_byte mine = cells[c.cell];
            if (mine.has_value() && mine.value() == edited.cells[c.cell].value_or(0)) continue;
            out.push_back(c);
        }
        return out;
    }
    // An image holding only the cells of other that differ from this one
    // (present here and not there or the other way round, or another value).
    base_memory_bank changed_cells(const base_memory_bank& other) const
    {
        base_memory_bank out(other.bank_number());
        for (size_t i = 0; i < memory_bank_cells; ++i)
            if (cells[i] != other.cells[i]) out.cells[i] = other.cells[i];
        return out;
    }
    using DALIDataArray::merge_present_cells;
    // Copies every present cell of other into this image.
    void merge_present_cells(const base_memory_bank& other)
    {
        for (size_t i = 0; i < memory_bank_cells; ++i)
            if (other.cells[i].has_value()) cells[i] = other.cells[i];
    }

private:
    void store(unsigned index, uint8_t value)
    {
        if (index < memory_bank_cells) cells[index] = value;
    }
    void store_be(unsigned offset, uint64_t value, unsigned width)
    {
        for (unsigned i = 0; i < width; ++i) store(offset + i, static_cast<uint8_t>(value >> (8 * (width - 1 - i))));
    }
    // Near the end of the bank the most significant bytes are the ones left out.
    void store_be_low(unsigned offset, uint64_t value, unsigned width)
    {
        if (offset >= memory_bank_cells) return;
        store_be(offset, value, std::min<unsigned>(width, static_cast<unsigned>(memory_bank_cells - offset)));
    }
    void store_le(unsigned offset, uint64_t value, unsigned width)
    {
        for (unsigned i = 0; i < width; ++i) store(offset + i, static_cast<uint8_t>(value >> (8 * i)));
    }
    static bank_location sized(bank_location at, uint8_t size)
    {
        at.size = size;
        return at;
    }
    uint64_t read_be(const bank_location& at, uint64_t fallback) const
    {
        uint64_t v = 0;
        for (unsigned i = 0; i < at.size; ++i) {
            const optional_byte& c = cells.at(at.get_cell(i).cell);
            if (!c.has_value()) return fallback;
            v = v << 8 | c.value();
        }
        return at.size == 0 ? fallback : v;
    }
    uint64_t read_le(const bank_location& at, uint64_t fallback) const
    {
        uint64_t v = 0;
        for (unsigned i = 0; i < at.size; ++i) {
            const optional_byte& c = cells.at(at.get_cell(i).cell);
            if (!c.has_value()) return fallback;
            v |= uint64_t{c.value()} << (8 * i);
        }
        return at.size == 0 ? fallback : v;
    }
};

// Banks of DALI-1 control gear.
class DALIMemoryBank : public base_memory_bank {
public:
    using base_memory_bank::base_memory_bank;
};

// Banks of DALI-2 gear and control devices.
class DALI2MemoryBank : public base_memory_bank {
public:
    DALI2MemoryBank() = default;
    explicit DALI2MemoryBank(unsigned bank_number) : base_memory_bank(static_cast<uint8_t>(bank_number & 0xFF)) {}
    // A bank whose cells from 0 on are the expansion of initialisation
    // words: bit 9 clear, one cell (bit 8 present, bits 0..7 the value);
    // bit 9 set, a run of word >> 10 cells, all present with the value when
    // bit 8 is set, all empty otherwise. The remaining cells are empty.
    // std::runtime_error "Too many values in memory bank" before any cell
    // is written when the words give more than 255 cells.
    DALI2MemoryBank(uint8_t bank_number, std::span<const uint16_t> words) : DALI2MemoryBank(bank_number)
    {
        size_t count = 0;
        for (uint16_t w : words) count += (w & 0x200) ? (w >> 10) : 1;
        if (count > memory_bank_cells) throw std::runtime_error("Too many values in memory bank");
        size_t at = 0;
        for (uint16_t w : words) {
            const size_t run = (w & 0x200) ? (w >> 10) : 1;
            for (size_t k = 0; k < run; ++k, ++at)
                if (w & 0x100) (*this)[at] = static_cast<uint8_t>(w & 0xFF);
        }
    }
};

// Merges the edits of a bank image into the bank it was taken from: cells
// present in snapshot and absent in edited lose their present bit in target
// (the value byte stays), cells that edited holds with another value or
// newly are copied; cells changed in target since the snapshot and not
// touched in edited keep their new value.
inline void commit_bank_edits(const base_memory_bank& snapshot, const base_memory_bank& edited, base_memory_bank& target)
{
    for (size_t c = 0; c < memory_bank_cells; ++c)
        if (snapshot[c].has_value() && !edited[c].has_value())
            target[c] = optional_byte::from_word(static_cast<uint16_t>(target[c].word() & 0xFF));
    target.merge_present_cells(snapshot.changed_cells(edited));
}

// A 64-bit set with the listed bit numbers set; numbers outside 0..63 are
// left out (option masks of the command panels, bank bit masks).
inline std::bitset<64> bitset64_from_indexes(std::span<const int> indexes)
{
    std::bitset<64> bits;
    for (const int i : indexes)
        if (i >= 0 && i < 64) bits.set(static_cast<size_t>(i));
    return bits;
}
inline std::bitset<64> bitset64_from_indexes(std::initializer_list<int> indexes)
{
    return bitset64_from_indexes(std::span<const int>(indexes.begin(), indexes.size()));
}
