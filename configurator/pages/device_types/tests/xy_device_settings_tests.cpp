// The settings of xy colour gear: the network-file record of every version,
// the device list's record, copying, and the registration that gives xy gear
// its settings object and the adapters their view of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "configurator/adapters/power_rating_adapter.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/device_types/install.h"
#include "configurator/pages/device_types/xy_device_settings.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

namespace {

using platform::CArchive;
using xy_t = DALIXY_DeviceSettings;

// Checks that xy settings survive being saved, loaded, exported and copied, and that the
// registries know their class. The tests start from filled(), which gives the fields recognisable
// values and sets validity bits 1 to 18, so a misplaced field shows up as a wrong number. store()
// turns such an object into bytes and base_size() tells where the xy part begins in them. The
// record tests patch or cut those bytes and load them into a fresh object, while the others work
// on the objects directly.
xy_t filled()
{
    xy_t s;
    s.set_groups(0x8001);
    for (size_t i = 0; i < 16; ++i) {
        s.scene_levels[i] = static_cast<uint8_t>(10 * i);
        s.scene_x[i] = static_cast<uint16_t>(1000 + i);
        s.scene_y[i] = static_cast<uint16_t>(2000 + i);
    }
    s.min_level = 20;
    s.max_level = 240;
    s.power_on_level = 254;
    s.power_on_x = 20493;
    s.power_on_y = 21561;
    s.system_failure_level = 255;
    s.system_failure_x = 0xFFFF;
    s.system_failure_y = 0xFFFF;
    s.fade_time = 3;
    s.fade_rate = 7;
    s.white_mode = 1;
    s.colour_features = {1, 2, 0x08, 4, 5};
    s.white_intensity = 40000;
    s.white_area = {100, 200, 300, 400};
    s.primary_count = 3;
    s.gear_features = 0x81;
    s.colour_status = 0x10;
    s.colour_type = 0x0D;
    for (size_t i = 0; i < 6; ++i)
        s.primaries[i] = {static_cast<uint8_t>(i), static_cast<uint16_t>(i * 3), static_cast<uint16_t>(i * 5),
                          static_cast<uint16_t>(i * 7)};
    s.power_rating_mw = 12345;
    s.colour_type_features = 0x0D;
    s.flag_word = 0x2ABCD;
    for (size_t bit = 1; bit <= 18; ++bit) s.validity.set(bit);
    return s;
}

// A default-constructed archive takes the bytes written by Serialize, while one built from a byte
// vector makes the same method load.
std::vector<uint8_t> store(xy_t& s)
{
    CArchive ar;
    s.Serialize(ar);
    return ar.buffer();
}

// The qualified call bypasses the override and writes the base part alone. Its length is the
// offset of the xy part, so the tests need no fixed number for the base record.
size_t base_size(xy_t& s)
{
    CArchive ar;
    s.BaseDeviceSettings::Serialize(ar);
    return ar.buffer().size();
}

TEST(XYSettings, TheRecordRoundTripsWithItsFixedLayout)
{
    xy_t s = filled();
    const std::vector<uint8_t> bytes = store(s);
    const size_t base = base_size(s);
    // The offsets below count from the start of the xy part. The version takes 4 bytes and the
    // groups 2, so the scenes start at 6 with 5 bytes each: a level and two 16-bit coordinates.
    // Sixteen scenes take 80 bytes, which puts the min level at 86.
    ASSERT_EQ(bytes.size(), base + 171) << "the xy part of version 5 is 171 bytes";
    EXPECT_EQ(bytes[base], 5);                        // version
    EXPECT_EQ(bytes[base + 4], 0x01);                 // groups, low byte first
    // Scene 2 starts at 6 + 5 * 2 = 16, and filled() gave it the level 10 * 2 = 20.
    EXPECT_EQ(bytes[base + 6 + 5 * 2], 20);           // scene 2's level
    EXPECT_EQ(bytes[base + 86], 20);                  // min level
    EXPECT_EQ(bytes[base + 89], 20493 & 0xFF);        // power-on x
    EXPECT_EQ(bytes[base + 103], 0x08);               // the third colour-feature byte
    EXPECT_EQ(bytes[base + 116], 3);                  // primary count
    EXPECT_EQ(bytes[base + 162], 12345 & 0xFF);       // power rating
    EXPECT_EQ(bytes[base + 166], 0x0D);               // colour type features
    // 0x2ABCD is stored low byte first from offset 167 as CD, AB, 02, 00, so offset 169 holds
    // 0x02.
    EXPECT_EQ(bytes[base + 169], 0x02);               // flag word's third byte

    CArchive load(bytes);
    xy_t back;
    back.Serialize(load);
    EXPECT_TRUE(back == s);
    // Nothing left over means that loading consumed exactly what storing wrote.
    EXPECT_EQ(load.remaining(), 0u);
}

TEST(XYSettings, OlderVersionsReadTheirBlocksAndANewerOneIsRefused)
{
    // Each version ends after its blocks; a version-4 record is xy gear with
    // every flag.
    struct version_case {
        uint32_t version;
        size_t length;
        bool white, primaries, power;
        uint8_t type_features;
        uint32_t flags;
        bool upgraded_bits;
    };
    // Each length is the end of that version's last block, so a shorter record is a prefix of the
    // version 5 one. Version 4 has neither type features nor a flag word. Loading it supplies 1
    // and 0xFFFF and sets their validity bits.
    const version_case cases[] = {
        {1, 100, false, false, false, 0, 0, false},
        {2, 116, true, false, false, 0, 0, false},
        {3, 162, true, true, false, 0, 0, false},
        {4, 166, true, true, true, 1, 0xFFFF, true},
        {5, 171, true, true, true, 0x0D, 0x2ABCD, false},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.version);
        xy_t s = filled();
        // Both bits are cleared before storing, so finding them set after the load proves that the
        // version 4 upgrade set them. The version 5 row shows that they otherwise stay clear.
        s.validity.reset(xy_t::colour_type_features_bit);
        s.validity.reset(xy_t::flag_word_bit);
        std::vector<uint8_t> bytes = store(s);
        const size_t base = base_size(s);
        bytes.resize(base + c.length);
        // The version is stored low byte first and is small, so patching its first byte is enough.
        bytes[base] = static_cast<uint8_t>(c.version);
        CArchive load(bytes);
        xy_t back;
        back.Serialize(load);
        EXPECT_EQ(load.remaining(), 0u);
        EXPECT_EQ(back.groups, 0x8001);
        EXPECT_EQ(back.fade_rate, 7);
        EXPECT_EQ(back.white_intensity, c.white ? 40000 : 0);
        EXPECT_EQ(back.primary_count, c.primaries ? 3 : 0);
        // Primary 1 has x = 1 * 3 = 3. Without the primaries block the field keeps its default of
        // 0xFFFF, not 0.
        EXPECT_EQ(back.primaries[1].x, c.primaries ? 3 : 0xFFFF);
        EXPECT_EQ(back.power_rating_mw, c.power ? 12345u : 0u);
        EXPECT_EQ(back.colour_type_features, c.type_features);
        EXPECT_EQ(back.flag_word, c.flags);
        EXPECT_EQ(back.validity.test(xy_t::colour_type_features_bit), c.upgraded_bits);
        EXPECT_EQ(back.validity.test(xy_t::flag_word_bit), c.upgraded_bits);
    }

