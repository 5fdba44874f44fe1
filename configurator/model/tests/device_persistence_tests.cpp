/*
 * Checks that devices and networks survive saving and loading, as binary records and as XML. The
 * binary records are laid out by hand with bytes and device_record, apart from the code under
 * test, for versions 1 to 18; stored() and loaded() carry a device through an archive in memory,
 * and the XML tests work on a file in a temporary folder. Between these come tests of the fix-ups
 * that run after loading and of the guard that restores settings. The hooks are global, so
 * fixtures clear them in TearDown and plain tests do so at their end.
 */
#include "configurator/model/device_persistence.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "test_settings.h"

namespace {

using platform::CArchive;
using platform::CArchiveException;
using platform::CUserException;

// Bytes laid out by hand, field by field, as the network file holds them.
struct bytes {
    std::vector<uint8_t> b;
    bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    // Takes 64 bits so that signed and unsigned 32-bit values both arrive unchanged. The bytes go
    // out lowest first, and the cast to unsigned turns a negative value into two's complement: -1
    // becomes FF FF FF FF.
    bytes& i32(int64_t v) { for (int k = 0; k < 4; ++k) u8(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k))); return *this; }
    bytes& i64(int64_t v) { for (int k = 0; k < 8; ++k) u8(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k))); return *this; }
    bytes& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
    bytes& wstr(const std::wstring& s)  // the wide form with a one-byte length
    {
        // The marker comes out as FF FE FF, followed by the number of characters and two bytes for
        // each, so Hall starts with FF FE FF 04 48 00. The helper suits short names, since the
        // length has to fit one byte.
        u8(0xFF).u16(0xFFFE).u8(static_cast<uint8_t>(s.size()));
        for (wchar_t c : s) u16(static_cast<uint16_t>(c));
        return *this;
    }
    // Skips blanks between the groups. The digits have to come in pairs, since each step takes two
    // characters without looking for the end of the text.
    bytes& hex(const char* text)
    {
        for (const char* p = text; *p;) {
            if (*p == ' ') { ++p; continue; }
            b.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
            p += 2;
        }
        return *this;
    }
};

// Bytes as hex text, 32 to a line, so that a mismatch shows where it is.
std::string hex_of(const std::vector<uint8_t>& b)
{
    std::string out;
    char two[3];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(two, sizeof two, "%02X", b[i]);
        out += two;
        if (i % 32 == 31) out += '\n';
    }
    return out;
}

// The defaults describe a record that loads without complaint, so a test changes just the part it
// is about. Flag 1 marks the name as fixed, which keeps the fix-ups away from it, and legacy words
// of zero say nothing about device types.
struct fixture_options {
    int32_t node_flags = 1;
    uint8_t fade_rate = 0x06, fade_time = 0x0F;
    int32_t ignored_word = 0;  // behind the device class
    int32_t device_class = 0;
    int32_t type = 300;
    // The declared length and the number of bytes really written are separate, so that a test can
    // make them disagree.
    std::optional<std::pair<int32_t, uint32_t>> legacy_block;  // length, then that many - 8 bytes
    int32_t legacy_word_1 = 0, legacy_word_2 = 0;
    std::vector<uint8_t> validity{0x01, 0x00, 0x01};  // actual level and article number
    std::vector<uint8_t> device_types{0x40};          // device type 6
    std::vector<uint8_t> settings{0x00, 0x00};        // the null tag
    std::vector<std::vector<uint8_t>> children;
    std::optional<uint32_t> child_count;
};

// A device record of the given version: every item the version has, with
// values that differ from a new node's defaults.
std::vector<uint8_t> device_record(int32_t v, const fixture_options& o = {})
{
    bytes r;
    // The magic 123456 is 0x0001E240, so the record starts with 40 E2 01 00. The version follows
    // at offset 4, where a later test patches it.
    r.i32(123456).i32(v).i32(o.type);
    r.hex("01 02 03 04 05").u8(o.fade_rate).u8(o.fade_time).u8(5).u16(0x0102);
    for (int i = 0; i < 16; ++i) r.u8(static_cast<uint8_t>(10 + i));
    r.hex("03 08 09 0B").i32(12).i32(o.node_flags).wstr(L"Lamp");
    // From here on the items stand in the order of the versions that introduced them, so a record
    // of version v holds the parts of all conditions up to v. Moving one of these lines would
    // describe another layout.
    if (v >= 2) r.i32(o.device_class).i32(o.ignored_word);
    if (v >= 3) {
        if (o.legacy_block) {
            // The length counts itself and the word after it, 8 bytes in all. A length of 4
            // therefore contradicts its own header.
            r.i32(1).i32(o.legacy_block->first).i32(0);
            for (uint32_t i = 0; i < o.legacy_block->second; ++i) r.u8(0xEE);
        } else {
            r.i32(0);
        }
    }
    if (v >= 4) r.i32(44);
    if (v >= 5) r.u8(5);
    if (v >= 6) {
        r.u8(2);
        // Bytes 12 and 13 come out as AC and AD; read low byte first they are the pairing number
        // 0xADAC that the version test expects to be known from version 6 on.
        for (int i = 0; i < 16; ++i) r.u8(static_cast<uint8_t>(0xA0 + i));
    }
    if (v >= 7) r.u8(7);
    if (v >= 8) {
        r.i32(0x1234).i32(88).hex("21 22 23 24 25").u8('B');
        // Version 8 kept one byte of the identification, later versions four. A loader that took
        // four bytes here would shift the items after it.
        if (v == 8)
            r.u8(0x99);
        else
            r.i32(0x11223344);
        r.i32(4711);
    }
    if (v >= 9) r.wstr(L"XL");
    if (v >= 10) r.i32(0x0203);
    if (v >= 11) r.raw(o.settings);
    if (v >= 12) r.i32(2);
    if (v >= 13) r.i32(o.legacy_word_1).i32(o.legacy_word_2);
    if (v >= 14) r.i32(0x55667788);
    if (v >= 15) r.i32(2).i32(static_cast<int64_t>(o.validity.size())).raw(o.validity);
    if (v >= 16) r.i64(1234567890123);
    if (v >= 17) r.i32(2).i32(static_cast<int64_t>(o.device_types.size())).raw(o.device_types);
    if (v >= 18) {
        r.i32(o.child_count.value_or(static_cast<uint32_t>(o.children.size())));
        for (const auto& c : o.children) r.raw(c);
    }
    return r.b;
}

