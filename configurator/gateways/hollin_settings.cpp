/*
 * Keeps the settings of the multi-line gateway: stores and loads them as a versioned binary
 * record, copies and invalidates them, edits the sensor and EM tables and exports the settings as
 * XML. Serialize writes the blocks in a fixed order with version numbers between them and reads
 * them back in the same order, skipping blocks that the record's version does not have yet. In the
 * tables a validity bit decides whether a record is stored. The schedule exists in two forms:
 * rebuild_tasks derives the tasks from the entries, and store_tasks replaces the entries with the
 * encoded tasks.
 */
#include "configurator/gateways/hollin_settings.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <pugixml.hpp>

#include <stdexcept>

using platform::CArchive;
using platform::CUserException;

// This schema number belongs to the class as a whole. Serialize also stores its own record_version
// after the base part and takes its version decisions from that.
DALI_IMPLEMENT_SERIAL(DALIHollinSettings, "DALIHollinSettings", platform::VERSIONABLE_SCHEMA | 11)

std::string hollin_system_info::name_text(bool stop_at_ff) const
{
    // The field needs no terminator: a name that fills all 29 bytes is returned whole.
    std::string out;
    for (size_t i = 0; i < name_bytes; ++i) {
        const uint8_t c = bytes[name_at + i];
        if (c == 0 || (stop_at_ff && c == 0xFF)) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string hollin_system_info::article_info_text() const
{
    std::string out;
    for (size_t i = 0; i < article_info_bytes && bytes[article_info_at + i] != 0; ++i)
        out.push_back(static_cast<char>(bytes[article_info_at + i]));
    return out;
}

// Closes gaps by renumbering the entries from 0 in their present order: indices 0, 2 and 5 become
// 0, 1 and 2. Only the map changes; entry_flags and highest_entry_index keep their values.
void hollin_schedule_table::compact()
{
    uint32_t free_index = 0;
    while (free_index < slot_count && entries.count(free_index)) ++free_index;
    // Every slot is taken, so there is no gap to close.
    if (free_index >= slot_count) return;
    std::map<uint32_t, hollin_schedule_entry> packed;
    uint32_t next = 0;
    for (const auto& [index, entry] : entries) packed.emplace(next++, entry);
    entries = std::move(packed);
}

uint32_t make_ctrl_slot_key(uint32_t address, uint32_t slot, uint32_t line)
{
    return (line & 0x0F) << 16 | (address + slot * 100);
}

// The word is split like the low half of a slot key, with the quotient up to 15 and the remainder
// up to 63: 1563 passes, while 1564 and 1600 do not.
bool is_valid_slot_word(uint16_t word) { return word / 100 <= 15 && word % 100 <= 63; }

DALIHollinSettings::~DALIHollinSettings() = default;

namespace {

// Used when a version or a count exceeds what this code can hold; broken() is for lengths and
// indices that cannot be right in any version read here.
[[noreturn]] void newer() { throw CUserException(platform::file_newer_version_text_id); }
[[noreturn]] void broken() { throw CUserException(platform::file_structure_text_id); }

// An older version is returned so that the caller can branch on it. A higher one ends the load,
// because the layout behind it is unknown and every later read would start at the wrong place.
uint32_t read_part_version(CArchive& ar, uint32_t own)
{
    const uint32_t v = ar.read_u32();
    if (v > own) newer();
    return v;
}

// The flag field has 2048 bits whatever N is, so the stored layout does not depend on the table's
// size. Records follow in index order without their index; the reader learns it from the set bits.
template <class Record, size_t N, class WriteRecord>
void write_table(CArchive& ar, const validated_table<Record, N>& table, WriteRecord write_record)
{
    ar.write_u32(1);
    validity_flags<2048> flags;
    // Only bits below N are copied, since a set bit beyond them would announce a record that is
    // never written.
    for (size_t i = 0; i < N; ++i) flags.set(i, table.valid.test(i));
    flags.Serialize(ar);
    for (size_t i = 0; i < N; ++i)
        if (table.valid.test(i)) {
            ar.write_u32(1);
            write_record(table.records[i]);
        }
}

// Reads records for the set bits below `read_below` and keeps those below N.
template <class Record, size_t N, class ReadRecord>
void read_table(CArchive& ar, validated_table<Record, N>& table, ReadRecord read_record, size_t read_below = N)
{
    read_part_version(ar, 1);
    validity_flags<2048> flags;
    flags.Serialize(ar);
    // The table comes from a copy of the present settings, so its old validity bits must go before
    // the bits of the loaded records are set.
    table.valid.reset();
    for (size_t i = 0; i < read_below && i < 2048; ++i) {
        if (!flags.test(i)) continue;
        read_part_version(ar, 1);
        Record r;
        read_record(r);
        // By now the record has been read even if it is dropped, which keeps the archive at the
        // start of the next one.
        if (i < N) table.set(i, r);
    }
}

// The caller must keep count within Size; it is not checked here.
template <size_t Size>
void write_raw(CArchive& ar, const std::array<uint8_t, Size>& bytes, size_t count)
{
    ar.Write(bytes.data(), count);
}

// The order and widths of these fields are the stored format and must match read_task. A further
// field needs a higher part version here and a branch on it there.
void write_task(CArchive& ar, const hollin_scheduled_task& t)
{
    ar.write_u32(1);
    ar.write_string(t.name);
    ar.write_u8(t.enabled ? 1 : 0);
    ar.write_u16(t.time);
    ar.write_u16(t.month_mask);
    ar.write_u8(t.weekday_mask);
    ar.write_u32(t.day_mask);
    ar.write_u8(t.kind);
    ar.write_i32(t.command);
    ar.write_u8(t.extra);
    ar.write_u16(t.zone_mask);
    for (const auto& line : t.lines) {
        ar.write_u8(line.broadcast ? 1 : 0);
        ar.write_u16(line.groups);
        ar.write_u64(line.addresses);
    }
}

hollin_scheduled_task read_task(CArchive& ar)
{
    read_part_version(ar, 1);
    hollin_scheduled_task t;
    t.name = ar.read_string();
    t.enabled = ar.read_u8() != 0;
    t.time = ar.read_u16();
    t.month_mask = ar.read_u16();
    t.weekday_mask = ar.read_u8();
    t.day_mask = ar.read_u32();
    t.kind = ar.read_u8();
    t.command = ar.read_i32();
    t.extra = ar.read_u8();
    t.zone_mask = ar.read_u16();
    for (auto& line : t.lines) {
        line.broadcast = ar.read_u8() != 0;
        line.groups = ar.read_u16();
        line.addresses = ar.read_u64();
    }
    return t;
}

// An entry of the first record form: byte 0, the time, day and month and
// the four value bytes.
hollin_schedule_entry widen_v1_entry(const std::array<uint8_t, 9>& b)
{
    hollin_schedule_entry e;
    e.bytes[0] = b[0];
    e.bytes[1] = b[1];
    e.bytes[2] = b[2];
    const uint8_t day = b[3], month = b[4];
    uint32_t day_mask = 0;
    // 4095 is 0xFFF, one bit for each of the twelve months. It stays when the old entry repeats by
    // weekday, because that form restricts no month.
    uint16_t month_mask = 4095;
    // With a date mode set, byte 3 is a day counted from 1 and byte 4 a month counted from 0;
    // without one, byte 3 is the weekday mask. Day 15 with month 11 gives 1 << 14 = 0x4000, which
    // lands in byte 8 as 0x40, and 1 << 11 = 0x800, which lands in byte 4 as 0x08.
    if ((b[0] & 0x70) != 0) {
        // The date is now expressed by the masks, so the mode bits are cleared while the enabled
        // bit and the kind stay.
        e.bytes[0] = static_cast<uint8_t>(b[0] & ~0x70);
        e.bytes[3] = 0;
        // A day outside 1 to 31 selects no day at all, whereas a month above 11 selects all
        // months.
        day_mask = day >= 1 && day <= 31 ? uint32_t{1} << (day - 1) : 0;
        month_mask = month <= 11 ? static_cast<uint16_t>(1u << month) : 4095;
    } else {
        e.bytes[3] = day;
    }
    e.bytes[4] = static_cast<uint8_t>(month_mask >> 8);
    e.bytes[5] = static_cast<uint8_t>(month_mask);
    for (int i = 0; i < 4; ++i) e.bytes[static_cast<size_t>(6 + i)] = static_cast<uint8_t>(day_mask >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) e.bytes[static_cast<size_t>(10 + i)] = b[static_cast<size_t>(5 + i)];
    return e;
}

}  // namespace

void DALIHollinSettings::Serialize(CArchive& ar)
{
    // The base part is loaded into this object before next is copied from it. That way the final
    // assignment carries the loaded base fields instead of putting the old ones back.
    BaseDeviceSettings::Serialize(ar);
    // The storing half and the loading half below must agree field by field. A new block goes at
    // the end, with a higher record_version and its own version test in the loading half, or older
    // records could no longer be read.
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(1);
        for (uint32_t v : {network_config.dhcp, network_config.address, network_config.mask, network_config.gateway})
            ar.write_u32(v);
        ar.write_u32(2);
        ar.write_u16(hollin_system_info::name_bytes);
        ar.Write(system_info.bytes.data(), hollin_system_info::name_bytes);
        ar.write_u8(system_info.bytes[hollin_system_info::instance_at]);
        // Bytes 30 to 45 go out in one piece, from the pcb byte to the year, and end just before
        // the article info at 46. The last two bytes of the block, 62 and 63, are not stored.
        ar.Write(system_info.bytes.data() + 30, 16);
        ar.write_u16(hollin_system_info::article_info_bytes);
        ar.Write(system_info.bytes.data() + hollin_system_info::article_info_at, hollin_system_info::article_info_bytes);
        ar.write_u32(static_cast<uint32_t>(zone_table.size()));
        ar.Write(zone_table.data(), zone_table.size());
        ar.write_u32(1);
        for (uint32_t v : {rtc_block.hour, rtc_block.minute, rtc_block.second, rtc_block.year, rtc_block.month, rtc_block.day})
            ar.write_u32(v);
        write_table(ar, cross_line_table, [&](const hollin_cross_line_entry& r) { ar.Write(r.bytes.data(), 13); });
        ar.write_u32(2);
        ar.write_u32(static_cast<uint32_t>(ctrl_device_slots.size()));
        for (const auto& [key, value] : ctrl_device_slots) {
            ar.write_u32(key);
            ar.write_u32(1);
            ar.write_u16(value);
        }
        ar.write_u32(3);
        validity_flags<128> flags = schedule_table.entry_flags;
        flags.Serialize(ar);
        ar.write_u32(static_cast<uint32_t>(schedule_table.entries.size()));
        for (const auto& [index, entry] : schedule_table.entries) {
            ar.write_u32(index);
            ar.write_u32(2);
            ar.Write(entry.bytes.data(), entry.bytes.size());
        }
        ar.write_i32(schedule_table.highest_entry_index);
        ar.write_u32(static_cast<uint32_t>(schedule_table.scheduled_tasks.size()));
        for (const auto& task : schedule_table.scheduled_tasks) write_task(ar, task);
        ar.write_u32(4);
        std::array<uint8_t, 8> polling{};
        for (size_t i = 0; i < 4; ++i) {
            polling[2 * i] = static_cast<uint8_t>(line_polling[i]);
            polling[2 * i + 1] = static_cast<uint8_t>(line_polling[i] >> 8);
        }
        ar.Write(polling.data(), 4);
        ar.Write(polling.data() + 4, 4);
        write_table(ar, trigger_action_table, [&](const hollin_trigger_action& r) { write_raw(ar, r.bytes, 16); });
        write_table(ar, sensor_polling, [&](const hollin_sensor_poll_entry& r) { write_raw(ar, r.bytes, 4); });
        write_table(ar, sensor_table, [&](const hollin_sensor_entry& r) { write_raw(ar, r.bytes, 6); });
        // Same layout as write_table, but bounded by em_devices. The flags are limited to that
        // range too, so that they announce exactly the records that follow.
        ar.write_u32(1);
        validity_flags<2048> em_flags;
        for (size_t i = 0; i < em_devices; ++i) em_flags.set(i, em_device_table.valid.test(i));
        em_flags.Serialize(ar);
        for (size_t i = 0; i < em_devices; ++i)
            if (em_device_table.valid.test(i)) {
                ar.write_u32(1);
                write_raw(ar, em_device_table.records[i].bytes, 4);
            }
        ar.write_u8(reserved_byte);
        ar.write_u32(1);
        for (uint16_t w : circadian_table.group_masks) ar.write_u16(w);
        for (uint16_t w : circadian_table.june) ar.write_u16(w);
        for (uint16_t w : circadian_table.december) ar.write_u16(w);
        ar.write_u32(1);
        ar.write_u16(time_zone.flags);
        ar.write_u16(time_zone.zone);
        return;
    }

    // This version decides which of the later blocks are present. A block the record lacks keeps
    // the value that next copied from this object.
    const uint32_t version = read_part_version(ar, record_version);
    // Read into a copy: a record that breaks off leaves the object as it was.
    DALIHollinSettings next(*this);

    read_part_version(ar, 1);
    next.network_config.dhcp = ar.read_u32();
    next.network_config.address = ar.read_u32();
    next.network_config.mask = ar.read_u32();
    next.network_config.gateway = ar.read_u32();

    const uint32_t info_version = read_part_version(ar, 2);
    // The lengths come from the file: beyond the block's fields they would
    // write over the rest of it.
    const uint16_t name_length = ar.read_u16();
    if (name_length > hollin_system_info::name_bytes) broken();
    ar.Read(next.system_info.bytes.data(), name_length);
    // The first form of this block has no instance byte, so reading one would shift everything
    // after it.
    if (info_version >= 2) next.system_info.bytes[hollin_system_info::instance_at] = ar.read_u8();
    ar.Read(next.system_info.bytes.data() + 30, 16);
    const uint16_t article_length = ar.read_u16();
    if (article_length > hollin_system_info::article_info_bytes) broken();
    ar.Read(next.system_info.bytes.data() + hollin_system_info::article_info_at, article_length);

    const uint32_t zone_count = ar.read_u32();
    // Fewer zones than the table holds are accepted and leave the rest of it as it was; more would
    // run past its end.
    if (zone_count > next.zone_table.size()) newer();
    ar.Read(next.zone_table.data(), zone_count);

    read_part_version(ar, 1);
    for (uint32_t* v : {&next.rtc_block.hour, &next.rtc_block.minute, &next.rtc_block.second, &next.rtc_block.year,
                        &next.rtc_block.month, &next.rtc_block.day})
        *v = ar.read_u32();

    read_table(ar, next.cross_line_table, [&](hollin_cross_line_entry& r) { ar.Read(r.bytes.data(), 13); });

    if (version >= 2) {
        const uint32_t map_version = read_part_version(ar, 2);
        // The first map form has a flag field ahead of the pairs. Its content is not used, but it
        // must be read to reach the pair count.
        if (map_version < 2) {
            validity_flags<3168> legacy;
            legacy.Serialize(ar);
        }
        // A stored pair takes 10 bytes: 4 for the key, 4 for its version and 2 for the value.
        const uint32_t pairs = ar.read_count(10);
        for (uint32_t i = 0; i < pairs; ++i) {
            const uint32_t key = ar.read_u32();
            read_part_version(ar, 1);
            const uint16_t value = ar.read_u16();
            next.ctrl_device_slots.emplace(key, value);
        }
    }
    if (version >= 3) {
        auto& table = next.schedule_table;
        const uint32_t table_version = read_part_version(ar, 3);
        table.entry_flags.Serialize(ar);
        // 17 bytes is the smallest stored entry: 4 for the index, 4 for the version and 9 for the
        // old record form. The present form takes 22.
        const uint32_t count = ar.read_count(17);
        int32_t largest = -1;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = ar.read_u32();
            if (index >= hollin_schedule_table::slot_count) broken();
            const uint32_t entry_version = read_part_version(ar, 2);
            hollin_schedule_entry e;
            if (entry_version >= 2) {
                ar.Read(e.bytes.data(), e.bytes.size());
            } else {
                std::array<uint8_t, 9> old{};
                ar.Read(old.data(), old.size());
                e = widen_v1_entry(old);
            }
            // An index that is already in the map keeps its entry, so the second of two equal
            // indices in a record has no effect.
            table.entries.emplace(index, e);
            largest = std::max(largest, static_cast<int32_t>(index));
        }
        // Table version 1 does not store the highest index, so it is taken from the entries read:
        // indices 0 and 7 give 7, and an empty list gives -1.
        table.highest_entry_index = table_version >= 2 ? ar.read_i32() : largest;
        if (table_version >= 3) {
            const uint32_t tasks = ar.read_count(4);
            for (uint32_t i = 0; i < tasks; ++i) table.scheduled_tasks.push_back(read_task(ar));
        }
    }
    if (version >= 4) {
        const uint32_t count = ar.read_u32();
        // Both runs read count bytes, the second from offset 4 of an 8-byte buffer, so 4 is the
        // most that fits.
        if (count > 4) newer();
        std::array<uint8_t, 8> polling{};
        for (size_t i = 0; i < 4; ++i) {
            polling[2 * i] = static_cast<uint8_t>(next.line_polling[i]);
            polling[2 * i + 1] = static_cast<uint8_t>(next.line_polling[i] >> 8);
        }
        ar.Read(polling.data(), count);
        if (version >= 5) ar.Read(polling.data() + 4, count);
        for (size_t i = 0; i < 4; ++i) next.line_polling[i] = static_cast<uint16_t>(polling[2 * i] | polling[2 * i + 1] << 8);
    }
    if (version >= 6)
        read_table(ar, next.trigger_action_table, [&](hollin_trigger_action& r) { ar.Read(r.bytes.data(), 16); });
    if (version >= 7) {
        read_table(ar, next.sensor_polling, [&](hollin_sensor_poll_entry& r) { ar.Read(r.bytes.data(), 4); });
        read_table(ar, next.sensor_table, [&](hollin_sensor_entry& r) { ar.Read(r.bytes.data(), 6); });
    }
    // Bits up to 2048 are followed here because a record may hold more devices than the table; the
    // surplus has to be read past to reach the next block.
    if (version >= 8)
        read_table(ar, next.em_device_table, [&](hollin_em_device& r) { ar.Read(r.bytes.data(), 4); }, 2048);
    if (version >= 9) next.reserved_byte = ar.read_u8();
    if (version >= 10) {
        read_part_version(ar, 1);
        for (uint16_t& w : next.circadian_table.group_masks) w = ar.read_u16();
        for (uint16_t& w : next.circadian_table.june) w = ar.read_u16();
        for (uint16_t& w : next.circadian_table.december) w = ar.read_u16();
    }
    if (version >= 11) {
        read_part_version(ar, 1);
        next.time_zone.flags = ar.read_u16();
        next.time_zone.zone = ar.read_u16();
    }
    *this = std::move(next);
}

