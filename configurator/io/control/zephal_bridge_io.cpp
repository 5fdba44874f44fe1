/*
 * Reads and writes the memory banks of radio bridges on a DALI-2 bus, and keeps the slave bridges
 * below a master in the device tree in step with the master's pairing list. An I/O run gets its
 * steps from get_io_action_vector; the bridge pages call the static operations, some of which run
 * the same step functions. The settings object of a device holds the banks as last read or
 * written. The pairing bank is the key to the rest: a slave's position in it selects its filter
 * bank, so it must be read before signal records, tree or filters can be worked out.
 */
#include "configurator/io/control/zephal_bridge_io.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/control_family.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/device_names.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/settings_factory.h"
#include "platform/logging/logger.h"

namespace {

using namespace zephal_bridge;
using Bridge = Zephal2Bridge_DeviceSettings;

constexpr uint8_t query_device_operating_mode = 0x3E;
constexpr uint8_t set_operating_mode_instruction = 0x18;
// Cells 4 to 254 are 251 cells, and six per entry make 41. An entry with index 41 would start at
// cell 250 and need cell 255, so it does not count.
constexpr unsigned readable_entries = (last_memory_bank_cell - 4 + 1) / entry_size;  // 41 whole entries

// Returned by value on purpose: the caller's copy keeps the settings alive while it works with the
// raw pointer from bridge_settings, even if device.settings is replaced meanwhile.
std::shared_ptr<BaseDeviceSettings> held_settings(CDALIDevice& device) { return device.settings; }
// Null for a device without settings or with settings of another type, so callers test it before
// use. The pointer is good only as long as the held copy lives.
Bridge* bridge_settings(const std::shared_ptr<BaseDeviceSettings>& held) { return dynamic_cast<Bridge*>(held.get()); }

// Short addresses on the bus run from 0 to 63; a device with a higher value cannot be spoken to
// directly, so the operations below refuse it before any frame is sent.
bool addressed(const CDALIDevice& device)
{
    return device.device_class == device_class::dali2_control_device && device.short_address < 64;
}

// Callers with a computed start must make sure that first is at most 254, because the clipping
// subtracts it unsigned. From cell 4, a count of 300 is cut to 251.
bool read_location(CDALIDevice& device, base_memory_bank& image, uint8_t first, unsigned count)
{
    // Zero must not reach the call below: a location of length zero is what read_whole_bank passes
    // to ask for the entire bank.
    if (count == 0) return true;
    // The location never passes cell 254.
    count = std::min<unsigned>(count, last_memory_bank_cell + 1u - first);
    return read_device_memory_bank_ranges(device, image, {image.bank_number(), first, static_cast<uint8_t>(count)});
}

bool read_whole_bank(CDALIDevice& device, base_memory_bank& image)
{
    return read_device_memory_bank_ranges(device, image, {image.bank_number(), 0, 0});
}

// Lowest byte first: cells 78 56 34 12 (hex) give 0x12345678. A cell that was not read counts as
// zero, so callers that must tell the two apart check has_values beforehand.
uint32_t le32(const base_memory_bank& b, unsigned at)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i].value_or(0)) << (8 * i);
    return v;
}

// The counterpart of le32 for 1 to 8 bytes: 0x1234 in two bytes becomes 34, then 12. Higher bytes
// of the value are dropped.
void put_le(base_memory_bank& b, unsigned at, uint64_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The run is cut at the last cell, and a count of zero gives an empty list. The counter is wider
// than a cell number, so it cannot wrap round in the comparison.
std::vector<bank_cell_address> cell_run(uint8_t bank, unsigned first, unsigned count)
{
    std::vector<bank_cell_address> cells;
    for (unsigned c = first; c < first + count && c <= last_memory_bank_cell; ++c)
        cells.push_back({bank, static_cast<uint8_t>(c)});
    return cells;
}

// A count that was never read looks like an empty list here. Where the difference matters, as in
// measure_signal, the caller tests cell 3 itself.
unsigned paired_count(const base_memory_bank& pairing) { return pairing[3].value_or(0); }

// The pairing index of a slave in its master's list, matched by the low 32
// bits of its identification number.
std::optional<unsigned> pairing_index(const base_memory_bank& pairing, uint32_t id)
{
    // The count comes from the device and may be up to 255. Without the limit, the default entries
    // that radio_entry_at returns past the end could be taken for a match.
    const unsigned n = std::min(paired_count(pairing), readable_entries);
    for (unsigned i = 0; i < n; ++i)
        if (radio_entry_at(pairing, i).id == id) return i;
    return std::nullopt;
}

// The identification number must be known because it is what finds the slave in the master's
// pairing list. The parent is checked too, as all filter data goes through it.
bool is_valid_slave(const CDALIDevice& slave)
{
    if (!slave.is_slave_bridge() || !slave.is_valid(device_valid::ident)) return false;
    const device_ptr master = slave.get_parent();
    return master && master->is_master_bridge();
}

// The networks this thread holds in quiet mode by a bridge_quiet_session.
thread_local std::vector<const CDALINetwork*> quiet_networks;

}  // namespace