// Gives its tests a registry that knows TestSettings and CDALIDevice, so that an archive can
// create objects from the class names in a record. The device class is needed there because one
// test puts it where settings belong; the refusal then comes from the wrong kind of class and not
// from an unknown name.
class DeviceRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        classes.add(TestSettings::runtime_class);
        classes.add(CDALIDevice::runtime_class);
        // The catalogue knows every type's picture, so loading keeps the OEM word.
        name_services().catalogue_picture_index = [](int, const catalogue_query&) { return 5; };
    }
    void TearDown() override
    {
        persistence_hooks() = {};
        network_hooks() = {};
        name_services() = {};
    }

    static std::vector<uint8_t> stored(CDALIDevice& d)
    {
        CArchive ar;
        d.Serialize(ar);
        return ar.buffer();
    }
    // Loads into a fresh device. The number of unread bytes goes to left, which tells whether the
    // loader took exactly the items of the record's version.
    device_ptr loaded(const std::vector<uint8_t>& record, size_t* left = nullptr)
    {
        auto d = std::make_shared<CDALIDevice>();
        CArchive ar(record, &classes);
        d->Serialize(ar);
        if (left) *left = ar.remaining();
        return d;
    }

    platform::archive_class_registry classes;
};

TEST_F(DeviceRecord, OlderVersionsLoadTheItemsTheyHave)
{
    const CDALIDevice fresh;
    for (int32_t v = 1; v <= 18; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        size_t left = 99;
        fixture_options o;
        o.fade_rate = 0x36;
        o.fade_time = 0x4F;
        o.ignored_word = 77;
        const device_ptr d = loaded(device_record(v, o), &left);
        EXPECT_EQ(left, 0u);  // every gated item read, nothing more
        EXPECT_EQ(d->type, 300);
        EXPECT_EQ(d->fade_rate, 6);   // masked to the low nibble
        EXPECT_EQ(d->fade_time, 15);
        EXPECT_EQ(d->groups, 0x0102);
        EXPECT_EQ(d->scene_levels[15], 25);
        EXPECT_EQ(d->extra_byte, 11);
        EXPECT_EQ(d->name, L"Lamp");
        EXPECT_EQ(d->image_index, 5);
        // Expects the record's value from the version that introduced the item on, and the value
        // of a new node before it. This works because the record uses values other than the
        // defaults; otherwise a skipped item would go unnoticed.
        const auto gated = [&](int from, auto actual, auto expected, auto fallback) {
            EXPECT_EQ(actual, v >= from ? expected : fallback) << "item of version " << from;
        };
        gated(4, d->extra_int, 44, fresh.extra_int);
        gated(5, d->aux_kind, 5, fresh.aux_kind);
        gated(6, d->info_block[15], 0xAF, fresh.info_block[15]);
        gated(7, d->features, 7, fresh.features);
        gated(8, d->product_code, 0x21, fresh.product_code);
        gated(8, d->build, 0x22, fresh.build);
        gated(8, d->assembly, 'B', fresh.assembly);
        gated(8, d->article_number, 4711, fresh.article_number);
        if (v >= 8) {
            EXPECT_EQ(d->ident_low, v == 8 ? 0x99u : 0x11223344u);
        }
        gated(9, d->article_suffix, std::string("XL"), fresh.article_suffix);
        gated(10, d->firmware, 0x0203, fresh.firmware);
        gated(12, d->line_index, 2, fresh.line_index);
        gated(14, d->ident_high, 0x55667788u, fresh.ident_high);
        gated(16, d->gtin, int64_t{1234567890123}, fresh.gtin);
        gated(17, d->device_types.test(6), true, false);
        if (v >= 15) {
            // From version 15 the bits come from the record as they are, 0 and 16 and nothing
            // else. For older records they are derived from the items the version had.
            EXPECT_EQ(d->validity.get_set_bit_indices(), (std::vector<unsigned>{0, 16}));
        } else {
            // Rebuilt: gear levels, random address, firmware and build known.
            EXPECT_TRUE(d->is_valid(0x1 | 0x8 | 0x10 | 0x40000 | 0x200));
            EXPECT_EQ(d->is_valid(device_valid::article_number), v >= 8);
            EXPECT_EQ(d->is_valid(device_valid::pairing_number), v >= 6);  // 0xADAC from the info block
        }
    }
}

