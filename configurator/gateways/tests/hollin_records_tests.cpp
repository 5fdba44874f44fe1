// The multi-line gateway's records: its settings and node records byte for
// byte as the file format lays them out, refused hostile records, the
// schedule codec, the node operations and the CSV rows.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "configurator/app/network_export.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/document/network_file.h"
#include "configurator/gateways/gateway_services.h"
#include "configurator/gateways/hollin_csv.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/gateways/tests/gateway_file_test.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "platform/archive/archive_object.h"

namespace fs = std::filesystem;
using platform::CArchive;

namespace {

// The expected bytes, written from the layout tables (little-endian).
struct bytes {
    // Each method appends to this vector and returns the object, so a whole record can be written
    // as one chain in file order.
    std::vector<uint8_t> v;
    bytes& u8(uint8_t x) { v.push_back(x); return *this; }
    // The wider writers are built from the narrower ones, low part first: u16(0x161E) appends 1E
    // then 16, and u32 and u64 inherit that order.
    bytes& u16(uint16_t x) { return u8(uint8_t(x)).u8(uint8_t(x >> 8)); }
    bytes& u32(uint32_t x) { return u16(uint16_t(x)).u16(uint16_t(x >> 16)); }
    bytes& u64(uint64_t x) { return u32(uint32_t(x)).u32(uint32_t(x >> 32)); }
    bytes& raw(std::initializer_list<uint8_t> b) { v.insert(v.end(), b); return *this; }
    bytes& fill(size_t n, uint8_t x) { v.insert(v.end(), n, x); return *this; }
    // The container must hold at least n elements. A smaller n takes the front part alone, as with
    // the 29 name bytes at the start of the 62-byte info block.
    template <class C>
    bytes& range(const C& c, size_t n) { v.insert(v.end(), c.begin(), c.begin() + static_cast<std::ptrdiff_t>(n)); return *this; }
    // The bit-set form: version 2, byte count, bytes up to the last set bit.
    bytes& flags(std::initializer_list<size_t> bits)
    {
        // The vector grows to the byte of the highest bit named, so flags({3}) gives a count of 1
        // and the byte 08, flags({1023}) gives 128 bytes ending in 80, and flags({}) gives version
        // 2 and a count of 0 with no bytes after it.
        std::vector<uint8_t> b;
        for (size_t i : bits) {
            if (b.size() <= i / 8) b.resize(i / 8 + 1);
            b[i / 8] |= uint8_t(1u << (i % 8));
        }
        u32(2).u32(uint32_t(b.size()));
        v.insert(v.end(), b.begin(), b.end());
        return *this;
    }
    // A wide string is the marker FF FE FF, one length byte, then two bytes for each UTF-16 unit.
    // The length is cut to one byte, so this helper suits short texts: u"Nord" becomes FF FE FF 04
    // and eight bytes.
    bytes& text(const std::u16string& s)
    {
        u8(0xFF).u16(0xFFFE).u8(uint8_t(s.size()));
        for (char16_t c : s) u16(c);
        return *this;
    }
    // The settings root: version 4, validity, time stamp, pending flag.
    bytes& root(std::initializer_list<size_t> valid) { return u32(4).flags(valid).u32(0x8000000A).u64(0).u8(0); }
};

// The reference is not const because the same Serialize both loads and stores; an archive built
// without a buffer makes it store.
std::vector<uint8_t> store(platform::CObject& o)
{
    CArchive ar;
    o.Serialize(ar);
    return ar.buffer();
}

// The string id a load of the bytes into a fresh settings object raises; 0
// when it reads.
unsigned settings_refusal(const std::vector<uint8_t>& b)
{
    // The buffer makes this a loading archive.
    CArchive ar(b, &gateway_archive_classes());
    DALIHollinSettings s;
    try {
        s.Serialize(ar);
    } catch (const platform::CUserException& e) {
        // The tests tell refusals apart by this id: 922 comes back for newer versions and for a
        // zone count that is too large, 1172 for lengths, indexes or classes that do not fit.
        return e.string_id();
    } catch (const platform::CArchiveException&) {
        // An archive exception, as raised when the data ends too early, carries no string id here,
        // so 1 stands for it. Other exception types pass through and fail the test.
        return 1;
    }
    return 0;
}

// The tail of a default record from item 6 on: everything empty.
bytes& default_tail(bytes& b)
{
    b.u32(1).flags({});                                  // cross-line table
    b.u32(2).u32(0);                                     // slot map
    // Four things follow the version: no flags, no entries, a highest index of -1 meaning that no
    // entry exists, and no tasks.
    b.u32(3).flags({}).u32(0).u32(uint32_t(-1)).u32(0);  // schedule
    b.u32(4).fill(8, 0);                                 // line polling
    for (int t = 0; t < 3; ++t) b.u32(1).flags({});      // triggers, sensor polling, sensors
    b.u32(1).flags({});                                  // EM devices
    b.u8(0);                                             // reserved
    // Four 16-bit group masks of zero, then 48 words of 0xFFFF, the value of a circadian word that
    // was not set.
    b.u32(1).fill(8, 0).fill(96, 0xFF);                  // circadian
    b.u32(1).u16(0).u16(0);                              // time zone
    return b;
}

// Puts a value other than the default into each part of the settings, so a part that is skipped or
// swapped in storing shows up. Several tests build their expected values on these numbers, so a
// change here has to be carried into the byte record, the XML test and the CSV rows.
DALIHollinSettings filled_settings()
{
    DALIHollinSettings s;
    const char name[] = "Hall; =Nord";
    // The end is moved back by one to leave out the literal's terminating zero; the 11 characters
    // go to the front of the 29-byte name and the rest of it stays zero.
    std::copy(std::begin(name), std::end(name) - 1, s.system_info.bytes.begin());
    // Byte 29 is the instance number. The sixteen bytes after it hold their own index, which makes
    // a shift by one visible, and the article text starts at byte 46.
    s.system_info.bytes[29] = 2;
    for (size_t i = 30; i < 46; ++i) s.system_info.bytes[i] = uint8_t(i);
    s.system_info.bytes[46] = '-';
    s.system_info.bytes[47] = 'B';
    // These two flags are bits 0 and 1 of the root's validity set. The network block gets values
    // below but no flag, and the XML test relies on that to see it left out.
    s.validity.set(hollin_valid::system_info);
    s.validity.set(hollin_valid::zones);
    s.network_config = {1, 0xC0A80117, 0xFFFFFF00, 0xC0A80101};
    // Taking the index modulo 18 also yields 16 and 17, which lie above the last group, 15, so the
    // CSV rows have something to print as a dash.
    for (size_t i = 0; i < 60; ++i) s.zone_table[i] = uint8_t(i % 18);
    s.rtc_block = {12, 30, 5, 2026, 12, 15};
    hollin_cross_line_entry c;
    for (size_t i = 0; i < 13; ++i) c.bytes[i] = uint8_t(0xA0 + i);
    s.cross_line_table.set(3, c);
    // Address 5, slot 2 and line mask 4 become the key 4 << 16 | 205: the line is in the high
    // word, which also decides the sort order.
    s.ctrl_device_slots[make_ctrl_slot_key(5, 2, 4)] = 0x0102;
    hollin_schedule_entry e;
    // Read against the CSV row, the bytes are: control byte 0x80, minute 30, hour 22, weekdays
    // 0x7F, months 0x0FFF, days 0x7FFFFFFF, selector 0x03, a zero, and the frame FE 80. The masks
    // stand high byte first here, unlike the archive's own numbers.
    e.bytes = {0x80, 0x1E, 0x16, 0x7F, 0x0F, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0xFE, 0x80};
    s.schedule_table.entries[0] = e;
    s.schedule_table.entry_flags.set(0);
    s.schedule_table.highest_entry_index = 0;
    hollin_scheduled_task t;
    t.name = L"Abend";
    t.enabled = true;
    // The time packs the hour above the minute: 0x16 is 22 and 0x1E is 30, the same time as in the
    // entry above. Masks and level agree with that entry too, which lets the CSV export give a
    // matching entry this task's name.
    t.time = 0x161E;
    t.weekday_mask = 0x7F;
    t.month_mask = 0x0FFF;
    t.day_mask = 0x7FFFFFFF;
    t.command = 999;
    t.extra = 0x80;
    // Bits 63 and 0 are the two ends of the address mask, so a mask cut to 32 bits on the way
    // would lose one of them.
    t.lines[1].addresses = 0x8000000000000001ull;
    s.schedule_table.scheduled_tasks.push_back(t);
    s.line_polling = {1, 0, 1, 0x0100};
    hollin_trigger_action ta;
    ta.bytes[3] = 0x05;
    // The indexes 255, 1023 and 199 each fall on the top bit of their flag byte, so the bit sets
    // are 32, 128 and 25 full bytes long and an off-by-one in their length would show.
    s.trigger_action_table.set(255, ta);
    s.sensor_polling.set(1, hollin_sensor_poll_entry{{0, 1, 0, 60}});
    s.sensor_table.set(1023, hollin_sensor_entry{{1, 2, 3, 4, 0, 5}});
    // The number is stored low byte first, so 0x04030201 appears in the record as 1, 2, 3, 4.
    s.set_em_device(199, 0x04030201);
    s.reserved_byte = 9;
    s.circadian_table.group_masks = {1, 2, 3, 0xFFFF};
    s.circadian_table.june[0] = 6500;
    s.time_zone = {0x80, 25};
    return s;
}

}  // namespace