    xy_t s = filled();
    std::vector<uint8_t> newer = store(s);
    newer[base_size(s)] = 6;
    CArchive refuse(newer);
    xy_t kept;
    // The 9 differs from the 20 held in the record, so a load that touched the object before
    // refusing would be noticed.
    kept.min_level = 9;
    try {
        kept.Serialize(refuse);
        FAIL() << "version 6 loaded";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
    }
    EXPECT_EQ(kept.min_level, 9) << "a refused record changes nothing";

    std::vector<uint8_t> cut = store(s);
    // This leaves 161 bytes of the xy part, ending just inside the primaries block that runs to
    // 162. The min level at offset 86 is still present, so the check below shows that a load
    // failing later does not leave earlier fields behind in the object.
    cut.resize(cut.size() - 10);
    CArchive short_record(cut);
    EXPECT_THROW(kept.Serialize(short_record), platform::CArchiveException);
    EXPECT_EQ(kept.min_level, 9);
}

TEST(XYSettings, TheDeviceListRecordHoldsOnlyValidGroups)
{
    xy_t s = filled();
    CommonCSVData* out = nullptr;
    ASSERT_TRUE(s.make_csv_data(out, 0));
    // The caller owns the record that make_csv_data hands out through the pointer.
    std::unique_ptr<CommonCSVData> owned(out);
    auto* gear = dynamic_cast<DALIGearsData*>(out);
    ASSERT_NE(gear, nullptr);
    EXPECT_TRUE(gear->valid_fields.count(DALIGearsData::fade_field));
    // The fade time 3 is the high half of the byte and the fade rate 7 the low half.
    EXPECT_EQ(gear->fade, 0x37);
    EXPECT_EQ(gear->scene_colours[4].type, 2);
    EXPECT_EQ(gear->scene_colours[4].values[0], 1004);
    // An xy colour fills the first two values, and the third stays at 0xFFFF.
    EXPECT_EQ(gear->scene_colours[4].values[2], 0xFFFF);
    EXPECT_EQ(gear->power_on_colour.values[1], 21561);
    // Primary 2 has ty = 2 * 7 = 14. The count is 3, so index 3 is the first one left out,
    // although filled() gave it values too.
    EXPECT_EQ(gear->primaries[2].ty, 14);
    EXPECT_EQ(gear->primaries[3].ty, 0xFFFF) << "only the primaries below the count";
    // The settings hold milliwatts and the record watts, so 12345 becomes 12.345.
    EXPECT_DOUBLE_EQ(gear->power_100, 12.345);
    EXPECT_EQ(gear->dt8_values[2], 0x0D);

    CommonCSVData* again = out;
    EXPECT_FALSE(s.make_csv_data(again, 0)) << "a record is there already";

    xy_t partial = filled();
    partial.validity.reset(xy_t::fade_rate_bit);
    // This one bit covers both the power-on level and the power-on colour, so both fields must be
    // missing below.
    partial.validity.reset(xy_t::power_on_bit);
    CommonCSVData* second = nullptr;
    ASSERT_TRUE(partial.make_csv_data(second, 0));
    std::unique_ptr<CommonCSVData> second_owned(second);
    EXPECT_FALSE(second->valid_fields.count(DALIGearsData::fade_field)) << "the fade byte needs both codes";
    EXPECT_FALSE(second->valid_fields.count(DALIGearsData::power_on_level_field));
    EXPECT_FALSE(second->valid_fields.count(DALIGearsData::power_on_colour_field));
    EXPECT_TRUE(second->valid_fields.count(DALIGearsData::system_failure_colour_field));
    // Field 104 is the power-on colour, 105 the system-failure colour (the
    // device list's column heads).
    EXPECT_FALSE(second->valid_fields.count(104)) << "no power-on colour";
    EXPECT_TRUE(second->valid_fields.count(105)) << "the system-failure colour";
    EXPECT_TRUE(gear->valid_fields.count(104));
    EXPECT_EQ(gear->power_on_colour.values[1], 21561) << "under 104";
}

