// The circadian controller's settings: network-file versions, the XML form
// and its import checks.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "configurator/pages/controllers/circadian/circadian_settings.h"
#include "platform/archive/archive.h"

namespace {

using settings_t = DALICircadian_DeviceSettings;

// Serialize both saves and loads, so it takes a non-const object. An archive built empty collects
// the bytes, while one built from a byte vector, as the tests below do, feeds them back.
std::vector<uint8_t> stored(settings_t& s)
{
    platform::CArchive out;
    s.Serialize(out);
    return out.buffer();
}

// Every hour gets its own temperature and brightness, and only scene 3 is filled, so a shifted or
// swapped element shows up in a comparison. The single alarm matters to the length sums in the
// round-trip test: adding another changes them.
settings_t sample()
{
    settings_t s;
    s.capabilities = 0xA800;
    s.utc_offset = -5;
    s.mode = 0x80;
    s.destination_address = 0x86;
    for (unsigned h = 0; h < 24; ++h) {
        s.colour_temperature[h] = static_cast<uint16_t>(2700 + 100 * h);
        s.brightness[h] = static_cast<uint8_t>(100 + h);
    }
    s.scenes_bank = 6;
    s.scene_flags[3] = 0x21;
    s.scene_times[3] = 240;
    s.alarms.push_back({1, 2, 3, 4, 5, 6});
    // The flags decide whether the scenes are exported; a default-constructed object writes no
    // scenes-bank or scenes-settings.
    s.set_valid_flags(0xF3);
    return s;
}

TEST(CircadianSettings, NetworkFileRoundTripAndOlderVersions)
{
    settings_t s = sample();
    const std::vector<uint8_t> bytes = stored(s);
    settings_t back;
    platform::CArchive in(bytes);
    back.Serialize(in);
    EXPECT_EQ(back.colour_temperature, s.colour_temperature);
    EXPECT_EQ(back.brightness, s.brightness);
    EXPECT_EQ(back.scene_flags, s.scene_flags);
    EXPECT_EQ(back.scene_times, s.scene_times);
    EXPECT_EQ(back.utc_offset, -5);
    // An assertion that ends the test, because the next line indexes the first alarm.
    ASSERT_EQ(back.alarms.size(), 1u);
    EXPECT_EQ(back.alarms[0][5], 6);

    // The version word follows the base part: a version 5 is refused and a
    // version 1 record keeps the scene and brightness fields as they were.
    const size_t base = bytes.size() - (4 + 4 + 8 + 48 + 4 + 10 + 1 + 1 + 16 + 24 + 1 + 16);
    // The sum above is 137 bytes, counted back from the end so that the size of the base part need
    // not be known. Its 48 is the 24 two-byte temperatures, and its 10 is the 4 + 6 of the version
    // 1 length below. Any field added to the record has to be added to the sum, or base no longer
    // points at the version.
    std::vector<uint8_t> newer = bytes;
    newer[base] = 5;
    settings_t refused;
    platform::CArchive n(newer);
    EXPECT_THROW(refused.Serialize(n), platform::CUserException);

    // A version 1 record ends 78 bytes after base, with the alarm; the remaining 59 bytes of the
    // current layout are cut off. Reading on past the alarm would therefore run out of data.
    std::vector<uint8_t> v1(bytes.begin(), bytes.begin() + static_cast<long>(base + 4 + 4 + 8 + 48 + 4 + 4 + 6));
    v1[base] = 1;
    settings_t old;
    // Non-zero fills tell a field that was left alone from one that was reset to zero.
    old.brightness.fill(7);
    old.scene_times.fill(9);
    platform::CArchive o(v1);
    old.Serialize(o);
    EXPECT_EQ(old.colour_temperature, s.colour_temperature);
    EXPECT_EQ(old.brightness[0], 7);
    EXPECT_EQ(old.scene_times[0], 9);
}

TEST(CircadianSettings, XmlExportAndImport)
{
    settings_t s = sample();
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    s.export_xml(node);
    EXPECT_STREQ(node.child("capabilities").text().get(), "a800");
    // The offset is written as an unsigned byte: 256 - 5 = 251.
    EXPECT_STREQ(node.child("utc-offset").text().get(), "251");
    EXPECT_STREQ(node.child("destination-address").text().get(), "G3");
    // Temperatures are exported in hexadecimal: 2700 is A8C. The first child is the item for hour
    // 0.
    EXPECT_STREQ(node.child("circadian-table").first_child().text().get(), "A8C");
    ASSERT_TRUE(node.child("scenes-settings"));

    // A five-digit item and an index of 24 are skipped; group 3 comes back
    // in the page's form (0x86), broadcast as 0xFE.
    pugi::xml_node table = node.child("circadian-table");
    // This replaces hour 1's 2800. Only that item is dropped: its temperature stays at the default
    // 0, while the brightness of the same hour still arrives as 101 and the import still succeeds.
    table.find_child_by_attribute("item", "index", "1").text().set("12345");
    pugi::xml_node extra = table.append_child("item");
    // Valid hours are 0 to 23, so storing index 24 would write past the end of the table.
    extra.append_attribute("index") = 24;
    extra.text().set("100");
    settings_t back;
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.utc_offset, -5);
    EXPECT_EQ(back.destination_address, 0x87) << "group 3 as the address text gives it (0x81 + 2g)";
    EXPECT_EQ(back.colour_temperature[0], 2700);
    EXPECT_EQ(back.colour_temperature[1], 0);
    EXPECT_EQ(back.brightness[1], 101);
    EXPECT_EQ(back.scene_flags[3], 0x21);
    EXPECT_EQ(back.scene_times[3], 240);
    EXPECT_EQ(back.capabilities, 0u) << "capabilities are not imported";