// Storing is checked against bytes written by hand, not just against loading, because a mistake
// made alike in both directions would survive a round trip.
TEST(HollinSettingsRecord, DefaultAndFilledRecordsAreTheLayoutByteForByte)
{
    DALIHollinSettings empty;
    bytes d;
    // After the root come the settings version, 11, then the network block with its own version
    // and four values. Blocks carry separate versions, so each can change form without the others.
    d.root({}).u32(11).u32(1).u32(0).u32(0).u32(0).u32(0);
    // The name and the article text have a 16-bit length in front, always the full field width of
    // 29 and 16 in these records, while the instance byte and the sixteen bytes between them have
    // none.
    d.u32(2).u16(29).fill(29, 0).u8(0).fill(16, 0).u16(16).fill(16, 0);
    d.u32(60).fill(60, 0).u32(1).fill(24, 0);
    default_tail(d);
    EXPECT_EQ(store(empty), d.v);
    EXPECT_FALSE(empty.is_complete());

    DALIHollinSettings s = filled_settings();
    const auto& info = s.system_info.bytes;
    bytes f;
    f.root({0, 1}).u32(11);
    f.u32(1).u32(1).u32(0xC0A80117).u32(0xFFFFFF00).u32(0xC0A80101);
    f.u32(2).u16(29).range(info, 29).u8(2);
    for (uint8_t i = 30; i < 46; ++i) f.u8(i);
    f.u16(16).u8('-').u8('B').fill(14, 0);
    f.u32(60).range(s.zone_table, 60);
    f.u32(1).u32(12).u32(30).u32(5).u32(2026).u32(12).u32(15);
    // Entries follow the flags for the set slots alone, each with a 32-bit 1 ahead of its bytes.
    // An empty table therefore ends right after its flags, as in the default record.
    f.u32(1).flags({3}).u32(1);
    for (uint8_t i = 0; i < 13; ++i) f.u8(uint8_t(0xA0 + i));  // byte 13 is not stored
    // The slot map has no flags: it is a count, then for each pair the 32-bit key, a 32-bit 1 and
    // the 16-bit value.
    f.u32(2).u32(1).u32(4u << 16 | 205).u32(1).u16(0x0102);
    // The entry count and the index 0 come before the entry's form number, 2, and its 14 bytes;
    // the last number is the highest index in use.
    f.u32(3).flags({0}).u32(1).u32(0).u32(2).range(s.schedule_table.entries[0].bytes, 14).u32(0);
    f.u32(1).u32(1).text(u"Abend").u8(1).u16(0x161E).u16(0x0FFF).u8(0x7F).u32(0x7FFFFFFF).u8(0).u32(999).u8(0x80).u16(0);
    // Four line targets of 11 bytes each: broadcast byte, 16-bit group mask, 64-bit address mask.
    // Only the second one carries addresses.
    f.u8(0).u16(0).u64(0).u8(0).u16(0).u64(0x8000000000000001ull).u8(0).u16(0).u64(0).u8(0).u16(0).u64(0);
    f.u32(4).raw({1, 0, 0, 0}).raw({1, 0, 0, 1});
    // Just byte 3 was set by the fixture. The three FF bytes are defaults of a new trigger action,
    // so a default here is not all zero.
    f.u32(1).flags({255}).u32(1).raw({0xFF, 0, 0xFF, 5, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0});
    f.u32(1).flags({1}).u32(1).raw({0, 1, 0, 60});
    f.u32(1).flags({1023}).u32(1).raw({1, 2, 3, 4, 0, 5});
    f.u32(1).flags({199}).u32(1).raw({1, 2, 3, 4});
    f.u8(9);
    // The one value set, 6500, takes two bytes, so 46 bytes of FF complete the first 24 words and
    // 48 more make up the second 24.
    f.u32(1).u16(1).u16(2).u16(3).u16(0xFFFF).u16(6500).fill(46, 0xFF).fill(48, 0xFF);
    f.u32(1).u16(0x80).u16(25);
    EXPECT_EQ(store(s), f.v);

    CArchive ar(f.v, &gateway_archive_classes());
    DALIHollinSettings back;
    back.Serialize(ar);
    // Equality alone would not notice bytes left over at the end, and in a network file those
    // would be read as the start of whatever follows.
    EXPECT_EQ(ar.remaining(), 0u);
    EXPECT_TRUE(back == s);
}

