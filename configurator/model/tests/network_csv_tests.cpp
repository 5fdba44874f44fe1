/*
 * Checks the CSV export from two sides: which rows a network produces for its groups and devices,
 * and how a single record turns its fields into columns. The network tests run in a fixture whose
 * hooks read a fake bus; they fill a network and compare the text or the typed records that
 * append_csv_data delivers. The record tests fill a record by hand, mark field ids as valid and
 * look at chosen columns, because a value without its mark leaves its columns blank. write_row
 * appends to the string it gets and starts with a separator, which the helpers rely on.
 */
#include "configurator/model/csv_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "configurator/model/dali_network.h"
#include "configurator/model/device_persistence.h"
#include "test_settings.h"

namespace {

// Interface stand-ins: the network only hands them to its services.
struct fake_interface {
    bool simulated = false;
    int32_t port = 0, type = 0;
    int64_t serial = 0;
};

// The aliasing constructor of shared_ptr keeps the fake alive through f's reference count while
// the pointer has the interface's type. The result may only travel through the hooks, where from()
// casts it back; calling an interface method on it would be undefined behaviour.
std::shared_ptr<BaseDALIBusInterface> as_interface(const std::shared_ptr<fake_interface>& f)
{
    return {f, reinterpret_cast<BaseDALIBusInterface*>(f.get())};
}

const fake_interface& from(const BaseDALIBusInterface& b) { return *reinterpret_cast<const fake_interface*>(&b); }

class NetworkCsv : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are shared state outside the fixture, so they are set before each test here
        // and put back to their defaults in TearDown. Otherwise lambdas for the fake bus would
        // still be in place for the plain TEST cases.
        network_services& s = network_hooks();
        s.is_simulated = [](const BaseDALIBusInterface& b) { return from(b).simulated; };
        // No value means the bus has no address to show, which is how the simulated bus ends up
        // with an empty first column.
        s.server_port = [](const BaseDALIBusInterface& b) -> std::optional<std::pair<int32_t, int32_t>> {
            if (from(b).simulated) return std::nullopt;
            return std::pair{from(b).port, from(b).type};
        };
        s.server_identity = [](const BaseDALIBusInterface& b) -> std::optional<network_services::server_identity_t> {
            return network_services::server_identity_t{from(b).type, from(b).serial, 0};
        };
        persistence_hooks().interface_name = [](int32_t type) { return type == 11 ? L"USB" : L"Gateway"; };
    }
    void TearDown() override
    {
        network_hooks() = {};
        persistence_hooks() = {};
    }

    static std::vector<std::string> rows(CDALINetwork& network)
    {
        // Rows come back in the order in which append_csv_data adds its records, so the
        // comparisons check the order too.
        std::vector<std::unique_ptr<CommonCSVData>> records;
        network.append_csv_data(records);
        std::vector<std::string> out;
        for (const auto& r : records) {
            std::string row;
            r->write_row(row);
            out.push_back(row);
        }
        return out;
    }

    static device_ptr add_device(CDALINetwork& network, int device_class, uint8_t address, int csv_kind)
    {
        // Type 300 is the same for each device here and comes back as device_type in the control
        // record below.
        auto d = network.get_or_add_sub_device(300, address, device_class);
        // A negative kind leaves the settings of the new device alone, which is the case of a
        // device without settings; kind 0 gives it settings that deliver no record.
        if (csv_kind >= 0) {
            auto s = std::make_shared<TestSettings>();
            s->csv_kind = csv_kind;
            d->settings = s;
        }
        return d;
    }
};

// A group row holds the bus, the line, the group number and the group name. The line stays empty
// because its field is not marked. Group 7 shows that -1 counts as in use just like 1, and that an
// empty name still keeps its column.
TEST_F(NetworkCsv, UsedGearGroupsGiveOneRowEach)
{
    auto network = std::make_shared<CDALINetwork>();
    EXPECT_TRUE(rows(*network).empty());

    network->name = L"Hall";
    network->set_group_in_use(0, 1);
    network->set_group_name(0, L"Flur");
    network->set_group_in_use(7, -1);
    network->set_group_name(7, L"");
    network->set_dali24_group_in_use(3, 1);  // control-device groups are not exported
    EXPECT_EQ(rows(*network), (std::vector<std::string>{";Hall;;0;Flur", ";Hall;;7;"}));
}