// The outermost session on a network switches quiet mode on; inner ones on the same thread leave
// it alone, so that their end does not lift it early. As the list of networks is kept per thread,
// a session must end on the thread that began it.
bridge_quiet_session::bridge_quiet_session(CDALIDevice& bridge, bool save_persistent_variables)
    : network_(bridge.get_owning_network())
{
    nested_ = network_ && std::find(quiet_networks.begin(), quiet_networks.end(), network_) != quiet_networks.end();
    // A nested session is still opened when saving is asked for, but with the quiet flag off: it
    // then serves the saving alone.
    if (!nested_ || save_persistent_variables)
        session_ = std::make_unique<device_io_session>(bridge.shared_from_this(), !nested_, save_persistent_variables);
    // Entered only after the session has opened. If opening throws, the destructor does not run,
    // and an earlier entry would stay in the list and make later sessions believe they are nested.
    if (network_ && !nested_) quiet_networks.push_back(network_);
}

bridge_quiet_session::~bridge_quiet_session()
{
    // The inner session ends first, so the network is still listed as quiet while its closing work
    // runs.
    session_.reset();
    if (network_ && !nested_)
        if (auto it = std::find(quiet_networks.begin(), quiet_networks.end(), network_); it != quiet_networks.end())
            quiet_networks.erase(it);
}

// One object for the whole process, handed out by reference: a change to it takes effect at the
// next poll of measure_signal, which reads its limit and poll interval here.
bridge_collect_timing& bridge_collect_timing_of_tests()
{
    static bridge_collect_timing timing;
    return timing;
}

// Entry 2, for example, starts at cell 16: the id is in cells 16 to 19, the product code in 20 and
// the second byte in 21. An index past the readable entries gives a default entry.
radio_device_entry radio_entry_at(const base_memory_bank& image, unsigned index)
{
    radio_device_entry e;
    const unsigned at = 4 + entry_size * index;
    if (index >= readable_entries) return e;
    e.id = le32(image, at);
    e.product_code = image[at + 4].value_or(0);
    e.second_byte = image[at + 5].value_or(0);
    return e;
}

void set_radio_entry(base_memory_bank& image, unsigned index, const radio_device_entry& entry)
{
    // An entry that does not fit the bank is dropped without notice, so callers limit their count
    // beforehand.
    if (index >= readable_entries) return;
    const unsigned at = 4 + entry_size * index;
    put_le(image, at, entry.id, 4);
    image[at + 4] = entry.product_code;
    image[at + 5] = entry.second_byte;
}

// Works on the held settings without bus traffic. The answer is 0 or 1, and -1 stands for
// everything unknown: no bridge settings, the bank or cell not read, or a value above 1.
int zephal_bridge_mode(const CDALIDevice& device)
{
    const auto* s = dynamic_cast<const Bridge*>(device.settings.get());
    if (!s || !s->has_memory_bank(mode_bank)) return -1;
    const optional_byte mode = s->find_bank(mode_bank)[3];
    if (!mode.has_value() || mode.value() > 1) return -1;
    return mode.value();
}

// ---- steps ----

io_results_t read_bridge_mode_step(CDALIDevice& device, Bridge& settings)
{
    return read_whole_bank(device, settings.get_memory_bank(mode_bank)) ? io_success : io_not_supported;
}

io_results_t read_bridge_paired_devices_step(CDALIDevice& device, Bridge& settings)
{
    DALI2MemoryBank& pairing = settings.get_memory_bank(pairing_bank);
    // The count in cell 3 has to be in before the length of the second read is known.
    if (!read_location(device, pairing, 0, 4)) return io_not_supported;
    const unsigned n = paired_count(pairing);
    // Three pairings ask for 18 cells, 4 to 21. A count of 50 would ask for 300 and is held to the
    // 251 cells the bank has left; with no pairings the second read is skipped.
    if (n && !read_location(device, pairing, 4, std::min(entry_size * n, 251u))) return io_not_supported;
    // The paired list is in; a slave-info bank that does not read is told
    // as a part left out, not as a full success.
    if (!read_whole_bank(device, settings.get_memory_bank(slave_info_bank))) {
        logging::warning("bridge {}: the slave-info bank did not read", device.short_address);
        return io_partial;
    }
    return io_success;
}