TEST_F(DeviceRecord, StoresTheHandLaidBytes)
{
    // The bytes can match because the default options trigger no fix-up that changes the record. A
    // changed layout fails here even if storing and loading still agree with each other, which a
    // mere round trip would not notice.
    const std::vector<uint8_t> record = device_record(18);
    const device_ptr d = loaded(record);
    EXPECT_EQ(hex_of(stored(*d)), hex_of(record));
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 8), bytes{}.hex("40E20100 12000000").b);

    d->node_flags = 0xFFFFFFFF;  // an old file's "not set" reads as "name fixed"
    EXPECT_EQ(loaded(stored(*d))->node_flags, 1u);
}

TEST_F(DeviceRecord, WholeNetworkRecordKnownBytes)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Hall";
    network->set_group_in_use(3, 1);
    bytes expected;
    // The network writes its own magic and version 3, its name, and two tables of group names with
    // a flag each, 16 and 32 entries long. Both tables count their names from 0, and the flag set
    // for group 3 appears only in the first.
    expected.i32(98765).i32(3).wstr(L"Hall").i32(16);
    for (int g = 0; g < 16; ++g) expected.wstr(L"Gruppe " + std::to_wstring(g)).i32(g == 3 ? 1 : 0);
    expected.i32(32);
    for (int g = 0; g < 32; ++g) expected.wstr(L"Gruppe " + std::to_wstring(g)).i32(0);
    // The network's own device record follows, with the name a second time. Its other fields are
    // untouched, so these bytes also pin the defaults of a new node, for example FF for each scene
    // level.
    expected.hex("40E20100 12000000 00000000"                // magic, version, type
                 "FEEBFE56FE0700 FF 0000"                    // levels, address, groups
                 "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"          // scenes
                 "640056DC 00000000 00000000")               // status..extra byte, reserved, flags
        .hex("FFFEFF04 48006100 6C006C00")                   // "Hall"
        .hex("00000000 00000000 00000000 00000000 00")       // class, 0, legacy block, extra, aux kind
        .hex("01 00000000000000000000000000000000 00")       // user mode, info block, features
        .hex("00000000 00000000 0000000000FF")               // OEM, misc, product code..assembly
        .hex("FFFFFFFF 00000000 FFFEFF00 00000000 0000")     // ident, article, suffix, firmware, no settings
        .hex("00000000 00000000 00000000 00000000")          // line, legacy words, ident high
        .hex("02000000 00000000 0000000000000000")           // validity, GTIN
        .hex("02000000 00000000 00000000")                   // device types, no children
        .i32(0);                                             // no interface record
    CArchive ar;
    network->Serialize(ar);
    EXPECT_EQ(hex_of(ar.buffer()), hex_of(expected.b));

    auto back = std::make_shared<CDALINetwork>();
    CArchive in(ar.buffer(), &classes);
    back->Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(back->name, L"Hall");
    EXPECT_EQ(back->get_group_in_use(3), 1);
}

TEST_F(DeviceRecord, SettingsAndBridgedDevicesRoundTrip)
{
    // A device of type 441 writes its children into the record. The plain device of type 300 below
    // has a child too, yet its record ends with a count of 0.
    auto bridge = std::make_shared<CDALIDevice>(441, 7, 0);
    auto settings = std::make_shared<TestSettings>();
    settings->value = 42;
    bridge->settings = settings;
    auto shared = std::make_shared<TestSettings>();  // written once, then referred to
    for (uint8_t address : {3, 3}) {  // two devices behind it, even at one address
        auto child = std::make_shared<CDALIDevice>(300 + address, address, 0);
        child->name = L"behind";
        child->settings = shared;
        bridge->add_child(child);
    }
    auto plain = std::make_shared<CDALIDevice>(300, 1, 0);
    plain->add_child(std::make_shared<CDALIDevice>(301, 2, 0));

    const device_ptr back = loaded(stored(*bridge));
    ASSERT_EQ(back->get_children().size(), 2u);
    for (const device_ptr& c : back->get_children()) {
        EXPECT_EQ(c->type, 303);
        EXPECT_EQ(c->name, L"behind");
        EXPECT_EQ(c->get_parent(), back);
    }
    EXPECT_NE(back->get_children()[0]->settings, nullptr);
    EXPECT_EQ(back->get_children()[0]->settings, back->get_children()[1]->settings);
    const auto* s = dynamic_cast<const TestSettings*>(back->settings.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value, 42);

    const std::vector<uint8_t> plain_bytes = stored(*plain);
    EXPECT_EQ(std::vector<uint8_t>(plain_bytes.end() - 4, plain_bytes.end()), bytes{}.i32(0).b);  // no children written
}

TEST_F(DeviceRecord, SavingKeepsPendingEditsInMemory)
{
    auto d = std::make_shared<CDALIDevice>(300, 1, 0);
    auto applied = std::make_shared<TestSettings>();
    applied->value = 1;
    d->settings = applied;
    d->store_settings_backup();
    applied->value = 2;  // edited on a page, not yet written to the device
    applied->pending_write = true;

    // Saving writes the applied state: the backup's value 1 goes to the file, while the device
    // keeps the same settings object with the edit 2. Otherwise the file would claim settings that
    // were not written to the device, or the edit would be lost by saving.
    const std::vector<uint8_t> file = stored(*d);
    EXPECT_EQ(d->settings, applied);
    EXPECT_EQ(applied->value, 2);
    const device_ptr back = loaded(file);
    const auto* saved = dynamic_cast<const TestSettings*>(back->settings.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->value, 1);
}