    node.child("destination-address").text().set("B");
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.destination_address, 0xFF);

    // Without valid scene bits nothing of the scenes is exported.
    settings_t plain;
    pugi::xml_document d2;
    pugi::xml_node n2 = d2.append_child("device-settings");
    plain.export_xml(n2);
    EXPECT_FALSE(n2.child("scenes-bank"));
    EXPECT_FALSE(n2.child("scenes-settings"));

    // Settings of another family are not assigned.
    struct other : BaseDeviceSettings {
        bool assign(const BaseDeviceSettings&) override { return false; }
    } foreign;
    settings_t target = sample();
    // The refusal must come before anything is copied. Since s was built by the same sample(), it
    // serves as the expected content of the target.
    EXPECT_FALSE(target.assign(foreign));
    EXPECT_EQ(target.colour_temperature, s.colour_temperature);
}

}  // namespace

#include "configurator/io/control/control_settings.h"

namespace {

// A file written by hand in the documented form, every imported key with a
// value of its own: each one must arrive in its field, so that a key the
// import forgets shows as the field's old value.
TEST(CircadianSettings, ImportTakesEveryKeyOfTheFile)
{
    std::string xml = "<device-settings><validity>F3</validity>"
                      "<daylight-saving-mode>130</daylight-saving-mode>"
                      "<utc-offset>254</utc-offset>"  // -2 as the unsigned byte
                      "<mode>129</mode>"
                      "<destination-address>A5</destination-address>"
                      "<scenes-bank>9</scenes-bank><circadian-table>";
    // Table values are hexadecimal, unlike the decimal offset, mode and scene values. Hour 1
    // becomes 802 (2050) and B (11), so parsing them as decimal would fail the checks below.
    for (unsigned h = 0; h < 24; ++h)
        xml += fmt::format("<item index=\"{0}\">{1:X}</item><brightness index=\"{0}\">{2:X}</brightness>", h,
                           2000 + 50 * h, 10 + h);
    xml += "</circadian-table><scenes-settings>";
    // The shift binds tighter than the bitwise or, so scene 5 gets 2 | 16 = 18 and time 51. The
    // largest time is 151, which still fits a byte.
    for (unsigned s = 0; s < 16; ++s)
        xml += fmt::format("<scene index=\"{0}\">{1}</scene><time index=\"{0}\">{2}</time>", s, (s % 3) | (s % 2) << 4,
                           10 * s + 1);
    xml += "</scenes-settings></device-settings>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));

    settings_t s;
    // These three have no key in the file; non-zero values reveal an import that resets them.
    s.capabilities = 0x0800;
    s.data_bank = 4;
    s.macro_bank = 5;
    ASSERT_TRUE(s.import_xml(doc.child("device-settings")));
    EXPECT_EQ(s.daylight_saving_mode, 130);
    EXPECT_EQ(s.utc_offset, -2);
    EXPECT_EQ(s.mode, 129);
    EXPECT_EQ(s.destination_address, 0x0B) << "short address 5 as the address text gives it (2a + 1)";
    EXPECT_EQ(s.scenes_bank, 9);
    for (unsigned h = 0; h < 24; ++h) {
        EXPECT_EQ(s.colour_temperature[h], 2000 + 50 * h) << "hour " << h;
        EXPECT_EQ(s.brightness[h], 10 + h) << "hour " << h;
    }
    for (unsigned n = 0; n < 16; ++n) {
        EXPECT_EQ(s.scene_flags[n], (n % 3) | (n % 2) << 4) << "scene " << n;
        EXPECT_EQ(s.scene_times[n], 10 * n + 1) << "scene " << n;
    }
    // What the file does not carry stays.
    EXPECT_EQ(s.capabilities, 0x0800u);
    EXPECT_EQ(s.data_bank, 4);
    EXPECT_EQ(s.macro_bank, 5);
}

// The answer is worked out afresh from bank 3 on each call, so every write through b3 can change
// it. Clearing the read flag alone does not settle it.
TEST(JtSettings, ReadIsRequiredUntilTheInversionCellIsKnown)
{
    DALI_JT_DeviceSettings s;
    EXPECT_TRUE(s.is_read_required()) << "no bank 3";
    s.clear_read_required();
    DALI2MemoryBank& b3 = s.get_memory_bank(3);
    EXPECT_TRUE(s.is_read_required()) << "cell 0 unknown";
    // Cell 0 holds the last address of the bank. With 50 there is no cell 94 to wait for; with
    // 0x7F (127) there is, and a read is required until it has a value.
    b3[0] = 50;
    EXPECT_FALSE(s.is_read_required()) << "the bank does not reach cell 94";
    b3[0] = 0x7F;
    EXPECT_TRUE(s.is_read_required());
    b3[94] = 1;
    EXPECT_FALSE(s.is_read_required());
    EXPECT_FALSE(s.has_groups());
}

}  // namespace

