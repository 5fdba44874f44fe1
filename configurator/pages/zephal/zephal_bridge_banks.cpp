/*
 * Decodes and edits the memory banks in which a Zephal-2 bridge holds the devices it found or
 * paired, its slave filters, signal statistics and versions. The found and pairing lists share one
 * six-cell record, read by entry_of. A slave's place in its master's pairing list, from
 * find_paired_index, is the kind of index slave_filter_bank_number turns into a filter bank. Cells
 * may be absent, so most readers return an empty optional instead of a made-up value.
 */
#include "configurator/pages/zephal/zephal_bridge_banks.h"

#include <stdexcept>

#include "configurator/io/control/input_family_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/profile/profile_settings.h"

using namespace zephal_banks;

namespace {

constexpr unsigned entry_size = 6;

// A record holds the serial in four cells, lowest byte first, then the type code and a signed
// signal value. Index 2 starts at cell 4 + 12 = 16; the cells 78 56 34 12 (hex) give serial
// 0x12345678, and a signal cell of 0xC4 reads as -60. Absent cells count as 0, so has_entry is
// what tells a missing record from a zero one. Callers bound the index.
found_device entry_of(const base_memory_bank& bank, unsigned index)
{
    const unsigned first = 4 + entry_size * index;
    found_device d;
    uint32_t serial = 0;
    for (unsigned i = 0; i < 4; ++i) serial |= uint32_t{bank[first + i].value_or(0)} << (8 * i);
    d.serial = serial;
    d.type_code = bank[first + 4].value_or(0);
    d.signal = static_cast<int8_t>(bank[first + 5].value_or(0));
    return d;
}


const Zephal2Bridge_DeviceSettings* bridge_settings(const BaseDeviceSettings* s)
{
    return dynamic_cast<const Zephal2Bridge_DeviceSettings*>(s);
}

}  // namespace

std::optional<uint32_t> Zephal2Bridge_mode_bank::get_frequency() const
{
    if (!has_values(7, 4)) return std::nullopt;
    return DALIDataArray::get_u32(7);
}

bool Zephal2Bridge_found_devices_bank::has_entry(unsigned index) const
{
    return index < max_entries && has_values(4 + entry_size * index, entry_size);
}

found_device Zephal2Bridge_found_devices_bank::get_entry(unsigned index) const
{
    if (index >= max_entries) return {};
    // The last accessible location bounds the list; a bank that names none
    // is bounded by the 20 entries alone.
    if (cells[0].has_value()) {
        const unsigned last = cells[0].value();
        // The first record fills cells 4 to 9, so a last location of 9 gives room for (9 - 3) / 6
        // = 1 record and 8 for none: a record cut short does not count. Values below 3 are handled
        // apart because the unsigned subtraction would wrap to a huge number.
        const unsigned room = last < 3 ? 0 : (last - 3) / entry_size;
        if (index >= room) return {};
    }
    return entry_of(*this, index);
}

bool Zephal2Bridge_pairing_devices_bank::add_entry(const found_device& device)
{
    // Without a count the end of the list is unknown, so nothing is written. With a count of 2 the
    // serial goes to cells 16 to 19, the type code to cell 20, and the count in cell 3 becomes 3.
    const std::optional<uint8_t> count = get_count();
    if (!count || *count >= max_entries) return false;
    const unsigned first = 4 + entry_size * *count;
    put_u32_le_at({pairing, static_cast<uint8_t>(first), 4}, device.serial);
    cells[first + 4] = device.type_code;
    cells[3] = static_cast<uint8_t>(*count + 1);
    return true;
}

bool Zephal2Bridge_pairing_devices_bank::has_entry(unsigned index) const
{
    // Only the cells decide: an entry whose cells would run past 254 is absent.
    return has_values(4 + entry_size * index, entry_size);
}

found_device Zephal2Bridge_pairing_devices_bank::get_entry(unsigned index) const
{
    if (index >= max_entries) return {};
    return entry_of(*this, index);
}

