// The "Dad" LED driver's settings: the network-file record (known bytes, a
// round trip, a newer version refused), groups and copies.

#include <gtest/gtest.h>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/settings/nor_settings.h"
#include "configurator/settings/tests/settings_bytes.h"
#include "platform/archive/tests/hex.h"

using archive_test::hex;
using archive_test::to_hex;

namespace {

// Gives the fields values that expose mistakes in the record: the bytes within each multi-byte
// number differ, so a wrong byte order shows (0x1234 must be stored as 34 12), and the scene
// levels count up from 0x10 to 0x1F, so a shifted or swapped scene shows too.
DALINor_DeviceSettings distinct_values()
{
    DALINor_DeviceSettings s;
    s.reserved = 0x0A0B0C0D;
    s.groups = 0x8001;
    for (uint8_t n = 0; n < 16; ++n) s.scene_levels[n] = static_cast<uint8_t>(0x10 + n);
    s.min_level = 0x21;
    s.max_level = 0x22;
    s.power_on_level = 0x23;
    s.fade_time = 0x04;
    s.fade_rate = 0x05;
    s.options = 0x9F;
    s.clo_intensity = 0x80;
    s.led_lifetime = 0x64;
    s.corridor_fade_1 = 1;
    s.corridor_level_1 = 0xFE;
    s.corridor_time_1 = 0x1234;
    s.corridor_fade_2 = 2;
    s.corridor_level_2 = 0x55;
    s.corridor_time_2 = 0x0102;
    s.corridor_fade_3 = 3;
    s.corridor_level_3 = 0x11;
    s.dc_level = 0xFF;
    s.system_failure_level = 0xFE;
    s.physical_minimum = 0x07;
    s.led_operating_hours = 0x00ABCDEF;
    return s;
}

}  // namespace

TEST(NorSettings, RecordBytesRoundTripAndNewerVersion)
{
    DALINor_DeviceSettings s = distinct_values();
    platform::CArchive out;
    s.Serialize(out);
    const std::string record = to_hex(out.buffer());
    // Four version bytes come first, then the fields with low bytes leading: reserved 0x0A0B0C0D
    // becomes 0D 0C 0B 0A and groups 0x8001 becomes 01 80. Passing the literal through hex and
    // to_hex gives it the same spacing as the record.
    const std::string family = to_hex(hex("01000000 0D0C0B0A 0180 101112131415161718191A1B1C1D1E1F"
                                          " 21222304059F806401FE 3412 0255 0201 0311FFFE07 EFCDAB00"));
    // Without this check a shorter record would make the unsigned subtraction below wrap around,
    // and substr would throw.
    ASSERT_GE(record.size(), family.size());
    EXPECT_EQ(record.substr(record.size() - family.size()), family);

    platform::CArchive in(out.buffer());
    DALINor_DeviceSettings loaded;
    loaded.Serialize(in);
    // Loading must consume exactly what saving wrote; leftover bytes would be misread as the next
    // object in a longer archive.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_TRUE(loaded == s) << "every field, reserved included";
    const std::unique_ptr<BaseDeviceSettings> copy = loaded.clone();
    ASSERT_TRUE(dynamic_cast<DALINor_DeviceSettings*>(copy.get()));
    EXPECT_EQ(dynamic_cast<DALINor_DeviceSettings&>(*copy).reserved, 0x0A0B0C0Du);

    // Version 2 is newer than this program's.
    const std::string root = to_hex(out.buffer()).substr(0, record.size() - family.size());
    // The first 11 characters of the family part are its four version bytes with the spaces
    // between them, so only the version changes.
    platform::CArchive newer(hex(root + "02 00 00 00" + family.substr(11)));
    DALINor_DeviceSettings refused = distinct_values();
    // Differs from the 0x00ABCDEF in the record, so a load that overwrote the field before
    // refusing would be noticed.
    refused.led_operating_hours = 5;
    try {
        refused.Serialize(newer);
        ADD_FAILURE() << "a newer record must be refused";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
    }
    EXPECT_EQ(refused.led_operating_hours, 5u) << "the object keeps what it held";
}

TEST(NorSettings, GroupsAssignAndTheGearAdapters)
{
    DALINor_DeviceSettings s;
    uint32_t mask = 0;
    EXPECT_FALSE(s.get_groups(mask)) << "unknown until read";
    // Bit 16 lies beyond the 16 groups and is dropped: 0x12345 leaves 0x2345.
    s.set_groups(0x12345);
    ASSERT_TRUE(s.get_groups(mask));
    EXPECT_EQ(mask, 0x2345u) << "16 groups";
    EXPECT_FALSE(s.has_groups());

    DALINor_DeviceSettings other = distinct_values();
    EXPECT_TRUE(s.assign(other));
    EXPECT_TRUE(s == other);
    EXPECT_TRUE(s.assign(s));

    // Must come before the lookup, whose result is dereferenced unchecked.
    register_adapter_families(settings_families());
    const dali1_settings_fields f = settings_families().find("DALINor_DeviceSettings")->dali1_fields(s);
    ASSERT_TRUE(f.max_level && f.scene_levels && f.physical_minimum);
    // These are the values s took over from distinct_values; scene 15 is 0x10 + 15 = 0x1F.
    EXPECT_EQ(*f.max_level, 0x22);
    EXPECT_EQ(f.scene_levels[15], 0x1F);
}
