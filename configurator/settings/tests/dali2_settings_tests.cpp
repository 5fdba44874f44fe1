// The DALI-2 settings base: its network-file record by version, its copies,
// and the cell-image XML form of its parameter image and banks.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "platform/archive/tests/hex.h"
#include "configurator/settings/tests/settings_bytes.h"

using archive_test::hex;
using archive_test::to_hex;
using platform::CArchive;

namespace {

using settings_bytes::fresh_root;
using settings_bytes::load;
using settings_bytes::store;

// Each image is a header of four words with the bank number in the second one. The three lines
// follow the order in which the record stores the images.
const std::string empty_images = "01000000 00000000 02000000 00000000 "   // parameters, id 0
                                 "01000000 00000000 02000000 00000000 "   // bank 0
                                 "01000000 01000000 02000000 00000000 ";  // bank 1

TEST(Dali2DeviceSettings, RecordBytesByVersion)
{
    BaseDALI2DeviceSettings fresh;
    EXPECT_EQ(store(fresh), to_hex(hex(fresh_root + "02000000 " + empty_images)));

    BaseDALI2DeviceSettings grouped;
    // The mask 0x00018003 spreads over cells 0 to 3 with the low byte first. Groups 0 and 1 give
    // 03, group 15 gives 80 in the second cell, and group 16 gives 01 in the third.
    grouped.set_groups(1u << 0 | 1u << 1 | 1u << 15 | 1u << 16);
    EXPECT_EQ(grouped.parameters_to_bytes(0, 4), (std::vector<uint8_t>{0x03, 0x80, 0x01, 0x00}));
    // Starting the search at position 10 skips the header of the parameter image and finds the
    // next one. The substring therefore holds the empty banks 0 and 1, which follow the changed
    // parameter image.
    EXPECT_EQ(store(grouped), to_hex(hex(fresh_root + "02000000 01000000 00000000 02000000 01000000 0F 03800100 " +
                                         empty_images.substr(empty_images.find("01000000 00000000 02", 10)))));

    // Version 1 holds one word more and nothing else; the images stay.
    BaseDALI2DeviceSettings old = grouped;
    // The object holds a group mask before the load. An old record without images must leave that
    // mask in place, so an object that is reused keeps its earlier cells.
    load(old, fresh_root + "01000000 AABBCCDD");
    uint32_t mask = 0;
    EXPECT_TRUE(old.get_groups(mask));
    EXPECT_EQ(mask, 0x00018003u);
    // A version 0 record ends right after the version word, so nothing more may be read.
    load(old, fresh_root + "00000000");

    BaseDALI2DeviceSettings newer;
    CArchive ar(hex(fresh_root + "03000000"));
    // The exception is caught by hand because its text id has to be checked too. Without the
    // failure line a load that returned normally would pass unnoticed.
    try {
        newer.Serialize(ar);
        ADD_FAILURE() << "a newer record was read";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
    }
}

TEST(Dali2DeviceSettings, RoundTripAndCopiesKeepTheirOwnBanks)
{
    BaseDALI2DeviceSettings s;
    s.set_groups(0x12345678);
    s.set_parameter(7, 0x02);
    // Cell 999 is the last one of the parameter image, so the round trip covers its upper end.
    s.set_parameter(999, 0xEE);
    (*s.bank0)[3] = 0x40;
    (*s.bank1)[254] = 0x41;
    s.validity.set(1500);
    BaseDALI2DeviceSettings back;
    load(back, store(s));
    EXPECT_TRUE(back == s);
    EXPECT_TRUE(back.has_instances());

    BaseDALI2DeviceSettings copy;
    // Assignment copies the cells into the existing bank object and does not swap the pointer.
    // Replacing the bank would leave other holders with cells that no longer belong to these
    // settings.
    const DALI2Bank0* held = copy.bank0.get();
    copy = s;
    EXPECT_EQ(copy.bank0.get(), held);  // a page holding the bank still sees the object's bank
    EXPECT_EQ((*copy.bank0)[3], 0x40);
    (*copy.bank1)[254] = 0x42;
    EXPECT_EQ((*s.bank1)[254], 0x41);
    EXPECT_FALSE(copy == s);

    std::unique_ptr<BaseDeviceSettings> cloned = s.clone();
    ASSERT_TRUE(cloned);
    // The clone is returned as a base pointer, so it is cast back before the comparison of the
    // DALI-2 contents.
    EXPECT_TRUE(*dynamic_cast<BaseDALI2DeviceSettings*>(cloned.get()) == s);
    // The call covers four cells, 997 to 1000, and the last lies past the end. The highest start
    // that fits is 996.
    EXPECT_THROW(s.clear_parameter_cells_4(997), std::out_of_range);
}

std::string xml_of(const pugi::xml_node& node)
{
    // Raw format adds no line breaks or indentation, which lets the tests compare the XML as one
    // exact string.
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

TEST(CellImageXml, RunsOfPresentCells)
{
    pugi::xml_document doc;
    DALI2MemoryBank bank2(2);
    // The gap after cell 2 ends the first run and a second one starts at cell 10. Offsets are
    // decimal and values are two-digit hex, so 160 is written as A0. Cell 11 holds 0 and is still
    // written, because 0 is a value and not an absent cell.
    bank2[0] = 1;
    bank2[1] = 160;
    bank2[2] = 255;
    bank2[10] = 5;
    bank2[11] = 0;
    save_to_xml(doc.append_child("bank"), bank2);
    EXPECT_EQ(xml_of(doc.first_child()),
              "<bank id=\"2\"><data offset=\"0\">01,A0,FF</data><data offset=\"10\">05,00</data></bank>");

    BaseDALI2DeviceSettings s;
    // Cells 5 to 7 form one run and cell 20 another. Its value appears as 14, the hex form of 20.
    for (unsigned c : {5u, 6u, 7u, 20u}) s.set_parameter(c, static_cast<uint8_t>(c));
    pugi::xml_document settings;
    pugi::xml_node root = settings.append_child("device-settings");
    s.export_xml(root);
    EXPECT_EQ(xml_of(root.child("device-parameters").child("raw")),
              "<raw id=\"0\"><data offset=\"5\">05,06,07</data><data offset=\"20\">14</data></raw>");
    EXPECT_EQ(xml_of(root.child("dali-memory-banks")), "<dali-memory-banks><bank id=\"0\"/><bank id=\"1\"/></dali-memory-banks>");
    EXPECT_EQ(join_hex_bytes({0, 255}, ","), "00,FF");
}

TEST(CellImageXml, ReadingParameterImages)
{
    struct row {
        const char* xml;
        bool ok;
        std::vector<std::pair<unsigned, int>> cells;  // -1: absent
    };
    // The first three rows lack a usable id of 0, so the image stays untouched. A good element
    // replaces the image: cell 0 is cleared, and a value past cell 999 is dropped. In the fifth
    // row 1FF and G0 are no bytes but still use up cells 4 and 5, while the empty item uses none,
    // so 0B lands in cell 7. The last row skips a missing or negative offset, accepts 0x10 as 16
    // and ignores the element's name.
    const row rows[] = {
        {"<raw><data offset='0'>01</data></raw>", false, {{0, 0x55}}},
        {"<raw id='x'><data offset='0'>01</data></raw>", false, {{0, 0x55}}},
        {"<raw id='1'><data offset='0'>01</data></raw>", false, {{0, 0x55}}},
        {"<raw id='0'><data offset='998'>01,02,03</data></raw>", true, {{0, -1}, {998, 1}, {999, 2}}},
        {"<raw id='0'><data offset='4'>1FF,G0,0a,,0B</data></raw>", true, {{4, -1}, {5, -1}, {6, 10}, {7, 11}, {8, -1}}},
        {"<raw id='0'><data>01</data><data offset='-1'>01</data><x offset='0x10'>07</x></raw>", true,
         {{0, -1}, {16, 7}}},
    };
    for (const row& r : rows) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(r.xml));
        DALIDataArray<1000> image(0);
        // This earlier content tells a refused element from an accepted one: it survives the first
        // and disappears with the second.
        image[0] = 0x55;
        EXPECT_EQ(load_from_xml(doc.first_child(), image), r.ok) << r.xml;
        for (const auto& [cell, value] : r.cells) {
            if (value < 0)
                EXPECT_FALSE(image[cell].has_value()) << r.xml << " cell " << cell;
            else
                EXPECT_EQ(image[cell], static_cast<uint8_t>(value)) << r.xml << " cell " << cell;
        }
    }

