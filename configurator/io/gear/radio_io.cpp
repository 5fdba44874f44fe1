// DALI-2 radio gear: its step and bank tables on the shared gear template,
// the text walks of its network-name and station fields, and its direct
// writes.

#include "configurator/io/gear/radio_io.h"

#include <array>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/held_bank.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/frame_log_mask.h"

using namespace gear_family;
using namespace radio_io;
using settings_t = DALI2_Radio_DeviceSettings;

namespace {

constexpr uint8_t dtr0_address = 0xA3, dtr1_address = 0xC3, write_location = 0xC7, enable_write_memory = 0x81;
constexpr uint8_t activation_location = 1, activation_value = 0x69;
constexpr uint8_t defaults_bank = 3;

const std::array<bank_field, 1> app_reads{{{app_bank, 3, 7, {}}}};
// Cells 4, 5, 7 and 9 are the gear's to report (9 through the power-reduction dialog).
const std::array<bank_field, 3> app_writes{{{app_bank, 3, 1, {}}, {app_bank, 6, 1, {}}, {app_bank, 8, 1, {}}}};
const std::array<bank_field, 1> wifi_address{{{wifi_bank, 3, 4, {}}}};
const std::array<bank_field, 1> equalizer_cells{{{equalizer_bank, 3, 10, {}}}};

// Writes whose application cell 8 went out and that still owe the gear its
// activation, by device id: the "Activating changes" step comes after the
// equaliser and the scenes.
std::mutex activation_lock;
std::set<uint32_t> activation_due;

void mark_activation_due(uint32_t device_id)
{
    std::lock_guard<std::mutex> hold(activation_lock);
    activation_due.insert(device_id);
}

bool take_activation_due(uint32_t device_id)
{
    std::lock_guard<std::mutex> hold(activation_lock);
    return activation_due.erase(device_id) != 0;
}

// Reads a text field cell by cell from first (the gear's pointer already
// stands there and advances by itself) until a present zero cell or last.
// An unanswered cell stays absent and the walk goes on.
bool read_text_field(CDALIDevice& device, base_memory_bank& image, uint8_t first, uint8_t last)
{
    if (device.short_address >= 64) return false;
    const uint8_t address_byte = static_cast<uint8_t>(device.short_address * 2 + 1);
    for (unsigned c = first; c <= last; ++c) {
        bank_location at{image.bank_number(), static_cast<uint8_t>(c), 1};
        if (!read_memory_bank_cell(device, image, address_byte, at, false)) return false;
        if (image[c].has_value() && image[c].value() == 0) break;
    }
    return true;
}

io_results_t read_application_settings(CDALIDevice& device, settings_t& s)
{
    return read_bank_fields(device, app_reads, s.get_memory_bank(app_bank)) == io_success ? io_success
                                                                                           : io_not_supported;
}

// The address and the network name; the key field is never read back.
io_results_t read_wifi_settings(CDALIDevice& device, settings_t& s)
{
    DALI2MemoryBank image(wifi_bank);
    if (read_bank_fields(device, wifi_address, image) != io_success) return io_not_supported;
    // The read's pointer check left the gear's pointer at cell 7, where the name starts.
    if (!read_text_field(device, image, name_first_cell, name_last_cell)) return io_not_supported;
    forget_wifi_key(image);
    s.get_memory_bank(wifi_bank).merge_present_cells(image);
    return io_success;
}

io_results_t read_equalizer(CDALIDevice& device, settings_t& s)
{
    return read_bank_fields(device, equalizer_cells, s.get_memory_bank(equalizer_bank)) == io_success
               ? io_success
               : io_not_supported;
}

io_results_t read_stations(CDALIDevice& device, settings_t& s)
{
    // The pages save a station together with a scene level of the gear.
    if (dali2_gear_steps::query_gear_power_on_level(device, s) != io_success ||
        dali2_gear_steps::query_gear_system_failure_level(device, s) != io_success ||
        dali2_gear_steps::query_gear_scene_levels(device, s) != io_success)
        return io_not_supported;
    for (unsigned n = first_station_bank; n <= last_station_bank; ++n) {
        DALI2MemoryBank image(n);
        bank_transaction transaction(device);
        if (!transaction.addressable()) return io_not_supported;
        // Cell 0 comes first (the image lacks it), then the entry; the
        // pointer check leaves the pointer at the text.
        if (transaction.read(image, {{static_cast<uint8_t>(n), station_entry_cell, 1}}) != io_success)
            return io_not_supported;
        if (!read_text_field(device, image, station_text_cell, station_last_cell)) return io_not_supported;
        s.get_memory_bank(static_cast<uint8_t>(n)).merge_present_cells(image);
    }
    return io_success;
}

io_results_t write_application_settings(CDALIDevice& device, settings_t& s)
{
    if (!s.has_bank(app_bank)) return io_command_failed;
    const DALI2MemoryBank& wanted = s.get_memory_bank(app_bank);
    for (unsigned c : {3u, 6u, 8u})
        if (!wanted.cells[c].has_value()) return io_nothing_done;
    held_bank<settings_t> held(device, s, app_bank);
    const bool activation = held.get().cells[activation_cell] != wanted.cells[activation_cell];
    const io_results_t r = write_bank_fields(device, app_writes, held.get(), wanted);
    if (r == io_not_applicable) return io_success;
    if (r != io_success) return io_command_failed;
    if (activation) mark_activation_due(device.id);
    return io_success;
}

// The ten cells always go out together, also when they still say what was
// read: the gear may have been reset or changed since.
io_results_t write_equalizer(CDALIDevice& device, settings_t& s)
{
    if (!s.has_bank(equalizer_bank)) return io_command_failed;
    const DALI2MemoryBank& wanted = s.get_memory_bank(equalizer_bank);
    held_bank<settings_t> held(device, s, equalizer_bank);
    DALI2MemoryBank all(equalizer_bank);
    for (unsigned c = 3; c <= 12; ++c) {
        if (!wanted.cells[c].has_value()) return io_nothing_done;
        all.cells[c] = wanted.cells[c];
    }
    bank_transaction transaction(device);
    if (!transaction.addressable()) return io_command_failed;
    DALI2MemoryBank written(equalizer_bank);
    const io_results_t r = transaction.write_changes(written, all);
    for (unsigned c = 3; c <= 12; ++c)
        if (written.cells[c].has_value()) held.get().cells[c] = written.cells[c];
    return r == io_success ? io_success : io_command_failed;
}

io_results_t activate_changes_if_needed(CDALIDevice& device, settings_t&)
{
    if (take_activation_due(device.id) && !dali2_radio_io::send_apply_code(device)) return io_command_failed;
    return io_success;
}

template <io_results_t (*body)(CDALIDevice&, BaseDeviceSettings&)>
io_results_t standard(CDALIDevice& device, settings_t& s)
{
    return body(device, s);
}

constexpr std::array<step_row<settings_t>, 4> radio_reads{{
    {"Reading Device Settings", read_application_settings},
    {"Reading WiFi Settings", read_wifi_settings},
    {"Reading Equalizer Settings", read_equalizer},
    {"Reading Radio Stations", read_stations},
}};
constexpr std::array<step_row<settings_t>, 5> radio_writes{{
    {"Writing dali parameters", standard<dali2_gear_steps::write_gear_parameters>},
    {"Writing Application settings", write_application_settings},
    {"Writing Equalizer settings", write_equalizer},
    {"Writing dali scenes", standard<dali2_gear_steps::write_gear_scenes>},
    {"Activating changes", activate_changes_if_needed},
}};

}  // namespace