io_results_t read_bridge_slave_parameters_step(CDALIDevice& device, Bridge& settings)
{
    (void)settings;
    // Both helpers fetch the settings from the device themselves, which is why the settings passed
    // in are not used. A failure of either one ends the step as not supported.
    if (!Zephal2BridgeIO::read_found_versions(device)) return io_not_supported;
    return Zephal2BridgeIO::read_signal_statistics(device, false) ? io_success : io_not_supported;
}

io_results_t write_bridge_operating_mode_step(CDALIDevice& device, Bridge& page)
{
    dali_operating_mode_adapter mode(&page);
    // Checked before the first frame, so a page without an operating mode causes no traffic.
    if (!mode.is_valid() || !mode.has_operating_mode()) return io_wrong_settings;
    try {
        // The order matters: this frame carries the mode value, while the instruction after it
        // carries none and relies on the value having arrived.
        device.send_frame_with_retries(dali24_bit_frame(0xC1, 0x30, mode.get_operating_mode(), false, false), 3);
        device.send_frame_with_retries(
            dali24_bit_frame(io_bus::own_address, io_bus::device_instruction, set_operating_mode_instruction, true, false), 3);
    } catch (const DCException& e) {
        logging::error("bridge {}: operating mode not set: {}", device.short_address, e.what());
        return io_command_failed;
    }
    // The page takes over what the device reports, which may differ from what was asked for. If no
    // answer comes, the page keeps its value and the step still succeeds.
    if (const auto answer = io_bus::query_device24(device, query_device_operating_mode)) mode.set_operating_mode(*answer);
    return io_success;
}

io_results_t write_bridge_work_frequency_step(CDALIDevice& device, Bridge& page)
{
    DALI2MemoryBank& bank7 = page.get_memory_bank(mode_bank);
    // The four frequency bytes, cells 7 to 10, must be in the bridge before the command below
    // tells it to apply them.
    if (!write_bank_location_dali24(device, bank7, get_dali_address_byte(device), {mode_bank, 7, 4}))
        return io_command_failed;
    const std::shared_ptr<BaseDeviceSettings> held = held_settings(device);
    const Bridge* stored = bridge_settings(held);
    // The held settings still show the old frequency and are compared with the page. If the old
    // value is unknown or the same, no command is sent and the slave parameters stay.
    if (stored && stored->has_memory_bank(mode_bank) && stored->find_bank(mode_bank).has_values(7, 4) &&
        le32(stored->find_bank(mode_bank), 7) != le32(bank7, 7)) {
        // The bridge takes a new frequency only on its command; the slave
        // parameters collected at the old one are void.
        DALI2MemoryBank command = page.get_memory_bank(command_bank);
        command[5] = 1;
        if (!write_device_bank_cell(device, command, {command_bank, 5})) return io_command_failed;
        page.get_memory_bank(slave_parameter_bank) = DALI2MemoryBank(slave_parameter_bank);
    }
    return io_success;
}

io_results_t write_bridge_range_step(CDALIDevice& device, Bridge& page)
{
    const bank_cell_address range[] = {{mode_bank, 5}};
    return write_bank_cells_dali24(device, page.get_memory_bank(mode_bank), get_dali_address_byte(device), range)
               ? io_success
               : io_command_failed;
}

bool Zephal2BridgeIO::supports_io_action(io_actions kind)
{
    // The range test relies on the order of the io_actions enumerators: a new one placed between
    // io_read and io_write_alternative is let through here, and then the base class alone decides.
    return kind >= io_read && kind <= io_write_alternative && BaseDALI2_TavrishControlDeviceIO::supports_io_action(kind);
}