std::unique_ptr<BaseDeviceSettings> DALIHollinSettings::clone() const
{
    return std::make_unique<DALIHollinSettings>(*this);
}

// Copies the gateway's own blocks but neither the base part nor the validity bits of the blocks;
// assign copies the base first. A block added to the class must be added here too, or assign would
// leave the old value in place.
void DALIHollinSettings::copy_from(const DALIHollinSettings& other)
{
    if (&other == this) return;
    system_info = other.system_info;
    zone_table = other.zone_table;
    reserved_byte = other.reserved_byte;
    rtc_block = other.rtc_block;
    time_zone = other.time_zone;
    network_config = other.network_config;
    cross_line_table = other.cross_line_table;
    ctrl_device_slots = other.ctrl_device_slots;
    schedule_table = other.schedule_table;
    line_polling = other.line_polling;
    trigger_action_table = other.trigger_action_table;
    sensor_polling = other.sensor_polling;
    sensor_table = other.sensor_table;
    em_device_table = other.em_device_table;
    circadian_table = other.circadian_table;
}

// Returns false and changes nothing when the other settings are of a different type. Assigning an
// object to itself counts as success.
bool DALIHollinSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DALIHollinSettings*>(&other);
    if (!source) return false;
    if (source == this) return true;
    BaseDeviceSettings::operator=(*source);
    copy_from(*source);
    return true;
}

