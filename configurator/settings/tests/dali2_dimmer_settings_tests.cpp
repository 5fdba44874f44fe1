// The DALI-2 LED dimmer settings: their record in the network file, old
// records, copies and the typed bank 0.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <functional>
#include <set>
#include <string>

#include "configurator/model/csv_data.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_names.h"
#include "configurator/model/settings_import_device.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/settings/settings_features.h"
#include "platform/archive/archive.h"
#include "platform/archive/tests/hex.h"
#include "configurator/settings/tests/settings_bytes.h"

using archive_test::hex;
using archive_test::to_hex;
using platform::CArchive;

namespace {

using settings_bytes::empty_dali2;
using settings_bytes::fresh_root;
using settings_bytes::stored;

// Builds the stored form of a bank with no cells set, as four little-endian words. The second word
// is the bank number, so "0A" gives bank 10. The last word is zero as long as no cell holds a
// value.
std::string empty_bank(const char* number) { return std::string("01000000 ") + number + "000000 02000000 00000000 "; }

TEST(Dali2DimmerSettings, TheRecordKeepsEveryBankAndBothPartsAndRefusesANewerOne)
{
    // The expected bytes fix the order of the record: the DALI-2 base, version word 8, banks 2, 3,
    // 5 and 9, one zero word each for the absent colour and switching parts, then banks 10 and 11.
    // The two late banks follow the part flags because versions 7 and 8 appended them, so moving a
    // field here would break the reading of stored files.
    DALI2DimmerDeviceSettings fresh;
    EXPECT_EQ(to_hex(stored(fresh)),
              to_hex(hex(fresh_root + empty_dali2 + "08000000 " + empty_bank("02") + empty_bank("03") +
                         empty_bank("05") + empty_bank("09") + "00000000 00000000 " + empty_bank("0A") +
                         empty_bank("0B"))));

    // Each bank touched here gets its own cell and its own value, so a reader that took two banks
    // in the wrong order could not produce an equal object. The two parts are created as well,
    // which makes the record carry their contents instead of the zero words of a fresh object.
    DALI2DimmerDeviceSettings s;
    s.bank0->cells[165] = 2;
    s.bank2->cells[4] = 0x92;
    s.bank3->cells[3] = 0x33;
    s.bank5->cells[66] = 0x55;
    s.bank9->cells[10] = 0x99;
    s.bank10.cells[82] = 0xAA;
    s.bank11->cells[19] = 0xBB;
    s.set_parameter(9, 200);
    s.get_or_create_dt8()->set_tc_coolest(153);
    s.get_or_create_dt7()->set_upswon_threshold(40);
    CArchive ar(stored(s));
    DALI2DimmerDeviceSettings back;
    back.Serialize(ar);
    // Nothing may be left over, because a reader that stops short would leave the archive in the
    // middle of this record and the next object would start at the wrong byte.
    EXPECT_EQ(ar.remaining(), 0u);
    EXPECT_TRUE(back == s);
    EXPECT_EQ(back.bank10.bank_number(), 10);
    // Loading must keep bank 0 in its LED dimmer class and not replace it by a plain one. The
    // typed getter throws when the class is different, so a successful call is the proof.
    EXPECT_NO_THROW(back.get_led_dimmer_bank0());
    ASSERT_NE(back.get_dt8_settings(), nullptr);
    EXPECT_EQ(back.get_dt8_settings()->get_tc_coolest(), 153);

    // A newer record raises the user exception and leaves the object as it was.
    std::vector<uint8_t> newer = stored(s);
    const std::vector<uint8_t> head = hex(fresh_root + empty_dali2);
    newer[head.size()] = 9;
    DALI2DimmerDeviceSettings kept;
    kept.bank2->cells[4] = 0x90;
    CArchive newer_ar(newer);
    try {
        kept.Serialize(newer_ar);
        ADD_FAILURE() << "no exception";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
    }
    EXPECT_EQ(kept.bank2->cells[4], optional_byte(0x90));
}

TEST(Dali2DimmerSettings, AVersionFiveRecordTakesTheOldSwitchingCells)
{
    // Cells 54 and 57 are where old records kept the up switch-on and the down switch-off
    // threshold. They lie in the base part of the record, so they survive the cut made below.
    DALI2DimmerDeviceSettings old;
    old.set_parameter(54, 10);
    old.set_parameter(57, 40);
    std::vector<uint8_t> bytes = stored(old);
    // Cut the record after the DT8 flag of version 5.
    DALI2DimmerDeviceSettings probe;
    // Subtracting the expected dimmer tail from the size of a fresh record leaves the size of the
    // base part. The tail is 108 bytes: 4 for the version, 6 banks of 16 and 8 for the two part
    // flags.
    const size_t base = stored(probe).size() - hex("08000000 " + empty_bank("02") + empty_bank("03") + empty_bank("05") +
                                                   empty_bank("09") + "00000000 00000000 " + empty_bank("0A") +
                                                   empty_bank("0B")).size();
    // The old object differs from the probe just in its parameter cells, so both have the same
    // 108-byte tail. Taking that length off the end finds the version word, although the two base
    // parts differ in size.
    const size_t dali2_end = bytes.size() - (stored(probe).size() - base);
    // A version 5 tail is 72 bytes long: the version word, the empty banks 2, 3, 5 and 9 at 16
    // bytes each, and the colour flag. The switching flag and banks 10 and 11 fall away.
    bytes.resize(dali2_end + 4 + 4 * 16 + 4);
    // The version is a little-endian word, so changing its first byte turns 8 into 5 while the
    // other three bytes stay zero.
    bytes[dali2_end] = 5;
    CArchive ar(bytes);
    DALI2DimmerDeviceSettings back;
    back.Serialize(ar);
    EXPECT_EQ(ar.remaining(), 0u);
    // Version 5 has no switching flag, so the reader builds the switching part from the parameter
    // cells it has just loaded.
    ASSERT_NE(back.get_dt7_settings(), nullptr);
    EXPECT_EQ(back.get_dt7_settings()->get_upswon_threshold(), optional_byte(10));
    EXPECT_EQ(back.get_dt7_settings()->get_dnswoff_threshold(), optional_byte(40));
    // A threshold whose old cell was absent stays absent. Reading it as 0 would turn an unknown
    // setting into a real one.
    EXPECT_FALSE(back.get_dt7_settings()->get_upswoff_threshold().has_value());
}

TEST(Dali2DimmerSettings, CopiesOwnTheirImagesAndPlainSettingsKeepBank0)
{
    // The banks are held by pointer, so a member-wise copy would share them and the write through
    // the clone would show up in the original. The same goes for the colour part, where differing
    // addresses prove separate objects.
    DALI2DimmerDeviceSettings a;
    a.bank2->cells[5] = 1;
    a.get_or_create_dt8();
    auto copy = a.clone();
    auto* b = dynamic_cast<DALI2DimmerDeviceSettings*>(copy.get());
    ASSERT_NE(b, nullptr);
    b->bank2->cells[5] = 3;
    EXPECT_EQ(a.bank2->cells[5], optional_byte(1));
    EXPECT_NE(a.get_dt8_settings(), b->get_dt8_settings());
    // Assigning a plain base object to dimmer settings is refused with false. The converting
    // constructor used next is the way to make dimmer settings from a plain object.
    EXPECT_FALSE(a.assign(BaseDALI2DeviceSettings()));

    BaseDALI2DeviceSettings plain;
    plain.bank0->cells[165] = 4;
    // The conversion has to build a typed bank 0 and carry the cells of the plain one over.
    // Keeping the plain bank would make the typed getter throw, as the next two lines show with a
    // bank replaced by hand.
    DALI2DimmerDeviceSettings converted(plain);
    EXPECT_EQ(converted.get_led_dimmer_bank0().cells[165], optional_byte(4));
    converted.bank0 = std::make_shared<DALI2Bank0>();
    EXPECT_THROW(converted.get_led_dimmer_bank0(), std::runtime_error);

    // The groups keep their previous mask; a short-address change forgets cells 33..40.
    DALI2DimmerDeviceSettings g;
    g.set_groups(0x0003);
    g.set_groups(0x0100);
    EXPECT_EQ(g.previous_groups(), std::optional<uint32_t>(0x0003));
    // Cells 30 to 45 are filled so that both edges of the cleared range can be tested. Cells 32
    // and 41 must survive, while 33 and 40 are the first and the last to go.
    for (unsigned c = 30; c < 46; ++c) g.set_parameter(c, 1);
    forget_dimmer_part_cells(&g);
    EXPECT_TRUE(g.has_parameters(30, 3));
    EXPECT_FALSE(g.has_parameters(33, 1));
    EXPECT_FALSE(g.has_parameters(40, 1));
    EXPECT_TRUE(g.has_parameters(41, 1));
    // Forgetting cells also marks the settings as needing a read, so the emptied cells are not
    // mistaken for a complete image of the device.
    EXPECT_TRUE(g.is_read_required());

    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    a.export_xml(node);
    // Just one cell of one bank has been set in this object, yet eight bank elements are expected.
    // Empty banks are written too, as elements without data.
    int banks = 0;
    for (pugi::xml_node bank : node.child("dali-memory-banks").children("bank")) (void)bank, ++banks;
    EXPECT_EQ(banks, 8) << "banks 0, 1, 2, 3, 5, 9, 10, 11";
    EXPECT_TRUE(node.child("dt-parameters").child("dev-type"));
}

}  // namespace

