/*
 * Reads and writes the common values and parameter tables of a daylight sensor and runs its link
 * request. Common values travel as single queries and stores, tables through a staging
 * KorrelParameterTable; the settings object holds the results, with validity bits that tell which
 * of them were read. The device-specific read and write run their parts in a fixed order, common
 * values ahead of the tables, and stop when a part fails. An abort passes through the handlers as
 * an exception, while other errors caught there become result codes.
 */
#include "configurator/io/control/daylight_io.h"

#include <memory>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/frame_log_mask.h"

namespace {

using S = DALIDaylight_DeviceSettings;

constexpr int identification_steps = 23;

// The settings that reads fill, held while the step runs (the page may
// replace them meanwhile).
std::shared_ptr<BaseDeviceSettings> held_settings(CDALIDevice& device) { return device.settings; }

int query(CDALIDevice& device, uint8_t opcode)
{
    return device.send_frame_with_retries(korrel_own_frame(opcode, std::nullopt, true), korrel_daylight::attempts);
}

// For commands that change the device: the frame is marked to be sent twice, since DALI
// configuration commands take effect only when they are repeated.
void store(CDALIDevice& device, uint8_t opcode, uint8_t value)
{
    dali25_bit_frame frame = korrel_own_frame(opcode, value, false);
    frame.send_twice = 1;
    device.send_frame_with_retries(frame, korrel_daylight::attempts);
}

}  // namespace

daylight_services& daylight_hooks()
{
    static daylight_services services;
    return services;
}

int DALIDaylightDeviceIO::get_read_step_estimate(CDALIDevice& device)
{
    const int ident = device.ident_read ? 0 : identification_steps;
    const auto* s = dynamic_cast<const S*>(device.settings.get());
    if (!s) return 7 + ident;
    // A table that is already known counts its bytes plus a surcharge, an empty one a fixed
    // number. With all four empty the sum is 32 + 25 + 25 + 29 = 111, or 134 with the
    // identification steps.
    const auto size = [&](size_t n, int extra, int without) {
        return s->tables[n].empty() ? without : static_cast<int>(s->tables[n].size()) + extra;
    };
    return size(0, 10, 32) + size(1, 3, 25) + size(2, 3, 25) + size(3, 3, 29) + ident;
}

int DALIDaylightDeviceIO::get_write_step_estimate(CDALIDevice& device)
{
    const auto* s = dynamic_cast<const S*>(device.settings.get());
    if (!s) return 7;
    // The feature byte counts only while its bit is valid; the tail of table 3 then raises the
    // estimate from 103 to 109.
    return s->validity.test(S::feature_bit) && (s->feature_byte & S::feature_table3_tail) ? 109 : 103;
}

io_results_t DALIDaylightDeviceIO::read_version(CDALIDevice& device)
{
    const auto held = held_settings(device);
    if (!dynamic_cast<S*>(held.get())) return io_wrong_settings;
    return read_korrel_firmware_version(device) ? io_success : io_not_supported;
}

io_results_t DALIDaylightDeviceIO::read_common(CDALIDevice& device)
{
    const auto held = held_settings(device);
    auto* s = dynamic_cast<S*>(held.get());
    if (!s) return io_wrong_settings;
    // A value's bit is cleared before its query and set after it, so it does not vouch for a value
    // whose query threw. This one is cleared ahead of the checks, so a refused device loses it
    // too.
    s->validity.reset(S::feature_bit);
    if (!device_supports_feature(&device, korrel_daylight::feature_common)) return io_not_supported;
    if (device.short_address >= 64) return io_not_supported;
    try {
        s->feature_byte = static_cast<uint8_t>(query(device, korrel_daylight::query_feature_byte));
        s->validity.set(S::feature_bit);
        s->validity.reset(S::password_bit);
        {
            // The answers are the controller's PIN: not in the frame log.
            const masked_frame_log masked;
            // Both bytes come from the same opcode, the high one first, so the two queries must
            // stay separate statements in this order: 0x12 and then 0x34 give 0x1234.
            const int high = query(device, korrel_daylight::query_password);
            const int low = query(device, korrel_daylight::query_password);
            s->password = static_cast<uint16_t>(high << 8 | low);
        }
        s->validity.set(S::password_bit);
        s->validity.reset(S::bluetooth_bit);
        s->bluetooth_version = static_cast<uint8_t>(query(device, korrel_daylight::query_bluetooth_version));
        s->validity.set(S::bluetooth_bit);
    } catch (const DALIOperationAborted&) {
        // Caught ahead of the general handler, which would turn the user's abort into an ordinary
        // result and let the caller carry on.
        throw;
    } catch (const std::exception&) {
        // The values read before the query that failed are kept.
        return io_not_supported;
    }
    return io_success;
}