// The bus values are simulated, port, type and serial. A network name wins over a text built from
// the bus. Without a name, the type gives the interface name, and for the USB rows the serial
// follows: 257 gives "S/N 257", and 0 gives "Unknown". The simulated bus leaves the column empty
// even though the network has a name.
TEST_F(NetworkCsv, FirstColumnNamesTheBus)
{
    struct row {
        const wchar_t* name;
        fake_interface bus;
        std::string expected;
    };
    const row table[] = {
        {L"Hall", {false, 1281, 11, 7}, ";Hall;;0;G"},
        {L"", {false, 1281, 11, 257}, ";USB - S/N 257;;0;G"},
        {L"", {false, 1024, 11, 0}, ";USB - Unknown;;0;G"},
        {L"", {false, 0x2000001, 16, 0}, ";Gateway;;0;G"},
        {L"Virtual", {true, 0, 0, 0}, ";;;0;G"},  // the simulated bus has no address
    };
    for (const row& r : table) {
        auto bus = std::make_shared<fake_interface>(r.bus);
        auto network = std::make_shared<CDALINetwork>(as_interface(bus));
        network->name = r.name;
        network->set_group_in_use(0, 1);
        network->set_group_name(0, L"G");
        EXPECT_EQ(rows(*network), std::vector<std::string>{r.expected}) << r.expected;
    }
}