// Missing parts must be compared with a fresh object, since loading has no bytes for them. The
// record stops after the schedule.
TEST(HollinSettingsRecord, OlderRecordsKeepTheLaterPartsAtTheirDefaults)
{
    // A version-3 record: items 1 to 8 only; its schedule holds one entry of
    // the first entry form with date mode bits, day 31 and month 12.
    bytes b;
    b.root({}).u32(3).u32(1).u32(0).u32(0).u32(0).u32(0);
    // The first form goes straight from the name to the sixteen bytes. They must still land at
    // byte 30 and leave byte 29, the instance, at 0.
    b.u32(1).u16(29).fill(29, 'x').fill(16, 7).u16(16).fill(16, 0);  // info block v1: no instance byte
    b.u32(60).fill(60, 3).u32(1).fill(24, 0).u32(1).flags({});
    // Bit 3000 makes the old set 376 bytes long. The reader has to step over all of it to reach
    // the count 1, key 1 and value 0x0A0B; a wrong length would throw off everything after it.
    b.u32(1).flags({5, 3000}).u32(1).u32(1).u32(1).u16(0x0A0B);  // v1 slot map: a legacy set before the pairs
    // The nine-byte entry sits at index 4 and nothing follows it: this form stores neither a
    // highest index nor tasks, so the highest index of 4 expected below must come from the entries
    // themselves.
    b.u32(1).flags({}).u32(1).u32(4).u32(1).raw({0x93, 0x00, 0x12, 31, 12, 0x01, 0x02, 0x03, 0x04});
    DALIHollinSettings s;
    CArchive ar(b.v, &gateway_archive_classes());
    s.Serialize(ar);
    EXPECT_EQ(ar.remaining(), 0u);
    EXPECT_EQ(s.system_info.instance_number(), 0);  // a first-form block has no instance byte
    EXPECT_EQ(s.system_info.bytes[30], 7);
    EXPECT_EQ(s.ctrl_device_slots.at(1), 0x0A0B);
    const hollin_schedule_entry& e = s.schedule_table.entries.at(4);
    // Byte 0 loses its 0x10 bit, so 0x93 becomes 0x83. Day 31 turns into bit 30 of the day mask,
    // while month 12 is expected to give all twelve month bits, 4095.
    EXPECT_EQ(e.bytes[0], 0x83);
    EXPECT_EQ(e.day_mask(), 1u << 30);
    EXPECT_EQ(e.month_mask(), 4095);
    EXPECT_EQ(s.schedule_table.highest_entry_index, 4);
    const DALIHollinSettings defaults;
    EXPECT_EQ(s.line_polling, defaults.line_polling);
    EXPECT_TRUE(s.trigger_action_table == defaults.trigger_action_table);
    EXPECT_TRUE(s.em_device_table == defaults.em_device_table);
    EXPECT_TRUE(s.circadian_table == defaults.circadian_table);
    EXPECT_EQ(s.time_zone, defaults.time_zone);
}

