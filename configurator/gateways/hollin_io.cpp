/*
 * Reads and writes a multi-line gateway by register requests that the node sends as a
 * CDALINetwork. Requests go through transact, which reports success as a byte count; the register
 * functions reduce that to a bool, while read_device keeps the number to tell a refusal from a
 * broken path. What is read goes into the node's DALIHollinSettings, whose validity bits and entry
 * marks decide what write_device may send. The counting functions foretell the requests for the
 * progress range and must change along with the loops they mirror. Table entries lie one register
 * number apart even when an entry takes several registers.
 */
#include "configurator/gateways/hollin_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text/text.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/progress_tracker.h"

namespace {

constexpr int request_failed = 0;

// The request header is little-endian, so 0x1234 is stored as 34 12. Register data is not
// reordered by transact.
void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// One transaction; the result of the generic request (see the header).
int transact(CDALIDevice& node, uint16_t function, uint16_t first, uint16_t count, uint8_t* data, uint16_t unit)
{
    auto* network = dynamic_cast<CDALINetwork*>(&node);
    if (!network) return -4;
    // One buffer serves request and reply: an 8-byte header with unit, function, first register
    // and count, then two bytes per register. Reading 7 registers takes 8 + 14 = 22 bytes, of
    // which the last 14 are room for the answer.
    std::vector<uint8_t> request(8 + size_t{2} * count);
    put16(&request[0], unit);
    put16(&request[2], function);
    put16(&request[4], first);
    put16(&request[6], count);
    if (function == 16 && count) std::memcpy(request.data() + 8, data, size_t{2} * count);
    const int length = static_cast<int>(request.size());
    const int result = network->send_generic_data(request.data(), length);
    // A read is complete when the result equals the whole buffer length. With another result data
    // stays untouched.
    if (function == 3 && result == length) std::memcpy(data, request.data() + 8, size_t{2} * count);
    return result;
}

int read_result(CDALIDevice& node, uint16_t first, uint16_t count, uint8_t* out, uint16_t unit = 0)
{
    return transact(node, 3, first, count, out, unit);
}

// Takes steps that will not happen out of the progress range, which stays at 0 or above.
void shrink_range(CDALIDevice& node, int by)
{
    ProgressTrackerInterface* t = node.progress_tracker;
    if (t && by > 0 && t->get_range() > 0) t->set_range(std::max(0, t->get_range() - by));
}

void set_range(CDALIDevice& node, int range)
{
    if (ProgressTrackerInterface* t = node.progress_tracker) {
        t->set_range(range);
        t->set_position(0);
    }
}

// Byte 0 is the DHCP value; three big-endian numbers follow without padding at 1, 5 and 9, and
// byte 13 just fills up the seventh register. Bytes 01 02 03 04 at 1 give the address 0x01020304.
hollin_network_config network_from_wire(const uint8_t (&w)[14])
{
    const auto be = [&](size_t at) {
        return uint32_t(w[at]) << 24 | uint32_t(w[at + 1]) << 16 | uint32_t(w[at + 2]) << 8 | w[at + 3];
    };
    return {w[0], be(1), be(5), be(9)};
}

}  // namespace

// out changes after a complete answer and keeps its content on failure.
bool hollin_read_registers(CDALIDevice& node, uint16_t first, uint16_t count, uint8_t* out, uint16_t unit)
{
    std::vector<uint8_t> buffer(size_t{2} * count);
    if (transact(node, 3, first, count, buffer.data(), unit) != 8 + 2 * count) return false;
    std::copy(buffer.begin(), buffer.end(), out);
    return true;
}

// A write is confirmed by the bare header, so success is 8 whatever the count. The const_cast
// serves the shared signature: for function 16 transact just reads data.
bool hollin_write_registers(CDALIDevice& node, uint16_t first, uint16_t count, const uint8_t* data, uint16_t unit)
{
    return transact(node, 16, first, count, const_cast<uint8_t*>(data), unit) == 8;
}

bool hollin_read_network_config(CDALIDevice& node, hollin_network_config& out)
{
    uint8_t wire[14];
    if (!hollin_read_registers(node, hollin_register::network, 7, wire)) return false;
    out = network_from_wire(wire);
    return true;
}