TEST_F(DeviceRecord, OldDeviceTypeWords)
{
    struct row {
        int32_t version, first, second;
        std::vector<uint8_t> validity;
        std::vector<unsigned> types;
        bool known;
    };
    // A negative first word carries the type in its low byte: -250 is 0xFFFFFF06 and gives 6. The
    // second word counts when its top bit is set and then holds one bit per type, so 0x80000005
    // gives types 0 and 2. With 5 in both words neither condition holds. In version 17 the record
    // has its own type set and the words are ignored.
    const row rows[] = {
        {13, 0, 0, {}, {}, false},
        {13, -250 /* 0x..06 */, 0, {}, {6}, true},
        {14, 0, static_cast<int32_t>(0x80000005u), {}, {0, 2}, true},
        {15, 0, static_cast<int32_t>(0x80000100u), {0x01}, {8}, true},  // the stored validity lacks the bit
        {16, 5, 0x00000005, {0x01}, {}, false},                      // neither word says anything
        {17, -250, 0, {0x01}, {6}, false},                           // the type set of the record stands
    };
    for (const row& r : rows) {
        SCOPED_TRACE("version " + std::to_string(r.version) + " words " + std::to_string(r.first));
        fixture_options o;
        o.legacy_word_1 = r.first;
        o.legacy_word_2 = r.second;
        o.validity = r.validity;
        const device_ptr d = loaded(device_record(r.version, o));
        std::vector<uint8_t> list;
        d->get_device_type_list(list);
        EXPECT_EQ(std::vector<unsigned>(list.begin(), list.end()), r.types);
        EXPECT_EQ(d->is_valid(device_valid::device_types), r.known);
    }
}

TEST_F(DeviceRecord, WrongMagicReadsNothing)
{
    auto d = std::make_shared<CDALIDevice>(300, 4, 0);
    d->name = L"kept";
    // The loader takes the four bytes of the magic, finds it wrong and returns without an
    // exception, leaving the version unread.
    const std::vector<uint8_t> data = bytes{}.i32(654321).i32(18).b;
    CArchive ar(data, &classes);
    d->Serialize(ar);
    EXPECT_EQ(ar.remaining(), 4u);
    EXPECT_EQ(d->name, L"kept");
}

TEST_F(DeviceRecord, HostileRecordsAreRefusedAndChangeNothing)
{
    const auto with = [](auto change) {
        fixture_options o;
        change(o);
        return device_record(18, o);
    };
    // Builds the tag that introduces a new class in an archive: 0xFFFF, a schema number of 1, the
    // length of the name and its characters without a terminator.
    const auto class_tag = [](const char* name) {
        bytes t;
        t.u16(0xFFFF).u16(1).u16(static_cast<uint16_t>(std::strlen(name)));
        for (const char* p = name; *p; ++p) t.u8(static_cast<uint8_t>(*p));
        return t.b;
    };
    std::vector<uint8_t> nested = device_record(18);
    // Each round wraps the record so far as the child of a bridge, the type whose children are
    // stored. Loading goes one level deeper for each of them, so the loader needs a limit below
    // this depth to keep a file from using up the stack.
    for (int level = 0; level < 40; ++level)
        nested = with([&](fixture_options& o) { o.type = 441; o.children = {nested}; });
    const std::vector<uint8_t> valid = device_record(18);
    std::vector<uint8_t> newer = valid;
    // Offset 4 is the low byte of the version, so this makes it 19, one above the newest version
    // known; the four bytes of 0xFF below make it -1.
    newer[4] = 19;
    std::vector<uint8_t> negative = device_record(18);
    negative[4] = negative[5] = negative[6] = negative[7] = 0xFF;

    struct row {
        const char* what;
        std::vector<uint8_t> record;
        int user_text;  // 0: an archive error
    };
    // A value that fails a check is reported with a string id for the user, 922 for a newer
    // version and 1172 for the other rows, while data that ends early surfaces as an archive
    // error. Device type 255 is bit 7 of byte 31, since 31 * 8 + 7 = 255.
    const row rows[] = {
        {"newer version", newer, 922},
        {"negative version", negative, 1172},
        {"legacy block shorter than its header", with([](auto& o) { o.legacy_block = {{4, 0}}; }), 1172},
        {"legacy block beyond the file", with([](auto& o) { o.legacy_block = {{0x7FFFFFF0, 0}}; }), 1172},
        {"child count beyond the file (the data ends early)", with([](auto& o) { o.child_count = 0x7FFFFFFF; }), 0},
        {"a device class where settings belong", with([&](auto& o) { o.settings = class_tag("CDALIDevice"); }), 1172},
        {"an unknown settings class", with([&](auto& o) { o.settings = class_tag("NoSuchSettings"); }), 1172},
        {"device type 255", with([](auto& o) { o.device_types.assign(32, 0); o.device_types[31] = 0x80; }), 1172},
        {"bridges nested 40 deep", nested, 1172},
        {"a cut record", std::vector<uint8_t>(valid.begin(), valid.begin() + 30), 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto d = std::make_shared<CDALIDevice>(300, 4, 0);
        d->name = L"kept";
        CArchive ar(r.record, &classes);
        if (r.user_text) {
            try {
                d->Serialize(ar);
                ADD_FAILURE() << "accepted";
            } catch (const CUserException& e) {
                EXPECT_EQ(e.string_id(), static_cast<unsigned>(r.user_text));
            }
        } else {
            EXPECT_THROW(d->Serialize(ar), CArchiveException);
        }
        // Nothing may reach the device before the record has been accepted, so an error found late
        // in it must leave the name and type untouched as well.
        EXPECT_EQ(d->name, L"kept");
        EXPECT_EQ(d->type, 300);
        EXPECT_TRUE(d->get_children().empty());
    }
}

TEST_F(DeviceRecord, EveryCutOfARecordFailsCleanly)
{
    TestSettings s;
    CArchive settings_bytes;
    settings_bytes.write_object(&s);
    fixture_options o;
    // A bridge with settings and a child makes the cuts fall inside the settings object and the
    // nested record too, not just between plain items.
    o.type = 441;
    o.settings = settings_bytes.buffer();
    o.children = {device_record(18)};
    const std::vector<uint8_t> record = device_record(18, o);
    // Starts at 4 because a complete magic is what commits the loader to the rest. The full length
    // is left out, as that record loads.
    for (size_t n = 4; n < record.size(); ++n) {
        auto d = std::make_shared<CDALIDevice>(300, 4, 0);
        CArchive ar(std::vector<uint8_t>(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n)), &classes);
        EXPECT_ANY_THROW(d->Serialize(ar)) << n;
        EXPECT_TRUE(d->get_children().empty());
        EXPECT_EQ(d->settings, nullptr);
    }
}

