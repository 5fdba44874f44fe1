// DALI-1 gear settings, the device-type extension settings and the DALI-2
// gear settings: their network-file records (known bytes and round trips),
// their XML and their device-list records.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <optional>
#include <pugixml.hpp>

#include <sstream>
#include <string_view>

#include <unistd.h>

#include "configurator/model/csv_data.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/settings_import_device.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/settings/settings_features.h"
#include "platform/archive/tests/hex.h"
#include "configurator/settings/tests/settings_bytes.h"

using archive_test::hex;
using archive_test::to_hex;
using platform::CArchive;

namespace {

using settings_bytes::empty_dali2;
using settings_bytes::fresh_root;
using settings_bytes::load;
using settings_bytes::store;
using settings_bytes::stored;

// Round trip of one settings object: the helper's stored bytes go into a default-made T, which is
// returned for the caller to compare. The check for remaining bytes catches a reader that takes
// fewer bytes than the writer put out, which a comparison of the fields alone could miss. T needs
// a default constructor and a Serialize that both writes and reads.
template <class T>
T reloaded(T& s)
{
    CArchive ar(stored(s));
    T back;
    back.Serialize(ar);
    EXPECT_EQ(ar.remaining(), 0u);
    return back;
}

// Passes when the load ends in the user exception that carries the newer-version text. An
// exception of another type is not caught here and so fails the running test. The object comes in
// by reference, which lets a caller check afterwards what a refused load left in it.
void expect_newer_version(BaseDeviceSettings& s, const std::string& bytes)
{
    CArchive ar(hex(bytes));
    try {
        s.Serialize(ar);
        ADD_FAILURE() << "no exception for " << bytes;
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
    }
}

// pugixml answers a lookup of an absent child with an empty node, whose text is "". A missing
// element therefore shows as a failed comparison, not as a crash.
std::string child_text(pugi::xml_node node, const char* name) { return node.child(name).text().get(); }

std::string row_of(const CommonCSVData& record)
{
    std::string row;
    record.write_row(row);
    return row;
}

// Splits a device-list row at the semicolons and keeps empty columns, so that positions stay true:
// ";a;;b" gives "a", "" and "b". The row must hold at least its leading separator, since on an
// empty string substr(1) throws std::out_of_range.
std::vector<std::string> columns_of(const std::string& row)
{
    std::vector<std::string> out;
    size_t start = 1;  // the row begins with the separator
    while (true) {
        const size_t end = row.find(';', start);
        out.push_back(row.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// ---- DALI-1 gear ----

TEST(Class0Settings, RecordBytesAndOlderVersions)
{
    // The expected record in order: the root's bytes, version 3, two bytes of groups, sixteen
    // scene levels of FF, then minimum 01, maximum FE, power-on FF, system failure FF, fade time,
    // fade rate and colour mode of 00, and four bytes of power. Numbers of more than one byte are
    // stored low byte first.
    BaseClass0_DeviceSettings fresh;
    EXPECT_EQ(store(fresh), to_hex(hex(fresh_root + "03000000 0000 " + std::string(32, 'F') +
                                       " 01 FE FF FF 00 00 00 00000000")));

    BaseClass0_DeviceSettings s;
    // The mask passed in has 32 bits, but these settings keep sixteen groups: of 0x12345 the low
    // half 0x2345 remains, and get_groups gives back that cut value.
    s.set_groups(0x12345);
    EXPECT_EQ(s.groups, 0x2345);
    uint32_t mask = 0;
    EXPECT_TRUE(s.get_groups(mask));
    EXPECT_EQ(mask, 0x2345u);
    s.scene_levels[3] = 100;
    s.min_level = 10;
    s.fade_time = 7;
    s.fade_rate = 3;
    s.cwww_mode = 2;
    // The power is kept in thousandths: 12345 here is the 12.345 that the XML export below writes.
    s.power_100_pct = 12345;
    EXPECT_EQ(reloaded(s), s);

    // Version 1 ends after the fade rate: the colour mode and power stay.
    BaseClass0_DeviceSettings old = s;
    // The load goes over a filled copy, not a fresh object, because that is how a field the record
    // lacks can be told from one it sets to the default. Colour mode 2 and power 12345 survive,
    // while scene 3 falls from 100 to the record's 0.
    load(old, fresh_root + "01000000 0100 " + std::string(32, '0') + " 05 06 07 08 09 0A");
    EXPECT_EQ(old.groups, 1);
    EXPECT_EQ(old.scene_levels[3], 0);
    EXPECT_EQ(old.system_failure_level, 8);
    EXPECT_EQ(old.fade_rate, 10);
    EXPECT_EQ(old.cwww_mode, 2);
    EXPECT_EQ(old.power_100_pct, 12345u);
    // Version 2 appends one byte, the colour mode, here 04. The four bytes of power came with
    // version 3, so 12345 is still the value the object held before.
    load(old, fresh_root + "02000000 0100 " + std::string(32, '0') + " 05 06 07 08 09 0A 04");
    EXPECT_EQ(old.cwww_mode, 4);
    EXPECT_EQ(old.power_100_pct, 12345u);

    BaseClass0_DeviceSettings newer;
    expect_newer_version(newer, fresh_root + "04000000");
    BaseDALI2Gear_DeviceSettings other;
    // Assignment goes by class: a source of the DALI-2 gear class is refused with false, and the
    // same target then takes a source of its own class in full.
    EXPECT_FALSE(newer.assign(other));
    EXPECT_TRUE(newer.assign(s));
    EXPECT_EQ(newer, s);
}

TEST(Class0Settings, XmlExportAndImport)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    // Both elements stand in the node before the export, as if another part had written them. The
    // export has to replace them and not append a second pair: "groups" then reads "0" in place of
    // the eight digits, and one "scenes" element holds the sixteen scenes.
    node.append_child("groups").text().set("00000000");
    node.append_child("scenes");
    BaseClass0_DeviceSettings fresh;
    fresh.export_xml(node);
    EXPECT_EQ(child_text(node, "min-level"), "1");
    EXPECT_EQ(child_text(node, "max-level"), "254");
    EXPECT_EQ(child_text(node, "power-on-level"), "255");
    EXPECT_EQ(child_text(node, "system-fail-level"), "255");
    EXPECT_EQ(child_text(node, "fade-time"), "0");
    EXPECT_EQ(child_text(node, "fade-rate"), "0");
    // Colour mode and power are left out of the XML while they are 0. The second export below,
    // made with a power of 12345, does write its element.
    EXPECT_FALSE(node.child("cwww-mode"));
    EXPECT_FALSE(node.child("power-100-pct"));
    EXPECT_EQ(child_text(node, "groups"), "0");
    int scenes = 0;
    for (pugi::xml_node s = node.child("scenes").child("scene"); s; s = s.next_sibling("scene")) ++scenes;
    EXPECT_EQ(scenes, 16);
    EXPECT_EQ(std::distance(node.children("scenes").begin(), node.children("scenes").end()), 1);

    // A file value replaces the settings' value; a missing or broken one keeps it.
    pugi::xml_document in;
    // The file mixes usable and unusable values. Groups are hexadecimal, so "a1" is 0xA1. Scene 16
    // lies past the last scene, 15, and is passed over. The "x" of scene 3 and the fade rate "1x"
    // are no numbers, so 33 and 9 stay. "12.3456" is cut to thousandths, 12345, where rounding
    // would give 12346.
    ASSERT_TRUE(in.load_string(
        "<device-settings><validity version='2'>0006</validity><groups>a1</groups>"
        "<scenes><scene number='2'><dap>77</dap></scene><scene number='16'><dap>1</dap></scene>"
        "<scene number='3'><dap>x</dap></scene></scenes>"
        "<max-level>200</max-level><fade-time>12</fade-time><fade-rate>1x</fade-rate>"
        "<power-100-pct>12.3456</power-100-pct></device-settings>"));
    BaseClass0_DeviceSettings s;
    s.min_level = 5;
    s.fade_rate = 9;
    s.scene_levels[3] = 33;
    ASSERT_TRUE(s.import_xml(in.first_child()));
    EXPECT_EQ(s.groups, 0xA1);
    EXPECT_EQ(s.scene_levels[2], 77);
    EXPECT_EQ(s.scene_levels[3], 33);
    EXPECT_EQ(s.max_level, 200);
    EXPECT_EQ(s.min_level, 5);
    EXPECT_EQ(s.fade_time, 12);
    EXPECT_EQ(s.fade_rate, 9);
    EXPECT_EQ(s.power_100_pct, 12345u);
    // The validity text is a row of hex bytes with the lowest bits first: in "0006" the first byte
    // covers bits 0 to 7, and the 06 of the second sets bits 8 + 1 and 8 + 2, which are 9 and 10.
    EXPECT_TRUE(s.validity.test(9) && s.validity.test(10));
    pugi::xml_document again;
    s.export_xml(again.append_child("device-settings"));
    EXPECT_EQ(child_text(again.first_child(), "power-100-pct"), "12.345");

    pugi::xml_document bare;
    // A DALI-1 element without "validity" is refused as a whole: the import returns false and the
    // file's minimum level 3 does not replace the 5.
    ASSERT_TRUE(bare.load_string("<device-settings><min-level>3</min-level></device-settings>"));
    EXPECT_FALSE(s.import_xml(bare.first_child()));
    EXPECT_EQ(s.min_level, 5);
}

// An import of a file in the families' gear layout takes every field it
// holds: each checked against the value written into the file (the
// system-failure level above all, which no check of the others sees).
template <class S>
void expect_every_gear_field_imported()
{
    // Scene n gets level 100 + n, so each scene has a value of its own and a level that lands in
    // the wrong scene shows up.
    std::string scenes;
    for (int n = 0; n < 16; ++n)
        scenes += "<scene number='" + std::to_string(n) + "'><dap>" + std::to_string(100 + n) + "</dap></scene>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(("<device-settings><validity version='2'>0006</validity><groups>8A01</groups>"
                                 "<scenes>" + scenes + "</scenes><min-level>17</min-level><max-level>230</max-level>"
                                 "<power-on-level>200</power-on-level><system-fail-level>150</system-fail-level>"
                                 "<fade-time>9</fade-time><fade-rate>4</fade-rate></device-settings>")
                                    .c_str()));
    // The start values differ from the file's in each field, so a field the import passes over
    // keeps its old value and fails its check. S must have these gear fields as accessible members
    // and an import_xml that accepts the layout built above.
    S s;
    s.groups = 0x1111;
    s.scene_levels.fill(1);
    s.min_level = 2;
    s.max_level = 3;
    s.power_on_level = 4;
    s.system_failure_level = 5;
    s.fade_time = 6;
    s.fade_rate = 7;
    ASSERT_TRUE(s.import_xml(doc.first_child()));
    EXPECT_EQ(s.groups, 0x8A01);
    for (size_t n = 0; n < 16; ++n) EXPECT_EQ(s.scene_levels[n], 100 + n) << n;
    EXPECT_EQ(s.min_level, 17);
    EXPECT_EQ(s.max_level, 230);
    EXPECT_EQ(s.power_on_level, 200);
    EXPECT_EQ(s.system_failure_level, 150);
    EXPECT_EQ(s.fade_time, 9);
    EXPECT_EQ(s.fade_rate, 4);
}

TEST(Class0Settings, ImportTakesEveryField)
{
    // The same file is run through both families, because each has an import to check and a field
    // forgotten in one of them would not show in the other.
    expect_every_gear_field_imported<BaseClass0_DeviceSettings>();
    expect_every_gear_field_imported<Expander_DeviceSettings>();
}

TEST(Class0Settings, GearValuesCopyWithoutTheirValidityBits)
{
    // The source holds values for the gear fields but marks just groups and scenes as valid. The
    // page marks just its minimum level. That makes it visible whether a copy brings values,
    // validity bits or both.
    BaseClass0_DeviceSettings from;
    from.groups = 0x8001;
    from.scene_levels.fill(17);
    from.min_level = 5;
    from.max_level = 200;
    from.power_on_level = 100;
    from.system_failure_level = 0;
    from.fade_time = 3;
    from.fade_rate = 9;
    from.cwww_mode = 2;
    from.power_100_pct = 12345;
    from.set_valid_flags(1u << BaseClass0_DeviceSettings::groups_bit | 1u << BaseClass0_DeviceSettings::scenes_bit);

    BaseClass0_DeviceSettings page;
    page.set_valid_flags(1u << BaseClass0_DeviceSettings::min_level_bit);
    page.copy_gear_values(from);
    EXPECT_EQ(page.groups, 0x8001);
    EXPECT_EQ(page.scene_levels, from.scene_levels);
    EXPECT_EQ(page.min_level, 5);
    EXPECT_EQ(page.max_level, 200);
    EXPECT_EQ(page.power_on_level, 100);
    EXPECT_EQ(page.system_failure_level, 0);
    EXPECT_EQ(page.fade_time, 3);
    EXPECT_EQ(page.fade_rate, 9);
    EXPECT_EQ(page.cwww_mode, 2);
    EXPECT_EQ(page.power_100_pct, 12345u);
    // The bits are the root assignment's: a page copy takes both.
    EXPECT_TRUE(check_validity_mask(page.validity, 1u << BaseClass0_DeviceSettings::min_level_bit));
    EXPECT_FALSE(page.validity.test(BaseClass0_DeviceSettings::groups_bit));

    // The value 0x8001 is still in the page's groups field, yet get_groups returns false. Its
    // answer depends on the validity bit and not on the number stored, so a caller has to look at
    // the result before using the mask.
    page.clear_valid_flags(1u << BaseClass0_DeviceSettings::groups_bit);
    uint32_t groups = 0;
    EXPECT_FALSE(page.get_groups(groups));
    BaseClass0_DeviceSettings other;
    other.copy_class0_values(from);
    EXPECT_EQ(other.power_100_pct, 12345u);
}

TEST(Class0Settings, DeviceListRecord)
{
    BaseClass0_DeviceSettings s;
    s.fade_time = 7;
    s.fade_rate = 3;
    s.max_level = 250;
    // Fade time and fade rate share one field of the record, so that field counts as valid when
    // both bits are set. With the time's bit alone it stays invalid, while the maximum level,
    // which has a field to itself, is valid already.
    s.validity.set(BaseClass0_DeviceSettings::fade_time_bit);
    s.validity.set(BaseClass0_DeviceSettings::max_level_bit);
    CommonCSVData* made = nullptr;
    ASSERT_TRUE(s.make_csv_data(made, 0));
    // make_csv_data hands out a new record through the pointer reference and the receiver has to
    // delete it, hence the unique_ptr. These settings yield one record: index 0 succeeds and index
    // 1 returns false.
    std::unique_ptr<CommonCSVData> record(made);
    EXPECT_FALSE(record->is_field_valid(DALIGearsData::fade_field));
    EXPECT_TRUE(record->is_field_valid(DALIGearsData::max_level_field));
    uint32_t next = 1;
    CommonCSVData* none = nullptr;
    EXPECT_FALSE(s.make_csv_data(none, next));

    s.validity.set(BaseClass0_DeviceSettings::fade_rate_bit);
    // The pointer still refers to the first record, which the unique_ptr owns. The call overwrites
    // it with a second record, and the reset then frees the first one and takes over the new one.
    ASSERT_TRUE(s.make_csv_data(made, 0));
    record.reset(made);
    const auto* gear = dynamic_cast<const DALIGearsData*>(record.get());
    ASSERT_TRUE(gear);
    // The fade byte has the time in its high nibble and the rate in the low one: 7 and 3 make
    // 0x73, which the row prints as "7.3".
    EXPECT_EQ(gear->fade, 0x73);
    const std::vector<std::string> cols = columns_of(row_of(*gear));
    // The row has a fixed number of columns whatever is known of the gear. The positions used
    // below count from 0 at the first column behind the leading separator.
    ASSERT_EQ(cols.size(), 271u);
    EXPECT_EQ(cols[26], "250");
    EXPECT_EQ(cols[30], "7.3");
}

