// The switch coupler's settings in the settings export: Base64 tables of
// any length, the table numbers and short addresses a file may carry, the
// CSV rows per table and the offline defaults.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <memory>

#include "configurator/io/control/switch_settings.h"
#include "configurator/model/csv_data.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/tests/settings_bytes.h"
#include "platform/archive/archive.h"
#include "platform/archive/tests/hex.h"

namespace {

// Byte i is i * 7 + 1 modulo 256, so run(3) is 1, 8, 15. Neighbouring bytes differ and the pattern
// repeats only after 256 bytes, which makes a shifted or swapped byte show. A shorter run is the
// beginning of a longer one, so only the length tells a cut table from a whole one.
std::vector<uint8_t> run(size_t n)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
    return out;
}

// The node is merely a handle into doc and dangles once doc is gone, so the two are kept together
// and handed around by pointer.
struct exported {
    pugi::xml_document doc;
    pugi::xml_node node;
};

// The groups and scenes children are added before the export so that a test can see export_xml
// remove them from a node that already has them.
std::unique_ptr<exported> export_of(const DALISwitch_DeviceSettings& s)
{
    auto e = std::make_unique<exported>();
    e->node = e->doc.append_child("device-settings");
    e->node.append_child("groups");
    e->node.append_child("scenes");
    s.export_xml(e->node);
    return e;
}

std::string table_text(const exported& e, int number)
{
    for (pugi::xml_node t : e.node.child("data-tables").children("table"))
        if (t.attribute("number").as_int() == number) return t.text().get();
    return "<none>";
}

}  // namespace

TEST(SwitchSettings, TablesOfEveryLengthGoThroughTheExport)
{
    DALISwitch_DeviceSettings s;
    s.access_mode = 2;
    s.destination_address = 17;
    s.extra_parameter = 0x31;
    s.dali_address = 12;
    s.dali_address_enabled = 1;
    // Nonzero values, so that the zeros expected after the import prove the flags were not carried
    // over.
    s.general_flags = {1, 2, 3, 4};
    // The lengths sit around the Base64 line width of 76 characters: 12 bytes give 16 characters,
    // 57 bytes fill one line exactly, and 729 and 730 bytes run over many lines, without and with
    // padding.
    s.lists = {run(12), run(57), run(729), run(730)};
    const auto e = export_of(s);
    EXPECT_FALSE(e->node.child("groups"));
    EXPECT_FALSE(e->node.child("scenes"));
    EXPECT_STREQ(e->node.child("short-address").text().get(), "12");
    EXPECT_EQ(table_text(*e, 0).size(), 16u);
    // 57 bytes encode to 76 characters, and a full line gets its line break even when nothing
    // follows it.
    EXPECT_EQ(table_text(*e, 1), table_text(*e, 1).substr(0, 76) + "\r\n");
    // 729 bytes encode to 972 characters: twelve full lines and a rest of 60. Twelve two-character
    // breaks add 24, which makes 996; the unfilled last line gets none.
    EXPECT_EQ(table_text(*e, 2).size(), 996u);
    EXPECT_NE(table_text(*e, 3), "<none>") << "a long table is exported, not dropped";

    DALISwitch_DeviceSettings back;
    ASSERT_TRUE(back.import_xml(e->node));
    EXPECT_EQ(back.access_mode, 2);
    EXPECT_EQ(back.destination_address, 17);
    EXPECT_EQ(back.extra_parameter, 0x31);
    EXPECT_EQ(back.dali_address, 12);
    EXPECT_EQ(back.dali_address_enabled, 1);
    EXPECT_EQ(back.lists, s.lists);
    EXPECT_EQ(back.general_flags, (std::array<uint8_t, 4>{})) << "the general flags are not exported";
}

// An import either takes the whole node or leaves the target as it was. The refused values lie
// outside the ranges 0 to 3 for tables and 0 to 63 for addresses.
TEST(SwitchSettings, ImportRefusesWhatNoCouplerHoldsAndChangesNothing)
{
    DALISwitch_DeviceSettings s;
    s.lists = {run(3), run(4), {}, run(5)};
    s.dali_address_enabled = 0;
    const auto e = export_of(s);

    struct edit {
        const char* name;
        std::function<void(pugi::xml_node)> change;
        bool ok;
    };
    const edit cases[] = {
        {"table number 4", [](pugi::xml_node n) { n.child("data-tables").append_child("table").append_attribute("number") = 4; }, false},
        {"short address 70", [](pugi::xml_node n) { n.child("short-address").text().set("70"); }, false},
        {"table number x is skipped", [](pugi::xml_node n) { n.child("data-tables").append_child("table").append_attribute("number") = "x"; }, true},
        {"short address 63", [](pugi::xml_node n) { n.child("short-address").text().set("63"); }, true},
    };
    for (const edit& c : cases) {
        pugi::xml_document doc;
        // A deep copy, so one case's change does not reach the next case or the export used again
        // after the loop.
        pugi::xml_node node = doc.append_copy(e->node);
        c.change(node);
        DALISwitch_DeviceSettings target;
        // The target starts with values that differ from the exported ones, so an untouched field
        // can be told from an imported one.
        target.lists = {run(9), run(9), run(9), run(9)};
        target.access_mode = 0;
        EXPECT_EQ(target.import_xml(node), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(target.lists[0], run(9)) << c.name;
            EXPECT_EQ(target.access_mode, 0) << c.name;
        } else {
            EXPECT_EQ(target.lists[2], std::vector<uint8_t>{}) << c.name << ": a table the file does not carry is empty";
            EXPECT_EQ(target.lists[3], run(5)) << c.name;
            EXPECT_EQ(target.access_mode, 1) << c.name;
        }
    }
    DALISwitch_DeviceSettings plain;
    ASSERT_TRUE(plain.import_xml(e->node));
    EXPECT_EQ(plain.dali_address_enabled, 0) << "an empty short address is none";
    EXPECT_EQ(plain.dali_address, 0);
}