// Only these five blocks are required. The tables, the schedule and the circadian block may be
// unread without making the settings incomplete.
bool DALIHollinSettings::is_complete() const
{
    for (unsigned bit : {hollin_valid::system_info, hollin_valid::zones, hollin_valid::rtc, hollin_valid::network,
                         hollin_valid::line_polling})
        if (!validity.test(bit)) return false;
    return true;
}

// Tables lose only their validity bits and keep the record bytes, while the slot map and the
// schedule entries are emptied. The scheduled tasks stay, which lets rebuild_tasks find their
// names again once entries have been read anew.
void DALIHollinSettings::invalidate_read_data()
{
    for (unsigned bit : {0u, 1u, 2u, 3u}) validity.reset(bit);
    cross_line_table.valid.reset();
    ctrl_device_slots.clear();
    schedule_table.entries.clear();
    validity.reset(hollin_valid::line_polling);
    trigger_action_table.valid.reset();
    sensor_polling.valid.reset();
    sensor_table.valid.reset();
    em_device_table.valid.reset();
    validity.reset(hollin_valid::spare);
    validity.reset(hollin_valid::circadian);
}

// Looks for a free slot by the record's content, not by its validity bit, so unused and deleted
// slots are both found. Returns the slot's index, or -1 when the table is full.
int DALIHollinSettings::add_sensor(const hollin_sensor_entry& entry)
{
    for (size_t i = 0; i < sensors; ++i)
        if (sensor_table.records[i].is_free()) {
            sensor_table.set(i, entry);
            return static_cast<int>(i);
        }
    return -1;
}