// ---- Extensions ----

TEST(ExtensionSettings, ReadRequiredAndBounds)
{
    // A fresh colour part has no features byte, and as long as that cell is absent the part asks
    // to be read. Once it is there, the answer depends on the flag that the set and clear calls
    // switch.
    DALIDT8_DeviceSettings dt8;
    EXPECT_TRUE(dt8.is_read_required());
    // 0x62 is 0110 0010 in binary: bit 1 stands for Tc, and the top three bits hold the channel
    // count, 0x62 >> 5 = 3. Bit 0, for xy, is clear. Tc and RGBWAF together make the two supported
    // colour types counted below.
    dt8.set_colour_type_features(0x62);  // Tc, three RGBWAF channels
    EXPECT_FALSE(dt8.is_read_required());
    dt8.set_read_required();
    EXPECT_TRUE(dt8.is_read_required());
    dt8.clear_read_required();
    EXPECT_FALSE(dt8.is_read_required());
    EXPECT_EQ(dt8.supports_tc(), 1);
    EXPECT_EQ(dt8.supports_xy(), 0);
    EXPECT_EQ(dt8.rgbwaf_channel_count(), 3);
    EXPECT_EQ(dt8.get_supported_colour_type_count(), 2u);
    // Unread features: no capability, no channel.
    EXPECT_FALSE(DALIDT8_DeviceSettings().supports_tc());
    EXPECT_FALSE(DALIDT8_DeviceSettings().supports_xy());
    EXPECT_EQ(DALIDT8_DeviceSettings().rgbwaf_channel_count(), 0);

    DT5_DeviceSettings dt5;
    // Cells 0 and 4 are not enough for the converter part. It counts as complete, and no longer
    // asks to be read, when cell 2, the converter features, is there as well. Cells 1, 3 and 5
    // stay absent throughout and do not hold it back.
    dt5.set_cell(0, 1);
    dt5.set_cell(4, 1);
    EXPECT_TRUE(dt5.is_read_required());
    EXPECT_FALSE(dt5.is_complete());
    EXPECT_FALSE(dt5.has_converter_feature_0());
    EXPECT_TRUE(dt5.converter_status_bit_set());
    dt5.set_cell(2, 1);
    EXPECT_FALSE(dt5.is_read_required());
    EXPECT_TRUE(dt5.is_complete());
    EXPECT_FALSE(dt5.has_groups());

    DT7_DeviceSettings dt7;
    EXPECT_TRUE(dt7.has_groups());
    // Cells 0 to 2 are three of the four switching thresholds. The part stays incomplete until
    // cell 3, the down-switch-off threshold, is stored too.
    for (uint8_t c = 0; c < 3; ++c) dt7.set_cell(c, c);
    EXPECT_TRUE(dt7.is_read_required());
    EXPECT_FALSE(dt7.is_complete());
    dt7.set_dnswoff_threshold(9);
    EXPECT_FALSE(dt7.is_read_required());
    // The four thresholds make the part complete; hold-off time, features,
    // gear type and switch status may still be unknown.
    EXPECT_TRUE(dt7.is_complete());

    try {
        // The converter image has the six cells 0 to 5, so 6 is the first index outside it. The
        // images of the switching and colour parts have 8 and 265 cells, and the indexes used on
        // them below are likewise the first ones past the end.
        dt5.get_cell(6);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "parameters_container: access outside bounds!");
    }
    EXPECT_THROW(dt7.set_cell(8, 0), std::runtime_error);
    EXPECT_THROW(dt8.get_cell(265), std::runtime_error);
    // A 16-bit value whose high byte would lie past cell 264.
    dt8.set_cell(264, 1);
    EXPECT_THROW(dt8.parameters.get_u16_le(264, 0), std::runtime_error);
    // Cell 264 does hold a byte here, but its partner 263 is absent. One missing byte is enough
    // for the whole 16-bit value to give way to the fallback, so no half-known number comes out.
    EXPECT_EQ(dt8.parameters.get_u16_le(263, 7), 7) << "cell 263 absent: the fallback";
    // An assignment from a part of another device type is refused, while one from the part's own
    // class succeeds.
    EXPECT_FALSE(dt5.assign(dt7));
    EXPECT_TRUE(dt7.assign(DT7_DeviceSettings(dt7)));
}

TEST(ExtensionSettings, RecordBytes)
{
    // The part's version word 1, then the image (version 1, id 0, the
    // presence vector, the present cells).
    DT5_DeviceSettings dt5;
    EXPECT_EQ(store(dt5), to_hex(hex(fresh_root + "01000000 01000000 00000000 02000000 00000000")));
    dt5.set_cell(1, 0xAB);
    // The presence vector states its version, 2, then its length in bytes, then one bit per cell.
    // Cell 1 is bit 1, so the one byte is 02, and AB follows as the single stored value. The empty
    // part above has a vector of length 0 and no cells.
    EXPECT_EQ(store(dt5), to_hex(hex(fresh_root + "01000000 01000000 00000000 02000000 01000000 02 AB")));
    EXPECT_EQ(reloaded(dt5), dt5);

    DALIDT8_DeviceSettings dt8;
    dt8.set_cell(0, 0xAA);
    // The first and the last cell set the length of the vector: 264 / 8 is byte 33, so 34 bytes
    // (0x22) are written, with bit 0 set in the first and in the last and 32 zero bytes between.
    // Absent cells take no room behind it, so just AA and BB follow.
    dt8.set_cell(264, 0xBB);
    // The class's version word 1, then the image (version 1, id 0, ...).
    EXPECT_EQ(store(dt8), to_hex(hex(fresh_root + "01000000 01000000 00000000 02000000 22000000 01" +
                                     std::string(64, '0') + "01 AA BB")));
    EXPECT_EQ(reloaded(dt8), dt8);

    // A presence vector longer than the image: a newer file.
    expect_newer_version(dt5, fresh_root + "01000000 00000000 02000000 02000000 0000");
    // The part's own version word is 2 here, one above the 1 that the part writes, so the load is
    // refused before any cell matters.
    expect_newer_version(dt5, fresh_root + "02000000 00000000 02000000 00000000");
}

// The converter (DT5) and switching (DT7) parts: the version word 1 before
// the image; a record of an earlier build without it still loads; a newer
// version is refused.
TEST(ExtensionSettings, Dt5AndDt7RecordsCarryTheirVersionWord)
{
    // Takes one part, the cell to fill and the image bytes expected for it, and checks writing,
    // loading of both record forms and the refusal. The part comes by value, so the callers can
    // pass temporaries.
    const auto check = [](auto part, size_t cell, const std::string& image) {
        using part_t = decltype(part);
        part.set_cell(cell, 0x5A);
        EXPECT_EQ(store(part), to_hex(hex(fresh_root + "01000000 " + image)));
        // Both forms begin with the word 1 and first differ in the second word: it is the image's
        // version 1 when the part's version word precedes, and the image's id 0 when it does not.
        // After either load no byte may be left over, which would show that a word had been taken
        // for the wrong thing.
        for (const std::string& record : {fresh_root + "01000000 " + image, fresh_root + image}) {
            part_t back;
            CArchive ar(hex(record));
            back.Serialize(ar);
            EXPECT_EQ(ar.remaining(), 0u);
            EXPECT_EQ(back.get_cell(cell), optional_byte(0x5A));
        }
        part_t refused;
        CArchive newer(hex(fresh_root + "02000000 " + image));
        try {
            refused.Serialize(newer);
            ADD_FAILURE() << "version 2 taken";
        } catch (const platform::CUserException& e) {
            EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
        }
        // The refused object was empty before the load and has to be empty after it, so no cell of
        // the newer record may be stored on the way to the exception.
        EXPECT_FALSE(refused.has_any_value());
    };
    // Image: version 1, id 0, presence vector (version 2, one byte), the cell.
    check(DT5_DeviceSettings{}, 4, "01000000 00000000 02000000 01000000 10 5A");
    // Cell 7 is the last cell of the switching part and bit 7 of the presence byte, 0x80. The
    // converter case above uses cell 4, bit 4, 0x10.
    check(DT7_DeviceSettings{}, 7, "01000000 00000000 02000000 01000000 80 5A");
}

// The converter, switching and colour parts loaded from a record whose
// image holds no cell must be read from the device; each names its own
// class.
TEST(ExtensionSettings, AnImageLoadedEmptyMustBeReadAndEachPartNamesItsClass)
{
    const auto check = [](auto part, const char* class_name) {
        using part_t = decltype(part);
        // The name comes from the runtime class of the object, so a part that inherited its base's
        // class information would be caught here.
        EXPECT_STREQ(part.GetRuntimeClass()->m_lpszClassName, class_name);
        // Version word 1, then the image: version 1, id 0, presence vector version 2 of no byte.
        part_t back;
        load(back, fresh_root + "01000000 01000000 00000000 02000000 00000000");
        EXPECT_TRUE(back.read_required) << class_name;
        part_t held;
        // The counterpart to the empty image: a part with one cell is stored and loaded again, and
        // the flag has to stay clear. A loader that set the flag on each load would pass the first
        // check and fail this one.
        held.set_cell(0, 1);
        part_t full;
        load(full, store(held));
        EXPECT_FALSE(full.read_required) << class_name;
    };
    check(DT5_DeviceSettings{}, "DT5_DeviceSettings");
    check(DT7_DeviceSettings{}, "DT7_DeviceSettings");
    check(DALIDT8_DeviceSettings{}, "DALIDT8_DeviceSettings");
}

// The switching part's feature bits (IEC 62386-208 QUERY FEATURES: bit 0
// load error can be queried, 3 thresholds adjustable, 4 error hold-off time
// adjustable, 6 reference measurement, 7 physical selection) and presence.
TEST(ExtensionSettings, Dt7FeatureBitsAndPresence)
{
    DT7_DeviceSettings dt7;
    EXPECT_FALSE(dt7.has_features());
    EXPECT_EQ(dt7.get_features(), 0) << "a cell never read reads 0";
    EXPECT_FALSE(dt7.are_thresholds_adjustable());
    EXPECT_FALSE(dt7.has_any_parameter());
    // The first five rows set one feature bit each and expect exactly one answer to be true, which
    // ties each question to its bit. 0x26 sets bits 1, 2 and 5, to which none of the five
    // questions belongs, and 0xFF turns on all five.
    const struct {
        uint8_t features;
        bool load_error, thresholds, hold_off, reference, selection;
    } cases[] = {
        {0x01, true, false, false, false, false}, {0x08, false, true, false, false, false},
        {0x10, false, false, true, false, false}, {0x40, false, false, false, true, false},
        {0x80, false, false, false, false, true},  {0x26, false, false, false, false, false},
        {0xFF, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.features));
        // The same object serves all the rows, so each call must replace the former byte. If the
        // bits were merged, the 0x01 of the first row would still answer in the second.
        dt7.set_features(c.features);
        EXPECT_EQ(dt7.supports_load_error_query(), c.load_error);
        EXPECT_EQ(dt7.are_thresholds_adjustable(), c.thresholds);
        EXPECT_EQ(dt7.is_hold_off_time_adjustable(), c.hold_off);
        EXPECT_EQ(dt7.supports_reference_measurement(), c.reference);
        EXPECT_EQ(dt7.supports_physical_selection(), c.selection);
    }
    EXPECT_TRUE(dt7.has_any_parameter());
    dt7.clear_features();
    EXPECT_FALSE(dt7.has_features());
    EXPECT_FALSE(dt7.supports_physical_selection());
    // The thresholds count as known when the four cells are present together: three are not
    // enough, the fourth completes them, and clearing one undoes the answer without touching the
    // others.
    dt7.set_upswon_threshold(1);
    dt7.set_upswoff_threshold(2);
    dt7.set_dnswon_threshold(3);
    EXPECT_FALSE(dt7.has_thresholds());
    dt7.set_dnswoff_threshold(4);
    EXPECT_TRUE(dt7.has_thresholds());
    dt7.clear_dnswon_threshold();
    EXPECT_FALSE(dt7.has_dnswon_threshold());
    EXPECT_FALSE(dt7.has_thresholds());
    EXPECT_TRUE(dt7.has_dnswoff_threshold());
}