// Each case damages one field of a good record, so the refusal can be traced to that field. The
// offsets depend on the hand-written layout of the first test.
TEST(HollinSettingsRecord, HostileRecordsAreRefusedAndLeaveNothingHalfRead)
{
    const auto good = [] {
        DALIHollinSettings s = filled_settings();
        return store(s);
    }();
    // The same two validity bits as in the fixture are needed: they add one flag byte, and
    // root({}) would leave each later offset one too low. The root is 26 bytes, which puts the
    // info block at 50, the article length at 102 and the zone count at 120.
    const size_t after_root = bytes{}.root({0, 1}).v.size();
    const size_t info_at = after_root + 4 + 20;
    const size_t article_length_at = info_at + 4 + 2 + 29 + 1 + 16;
    const size_t zone_count_at = article_length_at + 2 + 16;
    struct hostile {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        unsigned refusal;
    };
    // The values go one past what is accepted: version 12 after 11, name length 30 for 29, article
    // length 17 for 16, 61 zones for 60. All fit in the low byte, so changing a single byte is
    // enough.
    const hostile cases[] = {
        {"newer settings version", [&](auto& b) { b[after_root] = 12; }, 922},
        {"newer network block", [&](auto& b) { b[after_root + 4] = 2; }, 922},
        {"name longer than its field", [&](auto& b) { b[info_at + 4] = 30; }, 1172},
        {"article text longer than its field", [&](auto& b) { b[article_length_at] = 17; }, 1172},
        {"more zones than the table", [&](auto& b) { b[zone_count_at] = 61; }, 922},
        {"cut short", [&](auto& b) { b.resize(b.size() - 3); }, 1},
    };
    for (const hostile& h : cases) {
        // A new copy for each case keeps the damage of one from reaching the next.
        auto b = good;
        h.change(b);
        EXPECT_EQ(settings_refusal(b), h.refusal) << h.what;
    }
    // A schedule entry beyond the table's 128 indexes.
    bytes s;
    s.root({}).u32(3).u32(1).fill(16, 0).u32(2).u16(29).fill(29, 0).u8(0).fill(16, 0).u16(16).fill(16, 0);
    s.u32(60).fill(60, 0).u32(1).fill(24, 0).u32(1).flags({}).u32(2).u32(0);
    // One entry with index 128, the first number outside 0 to 127. The rest of the record is well
    // formed, so the index alone causes the refusal.
    s.u32(3).flags({}).u32(1).u32(128).u32(2).fill(14, 0).u32(0).u32(0);
    EXPECT_EQ(settings_refusal(s.v), 1172u);

    // The object it was read into keeps what it held.
    DALIHollinSettings keep = filled_settings();
    auto cut = good;
    // With just the last byte gone, loading fails at the latest possible point, after all other
    // parts have been read. The object must still equal what it held before.
    cut.resize(cut.size() - 1);
    CArchive ar(cut, &gateway_archive_classes());
    EXPECT_ANY_THROW(keep.Serialize(ar));
    EXPECT_TRUE(keep == filled_settings());
}

TEST(HollinSettings, TablesTasksAndInvalidation)
{
    DALIHollinSettings s;
    // The first sensor takes slot 0. The two lookups after it show which bytes count: a different
    // byte 5 still finds the sensor, a different byte 4 does not.
    EXPECT_EQ(s.add_sensor(hollin_sensor_entry{{0, 4, 0xFF, 0xFF, 0, 0}}), 0);
    EXPECT_TRUE(s.contains_sensor(hollin_sensor_entry{{0, 4, 0xFF, 0xFF, 0, 9}}));
    EXPECT_FALSE(s.contains_sensor(hollin_sensor_entry{{0, 4, 0xFF, 0xFF, 0xFF, 0}}));
    EXPECT_EQ(s.add_em_device(0x00000102), 0);
    // The number 0x00000102 gives the bytes 2, 1, 0, 0. The device is found although its last two
    // bytes differ, so the comparison rests on the first two.
    EXPECT_TRUE(s.contains_em_device(hollin_em_device{{2, 1, 7, 7}}));
    // Index 200 is one past the table. Fetching it throws, while asking whether it is valid simply
    // answers no.
    EXPECT_THROW(s.em_device_at(200), std::runtime_error);
    EXPECT_FALSE(s.is_em_device_valid(200));

    // Two tasks of three and two entries take indexes 0 to 4.
    hollin_scheduled_task three;
    three.kind = 0;
    three.command = 5;
    three.zone_mask = 0b11;
    three.lines[0].broadcast = true;
    hollin_scheduled_task two = three;
    two.zone_mask = 0;
    two.lines[0].broadcast = false;
    two.lines[2].groups = 0b101;
    s.schedule_table.scheduled_tasks = {three, two};
    // A stale highest index is planted here; store_tasks must replace it with 4, the index of the
    // last of the five entries.
    s.schedule_table.highest_entry_index = 1;
    ASSERT_TRUE(s.store_tasks());
    EXPECT_EQ(s.schedule_table.entries.size(), 5u);
    EXPECT_EQ(s.schedule_table.entries.rbegin()->first, 4u);
    EXPECT_EQ(s.schedule_table.highest_entry_index, 4);
    // More entries than the table holds are refused.
    hollin_scheduled_task many;
    // All 64 addresses on one line take 64 entries, so three such tasks would need 192 where 128
    // fit.
    many.lines[0].addresses = ~uint64_t{0};
    s.schedule_table.scheduled_tasks = {many, many, many};
    EXPECT_FALSE(s.store_tasks());
    EXPECT_LE(s.schedule_table.entries.size(), 128u);

    s.validity.set(hollin_valid::time_zone);
    s.validity.set(hollin_valid::system_info);
    s.ctrl_device_slots[1] = 2;
    // Throws away what was read from the device but keeps the time zone's flag and the scheduled
    // tasks, here the three left from the refused store.
    s.invalidate_read_data();
    EXPECT_TRUE(s.validity.test(hollin_valid::time_zone));
    EXPECT_FALSE(s.validity.test(hollin_valid::system_info));
    EXPECT_EQ(s.schedule_table.scheduled_tasks.size(), 3u);
    EXPECT_TRUE(s.ctrl_device_slots.empty());
    EXPECT_FALSE(s.sensor_table.any_valid());
}