std::vector<io_action> Zephal2BridgeIO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> steps = BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(kind, device);
    const uint32_t id = device.id;
    // The order of the steps is needed: the slave parameters are collected for as many records as
    // the pairing list counts, so the paired devices must be read first.
    if (kind == io_read || kind == io_read_variant) {
        steps.push_back(control_read_step<Bridge>("Reading mode", id, read_bridge_mode_step));
        steps.push_back(control_read_step<Bridge>("Reading paired devices", id, read_bridge_paired_devices_step));
        if (device.type == type_453)
            steps.push_back(
                control_read_step<Bridge>("Reading slave devices parameters", id, read_bridge_slave_parameters_step));
    } else if (kind == io_write || kind == io_write_alternative) {
        // The device's settings are the state last known, settings_backup is the page with the
        // wanted values. The mode is written when the known state has none to compare with or when
        // both have a mode and they differ.
        dali_operating_mode_adapter held(device.settings.get());
        dali_operating_mode_adapter page(device.settings_backup.get());
        const bool differs = held.is_valid() && page.is_valid() && held.has_operating_mode() &&
                             page.has_operating_mode() && held.get_operating_mode() != page.get_operating_mode();
        if (!held.is_valid() || differs)
            steps.push_back(control_write_step<Bridge>("Writing Operating Mode", id, write_bridge_operating_mode_step));
        if (device_supports_feature(&device, work_frequency_feature))
            steps.push_back(control_write_step<Bridge>("Writing work frequency", id, write_bridge_work_frequency_step));
        if (device_supports_feature(&device, range_feature))
            steps.push_back(control_write_step<Bridge>("Writing range setting", id, write_bridge_range_step));
    }
    return steps;
}

// ---- operations of the bridge pages ----

bool Zephal2BridgeIO::read_mode_bank(CDALIDevice& bridge)
{
    const auto held = held_settings(bridge);
    Bridge* s = bridge_settings(held);
    return s && addressed(bridge) && read_bridge_mode_step(bridge, *s) == io_success;
}

bool Zephal2BridgeIO::read_paired_devices(CDALIDevice& bridge)
{
    const auto held = held_settings(bridge);
    Bridge* s = bridge_settings(held);
    // A partial result counts as failure here: the paired list may already be in the settings
    // although false is returned, because the slave-info bank did not read.
    return s && addressed(bridge) && read_bridge_paired_devices_step(bridge, *s) == io_success;
}

bool Zephal2BridgeIO::start_search(CDALIDevice& bridge)
{
    if (!addressed(bridge)) return false;
    // The bank is locked again at once: the search runs on without it.
    DALI2MemoryBank command(command_bank);
    // A bank of its own rather than the one in the settings, so the one-off command is not kept
    // there as if it were state.
    command[3] = 1;
    return write_device_bank_cell(bridge, command, {command_bank, 3});
}

bool Zephal2BridgeIO::keep_device_search_running(CDALIDevice& bridge)
{
    if (!addressed(bridge)) return false;
    // Once a second for as long as the search runs: only the search cell,
    // without the unlock and relock around it. ENABLE WRITE MEMORY goes
    // ahead of each write: IEC 62386-103 takes DIRECT WRITE MEMORY only while
    // writing is enabled, and any other command on the bus since the last
    // tick may have disabled it.
    bool enabled = false;
    return write_dali24_memory_cell(bridge, get_dali_address_byte(bridge), {command_bank, 3, 1}, enabled);
}

bool Zephal2BridgeIO::stop_search(CDALIDevice& bridge)
{
    if (!addressed(bridge)) return false;
    DALI2MemoryBank command(command_bank);
    // The types stop differently: type_453 has a stop cell of its own, cell 4, that takes a 1,
    // while the others get a 0 in the cell that started the search.
    const uint8_t cell = bridge.type == type_453 ? 4 : 3;
    command[cell] = bridge.type == type_453 ? 1 : 0;
    return write_device_bank_cell(bridge, command, {command_bank, cell});
}

std::vector<radio_device_entry> Zephal2BridgeIO::read_found_devices(CDALIDevice& bridge)
{
    const auto held = held_settings(bridge);
    Bridge* s = bridge_settings(held);
    if (!s || !addressed(bridge)) return {};
    DALI2MemoryBank& found = s->get_memory_bank(found_bank);
    // The earlier result is voided before the read, so a failed read does not leave the devices of
    // the last search standing.
    found.invalidate_range(3, 121);
    DALI2MemoryBank image(found_bank);
    image[0] = found[0];
    // An empty list is returned both when the read fails and when nothing was found; the caller
    // cannot tell them apart by the result.
    if (!read_location(bridge, image, 3, 1)) return {};
    const unsigned n = image[3].value_or(0);
    if (n && !read_location(bridge, image, 4, entry_size * n)) return {};
    std::vector<radio_device_entry> list;
    for (unsigned i = 0; i < n; ++i) list.push_back(radio_entry_at(image, i));
    // Only cells that were really read are taken over. The loop starts at 1 because cell 0 of the
    // image was itself copied from the settings.
    for (unsigned c = 1; c <= last_memory_bank_cell; ++c)
        if (image[c].has_value()) found[c] = image[c];
    return list;
}