// Five devices cover the ways settings answer make_csv_data. No group is in use, so the records
// come from devices alone, in the order gear 4, both instances of control device 9, then device 7.
TEST_F(NetworkCsv, DevicesAddTheirCommonColumns)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Hall";
    const device_ptr gear = add_device(*network, 0, 4, 1);
    gear->name = L"K\u00FCche";
    // The multi-byte values are exported high byte first: 0x0203 becomes {2, 3}, and ident_low
    // 0x01020304 fills the last four of the eight serial bytes, with zeros in front.
    gear->firmware = 0x0203;
    gear->ident_low = 0x01020304;
    gear->pcb = 2;
    gear->assembly = 'C';
    gear->phys_min_level = 40;
    // Only these two values are marked as known. The actual level is not, so its record field is
    // expected to be 0.
    gear->set_valid(device_valid::phys_min_level | device_valid::status);
    gear->status = 4;
    gear->set_device_type_list({6, 1});
    add_device(*network, 257, 9, 2);   // a control device with two instances
    add_device(*network, 0, 5, 0);     // settings without a record
    add_device(*network, 0, 6, -1);    // no settings at all
    add_device(*network, 0, 7, 3);     // settings that never say "no more"

    std::vector<std::unique_ptr<CommonCSVData>> records;
    network->append_csv_data(records);
    // One gear record, two control instances, and 256 from the settings that go on delivering. The
    // network has to stop at 256 records for one device, or this call would not return.
    ASSERT_EQ(records.size(), 1u + 2u + 256u);
    for (const auto& r : records) {
        EXPECT_EQ(r->address_text, "Hall");
        EXPECT_TRUE(r->is_field_valid(0));
    }

    const auto* g = dynamic_cast<const DALIGearsData*>(records[0].get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->short_address, 4);
    EXPECT_EQ(g->device_name, "K\xC3\xBC" "che");
    EXPECT_EQ(g->actual_level, 0);  // not known: 0
    EXPECT_EQ(g->status, 4);
    EXPECT_EQ(g->firmware, (std::array<uint8_t, 2>{2, 3}));
    EXPECT_EQ(g->serial, (std::array<uint8_t, 8>{0, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(g->hardware_number, 2);
    EXPECT_EQ(g->hardware_char, 'C');
    // The list was set as {6, 1}; the export sorts it.
    EXPECT_EQ(g->supported_device_types, L"1,6");
    EXPECT_EQ(g->valid_fields, (std::set<int32_t>{0, 2, 3, 6, 7, 11, 12, 13, 22, 35}));

    // Index 2 is the second instance of the control device, so this also shows that the common
    // columns are filled for later instances and not just for the first.
    const auto* c = dynamic_cast<const DALIControlsData*>(records[2].get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->short_address, 9);
    EXPECT_EQ(c->device_class, 257);
    EXPECT_EQ(c->device_type, 300);
    EXPECT_EQ(c->random_address, (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(c->valid_fields, (std::set<int32_t>{0, 107, 108, 123, 124, 125, 135, 150, 151}));
}

// Each text passes three steps: a leading =, +, - or @ gets an apostrophe so that a spreadsheet
// takes it as text, the length is limited to 999 bytes, and a separator, quote or line break puts
// the text in quotes with inner quotes doubled. The umlaut takes two bytes, so 499 of them make
// 998 bytes and a further one would pass the limit. In the last case the apostrophe, the equals
// sign and 997 letters make 999.
TEST(CsvText, UserTextsCannotBreakTheRow)
{
    CommonCSVData r;
    const std::string long_name = [] {
        std::string s;
        for (int i = 0; i < 600; ++i) s += "\xC3\xA4";  // 1200 bytes
        return s;
    }();
    struct row {
        std::string in, out;
    };
    const row table[] = {
        {"Flur 2", "Flur 2"},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"=HYPERLINK(1)", "'=HYPERLINK(1)"},
        {"+1", "'+1"},
        {"-1;x", "\"'-1;x\""},
        {"@SUM", "'@SUM"},
        {long_name, long_name.substr(0, 998)},  // 999 would split a character
        {"=" + std::string(1200, 'x'), "'=" + std::string(997, 'x')},  // the apostrophe counts
    };
    for (const row& t : table) EXPECT_EQ(r.text_column(t.in), t.out);
}

// Lets an independent CSV reader parse the output, so quoting is checked by its effect. "Group"
// stands before the leading separator, which makes five fields: that word, bus, line, number and
// name.
TEST(CsvText, RowsReadBackWithTheirFieldCounts)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Hall;\"1\"";
    const std::wstring names[] = {L"plain", L"a;b", L"x\r\ny", L"=cmd|' /C calc'!A0", L"q\"uote", L""};
    for (int g = 0; g < 6; ++g) {
        network->set_group_in_use(g, 1);
        network->set_group_name(g, names[g]);
    }
    std::vector<std::unique_ptr<CommonCSVData>> records;
    network->append_csv_data(records);
    records.push_back(std::make_unique<GroupsCSVInfo>());  // nothing valid: separators only

    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/network-csv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    {
        // Binary mode keeps the line ends as written. The inner block closes the stream, so the
        // file is complete before the script reads it.
        std::ofstream out(folder + "/export.csv", std::ios::binary);
        for (const auto& r : records) {
            std::string row = "Group";
            r->write_row(row);
            out << row << "\r\n";
        }
    }
    // The stream is a temporary and closes at the end of this statement, before the script is
    // started. In the script, newline='' keeps the line break inside the quoted name unchanged.
    std::ofstream(folder + "/check.py")
        << "import csv, sys\n"
           "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), delimiter=';'))\n"
           "assert len(rows) == 7, rows\n"
           "assert all(len(r) == 5 for r in rows), rows\n"
           "assert all(r[1] == 'Hall;\"1\"' for r in rows[:6]), rows\n"
           "assert [r[4] for r in rows[:6]] == ['plain', 'a;b', 'x\\r\\ny', \"'=cmd|' /C calc'!A0\", 'q\"uote', ''], rows\n"
           "assert rows[6] == ['Group', '', '', '', ''], rows\n";
    // Where python3 can't be run, the reading back is skipped and the test still passes. A failed
    // assert in the script gives a nonzero exit code and so fails the check.
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("python3 " + folder + "/check.py " + folder + "/export.csv").c_str()), 0);
    }
    // With an error code, remove_all reports a failed clean-up there and does not throw, so
    // leftovers do not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(CsvText, ClearingAGroupRecordEmptiesIt)
{
    GroupsCSVInfo r;
    r.group_number = 3;
    r.group_name = L"Flur";
    r.line = 6;
    for (int id : {0, 1, 152, 153}) r.set_field_valid(id);
    std::string row;
    r.write_row(row);
    EXPECT_EQ(row, ";;2;3;Flur");  // the line is written modulo 4
    r.clear_valid_fields();
    EXPECT_EQ(r.group_number, -1);
    EXPECT_TRUE(r.group_name.empty());
    row.clear();
    r.write_row(row);
    EXPECT_EQ(row, ";;;;");
}

}  // namespace