TEST(Dali2DimmerSettings, ChangingTheGroupsKeepsThePowerValue)
{
    DALI2DimmerDeviceSettings s;
    // Before any change there is no previous mask, and that differs from a previous mask of 0.
    EXPECT_EQ(s.previous_groups(), std::nullopt);
    // The power is a 32-bit count of milliwatts, so 0x00012345 is 74565 mW.
    s.set_parameter_u32(DALI2DimmerDeviceSettings::power_cell, 0x00012345);  // 74.565 W
    s.set_parameter(15, 0x21);                                                // extended fade time
    // Two changes are needed to get a previous mask worth checking. The first stores 0x0100, and
    // the second moves that value to the saved mask and writes 0x0003 to cells 0 to 3, low byte
    // first.
    s.set_groups(0x0100);
    s.set_groups(0x0003);
    EXPECT_EQ(s.parameters_to_bytes(0, 4), (std::vector<uint8_t>{0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(s.get_parameter_u32(DALI2DimmerDeviceSettings::power_cell), 0x00012345u);
    // A four-byte mask written at cell 12 would reach cell 15, so the extended fade time is
    // checked together with the power value.
    EXPECT_EQ(s.get_parameter(15), 0x21);
    EXPECT_EQ(s.previous_groups(), std::optional<uint32_t>(0x0100));

    // The saved mask travels with the network file.
    CArchive ar(stored(s));
    DALI2DimmerDeviceSettings back;
    back.Serialize(ar);
    EXPECT_EQ(back.previous_groups(), std::optional<uint32_t>(0x0100));
    EXPECT_EQ(back.get_parameter_u32(DALI2DimmerDeviceSettings::power_cell), 0x00012345u);

    // A file written while the mask lay over the power value reads as it is.
    DALI2DimmerDeviceSettings old;
    // The two writes overlap. The first puts 00 00 01 00 into cells 11 to 14, and the second puts
    // 00 01 00 00 into cells 12 to 15. Both agree on cell 13, which gives 00 00 01 00 00 for cells
    // 11 to 15.
    old.set_parameter_u32(11, 0x00010000u);
    old.set_parameter_u32(12, 0x00000100u);
    CArchive old_ar(stored(old));
    DALI2DimmerDeviceSettings read;
    read.Serialize(old_ar);
    EXPECT_EQ(read.parameters_to_bytes(11, 5), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 0x00}));
    // No previous mask is derived from such cells, because the loaded bytes alone do not tell a
    // mask from a power value.
    EXPECT_EQ(read.previous_groups(), std::nullopt);
}

TEST(Dali2DimmerSettings, TheDeviceListRowKeepsThePowerAcrossAGroupChange)
{
    DALI2DimmerDeviceSettings s;
    CommonCSVData* out = nullptr;
    // For a refused index the output pointer has to stay as it was, so it starts as null and is
    // checked after the call.
    EXPECT_FALSE(s.make_csv_data(out, 1)) << "only index 0 gives a row";
    EXPECT_EQ(out, nullptr);

    s.set_parameter_u32(DALI2DimmerDeviceSettings::power_cell, 74565);
    s.set_groups(0x0100);
    s.set_groups(0x0003);
    // The sixteen scene levels occupy cells 30 to 45. Each level equals its scene number, so a
    // shifted copy would show at scene 15, where 15 is expected.
    for (unsigned n = 0; n < 16; ++n) s.set_parameter(30 + n, static_cast<uint8_t>(n));
    s.set_parameter(6, 10);
    s.set_parameter(48, 0x33);  // device-type-6 gear type
    ASSERT_TRUE(s.make_csv_data(out, 0));
    // The row comes back through a raw base pointer, and the caller has to delete it. The cast
    // checks the class of the row, and the unique_ptr then takes ownership.
    std::unique_ptr<DALIGearsData> row(dynamic_cast<DALIGearsData*>(out));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->is_field_valid(DALIGearsData::power_100_field));
    // The row holds watts while the cells hold milliwatts, so 74565 becomes 74.565. The two group
    // changes in between must not have altered it.
    EXPECT_DOUBLE_EQ(row->power_100, 74.565);
    EXPECT_EQ(row->groups, 0x0003u);
    EXPECT_EQ(row->scene_levels[15], 15);
    EXPECT_EQ(row->min_level, 10);
    // Cell 7 was not set, so the maximum level is marked invalid instead of being shown as 0. The
    // scene colours are invalid at this point too, since no colour part has been created.
    EXPECT_FALSE(row->is_field_valid(DALIGearsData::max_level_field));
    EXPECT_EQ(row->dt6_values[2], 0x33);
    EXPECT_FALSE(row->is_field_valid(DALIGearsData::scene_colours_field));

    // Three channels: the W, A and F of an RGB scene colour are 255.
    s.bank0->cells[DALI2LedDimmerBank0::channel_count_cell] = 3;
    DALIDT8_DeviceSettings* e = s.get_or_create_dt8();
    e->set_scene_colour_type(2, 0x80);
    // A scene takes 12 cells for its colour values, so scene 2 starts at offset 24. The cells
    // receive 10 to 15, and of these the row may show just 10, 11 and 12.
    for (unsigned i = 0; i < 6; ++i) e->parameters.set(DALIDT8_DeviceSettings::scene_colour_values + 24 + i, 10 + i);
    ASSERT_TRUE(s.make_csv_data(out, 0));
    // The second call has put a new object into the pointer, and reset deletes the first row while
    // taking over the new one.
    row.reset(dynamic_cast<DALIGearsData*>(out));
    EXPECT_EQ(row->channel_count, 3);
    // The row uses its own numbering for colour types: the stored type 0x80 of a three-channel
    // device appears as 3.
    EXPECT_EQ(row->scene_colours[2].type, 3);
    EXPECT_EQ(row->scene_colours[2].values, (decltype(row->scene_colours[2].values){10, 11, 12, 255, 255, 255}));

    // A bank 0 of another class makes no row.
    s.bank0 = std::make_shared<DALI2Bank0>();
    EXPECT_FALSE(s.make_csv_data(out, 0));

    // The channel index counts from 0, so 0x02 stands for channel 1. Index 8 lies outside the byte
    // and gives false even when the eight bits are set.
    EXPECT_TRUE(channel_bit_set(0x02, 1));
    EXPECT_FALSE(channel_bit_set(0x02, 0));
    EXPECT_FALSE(channel_bit_set(0xFF, 8));
}