bool Zephal2BridgeIO::read_found_versions(CDALIDevice& bridge)
{
    const auto held = held_settings(bridge);
    Bridge* s = bridge_settings(held);
    if (!s || !addressed(bridge)) return false;
    DALI2MemoryBank& list = s->get_memory_bank(slave_list_bank);
    if (!read_location(bridge, list, 3, 1)) return false;
    for (unsigned i = 0; list[3].has_value() && i < list[3].value(); ++i) {
        // Entries are six cells apart, but only the first three of each are read: 4 to 6, 10 to 12
        // and so on. Index 41 starts at 250 and still fits; index 42 would start at 256 and ends
        // the loop.
        const unsigned offset = 4 + entry_size * i;
        if (offset > last_memory_bank_cell) break;
        if (!read_location(bridge, list, static_cast<uint8_t>(offset), 3)) return false;
    }
    return true;
}

// Has the bridge collect its records, waits for that and returns them in a bank of their own. The
// settings stay untouched, so a failed collection cannot mix new values with old. The calling
// thread is blocked for the whole wait.
std::optional<DALI2MemoryBank> Zephal2BridgeIO::measure_signal(CDALIDevice& bridge, bool restart)
{
    const auto held = held_settings(bridge);
    Bridge* s = bridge_settings(held);
    if (!s || !addressed(bridge) || !s->has_memory_bank(pairing_bank)) return std::nullopt;
    const DALI2MemoryBank& pairing = s->find_bank(pairing_bank);
    // Without this test an unread count would pass as zero slaves, and a collection without
    // records would look like a success.
    if (!pairing[3].has_value()) return std::nullopt;
    const unsigned n = paired_count(pairing);

    DALI2MemoryBank command(command_bank);
    // The same command cell takes 1 for a new frequency in write_bridge_work_frequency_step.
    command[5] = restart ? 3 : 2;
    if (!write_device_bank_cell(bridge, command, {command_bank, 5})) return std::nullopt;

    // The bridge clears the cell when it has collected the records.
    const bridge_collect_timing& timing = bridge_collect_timing_of_tests();
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    // The steady clock keeps the limit right when the system time is changed. The limit is tested
    // only between polls, so the wait can exceed it by one poll interval and one read.
    while (!done && std::chrono::steady_clock::now() - start < timing.limit) {
        std::this_thread::sleep_for(timing.poll);
        DALI2MemoryBank probe(command_bank);
        probe[0] = 0xFF;  // the cell is read alone, without the bank's size
        const bank_cell_address cell5[] = {{command_bank, 5}};
        // An unread cell is taken as 1, that is, still busy, so a single failed read does not end
        // the wait; it is tried again until the limit.
        if (read_device_bank_cell_list(bridge, probe, cell5) && probe[5].value_or(1) == 0) done = true;
    }
    if (!done) return std::nullopt;

    DALI2MemoryBank records(slave_parameter_bank);
    if (!read_location(bridge, records, 13, 8)) return std::nullopt;
    for (unsigned i = 0; i < n; ++i) {
        // Records are ten cells apart, and four cells of each are read. Record 23 starts at 253
        // and is cut to two cells; record 24 would start at 263 and ends the loop.
        const unsigned offset = 23 + 10 * i;
        if (offset > last_memory_bank_cell) break;
        // A record that does not read fails the whole collection: the
        // callers must not report stored parameters that are not there.
        if (!read_location(bridge, records, static_cast<uint8_t>(offset), 4)) return std::nullopt;
    }
    return records;
}

bool Zephal2BridgeIO::read_signal_statistics(CDALIDevice& bridge, bool restart)
{
    const std::optional<DALI2MemoryBank> records = measure_signal(bridge, restart);
    // Fetched only after the measurement, because the settings may have been replaced during the
    // long wait.
    const auto held = held_settings(bridge);
    Bridge* s = bridge_settings(held);
    if (!records || !s) return false;
    DALI2MemoryBank& target = s->get_memory_bank(slave_parameter_bank);
    // Cells that the collection did not read keep their former value.
    for (unsigned c = 3; c <= last_memory_bank_cell; ++c)
        if ((*records)[c].has_value()) target[c] = (*records)[c];
    return true;
}