namespace {

// Splits at each separator and knows nothing of quotes, so it suits only rows whose texts contain
// no separator. ";a;;b" gives "a", "" and "b": as many columns as separators. The row must not be
// empty, as substr would throw for start 1.
std::vector<std::string> split_row(const std::string& row)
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

size_t separators(const std::string& row) { return static_cast<size_t>(std::count(row.begin(), row.end(), ';')); }

std::string row_text(const CommonCSVData& r)
{
    std::string row;
    r.write_row(row);
    return row;
}

// The column where a gear field starts.
size_t gear_column(int32_t id)
{
    // Adds up the widths of the fields before the wanted one. A field takes one column unless
    // listed here: the scene levels take 16, a colour takes 7 (its type and six values), and the
    // 16 scene colours take 16 * 7 = 112. An id that is not in columns() gives the sum of all
    // widths. A change of a field's width in the record has to be repeated here.
    size_t col = 0;
    for (int32_t c : DALIGearsData::columns()) {
        if (c == id) return col;
        col += c == 33 ? 16 : c == 101 ? 6 : c == 102 ? 24 : c == 103 ? 112 : (c == 104 || c == 105) ? 7 : 1;
    }
    return col;
}

}  // namespace

TEST(CsvRecords, GearRowWidthAndTexts)
{
    DALIGearsData g;
    g.address_text = "10.0.0.1";
    g.line = 5;
    g.set_field_valid(0);
    g.set_field_valid(1);
    EXPECT_EQ(row_text(g), ";10.0.0.1;1" + std::string(269, ';'));

    g.hardware_number = 2;
    g.hardware_char = 0;
    // The two halves of the byte are written with a point between them, so 0x75 reads "7.5".
    g.fade = 0x75;
    g.random_address = {0x12, 0x34, 0x56};
    for (int32_t id : {12, 13, 21, 24, 30, 32}) g.set_field_valid(id);
    // Assigning four values sets the other twelve to 0, which is why the last scene column below
    // reads "0" and not 255.
    g.scene_levels = {1, 2, 3, 4};
    g.scene_levels[4] = 255;
    g.set_field_valid(33);
    g.primaries[0].x = 100;
    g.set_field_valid(102);
    const std::string row = row_text(g);
    EXPECT_EQ(separators(row), 271u);
    const std::vector<std::string> cols = split_row(row);
    EXPECT_EQ(cols[gear_column(12)], "");   // serial 0
    EXPECT_EQ(cols[gear_column(21)], "0");  // OEM serial 0
    EXPECT_EQ(cols[gear_column(13)], "2-");
    EXPECT_EQ(cols[gear_column(24)], "0x123456");
    EXPECT_EQ(cols[gear_column(30)], "7.5");
    EXPECT_EQ(cols[gear_column(32)], "");   // groups 0
    EXPECT_EQ(cols[gear_column(33) + 3], "4");
    EXPECT_EQ(cols[gear_column(33) + 15], "0");
    EXPECT_EQ(cols[gear_column(102)], "255");
    EXPECT_EQ(cols[gear_column(102) + 1], "100");
    EXPECT_EQ(cols[gear_column(102) + 2], "");

    DALIGearsData scenes;  // a new record holds 255 in every scene level
    for (size_t n = 0; n < 4; ++n) scenes.scene_levels[n] = static_cast<uint8_t>(10 + n);
    scenes.set_field_valid(33);
    std::vector<std::string> c2 = split_row(row_text(scenes));
    EXPECT_EQ(c2[gear_column(33)], "10");
    EXPECT_EQ(c2[gear_column(33) + 3], "13");
    for (size_t n = 4; n < 16; ++n) EXPECT_EQ(c2[gear_column(33) + n], "255");
    scenes.scene_levels[0] = 1;
    // Clearing must bring back the 255 of a new record too, or a reused record would carry the old
    // level into its next row.
    scenes.clear_valid_fields();
    EXPECT_EQ(row_text(scenes), std::string(271, ';'));
    EXPECT_EQ(scenes.scene_levels[0], 255);
}