namespace {
// Serialises one bank on its own, with a single cell set. A record holds its banks one after the
// other in this same form, so the outputs can be joined into a record of any version.
std::vector<uint8_t> bank_bytes(uint8_t number, uint8_t cell, uint8_t value)
{
    DALI2MemoryBank bank(number);
    bank.cells[cell] = value;
    CArchive ar;
    bank.Serialize(ar);
    return ar.buffer();
}
void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }
// Appends the low byte first, in the byte order of the archive: 8 becomes 08 00 00 00.
void append_u32(std::vector<uint8_t>& to, uint32_t v)
{
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

TEST(Dali2DimmerSettings, EveryRecordVersionReadsItsBanksAndOldColours)
{
    // Old records kept the switching thresholds and the colours in cells.
    DALI2DimmerDeviceSettings cells;
    cells.set_parameter(9, 254);                        // power-on level
    // Each colour cell holds its own cell number, so an expected value of 61 later names the cell
    // it must have come from.
    for (unsigned c = 58; c <= 61; ++c) cells.set_parameter(c, static_cast<uint8_t>(c));  // power-on R, G, B, W
    cells.set_parameter(10, 200);                       // system-failure level
    for (unsigned c = 68; c <= 71; ++c) cells.set_parameter(c, static_cast<uint8_t>(c));
    cells.set_parameter(54, 10);                        // up switch-on threshold
    CArchive head_ar;
    // The qualified call writes the base part alone. An ordinary call would add the dimmer part in
    // its newest version, and the loop below has to build that part itself for each version.
    cells.BaseDALI2DeviceSettings::Serialize(head_ar);
    const std::vector<uint8_t> head = head_ar.buffer();

    // Each version keeps what came before and adds one item at the end. A version 6 record, for
    // example, holds banks 2, 3, 5 and 9 and two zero flags, but neither bank 10 nor bank 11. A
    // condition that did not match the reader would leave bytes over or make it run out of data.
    for (uint32_t v = 1; v <= 8; ++v) {
        std::vector<uint8_t> record = head;
        append_u32(record, v);
        append(record, bank_bytes(2, 4, 0x90));
        if (v >= 2) append(record, bank_bytes(3, 3, 0x33));
        if (v >= 3) append(record, bank_bytes(5, 3, 0x55));
        if (v >= 4) append(record, bank_bytes(9, 3, 0x99));
        if (v >= 5) append_u32(record, 0);  // no colour part
        if (v >= 6) append_u32(record, 0);  // no switching part
        if (v >= 7) append(record, bank_bytes(10, 3, 0xAA));
        if (v >= 8) append(record, bank_bytes(11, 3, 0xBB));
        CArchive ar(record);
        DALI2DimmerDeviceSettings back;
        ASSERT_NO_THROW(back.Serialize(ar)) << "version " << v;
        EXPECT_EQ(ar.remaining(), 0u) << "version " << v;
        EXPECT_EQ(back.bank2->cells[4], optional_byte(0x90)) << v;
        // A bank that the record's version does not hold stays without cells, so the presence of
        // cell 3 must switch exactly at the version that introduced the bank.
        EXPECT_EQ(back.bank3->cells[3].has_value(), v >= 2) << v;
        EXPECT_EQ(back.bank5->cells[3].has_value(), v >= 3) << v;
        EXPECT_EQ(back.bank9->cells[3].has_value(), v >= 4) << v;
        EXPECT_EQ(back.bank10.cells[3].has_value(), v >= 7) << v;
        EXPECT_EQ(back.bank11->cells[3].has_value(), v >= 8) << v;
        // From version 5 on, the flag in the record decides about the colour part. The zero flag
        // means no part, although the old colour cells are still present in the base. The
        // switching part follows the same rule from version 6, so version 5 takes one part from
        // the flag and the other from the cells.
        EXPECT_EQ(back.get_dt8_settings() != nullptr, v < 5) << "colours from the cells before version 5; " << v;
        EXPECT_EQ(back.get_dt7_settings() != nullptr, v < 6) << "thresholds from the cells before version 6; " << v;
        // One version without a colour flag is enough for a look at the converted values, and the
        // reference below needs a colour part to exist.
        if (v != 4) continue;
        const DALIDT8_DeviceSettings& e = *back.get_dt8_settings();
        using d8 = DALIDT8_DeviceSettings;
        // The old cells carry no colour type, so the conversion supplies it: 0x80, with R, G, B
        // and W as the first four values and 255 in the places that have no old cell.
        EXPECT_EQ(e.get_cell(d8::power_on_colour_type), optional_byte(0x80));
        EXPECT_EQ(e.get_cell(d8::power_on_colour_value + 3), optional_byte(61)) << "W from cell 61";
        EXPECT_EQ(e.get_cell(d8::power_on_colour_value + 4), optional_byte(255));
        EXPECT_EQ(e.get_cell(d8::system_failure_colour_value + 3), optional_byte(71)) << "W from cell 71";
        EXPECT_EQ(e.get_cell(d8::colour_type_features), optional_byte(0x80));
        // The four colours are assigned to channels 1 to 4 in order, and the two remaining places
        // get 255.
        for (unsigned i = 0; i < 6; ++i)
            EXPECT_EQ(e.get_cell(d8::channel_assignment + i),
                      optional_byte(std::array<uint8_t, 6>{1, 2, 3, 4, 255, 255}[i]));
    }

    // An old record of a plain dimmer has no colour part.
    DALI2DimmerDeviceSettings plain;
    // This base part has none of the old cells set. The reader must then create no part at all,
    // since an empty one would make a plain dimmer look like a colour device.
    CArchive plain_head;
    plain.BaseDALI2DeviceSettings::Serialize(plain_head);
    std::vector<uint8_t> record = plain_head.buffer();
    append_u32(record, 4);
    for (uint8_t b : {2, 3, 5, 9}) append(record, bank_bytes(b, 3, 1));
    CArchive ar(record);
    DALI2DimmerDeviceSettings back;
    back.Serialize(ar);
    EXPECT_EQ(back.get_dt8_settings(), nullptr);
    EXPECT_EQ(back.get_dt7_settings(), nullptr);
}

TEST(Dali2DimmerSettings, AnImportTakesTheChosenSectionsOnly)
{
    DALI2DimmerDeviceSettings source;
    for (unsigned n = 0; n < 16; ++n) source.set_parameter(30 + n, static_cast<uint8_t>(100 + n));
    source.set_parameter(6, 20);
    source.set_parameter(7, 200);
    source.set_parameter(9, 150);
    // Cell 6 has one bit for each unit of a driver. Bank 0 cell 26 names the exported unit, here
    // 1, so bit 1 of 0x02 is the setting that gets exported.
    source.bank2->cells[6] = uint8_t{0x02};  // the exported unit (1) ignores broadcast
    source.bank2->cells[7] = uint8_t{0x40};
    source.bank0->cells[26] = uint8_t{1};
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("device-settings");
    source.export_xml(root);

    DALI2DimmerDeviceSettings target;
    target.set_parameter(30, 5);
    target.set_parameter(9, 254);
    target.set_parameter(7, 254);
    target.bank2->cells[6] = uint8_t{0x01};
    // Without an import scope there is no target device to judge the sections by, so none are
    // offered and the import itself is refused.
    EXPECT_TRUE(target.get_parameter_sections().empty()) << "no import in progress";
    EXPECT_FALSE(target.import_xml(root));

    auto device = std::make_shared<CDALIDevice>();
    device->features = 2;  // the second unit of its driver
    // The scope makes this device the target of the import for as long as the object lives, so it
    // has to stay in place for the calls that follow.
    settings_import_scope scope(device);
    std::vector<parameter_section> sections = target.get_parameter_sections();
    std::vector<int32_t> ids;
    for (const parameter_section& p : sections) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 8})) << "no feature, no colour, no switching";
    // The selection is made on the offered list and then handed back. The import goes by these
    // flags, not by what the file contains.
    for (parameter_section& p : sections) p.selected = p.id == 2 || p.id == 8;
    target.set_parameter_sections(sections);
    ASSERT_TRUE(target.import_xml(root));
    EXPECT_EQ(target.get_parameter(30), 100);
    EXPECT_EQ(target.get_parameter(45), 115);
    EXPECT_EQ(target.get_parameter(9), 254) << "power-on level not chosen";
    EXPECT_EQ(target.get_parameter(7), 254) << "MIN and MAX not chosen";
    // The exported unit had its bit set, so the target sets the bit of its own second unit: 0x01
    // becomes 0x03. Copying the whole cell would give 0x02 and change the setting of the first
    // unit.
    EXPECT_EQ(target.bank2->cells[6], optional_byte(0x03)) << "the own unit's bit follows the exported unit's";
    EXPECT_FALSE(target.bank2->cells[7].has_value()) << "the reset behaviour is not offered";
}