// Lays the values out as network_from_wire reads them: for k = 1 the mask goes to bytes 5 to 8,
// highest byte first. The zeroed array makes byte 13 go out as 0.
bool hollin_write_network_config(CDALIDevice& node, const hollin_network_config& c)
{
    uint8_t wire[14] = {};
    wire[0] = static_cast<uint8_t>(c.dhcp);
    const uint32_t values[3] = {c.address, c.mask, c.gateway};
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < 4; ++i) wire[1 + 4 * k + i] = static_cast<uint8_t>(values[k] >> (24 - 8 * i));
    return hollin_write_registers(node, hollin_register::network, 7, wire);
}

// Settings of another type are replaced by a default-constructed DALIHollinSettings. The object
// belongs to node.settings, so the reference must not be kept beyond a later replacement.
DALIHollinSettings& hollin_get_or_create_settings(CDALIDevice& node)
{
    if (auto* s = dynamic_cast<DALIHollinSettings*>(node.settings.get())) return *s;
    auto made = std::make_shared<DALIHollinSettings>();
    node.settings = made;
    return *made;
}

// The name shares its 32-register block with the serial number, version and instance, so the block
// is read first and written back whole. The node and its settings change after the write has
// succeeded.
bool hollin_write_name(CDALIDevice& node, const std::string& name)
{
    hollin_system_info info;
    if (!hollin_read_registers(node, hollin_register::system_info, 32, info.bytes.data())) return false;
    // Clearing the name area first keeps the end of a longer old name from showing behind a
    // shorter new one. A name beyond name_bytes is cut, and node.name is cut alike.
    std::fill_n(info.bytes.begin(), hollin_system_info::name_bytes, uint8_t{0});
    std::copy_n(name.begin(), std::min(name.size(), hollin_system_info::name_bytes), info.bytes.begin());
    if (!hollin_write_registers(node, hollin_register::system_info, 32, info.bytes.data())) return false;
    DALIHollinSettings& s = hollin_get_or_create_settings(node);
    s.system_info = info;
    s.validity.set(hollin_valid::system_info);
    node.name = utf8_to_wstring(name.substr(0, std::min(name.size(), hollin_system_info::name_bytes)));
    return true;
}

// Reads, changes and writes back the block as for the name. Existing settings are updated, but
// none are created for a node without them.
bool hollin_write_instance_number(CDALIDevice& node, uint8_t instance)
{
    hollin_system_info info;
    if (!hollin_read_registers(node, hollin_register::system_info, 32, info.bytes.data())) return false;
    info.bytes[hollin_system_info::instance_at] = instance;
    if (!hollin_write_registers(node, hollin_register::system_info, 32, info.bytes.data())) return false;
    if (auto* s = dynamic_cast<DALIHollinSettings*>(node.settings.get())) {
        s->system_info = info;
        s->validity.set(hollin_valid::system_info);
    }
    return true;
}

// The word comes high byte first: 12 34 is 0x1234. An index above max_slot_index is refused
// without a request, and out stays unchanged on failure.
bool hollin_read_slot_entry(CDALIDevice& node, uint16_t index, uint16_t& out, uint16_t unit)
{
    if (index > DALIHollinSettings::max_slot_index) return false;
    uint8_t w[2];
    if (!hollin_read_registers(node, static_cast<uint16_t>(hollin_register::slot_words + index), 1, w, unit)) return false;
    out = static_cast<uint16_t>(w[0] << 8 | w[1]);
    return true;
}