bool Zephal2BridgeIO::write_paired_devices(CDALIDevice& bridge, const std::vector<radio_device_entry>& entries)
{
    const auto held = held_settings(bridge);
    Bridge* s = bridge_settings(held);
    if (!s || !addressed(bridge)) return false;
    DALI2MemoryBank image(pairing_bank);
    // Entries beyond max_paired are left out without an error, and the count written last matches
    // what was kept.
    const unsigned n = static_cast<unsigned>(std::min<size_t>(entries.size(), max_paired));
    for (unsigned i = 0; i < n; ++i) set_radio_entry(image, i, entries[i]);

    // The bridge saves its persistent variables once the list is in.
    const bridge_quiet_session session(bridge, true);
    // The entries first, the count last: the bridge takes the list with it.
    if (!write_bank_cells_dali24(bridge, image, get_dali_address_byte(bridge), cell_run(pairing_bank, 4, entry_size * n)))
        return false;
    image[3] = static_cast<uint8_t>(n);
    if (!write_device_bank_cell(bridge, image, {pairing_bank, 3})) return false;
    // Replaced only once both writes went through. The whole bank is exchanged, so cells of a
    // longer former list do not linger.
    s->get_memory_bank(pairing_bank) = image;
    return true;
}

bool Zephal2BridgeIO::unbind_from_master(CDALIDevice& bridge)
{
    const auto held = held_settings(bridge);
    Bridge* s = bridge_settings(held);
    if (!s || !addressed(bridge)) return false;
    const bridge_quiet_session session(bridge);
    DALI2MemoryBank image(slave_info_bank);
    image[3] = 0;
    if (!write_device_bank_cell(bridge, image, {slave_info_bank, 3})) return false;
    // Only this cell changes in the settings, and only after the bridge took it; the rest of the
    // slave info stays as read.
    s->get_memory_bank(slave_info_bank)[3] = 0;
    return true;
}

// ---- the tree and the filters ----

void Zephal2BridgeIO::sync_slave_bridges(CDALIDevice& master)
{
    // Anything but a type_441 bridge known to be in mode 1 is left alone. An unread mode gives -1,
    // so children are not removed on the strength of missing data.
    if (master.type != type_441 || zephal_bridge_mode(master) != 1) return;
    const auto held = held_settings(master);
    Bridge* s = bridge_settings(held);
    if (!s || !s->has_memory_bank(pairing_bank)) return;
    const std::vector<radio_device_entry> entries = get_bridge_pairing_entries(master);

    // The tree changes under the document's lock, which every walk of it
    // takes: this runs on the addressing or a page's worker.
    std::unique_lock<std::recursive_mutex> lock;
    // Without a document the lock stays empty and the tree is changed unlocked. The mutex is
    // recursive, so a caller that already holds it can come in here.
    if (DALINetworkList* list = io_document_networks()) lock = std::unique_lock<std::recursive_mutex>(list->mutex);
    std::vector<device_ptr> slaves;
    // Copied first, since removing a child changes the list being walked.
    for (const device_ptr& c : master.get_children())
        if (c->type == type_441) slaves.push_back(c);
    const auto paired = [&](uint32_t id) {
        return std::any_of(entries.begin(), entries.end(), [&](const radio_device_entry& e) { return e.id == id; });
    };
    for (const device_ptr& c : slaves)
        if (!paired(c->ident_low)) master.remove_child_by_id(c->id);

    for (const radio_device_entry& e : entries) {
        // The copy still contains the children removed above. They cannot match, as they were
        // removed precisely because no entry has their id.
        const bool present = std::any_of(slaves.begin(), slaves.end(), [&](const device_ptr& c) {
            return c->is_valid(device_valid::ident) && c->ident_low == e.id;
        });
        if (present) continue;
        device_ptr child = master.get_or_add_sub_device(type_441, slave_child_address, device_class::dali2_control_device);
        if (!child) continue;
        child->ident_low = e.id;
        // The pairing entry carries only 32 bits of the identification number, so the upper part
        // is set to zero.
        child->ident_high = 0;
        child->set_valid(device_valid::ident);
        child->product_code = e.product_code;
        child->set_valid(device_valid::product_code);
        child->image_index = slave_child_image;
        std::wstring name;
        child->name = get_network_display_name(name, child, 8);
        std::shared_ptr<BaseDeviceSettings> fresh = create_device_settings_shared(child);
        // Mode 0 is entered by hand, so that zephal_bridge_mode gives 0 for the new child, and not
        // -1, before anything has been read from it.
        if (auto* bridge = dynamic_cast<Bridge*>(fresh.get())) bridge->get_memory_bank(mode_bank)[3] = 0;
        child->settings = fresh;
    }
}