    // A full image comes back as it was written.
    DALIDataArray<1000> full(0), back(0);
    // The cast keeps the low eight bits, so values wrap: cell 37 gets 259 - 256 = 3. Neighbouring
    // cells differ, and a shift by one cell would be seen.
    for (unsigned c = 0; c < 1000; ++c) full[c] = static_cast<uint8_t>(c * 7);
    pugi::xml_document doc;
    save_to_xml(doc.append_child("raw"), full);
    // With no absent cell there is no gap, so the thousand cells form a single run.
    EXPECT_EQ(std::distance(doc.first_child().begin(), doc.first_child().end()), 1);
    ASSERT_TRUE(load_from_xml(doc.first_child(), back));
    EXPECT_TRUE(back == full);
}

TEST(CellImageXml, FindsBankElementsByWholeNumber)
{
    pugi::xml_document doc;
    // The element '2x' stands first on purpose. A parser that stopped at the letter would accept
    // it as bank 2, while '02' is a whole number equal to 2 and has to be found.
    ASSERT_TRUE(doc.load_string("<b><bank id='2x'/><bank id='02'/><bank id='3'/></b>"));
    EXPECT_EQ(std::string(find_bank_element(doc.first_child(), 2).attribute("id").value()), "02");
    EXPECT_FALSE(find_bank_element(doc.first_child(), 4));
    // A null parent gives an empty node, the same answer as for a bank that is not there.
    EXPECT_FALSE(find_bank_element(pugi::xml_node(), 2));
    EXPECT_EQ(split_text(",a,,b,", ','), (std::vector<std::string>{"a", "b"}));
}

