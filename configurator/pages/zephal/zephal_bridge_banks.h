#pragma once
// Typed views of the wireless bridge's memory banks (types 441 and 453):
// mode and radio settings (bank 7), found devices (4), paired devices (5),
// slave binding (6) and the per-slave forwarding filters (10..29). The
// classes add accessors only; every multi-byte value is little-endian, a
// value is there only when all its cells are, and nothing is stored past
// cell 254.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/memory_bank.h"

class BaseDeviceSettings;

inline std::optional<uint8_t> optional_cell(const optional_byte& cell)
{
    return cell.has_value() ? std::optional<uint8_t>(cell.value()) : std::nullopt;
}
class CDALIDevice;

// One radio device of a found-devices or pairing list.
struct found_device {
    static constexpr int32_t no_version = INT32_MIN;
    uint32_t serial = 0;
    uint8_t type_code = 0;
    int8_t signal = 0;
    int32_t version = no_version;  // major << 16 | minor << 8 | patch
    bool operator==(const found_device&) const = default;
};

namespace zephal_banks {
inline constexpr uint8_t found = 4;
inline constexpr uint8_t pairing = 5;
inline constexpr uint8_t slave_info = 6;
inline constexpr uint8_t mode = 7;
inline constexpr uint8_t statistics = 8;
inline constexpr uint8_t versions = 9;
inline constexpr uint8_t first_filter = 10;
inline constexpr unsigned max_entries = 20;
inline constexpr uint32_t europe_frequency = 868950000;
inline constexpr uint32_t america_frequency = 918500000;
}  // namespace zephal_banks

// Shared copy forms of the typed banks.
#define ZEPHAL_TYPED_BANK(name)                                                   \
    name() = default;                                                             \
    explicit name(const DALIDataArray<memory_bank_cells>& cells)                  \
    {                                                                             \
        static_cast<DALIDataArray<memory_bank_cells>&>(*this) = cells;            \
    }                                                                             \
    explicit name(const DALI2MemoryBank& bank) : DALI2MemoryBank(bank) {}        \
    name(const name&) = default;                                                  \
    name& operator=(const name&) = default;                                       \
    name& operator=(const DALI2MemoryBank& bank)                                  \
    {                                                                             \
        DALI2MemoryBank::operator=(bank);                                         \
        return *this;                                                             \
    }                                                                             \
    name& operator=(const DALIDataArray<memory_bank_cells>& cells)                \
    {                                                                             \
        static_cast<DALIDataArray<memory_bank_cells>&>(*this) = cells;            \
        return *this;                                                             \
    }

class Zephal2Bridge_mode_bank : public DALI2MemoryBank {
public:
    ZEPHAL_TYPED_BANK(Zephal2Bridge_mode_bank)
    bool has_mode() const { return cells[3].has_value(); }
    bool is_master() const { return cells[3] == uint8_t{1}; }
    bool is_slave() const { return cells[3] == uint8_t{0}; }
    void set_master() { set_mode(1); }
    void set_slave() { set_mode(0); }
    void set_mode(uint8_t mode) { cells[3] = mode; }
    // Cell 5: 1 long range off, 0 on.
    std::optional<uint8_t> get_range_switch() const { return optional_cell(cells[5]); }
    void set_range_switch(uint8_t value) { cells[5] = value; }
    // Cells 7..10, the LoRa frequency in Hz.
    std::optional<uint32_t> get_frequency() const;
    void set_frequency(uint32_t hz) { put_u32_le_at({mode_bank_number, 7, 4}, hz); }

private:
    static constexpr uint8_t mode_bank_number = 7;
};

// Found devices (bank 4); the pairing bank shares the layout.
class Zephal2Bridge_found_devices_bank : public DALI2MemoryBank {
public:
    ZEPHAL_TYPED_BANK(Zephal2Bridge_found_devices_bank)
    bool has_count() const { return cells[3].has_value(); }
    std::optional<uint8_t> get_count() const { return optional_cell(cells[3]); }
    // False above index 19; else whether all six cells of the entry are there.
    bool has_entry(unsigned index) const;
    // The entry (absent cells read 0); an empty record beyond index 19 and
    // beyond what the last accessible location (cell 0) can hold. Without
    // cell 0 only the 20 entries limit.
    found_device get_entry(unsigned index) const;
};