// Builds the filter from the slave's children in the tree, without bus traffic. Cells 3 to 10 hold
// the addresses of the control devices, 11 to 18 those of the gear, 19 to 22 the control groups
// and 23 to 24 the gear groups. No value means that master, pairing list or pairing entry is
// missing.
std::optional<DALI2MemoryBank> Zephal2BridgeIO::compute_slave_filter(CDALIDevice& slave)
{
    const device_ptr master = slave.get_parent();
    if (!master || !master->is_master_bridge()) return std::nullopt;
    const std::shared_ptr<BaseDeviceSettings> held = master->settings;
    Bridge* s = bridge_settings(held);
    if (!s || !s->has_memory_bank(pairing_bank)) return std::nullopt;
    const std::optional<unsigned> index = pairing_index(s->find_bank(pairing_bank), slave.ident_low);
    if (!index) return std::nullopt;
    const unsigned bank = first_filter_bank + *index;
    // Unlike the other failures this one throws, so callers of the filter functions must be ready
    // for an exception; add_to_slave_filter returns false in the same case.
    if (bank > last_filter_bank) throw std::runtime_error("invalid filter bank number!");

    uint64_t control_mask = 0, gear_mask = 0;
    uint32_t control_groups = 0, gear_groups = 0;
    for (const device_ptr& c : slave.get_children()) {
        if (c->device_class != device_class::dali2_control_device && c->device_class != device_class::control_gear)
            continue;
        uint32_t groups = c->groups;
        uint32_t from_settings = 0;
        // Groups in the settings win over those noted at the device, which serve only when the
        // settings cannot give any.
        if (c->settings && c->settings->get_groups(from_settings)) groups = from_settings;
        const bool control = c->device_class == device_class::dali2_control_device;
        (control ? control_groups : gear_groups) |= groups;
        // The one must be 64 bits wide, as a plain int cannot be shifted up to 63. A control
        // device at address 10 sets bit 10, which ends up as 0x04 in cell 4. A child without a
        // short address still adds its groups.
        if (c->short_address < 64) (control ? control_mask : gear_mask) |= uint64_t{1} << c->short_address;
    }
    DALI2MemoryBank filter(bank);
    put_le(filter, 3, control_mask, 8);
    put_le(filter, 11, gear_mask, 8);
    put_le(filter, 19, control_groups, 4);
    // Gear has 16 groups and control devices have 32, hence two cells here and four above.
    put_le(filter, 23, gear_groups & 0xFFFF, 2);
    filter[25] = 0xFF;
    return filter;
}

bool Zephal2BridgeIO::update_slave_filter(CDALIDevice& slave, bool full)
{
    if (!is_valid_slave(slave)) return false;
    const std::optional<DALI2MemoryBank> filter = compute_slave_filter(slave);
    if (!filter) return false;
    const device_ptr master = slave.get_parent();
    const std::shared_ptr<BaseDeviceSettings> held = master->settings;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(held.get());
    if (!s) return false;
    const uint8_t bank = filter->bank_number();
    // A master that never stored this filter gets all of it.
    const DALI2MemoryBank* stored = !full && s->has_memory_bank(bank) ? &s->get_memory_bank(bank) : nullptr;
    std::vector<bank_cell_value> cells;
    // Cells the filter does not set are skipped. If the stored bank has no value in a cell, the
    // comparison fails and the cell is sent. With a new gear at address 10 that belongs to no
    // group, only cell 12 differs and is written.
    for (unsigned c = 0; c <= last_memory_bank_cell; ++c) {
        const optional_byte v = (*filter)[c];
        if (!v.has_value()) continue;
        if (stored && (*stored)[c] == v) continue;
        cells.push_back({bank, static_cast<uint8_t>(c), v.value()});
    }
    // Nothing to change counts as success, even for a master that could not be addressed at the
    // moment.
    if (cells.empty()) return true;
    // The filter is sent to the master, not to the slave it describes. The settings follow only
    // after success, as the next comparison takes them for the master's contents.
    if (!addressed(*master) || !write_dali24_memory_cells(*master, get_dali_address_byte(*master), cells)) return false;
    DALI2MemoryBank& target = s->get_memory_bank(bank);
    for (const bank_cell_value& c : cells) target[c.cell] = c.value;
    return true;
}

bool Zephal2BridgeIO::update_all_master_bridge_filters(CDALIDevice& master, bool full)
{
    // Stops at the first slave that fails; those before it have already been updated and stay so.
    for (const device_ptr& c : master.get_children())
        if (c->type == type_441 && !update_slave_filter(*c, full)) return false;
    return true;
}

