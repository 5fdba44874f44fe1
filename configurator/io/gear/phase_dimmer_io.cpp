// The phase dimmers: their step and bank tables on the shared gear
// template, the lamp table and the page operations.

#include "configurator/io/gear/phase_dimmer_io.h"

#include <stdexcept>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/gear/bank_image_ops.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/sending/device_send.h"

using namespace gear_family;
using settings_t = DALI2_PD_DeviceSettings;

namespace {

constexpr uint8_t settings_bank = 2, calibration_bank = 3, store_bank = 5, name_bank = 6;
constexpr uint8_t mode_cell = 3, lamp_mode_cell = 8;
constexpr uint8_t name_first = 3, name_last = 34;
constexpr int lamp_type_feature = 154;
constexpr uint8_t activation_cell = 1, activation_value = 0x69;

constexpr std::array<pd2_lamp_type, 15> lamp_table{{
    {{52, 33, 109, 79, 224, 171, 85, 85}, 170, "HAL-230"},
    {{52, 33, 109, 79, 224, 171, 85, 85}, 185, "HAL-12E"},
    {{8, 82, 250, 111, 224, 171, 85, 85}, 185, "HAL-12M"},
    {{32, 78, 96, 109, 224, 171, 85, 85}, 185, "LED-RLC"},
    {{104, 66, 42, 104, 176, 179, 85, 85}, 170, "LED-R01"},
    {{80, 70, 72, 113, 56, 199, 85, 85}, 216, "LED-R02"},
    {{144, 101, 136, 144, 120, 230, 85, 85}, 145, "LED-R03"},
    {{104, 66, 42, 104, 176, 179, 85, 85}, 157, "LED-L01"},
    {{56, 74, 96, 109, 176, 179, 85, 85}, 170, "LED-L02"},
    {{32, 78, 125, 118, 56, 199, 85, 85}, 170, "LED-L03"},
    {{176, 54, 13, 95, 200, 175, 85, 85}, 170, "LED-F01"},
    {{72, 63, 152, 108, 56, 199, 85, 85}, 170, "LED-F02"},
    {{112, 23, 56, 74, 200, 175, 85, 85}, 157, "LED-F03"},
    {{92, 68, 250, 111, 56, 199, 85, 85}, 170, "LED-C01"},
    {{68, 72, 197, 106, 200, 175, 85, 85}, 170, "LED-C02"},
}};
static_assert(lamp_table.size() == 15);

const std::array<bank_field, 1> settings_reads{{{settings_bank, 3, 5, {}}}};
// Cells 3 (the mode: write_operating_mode) and 5 are never written here.
const std::array<bank_field, 2> settings_writes{{{settings_bank, 4, 1, {}}, {settings_bank, 6, 2, {}}}};
const std::array<bank_field, 1> calibration_cells{{{calibration_bank, 3, 8, {}}}};

bool has_lamp_type(const CDALIDevice& d) { return device_supports_feature(&d, lamp_type_feature); }

io_results_t read_lamp_type(CDALIDevice& device, settings_t& s)
{
    DALI2MemoryBank& bank = s.get_memory_bank(name_bank);
    // One reader: the pointer is set before the first cell only.
    bank_image::bank_location_reader reader(device, bank);
    for (uint8_t c = name_first; c <= name_last; ++c) {
        if (!reader.read({name_bank, c, 1})) return io_not_supported;
        const optional_byte v = bank.cells[c];
        if (c == name_first && v == optional_byte(uint8_t(0xFF))) {
            bank.cells[c] = 0;  // an erased bank: no name
            return io_success;
        }
        if (!v || v.value() == 0) return io_success;
    }
    return io_success;
}

io_results_t read_pd2_settings(CDALIDevice& device, settings_t& s)
{
    return read_bank_fields(device, settings_reads, s.get_memory_bank(settings_bank)) == io_success
               ? io_success
               : io_not_supported;
}

io_results_t write_pd2_settings(CDALIDevice& device, settings_t& s)
{
    if (!s.has_bank(settings_bank)) return io_command_failed;
    const DALI2MemoryBank& wanted = s.get_memory_bank(settings_bank);
    for (unsigned c : {4u, 6u, 7u})
        if (!wanted.cells[c]) return io_nothing_done;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* held_settings = dynamic_cast<settings_t*>(keep.get());
    DALI2MemoryBank unknown(settings_bank);
    DALI2MemoryBank& held = held_settings && held_settings != &s ? held_settings->get_memory_bank(settings_bank)
                                                                 : unknown;
    const io_results_t r = write_bank_fields(device, settings_writes, held, wanted);
    return r == io_success || r == io_not_applicable ? io_success : io_command_failed;
}

io_results_t read_dt7_part(CDALIDevice& device, settings_t&)
{
    if (!device.supports_device_type(7)) return io_not_applicable;
    return DT7DeviceIO().read_device(device);
}
io_results_t write_dt7_part(CDALIDevice& device, settings_t& s)
{
    if (!device.supports_device_type(7)) return io_not_applicable;
    return DT7DeviceIO().write_device(device, s);
}

template <io_results_t (*body)(CDALIDevice&, BaseDeviceSettings&)>
io_results_t standard(CDALIDevice& device, settings_t& s)
{
    return body(device, s);
}

constexpr std::array<step_row<settings_t>, 8> pd2_reads{{
    {"Reading Device Status", standard<dali2_gear_steps::query_gear_status>},
    {"Reading Actual Level", standard<dali2_gear_steps::query_gear_actual_level>},
    {"Reading Power On Level", standard<dali2_gear_steps::query_gear_power_on_level>},
    {"Reading System Failure Level", standard<dali2_gear_steps::query_gear_system_failure_level>},
    {"Reading Lamp Type", read_lamp_type, has_lamp_type},
    {"Reading Scenes", standard<dali2_gear_steps::query_gear_scene_levels>},
    {"Reading Tavrish Specific settings", read_pd2_settings},
    {"Reading DT7 settings", read_dt7_part},
}};
constexpr std::array<step_row<settings_t>, 4> pd2_writes{{
    {"Writing dali parameters", standard<dali2_gear_steps::write_gear_parameters>},
    {"Writing dali scenes", standard<dali2_gear_steps::write_gear_scenes>},
    {"Writing Tavrish Specific settings", write_pd2_settings},
    {"Writing DT7 settings", write_dt7_part},
}};

// One WRITE MEMORY LOCATION, sent once (a repeat after a garbled answer
// would land in the next cell); true when the device confirmed the value or
// gave no answer at all, as a cell that acts rather than stores may.
bool write_location(CDALIDevice& device, uint8_t value, bool verify)
{
    constexpr uint8_t write_memory_location = 0xC7;
    try {
        const int r = device.send_frame_with_retries(
            dali16_bit_frame(static_cast<uint16_t>(write_memory_location << 8 | value), false), 1);
        if (r >= 0 && r <= 255) return r == value;
        return !verify && r == -2;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const DCException&) {
        return false;
    }
}

// The present cells of source's location into the settings' bank.
void merge(DALI2MemoryBank& target, const base_memory_bank& source, const bank_location& at)
{
    bank_image::copy_location_cells(target, source, at);
}

}  // namespace

