/*
 * Reads and changes device options that each occupy one memory-bank cell. An option's adapter
 * works out a packed address from the settings class, the settings family or the firmware
 * features, and the base class unpacks it and reaches the bank through memory_bank_adapter.
 * Reading a cell looks only at a bank that exists, while storing asks for one that may be made.
 * The last two adapters hold no option of their own: they decide whether a dialog applies and
 * start it through adapter_services.
 */
#include "configurator/adapters/feature_adapters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/extension_settings.h"

namespace {

namespace sc = settings_class;

struct family_location {
    std::string_view class_name;
    uint8_t bank;
    uint8_t cell;
};
// After the DALI-2 dimmer (class 1, bank 2 cell 6), first match wins.
constexpr std::array<family_location, 7> broadcast_disable_cells{{
    {"DALI2_PD_DeviceSettings", 2, 4},
    {"DALIExpanderMini_DeviceSettings", 2, 5},
    {"DALI2_Radio_DeviceSettings", 2, 3},
    {"DALI2_RM_DeviceSettings", 2, 5},
    {"DT8_to_DT6_DeviceSettings", 2, 6},
    {"DALI2_Jalousie_DeviceSettings", 2, 5},
    {"DT6_Vor2Ezir_DeviceSettings", 2, 8},
}};
// Must stay sorted, because the support check uses a binary search; a number added out of order
// fails the assertion below.
constexpr std::array<int32_t, 12> broadcast_disable_products{438, 440, 442, 443, 454, 455,
                                                             459, 475, 482, 483, 485, 486};
static_assert(std::is_sorted(broadcast_disable_products.begin(), broadcast_disable_products.end()));

// Unpacks an address and tells whether its cell may index a bank: 0x0602 gives bank 2, cell 6. The
// outputs may already be written when the cell is out of range, so callers must go by the result.
bool split(uint16_t address, uint8_t& bank, uint8_t& cell)
{
    if (address == no_bank_cell) return false;
    bank = static_cast<uint8_t>(address & 0xFF);
    cell = static_cast<uint8_t>(address >> 8);
    return cell < memory_bank_cells;
}

}  // namespace

// Members are initialised in the order the struct declares them, so settings are taken from d
// before it is moved into device. Declaring device first would leave d empty at that point and
// settings null.
device_feature_adapter::device_feature_adapter(std::shared_ptr<CDALIDevice> d)
    : settings(d ? working_settings_of(*d) : nullptr), settings_class(classify_device_settings(settings)),
      device(std::move(d))
{
}

bool device_feature_adapter::bank_exists(uint16_t address) const
{
    uint8_t bank = 0, cell = 0;
    return split(address, bank, cell) && memory_bank_adapter(bank, settings).get_existing_settings_bank() != nullptr;
}

// A bad address, an absent bank and an unset cell all give an empty optional, so callers cannot
// tell them apart.
optional_byte device_feature_adapter::read_cell(uint16_t address) const
{
    uint8_t bank = 0, cell = 0;
    if (!split(address, bank, cell)) return {};
    const DALI2MemoryBank* b = memory_bank_adapter(bank, settings).get_existing_settings_bank();
    return b ? b->cells[cell] : optional_byte();
}

void device_feature_adapter::store_cell(uint16_t address, uint8_t value)
{
    uint8_t bank = 0, cell = 0;
    // A family without a location is ignored quietly here; only a missing bank that cannot be made
    // throws.
    if (!split(address, bank, cell)) return;
    memory_bank_adapter(bank, settings).settings_bank_or_throw().cells[cell] = value;
}

// ---------------------------------------------------------------- broadcast disable

bool broadcast_disable_adapter::supports_broadcast_disable() const
{
    if (!device) return false;
    if (settings_class == sc::dali2_dimmer) return true;
    if (std::binary_search(broadcast_disable_products.begin(), broadcast_disable_products.end(), device->type))
        return true;
    return device->type == 415 && device_supports_feature(device.get(), 97);
}

