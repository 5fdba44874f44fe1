/*
 * Finds and edits the custom range, auto-calibration and inverted-PWM settings that DT5 products
 * keep in different memory bank cells. Product type and firmware features choose a location,
 * packed into 16 bits or marked as none, and the read and write helpers then apply it to the
 * settings' banks. Reads through read_cell give an empty value when there is no location or bank,
 * while writers check location and class before they ask for a writable cell. The PWM setting
 * takes a separate route, since its bank, bit and polarity differ between products.
 */
#include "configurator/adapters/dt5_ext_features_adapter.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/model/dali_device.h"

namespace {

constexpr std::array<int32_t, 4> new_generation{439, 455, 483, 485};
constexpr std::array<int32_t, 3> new_generation_with_range{439, 455, 485};
// binary_search needs ascending lists. Only this one is checked here, so new_generation_with_range
// has to be kept in order by hand.
static_assert(std::is_sorted(new_generation.begin(), new_generation.end()));

bool contains(const auto& list, int32_t v) { return std::binary_search(list.begin(), list.end(), v); }

bool split(uint16_t address, uint8_t& bank, uint8_t& cell)
{
    // The marker for no location is refused before unpacking and leaves bank and cell untouched.
    // Otherwise the low byte is the bank and the high byte the cell: 0x0304 is bank 4, cell 3.
    if (address == no_bank_cell) return false;
    bank = static_cast<uint8_t>(address & 0xFF);
    cell = static_cast<uint8_t>(address >> 8);
    return cell < memory_bank_cells;
}

// Sorted by product: the range minimum of the newer products with a table entry.
struct product_cell {
    int32_t product;
    uint8_t cell;
};
constexpr std::array<product_cell, 2> range_min_cells{{{439, 6}, {455, 9}}};
constexpr std::array<product_cell, 2> range_max_cells{{{439, 8}, {455, 11}}};

constexpr uint16_t older_flag = bank_cell_address(4, 3);
// Counted in the little-endian word of cells 3 and 4, so bit 9 is bit 1 of cell 4.
constexpr uint8_t invert_bit_of_word = 9;

// The bank-4 word of cells 3..4 (little-endian) of the older products.
const DALI2MemoryBank& bank4_or_throw(BaseDeviceSettings* s)
{
    const DALI2MemoryBank* b = memory_bank_adapter(4, s).get_existing_settings_bank();
    if (!b) throw std::runtime_error("memory bank adapter: bank missing");
    return *b;
}

}  // namespace

// A null device counts as the older generation.
bool is_new_generation(const CDALIDevice* device) { return device && contains(new_generation, device->type); }

dt5_ext_features_adapter::dt5_ext_features_adapter(BaseDeviceSettings* s, CDALIDevice* d)
    : settings(s), settings_class(classify_device_settings(s)), device(d)
{
}

bool dt5_ext_features_adapter::feature(int number) const { return device_supports_feature(device, number); }
// Without a device the result is -1, which matches none of the products tested here.
int32_t dt5_ext_features_adapter::product() const { return device ? device->type : -1; }

// An unsuitable class, the no-location marker and a missing bank all give an empty value, so
// callers can pass a location on without testing it first.
optional_byte dt5_ext_features_adapter::read_cell(uint16_t address) const
{
    uint8_t bank = 0, cell = 0;
    if (!is_memory_bank_class(settings_class) || !split(address, bank, cell)) return {};
    const DALI2MemoryBank* b = memory_bank_adapter(bank, settings).get_existing_settings_bank();
    return b ? b->cells[cell] : optional_byte();
}

// Callers have to rule out the no-location marker and a class without banks first, because the
// result of split is not looked at here. The reference points into the bank, so assigning to it
// changes the settings.
optional_byte& dt5_ext_features_adapter::writable_cell(uint16_t address)
{
    uint8_t bank = 0, cell = 0;
    split(address, bank, cell);
    return memory_bank_adapter(bank, settings).settings_bank_or_throw().cells[cell];
}

bool dt5_ext_features_adapter::feature_word(uint16_t& out) const
{
    const optional_byte low = read_cell(bank_cell_address(3, 7));
    const optional_byte high = read_cell(bank_cell_address(3, 8));
    if (!low.has_value() || !high.has_value()) return false;
    // Cell 7 is the low byte: 0x20 there and 0x02 in cell 8 give 0x0220, with bits 5 and 9 set. If
    // either cell is absent there is no word, and the support tests built on it answer false.
    out = static_cast<uint16_t>(high.value() << 8 | low.value());
    return true;
}

bool dt5_ext_features_adapter::supports_custom_range() const
{
    if (!feature(147)) return false;
    // Newer products are decided by the list alone, which leaves out 483; older ones announce the
    // range in bit 5 of their feature word.
    if (is_new_generation()) return contains(new_generation_with_range, product());
    uint16_t word = 0;
    return feature_word(word) && (word >> 5 & 1);
}

bool dt5_ext_features_adapter::supports_auto_calibration() const
{
    if (!feature(147)) return false;
    if (is_new_generation()) return feature(150);
    uint16_t word = 0;
    // Bit 9 has two meanings: auto-calibration on product 301, inverted PWM on 275 and 324. The
    // product test therefore has to stay beside the bit test.
    return product() == 301 && feature_word(word) && (word >> 9 & 1);
}