// The converter part's six cells by name (IEC 62386-206): a cell never read
// reads 0 and is not present; clear drops the presence only; the output
// range follows bit 0 of the converter status.
TEST(ExtensionSettings, Dt5CellsByName)
{
    DT5_DeviceSettings dt5;
    // One row per cell with its four accessors. The lambdas hold a reference to the part, so it
    // has to be declared before the table and to live as long as the table is used.
    const struct {
        size_t cell;
        std::function<bool()> has;
        std::function<uint8_t()> get;
        std::function<void(uint8_t)> set;
        std::function<void()> clear;
    } cells[] = {
        {0, [&] { return dt5.has_dimming_curve(); }, [&] { return dt5.get_dimming_curve(); },
         [&](uint8_t v) { dt5.set_dimming_curve(v); }, [&] { dt5.clear_dimming_curve(); }},
        {1, [&] { return dt5.has_output_level(); }, [&] { return dt5.get_output_level(); },
         [&](uint8_t v) { dt5.set_output_level(v); }, [&] { dt5.clear_output_level(); }},
        {2, [&] { return dt5.has_converter_features(); }, [&] { return dt5.get_converter_features(); },
         [&](uint8_t v) { dt5.set_converter_features(v); }, [&] { dt5.clear_converter_features(); }},
        {3, [&] { return dt5.has_failure_status(); }, [&] { return dt5.get_failure_status(); },
         [&](uint8_t v) { dt5.set_failure_status(v); }, [&] { dt5.clear_failure_status(); }},
        {4, [&] { return dt5.has_converter_status(); }, [&] { return dt5.get_converter_status(); },
         [&](uint8_t v) { dt5.set_converter_status(v); }, [&] { dt5.clear_converter_status(); }},
        {5, [&] { return dt5.has_physical_minimum(); }, [&] { return dt5.get_physical_minimum(); },
         [&](uint8_t v) { dt5.set_physical_minimum(v); }, [&] { dt5.clear_physical_minimum(); }},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.cell);
        EXPECT_FALSE(c.has());
        EXPECT_EQ(c.get(), 0);
        // Cell c is given the value 0x40 + c and is then read back by its index. A named setter
        // that was bound to a neighbouring cell would leave this one absent. Each row clears its
        // cell at the end, so the next row starts from an empty part again.
        c.set(static_cast<uint8_t>(0x40 + c.cell));
        EXPECT_TRUE(c.has());
        EXPECT_EQ(dt5.get_cell(c.cell), optional_byte(static_cast<uint8_t>(0x40 + c.cell)));
        c.clear();
        EXPECT_FALSE(c.has());
    }
    // The loop has cleared the converter status. Without that byte neither output range is
    // reported, so the two questions are not opposites of each other.
    EXPECT_FALSE(dt5.is_output_range_0_10v());
    EXPECT_FALSE(dt5.is_output_range_1_10v());
    dt5.select_output_range_0_10v();
    EXPECT_EQ(dt5.get_converter_status(), 1) << "an absent status becomes 1";
    EXPECT_TRUE(dt5.is_output_range_0_10v());
    // 0x83 is 1000 0011 in binary. Choosing 1-10 V clears bit 0 and gives 0x82, and the other
    // status bits must come through unchanged.
    dt5.set_converter_status(0x83);
    dt5.select_output_range_1_10v();
    EXPECT_EQ(dt5.get_converter_status(), 0x82) << "only bit 0 changes";
    EXPECT_TRUE(dt5.is_output_range_1_10v());
    EXPECT_FALSE(dt5.is_output_range_selectable());
    // Whether the range can be selected is bit 0 of the features cell. The loop left that cell
    // absent, which answers no, and storing 0x01 turns the answer to yes.
    dt5.set_converter_features(0x01);
    EXPECT_TRUE(dt5.is_output_range_selectable());
}

// A run's piece that is no hex byte stores 0 in the switching part's cell.
TEST(ExtensionSettings, Dt7XmlPieceThatIsNoHexByteStoresZero)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("dev-type");
    // The qualified call goes past the part's own override and writes the root's elements alone.
    // Id and cells are then added by hand, because the part's export would not produce a piece
    // that is no hex byte.
    DT7_DeviceSettings().BaseDeviceSettings::export_xml(node);
    node.append_attribute("id") = "0";
    pugi::xml_node data = node.append_child("data");
    data.append_attribute("offset") = "0";
    // The four pieces go to cells 0 to 3 by their position. The unreadable second one still uses
    // up its place, so 1E lands in cell 2 and not in cell 1.
    data.text() = "0A,ZZ,1E,28";
    DT7_DeviceSettings back;
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.get_cell(0), optional_byte(0x0A));
    EXPECT_EQ(back.get_cell(1), optional_byte(0)) << "ZZ";
    EXPECT_EQ(back.get_cell(2), optional_byte(0x1E));
    EXPECT_EQ(back.get_cell(3), optional_byte(0x28));
    EXPECT_FALSE(back.get_cell(4).has_value());
}

// The switching part's element is its image alone: id, one "data" per run
// of present cells, one attribute per present cell. Such an element reads
// without the root's "validity"; one an earlier build wrote with it still
// reads, its validity included.
TEST(ExtensionSettings, Dt7ElementIsItsImageAlone)
{
    DT7_DeviceSettings dt7;
    // The gap at cell 4 splits the present cells into two runs, 0 to 3 and 5, so that both the run
    // count and the attribute count below have something to show.
    for (size_t cell : {0u, 1u, 2u, 3u, 5u}) dt7.set_cell(cell, static_cast<uint8_t>(0x10 + cell));
    pugi::xml_document out;
    pugi::xml_node exported = out.append_child("dev-type");
    dt7.export_xml(exported);
    EXPECT_FALSE(exported.child("validity"));
    size_t runs = 0, attributes = 0;
    // The comparison is added as 0 or 1, which counts the children named "data" and passes over
    // elements of other names.
    for (pugi::xml_node c = exported.first_child(); c; c = c.next_sibling()) runs += std::string_view(c.name()) == "data";
    for (pugi::xml_attribute a = exported.first_attribute(); a; a = a.next_attribute()) ++attributes;
    EXPECT_EQ(runs, 2u);
    EXPECT_EQ(attributes, 6u) << "id and five named cells";

    struct file_case {
        const char* xml;
        bool read;
        optional_byte cell0, cell5;
        bool validity_bit9;
    };
    // In the first row the run says 0A for cell 0, but the attribute says 20, and the named value
    // wins. The second row carries a validity of 0002, whose second byte sets bit 9. The third has
    // id 4, which is not this part's image, so the import fails.
    const file_case cases[] = {
        {"<dev-type n='7' id='0' upswon_threshold='20'><data offset='0'>0A,0B,0C,0D</data>"
         "<data offset='5'>08</data></dev-type>",
         true, 20, 8, false},
        {"<dev-type n='7' id='0'><validity version='2'>0002</validity><data offset='0'>0A,0B,0C,0D</data>"
         "</dev-type>",
         true, 0x0A, std::nullopt, true},
        {"<dev-type n='7' id='4'><data offset='0'>0A</data></dev-type>", false, std::nullopt, 0x33, false},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        DT7_DeviceSettings back;
        // This cell shows what the import does with values held before. The accepted files replace
        // it, by 8 or by absence where the file has no cell 5, while the refused file leaves the
        // 0x33 standing.
        back.set_cell(DT7_DeviceSettings::features, 0x33);
        EXPECT_EQ(back.import_xml(doc.first_child()), c.read);
        EXPECT_EQ(back.get_cell(0), c.cell0);
        EXPECT_EQ(back.get_cell(DT7_DeviceSettings::features), c.cell5);
        EXPECT_EQ(back.validity.test(9), c.validity_bit9);
    }
}

TEST(ExtensionSettings, XmlOfDt7AndDt8)
{
    DT7_DeviceSettings dt7;
    dt7.set_upswon_threshold(200);
    dt7.set_features(0x08);
    pugi::xml_document doc;
    dt7.export_xml(doc.append_child("dev-type"));
    const pugi::xml_node exported = doc.first_child();
    // The same cell is written twice in two notations: decimal in the attribute that bears its
    // name, 200, and hexadecimal in the run, C8. A reader of such a file must not mix the two up.
    EXPECT_STREQ(exported.attribute("upswon_threshold").value(), "200");
    EXPECT_STREQ(exported.attribute("features").value(), "8");
    EXPECT_FALSE(exported.attribute("gear_type"));
    EXPECT_STREQ(exported.attribute("id").value(), "0");
    EXPECT_STREQ(exported.find_child_by_attribute("data", "offset", "0").text().get(), "C8");
    EXPECT_STREQ(exported.find_child_by_attribute("data", "offset", "5").text().get(), "08");
    DT7_DeviceSettings back;
    back.set_gear_type(3);
    ASSERT_TRUE(back.import_xml(doc.first_child()));
    EXPECT_EQ(back.get_upswon_threshold(), optional_byte(200));
    EXPECT_TRUE(back.has_threshold_feature());
    EXPECT_FALSE(back.get_cell(DT7_DeviceSettings::gear_type).has_value()) << "the file's image replaces the cells";

    // A file of the earlier builds' form (one element per cell, no "id") is
    // read as well: an element that is no byte is passed over.
    pugi::xml_document earlier;
    pugi::xml_node old_type = earlier.append_child("device-settings").append_child("dt-parameters").append_child("dev-type");
    old_type.append_attribute("n") = 7;
    // Builds the earlier form by hand: the root's elements, then one child element per cell with a
    // decimal value. There is no "id" attribute, and it is by this that the import has to
    // recognise the form.
    DT7_DeviceSettings().BaseDeviceSettings::export_xml(old_type);
    old_type.append_child("upswon_threshold").text() = "150";
    old_type.append_child("dnswon_threshold").text() = "40";
    // 300 does not fit into a byte, so the features cell must come out absent and not as the 44
    // that cutting it to eight bits would give.
    old_type.append_child("features").text() = "300";
    // The process id in the name keeps two test processes running at the same time from writing to
    // the same file. The file can be deleted straight after loading, since pugixml then holds the
    // document in memory.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("dt7_earlier_" + std::to_string(::getpid()) + ".xml");
    ASSERT_TRUE(earlier.save_file(file.c_str()));
    pugi::xml_document from_file;
    ASSERT_TRUE(from_file.load_file(file.c_str()));
    std::filesystem::remove(file);
    DT7_DeviceSettings from_earlier;
    from_earlier.set_gear_type(3);
    ASSERT_TRUE(from_earlier.import_xml(from_file.child("device-settings").child("dt-parameters").child("dev-type")));
    EXPECT_EQ(from_earlier.get_upswon_threshold(), optional_byte(150));
    EXPECT_EQ(from_earlier.get_dnswon_threshold(), optional_byte(40));
    EXPECT_FALSE(from_earlier.get_cell(DT7_DeviceSettings::features).has_value());
    // Here the two forms differ: the earlier one sets the cells it names and leaves the rest, so
    // gear type 3 stays, while the form with an image, tested above, replaced the cells and
    // dropped it.
    EXPECT_EQ(from_earlier.get_cell(DT7_DeviceSettings::gear_type), optional_byte(3));

    DALIDT8_DeviceSettings dt8;
    // A two-byte limit and a scene's colour are set, so the round trip covers a word at the start
    // of the image as well as the separate type and value cells of a scene. Just one of the Tc
    // limits is known, hence the final check that they are not complete.
    dt8.set_tc_physical_coolest(153);
    dt8.set_scene_colour_type(2, 0x20);
    dt8.set_scene_colour_word(2, 250);
    pugi::xml_document d8;
    dt8.export_xml(d8.append_child("dev-type"));
    DALIDT8_DeviceSettings back8;
    ASSERT_TRUE(back8.import_xml(d8.first_child()));
    EXPECT_EQ(back8, dt8);
    EXPECT_EQ(back8.get_tc_physical_coolest(), 153);
    EXPECT_EQ(back8.get_scene_colour_word(2), 250);
    EXPECT_FALSE(back8.has_all_tc_limits());
}

// Assigning a DT5 part takes its six cells, absent ones too, and nothing of
// the root's part; another class is refused.
TEST(ExtensionSettings, Dt5AssignTakesTheSixCellsOnly)
{
    DT5_DeviceSettings source;
    source.set_dimming_curve(1);
    source.set_physical_minimum(40);
    // Flags and a validity bit are set on the source so that they would be seen if the assignment
    // carried them over. The target in turn holds a cell that the source lacks, and a time stamp,
    // to show what is replaced and what is kept.
    source.read_required = true;
    source.pending_write = true;
    source.validity.set(3);
    DT5_DeviceSettings target;
    target.set_converter_features(0x07);
    target.time_stamp = 1234;
    ASSERT_TRUE(target.assign(source));
    EXPECT_EQ(target.get_cell(0), optional_byte(1));
    EXPECT_EQ(target.get_cell(5), optional_byte(40));
    EXPECT_FALSE(target.has_converter_features()) << "an absent cell of the source is absent after";
    EXPECT_FALSE(target.read_required);
    EXPECT_FALSE(target.pending_write);
    EXPECT_FALSE(target.validity.test(3));
    EXPECT_EQ(target.time_stamp, 1234);
    DT7_DeviceSettings other;
    EXPECT_FALSE(target.assign(other));
    EXPECT_EQ(target.get_cell(0), optional_byte(1));
}

// The switching part's assign takes the source's image, its id and the
// eight cells, and nothing of the source's root part: the target keeps its
// validity, time stamp and flags, which its network-file record carries.
TEST(ExtensionSettings, Dt7AssignTakesTheImageOnly)
{
    DT7_DeviceSettings source;
    source.parameters.id = 3;
    source.set_upswon_threshold(200);
    source.set_features(0x08);
    source.pending_write = true;
    source.time_stamp = 99;
    source.validity.set(4);
    DT7_DeviceSettings target;
    target.set_gear_type(2);
    target.time_stamp = 1234;
    // The target's own flag is set while the source's is clear, the reverse of the pending-write
    // flag. Each side thus holds one flag that the other does not, and the target has to come out
    // with its own two.
    target.read_required = true;
    ASSERT_TRUE(target.assign(source));
    EXPECT_EQ(target.parameters.id, 3u);
    EXPECT_EQ(target.get_upswon_threshold(), optional_byte(200));
    EXPECT_EQ(target.get_cell(DT7_DeviceSettings::features), optional_byte(0x08));
    EXPECT_FALSE(target.has_gear_type()) << "an absent cell of the source is absent after";
    EXPECT_EQ(target.time_stamp, 1234);
    EXPECT_TRUE(target.read_required);
    EXPECT_FALSE(target.pending_write);
    EXPECT_FALSE(target.validity.test(4));
    EXPECT_FALSE(target.assign(DT5_DeviceSettings{}));
    EXPECT_EQ(target.get_upswon_threshold(), optional_byte(200));
}