// Slots leave the settings under packed keys, and the export has to take these apart again into
// line, address and slot.
TEST(HollinSettings, XmlExportNamesEverySlotByLineAddressAndSlot)
{
    DALIHollinSettings s = filled_settings();
    s.ctrl_device_slots[make_ctrl_slot_key(63, 15, 8)] = 1563;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("device-settings");
    s.export_xml(root);
    EXPECT_EQ(std::string(root.child("system-info").child_value("name")), "Hall; =Nord");
    EXPECT_EQ(std::string(root.child("system-info").child_value("article-info")), "-B");
    EXPECT_FALSE(root.child("network-config"));  // never read
    const pugi::xml_node cross = root.child("cross-line-config");
    // The button function is byte 2 of the cross-line entry, which the fixture filled with 0xA0 +
    // 2.
    EXPECT_EQ(cross.child("btn-function").attribute("bf").as_uint(), 0xA2u);
    std::vector<std::array<unsigned, 4>> slots;
    for (pugi::xml_node e : cross.children("ctrl-device"))
        slots.push_back({e.attribute("line").as_uint(), e.attribute("address").as_uint(), e.attribute("slot").as_uint(),
                         e.attribute("value").as_uint()});
    // The line is in the key's high word, so the entry for line mask 4 comes before the one for
    // mask 8, although it was not ordered by address or slot.
    EXPECT_EQ(slots, (std::vector<std::array<unsigned, 4>>{{4, 5, 2, 0x0102}, {8, 63, 15, 1563}}));
    // The settings cannot be read back from XML: import answers false even for a tree that export
    // has just written.
    EXPECT_FALSE(s.import_xml(root));
}

TEST(HollinSchedule, CodecCases)
{
    // Builds an entry for 08:00 on all days and months, so the cases differ in control byte,
    // selector and frame alone. The frame goes in high byte first.
    const auto entry = [](uint8_t b0, uint8_t selector, uint16_t frame) {
        hollin_schedule_entry e;
        e.bytes = {b0, 0x00, 0x08, 0x7F, 0x0F, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, selector, 0x00,
                   uint8_t(frame >> 8), uint8_t(frame)};
        return e;
    };
    // Zone 3 and lines 0 and 1 with group 5, the same OFF: one task; encoded
    // back the zone entry comes first.
    const auto zone = entry(0x80, 0x40, 0xFF00);
    // In a DALI address byte 0x8B is group 5 with the command bit set: 0x80 + 5 * 2 + 1. The zone
    // entry sends the same command, 0x00, to broadcast, 0xFF. Clearing the lowest bit gives the
    // direct level forms 0x8A and 0xFE used in the next case.
    const auto group = entry(0x80, 0x03, 0x8B00);
    auto tasks = hollin_decode_schedule({zone, group});
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].zone_mask, 1u << 3);
    EXPECT_EQ(tasks[0].lines[0].groups, 1u << 5);
    EXPECT_EQ(tasks[0].lines[1].groups, 1u << 5);
    std::vector<hollin_schedule_entry> out;
    hollin_encode_task(tasks[0], out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes[10], 0x40);
    EXPECT_EQ(out[1].bytes[10], 0x03);
    EXPECT_EQ(out[1].bytes[12], 0x8B);
    EXPECT_TRUE(hollin_entry_matches_task(zone, tasks[0]));

    // Direct arc power with different levels stays two tasks.
    EXPECT_EQ(hollin_decode_schedule({entry(0x80, 0x40, 0xFE10), entry(0x80, 0x03, 0x8A20)}).size(), 2u);

    // Address 7 on lines 0 and 2, address 9 on line 2: selectors 0x05, 0x04.
    hollin_scheduled_task t;
    t.command = 5;
    t.lines[0].addresses = 1ull << 7;
    // Address 7 is wanted on two lines and shares one entry whose selector has bits 0 and 2 set,
    // 0x05. Address 9 needs its own entry with bit 2 alone, 0x04.
    t.lines[2].addresses = 1ull << 7 | 1ull << 9;
    out.clear();
    hollin_encode_task(t, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes[10], 0x05);
    EXPECT_EQ(out[1].bytes[10], 0x04);

    // Date mode bits are ignored in the task and gone when it is encoded.
    auto dated = hollin_decode_schedule({entry(0x90, 0x01, 0x0B05)});
    ASSERT_EQ(dated.size(), 1u);
    out.clear();
    hollin_encode_task(dated[0], out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes[0] & 0x70, 0);

    // Tasks of these kinds have no entry form: encoding adds nothing, and the comparison answers
    // no even for a task against itself, so equality is not reflexive here.
    for (uint8_t kind : {1, 2, 6}) {
        hollin_scheduled_task k;
        k.kind = kind;
        EXPECT_FALSE(hollin_tasks_equal(k, k)) << int(kind);
        out.clear();
        hollin_encode_task(k, out);
        EXPECT_TRUE(out.empty());
    }
    // The top bit alone does not decide whether an entry is in use. 0x96 counts, but 0xA0, with
    // bit 0x20, and 0x87, with the three low bits all set, do not.
    hollin_schedule_entry empty;
    EXPECT_FALSE(empty.in_use());
    EXPECT_TRUE(entry(0x96, 0, 0).in_use());
    EXPECT_FALSE(entry(0xA0, 0, 0).in_use());
    EXPECT_FALSE(entry(0x87, 0, 0).in_use());
}