TEST(CircadianSettings, TheDali2VariantKeepsItsGearPartAndRefusesNewerRecords)
{
    DALICircadian_DeviceSettings_2 s;
    s.set_parameter(0, 0x12);
    platform::CArchive out;
    s.Serialize(out);
    std::vector<uint8_t> bytes = out.buffer();
    DALICircadian_DeviceSettings_2 back;
    platform::CArchive in(bytes);
    back.Serialize(in);
    EXPECT_EQ(back.get_parameter(0), 0x12);
    // Stops the test before the subtraction below could wrap around on a short buffer.
    ASSERT_GE(bytes.size(), 4u);
    // The gear part comes last in the record, and its version sits four bytes from the end.
    // Raising it to 2 leaves everything before it readable, so the exception comes from this
    // part's own check.
    bytes[bytes.size() - 4] = 2;
    DALICircadian_DeviceSettings_2 refused;
    // A value different from the stored 0x12 shows whether the parameter was overwritten before
    // the version was checked.
    refused.set_parameter(0, 0x34);
    platform::CArchive n(bytes);
    EXPECT_THROW(refused.Serialize(n), platform::CUserException);
    EXPECT_EQ(refused.get_parameter(0), 0x34) << "a refused record changes nothing";
    EXPECT_TRUE(back.clone());
    // The plain circadian settings are refused as a source as well, so sharing the family is not
    // enough for an assignment.
    EXPECT_FALSE(back.assign(DALICircadian_DeviceSettings()));
}