TEST(ExtensionSettings, CellOperations)
{
    // The first argument fills the top two of the 24 bits. The value is cut to its width and then
    // placed at the left end of the other 22. So 0x1FF in 8 bits becomes 0xFF, 0xFF << 14 is
    // 0x3FC000, and with 2 << 22 added the result is 0xBFC000.
    EXPECT_EQ(pack_22bit_value(2, 8, 0x1FF), (std::array<uint8_t, 3>{0xBF, 0xC0, 0x00}));
    // A selector of 4 does not fit into two bits. The result is three zero bytes, not a packed
    // value with the selector cut off, which would be 01 40 00.
    EXPECT_EQ(pack_22bit_value(4, 8, 5), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(pack_22bit_value(1, 22, 1), (std::array<uint8_t, 3>{0x40, 0x00, 0x01}));

    DALI2MemoryBank bank(2);
    // The date is a count of days with the time as its fraction: day 45356 is 5 March 2024, and
    // the fraction adds 10:20:30. Six cells from 15 on take year without century, month, day,
    // hour, minute and second.
    set_date_time_cells(bank, 45356.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0);
    EXPECT_EQ(bank.get_cells(15, 6), (std::vector<uint8_t>{24, 3, 5, 10, 20, 30}));
    // With the last argument false the date is marked as unset: the six cells are stored as 255,
    // whatever date was passed.
    set_date_time_cells(bank, 45356.0, false);
    EXPECT_EQ(bank.get_cells(15, 6), std::vector<uint8_t>(6, 255));

    // A location gives bank, cell and count. Cell 0xFF is not a readable byte, so the read falls
    // back to 7, and the write below must have no effect either. The write to cell 9 does take,
    // and its neighbour 10 still gives the fallback.
    EXPECT_EQ(read_location(bank, {2, 0xFF, 1}, 7).second, 7);
    set_location_byte(bank, {2, 0xFF, 1}, 1);
    set_location_byte(bank, {2, 9, 1}, 1);
    EXPECT_EQ(read_location(bank, {2, 9, 1}, 7).second, 1);
    EXPECT_EQ(read_location(bank, {2, 10, 1}, 7).second, 7);

    DALIDataArray<120> image;
    image.cells[119] = 1;
    // Asking about a range that runs past the image is allowed and answers false, here for cells
    // 119 and 120. Invalidating such a range, 118 to 120, throws instead, so the two kinds of call
    // must not be treated alike.
    EXPECT_TRUE(has_cells(image, 119, 1));
    EXPECT_FALSE(has_cells(image, 119, 2));
    EXPECT_THROW(invalidate_cells(image, 118, 3), std::out_of_range);

    BaseDALI2DeviceSettings s;
    // The two numbers are added to find the cell: 998 + 1 is cell 999, the last of the parameters.
    // 999 + 1 would be cell 1000, and that write is dropped without an exception. Invalidating
    // four cells from 997 reaches the same cell 1000 and throws.
    set_parameter_cell(s, 998, 1, 5);
    set_parameter_cell(s, 999, 1, 5);
    EXPECT_TRUE(has_parameter(s, 998, 1));
    EXPECT_FALSE(has_parameter(s, 999, 1));
    EXPECT_FALSE(has_parameter_u16(s, 999));
    EXPECT_THROW(invalidate_parameter_u32(s, 997), std::out_of_range);

    // Of the four bytes two fit, 01 into cell 998 and 02 into cell 999, and the others are
    // dropped. Reading back takes the cells past the end as 0 and gives 0x0201.
    s.set_parameter_u32(998, 0x04030201);
    EXPECT_EQ(s.get_parameter_u32(998), 0x0201u);
    EXPECT_FALSE(has_parameter(s, 997, 0));

    // The cells a write of a location must send: those the edit changed.
    DALI2MemoryBank device(3), edited(3);
    // Cells 4 to 7 cover the four situations: equal on both sides, absent in the edit against a 0
    // on the device, absent on the device against a value, and absent on both.
    device.cells[4] = 1;
    device.cells[5] = 0;
    edited.cells[4] = 1;
    edited.cells[6] = 7;
    // Two rules meet here. Where the device holds a byte, a cell is listed if the edit differs,
    // with an absent edited cell counting as 0. Where the device holds none, the cell is listed in
    // any case, since nothing shows that the device has the value already.
    const std::vector<bank_location> changed = device.changed_location_cells(edited, {3, 4, 4});
    // Cell 5 is absent in the edit (0) and 0 on the device; cell 7 is absent in both.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].cell, 6);
    EXPECT_EQ(changed[1].cell, 7);
    // Against itself only the cells the device does not hold remain.
    EXPECT_EQ(device.changed_location_cells(device, {3, 0xFF, 1}).size(), 253u);
    // Six cells from 250 would end at cell 255, one past the last cell, 254.
    EXPECT_THROW(device.changed_location_cells(edited, {3, 250, 6}), std::out_of_range);

    validity_flags<settings_validity_bits> v;
    // The mask 0x0F sets bits 0 to 3, and clearing 0x05 takes away 0 and 2. What is left is 0x0A,
    // so a test for 0x0B fails on bit 0. An empty mask asks for nothing and is therefore met.
    v.set_bits_from_mask(0x0F);
    clear_validity_from_mask(v, 0x05);
    EXPECT_EQ(v.get_set_bit_indices(), (std::vector<unsigned>{1, 3}));
    EXPECT_TRUE(v.test_all(0x0A));
    EXPECT_FALSE(v.test_all(0x0B));
    EXPECT_TRUE(v.test_all(0));
}

// ---- DALI-2 gear ----

TEST(Dali2GearSettings, BuiltFromDali1Settings)
{
    BaseClass0_DeviceSettings old;
    old.set_groups(0x8001);
    old.max_level = 240;
    old.fade_time = 4;
    old.validity.set(BaseClass0_DeviceSettings::max_level_bit);
    old.validity.set(BaseClass0_DeviceSettings::fade_time_bit);
    BaseDALI2Gear_DeviceSettings s(old);
    // The sixteen DALI-1 groups widen to a 32-bit mask stored low byte first: 0x8001 becomes 01 80
    // and two zero bytes. Cells 46 to 49 have a mask of their own, which starts out present and 0.
    EXPECT_EQ(s.parameters_to_bytes(0, 4), (std::vector<uint8_t>{0x01, 0x80, 0, 0}));
    EXPECT_EQ(s.parameters_to_bytes(46, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(s.has_parameters(46, 4));
    EXPECT_EQ(s.parameters.cells[7], optional_byte(240));
    // Cell 8 is the fade byte. The fade time was valid, but the rate was not, and half a byte is
    // not stored. The maximum level in cell 7 needed no second value and did come over.
    EXPECT_FALSE(s.parameters.cells[8].has_value());
    EXPECT_FALSE(s.parameters.cells[6].has_value());

    // Each set_groups first moves the mask in force into cells 46 to 49. After the second call the
    // current mask is 0xB and the one before it, 0xA, is still on record, which the import below
    // relies on.
    s.set_groups(0xA);
    s.set_groups(0xB);
    EXPECT_EQ(s.parameters_to_bytes(0, 4), (std::vector<uint8_t>{0x0B, 0, 0, 0}));
    EXPECT_EQ(s.parameters_to_bytes(46, 4), (std::vector<uint8_t>{0x0A, 0, 0, 0}));
}

// The 0-10 V output gear's assign is the gear base's: any DALI-2 gear
// source gives its cells and banks; a settings object of no DALI-2 gear
// leaves the target as it was.
TEST(Dali2GearSettings, TheZeroToTenVoltAssignTakesAnyDali2GearSource)
{
    // The source is of a different DALI-2 gear class than the target and brings a parameter and a
    // bank that the target lacks. Getting bank 2 on a non-constant object creates it, so the
    // target's own bank is expected to appear through the assignment alone.
    DALI2_RM_DeviceSettings relay;
    relay.set_parameter(7, 200);
    relay.get_memory_bank(2).cells[6] = optional_byte(25);
    DALI2_0_10V_DeviceSettings target;
    ASSERT_TRUE(target.assign(relay));
    EXPECT_EQ(target.get_parameter(7), 200);
    ASSERT_TRUE(target.has_bank(2));
    EXPECT_EQ(target.get_memory_bank(2)[6], optional_byte(25));

    BaseClass0_DeviceSettings dali1;
    EXPECT_FALSE(target.assign(dali1));
    EXPECT_EQ(target.get_parameter(7), 200);
}

TEST(Dali2GearSettings, RecordWithBanksAndExtensions)
{
    BaseDALI2Gear_DeviceSettings s;
    auto dt5 = std::make_shared<DT5_DeviceSettings>();
    dt5->set_cell(0, 0x11);
    s.extensions[5] = dt5;
    // A device type may be listed without a part. The null pointer has to be written without being
    // followed, and it shows how the record marks such an entry.
    s.extensions[8] = nullptr;
    // The part's version word 1, then its image.
    const std::string dt5_bytes = fresh_root + "01000000 01000000 00000000 02000000 01000000 01 11";
    // After version 3 come the bank count 0 and the entry count 2. Entry 05 is followed by the
    // marker 0201FAFF and the converter's record, entry 08 by four zero bytes that stand for no
    // part. On loading, the empty entry is dropped, which leaves one extension.
    EXPECT_EQ(store(s), to_hex(hex(fresh_root + empty_dali2 + "03000000 00000000 02000000 05 0201FAFF " +
                                   dt5_bytes + " 08 00000000")));
    BaseDALI2Gear_DeviceSettings back = reloaded(s);
    ASSERT_EQ(back.extensions.size(), 1u);
    ASSERT_TRUE(back.extension<DT5_DeviceSettings>());
    EXPECT_EQ(*back.extension<DT5_DeviceSettings>(), *dt5);

    // Banks and all three extensions travel; copies do not share extensions.
    s.extensions.erase(8);
    // Bank 2 and bank 7 get cells so that the record has to carry more than one bank, and the
    // location given to set_u8 repeats the number of the bank that is written to.
    s.get_memory_bank(2).set_u8({2, 3, 1}, 0x42);
    s.get_memory_bank(7).set_u8({7, 0, 1}, 0x10);
    auto dt8 = std::make_shared<DALIDT8_DeviceSettings>();
    dt8->set_tc_coolest(153);
    s.extensions[8] = dt8;
    // Each part holds a cell: one that loads back empty is marked to be read.
    auto dt7 = std::make_shared<DT7_DeviceSettings>();
    dt7->set_switch_status(1);
    s.extensions[7] = dt7;
    s.set_groups(0x30);
    back = reloaded(s);
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.extension<DALIDT8_DeviceSettings>()->get_tc_coolest(), 153);
    BaseDALI2Gear_DeviceSettings copy(s);
    // The parts are held by shared pointers, so a plain copy of the map would let an edit in the
    // copy change the original. Different addresses and equal contents together show that the
    // parts were cloned.
    EXPECT_NE(copy.extensions[8].get(), s.extensions[8].get());
    EXPECT_EQ(copy, s);

    // Version 2: one DT8 record after the banks.
    BaseDALI2Gear_DeviceSettings v2;
    // This record has no list of device types: behind the bank count 0 comes the word 1 and then
    // the colour part itself, in the form without a version word. Its presence byte 01 and value
    // 99 must arrive in cell 0.
    load(v2, fresh_root + empty_dali2 + "02000000 00000000 01000000 " + fresh_root +
                 "01000000 00000000 02000000 01000000 01 99");
    ASSERT_TRUE(v2.extension<DALIDT8_DeviceSettings>());
    EXPECT_EQ(v2.extension<DALIDT8_DeviceSettings>()->get_cell(0), optional_byte(0x99));

    // An unknown device type behind the marker, or a newer record.
    BaseDALI2Gear_DeviceSettings bad = s;
    // Device type 6 has no part class here that could read what follows the marker, so the length
    // of the data is unknown and the load has to stop. It does so with the newer-version text. The
    // filled object must equal its former state afterwards, so both failures leave the target
    // unchanged.
    expect_newer_version(bad, fresh_root + empty_dali2 + "03000000 00000000 01000000 06 0201FAFF");
    expect_newer_version(bad, fresh_root + empty_dali2 + "04000000");
    EXPECT_EQ(bad, s);
}

TEST(Dali2GearSettings, BankAccess)
{
    BaseDALI2Gear_DeviceSettings s;
    // The constant view and the object itself behave differently: through the view a bank that was
    // not read is an error, while the non-constant call creates it. Code that just wants to look
    // should therefore use the view or the copying call.
    const BaseDALI2Gear_DeviceSettings& view = s;
    try {
        view.get_memory_bank(2);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DALI bank not read");
    }
    // 255 is refused on the non-constant object too, which would otherwise create the bank asked
    // for. The copying call reports the same number with false instead of an exception.
    EXPECT_THROW(s.get_memory_bank(255), std::runtime_error);
    DALI2MemoryBank copy;
    // The copying call does not create the bank: it returns false now, and true once the
    // non-constant call on the next line has made bank 2.
    EXPECT_FALSE(s.get_memory_bank_copy(2, copy));
    EXPECT_EQ(s.get_memory_bank(2).bank_number(), 2);
    EXPECT_TRUE(s.has_bank(2));
    EXPECT_TRUE(s.get_memory_bank_copy(2, copy));
    EXPECT_EQ(copy.bank_number(), 2);
    // Bank 0 has a member of its own and is there from the start, so the constant view returns it
    // without a read and without a throw.
    EXPECT_EQ(&view.get_memory_bank(0), s.bank0.get());
    EXPECT_FALSE(s.get_memory_bank_copy(255, copy));
}

// The settings file of a gear with bank 2 and colour settings, written and
// read back.
TEST(Dali2GearSettings, XmlRoundTripWithBank2AndDt8)
{
    BaseDALI2Gear_DeviceSettings s;
    s.set_groups(0x0102);
    for (unsigned n = 0; n < 16; ++n) s.parameters.cells[30 + n] = static_cast<uint8_t>(n * 10);
    s.parameters.cells[8] = 0x47;
    s.parameters.cells[9] = 200;
    // The reference is used until the comparison near the middle of the test, after extensions
    // have been added and the settings exported. The bank object must not be replaced in between.
    DALI2MemoryBank& bank2 = s.get_memory_bank(2);
    bank2.cells[0] = 1;
    bank2.cells[1] = 160;
    // Cells 0 to 2 and 10 to 11 leave a gap, which gives two runs in the file. A 0 in cell 11 is a
    // known value and must be written as "00", unlike an absent cell, which just ends the run.
    bank2.cells[2] = 255;
    bank2.cells[10] = 5;
    bank2.cells[11] = 0;
    auto dt8 = std::make_shared<DALIDT8_DeviceSettings>();
    dt8->set_colour_type_features(0x02);
    dt8->set_tc_physical_warmest(370);
    dt8->set_scene_colour_type(1, 0x20);
    dt8->set_scene_colour_word(1, 300);
    s.extensions[8] = dt8;
    // A converter part without a single cell has nothing to say in a file, so it gets no element.
    // That is why one "dev-type" is counted below although two extensions are set.
    s.extensions[5] = std::make_shared<DT5_DeviceSettings>();

    pugi::xml_document doc;
    pugi::xml_node device = doc.append_child("device");
    pugi::xml_node settings = device.append_child("device-settings");
    // The DALI-2 export removes these two elements instead of filling them as the DALI-1 export
    // does, since groups and scenes travel with the raw parameter cells.
    settings.append_child("groups").text().set("00000102");
    settings.append_child("scenes");
    s.export_xml(settings);
    EXPECT_FALSE(settings.child("groups"));
    EXPECT_FALSE(settings.child("scenes"));
    std::ostringstream text;
    // The document goes out as text and is parsed again, so the test covers what a real file would
    // hold and not just the nodes in memory.
    doc.save(text, "\t");

    pugi::xml_document read;
    ASSERT_TRUE(read.load_string(text.str().c_str()));
    const pugi::xml_node in = read.child("device").child("device-settings");
    const pugi::xml_node bank_element = find_bank_element(in.child("dali-memory-banks"), 2);
    ASSERT_TRUE(bank_element);
    EXPECT_EQ(std::string(bank_element.first_child().text().get()), "01,A0,FF");
    EXPECT_EQ(std::string(bank_element.last_child().text().get()), "05,00");
    DALI2MemoryBank bank_back(2);
    ASSERT_TRUE(load_from_xml(bank_element, bank_back));
    EXPECT_EQ(bank_back.cells, bank2.cells);

    const pugi::xml_node dev_types = in.child("dt-parameters");
    ASSERT_TRUE(dev_types);
    EXPECT_EQ(std::distance(dev_types.children("dev-type").begin(), dev_types.children("dev-type").end()), 1);
    const pugi::xml_node dev8 = dev_types.child("dev-type");
    EXPECT_EQ(std::string(dev8.attribute("n").value()), "8");
    DALIDT8_DeviceSettings dt8_back;
    ASSERT_TRUE(dt8_back.import_xml(dev8));
    EXPECT_EQ(dt8_back, *dt8);

    // Every section chosen: the gear's parameters come back as written.
    BaseDALI2Gear_DeviceSettings target;
    // The import takes the parameters of the sections that are selected. The list is fetched,
    // marked and set back, because the settings decide which sections there are.
    std::vector<parameter_section> chosen = target.get_parameter_sections();
    for (auto& section : chosen) section.selected = true;
    target.set_parameter_sections(chosen);
    ASSERT_TRUE(target.import_xml(in));
    uint32_t mask = 0;
    ASSERT_TRUE(target.get_groups(mask));
    EXPECT_EQ(mask, 0x0102u);
    EXPECT_EQ(target.parameters_to_bytes(30, 16), s.parameters_to_bytes(30, 16));
    EXPECT_EQ(target.parameters.cells[8], optional_byte(0x47));
    EXPECT_EQ(target.parameters.cells[9], optional_byte(200));
}

TEST(Dali2GearSettings, SectionedImport)
{
    const auto file = [](const char* extra) {
        return std::string("<device-settings><validity version='2'></validity>") + extra +
               "<device-parameters><raw id='0'><data offset='8'>7A,10</data></raw></device-parameters>"
               "</device-settings>";
    };
    struct row {
        std::vector<int32_t> sections;
        optional_byte before;
        optional_byte after;
    };
    // The file's fade byte is 7A: section 5 is the time in the high nibble and section 6 the rate
    // in the low one. Over a held 23, section 5 alone gives 73, section 6 alone 2A, both together
    // 7A, and none leaves 23.
    const row rows[] = {
        {{5}, 0x23, 0x73},
        {{6}, 0x23, 0x2A},
        {{5, 6}, 0x23, 0x7A},
        {{5, 6}, std::nullopt, 0x7A},
        // No nibble of the device's is known: nothing invented.
        {{5}, std::nullopt, std::nullopt},
        {{}, 0x23, 0x23},
    };
    for (const row& r : rows) {
        BaseDALI2Gear_DeviceSettings s;
        s.parameters.cells[8] = r.before;
        std::vector<parameter_section> chosen;
        for (int32_t id : r.sections) chosen.push_back({id, L"", true});
        s.set_parameter_sections(chosen);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(file("").c_str()));
        ASSERT_TRUE(s.import_xml(doc.first_child()));
        EXPECT_EQ(s.parameters.cells[8], r.after) << r.sections.size();
    }

    // The device part stored the file's groups already; without section 0
    // they go back to what the settings held.
    BaseDALI2Gear_DeviceSettings s;
    // The second call moves 0x11 into the cells of the previous mask, and no section is chosen
    // here. The import has to end with 0x11 in force again and not with the 0x99 that file and
    // settings agree on.
    s.set_groups(0x11);
    s.set_groups(0x99);  // what the device part of the import did
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(file("<groups>00000099</groups>").c_str()));
    ASSERT_TRUE(s.import_xml(doc.first_child()));
    uint32_t mask = 0;
    ASSERT_TRUE(s.get_groups(mask));
    EXPECT_EQ(mask, 0x11u);

    // A raw image of another id fails and changes nothing.
    pugi::xml_document wrong;
    ASSERT_TRUE(wrong.load_string("<device-settings><validity version='2'/><device-parameters><raw id='1'/>"
                                  "</device-parameters></device-settings>"));
    BaseDALI2Gear_DeviceSettings before = s;
    EXPECT_FALSE(s.import_xml(wrong.first_child()));
    EXPECT_EQ(s, before);
}