uint8_t broadcast_disable_adapter::get_output_count() const
{
    // This check also rules out a null device, which the lines below dereference.
    if (!supports_broadcast_disable()) return 0;
    if (device->type == 475 || device->type == 486) return 4;
    if (settings_class != sc::dali2_dimmer) return 1;
    // The cell is a mask with one bit per output, so 0x0B counts as 3. While it is unset the
    // installed service is asked, and without a service the count is 1.
    const optional_byte outputs = read_cell(bank_cell_address(2, 5));
    if (outputs.has_value()) return static_cast<uint8_t>(std::popcount(outputs.value()));
    return adapter_services().dimmer_output_count ? adapter_services().dimmer_output_count(*device) : 1;
}

// Support goes mostly by product number but the place goes by settings class, so a supported
// product can still end up with no location; has_broadcast_disable is then false.
uint16_t broadcast_disable_adapter::get_location() const
{
    if (settings_class == sc::dali2_dimmer) return bank_cell_address(2, 6);
    for (const family_location& f : broadcast_disable_cells)
        if (settings_is_of(settings, f.class_name)) return bank_cell_address(f.bank, f.cell);
    return no_bank_cell;
}

bool broadcast_disable_adapter::has_broadcast_disable() const
{
    return is_memory_bank_class(settings_class) && read_cell(get_location()).has_value();
}

bool broadcast_disable_adapter::get_broadcast_disable_bit(uint8_t bit) const
{
    if (bit >= 8 || !is_memory_bank_class(settings_class)) return false;
    const optional_byte c = read_cell(get_location());
    // The shift binds tighter than the mask: 0x05 with bit 2 gives 1, with bit 1 gives 0.
    return c.has_value() && (c.value() >> bit & 1);
}

void broadcast_disable_adapter::set_broadcast_disable_bit(bool value, uint8_t bit)
{
    if (!is_memory_bank_class(settings_class)) return;
    const optional_byte c = read_cell(get_location());
    // With the cell unset the bits of the other outputs are unknown, and storing one bit would
    // give them all a value.
    if (!c.has_value()) return;
    uint8_t byte = c.value();
    // From 0x05, setting bit 1 gives 0x07 and clearing bit 2 gives 0x01. A bit of 8 or more stores
    // the byte unchanged.
    if (bit < 8) byte = static_cast<uint8_t>(value ? byte | (1u << bit) : byte & ~(1u << bit));
    store_cell(get_location(), byte);
}

void broadcast_disable_adapter::clear_broadcast_disable()
{
    uint8_t bank = 0, cell = 0;
    if (!is_memory_bank_class(settings_class) || !split(get_location(), bank, cell)) return;
    // The cell becomes unset, not 0, so set_broadcast_disable_bit does nothing until the cell
    // holds a value again.
    if (DALI2MemoryBank* b = memory_bank_adapter(bank, settings).get_existing_settings_bank()) b->cells[cell].reset();
}

// ---------------------------------------------------------------- line frequency

bool line_frequency_adapter::supports_line_frequency() const
{
    for (int f : {136, 148, 151})
        if (device_supports_feature(device.get(), f)) return true;
    return false;
}

// The order decides when a device has several of these features: 136 wins with cell 22, then 148
// with cell 20. Feature 152 counts only beside 151, where it moves the cell from 20 to 32.
uint16_t line_frequency_adapter::get_location() const
{
    if (device_supports_feature(device.get(), 136)) return bank_cell_address(2, 22);
    if (device_supports_feature(device.get(), 148)) return bank_cell_address(2, 20);
    if (device_supports_feature(device.get(), 151))
        return bank_cell_address(2, device_supports_feature(device.get(), 152) ? 32 : 20);
    return no_bank_cell;
}

bool line_frequency_adapter::has_line_frequency() const
{
    uint8_t bank = 0, cell = 0;
    if (!is_memory_bank_class(settings_class) || !split(get_location(), bank, cell)) return false;
    const DALI2MemoryBank* b = memory_bank_adapter(bank, settings).get_settings_bank(true);
    return b && b->cells[cell].has_value();
}