class HollinNode : public gateway_file_test {};

TEST_F(HollinNode, DefaultsLookupsAndCopies)
{
    // The shared pointer keeps the gateway alive, and the plain reference taken from it is valid
    // just as long.
    auto node = make_hollin_network();
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    EXPECT_EQ(gateway.get_node_kind(), node_kind::multi_line_gateway);
    EXPECT_EQ(gateway.type, 401);
    EXPECT_EQ(gateway.get_port(), 502);
    EXPECT_EQ(gateway.name, L"DALI Hollin");
    ASSERT_EQ(gateway.get_lines().size(), 4u);
    for (int n = 0; n < 4; ++n) {
        const auto& line = *gateway.get_lines()[size_t(n)];
        EXPECT_EQ(line.get_node_kind(), node_kind::gateway_line);
        EXPECT_EQ(line.type, 484);
        // A line identifies itself by one bit, so the four lines are 1, 2, 4 and 8. The device
        // added to the third line below therefore reports the mask 4.
        EXPECT_EQ(line.line, 1u << n);
        EXPECT_EQ(get_parent_hollin(line), &gateway);
    }
    auto device = std::make_shared<CDALIDevice>(0, uint8_t(9), 0, 0, gateway.get_lines()[2]);
    gateway.get_lines()[2]->add_child(device);
    EXPECT_EQ(get_line_hollin(*device), &gateway);
    EXPECT_EQ(get_parent_line_mask(*device), 4u);
    EXPECT_EQ(gateway.getDevice(device->id), device);

    // Never read: no instance number, whatever the block's bytes hold.
    auto& s = dynamic_cast<DALIHollinSettings&>(*gateway.settings);
    s.system_info.bytes[29] = 3;
    EXPECT_EQ(get_hollin_instance_number(gateway), -1);
    // The byte already holds 3; setting the flag is what turns the answer from -1 into 3. Callers
    // have to treat -1 as unknown, not as an instance.
    s.validity.set(hollin_valid::system_info);
    EXPECT_EQ(get_hollin_instance_number(gateway), 3);

    // What counts is a B directly after the dash. "X-BZ" has it despite the text around it, while
    // "B-" holds both characters in the wrong order.
    for (const auto& [text, lacks] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {"-", true}, {"-B", false}, {"X-BZ", false}, {"B-", true}, {"-C", true}}) {
        gateway.set_article_text(text);
        EXPECT_EQ(gateway.article_lacks_b_suffix(), lacks) << text;
    }

    gateway.set_ip_address(L"192.168.1.23");
    gateway.set_name(L"Halle");
    auto copy = std::dynamic_pointer_cast<DALIHollin>(gateway.clone());
    ASSERT_TRUE(copy);
    // The clone owns new line objects, and link_lines ties them to the copy. The parent lookups
    // below must lead to the copy, never back to the original gateway.
    copy->link_lines();
    EXPECT_EQ(copy->get_ip_address(), L"192.168.1.23");
    EXPECT_EQ(copy->get_name_text(), L"Halle");
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_NE(copy->get_lines()[n], gateway.get_lines()[n]);
        EXPECT_EQ(get_parent_hollin(*copy->get_lines()[n]), copy.get());
    }
    EXPECT_EQ(copy->get_lines()[2]->get_children().size(), 1u);

    uint8_t trigger[6];
    device->short_address = 0x45;
    make_hollin_switch_trigger_80(trigger, *device, 0x13);
    EXPECT_EQ(std::vector<uint8_t>(trigger, trigger + 6), (std::vector<uint8_t>{0x43, 0x25, 0x0A, 0x83, 0x00, 0x80}));
    // Button functions 5 and 6 are translated to 1 and 10, while 7 passes through unchanged.
    EXPECT_EQ(map_button_function(5), 1);
    EXPECT_EQ(map_button_function(6), 10);
    EXPECT_EQ(map_button_function(7), 7);
    // The limits fit slot and address packed in decimal, as 205 stood for slot 2 and address 5:
    // 1563 is slot 15, address 63, while 1564 would need address 64 and 1600 slot 16.
    EXPECT_TRUE(is_valid_slot_word(1563));
    EXPECT_FALSE(is_valid_slot_word(1564));
    EXPECT_FALSE(is_valid_slot_word(1600));
}