TEST(Dali2GearSettings, DeviceListRecord)
{
    BaseDALI2Gear_DeviceSettings s;
    // The parameters can hold 32 groups, but the list shows sixteen: 0x10003 appears as 0x0003.
    s.set_groups(0x10003);
    s.parameters.cells[8] = 0x75;
    // Scene levels start at cell 30, so 33 is scene 3. Scenes 1 and 2 stay unset, and the row
    // shows such a level as 255, which on its own cannot be told from a stored 255.
    s.parameters.cells[30] = 10;
    s.parameters.cells[33] = 40;
    auto dt7 = std::make_shared<DT7_DeviceSettings>();
    dt7->set_upswon_threshold(100);
    dt7->set_hold_off_time(9);
    s.extensions[7] = dt7;
    auto dt8 = std::make_shared<DALIDT8_DeviceSettings>();
    // 0x82 sets bit 1 for Tc, and the top three bits give 0x82 >> 5 = 4 channels.
    dt8->set_colour_type_features(0x82);  // Tc and four channels
    dt8->set_scene_colour_type(0, 0x20);
    dt8->set_scene_colour_word(0, 250);
    dt8->set_cell(DALIDT8_DeviceSettings::power_on_colour_type, 0x80);
    // All six value bytes are filled although the features name four channels. The row is expected
    // to show the six of them, so the channel count does not shorten this field.
    for (unsigned i = 0; i < 6; ++i) dt8->set_cell(DALIDT8_DeviceSettings::power_on_colour_value + i, uint8_t(i + 1));
    dt8->set_tc_warmest(400);
    s.extensions[8] = dt8;

    CommonCSVData* made = nullptr;
    ASSERT_TRUE(s.make_csv_data(made, 0));
    std::unique_ptr<CommonCSVData> record(made);
    const std::vector<std::string> cols = columns_of(row_of(*record));
    ASSERT_EQ(cols.size(), 271u);
    // Column positions: field ids up to 40 are their own column numbers - 1
    // (the row label is not a column here); later ids shift by the skipped
    // ids 41 and 46 and the widths of the multi-value fields.
    const auto column_of = [](int32_t id) {
        size_t col = 0;
        // Walks the fields in row order and adds their widths until the wanted one is reached: 16
        // columns for the scene levels, 112 for the scene colours (16 scenes of one type and six
        // values), 7 for a single colour slot. An id that is not in the list yields the total
        // width. A change in the row layout has to be repeated here.
        for (int32_t c : DALIGearsData::columns()) {
            if (c == id) return col;
            col += c == 33 ? 16 : c == 101 ? 6 : c == 102 ? 24 : c == 103 ? 112 : (c == 104 || c == 105) ? 7 : 1;
        }
        return col;
    };
    EXPECT_EQ(cols[column_of(32)], "0x0003");
    EXPECT_EQ(cols[column_of(30)], "7.5");
    EXPECT_EQ(cols[column_of(33)], "10");
    EXPECT_EQ(cols[column_of(33) + 3], "40");
    EXPECT_EQ(cols[column_of(33) + 1], "255");
    EXPECT_EQ(cols[column_of(81)], "100");
    EXPECT_EQ(cols[column_of(85)], "9");
    EXPECT_EQ(cols[column_of(82)], "");
    EXPECT_EQ(cols[column_of(93)], "400");
    // The row does not print the type byte itself but a small number: 0x20 appears as 1 here, and
    // 0x80 as 3 in field 104. A Tc value fills the first value column and leaves the next one
    // empty.
    EXPECT_EQ(cols[column_of(103)], "1");
    EXPECT_EQ(cols[column_of(103) + 1], "250");
    EXPECT_EQ(cols[column_of(103) + 2], "");
    EXPECT_EQ(cols[column_of(103) + 7], "255");  // scene 1: the preset
    EXPECT_EQ(cols[column_of(103) + 8], "65535");
    EXPECT_EQ(cols[column_of(104)], "3");
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(cols[column_of(104) + 1 + i], std::to_string(i + 1));
    // No part of field 105 was set and its column is empty. The scene fields differ in this, as an
    // unset scene prints 255 and 65535.
    EXPECT_EQ(cols[column_of(105)], "");
}

}  // namespace

TEST(ExtensionSettings, ColourTypeFeaturesGiveTypesSizesAndThePreferredType)
{
    struct features_case {
        std::optional<uint8_t> features;
        uint8_t preferred;
        int primaries;
        size_t rgbwaf_size;
        size_t primary_size;
        bool xy;
        bool tc;
    };
    // The byte is read in pieces: bit 0 xy, bit 1 Tc, bits 2 to 4 the number of primaries, bits 5
    // to 7 the number of channels. 0x0D is 0000 1101, so xy and 3 primaries of two bytes each, 6
    // in all. Where two types are offered, xy comes before the primaries and Tc before RGBWAF.
    // 0xFF means that there is no type to prefer.
    const features_case cases[] = {
        {std::nullopt, 0xFF, 0, 0, 0, false, false},
        {uint8_t{0x62}, 0x20, 0, 3, 0, false, true},   // Tc, 3 RGBWAF channels
        {uint8_t{0x0D}, 0x10, 3, 0, 6, true, false},   // xy, 3 primaries
        {uint8_t{0x80}, 0x80, 0, 4, 0, false, false},  // 4 RGBWAF channels
        {uint8_t{0x04}, 0x40, 1, 0, 2, false, false},  // one primary
        {uint8_t{0x00}, 0xFF, 0, 0, 0, false, false},
    };
    for (const features_case& c : cases) {
        DALIDT8_DeviceSettings dt8;
        if (c.features) dt8.set_colour_type_features(*c.features);
        // Stands in for an absent features byte in the failure messages, where -1 cannot be
        // mistaken for a real value.
        const int f = c.features ? *c.features : -1;
        EXPECT_EQ(dt8.get_preferred_colour_type(), c.preferred) << f;
        EXPECT_EQ(dt8.primary_count(), c.primaries) << f;
        EXPECT_EQ(dt8.colour_value_size(0x80), c.rgbwaf_size) << f;
        EXPECT_EQ(dt8.colour_value_size(0x40), c.primary_size) << f;
        // The sizes for xy and Tc are fixed, two words and one word, and hold even for a gear that
        // does not offer the type. The sizes for RGBWAF and primaries depend on the features byte.
        EXPECT_EQ(dt8.colour_value_size(0x10), 4u);
        EXPECT_EQ(dt8.colour_value_size(0x20), 2u);
        EXPECT_EQ(dt8.colour_value_size(0xFF), 0u);
        EXPECT_EQ(dt8.supports_colour_type(0x10), c.xy) << f;
        EXPECT_EQ(dt8.supports_colour_type(0x20), c.tc) << f;
        EXPECT_FALSE(dt8.supports_colour_type(0x33));
    }
}

TEST(ExtensionSettings, ColourAndSwitchingPartsComeBackFromTheirXml)
{
    // Colour part: a run of present cells is one "data" element.
    DALIDT8_DeviceSettings dt8;
    // Cells 245 and 246 are neighbours and share one run, while cell 0 stands alone and gets an
    // element of its own.
    dt8.set_cell(245, 0x23);
    dt8.set_cell(246, 0x10);
    dt8.set_cell(0, 0x99);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("dev-type");
    dt8.export_xml(node);
    pugi::xml_node raw = node;
    pugi::xml_node run = raw.find_child_by_attribute("data", "offset", "245");
    ASSERT_TRUE(run);
    EXPECT_STREQ(run.text().get(), "23,10");
    // A run past the image is skipped, tokens past its last cell are dropped.
    pugi::xml_node beyond = raw.append_child("data");
    // The image ends at cell 264, so 265 is the first offset with no cell behind it. The element
    // must be skipped without failing the import, as the runs before it are still good.
    beyond.append_attribute("offset") = "265";
    beyond.text() = "01";
    pugi::xml_node tail = raw.append_child("data");
    tail.append_attribute("offset") = "263";
    // Three values from cell 263 on, with two cells left: 01 goes to 263, 02 to 264 and 03 is
    // dropped.
    tail.text() = "01,02,03";
    DALIDT8_DeviceSettings back;
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.get_cell(245), optional_byte(0x23));
    EXPECT_EQ(back.get_cell(246), optional_byte(0x10));
    EXPECT_EQ(back.get_cell(0), optional_byte(0x99));
    EXPECT_EQ(back.get_cell(263), optional_byte(0x01));
    EXPECT_EQ(back.get_cell(264), optional_byte(0x02));
    EXPECT_FALSE(back.get_cell(1).has_value());

    // Switching part: runs of present cells and each present cell by its
    // name; a named value that is no byte does not overwrite its cell.
    DT7_DeviceSettings dt7;
    for (size_t cell : {0u, 1u, 2u, 3u, 5u}) dt7.set_cell(cell, static_cast<uint8_t>(10 + cell));
    pugi::xml_document doc7;
    pugi::xml_node node7 = doc7.append_child("dev-type");
    dt7.export_xml(node7);
    EXPECT_STREQ(node7.find_child_by_attribute("data", "offset", "0").text().get(), "0A,0B,0C,0D");
    EXPECT_STREQ(node7.find_child_by_attribute("data", "offset", "5").text().get(), "0F");
    DT7_DeviceSettings back7;
    ASSERT_TRUE(back7.import_xml(node7));
    for (size_t cell = 0; cell < 8; ++cell) EXPECT_EQ(back7.get_cell(cell), dt7.get_cell(cell)) << cell;

    struct attribute_case {
        const char* value;
        optional_byte cell0;
    };
    // The run in the same element gives cell 0 as 0A. The four attribute values that are no byte,
    // "300", "-1", "x" and the empty text, leave that 10 in place. 255 and 0 are the ends of the
    // valid range, and 0 must count as a value and not as a missing one.
    const attribute_case attributes[] = {{"300", 10}, {"-1", 10}, {"x", 10}, {"", 10}, {"255", 255}, {"0", 0}};
    for (const attribute_case& c : attributes) {
        node7.attribute(DT7_DeviceSettings::xml_keys[0]).set_value(c.value);
        DT7_DeviceSettings ranged;
        ASSERT_TRUE(ranged.import_xml(node7)) << c.value;
        EXPECT_EQ(ranged.get_cell(0), c.cell0) << c.value;
        EXPECT_EQ(ranged.get_cell(2), optional_byte(12));
        EXPECT_FALSE(ranged.get_cell(4).has_value()) << "a cell the file lacks is not made up";
    }
    // Puts the valid value back, because the node is used for further imports below.
    node7.attribute(DT7_DeviceSettings::xml_keys[0]).set_value("10");

    // A run past the image is skipped, tokens past its last cell are dropped.
    pugi::xml_node past = node7.append_child("data");
    past.append_attribute("offset") = "8";
    past.text() = "01";
    pugi::xml_node tail7 = node7.append_child("data");
    tail7.append_attribute("offset") = "6";
    // From cell 6 on two of the three values fit, into cells 6 and 7, the last of this image.
    tail7.text() = "21,22,23";
    DT7_DeviceSettings runs;
    ASSERT_TRUE(runs.import_xml(node7));
    EXPECT_EQ(runs.get_cell(6), optional_byte(0x21));
    EXPECT_EQ(runs.get_cell(7), optional_byte(0x22));

    // Another image's id: refused, nothing changed.
    node7.attribute("id").set_value("3");
    // The cell set beforehand makes sure that a refused import neither clears the part nor takes
    // over a first few cells before it notices the id.
    DT7_DeviceSettings foreign;
    foreign.set_cell(4, 99);
    EXPECT_FALSE(foreign.import_xml(node7));
    EXPECT_EQ(foreign.get_cell(4), optional_byte(99));
    EXPECT_FALSE(foreign.get_cell(0).has_value());
}