std::optional<uint32_t> Zephal2Bridge_slave_filter_bank::get_device_group_mask() const
{
    const auto v = value(19, 4);
    return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

std::optional<uint16_t> Zephal2Bridge_slave_filter_bank::get_gear_group_mask() const
{
    const auto v = value(23, 2);
    return v ? std::optional<uint16_t>(static_cast<uint16_t>(*v)) : std::nullopt;
}

// Changes one bit in a 64-bit address mask, which starts at cell 3 for control devices and at cell
// 11 otherwise. Address 10 of a control device is bit 2 of cell 4. If any of the eight cells is
// absent the mask is left alone and false is returned, since the other addresses' bits are not
// known.
bool Zephal2Bridge_slave_filter_bank::set_address_bit(unsigned address, bool on, bool control_device)
{
    if (address > 63) return false;
    const unsigned first = control_device ? 3 : 11;
    const std::optional<uint64_t> mask = value(first, 8);
    if (!mask) return false;
    // The 64-bit one is needed: shifting a plain int by 32 or more is undefined, and addresses go
    // up to 63.
    const uint64_t bit = uint64_t{1} << address;
    put(first, on ? (*mask | bit) : (*mask & ~bit), 8);
    return true;
}

std::optional<uint64_t> Zephal2Bridge_slave_filter_bank::value(unsigned first, unsigned width) const
{
    if (!has_values(first, width)) return std::nullopt;
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint64_t{cells[first + i].value()} << (8 * i);
    return v;
}

void Zephal2Bridge_slave_filter_bank::put(unsigned first, uint64_t value, unsigned width)
{
    // Writes the lowest byte first, the order value() reads, and stops at the bank's last cell.
    for (unsigned i = 0; i < width && first + i <= last_memory_bank_cell; ++i)
        cells[first + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The meaning of a type code depends on the bridge that reports it: code 1 has a name only for a
// type 453 bridge, and codes such as 101 only for the others. Codes without a name give the word
// for unknown in the program's language.
std::wstring get_radio_type_name(const CDALIDevice& device, uint8_t type_code)
{
    const std::wstring bridge = page_text(1567, L"Zephal-2 Bridge");
    const std::wstring bridge_ps = page_text(1665, L"Zephal-2 Bridge mit Netzteil");
    if (device.is_type_453_bridge()) {
        if (type_code == 0) return bridge;
        if (type_code == 1) return bridge_ps;
    } else {
        switch (type_code) {
        case 0:
        case 147: return bridge;
        case 101: return page_text(1870, L"Zephal-2 LED-Dimmer 1 Kanal CC");
        case 102: return page_text(1872, L"Zephal-2 LED-Dimmer 2 Kanäle CC");
        case 103: return page_text(1873, L"Zephal-2 LED-Dimmer 3 Kanäle CC");
        case 104: return page_text(1874, L"Zephal-2 LED-Dimmer 4 Kanäle CC");
        case 118:
        case 148: return bridge_ps;
        case 154: return page_text(1871, L"Zephal-2 Slave Bridge mit 24 V Netzteil");
        case 161: return page_text(10023, L"Zephal BT5 radio module");
        default: break;
        }
    }
    return settings().language_id == 0 ? L"Unbekannt" : L"Unknown";
}

std::vector<found_device> get_paired_devices(const BaseDeviceSettings* settings)
{
    const Zephal2Bridge_DeviceSettings* s = bridge_settings(settings);
    if (!s || !s->has_memory_bank(pairing)) return {};
    // The bank's presence is checked just above, so it is read directly; an
    // adapter over it would give the same cells.
    const Zephal2Bridge_pairing_devices_bank bank(s->find_bank(pairing));
    // The count comes from the device: a count above the list's 20 places
    // would give empty records whose index has no filter bank on a slave
    // (the filter update would fail on it), so it is bounded by the list.
    const unsigned count = std::min<unsigned>(bank.get_count().value_or(0), max_entries);
    std::vector<found_device> out;
    for (unsigned i = 0; i < count; ++i) out.push_back(bank.get_entry(i));
    return out;
}

// Takes the master's settings and the slave as device. The first record with the slave's serial
// wins, and its index is below max_entries because get_paired_devices bounds the list.
std::optional<uint8_t> find_paired_index(const BaseDeviceSettings* master, const CDALIDevice& device)
{
    if (!device.is_type_441_bridge() || !device.is_slave_bridge()) return std::nullopt;
    const std::vector<found_device> paired = get_paired_devices(master);
    for (size_t i = 0; i < paired.size(); ++i)
        if (paired[i].serial == device.ident_low) return static_cast<uint8_t>(i);
    return std::nullopt;
}

uint8_t slave_filter_bank_number(unsigned index)
{
    if (index >= max_entries) throw std::invalid_argument("invalid filter bank number!");
    return static_cast<uint8_t>(first_filter + index);
}

std::optional<slave_signal_counts_t> slave_signal_counts(const base_memory_bank& statistics, unsigned index)
{
    if (!statistics.has_values(13, 8)) return std::nullopt;
    // Counters lie ten cells apart, so index 3 reads cells 53 to 56; the reference in cells 17 to
    // 20 is shared by all indexes.
    const unsigned first = 23 + 10 * index;
    if (first + 4 > memory_bank_cells || !statistics.has_values(first, 4)) return std::nullopt;
    return slave_signal_counts_t{statistics.DALIDataArray::get_u32(first), statistics.DALIDataArray::get_u32(17)};
}

std::optional<double> slave_signal_share(const base_memory_bank& statistics, unsigned index)
{
    const std::optional<slave_signal_counts_t> c = slave_signal_counts(statistics, index);
    // A reference of 0 gives no share, which avoids a division by zero.
    if (!c || c->reference == 0) return std::nullopt;
    return static_cast<double>(c->count) * 100.0 / c->reference;
}

std::optional<unsigned> slave_signal_percent(const base_memory_bank& statistics, unsigned index)
{
    const std::optional<slave_signal_counts_t> c = slave_signal_counts(statistics, index);
    if (!c || c->reference == 0) return std::nullopt;
    // Rounds down, so 2 of 3 gives 66 where slave_signal_share gives 66.67. The product is formed
    // in 64 bits because a count above 42949672 times 100 no longer fits 32.
    return static_cast<unsigned>(uint64_t{c->count} * 100 / c->reference);
}

int32_t found_device_version(const base_memory_bank& versions, unsigned index)
{
    const unsigned first = 4 + entry_size * index;
    if (first + 3 > memory_bank_cells || !versions.has_values(first, 3)) return found_device::no_version;
    // Unlike the serials, the version has its highest byte first: the cells 1, 2, 3 give 0x010203.
    // Index 1 reads cells 10 to 12.
    return int32_t{versions[first].value()} << 16 | int32_t{versions[first + 1].value()} << 8 |
           versions[first + 2].value();
}