bool DALIHollinSettings::contains_sensor(const hollin_sensor_entry& entry) const
{
    if (entry.is_free()) return false;
    for (size_t i = 0; i < sensors; ++i) {
        const auto& r = sensor_table.records[i];
        if (!sensor_table.valid.test(i) || r.is_free()) continue;
        // Five of the six bytes decide; a sensor that differs only in the last byte counts as
        // already present.
        if (std::equal(r.bytes.begin(), r.bytes.begin() + 5, entry.bytes.begin())) return true;
    }
    return false;
}

// Like add_sensor, picks the first slot whose record reads as free and returns -1 when there is
// none.
int DALIHollinSettings::add_em_device(uint32_t value)
{
    for (uint32_t i = 0; i < em_devices; ++i)
        if (em_device_table.records[i].is_free()) {
            set_em_device(i, value);
            return static_cast<int>(i);
        }
    return -1;
}

bool DALIHollinSettings::contains_em_device(const hollin_em_device& entry) const
{
    if (entry.is_free()) return false;
    for (size_t i = 0; i < em_devices; ++i) {
        const auto& r = em_device_table.records[i];
        // Only the first two bytes identify a device, which are the low 16 bits of the value given
        // to set_em_device. Slots that are invalid or free are passed over.
        if (em_device_table.valid.test(i) && !r.is_free() && r.bytes[0] == entry.bytes[0] && r.bytes[1] == entry.bytes[1])
            return true;
    }
    return false;
}