// The colour part's record: the version word, and records of earlier
// builds without it still load; an image that loads empty must be read.
TEST(ExtensionSettings, Dt8RecordOfThisAndEarlierBuilds)
{
    DALIDT8_DeviceSettings dt8;
    // Cell 245 is bit 5 of byte 30, since 30 * 8 + 5 = 245. The presence vector is therefore 31
    // bytes long, 0x1F: thirty zero bytes, then 20, and 62 as the one value.
    dt8.set_cell(245, 0x62);
    const std::string image = "01000000 00000000 02000000 1F000000" + std::string(60, '0') + "20 62";
    EXPECT_EQ(store(dt8), to_hex(hex(fresh_root + "01000000 " + image)));
    for (const std::string& record : {fresh_root + "01000000 " + image, fresh_root + image}) {
        DALIDT8_DeviceSettings back;
        CArchive ar(hex(record));
        back.Serialize(ar);
        EXPECT_EQ(ar.remaining(), 0u);
        EXPECT_EQ(back.get_cell(245), optional_byte(0x62));
        EXPECT_FALSE(back.is_read_required());
    }
    DALIDT8_DeviceSettings empty;
    // The part is filled and its flag cleared before the load, so both the lost cells and the set
    // flag have to come from the empty record and not from the state of a fresh object.
    empty.set_cell(245, 0x62);
    empty.clear_read_required();
    CArchive ar(hex(fresh_root + "01000000 01000000 00000000 02000000 00000000"));
    empty.Serialize(ar);
    EXPECT_FALSE(empty.has_any_value());
    EXPECT_TRUE(empty.is_read_required());
    EXPECT_TRUE(empty.read_required) << "the flag itself, not only the missing features";

    // The image behind the version word is a valid empty one, which leaves the word 2 as the one
    // reason for refusing the record.
    CArchive newer(hex(fresh_root + "02000000 01000000 00000000 02000000 00000000"));
    DALIDT8_DeviceSettings refused;
    try {
        refused.Serialize(newer);
        ADD_FAILURE() << "version 2 taken";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
    }
}

// The colour part's XML: "id" and the "data" runs in the element given,
// nothing of the root; a foreign id refused; a piece that is no hex byte 0.
TEST(ExtensionSettings, Dt8XmlLayout)
{
    // Two neighbouring cells and a distant one, so the element should get exactly two runs. The
    // count of children also shows that no validity element of the root slipped in.
    DALIDT8_DeviceSettings dt8;
    dt8.set_cell(0, 0x99);
    dt8.set_cell(1, 0x01);
    dt8.set_cell(245, 0x23);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("dev-type");
    dt8.export_xml(node);
    EXPECT_STREQ(node.attribute("id").value(), "0");
    EXPECT_EQ(std::distance(node.children().begin(), node.children().end()), 2) << "two runs and nothing else";
    EXPECT_STREQ(node.find_child_by_attribute("data", "offset", "0").text().get(), "99,01");
    EXPECT_STREQ(node.find_child_by_attribute("data", "offset", "245").text().get(), "23");

    // The two refused rows have a foreign id and no id at all. In the accepted ones a bad piece
    // keeps its place as 0: "1FF", the empty piece and "-1" fill cells 11 to 13, so 0A still
    // reaches cell 14. Lower-case digits are read too. A bad offset costs its own element and
    // leaves the next one to be read.
    const struct {
        const char* xml;
        bool taken;
        std::vector<std::pair<int, int>> cells;  // -1: absent
    } cases[] = {
        {"<dev-type id='1'><data offset='0'>05</data></dev-type>", false, {{0, 0x77}}},
        {"<dev-type><data offset='0'>05</data></dev-type>", false, {{0, 0x77}}},
        {"<dev-type id='0'><data offset='264'>zz,01</data></dev-type>", true, {{264, 0}, {0, -1}}},
        {"<dev-type id='0'><data offset='10'>01,1FF,,-1,0A</data></dev-type>", true,
         {{10, 1}, {11, 0}, {12, 0}, {13, 0}, {14, 0x0A}, {15, -1}}},
        {"<dev-type id='0'><data offset='265'>01</data><data offset='3'>0b</data></dev-type>", true, {{3, 0x0B}}},
        // An offset that is not a decimal number passes its element over.
        {"<dev-type id='0'><data offset='abc'>05</data><data offset='7'>06</data></dev-type>", true,
         {{0, -1}, {7, 6}}},
        {"<dev-type id='0'><data offset='0x10'>05</data></dev-type>", true, {{16, -1}, {0, -1}}},
        {"<dev-type id='0'><data offset='12x'>05</data></dev-type>", true, {{12, -1}, {0, -1}}},
        {"<dev-type id='0'><data offset='-1'>05</data></dev-type>", true, {{0, -1}}},
    };
    for (const auto& c : cases) {
        pugi::xml_document in;
        ASSERT_TRUE(in.load_string(c.xml));
        DALIDT8_DeviceSettings s;
        // This value is absent from the files, so it tells the outcomes apart: it stays after a
        // refused import and is gone after an accepted one, even if that stored no cell at all.
        s.set_cell(0, 0x77);
        EXPECT_EQ(s.import_xml(in.first_child()), c.taken) << c.xml;
        for (const auto& [cell, value] : c.cells)
            EXPECT_EQ(s.get_cell(static_cast<size_t>(cell)),
                      value < 0 ? optional_byte() : optional_byte(static_cast<uint8_t>(value)))
                << c.xml << " cell " << cell;
    }

    // An export of earlier builds: the root's part and the image in "raw".
    pugi::xml_document earlier;
    pugi::xml_node old_form = earlier.append_child("dev-type");
    DALIDT8_DeviceSettings().BaseDeviceSettings::export_xml(old_form);
    // In this form the id stands on the "raw" child and the element itself has none. The import
    // has to look there before it treats a missing id as a reason to refuse.
    pugi::xml_node raw = old_form.append_child("raw");
    raw.append_attribute("id") = "0";
    pugi::xml_node data = raw.append_child("data");
    data.append_attribute("offset") = "245";
    data.text() = "62";
    DALIDT8_DeviceSettings from_earlier;
    ASSERT_TRUE(from_earlier.import_xml(old_form));
    EXPECT_EQ(from_earlier.get_cell(245), optional_byte(0x62));
}