std::span<const pd2_lamp_type> pd2_lamp_types() { return lamp_table; }

const pd2_lamp_type* find_pd2_lamp_type(std::string_view name)
{
    for (const pd2_lamp_type& t : lamp_table)
        if (t.name == name) return &t;
    return nullptr;
}

std::shared_ptr<DALI2_PD_DeviceSettings> get_pd2_current_settings(const CDALIDevice& device)
{
    return std::dynamic_pointer_cast<DALI2_PD_DeviceSettings>(device.settings);
}
std::shared_ptr<DALI2_PD_DeviceSettings> get_pd2_write_settings(const CDALIDevice& device)
{
    return std::dynamic_pointer_cast<DALI2_PD_DeviceSettings>(device.settings_backup);
}

dali_pd2_io::dali_pd2_io() : dali2_gear_family_io({}, pd2_reads, {}, pd2_writes) {}

bool dali_pd2_io::needs_read(CDALIDevice& device)
{
    const std::shared_ptr<settings_t> s = get_pd2_current_settings(device);
    if (!s || s->validity.test(0) || BaseDALI2DeviceIO::needs_read(device)) return true;
    if (!s->has_bank(settings_bank)) return true;
    const DALI2MemoryBank& bank = s->get_memory_bank(settings_bank);
    for (unsigned c = 3; c <= 7; ++c)
        if (!bank.cells[c]) return true;
    return false;
}