// The low byte goes first: 0x04030201 is kept as 01 02 03 04. Since is_free tests that first byte,
// a value with a low byte of 0xFF leaves the slot counted as free. An index out of range is
// ignored.
void DALIHollinSettings::set_em_device(uint32_t index, uint32_t value)
{
    if (index >= em_devices) return;
    hollin_em_device e;
    // The value's bytes in memory order, as the gateway's registers carry them.
    for (size_t i = 0; i < 4; ++i) e.bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    em_device_table.set(index, e);
}

bool DALIHollinSettings::is_em_device_valid(uint32_t index) const
{
    return index < em_devices && em_device_table.valid.test(index);
}

// Gives access to the record whether or not its validity bit is set, and writing through the
// reference does not set that bit. Unlike set_em_device, an index out of range throws.
hollin_em_device& DALIHollinSettings::em_device_at(uint32_t index)
{
    if (index >= em_devices) throw std::runtime_error("invalid EM device index");
    return em_device_table.records[index];
}

const hollin_em_device& DALIHollinSettings::em_device_at(uint32_t index) const
{
    if (index >= em_devices) throw std::runtime_error("invalid EM device index");
    return em_device_table.records[index];
}

// The slot is overwritten with a free record and marked valid rather than invalid. It can then be
// taken by add_sensor, and the empty record is still written when the settings are stored.
void DALIHollinSettings::delete_sensor(size_t index)
{
    if (index < sensors) sensor_table.set(index, hollin_sensor_entry{});
}