// Each section of an import, chosen alone, takes every one of its fields
// from the file and no field of another section: a field the import drops
// or takes without its section shows in its own row.
TEST(Dali2DimmerSettings, EachImportSectionTakesAllItsFieldsAndNoOther)
{
    // These hooks are shared by the whole process, so they are tied to an object. Its destructor
    // empties them even when an ASSERT leaves the test early, and later tests do not inherit the
    // reported features.
    struct hooks {
        hooks()
        {
            // Reset behaviour (6) and extended scenes (9); a cold-white/warm-white driver.
            settings_features().device_supports_feature = [](const CDALIDevice&, int f) { return f == 6 || f == 9; };
            name_services().is_cw_ww_device = [](const CDALIDevice&) { return true; };
        }
        ~hooks()
        {
            settings_features() = {};
            name_services().is_cw_ww_device = nullptr;
        }
    } installed;

    // What the file holds and what the device held before, field by field.
    const auto fill = [](DALI2DimmerDeviceSettings& s, uint8_t base, uint32_t groups) {
        s.set_groups(groups);
        for (unsigned n = 0; n < 16; ++n) s.set_parameter(30 + n, static_cast<uint8_t>(base + n));
        s.set_parameter(5, static_cast<uint8_t>(base + 20));   // physical minimum
        s.set_parameter(6, static_cast<uint8_t>(base + 21));   // MIN LEVEL
        s.set_parameter(7, static_cast<uint8_t>(base + 22));   // MAX LEVEL
        s.set_parameter(8, static_cast<uint8_t>(base + 23));   // fade time and rate
        s.set_parameter(9, static_cast<uint8_t>(base + 24));   // POWER ON LEVEL
        s.set_parameter(10, static_cast<uint8_t>(base + 25));  // SYSTEM FAILURE LEVEL
        s.set_parameter(15, static_cast<uint8_t>(base + 26));  // extended fade time
        // The defaults come first because they fill the records of the bank and would overwrite
        // the mode byte set on the next line.
        s.bank10.fill_defaults();
        s.bank10.cells[3] = static_cast<uint8_t>(base + 27);  // scene 0's mode byte
        s.bank2->cells[7] = static_cast<uint8_t>(base + 28);  // behaviour on DALI RESET
        DT7_DeviceSettings* dt7 = s.get_or_create_dt7();
        dt7->set_features(0x18);  // thresholds and hold-off time can be set
        dt7->set_upswon_threshold(static_cast<uint8_t>(base + 30));
        dt7->set_upswoff_threshold(static_cast<uint8_t>(base + 31));
        dt7->set_dnswon_threshold(static_cast<uint8_t>(base + 32));
        dt7->set_dnswoff_threshold(static_cast<uint8_t>(base + 33));
        dt7->set_hold_off_time(static_cast<uint8_t>(base + 34));
        DALIDT8_DeviceSettings* dt8 = s.get_or_create_dt8();
        using d8 = DALIDT8_DeviceSettings;
        dt8->parameters.set(d8::colour_type_features, 0x02);  // colour temperature
        dt8->parameters.set(d8::scene_colour_types + 0, 0x20);
        // The colour temperatures lie inside the limits set below. With base 100 the three colours
        // are 300, 310 and 320, the limits are 250 to 470 and the physical limits 240 to 480.
        dt8->parameters.set_u16_le(d8::scene_colour_values, static_cast<uint16_t>(base + 200));
        dt8->parameters.set(d8::power_on_colour_type, 0x20);
        dt8->parameters.set_u16_le(d8::power_on_colour_value, static_cast<uint16_t>(base + 210));
        dt8->parameters.set(d8::system_failure_colour_type, 0x20);
        dt8->parameters.set_u16_le(d8::system_failure_colour_value, static_cast<uint16_t>(base + 220));
        dt8->set_tc_coolest(static_cast<uint16_t>(base + 150));
        dt8->set_tc_warmest(static_cast<uint16_t>(base + 370));
        dt8->set_tc_physical_coolest(static_cast<uint16_t>(base + 140));
        dt8->set_tc_physical_warmest(static_cast<uint16_t>(base + 380));
    };
    DALI2DimmerDeviceSettings file;
    fill(file, 100, 0x0102);
    file.bank0->cells[26] = uint8_t{0};   // exported from the driver's first unit...
    file.bank2->cells[6] = uint8_t{0x01};  // ...which ignored broadcast commands
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("device-settings");
    file.export_xml(root);

    using d8 = DALIDT8_DeviceSettings;
    using field = std::function<std::string(const DALI2DimmerDeviceSettings&)>;
    // The readers return text, so that numbers, lists of cells and masks can be compared in one
    // loop. An absent cell reads as 0.
    const auto cell = [](unsigned c) {
        return [c](const DALI2DimmerDeviceSettings& s) { return std::to_string(s.parameters.cells[c].value_or(0)); };
    };
    // Joins a run of cells into one text. The scene colour 300 is 0x012C, stored low byte first,
    // and reads as "44,1,".
    const auto dt8_cells = [](size_t first, size_t count) {
        return [first, count](const DALI2DimmerDeviceSettings& s) {
            std::string out;
            for (size_t i = first; i < first + count; ++i) out += std::to_string(s.get_dt8_settings()->parameters.cells[i].value_or(0)) + ",";
            return out;
        };
    };
    const std::vector<std::pair<std::string, field>> fields{
        {"groups", [](const DALI2DimmerDeviceSettings& s) { uint32_t m = 0; s.get_groups(m); return std::to_string(m); }},
        {"scene levels", [](const DALI2DimmerDeviceSettings& s) {
             std::string out;
             for (unsigned n = 0; n < 16; ++n) out += std::to_string(s.parameters.cells[30 + n].value_or(0)) + ",";
             return out;
         }},
        {"extended scenes", [](const DALI2DimmerDeviceSettings& s) { return std::to_string(s.bank10.cells[3].value_or(0)); }},
        {"physical minimum", cell(5)},
        {"min level", cell(6)},
        {"max level", cell(7)},
        {"power-on level", cell(9)},
        {"system-failure level", cell(10)},
        {"fade", cell(8)},
        {"extended fade", cell(15)},
        {"reset behaviour", [](const DALI2DimmerDeviceSettings& s) { return std::to_string(s.bank2->cells[7].value_or(0)); }},
        {"broadcast", [](const DALI2DimmerDeviceSettings& s) { return std::to_string(s.bank2->cells[6].value_or(0)); }},
        {"switching thresholds", [](const DALI2DimmerDeviceSettings& s) {
             std::string out;
             for (size_t i = 0; i < 4; ++i) out += std::to_string(s.get_dt7_settings()->parameters.cells[i].value_or(0)) + ",";
             return out;
         }},
        {"hold-off time", [](const DALI2DimmerDeviceSettings& s) {
             return std::to_string(s.get_dt7_settings()->parameters.cells[DT7_DeviceSettings::hold_off_time].value_or(0));
         }},
        {"scene colour value", dt8_cells(d8::scene_colour_values, 2)},
        {"power-on colour", dt8_cells(d8::power_on_colour_value, 2)},
        {"system-failure colour", dt8_cells(d8::system_failure_colour_value, 2)},
        {"colour temperature limits", dt8_cells(d8::tc_coolest, 8)},
    };
    // Section id and the fields it takes, by the sections' captions.
    const std::vector<std::pair<int32_t, std::set<std::string>>> sections{
        {1, {"groups"}},
        {2, {"scene levels", "extended scenes"}},
        {3, {"physical minimum", "min level", "max level"}},
        {4, {"power-on level"}},
        {5, {"system-failure level"}},
        {6, {"fade", "extended fade"}},
        {7, {"reset behaviour"}},
        {8, {"broadcast"}},
        {10, {"switching thresholds", "hold-off time"}},
        {11, {"scene colour value", "power-on colour", "system-failure colour", "colour temperature limits"}},
    };

    auto device = std::make_shared<CDALIDevice>();
    device->features = 1;  // the first unit of its driver
    // The device reports type 7, and the validity flag marks its type list as known. Both are set
    // before the sections are requested.
    device->device_types.set(7);
    device->set_valid(device_valid::device_types);
    settings_import_scope scope(device);
    for (const auto& [id, takes] : sections) {
        DALI2DimmerDeviceSettings target;
        fill(target, 1, 0x0010);
        target.bank2->cells[6] = uint8_t{0x00};
        // The copy owns its own banks and parts, so it still shows the old values after the import
        // has changed the target.
        const DALI2DimmerDeviceSettings before(target);
        std::vector<parameter_section> offered = target.get_parameter_sections();
        // The offered list is searched for the section first. If it were missing, nothing would be
        // selected and the field checks below would report misleading differences.
        bool found = false;
        for (parameter_section& p : offered) {
            p.selected = p.id == id;
            found = found || p.id == id;
        }
        ASSERT_TRUE(found) << "section " << id << " is offered";
        target.set_parameter_sections(offered);
        ASSERT_TRUE(target.import_xml(root)) << "section " << id;
        for (const auto& [name, of] : fields) {
            // A field of the chosen section must now equal the file, and the others must equal the
            // copy. With section 4 chosen, cell 9 changes from 25 to 124 while cell 10 stays at
            // 26.
            const std::string want = takes.count(name) ? of(file) : of(before);
            EXPECT_EQ(of(target), want) << "section " << id << ", " << name
                                        << (takes.count(name) ? " not taken" : " taken without its section");
        }
    }
}

