// The receiver's settings record: versions 1 to 3 load, a store loads back
// the same, counts a device table cannot hold and newer records break the
// load, pairings by number, CSV rows per read channel and the macro codes.

#include <gtest/gtest.h>

#include <functional>

#include "configurator/model/csv_data.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

namespace {

using Receiver = ZephalReceiver_DeviceSettings;

// Serialize runs in both directions: an archive built without bytes collects what is written,
// while one built from bytes, as in loaded(), is read from. Tests chain the two for a round trip.
std::vector<uint8_t> stored(Receiver& s)
{
    platform::CArchive ar;
    s.Serialize(ar);
    return ar.buffer();
}

// A record of the given version written field by field after the base part.
std::vector<uint8_t> record(uint32_t version, const std::function<void(platform::CArchive&)>& tail)
{
    // The qualified call writes the base part alone. A plain Serialize would add the receiver's
    // own version and fields, and the hand-written ones below would then land in the wrong place.
    Receiver base;
    platform::CArchive ar;
    base.BaseDeviceSettings::Serialize(ar);
    ar.write_u32(version);
    // In load order these are module_access_mode, event_destination and master_address, followed
    // by master_access_enabled as 32 bits. OlderRecordsLoad expects 1, 7, 9 and 1 back.
    ar.write_u8(1), ar.write_u8(7), ar.write_u8(9);
    ar.write_u32(1);
    // Twelve channel tables follow, each a 32-bit count and then that many bytes. Only table 3 has
    // content, so a slip in the order or the width of a count shows up there.
    for (int c = 0; c < 12; ++c) {
        ar.write_u32(c == 3 ? 2 : 0);
        if (c == 3) ar.write_u8(0xAA), ar.write_u8(0xBB);
    }
    // The tail holds what the version adds: nothing for 1, 24 macro lists for 2, and for 3 the
    // paired devices after those lists.
    tail(ar);
    return ar.buffer();
}

// start is taken by value, so the caller's object stays untouched, and fields preset in it reveal
// what a load leaves alone.
Receiver loaded(const std::vector<uint8_t>& bytes, Receiver start = {})
{
    platform::CArchive ar(bytes);
    start.Serialize(ar);
    return start;
}

}  // namespace

TEST(ZephalReceiverSettings, OlderRecordsLoad)
{
    Receiver before;
    before.cmdx_macros[0] = {1, 2};
    before.paired_devices = {{0x0101, 4}};
    const Receiver v1 = loaded(record(1, [](platform::CArchive&) {}), before);
    EXPECT_EQ(v1.module_access_mode, 1);
    EXPECT_EQ(v1.event_destination, 7);
    EXPECT_EQ(v1.master_address, 9);
    EXPECT_EQ(v1.master_access_enabled, 1u);
    EXPECT_EQ(v1.channel_tables[3], (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(v1.cmdx_macros[0], (std::vector<uint8_t>{1, 2})) << "an older record leaves later fields";
    EXPECT_EQ(v1.paired_devices.size(), 1u);

    const Receiver v2 = loaded(record(2, [](platform::CArchive& ar) {
        // The 24 lists are two per channel, CmdX before CmdY, so list 1 is channel 0's CmdY macro.
        // The void() gives both branches of the conditional the same type.
        for (int i = 0; i < 24; ++i) ar.write_u32(i == 1 ? 1 : 0), (i == 1 ? ar.write_u8(0x42) : void());
    }));
    EXPECT_EQ(v2.cmdy_macros[0], std::vector<uint8_t>{0x42});
    EXPECT_TRUE(v2.paired_devices.empty());
}

TEST(ZephalReceiverSettings, StoreLoadsBackTheSame)
{
    Receiver s;
    const Receiver empty = loaded(stored(s));
    EXPECT_TRUE(empty.receiver_fields_equal(s));

    s.module_access_mode = 2;
    s.master_address = 17;
    s.channel_tables[11] = zephal_receiver::default_channel_table(5);
    s.cmdx_macros[4] = {0x10, 0x20, 0x30};
    // The numbers are deliberately out of order, so a store or load that sorted them would fail
    // the check on the first entry.
    s.paired_devices = {{0x0203, 12}, {0x0101, 4}, {0x0505, 5}};
    const Receiver back = loaded(stored(s));
    EXPECT_TRUE(back.receiver_fields_equal(s));
    EXPECT_EQ(back.paired_devices[0].pairing_number, 0x0203) << "the order stays";
    EXPECT_EQ(back.channel_count(), 12u);
}

TEST(ZephalReceiverSettings, BrokenRecordsRefused)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        unsigned text_id;
    } cases[] = {
        {"newer record", record(4, [](platform::CArchive&) {}), platform::file_newer_version_text_id},
        {"macro longer than a table",
         record(2,
                [](platform::CArchive& ar) {
                    // All 300 bytes are really present, so the refusal must come from the count
                    // and not from the archive running out.
                    ar.write_u32(300);
                    for (int i = 0; i < 300; ++i) ar.write_u8(0);
                    for (int i = 1; i < 24; ++i) ar.write_u32(0);
                }),
         platform::file_structure_text_id},
        {"too many paired devices",
         record(3,
                [](platform::CArchive& ar) {
                    for (int i = 0; i < 24; ++i) ar.write_u32(0);
                    ar.write_u32(300);
                    // Each paired entry starts with its own 32-bit version, then the pairing
                    // number and one more byte.
                    for (int i = 0; i < 300; ++i) ar.write_u32(1), ar.write_u16(0x0101), ar.write_u8(4);
                }),
         platform::file_structure_text_id},
        {"newer paired entry",
         record(3,
                [](platform::CArchive& ar) {
                    for (int i = 0; i < 24; ++i) ar.write_u32(0);
                    ar.write_u32(1);
                    // The record's version 3 is accepted here; the entry's version 2 alone must
                    // give the newer-version text instead of the structure one.
                    ar.write_u32(2), ar.write_u16(0x0101), ar.write_u8(4);
                }),
         platform::file_newer_version_text_id},
    };
    for (const auto& c : cases) {
        Receiver target;
        // The records carry 9 for this field. A load that filled the object while reading would
        // leave 9 behind when the tail fails, not 33.
        target.master_address = 33;
        platform::CArchive ar(c.bytes);
        try {
            target.Serialize(ar);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const platform::CUserException& e) {
            EXPECT_EQ(e.string_id(), c.text_id) << c.name;
        }
        EXPECT_EQ(target.master_address, 33) << c.name << ": the object stays as it was";
    }
}