TEST_F(HollinNode, RecordInTheNetworkFileAndLoading)
{
    auto node = make_hollin_network();
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    gateway.set_ip_address(L"10.0.0.7");
    gateway.set_name(L"Nord");
    auto& s = dynamic_cast<DALIHollinSettings&>(*gateway.settings);
    s = filled_settings();
    auto device = std::make_shared<CDALIDevice>(0, uint8_t(3), 0, 0, gateway.get_lines()[1]);
    device->name = L"Leuchte";
    gateway.get_lines()[1]->add_child(device);
    gateway.get_lines()[3]->name = L"Keller";

    // The node's own record.
    bytes expected;
    // The node's part starts with a fixed number and the version, 3, followed by address, port and
    // name. The refusal test searches for that number to find the record.
    expected.u32(796846).u32(3).text(u"10.0.0.7").u16(502).text(u"Nord");
    // The settings are stored as an object with its class: 0xFFFF announces a class not yet seen
    // in this archive, then come schema 11 and the name's length, 18, ahead of its letters.
    expected.u16(0xFFFF).u16(11).u16(18);
    for (char c : std::string("DALIHollinSettings")) expected.u8(uint8_t(c));
    DALIHollinSettings copy = s;
    const auto settings_bytes = store(copy);
    expected.v.insert(expected.v.end(), settings_bytes.begin(), settings_bytes.end());
    EXPECT_EQ(store(gateway), expected.v);

    // The own record leaves out the lines and devices, so the rest is checked through a whole
    // network file.
    const auto file = write_network_file({node});
    const auto loaded = read(file);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<DALIHollin*>(loaded[0].get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_ip_address(), L"10.0.0.7");
    EXPECT_EQ(back->name, L"Nord");
    // The suffix is not among the fields of the node's record, so loading has to recover it from
    // the article text in the settings.
    EXPECT_EQ(back->article_suffix, "-B");
    EXPECT_TRUE(dynamic_cast<DALIHollinSettings&>(*back->settings) == s);
    ASSERT_EQ(back->get_lines()[1]->get_children().size(), 1u);
    EXPECT_EQ(back->get_lines()[1]->get_children()[0]->line, 2u);
    EXPECT_EQ(back->get_lines()[3]->name, L"Keller");
    EXPECT_EQ(get_parent_hollin(*back->get_lines()[0]), back);
    const auto* bus = dynamic_cast<Braxmoor*>(back->bus_interface.get());
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus->gateway_address(), 0x0700000Au);
    EXPECT_EQ(back->get_lines()[2]->bus_interface, back->bus_interface);
    // Bound to its interface now: a second round gives the same bytes.
    const auto first = write_network_body(loaded), again = write_network_body(read(write_network_file(loaded)));
    // Both ends are given to mismatch, so files of different length are handled, and the test
    // passes only when both sequences are used up together.
    const auto differ = std::mismatch(again.begin(), again.end(), first.begin(), first.end());
    EXPECT_TRUE(differ.first == again.end() && differ.second == first.end())
        << "at " << (differ.first - again.begin()) << " of " << again.size() << "/" << first.size();

    // Two nodes of the same gateway: both kept, one interface.
    const auto twice = read(write_network_file({node, gateway.clone()}));
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_NE(twice[0], twice[1]);
    EXPECT_EQ(twice[0]->bus_interface, twice[1]->bus_interface);

    // Files of earlier versions hold line index 0 for every line: loaded,
    // each line still sends to its own unit, the line's bit.
    for (auto& l : gateway.get_lines()) l->line_index = 0;
    const auto earlier = read(write_network_file({node}));
    ASSERT_EQ(earlier.size(), 1u);
    auto* earlier_gateway = dynamic_cast<DALIHollin*>(earlier[0].get());
    ASSERT_TRUE(earlier_gateway);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(earlier_gateway->get_lines()[size_t(n)]->line_index, 1 << n) << "line " << n;
}

TEST_F(HollinNode, HostileGatewayRecordsAreRefused)
{
    auto node = make_hollin_network();
    dynamic_cast<DALIHollin&>(*node).set_ip_address(L"10.0.0.7");
    const auto body = write_network_body({node});
    const std::vector<uint8_t> magic = bytes{}.u32(796846).v;
    // Searching for the record keeps the test independent of how much the file writes before it.
    // The version byte to change lies 4 bytes after this point.
    const auto at = std::search(body.begin(), body.end(), magic.begin(), magic.end()) - body.begin();
    // Damages a copy of the body, wraps it as a stored file with one node and gives back the
    // refusal id, 0 when the file loads.
    const auto with = [&](auto change) {
        auto b = body;
        change(b);
        return refusal(stored_network_file(b, 1));
    };
    // The unchanged body must load first; otherwise the refusals below could stem from the
    // wrapping and not from the change.
    EXPECT_EQ(with([](auto&) {}), 0u);
    EXPECT_EQ(with([&](auto& b) { b[size_t(at)] ^= 1; }), 1172u);
    EXPECT_EQ(with([&](auto& b) { b[size_t(at) + 4] = 4; }), 922u);
    // Another class where the gateway's settings belong.
    const std::string name = "DALIHollinSettings";
    const auto name_at = std::search(body.begin(), body.end(), name.begin(), name.end()) - body.begin();
    EXPECT_EQ(with([&](auto& b) { b[size_t(name_at)] = 'X'; }), 1172u);
    EXPECT_EQ(with([&](auto& b) {
                  const std::string other = "DALIBusSettings\0\0\0";
                  // The low byte of the name's length sits two bytes before the name. It is set to
                  // 15, and the three letters left over from the longer name are erased, so the
                  // stream stays well formed and names a real class of the wrong type.
                  b[size_t(name_at) - 2] = 15;
                  std::copy(other.begin(), other.begin() + 15, b.begin() + name_at);
                  b.erase(b.begin() + name_at + 15, b.begin() + name_at + 18);
              }),
              1172u);
}