void DALIHollinSettings::delete_em_device(size_t index)
{
    if (index < em_devices) em_device_table.set(index, hollin_em_device{});
}

// The map yields the entries in index order, so the tasks come out in the order of their first
// entries. Call it after the entries have changed; it replaces the whole task list.
void DALIHollinSettings::rebuild_tasks()
{
    std::vector<hollin_schedule_entry> list;
    list.reserve(schedule_table.entries.size());
    for (const auto& [index, entry] : schedule_table.entries) list.push_back(entry);
    std::vector<hollin_scheduled_task> tasks = hollin_decode_schedule(list);
    int counter = 0;
    for (auto& task : tasks) {
        // Names are not part of the entries, so they are taken over from old tasks that compare
        // equal. Destinations are not compared, so a task keeps its name when only those changed.
        // If several old tasks match, the last one gives the name.
        for (const auto& old : schedule_table.scheduled_tasks)
            if (hollin_tasks_equal(old, task)) task.name = old.name;
        // The counter moves only when a name is generated, so the unnamed tasks are numbered 0, 1,
        // 2 without gaps whatever stands between them.
        if (task.name.empty()) task.name = fmt::format(L"Scheduler entry {}", counter++);
    }
    // The old list is replaced only now because the loop above still searches it for names.
    schedule_table.scheduled_tasks = std::move(tasks);
}