bool dt5_ext_features_adapter::supports_invert_pwm() const
{
    if (!feature(147) || is_new_generation()) return false;
    uint16_t word = 0;
    return (product() == 275 || product() == 324) && feature_word(word) && (word >> 9 & 1);
}

bool dt5_ext_features_adapter::supports_any_extension() const
{
    return supports_custom_range() || supports_auto_calibration() || supports_invert_pwm();
}

uint16_t dt5_ext_features_adapter::custom_range_flag_location() const
{
    if (!is_new_generation()) return older_flag;
    // Product 483 has no flag cell, so it gets the marker that makes the enable and disable calls
    // do nothing.
    switch (product()) {
    case 439: return bank_cell_address(2, 3);
    case 455:
    case 485: return bank_cell_address(2, 8);
    default: return no_bank_cell;
    }
}

bool dt5_ext_features_adapter::is_custom_range_enabled() const
{
    // A failing bank access reads as a disabled range instead of reaching the caller.
    try {
        if (new_path()) {
            const optional_byte c = read_cell(custom_range_flag_location());
            return c.has_value() && (c.value() & 0x80);
        }
        const optional_byte c = read_cell(older_flag);
        return c.has_value() && (c.value() & 0x20);
    } catch (...) {
        return false;
    }
}

void dt5_ext_features_adapter::enable_custom_range()
{
    if (!is_memory_bank_class(settings_class)) return;
    const uint16_t at = new_path() ? custom_range_flag_location() : older_flag;
    if (at == no_bank_cell) return;
    optional_byte& c = writable_cell(at);
    // Only the flag bit changes: with mask 0x80 a cell of 0x05 becomes 0x85. An absent cell counts
    // as 0 and becomes present.
    c = static_cast<uint8_t>(c.value_or(0) | (new_path() ? 0x80 : 0x20));
}

void dt5_ext_features_adapter::disable_custom_range()
{
    if (!is_memory_bank_class(settings_class)) return;
    const uint16_t at = new_path() ? custom_range_flag_location() : older_flag;
    if (at == no_bank_cell) return;
    optional_byte& c = writable_cell(at);
    // The masks are the complements of those used for enabling, so 0x85 goes back to 0x05. An
    // absent cell ends up present with the value 0.
    c = static_cast<uint8_t>(c.value_or(0) & (new_path() ? 0x7F : 0xDF));
}

uint8_t dt5_ext_features_adapter::get_custom_range_byte() const
{
    return read_cell(new_path() ? custom_range_flag_location() : older_flag).value_or(0);
}

dt5_bank_location dt5_ext_features_adapter::get_range_min_location() const
{
    if (!is_new_generation()) return {bank_cell_address(4, 9), 2};
    if (product() == 485) return {bank_cell_address(2, 9), 2};
    // Product 483 is in neither table, so it falls through to the empty location.
    for (const product_cell& p : range_min_cells)
        if (p.product == product()) return {bank_cell_address(2, p.cell), 2};
    return {};
}

dt5_bank_location dt5_ext_features_adapter::get_range_max_location() const
{
    if (!is_new_generation()) return {bank_cell_address(4, 11), 2};
    // On product 485 feature 152 moves the maximum from cell 11 to cell 17, while the minimum
    // stays at cell 9.
    if (product() == 485) return {bank_cell_address(2, feature(152) ? 17 : 11), 2};
    for (const product_cell& p : range_max_cells)
        if (p.product == product()) return {bank_cell_address(2, p.cell), 2};
    return {};
}

bool dt5_ext_features_adapter::has_value(const dt5_bank_location& at) const
{
    if (at.size == 0) return false;
    // The cell sits in the high byte, so adding 0x100 steps to the next cell of the same bank:
    // 0x0904 is cell 9 of bank 4, 0x0A04 is cell 10. Both halves have to be present.
    return read_cell(at.address).has_value() && read_cell(static_cast<uint16_t>(at.address + 0x100)).has_value();
}

uint16_t dt5_ext_features_adapter::get_value(const dt5_bank_location& at) const
{
    // A missing value also reads as 0; has_value tells it from a stored 0.
    if (!has_value(at)) return 0;
    return static_cast<uint16_t>(read_cell(static_cast<uint16_t>(at.address + 0x100)).value() << 8 |
                                 read_cell(at.address).value());
}

void dt5_ext_features_adapter::set_value(const dt5_bank_location& at, uint16_t value)
{
    uint8_t bank = 0, cell = 0;
    if (at.size == 0 || !is_memory_bank_class(settings_class) || !split(at.address, bank, cell)) return;
    memory_bank_adapter(bank, settings).settings_bank_or_throw().put_u16_le(cell, value);
}

uint16_t dt5_ext_features_adapter::get_auto_calibration_location() const
{
    if (!supports_auto_calibration()) return no_bank_cell;
    if (!is_new_generation()) return bank_cell_address(3, 11);
    // On product 483 feature 149 moves the switch from bank 3 to bank 4; the status cell, one cell
    // lower, moves with it.
    if (product() == 483) return feature(149) ? bank_cell_address(4, 4) : bank_cell_address(3, 4);
    return no_bank_cell;
}

