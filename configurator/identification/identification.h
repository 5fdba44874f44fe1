#pragma once
// Reading who a device is (DALI version, GTIN, firmware, identification
// number and the maker's production data) into the identity fields of its
// node, and the numbered parameter tables of Korrel devices.
//
// The routines are members of CDALIDevice (declared with the node); this
// header holds what they need besides the node: the Korrel table types and
// the answers of libraries that are built above this one (settings images,
// the addressing helpers' Korrel table reader, the maker's article rows).

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/dali_device.h"
#include "configurator/model/memory_bank.h"

// The identification table of a Korrel device: one cell per entry.
class KorrelParameterTable : public DALIDataArray<255> {
public:
    KorrelParameterTable() = default;
    explicit KorrelParameterTable(uint8_t table) : table_number(table) {}
    // A table preset with its defaults: the first `count` cells (count taken
    // as a byte) hold the default bytes, the entry count is `count`.
    KorrelParameterTable(uint8_t table, const std::vector<uint8_t>& defaults, int count) : table_number(table)
    {
        const size_t n = std::min<size_t>({static_cast<uint8_t>(count), defaults.size(), size_t{255}});
        for (size_t i = 0; i < n; ++i) (*this)[i] = defaults[i];
        entry_count = static_cast<uint8_t>(count);
    }

    uint8_t table_number = 0;
    // Entries the device reported for the table; 0: not known.
    int32_t entry_count = 0;
};

// A range of entries of one Korrel parameter table. Entry n's value is kept
// at values[n]; the list covers entries first .. first + count - 1 (entry
// numbers are bytes, so a range is cut at 255).
struct korrel_parameter_list {
    int32_t table = 0;
    int32_t first = 0;
    int32_t count = -1;  // -1: ask the device how many entries it has
    std::array<int32_t, 256> values{};
};

// Group bits of the Korrel identification table read.
namespace korrel_group {
inline constexpr int serial = 0x1;
inline constexpr int production = 0x2;
inline constexpr int article_number = 0x4;
inline constexpr int article_suffix = 0x8;
inline constexpr int build = 0x10;
inline constexpr int pairing_number = 0x20;
inline constexpr int suffix_tail = 0x40;
inline constexpr int success = 0x100;
}  // namespace korrel_group

// A maker's article row: (class, type, article number, suffix or empty) gives
// the Korrel device's extended type and, for most rows, its OEM word.
struct korrel_extype_row {
    int device_class = 0;
    int type = 0;
    int32_t article_number = 0;
    std::string suffix;             // empty: any suffix
    int32_t extype = 0;
    std::optional<int32_t> oem_code;
};

struct identification_services {
    // The bank-0 image of the device's settings, null when the settings have
    // none. Throws std::runtime_error("memory bank adapter: bank not
    // available") when the settings class has the adapter but no bank.
    std::function<base_memory_bank*(CDALIDevice&)> settings_bank0;
    // Reads the identification table of a Korrel device; the group mask with
    // korrel_group::success on success. Unset: no Korrel device is read.
    std::function<int(CDALIDevice&, KorrelParameterTable&)> read_korrel_identification_table;
    // The maker's Korrel articles; a device that no row names gets extended
    // type 0.
    std::vector<korrel_extype_row> korrel_extype_rows;
};
identification_services& identification_hooks();

// Address byte (command form) of a Korrel frame for an address mode and
// address: short 2a+1 (0xFF above 63), group 0x81 + 2g (groups 0..15),
// broadcast 0xFF, broadcast unaddressed 0xFD, otherwise the byte given with
// its lowest bit set. Empty when the result addresses no device (the frame
// is then sent invalid and answered -100).
std::optional<uint8_t> korrel_address_byte(int address_mode, int address);

// The part count of a DALI-2 dimmer whose bank 0 reports none, from its
// product code; 0 when the code names none.
int dali2_dimmer_part_count_of_product(uint8_t product_code);
