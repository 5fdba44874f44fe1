#pragma once
// Parameter images whose cells may be empty: a cell holds a byte when it was
// read from the device or set by the user, and is empty when it never was or
// the device does not implement it. An empty cell reads as absent, never 0.
//
// Network-file records (little-endian, embedded wherever an image is stored):
//   validity_flags<N>:  int32 version 2 | uint32 byte count n (0..ceil(N/8),
//                       trailing zero bytes not written) | n bytes, byte k
//                       holding bits 8k..8k+7, least significant first
//   DALIDataArray<N>:   int32 version 1 | uint32 id | validity_flags<N> of the
//                       present cells | one byte per present cell, ascending
// A newer version or a byte count beyond ceil(N/8) raises
// CUserException(file_newer_version_text_id); a truncated record raises the
// archive's end-of-file error. A failed read leaves the object unchanged.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/archive/archive.h"

// One cell: stored as a word whose low byte is the value and whose bit 8 is
// set when the value is present.
class optional_byte {
public:
    constexpr optional_byte() = default;
    constexpr optional_byte(uint8_t value) : word_(static_cast<uint16_t>(0x100 | value)) {}
    constexpr optional_byte(std::nullopt_t) {}

    constexpr bool has_value() const noexcept { return (word_ & 0x100) != 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // std::bad_optional_access when empty.
    uint8_t value() const
    {
        if (!has_value()) throw std::bad_optional_access();
        return static_cast<uint8_t>(word_);
    }
    constexpr uint8_t value_or(uint8_t fallback) const noexcept
    {
        return has_value() ? static_cast<uint8_t>(word_) : fallback;
    }
    constexpr void reset() noexcept { word_ = 0; }
    constexpr uint16_t word() const noexcept { return word_; }
    static constexpr optional_byte from_word(uint16_t word)
    {
        optional_byte b;
        b.word_ = static_cast<uint16_t>(word & 0x1FF);
        return b;
    }
    constexpr bool operator==(const optional_byte&) const = default;

private:
    uint16_t word_ = 0;
};

template <size_t N>
class validity_flags : public std::bitset<N> {
public:
    static constexpr int32_t archive_version = 2;
    static constexpr size_t max_bytes = (N + 7) / 8;

    validity_flags() = default;
    validity_flags(const std::bitset<N>& bits) : std::bitset<N>(bits) {}
    virtual ~validity_flags() = default;