bool dali_pd2_io::write_operating_mode(CDALIDevice& device, const DALI2_PD_DeviceSettings& settings, pd2_mode_waits waits)
{
    if (!settings.has_bank(settings_bank)) return false;
    const optional_byte mode = settings.get_memory_bank(settings_bank).cells[mode_cell];
    if (!mode) return false;
    if (device.short_address > 63) return false;  // never broadcast a mode change
    constexpr uint8_t dtr0 = 0xA3, dtr1 = 0xC3, enable_write_memory = 0x81;
    bool unlocked = false;
    // The device does not lock the bank itself: once the unlock went out it
    // is locked again on every way out.
    const auto relock = [&] {
        return special_command(device, dtr0, 2) && write_location(device, bank_transaction::lock_value, false);
    };
    try {
        device_io_session session(device.shared_from_this(), true);
        if (!special_command(device, dtr1, settings_bank) || !special_command(device, dtr0, 2) ||
            !command(device, enable_write_memory, 0, std::nullopt, true))
            return false;
        unlocked = true;
        bool ok = write_location(device, bank_transaction::unlock_value, true);
        // The device moves its pointer on after each written location: after
        // the lock byte at 2 it stands at the mode's location 3. The lock byte
        // is checked by its answer, so a lost frame stops here.
        static_assert(mode_cell == 3);
        ok = ok && write_location(device, mode.value(), true);
        if (ok) std::this_thread::sleep_for(waits.after_mode);
        ok = ok && special_command(device, dtr0, activation_cell) && write_location(device, activation_value, false);
        if (ok) std::this_thread::sleep_for(waits.after_activation);
        unlocked = false;
        return relock() && ok;
    } catch (const DALIOperationAborted&) {
        if (unlocked) {
            try {
                relock();
            } catch (...) {
            }
        }
        throw;
    } catch (const std::exception&) {
        if (unlocked) {
            try {
                relock();
            } catch (...) {
            }
        }
        return false;
    }
}

bool dali_pd2_io::set_lamp_type(CDALIDevice& device, const std::string& name)
{
    const pd2_lamp_type* entry = find_pd2_lamp_type(name);
    if (!entry) return false;
    const std::shared_ptr<settings_t> current = get_pd2_current_settings(device);
    const std::shared_ptr<settings_t> working = get_pd2_write_settings(device);
    if (!current || !working) return false;

    // Working copies: a bank is applied to the settings only once the device took it.
    // A failure part-way leaves the settings being edited as they were; the
    // device's own image keeps the banks the device did take, since it holds
    // them now (leaving the old values there would record the device
    // wrongly).
    base_memory_bank calibration(calibration_bank), modes(settings_bank), text(name_bank);
    for (size_t i = 0; i < entry->calibration.size(); ++i) calibration.cells[3 + i] = entry->calibration[i];
    modes.cells[lamp_mode_cell] = entry->mode;
    // The whole name field goes out, zero-filled after the name: cells left
    // alone past its end would still hold the tail of an earlier, longer name.
    const bank_location text_at{name_bank, name_first, name_last - name_first + 1};
    bank_image::write_string(text, text_at, name, true);

    const bank_location calibration_at{calibration_bank, 3, 8}, mode_at{settings_bank, lamp_mode_cell, 1};
    const auto write = [&](const base_memory_bank& image, const bank_location& at) {
        bank_transaction transaction(device);
        return transaction.addressable() && transaction.write_cells(image, {at}) == io_success;
    };
    if (!write(calibration, calibration_at)) return false;
    merge(current->get_memory_bank(calibration_bank), calibration, calibration_at);
    if (!write(modes, mode_at)) return false;
    merge(current->get_memory_bank(settings_bank), modes, mode_at);
    if (!write(text, text_at)) return false;
    merge(current->get_memory_bank(name_bank), text, text_at);

    for (const bank_location& at : {calibration_at, mode_at, text_at})
        merge(working->get_memory_bank(at.bank), current->get_memory_bank(at.bank), at);
    return true;
}

bool dali_pd2_io::read_calibration_settings(CDALIDevice& device)
{
    const std::shared_ptr<settings_t> s = get_pd2_current_settings(device);
    if (!s) throw std::runtime_error("incorrect device settings type!");
    return read_bank_fields(device, calibration_cells, s->get_memory_bank(calibration_bank)) == io_success;
}

bool dali_pd2_io::store_parameters_as_defaults(CDALIDevice& device, std::chrono::milliseconds wait)
{
    return store_parameters_command(device, store_bank, wait);
}