// Adds one address to a filter already stored, without working it out from the tree, so the device
// need not be a child yet. Group cells are not touched.
bool Zephal2BridgeIO::add_to_slave_filter(CDALIDevice& slave, uint8_t address, bool control_device)
{
    if (!is_valid_slave(slave) || address > 63) return false;
    const device_ptr master = slave.get_parent();
    const std::shared_ptr<BaseDeviceSettings> held = master->settings;
    Bridge* s = bridge_settings(held);
    if (!s || !s->has_memory_bank(pairing_bank)) return false;
    const std::optional<unsigned> index = pairing_index(s->find_bank(pairing_bank), slave.ident_low);
    if (!index || first_filter_bank + *index > last_filter_bank) return false;
    const uint8_t bank = static_cast<uint8_t>(first_filter_bank + *index);
    if (!s->has_memory_bank(bank)) return false;
    DALI2MemoryBank& stored = s->get_memory_bank(bank);
    const unsigned mask_at = control_device ? 3 : 11;
    // All eight bytes of the mask must be known, because the value access below throws on an empty
    // cell.
    if (!stored.has_values(mask_at, 8)) return false;
    DALI2MemoryBank copy = stored;
    // Gear address 19, for example, lands in cell 13 (11 + 19 / 8) as bit 3, that is 0x08. The
    // other bits of the cell are kept.
    copy[mask_at + address / 8] = static_cast<uint8_t>(copy[mask_at + address / 8].value() | (1u << (address % 8)));
    std::vector<bank_cell_value> cells;
    for (unsigned c = 3; c <= 18; ++c)
        if (copy[c] != stored[c] && copy[c].has_value()) cells.push_back({bank, static_cast<uint8_t>(c), copy[c].value()});
    // The address was already in the filter, so there is nothing to send.
    if (cells.empty()) return true;
    if (!addressed(*master) || !write_dali24_memory_cells(*master, get_dali_address_byte(*master), cells)) return false;
    stored = copy;
    return true;
}

bool update_bridge_address_table(CDALIDevice& bridge, bool rebuild)
{
    return Zephal2BridgeIO::update_slave_filter(bridge, rebuild);
}

// Puts the computed filter into the master's settings only and sends nothing. A later update
// without rebuild compares with these values and therefore leaves out the cells that are the same.
bool store_bridge_address_table(CDALIDevice& bridge)
{
    if (!is_valid_slave(bridge)) return false;
    const std::optional<DALI2MemoryBank> filter = Zephal2BridgeIO::compute_slave_filter(bridge);
    if (!filter) return false;
    const std::shared_ptr<BaseDeviceSettings> held = bridge.get_parent()->settings;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(held.get());
    if (!s) return false;
    DALI2MemoryBank& target = s->get_memory_bank(filter->bank_number());
    for (unsigned c = 0; c <= last_memory_bank_cell; ++c)
        if ((*filter)[c].has_value()) target[c] = (*filter)[c];
    return true;
}

// Taken from the held settings, not from the bus. The list is empty when the pairing bank or its
// count was not read.
std::vector<radio_device_entry> get_bridge_pairing_entries(const CDALIDevice& master)
{
    const std::shared_ptr<BaseDeviceSettings> held = master.settings;
    const Bridge* s = bridge_settings(held);
    if (!s || !s->has_memory_bank(pairing_bank)) return {};
    const DALI2MemoryBank& pairing = s->find_bank(pairing_bank);
    std::vector<radio_device_entry> entries;
    for (unsigned i = 0, n = std::min<unsigned>(paired_count(pairing), max_paired); i < n; ++i)
        entries.push_back(radio_entry_at(pairing, i));
    return entries;
}

// ---- the buses behind a master ----

int Zephal2BridgeIO::read_pairing_cell(CDALIDevice& master, unsigned index)
{
    // Answers 1 when the first cell of the entry has a value, 0 when the read went through without
    // one, and -1 when the master cannot be asked. Index 2 reads cell 16.
    if (!addressed(master) || index >= max_paired) return -1;
    bank_location location{pairing_bank, static_cast<uint8_t>(4 + entry_size * index)};
    DALI2MemoryBank temporary(pairing_bank);
    try {
        bool dtr1_needed = true;
        set_memory_bank_location({master, dtr1_needed, true}, location);
    } catch (const DALIOperationAborted&) {
        // An abort must reach the caller and not be turned into -1, so it is caught ahead of the
        // general exception and passed on.
        throw;
    } catch (const DCException&) {
        return -1;
    }
    if (!read_memory_bank_cell(master, temporary, get_dali_address_byte(master), location, true)) return -1;
    return temporary[location.cell].has_value() ? 1 : 0;
}

bool Zephal2BridgeIO::select_slave(CDALIDevice& master, unsigned index)
{
    // The index is the zero-based position in the pairing list, with the same limit as in
    // read_pairing_cell.
    if (!addressed(master) || index >= max_paired) return false;
    const bank_cell_value cell{command_bank, 5, static_cast<uint8_t>(index)};
    return write_dali24_memory_cells(master, get_dali_address_byte(master), std::span<const bank_cell_value>(&cell, 1));
}