class Zephal2Bridge_pairing_devices_bank : public DALI2MemoryBank {
public:
    ZEPHAL_TYPED_BANK(Zephal2Bridge_pairing_devices_bank)
    bool has_count() const { return cells[3].has_value(); }
    std::optional<uint8_t> get_count() const { return optional_cell(cells[3]); }
    void clear() { cells[3] = 0; }
    // Appends serial and type code when the count is there and below 20.
    bool add_entry(const found_device& device);
    // Whether all six cells of the entry are there, for any index.
    bool has_entry(unsigned index) const;
    found_device get_entry(unsigned index) const;
};

class Zephal2Bridge_slave_info_bank : public DALI2MemoryBank {
public:
    ZEPHAL_TYPED_BANK(Zephal2Bridge_slave_info_bank)
    bool has_bound_flag() const { return cells[3].has_value(); }
    std::optional<uint8_t> get_bound_flag() const { return optional_cell(cells[3]); }
    void clear_bound_flag() { cells[3] = 0; }
    bool has_master_serial() const { return has_values(4, 4); }
    uint32_t get_master_serial() const { return DALIDataArray::get_u32(4); }
};

class Zephal2Bridge_slave_filter_bank : public DALI2MemoryBank {
public:
    ZEPHAL_TYPED_BANK(Zephal2Bridge_slave_filter_bank)
    std::optional<uint64_t> get_device_address_mask() const { return value(3, 8); }
    void set_device_address_mask(uint64_t mask) { put(3, mask, 8); }
    std::optional<uint64_t> get_gear_address_mask() const { return value(11, 8); }
    void set_gear_address_mask(uint64_t mask) { put(11, mask, 8); }
    std::optional<uint32_t> get_device_group_mask() const;
    void set_device_group_mask(uint32_t mask) { put(19, mask, 4); }
    std::optional<uint16_t> get_gear_group_mask() const;
    void set_gear_group_mask(uint16_t mask) { put(23, mask, 2); }
    // Sets or clears one address bit of the control-device (cells 3..10) or
    // gear mask (11..18); false above 63 or with a cell of the mask missing.
    bool set_address_bit(unsigned address, bool on, bool control_device);

private:
    std::optional<uint64_t> value(unsigned first, unsigned width) const;
    void put(unsigned first, uint64_t value, unsigned width);
};

#undef ZEPHAL_TYPED_BANK

// The model name of a radio device type code, by the bridge's table (type
// 453 has its own); "Unbekannt" or "Unknown" for a code not listed.
std::wstring get_radio_type_name(const CDALIDevice& device, uint8_t type_code);
// The paired devices of bridge settings (at most 20); empty for other
// settings or without bank 5.
std::vector<found_device> get_paired_devices(const BaseDeviceSettings* settings);
// The index in the master's pairing list of a type-441 slave bridge (by its
// serial number); empty for any other device.
std::optional<uint8_t> find_paired_index(const BaseDeviceSettings* master, const CDALIDevice& device);
// The filter bank of pairing index 0..19; std::invalid_argument "invalid
// filter bank number!" for any other index.
uint8_t slave_filter_bank_number(unsigned index);
// Paired slave i's received count and the reference count (cell 17) from a
// statistics bank (type 453); empty without the header or the record.
struct slave_signal_counts_t {
    uint32_t count = 0;
    uint32_t reference = 0;
};
std::optional<slave_signal_counts_t> slave_signal_counts(const base_memory_bank& statistics, unsigned index);
// The signal strength of paired slave i from a statistics bank (type 453),
// in percent; empty without the header, the record or a reference count.
std::optional<unsigned> slave_signal_percent(const base_memory_bank& statistics, unsigned index);
// The same share unrounded (count x 100 / reference), for the "{:.0f}%" text.
std::optional<double> slave_signal_share(const base_memory_bank& statistics, unsigned index);
// The firmware version of found device j from a versions bank (type 453).
int32_t found_device_version(const base_memory_bank& versions, unsigned index);
