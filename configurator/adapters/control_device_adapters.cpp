/*
 * Gives typed access to the parameter cells of DALI-2 control devices and to the identification in
 * banks 0 and 1. Cell access on the parameter side goes through checked(), which throws unless
 * class and settings object both fit, and the instance searches share one walk with a predicate.
 * The identification side reads a bank if it exists and otherwise falls back to the device's
 * stored data or to 0. The version it reads also decides how wide the identification number is and
 * whether the later bank 0 cells count.
 */
#include "configurator/adapters/control_device_adapters.h"

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/dali2_control_settings.h"

BaseDALI2ControlDeviceSettings& dali24_device_parameters_adapter::checked() const
{
    // The class is tested before the cast so that callers can tell a wrong class from settings of
    // the wrong type by the error thrown.
    if (settings_class != settings_class::dali2_control_device) throw adapter_error::non_valid_settings_class();
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(settings);
    if (!s) throw adapter_error::wrong_settings();
    return *s;
}

uint8_t dali24_device_parameters_adapter::get_cell(unsigned cell) const
{
    const auto& c = checked().parameters.cells[cell];
    if (!c.has_value()) throw adapter_error::non_valid_value();
    return c.value();
}

bool dali24_device_parameters_adapter::has_cell(unsigned cell) const { return checked().has_parameters(cell, 1); }
void dali24_device_parameters_adapter::set_cell(unsigned cell, uint8_t value) { checked().set_parameter(cell, value); }
void dali24_device_parameters_adapter::clear_cell(unsigned cell) { checked().clear_parameter(cell); }

uint32_t dali24_device_parameters_adapter::get_device_groups() const
{
    // Does not use checked(), which would throw; a wrong class or missing settings reads as no
    // groups.
    if (settings_class != settings_class::dali2_control_device) return 0;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(settings);
    return s ? s->get_parameter_u32(0) : 0;
}

bool dali24_device_parameters_adapter::has_device_groups() const
{
    if (settings_class != settings_class::dali2_control_device) return false;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(settings);
    return s && s->has_parameters(0, 2);
}

void dali24_device_parameters_adapter::set_device_groups(const uint32_t& mask) { checked().set_parameter_u32(0, mask); }
void dali24_device_parameters_adapter::clear_device_groups() { checked().clear_parameter_cells_4(0); }

bool dali24_device_parameters_adapter::capability_bit(unsigned bit) const
{
    const auto& c = checked().parameters.cells[BaseDALI2DeviceSettings::capabilities_cell];
    // An absent capabilities cell counts as all bits clear, though checked() still throws for
    // unsuitable settings. A value of 5 sets bits 0 and 2: a controller that is always active, and
    // no instances.
    return c.has_value() && (c.value() >> bit & 1);
}

template <class Keep>
std::vector<uint8_t> dali24_device_parameters_adapter::walk_instances(Keep keep) const
{
    // Reading the count comes first and throws when it is absent, so no partial list is returned.
    const unsigned count = get_number_of_instances();
    BaseDALI2ControlDeviceSettings& s = checked();
    std::vector<uint8_t> out;
    for (unsigned n = 0; n < count; ++n) {
        const uint8_t number = static_cast<uint8_t>(n);
        // Gaps are skipped without renumbering: with a count of 4 and instance 2 missing, the
        // candidates are 0, 1 and 3, in ascending order.
        if (!s.has_instance(number)) continue;
        const instance_parameters& image = s.get_instance_parameters(number);
        if (keep(image)) out.push_back(number);
    }
    return out;
}

std::vector<uint8_t> dali24_device_parameters_adapter::find_instances_of_type(const uint8_t& type) const
{
    return walk_instances([type](const instance_parameters& i) { return i.cells[0] == optional_byte(type); });
}

std::vector<uint8_t> dali24_device_parameters_adapter::find_general_purpose_instances(uint8_t value) const
{
    // Both conditions have to hold for the same instance: a type of 0 or 31 in cell 0, and the
    // wanted value in cell 65.
    return walk_instances([value](const instance_parameters& i) {
        const bool general = i.cells[0] == optional_byte(0) || i.cells[0] == optional_byte(31);
        return general && i.cells[65] == optional_byte(value);
    });
}