TEST(ExtendedScenesBank, DurationCodes)
{
    struct row {
        double seconds;
        uint8_t code;
    };
    // The high four bits are an exponent e and the low four a mantissa m, and the duration is m *
    // 2^e tenths of a second. So 0x18 is 8 * 2 / 10 = 1.6 s and 0x28 is 8 * 4 / 10 = 3.2 s.
    // Negative input gives 0, and a value that is too long stops at 0xEF.
    for (const row& r : {row{0, 0x00}, row{0.1, 0x01}, row{1.5, 0x0F}, row{1.6, 0x18}, row{1.65, 0x18},
                         row{3.2, 0x28}, row{-1, 0x00}, row{1e9, 0xEF},
                         // The nearest code: 3.9 s is 4.0 s (m 10, e 2), not 3.6 s; 0.29 s is 0.3 s;
                         // 1.56 s is 1.6 s (m 8, e 1), nearer than 1.5 s.
                         row{3.9, 0x2A}, row{0.29, 0x03}, row{1.56, 0x18}, row{0.04, 0x00}})
        EXPECT_EQ(encode_scene_time(r.seconds), r.code) << r.seconds;
    EXPECT_DOUBLE_EQ(decode_scene_time(0x18), 1.6);
    EXPECT_DOUBLE_EQ(decode_scene_time(0x0F), 1.5);
    EXPECT_NEAR(decode_scene_time(0xF3), 4915.2, 1e-9);  // the exponent stops at 14
    // Every code below the exponent cap decodes to a duration that encodes back to it
    // (codes with mantissa below 8 above exponent 0 have a shorter twin).
    for (unsigned c = 0; c < 0xF0; ++c)
        if ((c & 15) >= 8 || c < 16) EXPECT_EQ(encode_scene_time(decode_scene_time(uint8_t(c)) + 1e-9), c) << c;
}