bool hollin_write_slot_entry(CDALIDevice& node, uint16_t index, uint16_t word, uint16_t unit)
{
    if (index > DALIHollinSettings::max_slot_index) return false;
    const uint8_t w[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    return hollin_write_registers(node, static_cast<uint16_t>(hollin_register::slot_words + index), 1, w, unit);
}

bool hollin_read_cross_line_entry(CDALIDevice& node, uint32_t index, uint8_t (&out)[14], uint16_t unit)
{
    if (index >= DALIHollinSettings::cross_line_entries) return false;
    return hollin_read_registers(node, static_cast<uint16_t>(hollin_register::cross_line + index), 7, out, unit);
}

bool hollin_write_cross_line_entry(CDALIDevice& node, uint32_t index, const uint8_t (&bytes)[14], uint16_t unit)
{
    if (index >= DALIHollinSettings::cross_line_entries) return false;
    return hollin_write_registers(node, static_cast<uint16_t>(hollin_register::cross_line + index), 7, bytes, unit);
}

// Asks the gateway first and searches the table from start when that answer is of no use; start
// has no bearing on the gateway's own answer. Gives -1 when no entry is free, one cannot be read
// or an exception is thrown.
int hollin_find_free_entry(CDALIDevice& node, uint32_t start)
{
    try {
        uint8_t w[2];
        if (hollin_read_registers(node, hollin_register::first_free_entry, 1, w, hollin_register::computed_unit)) {
            const int answer = w[0] << 8 | w[1];
            // Only an index of the table; anything else (a gateway's "none"
            // or a bad answer) is looked up in the table itself.
            if (answer < static_cast<int>(DALIHollinSettings::cross_line_entries)) return answer;
        }
        DALIHollinSettings& s = hollin_get_or_create_settings(node);
        for (uint32_t i = start; i < DALIHollinSettings::cross_line_entries; ++i) {
            // Entries known already come from the settings, and the others are fetched and kept,
            // so a repeated search sends fewer requests. hollin_write_cross_line_entry leaves this
            // copy as it is, so a caller that fills an entry has to set it here as well.
            if (!s.cross_line_table.is_valid(i)) {
                hollin_cross_line_entry e;
                uint8_t bytes[14];
                if (!hollin_read_cross_line_entry(node, i, bytes)) return -1;
                std::copy(std::begin(bytes), std::end(bytes), e.bytes.begin());
                s.cross_line_table.set(i, e);
            }
            // 0xFF in byte 2 marks a free entry.
            if (s.cross_line_table.records[i].bytes[2] == 0xFF) return static_cast<int>(i);
        }
    } catch (...) {
    }
    return -1;
}

// For the line bits set in line_mask, a list of 16 words shows which slots of the address are in
// use; their values are then read one by one with the bit as unit. A failure makes the result
// false, but the remaining slots and lines are still read, so the settings may hold a part.
bool hollin_read_address_slots(CDALIDevice& node, uint8_t address, uint8_t line_mask)
{
    bool ok = true;
    DALIHollinSettings& s = hollin_get_or_create_settings(node);
    for (uint16_t bit : {1, 2, 4, 8}) {
        if (!(line_mask & bit)) continue;
        uint8_t list[32];
        if (!hollin_read_registers(node, static_cast<uint16_t>(hollin_register::slot_lists + address), 16, list, bit)) {
            ok = false;
            continue;
        }
        for (uint32_t k = 0; k < 16; ++k) {
            const uint16_t word = static_cast<uint16_t>(list[2 * k] << 8 | list[2 * k + 1]);
            if (word == 0xFFFF) continue;
            // The slots of one address lie 100 apart: address 5 with k = 3 is index 305. A listed
            // slot beyond the last index counts as a failure.
            const uint32_t offset = address + 100 * k;
            if (offset > DALIHollinSettings::max_slot_index) {
                ok = false;
                continue;
            }
            uint16_t value = 0;
            if (!hollin_read_slot_entry(node, static_cast<uint16_t>(offset), value, bit)) {
                ok = false;
                continue;
            }
            s.ctrl_device_slots[make_ctrl_slot_key(address, k, bit)] = value;
        }
    }
    return ok;
}

bool hollin_read_all_address_slots(CDALIDevice& node, uint8_t line_mask)
{
    bool ok = true;
    // The call stands left of && so that it runs for all 64 addresses; the other way round the
    // first failure would stop the reading.
    for (uint8_t a = 0; a < 64; ++a) ok = hollin_read_address_slots(node, a, line_mask) && ok;
    return ok;
}

std::string hollin_name_from_info_block(const uint8_t (&block)[64])
{
    hollin_system_info info;
    std::copy(std::begin(block), std::end(block), info.bytes.begin());
    return info.name_text();
}

// Foretells the requests of read_device by reading the first entry of five tables. A table that
// answers counts in full, another one as its single failed attempt; read_device corrects the range
// through shrink_range when an optional table ends early.
int hollin_count_read_steps(CDALIDevice& node)
{
    ProgressTrackerInterface* saved = node.progress_tracker;
    // The tracker is taken off the node so that these probes cannot move it. The destructor of
    // restore puts it back, also after an exception.
    node.progress_tracker = nullptr;
    struct restore {
        CDALIDevice& n;
        ProgressTrackerInterface* t;
        ~restore() { n.progress_tracker = t; }
    } back{node, saved};
    uint8_t buffer[16];
    const bool schedules = hollin_read_registers(node, hollin_register::schedule, 7, buffer);
    const bool triggers = hollin_read_registers(node, hollin_register::trigger_actions, 8, buffer);
    const bool polls = hollin_read_registers(node, hollin_register::sensor_polling, 2, buffer);
    const bool sensors = hollin_read_registers(node, hollin_register::sensors, 3, buffer);
    const bool em = hollin_read_registers(node, hollin_register::em_devices, 2, buffer);
    // Four fixed steps, 128 or 1 for the schedule and 256 or 1 for the trigger actions: 4 + 128 +
    // 1 = 133.
    const int s = schedules ? (triggers ? 388 : 133) : (triggers ? 261 : 6);
    // 16 or 1 for the polls and 1024 or 1 for the sensors. With all five tables the total is 200 +
    // 388 + 1040 = 1628, with none 1 + 6 + 2 = 9.
    const int p = polls ? (sensors ? 1040 : 17) : (sensors ? 1025 : 2);
    return (em ? 200 : 1) + s + p;
}

namespace {

template <class Table, class Differ>
int table_write_steps(const Table& current, const Table& next, Differ differ)
{
    if (!next.any_valid()) return 0;
    int steps = 0;
    for (size_t i = 0; i < Table::size; ++i) {
        if (!next.is_valid(i)) continue;
        // One step is the comparing read, the second the write. An entry not known from the
        // gateway counts as two, since it may differ there.
        steps += current.is_valid(i) && !differ(current.records[i], next.records[i]) ? 1 : 2;
    }
    return steps;
}

bool differ_first(const auto& a, const auto& b, size_t n)
{
    return !std::equal(a.bytes.begin(), a.bytes.begin() + static_cast<std::ptrdiff_t>(n), b.bytes.begin());
}

}  // namespace

// An estimate of the requests write_device sends for next, made against the settings the node
// holds. The gateway's real content can change the number of writes.
int hollin_count_write_steps(CDALIDevice& node, const DALIHollinSettings& next)
{
    const DALIHollinSettings& current = hollin_get_or_create_settings(node);
    int steps = 2;  // the identity check and the last write
    if (next.validity.test(hollin_valid::zones)) ++steps;
    if (next.validity.test(hollin_valid::line_polling)) ++steps;
    // Schedule slots are written without a read before: a highest_entry_index of 4 means slots 0
    // to 4, five steps, and a negative one means the whole table of 128.
    if (!(current.schedule_table == next.schedule_table))
        steps += next.schedule_table.highest_entry_index < 0 ? 128 : next.schedule_table.highest_entry_index + 1;
    steps += table_write_steps(current.trigger_action_table, next.trigger_action_table,
                               [](const auto& a, const auto& b) { return !(a == b); });
    steps += table_write_steps(current.sensor_polling, next.sensor_polling,
                               [](const auto& a, const auto& b) { return differ_first(a, b, 4); });
    // The 5 here and the 3 for em_device_table are also the byte counts write_device compares, and
    // have to stay equal to them.
    steps += table_write_steps(current.sensor_table, next.sensor_table,
                               [](const auto& a, const auto& b) { return differ_first(a, b, 5); });
    steps += table_write_steps(current.em_device_table, next.em_device_table,
                               [](const auto& a, const auto& b) { return differ_first(a, b, 3); });
    return steps;
}

// The identity comes from the settings to be written if they hold system info, otherwise from the
// node's; with neither no request is sent. Serial and article number must both match, while a
// changed name or instance number still counts as the same gateway.
hollin_peer_check hollin_check_peer(CDALIDevice& node, const DALIHollinSettings& settings)
{
    const DALIHollinSettings* known = &settings;
    if (!known->validity.test(hollin_valid::system_info)) {
        known = dynamic_cast<const DALIHollinSettings*>(node.settings.get());
        if (!known || !known->validity.test(hollin_valid::system_info)) return hollin_peer_check::not_read;
    }
    hollin_system_info now;
    if (!hollin_read_registers(node, hollin_register::system_info, 32, now.bytes.data()))
        return hollin_peer_check::no_answer;
    const bool same = now.serial_number() == known->system_info.serial_number() &&
                      now.article_number() == known->system_info.article_number();
    return same ? hollin_peer_check::same : hollin_peer_check::other_gateway;
}

// Reads the blocks in a fixed order into the node's settings. Success needs the last block, the
// circadian one, and no failure noted before it. A gap after the first entry of the schedule or
// trigger table ends the run with io_not_supported, and what was stored until then stays.
io_results_t DALIHollinIO::read_device(CDALIDevice& device)
{
    try {
        auto* gateway = dynamic_cast<DALIHollin*>(&device);
        if (!gateway) return io_nothing_done;
        DALIHollinSettings& s = hollin_get_or_create_settings(device);
        if (device.progress_tracker) set_range(device, hollin_count_read_steps(device) + 1);
        bool failed = false;
        bool anything = false;
        const auto read = [&](uint16_t first, uint16_t count, uint8_t* out, uint16_t unit = 0) {
            const int result = read_result(device, first, count, out, unit);
            const bool ok = result == 8 + 2 * count;
            // Decides at the end between io_partial and io_nothing_done when the last block fails.
            if (ok) anything = true;
            return std::pair{ok, result};
        };

        {
            hollin_system_info info;
            if (read(hollin_register::system_info, 32, info.bytes.data()).first) {
                s.system_info = info;
                s.validity.set(hollin_valid::system_info);
                gateway->take_identity(s, true);
            } else {
                failed = true;
            }
        }
        {
            uint8_t wire[14];
            if (read(hollin_register::network, 7, wire).first) {
                s.network_config = network_from_wire(wire);
                s.validity.set(hollin_valid::network);
            } else {
                failed = true;
            }
        }
        // target must have room for 2 * count bytes. On failure it keeps its bytes but loses its
        // validity bit, so write_device will not send old zones or line polling back.
        const auto block = [&](uint16_t first, uint16_t count, void* target, unsigned bit) {
            std::vector<uint8_t> bytes(size_t{2} * count);
            if (read(first, count, bytes.data()).first) {
                std::memcpy(target, bytes.data(), bytes.size());
                s.validity.set(bit);
            } else {
                s.validity.reset(bit);
                failed = true;
            }
        };
        block(hollin_register::zones, 30, s.zone_table.data(), hollin_valid::zones);
        // Clock and time zone are kept as received (their words are
        // little-endian on the wire, unlike the other blocks).
        block(hollin_register::rtc, 12, &s.rtc_block, hollin_valid::rtc);
        block(hollin_register::time_zone, 2, &s.time_zone, hollin_valid::time_zone);

        {
            // The table is built in a copy and moved in at the end, so a return halfway leaves the
            // node's schedule as it was.
            hollin_schedule_table work = s.schedule_table;
            work.entries.clear();
            for (uint32_t i = 0; i < hollin_schedule_table::slot_count; ++i) {
                hollin_schedule_entry e;
                if (!read(static_cast<uint16_t>(hollin_register::schedule + i), 7, e.bytes.data()).first) {
                    if (i == 0) break;
                    return io_not_supported;
                }
                if (!e.in_use()) continue;
                work.entries[i] = e;
                work.highest_entry_index = std::max(work.highest_entry_index, static_cast<int32_t>(i));
            }
            work.compact();
            s.schedule_table = std::move(work);
            // Has to follow the move, which puts the new entries in place.
            s.rebuild_tasks();
        }
        block(hollin_register::line_polling, 4, s.line_polling.data(), hollin_valid::line_polling);

        for (uint32_t i = 0; i < DALIHollinSettings::trigger_actions; ++i) {
            hollin_trigger_action e;
            if (!read(static_cast<uint16_t>(hollin_register::trigger_actions + i), 8, e.bytes.data()).first) {
                if (i == 0) {
                    failed = true;
                    break;
                }
                return io_not_supported;
            }
            s.trigger_action_table.set(i, e);
        }

        // The optional tables end at their first missing entry. A gateway
        // without them refuses the register; a path that failed (negative
        // result) is a failed read, not a short table.
        for (uint32_t j = 0; j < DALIHollinSettings::sensor_polls; ++j) {
            hollin_sensor_poll_entry e;
            const auto [ok, result] = read(static_cast<uint16_t>(hollin_register::sensor_polling + j), 2, e.bytes.data());
            if (!ok) {
                if (result < 0) failed = true;
                // The request for j has been sent, so 16 - (j + 1) = 15 - j planned steps fall
                // away. For j = 0 the range was set for a single attempt already.
                if (j > 0) shrink_range(device, 15 - static_cast<int>(j));
                break;
            }
            s.sensor_polling.set(j, e);
        }
        bool sensors_done = false;
        // Sensors are read in 16 groups of 64. When the last ten entries of a group, 54 to 63, are
        // free, the later groups are not read; after group 0 that drops 1024 - 64 = 960 steps.
        for (uint32_t g = 0; g < 16 && !sensors_done; ++g) {
            for (uint32_t k = 0; k < 64; ++k) {
                const uint32_t i = 64 * g + k;
                hollin_sensor_entry e;
                const auto [ok, result] = read(static_cast<uint16_t>(hollin_register::sensors + i), 3, e.bytes.data());
                if (!ok) {
                    if (result < 0) failed = true;
                    if (i > 0) shrink_range(device, 1023 - static_cast<int>(i));
                    sensors_done = true;
                    break;
                }
                s.sensor_table.set(i, e);
            }
            if (sensors_done) break;
            bool tail_free = true;
            for (uint32_t k = 54; k < 64; ++k) tail_free = tail_free && s.sensor_table.records[64 * g + k].is_free();
            if (tail_free) {
                shrink_range(device, static_cast<int>(1024 - 64 * (g + 1)));
                break;
            }
        }
        for (uint32_t k = 0; k < DALIHollinSettings::em_devices; ++k) {
            hollin_em_device e;
            const auto [ok, result] = read(static_cast<uint16_t>(hollin_register::em_devices + k), 2, e.bytes.data());
            if (!ok) {
                if (result < 0) failed = true;
                if (k > 0) shrink_range(device, 199 - static_cast<int>(k));
                break;
            }
            s.em_device_table.set(k, e);
        }

        uint8_t wire[104];
        if (read(hollin_register::circadian, 52, wire).first) {
            uint16_t words[52];
            // The wire has the high byte first, so the words are put together before the copy into
            // the table; write_device takes them apart in the same order.
            for (size_t i = 0; i < 52; ++i) words[i] = static_cast<uint16_t>(wire[2 * i] << 8 | wire[2 * i + 1]);
            std::memcpy(&s.circadian_table, words, sizeof words);
            s.validity.set(hollin_valid::circadian);
            return failed ? io_partial : io_success;
        }
        shrink_range(device, 1);
        return anything ? io_partial : io_nothing_done;
    } catch (...) {
        return io_nothing_done;
    }
}

// Writes in a fixed order and ends at the first failed write, so blocks sent before it stay
// changed on the gateway. The schedule is compared with the node's settings, the tables entry by
// entry with what the gateway holds now, while zones, line polling and circadian data go out
// whenever their validity bit is set.
io_results_t DALIHollinIO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    try {
        if (!dynamic_cast<DALIHollin*>(&device)) return io_command_failed;
        auto* next_ptr = dynamic_cast<DALIHollinSettings*>(&settings);
        if (!next_ptr) return io_wrong_settings;
        const DALIHollinSettings& next = *next_ptr;
        // The current settings are copied: the node's object may be the one
        // passed in.
        const DALIHollinSettings current = hollin_get_or_create_settings(device);
        if (device.progress_tracker) set_range(device, hollin_count_write_steps(device, next) + 1);

        // Modbus/TCP has no log-in, and a gateway may have been given
        // another address since it was read: write only to the one read.
        if (hollin_check_peer(device, next) != hollin_peer_check::same) return io_command_failed;

        const auto write = [&](uint16_t first, uint16_t count, const uint8_t* data) {
            return hollin_write_registers(device, first, count, data);
        };
        if (next.validity.test(hollin_valid::zones) && !write(hollin_register::zones, 30, next.zone_table.data()))
            return io_command_failed;
        if (next.validity.test(hollin_valid::line_polling) &&
            !write(hollin_register::line_polling, 4, reinterpret_cast<const uint8_t*>(next.line_polling.data())))
            return io_command_failed;
        if (!(current.schedule_table == next.schedule_table)) {
            const int32_t n = next.schedule_table.highest_entry_index < 0 ? 127 : next.schedule_table.highest_entry_index;
            // Slots up to n without an entry are overwritten with this empty one, which clears
            // deleted entries from the gateway.
            const hollin_schedule_entry empty;
            for (int32_t i = 0; i <= n && i < static_cast<int32_t>(hollin_schedule_table::slot_count); ++i) {
                const auto found = next.schedule_table.entries.find(static_cast<uint32_t>(i));
                const hollin_schedule_entry& e = found != next.schedule_table.entries.end() ? found->second : empty;
                if (!write(static_cast<uint16_t>(hollin_register::schedule + i), 7, e.bytes.data())) return io_command_failed;
            }
        }
        // The tables: only entries read in this session or set by the user
        // (a deletion is a valid free entry); the others stay as the
        // gateway holds them.
        for (uint32_t i = 0; i < DALIHollinSettings::trigger_actions; ++i) {
            if (!next.trigger_action_table.is_valid(i)) continue;
            const auto& wanted = next.trigger_action_table.records[i];
            hollin_trigger_action there;
            const uint16_t reg = static_cast<uint16_t>(hollin_register::trigger_actions + i);
            const bool read_ok = hollin_read_registers(device, reg, 8, there.bytes.data());
            // After a failed read the entry is written without a comparison. Two empty entries
            // count as equal even when their bytes differ.
            if (read_ok && (there == wanted || (wanted.is_empty() && there.is_empty()))) continue;
            if (!write(reg, 8, wanted.bytes.data())) return io_command_failed;
        }
        for (uint32_t j = 0; j < DALIHollinSettings::sensor_polls; ++j) {
            if (!next.sensor_polling.is_valid(j)) continue;
            const auto& wanted = next.sensor_polling.records[j];
            hollin_sensor_poll_entry there;
            const uint16_t reg = static_cast<uint16_t>(hollin_register::sensor_polling + j);
            // A failed read ends just this table, so a gateway without sensor polling can still
            // take the blocks that follow.
            if (!hollin_read_registers(device, reg, 2, there.bytes.data())) break;
            if (there == wanted) continue;
            if (!write(reg, 2, wanted.bytes.data())) return io_command_failed;
        }
        for (uint32_t i = 0; i < DALIHollinSettings::sensors; ++i) {
            if (!next.sensor_table.is_valid(i)) continue;
            const auto& wanted = next.sensor_table.records[i];
            hollin_sensor_entry there;
            const uint16_t reg = static_cast<uint16_t>(hollin_register::sensors + i);
            if (!hollin_read_registers(device, reg, 3, there.bytes.data())) return io_command_failed;
            // The sixth byte is not compared: a difference there alone causes no write, but it
            // goes out with the others when one of the first five differs.
            if (!differ_first(there, wanted, 5)) continue;
            if (!write(reg, 3, wanted.bytes.data())) return io_command_failed;
        }
        for (uint32_t k = 0; k < DALIHollinSettings::em_devices; ++k) {
            if (!next.em_device_table.is_valid(k)) continue;
            const auto& wanted = next.em_device_table.records[k];
            hollin_em_device there;
            const uint16_t reg = static_cast<uint16_t>(hollin_register::em_devices + k);
            if (!hollin_read_registers(device, reg, 2, there.bytes.data())) return io_command_failed;
            if (!differ_first(there, wanted, 3)) continue;
            if (!write(reg, 2, wanted.bytes.data())) return io_command_failed;
        }
        if (next.validity.test(hollin_valid::circadian)) {
            uint16_t words[52];
            std::memcpy(words, &next.circadian_table, sizeof words);
            uint8_t wire[104];
            for (size_t i = 0; i < 52; ++i) {
                wire[2 * i] = static_cast<uint8_t>(words[i] >> 8);
                wire[2 * i + 1] = static_cast<uint8_t>(words[i]);
            }
            return write(hollin_register::circadian, 52, wire) ? io_success : io_command_failed;
        }
        return io_success;
    } catch (...) {
        return io_command_failed;
    }
}