namespace {

// Collects the records the gateway adds for itself and writes each into its own string, so the
// tests can compare rows by position.
std::vector<std::string> rows_of(DALIHollin& gateway)
{
    std::vector<std::unique_ptr<CommonCSVData>> records;
    gateway.append_csv_data(records);
    std::vector<std::string> rows;
    for (const auto& r : records) {
        std::string row;
        r->write_row(row);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST_F(HollinNode, CsvRows)
{
    auto node = make_hollin_network();
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    gateway.set_ip_address(L"10.0.0.7");
    gateway.get_lines()[0]->name = L"Erdgeschoss";
    for (auto& l : gateway.get_lines()) l->group_in_use.fill(0);
    // Lines without a name are exported as "Line" and their number.
    gateway.get_lines()[1]->name.clear();
    gateway.get_lines()[2]->name.clear();
    gateway.get_lines()[3]->name.clear();
    EXPECT_EQ(rows_of(gateway), (std::vector<std::string>{";10.0.0.7;DALI Hollin;", ";10.0.0.7;0;Erdgeschoss;0",
                                                          ";10.0.0.7;1;Line 1;1", ";10.0.0.7;2;Line 2;2",
                                                          ";10.0.0.7;3;Line 3;3"}));

    auto& s = dynamic_cast<DALIHollinSettings&>(*gateway.settings);
    s = filled_settings();  // instance 2, zones valid, one schedule entry of task "Abend"
    hollin_schedule_entry other;
    other.bytes = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    s.schedule_table.entries[1] = other;
    s.schedule_table.entries[2] = other;
    // The three entries cover different naming: entry 0 has another level than the task, entry 1
    // is given the task's own frame FE 80, and entry 2 has nothing in common with it.
    s.schedule_table.entries[0].bytes[13] = 0x40;  // another level than the task's
    s.schedule_table.entries[1] = s.schedule_table.entries[0];
    s.schedule_table.entries[1].bytes[12] = 0xFE;  // the task's
    s.schedule_table.entries[1].bytes[13] = 0x80;
    gateway.set_name(L"=Nord; \"A\"");
    const auto rows = rows_of(gateway);
    // One gateway row, four lines, 15 zones of four bytes each from the 60-byte table, and three
    // schedule entries. Zones thus start at row 5 and the schedule at row 20.
    ASSERT_EQ(rows.size(), 1u + 4 + 15 + 3);
    // The leading = gets an apostrophe in front so a spreadsheet does not take it for a formula.
    // The semicolon and quotes force quoting, with inner quotes doubled.
    EXPECT_EQ(rows[0], ";10.0.0.7;\"'=Nord; \"\"A\"\"\";2");
    // With instance 2 known, numbering runs on across gateways of four lines: 2 * 4 + 1 = 9.
    // Without it the line's own index was used.
    EXPECT_EQ(rows[2], ";10.0.0.7;1;Line 9;9");
    // Zone 4: bytes 16, 17, 0, 1 of the table; groups stop at 15.
    EXPECT_EQ(rows[5 + 4], ";10.0.0.7;4;Zone 4;-;-;G0;G1");
    EXPECT_EQ(rows[5 + 3], ";10.0.0.7;3;Zone 3;G12;G13;G14;G15");
    EXPECT_EQ(rows[20], ";10.0.0.7;0;scheduler entry 1;1;0;30;22;0x7F;0x7FFFFFFF;0x0FFF;0x03;0x00;0xFE;0x40");
    EXPECT_EQ(rows[21].substr(0, 17), ";10.0.0.7;1;Abend");
    // Entry 2 is called "scheduler entry 2" although index 0 was number 1: entries that carry a
    // task's name are not counted.
    EXPECT_EQ(rows[22].substr(0, 29), ";10.0.0.7;2;scheduler entry 2");
}

TEST_F(HollinNode, ExportFileReadsWithPythonsCsvModule)
{
    auto node = make_hollin_network();
    auto& gateway = dynamic_cast<DALIHollin&>(*node);
    gateway.set_ip_address(L"10.0.0.7");
    dynamic_cast<DALIHollinSettings&>(*gateway.settings) = filled_settings();
    // The line break inside the name is the hard case: a reader that splits at line ends would see
    // two broken rows, so the field must be quoted.
    gateway.set_name(L"=Nord; \"A\"\nzwei");
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("hollin_csv_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "export.csv";
    ASSERT_EQ(export_networks_csv({node}, file), export_result::ok);
    // Every row of a block has its legend's width; the name reads back whole
    // behind its guard.
    const std::string script = R"(
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8', errors='replace'), delimiter=';'))
legend = {}
names = []
for r in rows:
    if r[0].startswith('Legend '):
        legend.setdefault(r[0][7:], len(r))
        continue
    if r[0] in ('Zone', 'Schedule', 'DALIHollin', 'Line'):
        assert len(r) == legend[r[0]], (r, legend[r[0]])
    if r[0] == 'DALIHollin':
        names.append(r[2])
assert names == ["'=Nord; \"A\"\nzwei"], names
print('ok')
)";
    const fs::path py = folder / "check.py";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the script before Python starts.
    std::ofstream(py) << script;
    // Error output goes to the same file, so a failed assert in the script appears in the test's
    // message.
    const std::string command = "/usr/bin/python3 " + py.string() + " " + file.string() + " > " + (folder / "out").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream out(folder / "out");
    const std::string text((std::istreambuf_iterator<char>(out)), {});
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(text, "ok\n");
    // The checks above do not end the test when they fail, so the folder is removed in that case
    // too.
    fs::remove_all(folder);
}