TEST(Fixups, OldNameSuffixesAreCut)
{
    struct row {
        const wchar_t* name;
        bool fixed;
        const wchar_t* expected;
    };
    // A number in brackets is cut together with its brackets and the text around it stays, with
    // both blanks in "Lamp  left". A dash followed by digits at the end goes as well. Other text
    // in brackets or behind the dash is kept, and a fixed name is not touched.
    const row rows[] = {
        {L"Lamp [3]", false, L"Lamp "},         {L"Lamp [12] left", false, L"Lamp  left"},
        {L"Lamp [x3]", false, L"Lamp [x3]"},    {L"Lamp []", false, L"Lamp []"},
        {L"Lamp-12", false, L"Lamp"},           {L"Lamp-A", false, L"Lamp-A"},
        {L"Lamp-", false, L"Lamp-"},            {L"A-1 [B]-2", false, L"A-1 [B]-2"},  // a "[" rules out the dash
        {L"Lamp-12", true, L"Lamp-12"},         {L"", false, L""},
    };
    for (const row& r : rows) {
        auto d = std::make_shared<CDALIDevice>();
        d->name = r.name;
        d->node_flags = r.fixed ? node_flag::name_fixed : 0;
        d->after_load_fixups();
        EXPECT_EQ(d->name, r.expected) << std::wstring(r.name).size();
    }
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Etage-2";
    network->after_load_fixups();
    EXPECT_EQ(network->name, L"Etage-2");
}

TEST(Fixups, SettingsOfOldClassesMoveToTheirNewClass)
{
    struct row {
        int device_class, type, firmware;
        const char* old_class;
        const char* new_class;  // null: kept
        int mode;
    };
    // The target depends on device class, type, firmware and the present settings class together.
    // For type 274 the limit is firmware 768, so 767 keeps the old class. For type 2 of class 5 it
    // is 1024 and works both ways: below it a device moves back from the BT40 class.
    const row rows[] = {
        {0, 260, 0, "BaseClass0_DeviceSettings", "DALIPD_DeviceSettings", -1},
        {0, 274, 768, "BaseClass0_DeviceSettings", "DALI0_10LEDeviceSettings", 0},
        {0, 274, 767, "BaseClass0_DeviceSettings", nullptr, 0},
        {0, 409, 0, "BaseClass0_DeviceSettings", "DALI0_10LEDeviceSettings", 3},
        {0, 403, 0, "DALI0_10LEDeviceSettings", "DALI2_0_10V_DeviceSettings", -1},
        {0, 266, 0, "BaseClass0_DeviceSettings", "DALI2_0_10V_DeviceSettings", -1},
        {0, 347, 0, "BaseClass0_DeviceSettings", "Expander_DeviceSettings", -1},
        {0, 405, 0, "BaseClass0_DeviceSettings", "VavezeZazoDeviceSettings", -1},
        {257, 417, 0, "BaseDALI2ControlDeviceSettings", "DALI_JT_DeviceSettings", -1},
        {5, 2, 1024, "DALITouchDeviceSettings", "DALITouchBT40DeviceSettings", -1},
        {5, 2, 1023, "DALITouchBT40DeviceSettings", "DALITouchDeviceSettings", -1},
        {5, 2, 1023, "DALITouchDeviceSettings", nullptr, -1},
        {4, 2, 1024, "DALITouchDeviceSettings", nullptr, -1},  // another class's type 2
        {0, 261, 900, "DALIPD_DeviceSettings", nullptr, -1},
        {257, 384, 0, "DALIDrehgeberDeviceSettings", "DALIROT_DeviceSettings", -1},
        {257, 408, 0, "DALIDrehgeberDeviceSettings", "DALIROT_DeviceSettings", -1},
        {257, 376, 0, "DALI2ZR4LDeviceSettings", "DALI2ZR4LDeviceSettings_2", -1},
        {257, 382, 0, "DALI2ZR4LDeviceSettings", "DALI2ZR4LDeviceSettings_2", -1},
        // The older rotary encoder and push-button classes move on whatever
        // device holds them.
        {257, 430, 0, "DALIDrehgeberDeviceSettings", "DALIROT_DeviceSettings", -1},
        {0, 384, 0, "DALIDrehgeberDeviceSettings", "DALIROT_DeviceSettings", -1},
        {257, 384, 0, "DALI2ZR4LDeviceSettings", "DALI2ZR4LDeviceSettings_2", -1},
        {0, 380, 0, "DALI2ZR4LDeviceSettings", "DALI2ZR4LDeviceSettings_2", -1},
    };
    std::string converted_to;
    int converted_mode = -2;
    // Notes the class and mode asked for and returns a new object, so a changed pointer on the
    // device shows that the result was taken over.
    persistence_hooks().convert_settings = [&](const CDALIDevice&, const BaseDeviceSettings&, std::string_view cls,
                                               int mode) -> std::unique_ptr<BaseDeviceSettings> {
        converted_to = cls;
        converted_mode = mode;
        auto made = std::make_unique<TestSettings>();
        made->value = 99;
        return made;
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.old_class) + " of type " + std::to_string(r.type));
        converted_to.clear();
        auto d = std::make_shared<CDALIDevice>(r.type, 1, r.device_class);
        d->firmware = r.firmware;
        auto old = std::make_shared<TestSettings>();
        // The decision goes by the class name that the settings report, so one test class can play
        // all the old ones.
        old->pose_as(r.old_class);
        d->settings = old;
        d->after_load_fixups();
        if (r.new_class) {
            EXPECT_EQ(converted_to, r.new_class);
            EXPECT_EQ(converted_mode, r.mode);
            EXPECT_NE(d->settings, old);
        } else {
            EXPECT_EQ(converted_to, "");
            EXPECT_EQ(d->settings, old);
        }
    }
    // There is no fixture to do this, and the hook refers to locals of this test, so it must be
    // gone before they are.
    persistence_hooks() = {};
}