    virtual void Serialize(platform::CArchive& ar)
    {
        if (ar.IsStoring()) {
            uint8_t bytes[max_bytes] = {};
            size_t n = 0;
            for (size_t i = 0; i < N; ++i) {
                if (this->test(i)) {
                    bytes[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
                    n = i / 8 + 1;
                }
            }
            ar.write_i32(archive_version);
            ar.write_u32(static_cast<uint32_t>(n));
            ar.Write(bytes, n);
            return;
        }
        if (ar.read_i32() > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
        const uint32_t n = ar.read_u32();
        if (n > max_bytes) throw platform::CUserException(platform::file_newer_version_text_id);
        uint8_t bytes[max_bytes] = {};
        ar.Read(bytes, n);
        std::bitset<N> bits;
        for (size_t i = 0; i < size_t{n} * 8; ++i) {
            if (!(bytes[i / 8] >> (i % 8) & 1)) continue;
            if (i >= N) throw std::out_of_range("invalid bitset position");
            bits.set(i);
        }
        static_cast<std::bitset<N>&>(*this) = bits;
    }

    // Sets count bits from first on; bits from N on are skipped.
    void set_bit_range(size_t first, size_t count)
    {
        for (size_t i = first; i < N && i - first < count; ++i) this->set(i);
    }

    // Sets bit i for every bit i (0..31) of the mask; the other bits stay.
    void set_bits_from_mask(uint32_t mask)
    {
        for (unsigned i : mask_bit_indices(mask)) set_checked(i, true);
    }

    // Clears bit i for every bit i (0..31) of the mask; the other bits stay.
    void clear_bits_from_mask(uint32_t mask)
    {
        for (unsigned i : mask_bit_indices(mask)) set_checked(i, false);
    }

    // Every bit (0..31) of the mask is set; a mask of 0 gives true.
    bool test_all(const uint32_t& mask) const
    {
        for (size_t i = 0; i < 32; ++i)
            if ((mask >> i & 1) && (i >= N || !this->test(i))) return false;
        return true;
    }

    std::vector<unsigned> get_set_bit_indices() const
    {
        std::vector<unsigned> out;
        for (size_t i = 0; i < N; ++i)
            if (this->test(i)) out.push_back(static_cast<unsigned>(i));
        return out;
    }

private:
    // The indices of a 32-bit mask's set bits, lowest first.
    static std::vector<unsigned> mask_bit_indices(uint32_t mask)
    {
        return validity_flags<32>(std::bitset<32>(mask)).get_set_bit_indices();
    }

    // A position outside the set is refused rather than ignored, the same
    // refusal a stored flag set past the end gets when it is loaded.
    void set_checked(size_t i, bool on)
    {
        if (i >= N) throw std::out_of_range("invalid bitset position");
        this->set(i, on);
    }
};

// Whether every bit (0..31) of the mask is set in the flags; a mask of 0 is.
template <size_t N>
bool check_validity_mask(const validity_flags<N>& flags, uint32_t mask)
{
    return flags.test_all(mask);
}

template <size_t N>
class DALIDataArray {
public:
    static constexpr int32_t archive_version = 1;
    static constexpr size_t size() { return N; }

    DALIDataArray() = default;
    explicit DALIDataArray(uint32_t image_id) : id(image_id) {}
    DALIDataArray(const DALIDataArray&) = default;
    DALIDataArray& operator=(const DALIDataArray&) = default;
    virtual ~DALIDataArray() = default;

    // Cells by index; std::out_of_range beyond N - 1.
    optional_byte& operator[](size_t index) { return cells.at(index); }
    const optional_byte& operator[](size_t index) const { return cells.at(index); }

    // count 1: the cell is present; count >= 2: every cell of the range is and
    // the range ends inside the image; count 0: true when first <= N.
    bool has_values(size_t first, size_t count) const noexcept
    {
        if (first > N || count > N - first) return false;
        for (size_t i = first; i < first + count; ++i)
            if (!cells[i].has_value()) return false;
        return true;
    }

    // Empties count cells from first, in order; returns the index after the
    // last one. std::out_of_range when the range runs past the image, after
    // the cells inside it were emptied.
    size_t invalidate_range(size_t first, size_t count)
    {
        size_t i = first;
        for (; i < first + count; ++i) cells.at(i).reset();
        return i;
    }

    // Copies the present cells first .. first + count - 1 of other into this
    // image; absent cells of other leave this image's cells as they are, and
    // cells from N on are skipped.
    void merge_present_cells(const DALIDataArray& other, size_t first, size_t count)
    {
        for (size_t i = first; i < N && i - first < count; ++i)
            if (other.cells[i].has_value()) cells[i] = other.cells[i];
    }

    // Values of cells first .. min(first + count, N) - 1; absent cells give 0.
    std::vector<uint8_t> get_cells(size_t first, size_t count) const
    {
        std::vector<uint8_t> out;
        const size_t end = first + count < first ? N : std::min(first + count, N);
        for (size_t i = first; i < end; ++i) out.push_back(cells[i].value_or(0));
        return out;
    }
    // Little-endian value of cells index .. index + 3 (cell index the least
    // significant); absent cells and cells from N on read as 0.
    uint32_t get_u32(size_t index) const
    {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            if (index + i < N) v |= uint32_t{cells[index + i].value_or(0)} << (8 * i);
        return v;
    }
    // The 81 bytes into cells start .. start + 80, each present; cells from
    // N on are skipped (the simulated devices' instance images).
    void set_cells(const std::array<uint8_t, 81>& bytes, size_t start)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            if (start + i < N) cells[start + i] = bytes[i];
    }
    // Stores the four bytes little-endian and marks them present; cells from
    // N on are skipped.
    void set_u32(size_t index, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            if (index + i < N) cells[index + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void set_byte(size_t index, uint8_t value)
    {
        if (index < N) cells[index] = value;
    }
    // Cells first .. min(first + count, N) - 1 hold the value and are
    // present; nothing happens from first = N on or for count 0.
    void fill_cells(size_t first, uint8_t value, size_t count)
    {
        if (first >= N || count == 0) return;
        const size_t end = count > N - first ? N : first + count;
        for (size_t i = first; i < end; ++i) cells[i] = value;
    }
    // Stores bytes[0 .. count - 1] into cells start .. and marks them
    // present, stopping before cell N; returns the index after the last cell
    // written (start when none was).
    size_t set_bytes(const uint8_t* bytes, size_t count, size_t start)
    {
        size_t i = start;
        for (size_t k = 0; k < count && i < N; ++k, ++i) cells[i] = bytes[k];
        return i;
    }
    // The same for a span of bytes: cells start, start + 1, ... (each
    // present), stopping before cell N; the index after the last cell stored.
    unsigned set_bytes_span(const std::span<const uint8_t>& bytes, unsigned start)
    {
        return static_cast<unsigned>(set_bytes(bytes.data(), bytes.size(), start));
    }
    // The cell's value when the index lies inside the image and the cell is
    // present; else the fallback.
    uint8_t cell_or(size_t index, uint8_t fallback) const noexcept
    {
        return index < N ? cells[index].value_or(fallback) : fallback;
    }
    // Big-endian value of cells index (high byte) and index + 1; an absent
    // cell or one from N on reads as 0.
    uint16_t get_u16_be(size_t index) const
    {
        const auto at = [&](size_t i) -> unsigned { return i < N ? cells[i].value_or(0) : 0u; };
        return static_cast<uint16_t>(at(index) << 8 | at(index + 1));
    }

    // Little-endian value of cells index (low byte) and index + 1 (high
    // byte); an absent cell or one from N on reads as 0.
    uint16_t read_uint16_le(size_t index) const
    {
        const auto at = [&](size_t i) -> unsigned { return i < N ? cells[i].value_or(0) : 0u; };
        return static_cast<uint16_t>(at(index) | at(index + 1) << 8);
    }
    // Big-endian value of cells index .. index + 3 (cell index the most
    // significant); absent cells and cells from N on read as 0.
    uint32_t read_uint32(size_t index) const
    {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | (index + i < N ? cells[index + i].value_or(0) : 0u);
        return v;
    }
    // Stores the value big-endian into cells index and index + 1, each
    // present; cells from N on are skipped.
    void write_uint16(size_t index, uint16_t value)
    {
        set_byte(index, static_cast<uint8_t>(value >> 8));
        set_byte(index + 1, static_cast<uint8_t>(value));
    }
    // The bytes into cells start, start + 1, ... (each present), dropping
    // those that would land from N on; min(start + size, N), or start when
    // start is N or more.
    unsigned set_bytes_from_vector(const std::vector<uint8_t>& bytes, unsigned start)
    {
        return static_cast<unsigned>(set_bytes(bytes.data(), bytes.size(), start));
    }
    // First fit of count consecutive absent cells from start on, ending at
    // cell N - 2 at the latest (start + count at most N - 1); start becomes
    // the first cell of the run. A count of 0 fits where start is.
    bool find_free_run(unsigned& start, unsigned count) const
    {
        if (count == 0) return true;
        for (size_t c = start; c + count <= N - 1; ++c) {
            size_t k = 0;
            while (k < count && !cells[c + k].has_value()) ++k;
            if (k == count) {
                start = static_cast<unsigned>(c);
                return true;
            }
        }
        return false;
    }

    void clear() noexcept
    {
        for (auto& c : cells) c.reset();
    }

    validity_flags<N> present_cells() const
    {
        validity_flags<N> bits;
        for (size_t i = 0; i < N; ++i)
            if (cells[i].has_value()) bits.set(i);
        return bits;
    }

    virtual void Serialize(platform::CArchive& ar)
    {
        if (ar.IsStoring()) {
            ar.write_i32(archive_version);
            ar.write_u32(id);
            present_cells().Serialize(ar);
            for (const auto& c : cells)
                if (c.has_value()) ar.write_u8(c.value_or(0));
            return;
        }
        if (ar.read_i32() > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
        const uint32_t new_id = ar.read_u32();
        validity_flags<N> present;
        present.Serialize(ar);
        std::array<optional_byte, N> new_cells{};
        for (size_t i = 0; i < N; ++i)
            if (present.test(i)) new_cells[i] = ar.read_u8();
        id = new_id;
        cells = new_cells;
    }

    bool operator==(const DALIDataArray& other) const { return id == other.id && cells == other.cells; }

    uint32_t id = 0;
    std::array<optional_byte, N> cells{};
};