TEST(ExtendedScenesBank, RecordFieldsKeepTheBitsTheyDoNotOwn)
{
    DALI2DimmerExtendedScenesBank b;
    EXPECT_EQ(b.bank_number(), 10);
    EXPECT_FALSE(b.has_record(3));
    EXPECT_FALSE(b.get_mode(3).has_value());
    EXPECT_DOUBLE_EQ(b.get_hold_time(3), 0.0);  // absent decodes as 0

    // A scene record has five bytes and the records start at cell 3, so scene 1 starts at 3 + 5 =
    // 8.
    const uint8_t byte0 = DALI2DimmerExtendedScenesBank::cell(1, 0);
    EXPECT_EQ(byte0, 8);
    EXPECT_EQ(DALI2DimmerExtendedScenesBank::cell(17, 0), byte0) << "scene 17 is the record of scene 1";
    // The byte holds the mode in bits 5 to 7, the flag in bit 4 and the mode value in bits 0 to 3.
    // In 0x1A the flag is set and the mode value is 0x0A. Mode 2 adds 0x40, which gives 0x5A.
    b.cells[byte0] = 0x1A;
    b.set_mode(1, 2);
    EXPECT_EQ(b.cells[byte0], optional_byte(0x5A));
    EXPECT_EQ(b.get_mode(1), optional_byte(2));
    EXPECT_EQ(b.get_mode_value(1), optional_byte(0x0A));
    EXPECT_EQ(b.get_extra_flag(1), std::optional<bool>(true));
    // Only the value 0 clears the byte; any other value sets its three
    // low bits as the mode and keeps the flag and the mode value (8 is
    // mode bits 0 with bits 0-4 kept).
    b.set_mode(1, 8);
    EXPECT_EQ(b.cells[byte0], optional_byte(0x1A));
    b.set_mode(1, 2);
    b.set_mode(1, 0);
    EXPECT_EQ(b.cells[byte0], optional_byte(0x00)) << "mode 0 clears flag and mode value";
    // The mode value is cut to 3 so that it cannot spill into the flag. The flag is then set
    // separately and adds 0x10.
    b.set_mode_value(1, 0x13);  // four bits only
    b.set_extra_flag(1, true);
    EXPECT_EQ(b.cells[byte0], optional_byte(0x13));
    b.set_extra_high(1, 0xC);
    b.set_extra_low(1, 0x5);
    EXPECT_EQ(b.cells[byte0 + 1], optional_byte(0xC5));
    b.set_start_delay(1, 1.6);
    b.set_hold_time_raw(1, 0x0F);
    EXPECT_FALSE(b.has_record(1));
    // This was the last missing byte of the record. A time of 0 is stored as a present 0, so the
    // record now counts as complete.
    b.set_repeat_time(1, 0.0);
    EXPECT_TRUE(b.has_record(1));
    EXPECT_EQ(b.get_start_delay_raw(1), optional_byte(0x18));
    EXPECT_DOUBLE_EQ(b.get_hold_time(1), 1.5);

    // Enabled only when all records are there and one has a mode.
    b.set_mode(5, 3);
    EXPECT_FALSE(b.any_scene_enabled()) << "records missing";
    DALI2DimmerExtendedScenesBank d;
    d.fill_defaults();
    // The last record, scene 15, ends at cell 3 + 16 * 5 - 1 = 82. Cell 0 holds that number, and
    // cell 83 must stay absent.
    EXPECT_EQ(d.cells[0], optional_byte(82));
    EXPECT_EQ(d.cells[2], optional_byte(255));
    EXPECT_FALSE(d.cells[83].has_value());
    EXPECT_FALSE(d.any_scene_enabled());
    // Scene 15 starts at cell 3 + 15 * 5 = 78, and mode 4 shifted into bits 5 to 7 is 0x80.
    d.set_mode(15, 4);
    EXPECT_TRUE(d.any_scene_enabled());
    EXPECT_EQ(d.cells[78], optional_byte(0x80));

    // An image of another bank image takes over its cells.
    DALI2DimmerExtendedScenesBank copy{static_cast<const DALI2MemoryBank&>(d)};
    EXPECT_EQ(copy.cells, d.cells);
    EXPECT_EQ(copy.bank_number(), 10);
}

}  // namespace