// The four legacy classes are replaced whatever device holds them; any other
// class stays, and so does an object that is none.
TEST(Fixups, LegacySettingsClassesAreUpgradedToTheirSuccessors)
{
    const std::pair<const char*, const char*> rows[] = {
        {"DALIDrehgeberDeviceSettings", "DALIROT_DeviceSettings"},
        {"DALI2ZR4LDeviceSettings", "DALI2ZR4LDeviceSettings_2"},
        {"DALIRTC_DeviceSettings", "DALIRTC_DeviceSettings_2"},
        {"DALIPS_ZRVLDeviceSettings", "DALI2PS_DeviceSettings"},
        {"DALIRTC_DeviceSettings_2", nullptr},
    };
    std::string converted_to;
    persistence_hooks().convert_settings = [&](const CDALIDevice&, const BaseDeviceSettings&, std::string_view cls,
                                               int) -> std::unique_ptr<BaseDeviceSettings> {
        converted_to = cls;
        return std::make_unique<TestSettings>();
    };
    const CDALIDevice owner(7, 1, 4);
    for (const auto& [old_class, new_class] : rows) {
        SCOPED_TRACE(old_class);
        converted_to.clear();
        auto old = std::make_shared<TestSettings>();
        old->pose_as(old_class);
        std::shared_ptr<BaseDeviceSettings> object = old;
        upgrade_legacy_settings(owner, object);
        EXPECT_EQ(converted_to, new_class ? new_class : "");
        EXPECT_EQ(object == old, new_class == nullptr);
    }
    std::shared_ptr<BaseDeviceSettings> none;
    upgrade_legacy_settings(owner, none);
    EXPECT_FALSE(none);
    persistence_hooks() = {};
}

TEST(Fixups, LoadingMakesMissingSettingsThroughTheFactory)
{
    // The record holds the null tag for its settings, so the loader turns to the factory. By then
    // the device must have its loaded data: the type copied here is 300, and a call made too early
    // would see the initial one.
    persistence_hooks().create_settings = [](const CDALIDevice& d) -> std::unique_ptr<BaseDeviceSettings> {
        auto s = std::make_unique<TestSettings>();
        s->value = d.type;
        return s;
    };
    platform::archive_class_registry classes;
    auto d = std::make_shared<CDALIDevice>();
    CArchive ar(device_record(18), &classes);
    d->Serialize(ar);
    const auto* s = dynamic_cast<const TestSettings*>(d->settings.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value, 300);
    persistence_hooks() = {};
}