TEST(SwitchSettings, CsvRowsPerTableAndOfflineDefaults)
{
    DALISwitch_DeviceSettings s;
    s.lists[2] = run(20);
    // make_csv_data hands a new record back through this pointer and the caller must free it,
    // hence the unique_ptr around each result.
    CommonCSVData* row = nullptr;
    ASSERT_TRUE(s.make_csv_data(row, 2));
    std::unique_ptr<CommonCSVData> owned(row);
    auto* record = dynamic_cast<DALIControlsData*>(row);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->instance_number, 2);
    EXPECT_FALSE(record->is_field_valid(DALIControlsData::function_values_field)) << "a table not read gives no bytes";

    // The bytes were there before; it is this validity bit that lets them into the record.
    s.validity.set(DALISwitch_DeviceSettings::list_bit(2));
    ASSERT_TRUE(s.make_csv_data(row, 2));
    // This frees the first record, so the old record pointer is dead until the cast below renews
    // it.
    owned.reset(row);
    record = dynamic_cast<DALIControlsData*>(row);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->is_field_valid(DALIControlsData::function_values_field));
    // The table has 20 bytes but the record takes the first 16; the last one, index 15, is 15 * 7
    // + 1 = 106.
    EXPECT_EQ(record->counts[0], 16);
    EXPECT_EQ(record->function_values[15], run(20)[15]);
    EXPECT_FALSE(s.make_csv_data(row, 4));

    CDALIDevice device;
    device.settings = std::make_shared<DALISwitch_DeviceSettings>();
    apply_switch_defaults(device);
    const auto& d = static_cast<const DALISwitch_DeviceSettings&>(*device.settings);
    EXPECT_EQ(d.access_mode, 1);
    EXPECT_EQ(d.lists[1][6], 0xC7);
    EXPECT_EQ(d.lists[3].size(), 12u);
    for (unsigned bit = 0; bit <= 5; ++bit) EXPECT_TRUE(d.validity.test(bit)) << bit;
    EXPECT_TRUE(d.is_complete());
}

TEST(SwitchSettings, TheOlderClassLoadsAndKeepsTheFirstTableOfANumber)
{
    DALISwitch_DeviceSettings2 s;
    s.image[0] = 2;
    s.image[4] = 1;
    s.get_table(3)[10] = 0x85;
    s.get_table(3).entry_count = 12;
    DALISwitch_DeviceSettings2 back;
    settings_bytes::load(back, archive_test::to_hex(settings_bytes::stored(s)));
    EXPECT_EQ(back.image, s.image);
    // Must come before get_table(7) below, since get_table adds an entry for a number it does not
    // find.
    ASSERT_EQ(back.tables.size(), 1u);
    EXPECT_EQ(back.get_table(3)[10], optional_byte(0x85));
    EXPECT_EQ(back.get_table(3).entry_count, 12);
    EXPECT_TRUE(back.get_table(7).cells[0] == optional_byte{}) << "a missing table is made empty";

    const std::string empty_array = "01000000 00000000 02000000 00000000 ";
    const auto table = [](const char* value) {
        return std::string("01000000 00000000 02000000 01000000 01 ") + value + " 01000000 00000000 ";
    };
    // Both tables carry number 5, the first with cell 07 and the second with 09. The load reads
    // both but keeps one entry, and the 7 expected below shows that the later duplicate does not
    // overwrite the earlier.
    const std::string twice = settings_bytes::fresh_root + "01000000 " + empty_array + "02000000 " + "05000000 " +
                              table("07") + "05000000 " + table("09");
    DALISwitch_DeviceSettings2 loaded;
    settings_bytes::load(loaded, twice);
    ASSERT_EQ(loaded.tables.size(), 1u);
    EXPECT_EQ(loaded.tables.at(5)[0], optional_byte(7));

    DALISwitch_DeviceSettings2 newer;
    // The number after the root is 2 here, where the stream accepted above has 1, and Serialize
    // throws rather than reading on.
    platform::CArchive ar(archive_test::hex(settings_bytes::fresh_root + "02000000 " + empty_array + "00000000"));
    EXPECT_THROW(newer.Serialize(ar), platform::CUserException);
    DALISwitch_DeviceSettings other;
    // The two settings classes are not interchangeable: assign reports false for a source of the
    // other class.
    EXPECT_FALSE(newer.assign(other));
}