TEST(XYSettings, CopiesTakeEveryFieldAndOtherClassesAreRefused)
{
    const xy_t source = filled();
    xy_t target;
    ASSERT_TRUE(target.assign(source));
    EXPECT_TRUE(target == source);
    std::unique_ptr<BaseDeviceSettings> copy = source.clone();
    ASSERT_TRUE(dynamic_cast<xy_t*>(copy.get()));
    EXPECT_TRUE(*dynamic_cast<xy_t*>(copy.get()) == source);

    BaseClass0_DeviceSettings other;
    // Starts equal to source, so the comparison after the refused assign shows that no field
    // changed.
    xy_t unchanged = filled();
    EXPECT_FALSE(unchanged.assign(other));
    EXPECT_TRUE(unchanged == source);

    // The white channel is channel 0 of gear with bit 3 of the third byte.
    EXPECT_TRUE(source.has_white_channel(0));
    EXPECT_FALSE(source.has_white_channel(1));
    EXPECT_FALSE(xy_t().has_white_channel(0));
    uint32_t groups = 0;
    // A default object has no valid groups, so the call reports failure rather than an empty mask.
    EXPECT_FALSE(xy_t().get_groups(groups));
    EXPECT_TRUE(source.get_groups(groups));
    EXPECT_EQ(groups, 0x8001u);

    // Copying the xy fields leaves the base part (its validity flags and
    // read-required flag) alone.
    xy_t fields_only;
    // Set on the target beforehand, so that a copy which also took over the base part would be
    // seen to clear it.
    fields_only.set_read_required();
    fields_only.copy_xy_fields(source);
    EXPECT_TRUE(fields_only.validity.none());
    EXPECT_TRUE(fields_only.is_read_required());
    EXPECT_EQ(fields_only.groups, source.groups);
    EXPECT_EQ(fields_only.power_on_x, source.power_on_x);
    EXPECT_EQ(fields_only.white_area, source.white_area);
    EXPECT_EQ(fields_only.flag_word, source.flag_word);
    // Equality also covers the base part, so the validity flags and the read-required flag are
    // brought into line before the comparison.
    fields_only.validity = source.validity;
    fields_only.clear_read_required();
    EXPECT_EQ(fields_only.is_read_required(), source.is_read_required());
    if (!source.is_read_required()) {
        EXPECT_TRUE(fields_only == source);
    }
}