io_results_t DALIDaylightDeviceIO::read_table(CDALIDevice& device, size_t table)
{
    const auto held = held_settings(device);
    auto* s = dynamic_cast<S*>(held.get());
    if (!s) return io_wrong_settings;
    try {
        // The read goes into a staging table, so a failure halfway does not mix old and new cells
        // in the settings: the old image stays and only its validity bit is cleared.
        KorrelParameterTable staging(static_cast<uint8_t>(table));
        if (!read_korrel_parameter_table(device, staging, 0, -1)) {
            s->validity.reset(S::table_bit(table));
            return io_not_supported;
        }
        korrel_image_from_table(staging, s->tables[table]);
        s->validity.set(S::table_bit(table));
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        s->validity.reset(S::table_bit(table));
        return io_not_supported;
    }
    const auto& refresh = daylight_hooks().refresh_qv_sensors;
    // Only tables 0 and 3 trigger a refresh, with a wider scope for table 0. It runs after the
    // table has been stored and its bit set, and does nothing when no hook is filled in.
    if (refresh && (table == 0 || table == 3))
        refresh(device, table == 0 ? qv_refresh::basics_and_light_5_7 : qv_refresh::basics_5_6);
    return io_success;
}

io_results_t DALIDaylightDeviceIO::refresh_qv_sensors(CDALIDevice& device)
{
    if (const auto& refresh = daylight_hooks().refresh_qv_sensors) refresh(device, qv_refresh::basics_5_6);
    return io_success;
}

io_results_t DALIDaylightDeviceIO::read_device_specific(CDALIDevice& device)
{
    using step = io_results_t (DALIDaylightDeviceIO::*)(CDALIDevice&);
    static constexpr step steps[] = {&DALIDaylightDeviceIO::read_version, &DALIDaylightDeviceIO::read_common,
                                     &DALIDaylightDeviceIO::read_table_0, &DALIDaylightDeviceIO::read_table_1,
                                     &DALIDaylightDeviceIO::read_table_2, &DALIDaylightDeviceIO::read_table_3};
    for (step st : steps) {
        const io_results_t r = (this->*st)(device);
        if (r == io_not_supported || r == io_wrong_settings) return r;
    }
    return io_success;
}