// The colour type decides how the values are written. Type 3 writes single bytes, so 0x101 becomes
// "1"; type 1 writes its first value alone. The second scene, seven columns on, is untouched and
// shows the initial 255 and 65535.
TEST(CsvRecords, GearColours)
{
    DALIGearsData g;
    g.power_on_colour.type = 3;
    g.power_on_colour.values = {0x101, 2, 3, 4, 5, 6};
    g.set_field_valid(104);
    g.scene_colours[0].type = 1;
    g.scene_colours[0].values[0] = 250;
    g.set_field_valid(103);
    std::vector<std::string> cols = split_row(row_text(g));
    EXPECT_EQ(cols[gear_column(104)], "3");
    EXPECT_EQ(cols[gear_column(104) + 1], "1");  // the low byte
    EXPECT_EQ(cols[gear_column(104) + 6], "6");
    EXPECT_EQ(cols[gear_column(103)], "1");
    EXPECT_EQ(cols[gear_column(103) + 1], "250");
    EXPECT_EQ(cols[gear_column(103) + 2], "");
    EXPECT_EQ(cols[gear_column(103) + 7], "255");
    EXPECT_EQ(cols[gear_column(103) + 13], "65535");

    // A valid channel count limits the values of a type 3 colour: with 3, the third value is still
    // written and the fourth to sixth are blank. The columns themselves remain.
    g.channel_count = 3;
    g.set_field_valid(DALIGearsData::channel_count_field);
    cols = split_row(row_text(g));
    EXPECT_EQ(cols[gear_column(104) + 3], "3");
    EXPECT_EQ(cols[gear_column(104) + 4], "");
    EXPECT_EQ(cols[gear_column(104) + 6], "");
    g.power_on_colour.type = 0;
    cols = split_row(row_text(g));
    EXPECT_EQ(cols[gear_column(104)], "");
}

TEST(CsvRecords, ControlRow)
{
    DALIControlsData c;
    EXPECT_EQ(separators(row_text(c)), 79u);
    c.dali2 = 2;
    c.instance_type = 3;
    c.event_filter = 0x000005;
    c.device_groups = 0x80000001;
    for (int32_t id : {109, 111, 118, 134}) c.set_field_valid(id);
    std::vector<std::string> cols = split_row(row_text(c));
    ASSERT_EQ(cols.size(), 79u);
    // Columns: 0, 1, then ids 107.. in order (140 is 16 wide, 141 4, 142 2, 143 6).
    EXPECT_EQ(cols[2 + 111 - 107], "IT3");
    EXPECT_EQ(cols[2 + 118 - 107], "0b000000000000000000000101");
    EXPECT_EQ(cols[2 + 134 - 107], "0b10000000000000000000000000000001");

    DALIControlsData korrel;
    // Without an instance type, the column is built from class and type, and only once both of
    // their fields, 150 and 151, are valid.
    korrel.device_class = 4;
    korrel.device_type = 7;
    korrel.set_field_valid(111);
    EXPECT_EQ(split_row(row_text(korrel))[2 + 111 - 107], "");
    korrel.set_field_valid(150);
    korrel.set_field_valid(151);
    EXPECT_EQ(split_row(row_text(korrel))[2 + 111 - 107], "C4.T7");

    // Counted fields: the count when its marker is valid, else the full width.
    DALIControlsData t;
    t.button_timers = {1, 2, 3, 4};
    t.set_field_valid(141);
    // Ids 107 to 139 take one column each and id 140 takes 16, so the timers start at 2 + 33 + 16
    // = 51.
    const size_t timers = 2 + (140 - 107) + 16;
    cols = split_row(row_text(t));
    EXPECT_EQ(cols[timers + 3], "4");
    t.counts[1] = 0;
    t.set_field_valid(146);
    cols = split_row(row_text(t));
    ASSERT_EQ(cols.size(), 79u);
    EXPECT_EQ(cols[timers], "1");  // the first value whatever the count
    EXPECT_EQ(cols[timers + 1], "");
    EXPECT_EQ(cols[timers + 3], "");
    EXPECT_EQ(bits_to_text(5, 4), "0101");
}
