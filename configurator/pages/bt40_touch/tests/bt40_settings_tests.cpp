// The BT40 settings' network-file record: a round trip keeps every field and
// every slot, version 1 data leaves the active layout and the loaded marks
// as they were, a newer version is refused, and the slot and position
// checks of the records.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "configurator/pages/bt40_touch/bt40_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace {

// The values sit at the edges of what a record holds: top bits set in the 32-bit words, the last
// image byte of slot 31, and index 32, the last one layout_record_at accepts. A field cut short or
// a loop ending one early then shows up as a difference.
DALITouchBT40DeviceSettings sample()
{
    DALITouchBT40DeviceSettings s;
    s.reserved_word = 0xA5A5A5A5;
    s.layout_slot_mask = 0x80000005;
    s.layout_slot_count = 8;
    s.startup_layout = 2;
    s.pin_code = 4711;
    s.bt_version = 0x42;
    s.feature_flags = DALITouchBT40DeviceSettings::led_on | DALITouchBT40DeviceSettings::proximity_enabled;
    s.power_up = 0x3B;
    s.power_up_destination = 0x83;
    s.layouts[0].loaded = true;
    s.layouts[0].image[0] = 20;
    s.layouts[31].image[239] = 0x7E;
    s.layouts[32].image[4] = 0x11;
    s.active_layout = 31;
    return s;
}

// Writes the record of a version by hand: the root, the version, the fields
// and the slot records (of the same version); version 1 without the loaded
// bytes and the active layout.
std::vector<uint8_t> record_of_version(uint32_t version)
{
    platform::CArchive out;
    DALITouchBT40DeviceSettings root;
    // The qualified call writes only the base class part; a plain call would dispatch to the
    // derived Serialize and write the whole current record here.
    root.BaseDeviceSettings::Serialize(out);
    out.write_u32(version);
    out.write_u32(1);
    out.write_u32(0x3);
    out.write_u8(4);
    out.write_u8(1);
    out.write_u16(1234);
    for (uint8_t b : {0x21, 0x07, 0x00, 0xFF}) out.write_u8(b);
    for (size_t r = 0; r < DALITouchBT40DeviceSettings::record_count; ++r) {
        out.write_u32(version);
        // Each image is filled with its own record index, so a record read into the wrong slot is
        // noticed: slot 3 must hold 3.
        for (size_t i = 0; i < layout_record::image_size; ++i) out.write_u8(static_cast<uint8_t>(r));
        if (version >= 2) out.write_u8(1);
    }
    if (version >= 2) out.write_u8(9);
    return out.buffer();
}

}  // namespace

TEST(Bt40Settings, ARoundTripKeepsEveryField)
{
    DALITouchBT40DeviceSettings s = sample();
    platform::CArchive out;
    s.Serialize(out);
    // An archive built from bytes reads, an empty one writes, so the same Serialize serves both
    // directions.
    platform::CArchive in(out.buffer());
    DALITouchBT40DeviceSettings read;
    read.Serialize(in);
    EXPECT_EQ(read, s);

    const std::unique_ptr<BaseDeviceSettings> copy = s.clone();
    ASSERT_NE(copy, nullptr);
    // A clone of another type makes the reference cast throw std::bad_cast, which fails the test.
    EXPECT_EQ(dynamic_cast<DALITouchBT40DeviceSettings&>(*copy), s);
    DALITouchBT40DeviceSettings target;
    EXPECT_TRUE(target.assign(s));
    EXPECT_EQ(target, s);
}

TEST(Bt40Settings, ArchiveVersions)
{
    {
        DALITouchBT40DeviceSettings read;
        // These two are preset away from their defaults, because a value left alone could not
        // otherwise be told from one reset by the read.
        read.active_layout = 5;
        read.layouts[3].loaded = true;
        platform::CArchive in(record_of_version(1));
        read.Serialize(in);
        EXPECT_EQ(read.pin_code, 1234);
        EXPECT_EQ(read.layouts[3].image[0], 3);
        EXPECT_EQ(read.active_layout, 5) << "version 1 has no active layout";
        EXPECT_TRUE(read.layouts[3].loaded) << "nor loaded marks";
        EXPECT_FALSE(read.layouts[4].loaded);
    }
    {
        DALITouchBT40DeviceSettings read;
        platform::CArchive in(record_of_version(2));
        read.Serialize(in);
        EXPECT_EQ(read.active_layout, 9);
        EXPECT_TRUE(read.layouts[32].loaded);
        EXPECT_EQ(read.power_up_destination, 0xFF);
    }
    // Every version above 2, whatever its top bit, is a newer file.
    for (const uint32_t version : {3u, 0x80000000u, 0xFFFFFFFFu}) {
        // The sample differs from the hand-written record in its layouts, so a refusal that comes
        // after slots were already overwritten would be caught below.
        DALITouchBT40DeviceSettings read = sample();
        const DALITouchBT40DeviceSettings before = read;
        platform::CArchive in(record_of_version(version));
        // A try block is used instead of EXPECT_THROW because the exception's string id is checked
        // too.
        try {
            read.Serialize(in);
            ADD_FAILURE() << "version " << version << " was read";
        } catch (const platform::CUserException& e) {
            EXPECT_EQ(e.string_id(), 922u) << "version " << version;
        }
        EXPECT_EQ(read.layouts, before.layouts);
    }
    {
        // A truncated record changes nothing.
        std::vector<uint8_t> bytes = record_of_version(2);
        // The cut takes the active layout, the last record's loaded byte and 98 of its image
        // bytes. The fields and the 32 records before it are still readable, so the read has to
        // finish before anything is stored.
        bytes.resize(bytes.size() - 100);
        DALITouchBT40DeviceSettings read = sample();
        const DALITouchBT40DeviceSettings before = read;
        platform::CArchive in(bytes);
        EXPECT_ANY_THROW(read.Serialize(in));
        EXPECT_EQ(read.layouts, before.layouts);
        EXPECT_EQ(read.pin_code, before.pin_code);
    }
}

TEST(Bt40Settings, SlotAndPositionChecks)
{
    DALITouchBT40DeviceSettings s;
    EXPECT_NO_THROW(s.layout_record_at(32));
    EXPECT_THROW(s.layout_record_at(33), std::runtime_error);
    layout_record& r = s.layout_record_at(0);
    layout_byte_at(r, 239) = 7;
    // std::as_const makes this read go through const access, while the line above writes through
    // the returned reference.
    EXPECT_EQ(layout_byte_at(std::as_const(r), 239), 7);
    EXPECT_THROW(layout_byte_at(r, 240), std::runtime_error);

    settings_class_registry makers;
    register_bt40_settings(makers, platform::archive_classes());
    const std::unique_ptr<BaseDeviceSettings> made = makers.make("DALITouchBT40DeviceSettings");
    // The cast also yields null when make returned null, so an unregistered name and a wrong type
    // both fail here.
    ASSERT_NE(dynamic_cast<DALITouchBT40DeviceSettings*>(made.get()), nullptr);
}