// ---------------------------------------------------------------- identification

bool dali2_identification_adapter::is_valid() const { return is_memory_bank_class(settings_class); }

// The result can be null; each caller tests it before reading a cell.
const DALI2MemoryBank* dali2_identification_adapter::bank(uint8_t number) const
{
    return memory_bank_adapter(number, settings).get_existing_settings_bank();
}

uint8_t dali2_identification_adapter::get_bank_cell(uint8_t number, uint8_t cell) const
{
    // The class is tested before any bank is looked up, and the index before the cell is read, so
    // all failures end in the same error.
    const DALI2MemoryBank* b = is_memory_bank_class(settings_class) ? bank(number) : nullptr;
    if (!b || cell >= memory_bank_cells || !b->cells[cell].has_value()) throw adapter_error::non_valid_bank_location();
    return b->cells[cell].value();
}

uint64_t dali2_identification_adapter::get_gtin() const
{
    // The braces give bank, first cell and size, so the GTIN takes cells 3 to 8. The device's
    // stored GTIN is passed along as the default.
    if (const DALI2MemoryBank* b = bank(0)) return b->get_value64({0, 3, 6}, device ? uint64_t(device->gtin) : 0);
    return device ? uint64_t(device->gtin) : 0;
}

uint8_t dali2_identification_adapter::get_part_version() const
{
    // Bank 0 keeps the version of the control-device part in cell 23 and that of the control-gear
    // part in cell 22, so the settings class picks the cell.
    const uint8_t cell = settings_class == settings_class::dali2_control_device ||
                                 settings_class == settings_class::doviza_c31
                             ? 23
                             : 22;
    const DALI2MemoryBank* b = bank(0);
    if (b && b->cells[cell].has_value()) return b->cells[cell].value();
    // The stored version counts only while its validity bit is set; otherwise 0 makes is_version_2
    // false.
    return device && device->is_valid(device_valid::version_number) ? device->version_number : 0;
}

uint8_t dali2_identification_adapter::get_firmware_major() const
{
    const DALI2MemoryBank* b = bank(0);
    if (b && b->cells[9].has_value()) return b->cells[9].value();
    // The stored firmware word holds major above minor: 0x0203 gives 2 here and 3 in
    // get_firmware_minor.
    return device ? static_cast<uint8_t>(device->firmware >> 8) : 0;
}

uint8_t dali2_identification_adapter::get_firmware_minor() const
{
    const DALI2MemoryBank* b = bank(0);
    if (b && b->cells[10].has_value()) return b->cells[10].value();
    return device ? static_cast<uint8_t>(device->firmware) : 0;
}

uint64_t dali2_identification_adapter::get_identification_number() const
{
    const uint64_t fallback = device ? (uint64_t{device->ident_high} << 32 | device->ident_low) : 0;
    const DALI2MemoryBank* b = bank(0);
    if (!b) return fallback;
    // The number takes eight cells from version 2.0 on and four before that. Version 2.0 is the
    // byte 8, as the major number sits above two minor bits.
    if (is_version_2()) return b->get_value64({0, 11, 8}, fallback);
    return b->get_value64({0, 11, 4}, fallback);
}

uint8_t dali2_identification_adapter::get_bank0_info(uint8_t cell) const
{
    // For older versions these cells are not taken as version data, even if they hold values.
    if (cell < 21 || cell > 26 || !is_version_2()) return 0;
    const DALI2MemoryBank* b = bank(0);
    return b ? b->cells[cell].value_or(0) : 0;
}

uint64_t dali2_identification_adapter::get_oem_gtin() const
{
    const DALI2MemoryBank* b = bank(1);
    return b ? b->get_value64({1, 3, 6}, 0) : 0;
}

uint64_t dali2_identification_adapter::get_oem_identification_number() const
{
    // Unlike the bank 0 number there is no device fallback: without bank 1 the result is 0. The
    // number takes cells 9 to 16.
    const DALI2MemoryBank* b = bank(1);
    return b ? b->get_value64({1, 9, 8}, 0) : 0;
}