TEST(XYSettings, XYGearGetsItsSettingsAndTheAdaptersServeThem)
{
    // The static initialiser runs the installation once per process, even if the test is repeated.
    static const bool installed = [] {
        install_device_type_pages();
        return true;
    }();
    (void)installed;
    const std::vector<std::string> open = unregistered_settings_class_names(settings_classes());
    // Both lists name what is still unregistered, so not finding the class means that it is
    // registered.
    EXPECT_EQ(std::find(open.begin(), open.end(), "DALIXY_DeviceSettings"), open.end());
    const std::vector<std::string> families = unregistered_adapter_families();
    EXPECT_EQ(std::find(families.begin(), families.end(), "DALIXY_DeviceSettings"), families.end());
    EXPECT_TRUE(platform::archive_classes().find("DALIXY_DeviceSettings"));

    CDALIDevice gear(343, uint8_t{4}, device_class::control_gear);
    std::unique_ptr<BaseDeviceSettings> made = create_device_settings(gear);
    auto* xy = dynamic_cast<xy_t*>(made.get());
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(classify_device_settings(xy), settings_class::dali_xy);

    // The power at 100 % is the field the adapters reach of this family.
    power_rating_adapter power(xy);
    ASSERT_TRUE(power.is_valid());
    // The adapter is valid for this class, but there is no rating until its validity bit is set.
    EXPECT_FALSE(power.has_power_rating());
    xy->power_rating_mw = 7500;
    xy->validity.set(xy_t::power_rating_bit);
    EXPECT_TRUE(power.has_power_rating());
    // 7500 mW is reported as 7.5 W.
    EXPECT_DOUBLE_EQ(power.get_power_rating(), 7.5);
}

}  // namespace
