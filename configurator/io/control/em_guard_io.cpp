/*
 * Moves an emergency guard's configuration and state between the bus and the bank images in its
 * settings, and adds those transfers as steps to the base class's read and write lists. The state
 * read takes its length from a count cell it has just read. The refresh runs outside the step
 * lists: it holds the bus, polls into a local bank image until the guard is idle or its scan
 * counter moves, and then calls the same state read on the device's settings.
 */
#include "configurator/io/control/em_guard_io.h"

#include <algorithm>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/io/control/control_family.h"
#include "platform/logging/logger.h"

namespace {

using clock_type = std::chrono::steady_clock;


}  // namespace

io_results_t read_em_guard_configuration(CDALIDevice& device, DALI2_EM_Guard_DeviceSettings& settings)
{
    // The reader puts the cells straight into the settings' bank image. A failed read is reported
    // as io_not_supported, while the write below reports io_command_failed.
    bank_cell_reader reader{unknown_dtr_position, &settings.get_memory_bank(em_guard::configuration_bank)};
    return reader.read_range(device, em_guard::configuration_read) ? io_success : io_not_supported;
}

io_results_t read_monitored_devices_state(CDALIDevice& device, DALI2_EM_Guard_DeviceSettings& settings)
{
    DALI2MemoryBank& image = settings.get_memory_bank(em_guard::state_bank);
    bank_cell_reader reader{unknown_dtr_position, &image};
    if (!reader.read_cells(device, em_guard::state_head.data(), em_guard::state_head.data() + em_guard::state_head.size()))
        return io_not_supported;
    const unsigned n = image[em_guard::count_cell].value_or(0);
    if (n == 0) return io_success;
    // Two cells per device: n = 3 reads 6 cells, 5 to 10. The full 64 devices give 128 cells, 5 to
    // 132, which fits uint8_t and ends just before the scan status in cell 133.
    const uint8_t count = static_cast<uint8_t>(2 * n);  // the guard counts at most 64 devices
    return reader.read_range(device, {em_guard::state_bank, em_guard::first_device_cell, count}) ? io_success
                                                                                                 : io_not_supported;
}

io_results_t write_em_guard_settings(CDALIDevice& device, DALI2_EM_Guard_DeviceSettings& settings)
{
    DALI2MemoryBank& image = settings.get_memory_bank(em_guard::configuration_bank);
    return write_bank_cells_dali24(device, image, get_dali_address_byte(device), em_guard::configuration_write)
               ? io_success
               : io_command_failed;
}

std::vector<io_action> DALI2_EM_Guard_IO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> steps = BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(kind, device);
    const uint32_t id = device.id;
    using S = DALI2_EM_Guard_DeviceSettings;
    if (kind == io_read || kind == io_read_variant) {
        steps.push_back(control_read_step<S>("Reading configuration", id, read_em_guard_configuration));
        steps.push_back(control_read_step<S>("Reading monitored devices state", id, read_monitored_devices_state));
    } else if (kind == io_write || kind == io_write_alternative) {
        steps.push_back(control_write_step<S>("Writing settings", id, write_em_guard_settings));
    }
    return steps;
}

bool DALI2_EM_Guard_IO::supports_io_action(io_actions kind)
{
    // This is a range test on the enumerators, so it depends on their order in io_actions: a kind
    // inserted between io_read and io_write_alternative would be accepted here too.
    return BaseDALI2_TavrishControlDeviceIO::supports_io_action(kind) && kind >= io_read && kind <= io_write_alternative;
}

bool refresh_em_guard_status(const std::shared_ptr<CDALIDevice>& device, const em_guard_timing& timing)
{
    if (!device) return false;
    logging::info("Starting EM Guard device refresh.");
    // The lock is a named local so that it lasts until the function returns, through all waits and
    // the final state read.
    io_operation_lock token(device->get_bus_interface(), em_guard::refresh_operation);
    if (!token.acquired()) {
        logging::error("Aborting EM devices refresh. Another DALI Bus operation is in progress ({}).", token.holder_name());
        return false;
    }
    // An abort asked for after the last frame of an earlier sequence
    // belongs to none now; this refresh is stopped by its own stop request.
    device->get_bus_interface()->abort_flag = false;
    DALI2MemoryBank local(em_guard::state_bank);
    bank_cell_reader reader{unknown_dtr_position, &local};
    const auto start = clock_type::now();
    const auto expired = [&] { return timing.stop.stop_requested() || clock_type::now() - start >= timing.limit; };
    // The waits look at the stop request every 20 ms.
    const auto wait = [&] {
        const auto until = clock_type::now() + timing.poll;
        while (clock_type::now() < until && !timing.stop.stop_requested())
            std::this_thread::sleep_for(std::min<clock_type::duration>(std::chrono::milliseconds(20), until - clock_type::now()));
    };
    const bank_cell_address scan_cells[] = {{em_guard::state_bank, em_guard::status_cell},
                                            {em_guard::state_bank, em_guard::counter_cell}};
    while (!expired()) {
        // A failure of this first read ends the refresh at once. In the inner loop a failed
        // counter read costs only one poll, and the next round tries again.
        if (!reader.read_cells(*device, std::begin(scan_cells), std::end(scan_cells))) break;
        const uint8_t counter0 = local[em_guard::counter_cell].value_or(0);
        bool ready = false;
        while (true) {
            if (local[em_guard::status_cell].value_or(0) == 0) {
                logging::info("EM Guard: Status is IDLE. Reading EM devices status.");
                ready = true;
                break;
            }
            wait();
            if (reader.read_range(*device, {em_guard::state_bank, em_guard::counter_cell, 1}) &&
                local[em_guard::counter_cell].has_value() && local[em_guard::counter_cell].value() != counter0) {
                logging::info("EM Guard: Scan counter is now changed. Reading EM devices status.");
                ready = true;
                break;
            }
            // Tested after the counter comparison, so the last look still counts: with the default
            // 5 s poll and 20 s limit, a counter that moved just before the look at about 20 s
            // still leads to the state read.
            if (expired()) break;
        }
        if (!ready) continue;
        auto* settings = dynamic_cast<DALI2_EM_Guard_DeviceSettings*>(device->settings.get());
        // If the device holds settings of another class at this moment, wait one poll and start
        // over with a fresh status and counter, as long as the limit allows.
        if (!settings) {
            wait();
            continue;
        }
        const bool ok = read_monitored_devices_state(*device, *settings) == io_success;
        if (ok) {
            // Only the state bank is copied to the page settings, so values edited there in other
            // banks are kept.
            if (auto* page = dynamic_cast<DALI2_EM_Guard_DeviceSettings*>(device->settings_backup.get()))
                page->get_memory_bank(em_guard::state_bank) = settings->get_memory_bank(em_guard::state_bank);
        } else {
            logging::error("EM Guard: reading EM devices failed.");
        }
        logging::info("End of EM Guard device refresh.");
        return ok;
    }
    logging::error("EM Guard: scan counter is not changed after {}sec. Finishing thread.",
                   std::chrono::duration_cast<std::chrono::seconds>(timing.limit).count());
    return false;
}