dali2_radio_io::dali2_radio_io() : dali2_gear_family_io({}, radio_reads, {}, radio_writes) {}

bool dali2_radio_io::write_wifi_settings(CDALIDevice& device, const base_memory_bank& wifi_image)
{
    if (device.device_class != device_class::control_gear && device.device_class != device_class::dali2_control_device)
        throw std::runtime_error("wrong device type - Korrel");
    // Each field up to and including its terminator; an absent cell ends it early.
    std::vector<bank_location> cells;
    const auto add_text = [&](uint8_t first, uint8_t last) {
        for (unsigned c = first; c <= last; ++c) {
            if (!wifi_image[c].has_value()) break;
            cells.push_back({wifi_bank, static_cast<uint8_t>(c), 1});
            if (wifi_image[c].value() == 0) break;
        }
    };
    add_text(name_first_cell, name_last_cell);
    add_text(key_first_cell, key_last_cell);
    if (cells.empty()) return true;
    DALI2MemoryBank image(wifi_bank);
    for (const bank_location& c : cells) image[c.cell] = wifi_image[c.cell];
    bool ok;
    {
        const masked_frame_log masked;
        bank_transaction transaction(device);
        ok = transaction.addressable() && transaction.write_cells(image, cells) == io_success;
    }
    forget_wifi_key(image);
    return ok;
}