TEST(ZephalReceiverSettings, PairingsAndCsvRows)
{
    Receiver s;
    s.add_pairing({0x0102, 4});
    s.add_pairing({0x0304, 5});
    // A known number replaces its entry in place: 0x0102 keeps index 0, its second value goes from
    // 4 to 12, and the size stays 2.
    s.add_pairing({0x0102, 12});
    ASSERT_EQ(s.paired_devices.size(), 2u);
    EXPECT_EQ(s.paired_devices[0], (zephal_paired_device{0x0102, 12}));

    // Rows count only channels whose validity bit is set, so rows 0, 1 and 2 stand for channels 0,
    // 2 and 5. Channel 0 has an empty table and still gets a row, with count 0.
    for (int c : {0, 2, 5}) s.validity.set(zephal_receiver::first_channel_bit + c);
    // Twenty bytes exceed what a row takes, so the expected count is 16.
    s.channel_tables[5] = std::vector<uint8_t>(20, 0x11);
    s.channel_tables[2] = {1, 2, 3};
    const int expected_channel[] = {0, 2, 5};
    const int expected_count[] = {0, 3, 16};
    for (uint32_t row = 0; row < 3; ++row) {
        CommonCSVData* out = nullptr;
        ASSERT_TRUE(s.make_csv_data(out, row)) << row;
        // The caller owns the returned object. Taking it over before the next ASSERT matters,
        // since a failing ASSERT leaves the test at once.
        std::unique_ptr<CommonCSVData> owned(out);
        auto* d = dynamic_cast<DALIControlsData*>(out);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->instance_number, expected_channel[row]);
        EXPECT_EQ(d->counts[0], expected_count[row]);
        EXPECT_TRUE(d->is_field_valid(DALIControlsData::function_values_field));
    }
    CommonCSVData* none = nullptr;
    // Three bits are set, so row 3 is past the end: the call returns false and leaves the pointer
    // null.
    EXPECT_FALSE(s.make_csv_data(none, 3));
    EXPECT_EQ(none, nullptr);
}

TEST(ZephalReceiverSettings, MacroCodes)
{
    const struct {
        uint8_t kind, code;
    } table[] = {{1, 1}, {3, 2}, {13, 3}, {5, 4}, {12, 5}, {10, 6}, {11, 7}, {14, 8}, {15, 9}, {16, 10}};
    for (const auto& r : table) {
        EXPECT_EQ(zephal_receiver::macro_kind_to_device_code(r.kind), r.code);
        EXPECT_EQ(zephal_receiver::device_code_to_macro_kind(r.code), r.kind);
    }
    // An unknown code is not taken for "Go Home": the caller keeps it raw.
    EXPECT_FALSE(zephal_receiver::device_code_to_macro_kind(11));
    // Kind 2 has no device code, although 2 is itself a valid code, the one for kind 3.
    EXPECT_FALSE(zephal_receiver::macro_kind_to_device_code(2));
}

TEST(ZephalReceiverSettings, FactoryMakesTheClass)
{
    // Classes are made by name, so registration has to come before the lookup.
    register_zephal_receiver_settings();
    EXPECT_TRUE(settings_classes().has("ZephalReceiver_DeviceSettings"));
    const std::unique_ptr<BaseDeviceSettings> made = settings_classes().make(device_settings_class_name(5, 7, 0, false));
    EXPECT_TRUE(dynamic_cast<Receiver*>(made.get()));
    const std::unique_ptr<BaseDeviceSettings> copy = made->clone();
    EXPECT_TRUE(dynamic_cast<Receiver*>(copy.get()));

    // assign_from takes the base part and every receiver field, deep.
    Receiver source;
    source.validity.set(0);
    source.master_address = 17;
    source.channel_tables[3] = {1, 2, 3};
    source.paired_devices = {{0x0203, 12}};
    Receiver target;
    target.assign_from(source);
    EXPECT_TRUE(target.receiver_fields_equal(source));
    EXPECT_TRUE(target.validity.test(0));
    // Changing the source afterwards shows that the target has its own bytes; shared storage would
    // give 9 here.
    source.channel_tables[3][0] = 9;
    EXPECT_EQ(target.channel_tables[3][0], 1);
    // Self-assignment must keep the values, which a version that cleared the target before copying
    // would lose.
    target.assign_from(target);
    EXPECT_EQ(target.master_address, 17);
}