// Replaces all entries with the encoded tasks, numbered from 0. If they need more than slot_count
// slots the result is false, and the entries that did fit remain stored.
bool DALIHollinSettings::store_tasks()
{
    auto& table = schedule_table;
    table.entries.clear();
    std::vector<hollin_schedule_entry> list;
    for (const auto& task : table.scheduled_tasks) hollin_encode_task(task, list);
    uint32_t index = 0;
    for (const auto& entry : list) {
        if (index >= hollin_schedule_table::slot_count) return false;
        table.entries.emplace(index, entry);
        // The highest index is only ever raised here: ten entries stored after an earlier highest
        // index of 40 leave it at 40.
        table.highest_entry_index = std::max(table.highest_entry_index, static_cast<int32_t>(index));
        ++index;
    }
    return true;
}

namespace {

// The most significant byte comes first, so a mask of 0xFFFFFF00 reads 255.255.255.0.
std::string dotted(uint32_t v)
{
    return fmt::format("{}.{}.{}.{}", v >> 24 & 0xFF, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
}

}  // namespace

void DALIHollinSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    // The base export runs first, so any scenes and groups elements it added can be taken out
    // again here.
    xml_remove_child(node, "scenes");
    xml_remove_child(node, "groups");
    const auto& b = system_info.bytes;
    if (validity.test(hollin_valid::system_info)) {
        pugi::xml_node info = node.append_child("system-info");
        const std::string name = name_text();
        xml_append_text_child(info, "name", name.c_str());
        xml_append_int_child(info, "instance-number", int(b[hollin_system_info::instance_at]));
        xml_append_int_child(info, "serial-number", static_cast<int>(system_info.serial_number()));
        xml_append_int_child(info, "article-number", static_cast<int>(system_info.article_number()));
        const std::string article = article_info_text();
        xml_append_text_child(info, "article-info", article.c_str());
        pugi::xml_node fw = info.append_child("firmware-version");
        xml_append_uint_attribute(fw, "major", unsigned(b[hollin_system_info::major_at]));
        xml_append_uint_attribute(fw, "minor", unsigned(b[hollin_system_info::minor_at]));
        xml_append_uint_attribute(fw, "build", unsigned(b[hollin_system_info::build_at]));
        pugi::xml_node hw = info.append_child("hardware-version");
        xml_append_uint_attribute(hw, "pcb", unsigned(b[hollin_system_info::pcb_at]));
        xml_append_uint_attribute(hw, "assm", unsigned(b[hollin_system_info::assembly_at]));
        xml_append_int_child(info, "vud", int(b[hollin_system_info::vud_at]));
        pugi::xml_node produced = info.append_child("produced");
        xml_append_uint_attribute(produced, "week", unsigned(b[hollin_system_info::week_at]));
        xml_append_uint_attribute(produced, "year", unsigned(b[hollin_system_info::year_at]));
    }
    if (validity.test(hollin_valid::network)) {
        pugi::xml_node net = node.append_child("network-config");
        xml_append_uint_attribute(net, "dhcp-enable", network_config.dhcp);
        xml_append_string_attribute(net, "ip-addr", dotted(network_config.address).c_str());
        xml_append_string_attribute(net, "mask", dotted(network_config.mask).c_str());
        xml_append_string_attribute(net, "def-gateway", dotted(network_config.gateway).c_str());
    }
    pugi::xml_node cross;
    // Creates the element on first use and returns the same one afterwards. Both loops below share
    // it, and without button functions or slots it does not appear at all.
    const auto cross_node = [&] {
        if (!cross) cross = node.append_child("cross-line-config");
        return cross;
    };
    // Names for bytes 0 to 12 of a cross-line entry, in byte order; the loop pairs them by index,
    // so their order must not change.
    static constexpr const char* names[13] = {"bus-id",     "target-addr", "bf",          "bf-data",       "cmd-x",
                                              "cmd-x-flags", "cmd-y",      "cmd-y-flags", "cmd-z",         "cmd-z-flags",
                                              "macro-x-offset", "macro-y-offset", "macro-z-offset"};
    for (size_t i = 0; i < cross_line_entries; ++i) {
        if (!cross_line_table.valid.test(i)) continue;
        pugi::xml_node e = cross_node().append_child("btn-function");
        for (size_t k = 0; k < 13; ++k) xml_append_uint_attribute(e, names[k], unsigned(cross_line_table.records[i].bytes[k]));
    }
    // One element per slot with its key taken apart: the keys carry the line
    // bit in their high half, so a plain key range would hold none of them.
    for (const auto& [key, value] : ctrl_device_slots) {
        pugi::xml_node e = cross_node().append_child("ctrl-device");
        const uint32_t offset = key & 0xFFFF;
        xml_append_uint_attribute(e, "line", key >> 16);
        xml_append_uint_attribute(e, "address", offset % 100);
        xml_append_uint_attribute(e, "slot", offset / 100);
        xml_append_uint_attribute(e, "value", value);
    }
}

bool DALIHollinSettings::import_xml(pugi::xml_node) { return false; }
