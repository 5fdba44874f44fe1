// The gateway export database read back by independent readers: the sqlite3
// command and Python's sqlite3 module.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "configurator/bus/bus_services.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/gateways/gateway_database.h"
#include "configurator/gateways/gateway_services.h"
#include "configurator/gateways/hollin_csv.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/settings/bus_settings.h"

namespace fs = std::filesystem;

namespace {

// `status` is the raw value of std::system, not the exit code: on Linux an exit code of 1 arrives
// as 256. The tests therefore compare it with 0 only.
struct run_result {
    int status;
    std::string output;
};

// Runs the command in a shell and returns standard output and error together, so a failing tool
// explains itself in the test log. The output goes through command.out in the given folder, which
// stays there and is overwritten by the next call.
run_result run(const std::string& command, const fs::path& folder)
{
    const fs::path out = folder / "command.out";
    const int status = std::system((command + " > " + out.string() + " 2>&1").c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return {status, text.str()};
}

// Gives each test an empty folder of its own. The process id and the test name are part of its
// path, so tests running at the same time don't meet in one folder.
class GatewayDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_bus_services();
        install_bus_settings_factory();
        folder_ = fs::temp_directory_path() /
                  ("gateway_db_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of the same name, and its files would upset
        // the checks for an empty folder.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // Also runs after a failed ASSERT, which leaves only the test body.
    void TearDown() override { fs::remove_all(folder_); }

    // A gateway at 10.0.0.7 with instance number 1 (lines 4..7), a group on
    // its line 1, zones and three schedule entries, and the gear records of
    // the edge cases.
    std::vector<std::unique_ptr<CommonCSVData>> document_records()
    {
        auto node = make_hollin_network();
        auto& gateway = dynamic_cast<DALIHollin&>(*node);
        gateway.set_ip_address(L"10.0.0.7");
        // The quotes in the name check that text reaches the database intact and does not end an
        // SQL string.
        gateway.set_name(L"Nord 'A'");
        // Clears the group flags on every line first, so the two set below are the only rows the
        // script finds in `groups`. They are the lowest and the highest group number.
        for (auto& l : gateway.get_lines()) l->group_in_use.fill(0);
        for (int g : {0, 15}) {
            gateway.get_lines()[1]->group_in_use[size_t(g)] = 1;
            gateway.get_lines()[1]->group_names[size_t(g)] = L"Gruppe " + std::to_wstring(g);
        }
        auto& s = dynamic_cast<DALIHollinSettings&>(*gateway.settings);
        s.system_info.bytes[29] = 1;
        s.validity.set(hollin_valid::system_info);
        s.validity.set(hollin_valid::zones);
        // Four values around the limits of a group number: 15 and 0 are read back as they are, 16
        // and 255 as NULL.
        s.zone_table[0] = 15;
        s.zone_table[1] = 16;
        s.zone_table[2] = 255;
        s.zone_table[3] = 0;
        hollin_schedule_entry e;
        // The script reads this back as enabled, action type 5, at 22:30. The day and month fields
        // have all bits set here but come back as 0x7fffffff and 0x0fff, cut to 31 days and 12
        // months. It is also the only row in `schedules`, so the untouched entries must not be
        // exported.
        e.bytes = {0x85, 30, 22, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0xFE, 0x80};
        s.schedule_table.entries[0] = e;
        std::vector<std::unique_ptr<CommonCSVData>> records;
        gateway.append_csv_data(records);

        // Makes a gear with nothing but its address, line and short address filled in. Any further
        // value has to be marked with set_field_valid as well, as is done for the gears below.
        const auto gear = [&](int line, int address) {
            auto g = std::make_unique<DALIGearsData>();
            g->address_text = "10.0.0.7";
            g->line = line;
            g->short_address = address;
            for (int id : {0, 1, 2}) g->set_field_valid(id);
            return g;
        };
        // Line 5 of the gateway: bus number 1.
        auto a = gear(5, 1);
        // Holds two values: the script expects fade rate 5 from the low half and fade time 7 from
        // the high half.
        a->fade = 0x75;
        // Most significant byte first: 0x01E240 is 123456, which the database holds as text.
        a->serial = {0, 0, 0, 0, 0, 0x01, 0xE2, 0x40};
        a->hardware_number = 3;
        // 0x7F is not printable; the script expects "3-", with a dash in its place.
        a->hardware_char = 0x7F;
        // Bits 0 and 15 are the two groups that exist on this line, hence the two rows expected in
        // `group_membership`.
        a->groups = 0x8001;
        // The equals sign, semicolon and quotes have a meaning in spreadsheets and CSV files. The
        // database must hold the name unchanged.
        a->device_name = "=Leuchte; \"1\"";
        // The OEM serial is marked valid but never given a value; the script expects the text "0"
        // for it, unlike the zero serial of the next gear, which becomes NULL.
        for (int id : {DALIGearsData::fade_field, DALIGearsData::serial_field, DALIGearsData::hardware_field,
                       DALIGearsData::oem_serial_field, DALIGearsData::groups_field, DALIGearsData::name_field})
            a->set_field_valid(id);
        for (auto& c : a->scene_colours) c.type = 0;  // no colour
        // For colour type 1 only the first number counts: 250 is stored and the other five come
        // back as NULL. Scene 3 is the only scene with a colour, so scene 2 must have no colour
        // id.
        a->scene_colours[3] = {1, {250, 1, 2, 3, 4, 5}};
        // Type 3 uses three numbers and keeps their low bytes: 0x0112 is read back as 0x12. The 7,
        // 8 and 9 must not appear.
        a->power_on_colour = {3, {0x0112, 0x0034, 0x0056, 7, 8, 9}};
        a->set_field_valid(DALIGearsData::scene_colours_field);
        a->set_field_valid(DALIGearsData::power_on_colour_field);
        records.push_back(std::move(a));
        auto b = gear(5, 2);  // identification valid but zero; only field 106 of DT8
        b->set_field_valid(DALIGearsData::serial_field);
        // This field alone must not create a device type 8 row; the script expects a NULL dt8_id
        // for this gear and a single row in that table.
        b->set_field_valid(DALIGearsData::channel_count_field);
        // Leads to the only row in `device_type_1`, with emergency level 200.
        b->emergency[0] = 200;
        b->set_field_valid(DALIGearsData::emergency_field);
        records.push_back(std::move(b));
        records.push_back(gear(4, 3));
        // The export still has to succeed with this record among the others, and the script must
        // count three gears, not four.
        auto stray = gear(3, 4);  // no such line: skipped
        stray->address_text = "10.0.0.8";
        records.push_back(std::move(stray));
        return records;
    }

    // The pointers are borrowed and keep the order of the records, so the records have to outlive
    // the export call.
    static std::vector<const CommonCSVData*> view(const std::vector<std::unique_ptr<CommonCSVData>>& records)
    {
        std::vector<const CommonCSVData*> out;
        for (const auto& r : records) out.push_back(r.get());
        return out;
    }

    fs::path folder_;
};

TEST_F(GatewayDatabase, TheExportReadsBackWithTheSqliteToolsAndPython)
{
    const auto records = document_records();
    const fs::path db = folder_ / "export.db";
    ASSERT_EQ(export_gateway_database(db, view(records)), gateway_export_result::ok);
    // Nothing but the file is left in the folder.
    size_t entries = 0;
    // Has to come before the first run(), which puts command.out into the same folder.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_)) ++entries;
    EXPECT_EQ(entries, 1u);

    // The schema as the sqlite3 command prints it, against the expected file.
    const run_result schema = run("sqlite3 " + db.string() + " .schema", folder_);
    ASSERT_EQ(schema.status, 0) << schema.output;
    // The comparison is exact, white space included. A change to the schema needs the same change
    // in this file, and often in the counts of tables, triggers and indexes in the script below.
    std::ifstream expected_file(fs::path(GATEWAY_TEST_SOURCE_DIR) / "gateway_schema.expected");
    std::stringstream expected;
    expected << expected_file.rdbuf();
    EXPECT_EQ(schema.output, expected.str());

    // The script first checks the exported rows, then deletes and updates some to see the triggers
    // and foreign keys work. It registers new_uuid itself because SQL functions belong to a
    // connection and are not stored in the file. The order matters: gear 1 has to be in
    // deleted_gears before its removal from there can show that the colour rows go too. A failed
    // assert ends Python with an error status and a traceback.
    const std::string script = R"PY(
import re, sqlite3, sys, uuid
db = sqlite3.connect(sys.argv[1])
db.create_function('new_uuid', 0, lambda: str(uuid.uuid4()))
db.execute('PRAGMA foreign_keys=ON')  # a setting of each connection
q = lambda sql, *a: db.execute(sql, a).fetchall()
one = lambda sql, *a: q(sql, *a)[0][0]
assert one('PRAGMA user_version') == 10
assert one("SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'") == 21
assert one("SELECT count(*) FROM sqlite_master WHERE type='trigger'") == 25
assert one("SELECT count(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL") == 2
assert one('PRAGMA integrity_check') == 'ok'
assert q('PRAGMA foreign_key_check') == []
assert q('SELECT number, name FROM em_groups ORDER BY number') == [(g, 'Emergency Group %d' % g) for g in range(8)]
for table in ('dali_bus_devices', 'lines', 'groups', 'zones', 'schedules', 'gears', 'em_groups'):
    for (guid,) in q('SELECT guid FROM %s' % table):
        assert re.fullmatch(r'[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}', guid), (table, guid)
        assert str(uuid.UUID(guid)) == guid
assert len(set(g for (g,) in q('SELECT guid FROM lines'))) == 4
assert q('SELECT type, address, name, instance_number FROM dali_bus_devices') == [('dalihollin', '10.0.0.7', "Nord 'A'", 1)]
assert q('SELECT number, bus_number FROM lines ORDER BY number') == [(4, 0), (5, 1), (6, 2), (7, 3)]
assert q('SELECT number, name FROM groups ORDER BY number') == [(0, 'Gruppe 0'), (15, 'Gruppe 15')]
assert q('SELECT line0_group, line1_group, line2_group, line3_group FROM zones WHERE number=0') == [(15, None, None, 0)]
assert one('SELECT count(*) FROM zones') == 15
assert q('SELECT enabled, action_type, minutes, hours, weekday_holyday, days, months, bus_destination, dali_frame FROM schedules') == \
    [(1, 5, 30, 22, '0x7f', '0x7fffffff', '0x0fff', '0x03', '0x00fe80')]
gears = q('SELECT shortaddress, fade_rate, fade_time, serial, hardware, oem_serial, groups, name, dt1_id, dt8_id FROM gears ORDER BY shortaddress')
assert gears[0][:8] == (1, 5, 7, '123456', '3-', '0', '0x8001', '=Leuchte; "1"'), gears[0]
assert gears[0][8] is None and gears[0][9] is not None
assert gears[1][3] is None and gears[1][8] is not None and gears[1][9] is None, gears[1]
assert len(gears) == 3
assert one('SELECT count(*) FROM group_membership') == 2
colours = q('SELECT color_type, color_value_0, color_value_1, color_value_2, color_value_3, color_value_4, color_value_5 FROM dt8_color_values ORDER BY id')
assert colours == [(1, 250, None, None, None, None, None), (3, 0x12, 0x34, 0x56, None, None, None)], colours
dt8 = q('SELECT scene_3_id, scene_2_id, poweron_color_id FROM device_type_8')
assert len(dt8) == 1 and dt8[0][0] is not None and dt8[0][1] is None and dt8[0][2] is not None
assert one('SELECT emergency_level FROM device_type_1') == 200
meta = dict((n, (t, i)) for n, t, i in q('SELECT param_name, param_value_text, param_value_int FROM metadata'))
assert re.fullmatch(r'\d{4}-\d\d-\d\d \d\d:\d\d:\d\d', meta['db_exported'][0])
assert meta['data_export'][0].startswith('DALI-Presdan V') and meta['data_export'][1] is None
# A gear deleted is kept in deleted_gears with its values and guid.
guid = one('SELECT guid FROM gears WHERE shortaddress=1')
db.execute('DELETE FROM gears WHERE shortaddress=1')
assert q('SELECT shortaddress, serial, guid FROM deleted_gears') == [(1, '123456', guid)]
assert one('SELECT count(*) FROM group_membership') == 0
db.execute('DELETE FROM deleted_gears')
assert one('SELECT count(*) FROM device_type_8') == 0 and one('SELECT count(*) FROM dt8_color_values') == 0
# A row touched by an update gets its time.
db.execute("UPDATE lines SET name='x' WHERE number=4")
assert one('SELECT modified FROM lines WHERE number=4') > 1700000000
print('ok')
)PY";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python starts.
    std::ofstream(folder_ / "check.py") << script;
    const run_result python = run("/usr/bin/python3 " + (folder_ / "check.py").string() + " " + db.string(), folder_);
    EXPECT_EQ(python.status, 0) << python.output;
    // Comparing the whole output also catches warnings, since standard error is captured too.
    EXPECT_EQ(python.output, "ok\n");
}

TEST_F(GatewayDatabase, AFailedExportLeavesNoFileAndAnExistingFileIsNotTouched)
{
    // The first record must be the gateway's own: the copy below is made through an unchecked
    // static_cast.
    auto records = document_records();
    // The same gateway twice: its address is unique in the database.
    auto twice = std::make_unique<DALIHollinCSVInfo>(*static_cast<const DALIHollinCSVInfo*>(records[0].get()));
    // The view below borrows from `records`, so the copy has to be moved in before the view is
    // built.
    records.push_back(std::move(twice));
    const fs::path db = folder_ / "failed.db";
    EXPECT_EQ(export_gateway_database(db, view(records)), gateway_export_result::export_failed);
    EXPECT_TRUE(fs::is_empty(folder_));

    // Two lines of one gateway with the same bus number.
    records = document_records();
    auto line = std::make_unique<DALIHollinLineCSVInfo>();
    line->address_text = "10.0.0.7";
    line->line_number = 1;  // 5 is there already
    records.push_back(std::move(line));
    // The same path is used again on purpose. Had the failed run before left its file, the result
    // would be file_exists and not export_failed.
    EXPECT_EQ(export_gateway_database(db, view(records)), gateway_export_result::export_failed);
    EXPECT_TRUE(fs::is_empty(folder_));

    // A gear that cannot be written (a second gear at the same line and
    // short address) fails the whole run: no database lacking a gear.
    records = document_records();
    for (const auto& r : records)
        if (auto* g = dynamic_cast<DALIGearsData*>(r.get()); g && g->line == 5 && g->short_address == 2) {
            // Copies the gear with its line and short address and changes only the name, so the
            // place on the bus is what clashes.
            auto again = std::make_unique<DALIGearsData>(*g);
            again->device_name = "another";
            // Adding to the vector may move its storage and invalidate the loop's iterators and
            // `r`. The loop must therefore be left right after this, without another step.
            records.push_back(std::move(again));
            break;
        }
    EXPECT_EQ(export_gateway_database(db, view(records)), gateway_export_result::export_failed);
    EXPECT_TRUE(fs::is_empty(folder_));
    EXPECT_EQ(gateway_export_message(gateway_export_result::export_failed), L"Error exporting data to database!");

    const fs::path existing = folder_ / "existing.db";
    std::ofstream(existing) << "keep";
    // The records are a temporary here, which lives until the end of the full expression and so
    // outlasts the pointers that view() took from it.
    EXPECT_EQ(export_gateway_database(existing, view(document_records())), gateway_export_result::file_exists);
    std::ifstream in(existing);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(gateway_export_message(gateway_export_result::file_exists), L"Database upgrade is not yet supported!");

    // A document without gateways: the schema, the emergency groups and the metadata.
    const fs::path empty = folder_ / "empty.db";
    ASSERT_EQ(export_gateway_database(empty, {}), gateway_export_result::ok);
    const run_result counts = run("sqlite3 " + empty.string() +
                                      " \"SELECT (SELECT count(*) FROM em_groups), (SELECT count(*) FROM metadata), "
                                      "(SELECT count(*) FROM dali_bus_devices);\"",
                                  folder_);
    // sqlite3 separates columns with a bar: 8 emergency groups, 2 metadata rows (db_exported and
    // data_export) and no gateway.
    EXPECT_EQ(counts.output, "8|2|0\n");
}

}  // namespace