// The colour slots: scene, power-on and system-failure accessors, the
// capabilities of an unread or a given features byte, and the value size
// that decides whether a slot is complete.
// The image operations of the colour part, their bounds and its two copies.
TEST(ExtensionSettings, Dt8ImageOperationsAndCopies)
{
    DALIDT8_DeviceSettings s;
    EXPECT_FALSE(s.has_any_parameter());
    s.set_colour_type_features(0x62);
    EXPECT_TRUE(s.has_any_parameter());
    EXPECT_EQ(s.colour_value_size(0x80), 3u);
    DALIDT8_DeviceSettings p;
    p.set_colour_type_features(0x0D);
    EXPECT_EQ(p.colour_value_size(0x40), 6u);

    auto& image = s.parameters;
    std::array<uint8_t, 12> out{};
    // A colour value takes twelve cells, and from 254 they would reach cell 265. The last possible
    // start is 253, which the next lines fill at both ends to show that the twelfth byte is read
    // as well.
    EXPECT_THROW(image.get_value12(out, 254), std::runtime_error);
    image.set(253, 0x11);
    image.set(264, 0x22);
    image.get_value12(out, 253);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0) << "absent cell 254 reads 0";
    EXPECT_EQ(out[11], 0x22);
    // The scenes' values begin at cell 25 with twelve cells for each, so scene 2 starts at 25 + 24
    // = 49.
    image.set(25 + 12 * 2, 0x33);
    image.get_value12_at(out, 25, 2);
    EXPECT_EQ(out[0], 0x33);
    // Index 20 would start at 25 + 240 = 265, past the image. This call checks the bounds of the
    // image and not the number of scenes: indexes 16 to 19 still lie inside it.
    EXPECT_THROW(image.get_value12_at(out, 25, 20), std::runtime_error);

    // Five bytes at cell 262: three stored, two dropped.
    const uint8_t five[] = {1, 2, 3, 4, 5};
    image.set_bytes(five, 5, 262);
    EXPECT_EQ(image.get_bytes(262, 5), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(image.get_u16(262), 0x0201);
    // Without a fallback argument the same bounds apply: the high byte would be cell 265.
    EXPECT_THROW(image.get_u16(264), std::runtime_error);
    image.clear_cells(262, 2);
    EXPECT_EQ(image.get_bytes(261, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_FALSE(s.get_cell(262).has_value());
    // Clearing outside the image raises std::out_of_range, while reading raises
    // std::runtime_error. Neither type derives from the other, so a handler for one does not catch
    // both.
    EXPECT_THROW(image.clear_cells(265, 1), std::out_of_range);

    s.set_read_required();
    // Both copies take the image. They differ in the root's part, and the flag set just before
    // makes that visible, since the features cell is present and would by itself say that no read
    // is needed.
    const DALIDT8_DeviceSettings all = DALIDT8_DeviceSettings::copy_all(s);
    const DALIDT8_DeviceSettings image_only = DALIDT8_DeviceSettings::copy_image_only(s);
    EXPECT_TRUE(all.is_read_required()) << "the root's part is copied";
    EXPECT_FALSE(image_only.is_read_required()) << "a fresh root's part";
    EXPECT_TRUE(image_only.parameters.equals(s.parameters));
    EXPECT_TRUE(all.parameters.equals(s.parameters));
    DALIDT8_DeviceSettings other = image_only;
    // Equality of two images covers the id and which cells are present, not just the bytes. The id
    // is put back before the second check so that the cleared cell is the one difference left.
    other.parameters.id = 1;
    EXPECT_FALSE(other.parameters.equals(s.parameters)) << "another id";
    other.parameters.id = s.parameters.id;
    other.clear_colour_type_features();
    EXPECT_FALSE(other.parameters.equals(s.parameters)) << "another presence";
}

// A scene number outside the 16 scenes is refused with the image's bounds
// error; scene 15 is the last one.
TEST(ExtensionSettings, Dt8SceneOutsideTheTableThrowsTheBoundsError)
{
    DALIDT8_DeviceSettings s;
    s.set_scene_rgb(15, 1, 2, 3);
    EXPECT_EQ(s.get_scene_colour_type(15), 0x80);
    EXPECT_EQ(s.get_cell(9 + 15), optional_byte(0x80));
    DALIDT8_DeviceSettings::colour_value out{};
    s.get_scene_colour_value(out, 15);
    EXPECT_EQ(out[0], 1);
    // Runs one accessor with a scene number and accepts nothing but the image's own error text.
    // The last handler turns an exception of another type into a failure that names the scene, so
    // that the loop goes on.
    const auto expect_bounds = [](auto&& call, unsigned scene) {
        try {
            call(scene);
            ADD_FAILURE() << "scene " << scene << " did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "parameters_container: access outside bounds!") << scene;
        } catch (...) {
            ADD_FAILURE() << "scene " << scene << " threw something else";
        }
    };
    // The image bounds alone would not stop these numbers. Scene 16's type would be cell 9 + 16 =
    // 25, a value cell of scene 0, and its value would start at 217, where the power-on colour is
    // kept. Scene 19 ends exactly at cell 264, and 20 is the first whose value leaves the image.
    for (unsigned scene : {16u, 19u, 20u, 25u}) {
        expect_bounds([&](unsigned n) { (void)s.get_scene_colour_type(n); }, scene);
        expect_bounds([&](unsigned n) { s.get_scene_colour_value(out, n); }, scene);
        expect_bounds([&](unsigned n) { s.set_scene_tc(n, 250); }, scene);
    }
    // Cell 217 holds the power-on type, and it is the first value cell that a Tc write to scene 16
    // would have hit.
    EXPECT_FALSE(s.has_power_on_colour_type()) << "a refused scene writes nothing";
}

TEST(ExtensionSettings, Dt8ColourSlots)
{
    DALIDT8_DeviceSettings fresh;
    EXPECT_TRUE(fresh.is_read_required());
    EXPECT_FALSE(fresh.supports_tc());
    EXPECT_FALSE(fresh.supports_xy());
    EXPECT_EQ(fresh.rgbwaf_channel_count(), 0);
    EXPECT_EQ(fresh.primary_count(), 0);
    EXPECT_EQ(fresh.get_preferred_colour_type(), 0xFF);

    // set_scene_waf(3, 10, 20, 30) on an empty image: type cell 12 = 0x80,
    // value cells 61..72 all present, 64..66 the three bytes, the others 0.
    DALIDT8_DeviceSettings s;
    s.set_scene_waf(3, 10, 20, 30);
    EXPECT_EQ(s.get_cell(12), optional_byte(0x80));
    for (size_t c = 61; c <= 72; ++c) {
        const uint8_t expected = c == 64 ? 10 : c == 65 ? 20 : c == 66 ? 30 : 0;
        EXPECT_EQ(s.get_cell(c), optional_byte(expected)) << c;
    }
    EXPECT_FALSE(s.get_cell(60).has_value());
    EXPECT_FALSE(s.get_cell(73).has_value());
    // The packed form has the first colour in its lowest byte. The three bytes lie at offsets 3 to
    // 5 of the slot, behind those for red, green and blue.
    EXPECT_EQ(s.get_scene_waf(3), 10u | 20u << 8 | 30u << 16);

    // reset_scene_colour(0, 0x20) keeps bytes 2..11 and masks bytes 0..1.
    for (size_t c = 25; c <= 36; ++c) s.set_cell(c, static_cast<uint8_t>(c));
    // Cells 25 to 36 hold their own numbers, so each one that survives can be recognised. A Tc
    // value is two bytes long, so just 25 and 26 are set to FF, and the scene's type goes into
    // cell 9.
    s.reset_scene_colour(0, 0x20);
    EXPECT_EQ(s.get_cell(9), optional_byte(0x20));
    EXPECT_EQ(s.get_cell(25), optional_byte(0xFF));
    EXPECT_EQ(s.get_cell(26), optional_byte(0xFF));
    for (size_t c = 27; c <= 36; ++c) EXPECT_EQ(s.get_cell(c), optional_byte(static_cast<uint8_t>(c))) << c;

    // set_scene_tc keeps the other bytes; the power-on Tc is written anew.
    s.set_scene_tc(0, 0x0199);
    // The word 0x0199 is stored low byte first, 99 and then 01.
    EXPECT_EQ(s.get_cell(25), optional_byte(0x99));
    EXPECT_EQ(s.get_cell(26), optional_byte(0x01));
    EXPECT_EQ(s.get_cell(27), optional_byte(27));
    // The slot is filled with fives to make old content visible. The scene setter leaves the bytes
    // behind its word alone, while this one rewrites the slot: cell 220 is present afterwards but
    // no longer 5.
    for (size_t c = 218; c <= 229; ++c) s.set_cell(c, 5);
    s.set_power_on_tc(250);
    EXPECT_EQ(s.get_cell(217), optional_byte(0x20));
    EXPECT_EQ(s.get_cell(218), optional_byte(250));
    EXPECT_EQ(s.get_cell(219), optional_byte(0));
    EXPECT_TRUE(s.get_cell(220).has_value());
    EXPECT_NE(s.get_cell(220), optional_byte(5)) << "the power-on Tc writes its value anew";
    EXPECT_EQ(s.get_power_on_colour_word(), 250);

    // The system-failure slot: xy anew, RGB keeps the rest.
    s.set_system_failure_xy(0x1234, 0x5678);
    // The system-failure slot has its type in cell 230 and its value from 231 on: x in 231 and
    // 232, y in 233 and 234.
    EXPECT_EQ(s.get_cell(230), optional_byte(0x10));
    EXPECT_EQ(s.get_system_failure_x(), 0x1234);
    EXPECT_EQ(s.get_system_failure_y(), 0x5678);
    // Three bytes go to cells 231 to 233. Cell 234 is not among them and still has 0x56, the high
    // byte of the earlier y, although the type is now RGBWAF. The leftover has no meaning of its
    // own.
    s.set_system_failure_rgb_packed(0x030201);
    EXPECT_EQ(s.get_cell(230), optional_byte(0x80));
    EXPECT_EQ(s.get_cell(231), optional_byte(1));
    EXPECT_EQ(s.get_cell(233), optional_byte(3));
    EXPECT_EQ(s.get_cell(234), optional_byte(0x56)) << "byte 3 kept";
    // For RGBWAF the reset masks six bytes, one for each possible channel, and does not depend on
    // the features byte, which this object does not have.
    s.reset_system_failure_colour(0x80);
    for (size_t c = 231; c <= 236; ++c) EXPECT_EQ(s.get_cell(c), optional_byte(0xFF)) << c;

    s.clear_all_scene_colours();
    // Types are in cells 9 to 24 and values in 25 to 216, as 25 + 16 * 12 = 217. The range ends
    // right before the power-on type, which must survive.
    for (size_t c = 9; c <= 216; ++c) EXPECT_FALSE(s.get_cell(c).has_value()) << c;
    EXPECT_TRUE(s.has_power_on_colour_type());

    // Features 0x62 (Tc, three RGBWAF channels) and 0x0D (xy, three
    // primaries): the value size decides whether the actual colour is whole.
    const struct {
        uint8_t features, preferred, type;
        unsigned supported;
        size_t size;
    } features[] = {{0x62, 0x20, 0x80, 2, 3}, {0x0D, 0x10, 0x40, 2, 6}};
    for (const auto& f : features) {
        // The value counts as whole when as many cells are present as the type needs: three for
        // 0x80 with features 0x62, six for 0x40 with 0x0D. The scene is first filled one cell
        // short, 85 and 86 in the first case, and the last cell then tips the answer.
        DALIDT8_DeviceSettings d;
        d.set_colour_type_features(f.features);
        EXPECT_EQ(d.get_preferred_colour_type(), f.preferred) << int(f.features);
        EXPECT_EQ(d.get_supported_colour_type_count(), f.supported) << int(f.features);
        EXPECT_EQ(d.colour_value_size(f.type), f.size) << int(f.features);
        d.set_actual_colour_type(f.type);
        for (size_t c = 0; c < f.size; ++c) d.set_cell(247 + c, 1);
        EXPECT_TRUE(d.has_actual_colour_value()) << int(f.features);
        d.set_scene_colour_type(5, f.type);
        for (size_t c = 0; c + 1 < f.size; ++c) d.set_cell(25 + 12 * 5 + c, 1);
        EXPECT_FALSE(d.has_scene_colour_value(5)) << int(f.features);
        d.set_cell(25 + 12 * 5 + f.size - 1, 1);
        EXPECT_TRUE(d.has_scene_colour_value(5)) << int(f.features);
    }
}

TEST(DT6Vor2EzirSettings, ImportTakesTheFilesPresentCellsOfBank2AndTheTableWhenChosen)
{
    // The exporting gear: shared mode, no cold-white address, a further
    // byte, and a table.
    DT6_Vor2Ezir_DeviceSettings exported;
    // Bank 2 gets cells 3, 5, 6, 7, 8 and 10. Cell 4 is left out on purpose: the import must not
    // treat its absence as a value. Bank 3 holds the table in cells 3 to 66, each with its own
    // number.
    exported.set_valid_flags(1);
    DALI2MemoryBank& out2 = exported.get_memory_bank(2);
    out2[3] = 0x01;
    out2[5] = 0x85;
    out2[6] = 0x87;
    out2[7] = 0x42;
    out2[8] = 0x07;
    out2[10] = 0x06;
    DALI2MemoryBank& out3 = exported.get_memory_bank(3);
    for (unsigned c = 3; c <= 66; ++c) out3[c] = static_cast<uint8_t>(c);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    exported.export_xml(node);
    node.append_child("device").append_attribute("type") = 415;

    const auto target = [] {
        // Builds a fresh target for each import. Its cells differ from the file's wherever both
        // have one, and cell 4 is held here but not in the file, so taken, kept and cleared cells
        // can be told apart.
        auto t = std::make_unique<DT6_Vor2Ezir_DeviceSettings>();
        DALI2MemoryBank& b2 = t->get_memory_bank(2);
        b2[3] = 0x80;
        b2[4] = 0x83;
        b2[8] = 0x01;
        b2[10] = 0x00;
        return t;
    };
    const auto choose = [](DT6_Vor2Ezir_DeviceSettings& s, bool table) {
        // Changes the choice for the table section alone and leaves the others as the settings
        // propose them. The bank 2 cells in the checks below therefore arrive without being chosen
        // by the test.
        std::vector<parameter_section> sections = s.get_parameter_sections();
        for (parameter_section& p : sections)
            p.selected = p.id == DT6_Vor2Ezir_DeviceSettings::dim_to_warm_table_section ? table : p.selected;
        s.set_parameter_sections(sections);
    };

    auto device = std::make_shared<CDALIDevice>();
    {
        // The scope names the device whose settings are being imported and ends with this block.
        // While it lives, import_xml works for this class; the same call after the block returns
        // false and leaves cell 3 at 0x80.
        settings_import_scope scope(device);
        auto s = target();
        choose(*s, true);
        ASSERT_TRUE(s->import_xml(node));
        const DALI2MemoryBank& b2 = s->get_memory_bank(2);
        EXPECT_EQ(b2[3], optional_byte(0x01));
        EXPECT_EQ(b2[4], optional_byte(0x83)) << "a cell the file lacks stays as it was";
        EXPECT_EQ(b2[5], optional_byte(0x85));
        EXPECT_EQ(b2[6], optional_byte(0x87)) << "cells 3 to 7 all travel";
        EXPECT_EQ(b2[7], optional_byte(0x42));
        EXPECT_EQ(b2[8], optional_byte(0x01)) << "the further settings are not taken";
        EXPECT_EQ(b2[10], optional_byte(0x00));
        ASSERT_TRUE(s->has_bank(3));
        EXPECT_EQ(s->get_memory_bank(3)[66], optional_byte(66));

        auto without_table = target();
        choose(*without_table, false);
        ASSERT_TRUE(without_table->import_xml(node));
        // An unselected table does not even create the bank, so a later check with has_bank does
        // not see an empty one.
        EXPECT_FALSE(without_table->has_bank(3));
    }
    // Outside an import of a device's settings nothing is taken.
    auto outside = target();
    EXPECT_FALSE(outside->import_xml(node));
    EXPECT_EQ(outside->get_memory_bank(2)[3], optional_byte(0x80));

    // No device is being imported at this point, and the list ends with 3, 4 and 24. With a device
    // that has feature 97 in scope it ends with 21, 22 and 23, as the next tests show.
    const std::vector<parameter_section> sections = DT6_Vor2Ezir_DeviceSettings().get_parameter_sections();
    std::vector<int32_t> ids;
    for (const parameter_section& p : sections) ids.push_back(p.id);
    EXPECT_EQ(std::vector<int32_t>(ids.end() - 3, ids.end()), (std::vector<int32_t>{3, 4, 24}));
}

// The ZERA socket: complete with groups, scenes, fade byte, power-on and
// system-failure levels; no device-list row; assigned only from its own class.
TEST(ZeraSocketSettings, CompletenessCsvAndAssign)
{
    ZeraDaliSocket_DeviceSettings s;
    // Takes pairs of first cell and count and stores a 1 in each cell of the range. The value does
    // not matter, because completeness asks just for presence.
    const auto fill = [&](std::initializer_list<std::pair<unsigned, unsigned>> ranges) {
        for (const auto& [first, count] : ranges)
            for (unsigned c = first; c < first + count; ++c) s.set_parameter(c, 1);
    };
    // Cells 0 to 3 are the groups, 30 to 45 the sixteen scenes, and 9 and 10 the two levels. Cell
    // 8, the fade byte, is held back as the last piece.
    fill({{0, 4}, {30, 16}, {9, 1}, {10, 1}});
    EXPECT_FALSE(s.is_complete()) << "the fade byte is missing";
    fill({{8, 1}});
    EXPECT_TRUE(s.is_complete());
    s.clear_parameter_cells_4(0);
    EXPECT_FALSE(s.is_complete()) << "the groups are missing";

    // The pointer starts out non-null on purpose and is not followed. It proves that the call sets
    // it to null when there is no row, so that a caller cannot end up deleting a leftover pointer.
    CommonCSVData* row = reinterpret_cast<CommonCSVData*>(&s);
    EXPECT_FALSE(s.make_csv_data(row, 0));
    EXPECT_EQ(row, nullptr);

    // A 0-10 V part is DALI-2 gear as well, yet the socket refuses it and keeps 12 in cell 6. The
    // 0-10 V class itself accepts other DALI-2 gear, so the two classes follow different rules.
    DALI2_0_10V_DeviceSettings other;
    other.set_parameter(6, 77);
    s.set_parameter(6, 12);
    EXPECT_FALSE(s.assign(other));
    EXPECT_EQ(s.get_parameter(6), 12);
    ZeraDaliSocket_DeviceSettings same;
    same.set_parameter(6, 40);
    EXPECT_TRUE(s.assign(same));
    EXPECT_EQ(s.get_parameter(6), 40);
    // The clone has to be of the socket's class. If it came from the base it would lose the
    // stricter assign and the missing list row.
    auto copy = same.clone();
    EXPECT_NE(dynamic_cast<ZeraDaliSocket_DeviceSettings*>(copy.get()), nullptr);
}

// Feature 97 gives the gear the device type (cell 10), reset behaviour
// (cell 9) and broadcast disable (cell 8): their sections are offered and
// their cells taken from a file only for a device being imported that has
// it, and only from a file of a device that had it.
TEST(DT6Vor2EzirSettings, FurtherSettingsOnlyBetweenDevicesWithFeature97)
{
    // Installs the two feature questions for the length of the test. They live in an object shared
    // by the whole process, so the destructor resets them. That also happens when an ASSERT leaves
    // the test early, and keeps later tests from seeing them.
    struct feature_scope {
        feature_scope()
        {
            settings_features().device_supports_feature = [](const CDALIDevice& d, int feature) {
                return feature == 97 && d.type == 415 && d.firmware >= 0x0105;
            };
            // The file's device is judged by a number that joins firmware and build. Firmware 105
            // with build 3 has to reach 0x010500 and firmware 104 has to stay below it, whereas
            // the device being imported is judged by its firmware version alone.
            settings_features().identity_supports_feature = [](const device_identity& id, int feature) {
                return feature == 97 && id.type == 415 && id.firmware_build >= 0x010500;
            };
        }
        ~feature_scope() { settings_features() = {}; }
    } features;

    DT6_Vor2Ezir_DeviceSettings exported;
    DALI2MemoryBank& out2 = exported.get_memory_bank(2);
    out2[3] = 0x01;
    out2[8] = 0x07;
    out2[10] = 0x08;  // no cell 9 in the file
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    exported.export_xml(node);
    pugi::xml_node device = node.append_child("device");
    device.append_child("type").text() = "415";
    pugi::xml_node production = device.append_child("properties").append_child("production-info");
    production.append_child("build").text() = "00000003";
    // The node is kept so that each case can write its own firmware into the same document.
    pugi::xml_node firmware = production.append_child("firmware");

    const auto device_of = [](uint16_t version) {
        auto d = std::make_shared<CDALIDevice>(415, 0, device_class::control_gear);
        d->firmware = version;
        // The version is stored together with its validity flag, which marks the firmware of this
        // device as known.
        d->set_valid(device_valid::firmware);
        return d;
    };
    struct feature_case {
        const char* name;
        const char* exported_firmware;
        uint16_t target_firmware;
        bool select;  // sections 21..23 chosen
        bool offered, taken;
    };
    const feature_case cases[] = {
        {"both have it", "00000105", 0x0105, true, true, true},
        {"both have it, sections not chosen", "00000105", 0x0105, false, true, false},
        {"the exporting device lacks it", "00000104", 0x0105, true, true, false},
        {"the device being imported lacks it", "00000105", 0x0104, true, false, false},
    };
    for (const feature_case& c : cases) {
        SCOPED_TRACE(c.name);
        firmware.text() = c.exported_firmware;
        // The scope has to be open before the sections are asked for, since the list depends on
        // the device being imported. Opened later, it would leave sections 21 to 23 out, and the
        // choice made below would find nothing to select.
        settings_import_scope scope(device_of(c.target_firmware));
        DT6_Vor2Ezir_DeviceSettings s;
        // The reference is read again after the import, so the import has to write into this bank
        // and not put another object in its place.
        DALI2MemoryBank& b2 = s.get_memory_bank(2);
        b2[8] = 0x00;
        b2[9] = 0x02;
        b2[10] = 0x00;
        std::vector<parameter_section> sections = s.get_parameter_sections();
        std::vector<int32_t> ids;
        for (parameter_section& p : sections) {
            ids.push_back(p.id);
            if (p.id >= 21 && p.id <= 23) p.selected = c.select;
        }
        const std::vector<int32_t> last(ids.end() - 3, ids.end());
        EXPECT_EQ(last == (std::vector<int32_t>{21, 22, 23}), c.offered);
        s.set_parameter_sections(sections);
        ASSERT_TRUE(s.import_xml(node));
        // Cell 3 arrives in all four cases, which shows that the import itself ran and that just
        // the further settings depend on the feature and on the choice.
        EXPECT_EQ(b2[3], optional_byte(0x01));
        EXPECT_EQ(b2[10], optional_byte(c.taken ? 0x08 : 0x00));
        EXPECT_EQ(b2[8], optional_byte(c.taken ? 0x07 : 0x00));
        EXPECT_EQ(b2[9], optional_byte(0x02)) << "a chosen cell the file lacks stays as it was";
    }
}

// A settings file holds the exporting device's element with the settings
// inside it ("device" > "device-settings"): the further settings come from
// such a file too, not only from a settings element with the device inside.
TEST(DT6Vor2EzirSettings, FurtherSettingsFromTheLayoutOfASettingsFile)
{
    struct feature_scope {
        feature_scope()
        {
            // These answers ignore the firmware, unlike those of the test before: this test is
            // about where the device element stands in the file.
            settings_features().device_supports_feature = [](const CDALIDevice& d, int feature) {
                return feature == 97 && d.type == 415;
            };
            settings_features().identity_supports_feature = [](const device_identity& id, int feature) {
                return feature == 97 && id.type == 415;
            };
        }
        ~feature_scope() { settings_features() = {}; }
    } features;

    DT6_Vor2Ezir_DeviceSettings exported;
    DALI2MemoryBank& out2 = exported.get_memory_bank(2);
    out2[8] = 0x07;
    out2[9] = 0x01;
    out2[10] = 0x08;
    pugi::xml_document doc;
    pugi::xml_node device = doc.append_child("device");
    device.append_child("type").text() = "415";
    device.append_child("class").text() = "0";
    pugi::xml_node production = device.append_child("properties").append_child("production-info");
    production.append_child("firmware").text() = "00000105";
    production.append_child("build").text() = "00000003";
    // The settings element is a child of the device element, so the import has to look upwards
    // from the node it is given to learn which device wrote the file.
    pugi::xml_node node = device.append_child("device-settings");
    exported.export_xml(node);

    settings_import_scope scope(std::make_shared<CDALIDevice>(415, 0, device_class::control_gear));
    DT6_Vor2Ezir_DeviceSettings s;
    std::vector<parameter_section> sections = s.get_parameter_sections();
    for (parameter_section& p : sections) p.selected = true;
    s.set_parameter_sections(sections);
    ASSERT_TRUE(s.import_xml(node));
    const DALI2MemoryBank& b2 = s.get_memory_bank(2);
    EXPECT_EQ(b2[8], optional_byte(0x07)) << "broadcast disable";
    EXPECT_EQ(b2[9], optional_byte(0x01)) << "reset behaviour";
    EXPECT_EQ(b2[10], optional_byte(0x08)) << "device type";
}

// A file without a bank 2 element (here only the table bank) leaves the
// further cells 8..10 as they are, even with their sections chosen between
// two devices that have the further settings: nothing in the file says 0.
TEST(DT6Vor2EzirSettings, FurtherSettingsStayWhenTheFileHasNoBank2)
{
    struct feature_scope {
        feature_scope()
        {
            settings_features().device_supports_feature = [](const CDALIDevice& d, int feature) {
                return feature == 97 && d.type == 415;
            };
            settings_features().identity_supports_feature = [](const device_identity& id, int feature) {
                return feature == 97 && id.type == 415;
            };
        }
        ~feature_scope() { settings_features() = {}; }
    } features;

    DT6_Vor2Ezir_DeviceSettings exported;
    exported.get_memory_bank(3)[3] = 0x20;
    pugi::xml_document doc;
    pugi::xml_node device = doc.append_child("device");
    device.append_child("type").text() = "415";
    device.append_child("class").text() = "0";
    pugi::xml_node production = device.append_child("properties").append_child("production-info");
    production.append_child("firmware").text() = "00000105";
    production.append_child("build").text() = "00000003";
    pugi::xml_node node = device.append_child("device-settings");
    exported.export_xml(node);
    // An XPath that starts with // searches from the root of the document, so this covers the
    // whole file and not just the settings element. Without this check the test would prove
    // nothing if the export began to write an empty bank.
    ASSERT_FALSE(node.select_node("//bank[@id='2']")) << "the file holds no bank 2";

    settings_import_scope scope(std::make_shared<CDALIDevice>(415, 0, device_class::control_gear));
    DT6_Vor2Ezir_DeviceSettings s;
    DALI2MemoryBank& b2 = s.get_memory_bank(2);
    b2[8] = 0x01;
    b2[9] = 0x02;
    b2[10] = 0x08;
    std::vector<parameter_section> sections = s.get_parameter_sections();
    int further = 0;
    for (parameter_section& p : sections) {
        p.selected = true;
        further += p.id >= 21 && p.id <= 23;
    }
    // If the sections were not offered, cells 8 to 10 would stay for a different reason and the
    // checks below would pass without testing anything.
    ASSERT_EQ(further, 3) << "the three further sections are offered";
    s.set_parameter_sections(sections);
    ASSERT_TRUE(s.import_xml(node));
    EXPECT_EQ(b2[8], optional_byte(0x01)) << "broadcast disable";
    EXPECT_EQ(b2[9], optional_byte(0x02)) << "reset behaviour";
    EXPECT_EQ(b2[10], optional_byte(0x08)) << "device type";
    EXPECT_EQ(s.get_memory_bank(3)[3], optional_byte(0x20)) << "the table is taken";
}

// The single-byte capability cells (RGBWAF control 8, gear features/status
// 243, colour status 244, colour type features 245, assigned colour of
// channel 0..5 at 259..264) and the actual-colour slot (type 246, value
// 247..258): an absent capability cell reads 0, a channel above 5 has none.
TEST(ExtensionSettings, Dt8CapabilityCellsAndTheActualColour)
{
    using d8 = DALIDT8_DeviceSettings;
    // The accessors are held as member pointers, so one loop can test four cells. The pointers fix
    // the signatures. The RGBWAF control cell has no clear call in this table, and the null
    // pointer there skips that step.
    struct cell_case {
        const char* name;
        size_t cell;
        bool (d8::*has)() const;
        uint8_t (d8::*get)() const;
        void (d8::*set)(uint8_t);
        void (d8::*clear)();
    };
    const cell_case cases[] = {
        {"RGBWAF control", 8, &d8::has_rgbwaf_control, &d8::get_rgbwaf_control, &d8::set_rgbwaf_control, nullptr},
        {"gear features/status", 243, &d8::has_gear_features_status, &d8::get_gear_features_status,
         &d8::set_gear_features_status, &d8::clear_gear_features_status},
        {"colour status", 244, &d8::has_colour_status, &d8::get_colour_status, &d8::set_colour_status,
         &d8::clear_colour_status},
        {"colour type features", 245, &d8::has_colour_type_features, &d8::get_colour_type_features,
         &d8::set_colour_type_features, &d8::clear_colour_type_features},
    };
    for (const cell_case& c : cases) {
        SCOPED_TRACE(c.name);
        d8 s;
        EXPECT_FALSE((s.*c.has)());
        EXPECT_EQ((s.*c.get)(), 0) << "absent reads 0";
        (s.*c.set)(0x5A);
        EXPECT_TRUE((s.*c.has)());
        EXPECT_EQ((s.*c.get)(), 0x5A);
        EXPECT_EQ(s.get_cell(c.cell), optional_byte(0x5A));
        EXPECT_FALSE(s.get_cell(c.cell + 1).has_value()) << "one cell only";
        if (c.clear) {
            (s.*c.clear)();
            EXPECT_FALSE(s.get_cell(c.cell).has_value());
        }
    }

    d8 s;
    // The loop goes one channel too far on purpose. Channel ch gets code 6 - ch, so channel 0
    // holds 6 and channel 5 holds 1. For channel 6 the setter does nothing, has answers false and
    // get gives 0, all without an exception.
    for (unsigned ch = 0; ch <= 6; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_FALSE(s.has_assigned_colour(ch));
        EXPECT_EQ(s.get_assigned_colour(ch), 0);
        s.set_assigned_colour(ch, static_cast<uint8_t>(6 - ch));
        EXPECT_EQ(s.has_assigned_colour(ch), ch <= 5);
        EXPECT_EQ(s.get_assigned_colour(ch), ch <= 5 ? 6 - ch : 0);
        if (ch <= 5) EXPECT_EQ(s.get_cell(259 + ch), optional_byte(static_cast<uint8_t>(6 - ch)));
    }
    // Channel 5 holds code 1 (red) .. channel 0 code 6; channel 6 is none and
    // changes nothing (cell 264 is the last).
    EXPECT_EQ(s.get_assigned_colours(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    s.clear_assigned_colour(0);
    s.clear_assigned_colour(6);
    EXPECT_FALSE(s.has_assigned_colour(0));
    // The mask goes by colour code and not by channel. Channel 0 held code 6, so clearing it
    // removes bit 5 and leaves codes 1 to 5, 0x1F; counted by channel it would be 0x3E. The list
    // checked above is likewise in the order of the codes, although the channels hold them in
    // reverse.
    EXPECT_EQ(s.get_assigned_colour_mask(), 0x1F);

    // The actual slot: typed setters store the type, clears mark absent.
    d8 a;
    // Cell 246 takes the type, and x and y follow as two words with the low byte first: 34 12 in
    // 247 and 248, 78 56 in 249 and 250.
    a.set_actual_xy(0x1234, 0x5678);
    EXPECT_EQ(a.get_cell(246), optional_byte(0x10));
    EXPECT_EQ(a.get_cell(247), optional_byte(0x34));
    EXPECT_EQ(a.get_cell(250), optional_byte(0x56));
    EXPECT_EQ(a.get_actual_x(), 0x1234);
    EXPECT_EQ(a.get_actual_y(), 0x5678);
    a.set_actual_y(0x0102);
    EXPECT_EQ(a.get_actual_x(), 0x1234) << "y alone keeps x";
    EXPECT_EQ(a.get_actual_y(), 0x0102);
    a.set_actual_tc(370);
    EXPECT_EQ(a.get_cell(246), optional_byte(0x20));
    EXPECT_EQ(a.get_actual_colour_word(), 370);
    // Cell 249 held 02, the low byte of the y set before. After the Tc write it must not, or an
    // old y would still stand behind a value of another type.
    EXPECT_NE(a.get_cell(249), optional_byte(0x02)) << "Tc writes the value anew";
    a.set_actual_rgb(10, 20, 30);
    // The packed value fills the three bytes behind red, green and blue, with 0x11 first. Both
    // setters keep the other half of the slot, so the two halves can be written in either order,
    // as the lines below do the other way round.
    a.set_actual_waf_packed(0x332211);
    EXPECT_EQ(a.get_cell(246), optional_byte(0x80));
    EXPECT_EQ(a.get_actual_colour_rgb(), 10u | 20u << 8 | 30u << 16);
    EXPECT_EQ(a.get_actual_waf(), 0x332211u);
    a.set_actual_waf(1, 2, 3);
    a.set_actual_rgb_packed(0x030201);
    d8::colour_value v{};
    a.get_actual_colour_value(v);
    EXPECT_EQ((std::vector<uint8_t>(v.begin(), v.begin() + 6)), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
    // Changing x turns the type to xy but rewrites just cells 247 and 248. Cell 249 still has the
    // 3 that was blue a moment ago and would now be read as the low byte of y.
    a.set_actual_x(7);
    EXPECT_EQ(a.get_cell(246), optional_byte(0x10));
    EXPECT_EQ(a.get_cell(247), optional_byte(7));
    EXPECT_EQ(a.get_cell(249), optional_byte(3)) << "x alone keeps the other bytes";
    // Clearing the value makes its twelve cells absent and leaves the type, which has a clear call
    // of its own.
    a.clear_actual_colour_value();
    for (size_t c = 247; c <= 258; ++c) EXPECT_FALSE(a.get_cell(c).has_value()) << c;
    EXPECT_TRUE(a.has_actual_colour_type());
    a.clear_actual_colour_type();
    EXPECT_FALSE(a.has_actual_colour_type());
}

// Labels and value texts of the assigned RGBWAF colours.
TEST(ExtensionSettings, Dt8ChannelLabelsAndRgbwafTexts)
{
    struct text_case {
        const char* name;
        std::vector<uint8_t> codes;  // assigned colour of channel 0, 1, ...
        std::array<uint8_t, 6> bytes;
        const wchar_t *labels_rgb, *labels_waf;
        const wchar_t *rgb, *waf, *rgb_hex, *waf_hex;
        bool red, green, blue;
    };
    // The bytes are ordered by colour, not by channel: in the second case white sits on channel 0,
    // yet its text comes from byte 3, the 10. A group reads MASK when all its assigned colours are
    // 255 or when it has none, so the 255 of red in the first case stays a number because green
    // and blue differ.
    const text_case cases[] = {
        {"RGBW, the white at MASK", {1, 2, 3, 4}, {255, 128, 0, 255, 0, 0}, L"RGB", L"W", L"255,128,0", L"MASK",
         L"#ff8000", L"MASK", true, true, true},
        {"channels in another order", {4, 3, 1}, {1, 2, 3, 10, 0, 0}, L"RB", L"W", L"1,3", L"10", L"#0103", L"#0a",
         true, false, true},
        {"red, green and blue all at MASK", {1, 2, 3}, {255, 255, 255, 7, 7, 7}, L"RGB", L"", L"MASK", L"MASK", L"MASK",
         L"MASK", true, true, true},
        {"amber and free colour only", {5, 6}, {9, 9, 9, 9, 0, 171}, L"", L"AF", L"MASK", L"0,171", L"MASK", L"#00ab",
         false, false, false},
        {"nothing assigned", {}, {1, 2, 3, 4, 5, 6}, L"", L"", L"MASK", L"MASK", L"MASK", L"MASK", false, false, false},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        DALIDT8_DeviceSettings s;
        for (size_t ch = 0; ch < c.codes.size(); ++ch) s.set_assigned_colour(static_cast<unsigned>(ch), c.codes[ch]);
        std::wstring rgb, waf;
        s.get_channel_labels(rgb, waf);
        EXPECT_EQ(rgb, c.labels_rgb);
        EXPECT_EQ(waf, c.labels_waf);
        DALIDT8_DeviceSettings::colour_value value{};
        // The six bytes behind the colours are filled with 0x44. If the texts used more of the
        // value than the first six bytes, a 68 or a 44 would appear in them.
        value.fill(0x44);
        std::copy(c.bytes.begin(), c.bytes.end(), value.begin());
        s.format_rgbwaf_texts(value, rgb, waf, false);
        EXPECT_EQ(rgb, c.rgb);
        EXPECT_EQ(waf, c.waf);
        s.format_rgbwaf_texts(value, rgb, waf, true);
        EXPECT_EQ(rgb, c.rgb_hex);
        EXPECT_EQ(waf, c.waf_hex);
        bool red = false, green = false, blue = false;
        s.get_rgb_channels(red, green, blue);
        EXPECT_EQ(red, c.red);
        EXPECT_EQ(green, c.green);
        EXPECT_EQ(blue, c.blue);
    }
}