uint16_t dt5_ext_features_adapter::get_auto_calibration_status_location() const
{
    // Does not ask whether auto-calibration is supported, unlike the location of the switch, so
    // older products get a status cell in any case.
    if (!is_new_generation()) return bank_cell_address(4, 5);
    if (product() == 483) return feature(149) ? bank_cell_address(4, 3) : bank_cell_address(3, 3);
    return no_bank_cell;
}

bool dt5_ext_features_adapter::has_auto_calibration_value() const
{
    if (!is_new_generation()) return read_cell(bank_cell_address(3, 11)).has_value();
    if (product() == 483) return read_cell(feature(149) ? bank_cell_address(4, 4) : bank_cell_address(3, 4)).has_value();
    return false;
}

uint8_t dt5_ext_features_adapter::get_auto_calibration_value() const
{
    // 255 stands for an absent cell or no location.
    return read_cell(get_auto_calibration_location()).value_or(255);
}

bank_location dt5_ext_features_adapter::as_bank_location(const dt5_bank_location& at)
{
    uint8_t bank = 0, cell = 0;
    // No location becomes a location of size 0, so users can test the size.
    if (at.size == 0 || !split(at.address, bank, cell)) return {0, 255, 0};
    return {bank, cell, at.size};
}

bank_location dt5_ext_features_adapter::control_byte_location() const
{
    return as_bank_location({new_path() ? custom_range_flag_location() : older_flag, 1});
}

bool dt5_ext_features_adapter::is_auto_calibration_enabled() const
{
    const optional_byte c = read_cell(get_auto_calibration_location());
    return c.has_value() && c.value() != 0;
}

void dt5_ext_features_adapter::set_auto_calibration_enabled(bool on)
{
    const uint16_t at = get_auto_calibration_location();
    // Both tests have to come before writable_cell, which relies on them.
    if (at == no_bank_cell || !is_memory_bank_class(settings_class)) return;
    writable_cell(at) = static_cast<uint8_t>(on ? 1 : 0);
}

uint8_t dt5_ext_features_adapter::get_auto_calibration_status() const
{
    return read_cell(get_auto_calibration_status_location()).value_or(255);
}

bool dt5_ext_features_adapter::is_invert_pwm_enabled() const
{
    if (product() == 483 || product() == 485) {
        typed_memory_bank_adapter<DALI2MemoryBank> bank2(2, settings, "DALI2_RM_DeviceSettings");
        if (!bank2.is_valid()) throw std::runtime_error("memory bank adapter: bank not available");
        const optional_byte c = bank2.edit_bank().cells[7];
        // The bit has the opposite sense here: 0x08 set means normal output and clear means
        // inverted. An absent cell reads as not inverted.
        return c.has_value() && !(c.value() & 0x08);
    }
    if (is_new_generation()) return false;
    return invert_pwm_adapter(settings).is_enabled();
}

void dt5_ext_features_adapter::set_invert_pwm(bool inverted)
{
    if (product() == 483 || product() == 485) {
        typed_memory_bank_adapter<DALI2MemoryBank> bank2(2, settings, "DALI2_RM_DeviceSettings");
        if (!bank2.is_valid()) throw std::runtime_error("memory bank adapter: bank not available");
        optional_byte& c = bank2.edit_bank().cells[7];
        const uint8_t old = c.value_or(0);
        // The other bits are kept: 0x0C becomes 0x04 when inverted and 0x04 becomes 0x0C when not.
        // An absent cell starts from 0.
        c = static_cast<uint8_t>(inverted ? old & ~0x08 : old | 0x08);
        return;
    }
    invert_pwm_adapter(settings).set_enabled(inverted);
}

bool invert_pwm_adapter::is_enabled() const
{
    // A class without banks answers false, but a missing bank 4 throws. Absent cells also answer
    // false.
    if (!is_memory_bank_class(settings_class)) return false;
    const DALI2MemoryBank& b = bank4_or_throw(settings);
    if (!b.has_values(3, 2)) return false;
    return (b.get_u16_le({4, 3, 2}, 0) >> invert_bit_of_word) & 1;
}

void invert_pwm_adapter::set_enabled(bool inverted)
{
    if (!is_memory_bank_class(settings_class)) throw std::runtime_error("memory bank adapter: bank missing");
    DALI2MemoryBank& b = memory_bank_adapter(4, settings).settings_bank_or_throw();
    // With either cell absent nothing is written, so no word is made up from a partly known one.
    if (!b.has_values(3, 2)) return;
    uint16_t word = b.get_u16_le({4, 3, 2}, 0);
    // On these products a set bit means inverted: 0x0020 becomes 0x0220, and clearing restores
    // 0x0020. The remaining bits share the word with the custom range flag and have to survive.
    word = static_cast<uint16_t>(inverted ? word | (1u << invert_bit_of_word) : word & ~(1u << invert_bit_of_word));
    b.put_u16_le(3, word);
}