// 0 is also the answer for an unknown value; has_line_frequency tells the two apart.
uint8_t line_frequency_adapter::get_line_frequency() const
{
    if (!is_memory_bank_class(settings_class)) return 0;
    return read_cell(get_location()).value_or(0);
}

// Needs no earlier value, unlike the broadcast bits, because the option fills the whole cell.
void line_frequency_adapter::set_line_frequency(uint8_t value)
{
    if (is_memory_bank_class(settings_class)) store_cell(get_location(), value);
}

// ---------------------------------------------------------------- colour-temperature step size

bool tc_stepsize_adapter::supports_tc_stepsize() const
{
    if (!device) return false;
    if (device->type == 454) return true;
    if (settings_class != sc::dali2_dimmer) return false;
    const settings_family* f = family_of_class(sc::dali2_dimmer);
    // Asks for the device type 8 part without creating it, so the question leaves the settings
    // unchanged. A null result passes through the cast and ends as unsupported.
    BaseDeviceSettings* dt8 = f && f->extension_settings ? f->extension_settings(*settings, 8, false) : nullptr;
    auto* colour = dynamic_cast<DALIDT8_DeviceSettings*>(dt8);
    return colour && colour->has_all_tc_limits();
}

uint16_t tc_stepsize_adapter::get_location() const
{
    if (settings_class == sc::dali2_dimmer) return bank_cell_address(2, 13);
    if (settings_is_of(settings, "DT8_to_DT6_DeviceSettings")) return bank_cell_address(2, 4);
    return no_bank_cell;
}

bool tc_stepsize_adapter::has_tc_stepsize() const
{
    return is_memory_bank_class(settings_class) && read_cell(get_location()).has_value();
}

uint8_t tc_stepsize_adapter::get_tc_stepsize() const
{
    return is_memory_bank_class(settings_class) ? read_cell(get_location()).value_or(0) : 0;
}

void tc_stepsize_adapter::set_tc_stepsize(uint8_t value)
{
    if (is_memory_bank_class(settings_class)) store_cell(get_location(), value);
}

void tc_stepsize_adapter::clear_tc_stepsize()
{
    uint8_t bank = 0, cell = 0;
    // has_tc_stepsize has already read the cell, which proves that the bank exists. The next line
    // dereferences the bank without a test and depends on this.
    if (!has_tc_stepsize() || !split(get_location(), bank, cell)) return;
    memory_bank_adapter(bank, settings).get_existing_settings_bank()->cells[cell].reset();
}

// ---------------------------------------------------------------- dialogs

bool rot_nfc_presets_adapter::is_valid() const
{
    return settings_class == sc::dali2_control_device && settings_is_of(settings, "DALIROTNFCBtn_DeviceSettings");
}

bool rot_nfc_presets_adapter::has_touch_presets() const
{
    if (!device || device->type != 430) return false;
    const DALI2MemoryBank* bank0 = memory_bank_adapter(0, settings).get_existing_settings_bank();
    // A missing bank 0 or an unset cell counts as 5, so the presets are taken as present until
    // another value is held.
    return (bank0 ? bank0->cells[169].value_or(5) : 5) == 5;
}

// 2 also comes back when no dialog service is installed. Cell 169 is not looked at here, so a
// caller that cares must ask has_touch_presets itself.
int rot_nfc_presets_adapter::edit_touch_presets()
{
    if (!device || device->type != 430 || !adapter_services().edit_touch_presets) return 2;
    return adapter_services().edit_touch_presets(device);
}

bool qvw_light_sensor_calibration_adapter::is_valid() const
{
    return settings_class == sc::dali2_control_device && settings_is_of(settings, "DALI2_QVW_DeviceSettings");
}

bool qvw_light_sensor_calibration_adapter::can_calibrate() const
{
    return device && device->type == 426 && device->can_send();
}

void qvw_light_sensor_calibration_adapter::calibrate()
{
    // Does nothing, without an error, when any condition fails.
    if (is_valid() && can_calibrate() && adapter_services().calibrate_light_sensor)
        adapter_services().calibrate_light_sensor(device);
}