bool dali2_radio_io::write_station_bank(CDALIDevice& device, const base_memory_bank& station_image)
{
    const uint8_t n = station_image.bank_number();
    if (n < first_station_bank || n > last_station_bank) return false;
    const optional_byte entry = station_image[station_entry_cell];
    if (!entry.has_value()) return false;
    unsigned count = 1;
    if (entry.value() != 0) {
        // The text runs from cell 4 to its terminator; 250 cells fill the field without one.
        unsigned c = station_text_cell;
        while (c <= station_last_cell && station_image[c].has_value() && station_image[c].value() != 0) ++c;
        if (c <= station_last_cell) {
            if (!station_image[c].has_value()) return false;  // a gap before the end of the text
            count = c - station_entry_cell + 1;
        } else if (station_image[c].has_value() && station_image[c].value() == 0) {
            count = c - station_entry_cell + 1;  // the terminator in cell 254
        } else {
            count = station_last_cell - station_entry_cell + 1;
        }
    }
    bank_transaction transaction(device);
    if (!transaction.addressable()) return false;
    return transaction.write_cells(station_image, {{n, station_entry_cell, static_cast<uint8_t>(count)}}) ==
           io_success;
}

bank_read_status dali2_radio_io::read_bank_location(CDALIDevice& device, base_memory_bank& image,
                                                   bank_location location)
{
    return read_device_memory_bank_ranges_status(device, image, location);
}

bool dali2_radio_io::write_control_device_bank(CDALIDevice& device, const base_memory_bank& image)
{
    bank_transaction transaction(device);
    return transaction.addressable() && transaction.write_cells(image, {}) == io_success;
}

bool dali2_radio_io::write_gear_bank_location(CDALIDevice& device, const base_memory_bank& image, bank_location location)
{
    bank_transaction transaction(device);
    return transaction.addressable() && transaction.write_cells(image, {location}) == io_success;
}

bool dali2_radio_io::send_apply_code(CDALIDevice& device, std::chrono::milliseconds wait)
{
    // WRITE MEMORY LOCATION answers with the byte it took. The lock byte must
    // answer: only that tells that the gear is there and opened the bank. The
    // activation byte need not (the gear may restart to take the settings).
    const auto write = [&](uint8_t value, bool answered) {
        try {
            const int r = device.send_frame_with_retries(
                dali16_bit_frame(static_cast<uint16_t>(write_location << 8 | value), false), 3);
            if (answered) return r == value;
            return io_bus::delivered(r) || (r >= 0 && r <= 255);
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (const DCException&) {
            return false;
        }
    };
    // Writing may have been disabled meanwhile (the wait, a restart): it is
    // enabled again for the relock. The bank stays locked on every way out
    // once the unlock went out, an abort included.
    const auto relock = [&] {
        return special_command(device, dtr0_address, bank_transaction::lock_byte_cell) &&
               command(device, enable_write_memory, 0, std::nullopt, true) &&
               write(bank_transaction::lock_value, true);
    };
    if (!special_command(device, dtr1_address, app_bank) ||
        !special_command(device, dtr0_address, bank_transaction::lock_byte_cell) ||
        !command(device, enable_write_memory, 0, std::nullopt, true))
        return false;
    bool activated = false;
    try {
        activated = write(bank_transaction::unlock_value, true) &&
                    special_command(device, dtr0_address, activation_location) &&
                    command(device, enable_write_memory, 0, std::nullopt, true) && write(activation_value, false);
        if (activated) std::this_thread::sleep_for(wait);
    } catch (const DALIOperationAborted&) {
        relock();
        throw;
    }
    const bool closed = relock();
    return activated && closed;
}

bool store_radio_parameters_as_defaults(CDALIDevice& device, std::chrono::milliseconds wait)
{
    return store_parameters_command(device, defaults_bank, wait);
}