TEST(SettingsGuard, PutsTheSettingsBackUnlessDismissed)
{
    auto d = std::make_shared<CDALIDevice>();
    auto s = std::make_shared<TestSettings>();
    s->value = 1;
    d->settings = s;
    {
        // The guard keeps the contents, not just the pointer: the object is changed through s, and
        // the device still shows 1 afterwards. The check reads through the device, as the guard
        // may put another object in place.
        settings_rollback_guard guard(*d);
        s->value = 2;
    }
    EXPECT_EQ(dynamic_cast<TestSettings&>(*d->settings).value, 1);
    {
        settings_rollback_guard guard(*d);
        dynamic_cast<TestSettings&>(*d->settings).value = 3;
        guard.dismiss();
    }
    EXPECT_EQ(dynamic_cast<TestSettings&>(*d->settings).value, 3);

    auto bare = std::make_shared<CDALIDevice>();
    {
        settings_rollback_guard guard(*bare);
        // With no settings at the start, the guard goes back to none, even if some were created
        // meanwhile.
        bare->settings = std::make_shared<TestSettings>();
    }
    EXPECT_EQ(bare->settings, nullptr);

    // A backup is taken only of settings without pending edits.
    d->store_settings_backup();
    // The backup holds 3 at this point. With an edit pending the next call leaves it alone, so
    // restoring brings back 3; otherwise the unwritten 4 would become the state to fall back on.
    dynamic_cast<TestSettings&>(*d->settings).value = 4;
    d->settings->pending_write = true;
    d->store_settings_backup();
    d->restore_settings_backup();
    EXPECT_EQ(dynamic_cast<TestSettings&>(*d->settings).value, 3);
}

class DeviceXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name into this array, so it cannot be a pointer to a string
        // literal.
        char pattern[] = "/tmp/device-xml-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/device.xml";
        wide_path = std::wstring(path.begin(), path.end());
    }
    void TearDown() override
    {
        std::error_code ec;
        // The overload with an error code reports a failed removal without throwing, so cleanup
        // does not disturb the result of the test.
        std::filesystem::remove_all(folder, ec);
        persistence_hooks() = {};
    }

    // The samples share type, class and name and differ only in the settings value, so an export
    // of one can be imported into another and the value tells where the settings came from.
    static device_ptr sample(int32_t value)
    {
        auto d = std::make_shared<CDALIDevice>(300, 9, 0);
        d->name = L"K\u00FCche 1";
        d->oem_code = 1;
        d->firmware = 0x0203;
        d->build = 4;
        d->ident_low = 123456789;
        d->article_number = 4711;
        d->article_suffix = "XL";
        d->groups = 0x0005;
        d->scene_levels[2] = 100;
        auto s = std::make_shared<TestSettings>();
        s->value = value;
        s->group_word = 0x0005;
        d->settings = s;
        return d;
    }
    std::string file_text() const
    {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void write_text(const std::string& text) const { std::ofstream(path) << text; }

    std::string folder, path;
    std::wstring wide_path;
};