// The colour cells of records before version 5 stay readable: a colour is
// present only with its level cell, RGB reads R | G << 8 | B << 16 with
// absent cells as 0, RGBW adds W << 24, a colour temperature needs both
// cells of its 16-bit value.
TEST(Dali2DimmerSettings, TheOldColourCellsReadByOneRule)
{
    using s = DALI2DimmerDeviceSettings;
    using kind = s::legacy_colour_kind;
    DALI2DimmerDeviceSettings d;
    // Scene 3: level 33, R 81, G 97, B 113, W 129, x 148-149, y 180-181, Tc 212-213.
    d.parameters.cells[33] = uint8_t(200);
    d.parameters.cells[81] = uint8_t(0x11);
    d.parameters.cells[97] = uint8_t(0x22);
    d.parameters.cells[113] = uint8_t(0x33);
    d.parameters.cells[212] = uint8_t(0x70);
    // The descriptor just names the cells of one scene's colour. The same query functions
    // therefore serve scenes, power-on and system failure.
    const s::legacy_colour_cells scene3 = s::legacy_scene_colour(3);
    EXPECT_TRUE(d.has_legacy_colour(scene3, kind::rgb));
    EXPECT_FALSE(d.has_legacy_colour(scene3, kind::rgbw)) << "cell 129 absent";
    EXPECT_FALSE(d.has_legacy_colour(scene3, kind::tc)) << "cell 213 absent";
    EXPECT_FALSE(d.has_legacy_colour(scene3, kind::xy));
    // The bytes combine as 0x11, 0x22 shifted by 8 and 0x33 shifted by 16. The value functions do
    // not test for presence, so callers have to ask has_legacy_colour first.
    EXPECT_EQ(d.legacy_rgb(scene3), 0x332211u);
    EXPECT_EQ(d.legacy_rgbw(scene3), 0x332211u) << "W absent counts 0";
    EXPECT_EQ(d.legacy_tc(scene3), 0x70u);
    d.parameters.cells[129] = uint8_t(0x44);
    d.parameters.cells[213] = uint8_t(0x01);
    for (unsigned c : {148u, 149u, 180u, 181u}) d.parameters.cells[c] = uint8_t(1);
    EXPECT_TRUE(d.has_legacy_colour(scene3, kind::rgbw));
    EXPECT_TRUE(d.has_legacy_colour(scene3, kind::tc));
    EXPECT_TRUE(d.has_legacy_colour(scene3, kind::xy));
    EXPECT_EQ(d.legacy_rgbw(scene3), 0x44332211u);
    // The low byte comes from cell 212 and the high byte from cell 213, so 0x70 and 0x01 give
    // 0x170, or 368. The earlier result 0x70 came from the low cell alone.
    EXPECT_EQ(d.legacy_tc(scene3), 0x170u);
    EXPECT_EQ(d.find_legacy_colour(scene3, kind::rgb), std::optional<bool>(true));
    // Without the level cell: no colour, and the optional answer is none.
    d.parameters.cells[33].reset();
    EXPECT_FALSE(d.has_legacy_colour(scene3, kind::rgb));
    // The optional form separates a missing level from an answer about the colour, whereas
    // has_legacy_colour reports a missing level as false.
    EXPECT_EQ(d.find_legacy_colour(scene3, kind::rgb), std::nullopt);
    EXPECT_EQ(d.legacy_rgb(scene3), 0x332211u) << "a value read does not ask for the level";

    // Power-on (level 9, RGBW 58-61, Tc 66-67) and system failure (level 10,
    // RGBW 68-71, Tc 76-77).
    d.parameters.cells[9] = uint8_t(254);
    for (unsigned c = 58; c <= 60; ++c) d.parameters.cells[c] = uint8_t(static_cast<uint8_t>(c));
    EXPECT_TRUE(d.has_legacy_colour(s::legacy_power_on_colour, kind::rgb));
    EXPECT_FALSE(d.has_legacy_colour(s::legacy_power_on_colour, kind::rgbw));
    d.parameters.cells[61] = uint8_t(61);
    EXPECT_TRUE(d.has_legacy_colour(s::legacy_power_on_colour, kind::rgbw));
    // The shift binds tighter than the bitwise or, so no brackets are needed. The cells 0x3A,
    // 0x3B, 0x3C and 0x3D combine to 0x3D3C3B3A.
    EXPECT_EQ(d.legacy_rgbw(s::legacy_power_on_colour), 58u | 59u << 8 | 60u << 16 | 61u << 24);
    // Both temperature cells are set before the level, to show that a complete value is still not
    // reported as a colour. Once cell 10 is there, 0x2C and 0x01 read as 300.
    d.parameters.cells[76] = uint8_t(0x2C);
    d.parameters.cells[77] = uint8_t(0x01);
    EXPECT_EQ(d.find_legacy_colour(s::legacy_system_failure_colour, kind::tc), std::nullopt) << "cell 10 absent";
    d.parameters.cells[10] = uint8_t(100);
    EXPECT_TRUE(d.has_legacy_colour(s::legacy_system_failure_colour, kind::tc));
    EXPECT_EQ(d.legacy_tc(s::legacy_system_failure_colour), 300u);

    // The actual colour: cells 238-241.
    d.parameters.cells[238] = uint8_t(1);
    d.parameters.cells[240] = uint8_t(3);
    // Cell 239 was left out and counts as 0, which gives the 00 in the middle. There is no level
    // cell for the actual colour, so the value is read without one.
    EXPECT_EQ(d.legacy_actual_rgb(), 0x030001u);
    d.parameters.cells[241] = uint8_t(4);
    EXPECT_EQ(d.legacy_actual_rgbw(), 0x04030001u);
}