io_results_t DALIDaylightDeviceIO::write_common(CDALIDevice& device, S& s)
{
    // A device without the common feature has nothing to write here. That counts as success, so
    // that write_device_specific goes on to the tables.
    if (!device_supports_feature(&device, korrel_daylight::feature_common)) return io_success;
    if (device.short_address >= 64) return io_command_failed;
    const bool feature_known = s.validity.test(S::feature_bit);
    try {
        if (feature_known && (s.feature_byte & S::feature_password) && s.validity.test(S::password_bit)) {
            const masked_frame_log masked;
            // DTR1 takes the high byte and has to be loaded before the store command, which brings
            // the low byte: for 0x1234, first 0x12 and then 0x34.
            device.send_frame_with_retries(
                dali16_bit_frame(korrel_daylight::dtr1_address, static_cast<uint8_t>(s.password >> 8), false),
                korrel_daylight::attempts);
            store(device, korrel_daylight::store_password, static_cast<uint8_t>(s.password));
        }
        if (feature_known) store(device, korrel_daylight::store_feature_byte, s.feature_byte);
        // The tail goes out only if the device supports it, the feature byte is known and has it
        // switched on, and the image is longer than 23 bytes; otherwise it is skipped without an
        // error.
        if (device_supports_feature(&device, korrel_daylight::feature_table3_tail) && feature_known &&
            (s.feature_byte & S::feature_table3_tail) && s.tables[3].size() > 23) {
            KorrelParameterTable staging(3);
            stage_korrel_image(staging, s.tables[3]);
            if (!write_korrel_parameter_table(device, staging, korrel_daylight::tail_first, korrel_daylight::tail_count))
                return io_command_failed;
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_command_failed;
    }
    return io_success;
}

io_results_t DALIDaylightDeviceIO::write_table(CDALIDevice& device, S& s, size_t table)
{
    KorrelParameterTable staging(static_cast<uint8_t>(table));
    stage_korrel_image(staging, s.tables[table]);
    // An image that stages no cells is a failure, so an empty table is not reported as written.
    if (!korrel_table_has_cells(staging)) return io_command_failed;
    return write_korrel_parameter_table(device, staging, korrel_daylight::table_first, korrel_daylight::table_count)
               ? io_success
               : io_command_failed;
}

io_results_t DALIDaylightDeviceIO::write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<S*>(&settings);
    if (!s) return io_wrong_settings;
    if (const io_results_t r = write_common(device, *s); r == io_command_failed) return r;
    messages.clear();
    try {
        // The first table that fails ends the write; the tables sent before it are not rolled
        // back.
        for (size_t n = 0; n < S::table_count; ++n)
            if (const io_results_t r = write_table(device, *s, n); r != io_success) return r;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_command_failed;
    }
    return io_success;
}

// Gives 1 when the link was confirmed, 2 when the wait ended without a confirmation, and 0 when
// the request could not be made or failed. The network and the bus are held by shared pointers for
// the whole wait.
int DALIDaylightDeviceIO::link_device(CDALIDevice& device, uint8_t link_value)
{
    const std::shared_ptr<CDALINetwork> network = device.get_network();
    if (!network) return 0;
    const std::shared_ptr<BaseDALIBusInterface> bus = network->bus_interface;
    if (!dynamic_cast<Braxmoor*>(bus.get())) return 0;
    return run_link_request(device, *bus, link_value);
}

int DALIDaylightDeviceIO::run_link_request(CDALIDevice& device, BaseDALIBusInterface& bus, uint8_t link_value,
                                           const daylight_link_timing& timing)
{
    // The own-address request of a device without a short address would
    // reach every daylight sensor of the bus.
    if (device.short_address >= 64) return 0;
    try {
        {
            // Old events are dropped before the request goes out: an earlier confirmation would
            // otherwise count for this one, and clearing after the request could lose a quick
            // answer.
            std::lock_guard guard(bus.lock);
            bus.events.clear();
        }
        store(device, korrel_daylight::link_request, link_value);
        const auto start = std::chrono::steady_clock::now();
        int empty_polls = 0;
        for (;;) {
            if (std::chrono::steady_clock::now() - start >= timing.limit) return 2;
            std::this_thread::sleep_for(timing.poll);
            std::vector<bus_event> seen;
            {
                // Events are copied and cleared under one lock, so none is lost between the two
                // steps; they are examined after the lock is released.
                std::lock_guard guard(bus.lock);
                for (size_t i = 0; i < bus.events.size(); ++i) seen.push_back(bus.events[i]);
                bus.events.clear();
            }
            for (const bus_event& e : seen)
                if ((e.event_word & 0xFFFFFF) == korrel_daylight::link_confirmation) return 1;
            // Counts empty polls in a row: an unrelated event sets the count back to 0, so a busy
            // bus is waited for until timing.limit, a silent one only for max_empty_polls polls.
            empty_polls = seen.empty() ? empty_polls + 1 : 0;
            if (empty_polls >= timing.max_empty_polls) return 2;
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
}