TEST_F(DeviceXml, ExportThenImportRoundTrips)
{
    ASSERT_TRUE(sample(42)->export_xml(wide_path.c_str()));
    // The script reads the file with another XML parser and so checks element order and number
    // formats as an outside reader sees them: firmware 0x0203 as eight hex digits, the serial
    // number in decimal, and no assembly element for a device without a letter.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "d = E.parse(sys.argv[1]).getroot()\n"
        "assert d.tag == 'device'\n"
        "assert [c.tag for c in d] == ['name', 'type', 'class', 'address', 'properties', 'device-settings']\n"
        "assert d.findtext('name') == 'K\\u00fcche 1'\n"
        "p = d.find('properties/production-info')\n"
        "assert p.findtext('firmware') == '00000203' and p.findtext('serial-number') == '123456789'\n"
        "assert p.find('assembly') is None\n"
        "s = d.find('device-settings')\n"
        "assert s.findtext('groups') == '00000005'\n"
        "assert [e.get('number') for e in s.find('scenes')] == [str(i) for i in range(16)]\n"
        "assert s.find('scenes')[2].findtext('dap') == '100'\n"
        "assert not (s.find('scenes')[2].text or '').strip()\n";
    const std::string script_path = folder + "/check.py";
    std::ofstream(script_path) << script;
    // The check is left out where python3 or its xml module is not available.
    if (std::system("python3 -c 'import xml' >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("python3 " + script_path + " " + path).c_str()), 0);
    }

    const device_ptr target = sample(0);
    // Groups and level are moved away from the exported values, otherwise an import that skipped
    // them would pass.
    target->groups = 0;
    target->scene_levels[2] = 255;
    EXPECT_FALSE(target->full_write_pending);
    ASSERT_TRUE(target->import_xml(wide_path.c_str()));
    EXPECT_TRUE(target->full_write_pending);  // the imported settings are not on the device yet
    EXPECT_EQ(target->groups, 0x0005);
    EXPECT_EQ(target->scene_levels[2], 100);
    EXPECT_EQ(dynamic_cast<TestSettings&>(*target->settings).value, 42);
    EXPECT_EQ(dynamic_cast<TestSettings&>(*target->settings_backup).value, 0);  // taken before the import

    // The path runs through a regular file as if it were a folder, so the export cannot create its
    // file.
    EXPECT_FALSE(sample(1)->export_xml((wide_path + L"/not/a/folder").c_str()));
}

// Scene levels go out in a "dap" child; both that and the element's own
// text of older files are read.
TEST_F(DeviceXml, SceneLevelsAreWrittenAsDapAndReadInBothForms)
{
    ASSERT_TRUE(sample(42)->export_xml(wide_path.c_str()));
    const std::string written = file_text();
    EXPECT_NE(written.find("<dap>100</dap>"), std::string::npos) << written;

    struct form {
        const char* scene;
        int level;
    } forms[] = {{"<scene number=\"2\"><dap>77</dap></scene>", 77}, {"<scene number=\"2\">66</scene>", 66}};
    for (const form& f : forms) {
        // Cuts the exported element of scene 2, from its opening tag to the end of its closing
        // tag, and puts the form under test in its place.
        std::string text = written;
        const size_t begin = text.find("<scene number=\"2\"");
        const size_t end = text.find("</scene>", begin) + std::string_view("</scene>").size();
        ASSERT_NE(begin, std::string::npos);
        text.replace(begin, end - begin, f.scene);
        write_text(text);
        const device_ptr target = sample(0);
        target->scene_levels[2] = 255;
        ASSERT_TRUE(target->import_xml(wide_path.c_str())) << f.scene;
        EXPECT_EQ(target->scene_levels[2], f.level) << f.scene;
    }
}

// Settings that know no group word (and leave junk in the answer).
struct SettingsWithoutGroups : TestSettings {
    bool get_groups(uint32_t& mask) const override
    {
        mask = 0xDEAD;
        return false;
    }
};

TEST_F(DeviceXml, SettingsElementOnItsOwn)
{
    pugi::xml_document doc;
    pugi::xml_node parent = doc.append_child("export");
    sample(42)->write_xml(parent);
    const pugi::xml_node settings = parent.child("device-settings");
    ASSERT_TRUE(settings);
    EXPECT_EQ(std::string(settings.first_child().name()), "groups");
    EXPECT_EQ(std::string(settings.child_value("groups")), "00000005");
    EXPECT_EQ(std::distance(settings.child("scenes").begin(), settings.child("scenes").end()), 16);
    EXPECT_EQ(std::string(settings.child("scenes").find_child_by_attribute("scene", "number", "2").child_value("dap")), "100");
    EXPECT_FALSE(parent.child("name"));  // the device's own fields are the file's business
}

TEST_F(DeviceXml, GroupsComeFromTheNodeWhenTheSettingsKnowNone)
{
    const device_ptr d = sample(42);
    // These settings answer false, so 00000005 in the file, and not 0000DEAD, shows that the
    // answer is checked and the node's own groups are used.
    d->settings = std::make_shared<SettingsWithoutGroups>();
    ASSERT_TRUE(d->export_xml(wide_path.c_str()));
    EXPECT_NE(file_text().find("<groups>00000005</groups>"), std::string::npos);
}

TEST_F(DeviceXml, AssemblyLetterAboveAsciiStaysOneCharacter)
{
    const device_ptr d = sample(42);
    // 0xE4 is the character U+00E4, written in UTF-8 as C3 A4. On import the two bytes have to
    // become one character again. The factory is the place to look at it, since it receives the
    // device described by the file.
    d->assembly = 0xE4;
    ASSERT_TRUE(d->export_xml(wide_path.c_str()));
    EXPECT_NE(file_text().find("<assembly>\xC3\xA4</assembly>"), std::string::npos);
    int seen = -1;
    persistence_hooks().create_settings = [&](const CDALIDevice& described) -> std::unique_ptr<BaseDeviceSettings> {
        seen = described.assembly;
        return std::make_unique<TestSettings>();
    };
    EXPECT_TRUE(sample(0)->import_xml(wide_path.c_str()));
    EXPECT_EQ(seen, 0xE4);
}

TEST_F(DeviceXml, RefusedImportsLeaveTheDeviceAsItWas)
{
    ASSERT_TRUE(sample(42)->export_xml(wide_path.c_str()));
    const std::string good = file_text();
    // Replaces each match, so a change such as device-settings> affects the opening and closing
    // tags together and the XML stays well formed. The search goes on behind the inserted text,
    // which keeps a replacement that contains the searched text from being replaced again.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        EXPECT_NE(text.find(from), std::string::npos) << from;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    struct row {
        const char* what;
        std::string text;
        bool other_factory_class = false;
    };
    // The last two rows get past the checks of type and class: one fails in the settings' own
    // import, the other because the factory's settings are of another class than those the device
    // holds.
    const row rows[] = {
        {"not XML", "<device><type>300"},
        {"type not a number", replaced("<type>300</type>", "<type>3x0</type>")},
        {"another device class", replaced("<class>0</class>", "<class>257</class>")},
        {"another type", replaced("<type>300</type>", "<type>301</type>")},
        {"no settings part", replaced("device-settings>", "other>")},
        {"settings import fails", replaced("<value>42</value>", "")},
        {"the factory names another class", good, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.other_factory_class)
            persistence_hooks().create_settings = [](const CDALIDevice&) -> std::unique_ptr<BaseDeviceSettings> {
                auto s = std::make_unique<TestSettings>();
                s->pose_as("OtherSettings");
                return s;
            };
        write_text(r.text);
        const device_ptr d = sample(7);
        // These differ from the file's 5 and 100, so a partial import would show even if the
        // settings themselves were put back.
        d->groups = 0x0030;
        d->scene_levels[2] = 50;
        EXPECT_FALSE(d->import_xml(wide_path.c_str()));
        EXPECT_FALSE(d->full_write_pending);
        EXPECT_EQ(d->groups, 0x0030);
        EXPECT_EQ(d->scene_levels[2], 50);
        EXPECT_EQ(dynamic_cast<TestSettings&>(*d->settings).value, 7);
        EXPECT_EQ(dynamic_cast<TestSettings&>(*d->settings).group_word, 0x0005u);
        persistence_hooks() = {};
    }
}

}  // namespace
