/*
 * Exports device records into a new SQLite database file. The column lists near the top feed the
 * CREATE TABLE texts, the delete trigger and the INSERT statements alike, so a column is added in
 * one place but also needs its value bound in write_gear. export_gateway_database builds the
 * database in a temporary file next to the target: the exporter creates the schema, then writes
 * the records in one transaction, parents before children. Only a complete file is given the
 * requested name, and a failure leaves nothing behind under it.
 */
#include "configurator/gateways/gateway_database.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <fmt/format.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

#include <array>
#include <map>
#include <random>
#include <typeinfo>

#include "common/text/text.h"
#include "configurator/gateways/hollin_csv.h"

namespace fs = std::filesystem;

namespace {

// ---- the schema, as data ----

constexpr const char* id_column =
    "\"id\" INTEGER PRIMARY KEY ON CONFLICT ROLLBACK AUTOINCREMENT NOT NULL ON CONFLICT ROLLBACK";
// ROLLBACK as conflict rule ends the whole transaction when a null arrives, not just the one
// statement.
constexpr const char* required = "NOT NULL ON CONFLICT ROLLBACK";
constexpr const char* optional = "NULL DEFAULT NULL";
constexpr const char* modified_column = "\"modified\" BIGINT NOT NULL DEFAULT 0";
// The default calls a function that SQLite itself does not have, so any connection that inserts
// without a guid must register new_uuid first, as the exporter's constructor does.
constexpr const char* guid_column = "\"guid\" VARCHAR(36) NOT NULL DEFAULT (new_uuid())";
// strftime returns text; the cast stores seconds since 1970 as an integer.
constexpr const char* touch = "cast(strftime('%s','now') as int)";

// One column as data. The name serves three times: in the table, in the INSERT's column list and,
// with a colon in front, as its parameter.
struct column {
    std::string name;
    std::string type;
    std::string rule;
};

// A column called name with type VARCHAR and the optional rule becomes "name" VARCHAR NULL DEFAULT
// NULL. An empty rule adds no trailing space.
std::string column_text(const column& c) { return "\"" + c.name + "\" " + c.type + (c.rule.empty() ? "" : " " + c.rule); }

// With cascade the row goes together with its parent. Without it the reference is set to null, so
// such a column has to be an optional one.
std::string fk(const std::string& name, const std::string& col, const std::string& table, bool cascade)
{
    return "CONSTRAINT \"" + name + "\" FOREIGN KEY (\"" + col + "\") REFERENCES \"" + table + "\" (\"id\") ON DELETE " +
           (cascade ? "CASCADE" : "SET NULL") + " ON UPDATE CASCADE";
}

// Two columns make one constraint on the pair, so each value may repeat as long as the pair does
// not.
std::string uc(const std::string& name, std::initializer_list<std::string> cols)
{
    std::string list;
    for (const auto& c : cols) list += (list.empty() ? "\"" : ",\"") + c + "\"";
    return "CONSTRAINT \"" + name + "\" UNIQUE (" + list + ") ON CONFLICT ROLLBACK";
}

// Puts the id column first, which is what every foreign key here refers to. The items must list
// columns before constraints, as SQLite accepts no column after a table constraint.
std::string create_table(const std::string& name, const std::vector<std::string>& items)
{
    std::string out = "CREATE TABLE \"" + name + "\" (\n  " + id_column;
    for (const auto& i : items) out += ",\n  " + i;
    return out + "\n);\n";
}

std::vector<std::string> columns_of(const std::vector<column>& cols)
{
    std::vector<std::string> out;
    for (const auto& c : cols) out.push_back(column_text(c));
    return out;
}

std::vector<column> integers(std::initializer_list<const char*> names)
{
    std::vector<column> out;
    for (const char* n : names) out.push_back({n, "INTEGER", optional});
    return out;
}

// The order matters: write_gear keeps its new row ids in an array with the same positions, where
// index 0 is type 1 and index 5 is type 8.
const std::array<const char*, 6> dt_numbers{"1", "4", "5", "6", "7", "8"};

// The 18 columns that point to a colour row: 16 scenes and two more. The foreign keys, the unique
// constraints and two triggers are built from this list too.
std::vector<std::string> dt8_colour_columns()
{
    std::vector<std::string> out;
    for (int s = 0; s < 16; ++s) out.push_back(fmt::format("scene_{}_id", s));
    out.push_back("sysfail_color_id");
    out.push_back("poweron_color_id");
    return out;
}

// 15 single values, 6 assigned colours, 4 values for each of 6 primaries and the 18 colour
// references make 63 columns.
std::vector<column> dt8_columns()
{
    std::vector<column> out = integers({"features", "colour_status", "colour_type_features", "color_temp", "tc_ph_coolest",
                                        "tc_coolest", "tc_ph_warmest", "tc_warmest", "red_dim_level", "green_dim_level",
                                        "blue_dim_level", "white_dim_level", "amber_dim_level", "free_dim_level",
                                        "rgbwaf_control"});
    for (int i = 0; i < 6; ++i) out.push_back({fmt::format("assigned_colour_{}", i), "INTEGER", optional});
    for (int k = 0; k < 6; ++k)
        for (const char* p : {"prim_n_dimlevel_", "prim_n_x_coord_", "prim_n_y_coord_", "prim_n_ty_"})
            out.push_back({p + std::to_string(k), "INTEGER", optional});
    for (const auto& c : dt8_colour_columns()) out.push_back({c, "INTEGER", optional});
    return out;
}

// The device-type tables after their id column.
const std::vector<std::pair<std::string, std::vector<column>>>& device_type_tables()
{
    // Built on the first call and kept. For types 1, 4, 5, 6 and 7 the order of the columns is a
    // contract with write_gear, which pairs values with columns by position; a column inserted
    // here needs its value at the same place there.
    static const std::vector<std::pair<std::string, std::vector<column>>> tables = [] {
        std::vector<std::pair<std::string, std::vector<column>>> t;
        t.push_back({"device_type_1",
                     integers({"emergency_level", "emergency_min_level", "emergency_max_level", "emergency_mode",
                               "emergency_status", "features", "prolong_time", "test_delay_time",
                               "duration_test_delay_time", "function_test_interval", "duration_test_interval",
                               "test_execution_timeout", "battery_charge", "duration_test_result", "lamp_emergency_time",
                               "lamp_total_operation_time", "rated_duration"})});
        auto dt4 = integers({"dimming_curve"});
        // Text among integers: write_gear stores the three bytes as one hexadecimal string.
        dt4.push_back({"dimmer_features", "VARCHAR", optional});
        for (const auto& c : integers({"dimmer_status", "failure_status", "dimmer_temperature", "rms_supply_voltage",
                                       "rms_load_voltage", "rms_load_current", "real_load_power", "load_rating"}))
            dt4.push_back(c);
        t.push_back({"device_type_4", dt4});
        t.push_back({"device_type_5", integers({"dimming_curve", "converter_features", "converter_status",
                                                "failure_status", "physical_min_level"})});
        t.push_back({"device_type_6", integers({"dimming_curve", "features", "gear_type", "failure_status",
                                                "min_fast_fade_time", "fast_fade_time", "possible_operating_modes",
                                                "operating_mode"})});
        t.push_back({"device_type_7", integers({"features", "gear_type", "switch_status", "upswitchon_threshold",
                                                "upswitchoff_threshold", "downswitchon_threshold",
                                                "downswitchoff_threshold", "errorholdofftime"})});
        t.push_back({"device_type_8", dt8_columns()});
        return t;
    }();
    return tables;
}

// The gear columns from line_id to dev_types_mask.
const std::vector<column>& gear_columns()
{
    // Shared by gears, deleted_gears, the trigger that copies from one to the other and the INSERT
    // of the export. The id and the last three columns are left out, as gear_table and the trigger
    // add those themselves.
    static const std::vector<column> cols = [] {
        std::vector<column> c{{"line_id", "INTEGER", required}, {"shortaddress", "INTEGER", required}};
        // Each refers to a row in the table of that device type and stays null when the gear has
        // none.
        for (const char* n : dt_numbers) c.push_back({std::string("dt") + n + "_id", "INTEGER", optional});
        c.push_back({"name", "VARCHAR", optional});
        c.push_back({"power_100", "DOUBLE", optional});
        c.push_back({"power_10", "DOUBLE", optional});
        for (const char* n : {"actual_level", "status", "operating_time"}) c.push_back({n, "INTEGER", optional});
        for (const char* n : {"gtin", "firmware", "serial", "hardware"}) c.push_back({n, "VARCHAR", optional});
        for (const char* n : {"version_101", "version_102", "version_103", "number_logical_control_devices",
                              "number_logical_control_gear", "index_logical_control_gear_unit"})
            c.push_back({n, "INTEGER", optional});
        c.push_back({"oem_gtin", "VARCHAR", optional});
        c.push_back({"oem_serial", "VARCHAR", optional});
        c.push_back({"physical_min", "INTEGER", optional});
        c.push_back({"light_source_type", "INTEGER", optional});
        c.push_back({"random_address", "VARCHAR", optional});
        for (const char* n : {"operating_mode", "max_level", "min_level", "system_failure_level", "power_on_level",
                              "fade_rate", "fade_time", "external_fade_time_base", "external_fade_time_multiplier"})
            c.push_back({n, "INTEGER", optional});
        c.push_back({"groups", "VARCHAR", optional});
        for (int s = 0; s < 16; ++s) c.push_back({fmt::format("scene_level_{}", s), "INTEGER", optional});
        c.push_back({"dev_type", "INTEGER", optional});
        c.push_back({"dev_types_mask", "VARCHAR", optional});
        return c;
    }();
    return cols;
}

// Builds both the table of gears and that of deleted gears, so that the delete trigger can copy a
// row column by column.
std::string gear_table(const std::string& name, bool with_address_unique)
{
    auto items = columns_of(gear_columns());
    items.push_back(modified_column);
    items.push_back(guid_column);
    items.push_back("\"device_data\" BLOB NULL DEFAULT NULL");
    items.push_back(fk("gears_line_id_fk", "line_id", "lines", true));
    for (const char* n : dt_numbers)
        items.push_back(fk(std::string("gears_dt") + n + "_id_fk", std::string("dt") + n + "_id", std::string("device_type_") + n, false));
    // A device-type row belongs to at most one gear of the table. Gears without one do not
    // collide, because SQLite treats nulls as different in a unique constraint.
    for (const char* n : dt_numbers) items.push_back(uc(std::string("gears_dt") + n + "_id_uc", {std::string("dt") + n + "_id"}));
    // Left out for deleted gears, as several of them may have had the same line and short address
    // one after the other.
    if (with_address_unique) items.push_back(uc("gears_line_id_shortaddress_uc", {"line_id", "shortaddress"}));
    return create_table(name, items);
}

// The body has to be complete statements, each ending in a semicolon and a line break, since END
// follows directly.
std::string touch_trigger(const std::string& name, const std::string& event, const std::string& body)
{
    return "CREATE TRIGGER \"" + name + "\" " + event + " FOR EACH ROW BEGIN\n" + body + "END;\n";
}

std::string set_modified(const std::string& table, const std::string& where)
{
    return "  UPDATE \"" + table + "\" SET \"modified\" = " + touch + " WHERE " + where + ";\n";
}

// Puts the whole schema together as one script: tables, triggers, the fixed emergency groups,
// indexes and the settings at the end.
std::string build_schema()
{
    // Several triggers update the table they belong to. With recursive triggers off, that update
    // does not fire the same trigger again.
    std::string s = "PRAGMA foreign_keys = OFF;\nPRAGMA recursive_triggers = OFF;\n";
    const auto req = [](const char* n, const char* t = "INTEGER") { return column_text({n, t, required}); };
    const auto opt = [](const char* n, const char* t = "INTEGER") { return column_text({n, t, optional}); };

    s += create_table("dali_bus_devices", {req("type", "VARCHAR"), req("address", "VARCHAR"), opt("name", "VARCHAR"),
                                           "\"instance_number\" INTEGER NOT NULL DEFAULT 0",
                                           "\"serial_number\" VARCHAR DEFAULT NULL", modified_column, guid_column,
                                           opt("device_data", "BLOB"), uc("dalibus_devices_address_uc", {"address"})});
    // bus_number is unique within a gateway, so each of its buses can have one line row.
    s += create_table("lines", {req("dali_bus_id"), req("number"), req("bus_number"), opt("name", "VARCHAR"), opt("lx"),
                                modified_column, guid_column, fk("lines_dalibus_id_fk", "dali_bus_id", "dali_bus_devices", true),
                                uc("lines_bus_number_uc", {"dali_bus_id", "bus_number"})});
    s += create_table("zones", {req("dali_bus_id"), req("number"), opt("name", "VARCHAR"), opt("line0_group"),
                                opt("line1_group"), opt("line2_group"), opt("line3_group"), modified_column, guid_column,
                                fk("zones_dalibus_id_fk", "dali_bus_id", "dali_bus_devices", true)});
    s += create_table("schedules",
                      {req("dali_bus_id"), req("number"), opt("name", "VARCHAR"), req("enabled"), req("action_type"),
                       req("minutes"), req("hours"), req("weekday_holyday", "VARCHAR"), req("days", "VARCHAR"),
                       req("months", "VARCHAR"), req("bus_destination", "VARCHAR"), req("dali_frame", "VARCHAR"),
                       modified_column, guid_column, fk("schedules_dalibus_id_fk", "dali_bus_id", "dali_bus_devices", true)});
    // Deleting a line takes its groups with it, and their memberships through the next cascade.
    s += create_table("groups", {req("line_id"), req("number"), opt("name", "VARCHAR"), modified_column, guid_column,
                                 fk("groups_line_id_fk", "line_id", "lines", true),
                                 uc("groups_line_id_number_uc", {"line_id", "number"})});
    for (const auto& [name, cols] : device_type_tables()) {
        if (name == "device_type_8") {
            // The colour table comes first, as the type 8 table refers to it.
            s += create_table("dt8_color_values", [] {
                std::vector<std::string> v{column_text({"color_type", "INTEGER", required})};
                for (int i = 0; i < 6; ++i) v.push_back(column_text({fmt::format("color_value_{}", i), "INTEGER", optional}));
                return v;
            }());
            auto items = columns_of(cols);
            for (const auto& c : dt8_colour_columns())
                items.push_back(fk("dt8_" + c + "_fk", c, "dt8_color_values", false));
            // Two gears, or two scenes of one gear, cannot share a colour row; write_gear inserts
            // a new one for each use.
            for (const auto& c : dt8_colour_columns()) items.push_back(uc("dt8_" + c + "_uc", {c}));
            s += create_table(name, items);
        } else {
            s += create_table(name, columns_of(cols));
        }
    }
    s += gear_table("gears", true);
    s += gear_table("deleted_gears", false);
    s += create_table("group_membership", {req("group_id"), req("gear_id"),
                                           fk("group_membership_group_id_fk", "group_id", "groups", true),
                                           fk("group_membership_gear_id_fk", "gear_id", "gears", true),
                                           uc("group_membership_group_id_gear_id_uc", {"group_id", "gear_id"})});
    // A reading belongs to a gear or to a deleted gear. The delete trigger moves it from the first
    // column to the second, so both are optional.
    s += create_table("energy_data", {opt("gear_id"), opt("deleted_gear_id"), req("date_time", "BIGINT"),
                                      opt("energy_kwh", "DOUBLE"), opt("level", "DOUBLE"),
                                      fk("energy_data_gear_id_fk", "gear_id", "gears", false),
                                      fk("energy_data_del_gear_id_fk", "deleted_gear_id", "deleted_gears", false)});
    s += create_table("em_groups", {req("number"), opt("name", "VARCHAR"), modified_column, guid_column,
                                    uc("em_groups_number_uc", {"number"})});
    s += create_table("em_group_membership", {req("em_group_id"), req("gear_id"),
                                              fk("em_group_membership_group_id_fk", "em_group_id", "em_groups", true),
                                              fk("em_group_membership_gear_id_fk", "gear_id", "gears", true),
                                              uc("em_group_membership_group_id_gear_id_uc", {"em_group_id", "gear_id"})});
    s += create_table("em_test_log", {req("em_group_number"), opt("gear_id"), opt("deleted_gear_id"),
                                      req("date_time", "BIGINT"), req("test_type"), opt("test_result"),
                                      opt("dali_em_mode"), opt("dali_em_status"), opt("dali_failure_status"),
                                      opt("duration_test_result"), opt("comment", "VARCHAR"),
                                      fk("emtestlog_data_gear_id_fk", "gear_id", "gears", false),
                                      fk("emtestlog_data_del_gear_id_fk", "deleted_gear_id", "deleted_gears", false)});
    // One row for a gateway at most, by the unique constraint on dali_bus_id.
    s += create_table("circadian_settings",
                      {req("dali_bus_id"), "\"line_0_groups\" INTEGER NOT NULL DEFAULT 0",
                       "\"line_1_groups\" INTEGER NOT NULL DEFAULT 0", "\"line_2_groups\" INTEGER NOT NULL DEFAULT 0",
                       "\"line_3_groups\" INTEGER NOT NULL DEFAULT 0", opt("june_table", "VARCHAR"),
                       opt("dec_table", "VARCHAR"), modified_column,
                       fk("crs_dalibus_id_fk", "dali_bus_id", "dali_bus_devices", true),
                       uc("crc_dalihollin_uc", {"dali_bus_id"})});
    s += create_table("metadata", {req("param_name", "VARCHAR"), opt("param_value_text", "VARCHAR"),
                                   opt("param_value_int"), uc("metadata_param_name_uc", {"param_name"})});

    // ---- triggers ----
    std::string copy_columns, old_columns;
    // Both lists come from the same loop, so a column and its OLD value stay at the same position.
    for (const auto& c : gear_columns()) {
        copy_columns += "\"" + c.name + "\",";
        old_columns += "OLD.\"" + c.name + "\",";
    }
    // These three are added by gear_table and are missing from gear_columns. The id is not copied;
    // the deleted gear gets a new one.
    copy_columns += "\"modified\",\"guid\",\"device_data\"";
    old_columns += "OLD.\"modified\",OLD.\"guid\",OLD.\"device_data\"";
    // Runs before the delete, while the readings and log rows still point to the gear; afterwards
    // the foreign keys would have set those references to null. last_insert_rowid() is the id of
    // the row just copied, and the updates do not change it, so both tables get the same one.
    s += touch_trigger("gear_delete_trg", "BEFORE DELETE ON \"gears\"",
                       "  INSERT INTO \"deleted_gears\" (" + copy_columns + ") VALUES (" + old_columns + ");\n" +
                           "  UPDATE \"energy_data\" SET \"deleted_gear_id\" = last_insert_rowid(), \"gear_id\" = NULL "
                           "WHERE \"gear_id\" = OLD.\"id\";\n"
                           "  UPDATE \"em_test_log\" SET \"deleted_gear_id\" = last_insert_rowid(), \"gear_id\" = NULL "
                           "WHERE \"gear_id\" = OLD.\"id\";\n");
    // Device-type rows outlive the gear, as its copy in deleted_gears still refers to them. They
    // go when that copy is deleted, together with its energy readings. Test log rows stay, with
    // their reference set to null by the foreign key.
    std::string del_body;
    for (const char* n : dt_numbers)
        del_body += std::string("  DELETE FROM \"device_type_") + n + "\" WHERE \"id\" = OLD.\"dt" + n + "_id\";\n";
    del_body += "  DELETE FROM \"energy_data\" WHERE \"deleted_gear_id\" = OLD.\"id\";\n";
    s += touch_trigger("del_gear_delete_trg", "BEFORE DELETE ON \"deleted_gears\"", del_body);
    std::string colour_list, old_colour_list;
    // One list names the columns for the lookup further down, the other takes their old values for
    // the delete.
    for (const auto& c : dt8_colour_columns()) {
        colour_list += (colour_list.empty() ? "\"" : ",\"") + c + "\"";
        old_colour_list += (old_colour_list.empty() ? "OLD.\"" : ",OLD.\"") + c + "\"";
    }
    // Continues the chain: deleting a deleted gear removes its type 8 row, and that removes its
    // colour rows. A null in the list matches no id.
    s += touch_trigger("dt8val_delete_trg", "BEFORE DELETE ON \"device_type_8\"",
                       "  DELETE FROM \"dt8_color_values\" WHERE \"id\" IN (" + old_colour_list + ");\n");
    // A row touched by its own update: after the update, so that the update
    // itself cannot write the old time back.
    for (const char* t : {"dali_bus_devices", "lines", "zones", "schedules", "groups", "gears", "deleted_gears",
                          "em_groups", "circadian_settings"})
        s += touch_trigger(std::string(t) + "_modified_trg", std::string("AFTER UPDATE ON \"") + t + "\"",
                           set_modified(t, "\"id\" = NEW.\"id\""));
    // The device-type tables have no time of their own, so a change there marks the gear that
    // refers to the row.
    for (const char* n : dt_numbers)
        s += touch_trigger(std::string("dt") + n + "_modified_trg", std::string("BEFORE UPDATE ON \"device_type_") + n + "\"",
                           set_modified("gears", std::string("\"dt") + n + "_id\" = NEW.\"id\""));
    // Two steps back: from the colour row to the type 8 row that holds its id in one of the 18
    // columns, and from there to the gear.
    s += touch_trigger("dt8_colors_modified_trg", "BEFORE UPDATE ON \"dt8_color_values\"",
                       set_modified("gears", "\"dt8_id\" IN (SELECT \"id\" FROM \"device_type_8\" WHERE NEW.\"id\" IN (" +
                                                 colour_list + "))"));
    // A membership counts as a change of the group and of the gear alike. The argument picks the
    // old or the new row of the trigger.
    const auto members = [](const char* row) {
        return set_modified("groups", std::string("\"id\" = ") + row + ".\"group_id\"") +
               set_modified("gears", std::string("\"id\" = ") + row + ".\"gear_id\"");
    };
    s += touch_trigger("groups_members_insert_modified_trg", "BEFORE INSERT ON \"group_membership\"", members("NEW"));
    s += touch_trigger("groups_members_delete_modified_trg", "BEFORE DELETE ON \"group_membership\"", members("OLD"));
    // An update may move a gear from one group to another, so the rows on both sides are marked.
    s += touch_trigger("groups_members_update_modified_trg", "BEFORE UPDATE ON \"group_membership\"",
                       members("OLD") + members("NEW"));
    // Unlike the normal groups, only the emergency group is marked here and not the gear.
    const auto em_members = [](const char* row) { return set_modified("em_groups", std::string("\"id\" = ") + row + ".\"em_group_id\""); };
    s += touch_trigger("em_groups_members_insert_modified_trg", "BEFORE INSERT ON \"em_group_membership\"", em_members("NEW"));
    s += touch_trigger("em_groups_members_delete_modified_trg", "BEFORE DELETE ON \"em_group_membership\"", em_members("OLD"));
    s += touch_trigger("em_groups_members_update_modified_trg", "BEFORE UPDATE ON \"em_group_membership\"",
                       em_members("OLD") + em_members("NEW"));

    // Eight groups numbered 0 to 7; the number appears twice, as value and in the name, such as
    // Emergency Group 3.
    for (int g = 0; g < 8; ++g)
        s += fmt::format("INSERT INTO \"em_groups\" (\"number\",\"name\") VALUES ({0},'Emergency Group {0}');\n", g);
    s += "CREATE INDEX \"date_time_index\" ON \"energy_data\" (\"date_time\");\n";
    s += "CREATE INDEX \"emlog_date_time_index\" ON \"em_test_log\" (\"date_time\");\n";
    // SQLite ignores the foreign key setting inside a transaction, so this script must not be run
    // in one. The cascades and SET NULL rules depend on the setting being on.
    s += "PRAGMA foreign_keys = ON;\nPRAGMA user_version = 10;\n";
    return s;
}

// ---- new_uuid() ----

void new_uuid(sqlite3_context* context, int, sqlite3_value**)
{
    std::array<uint8_t, 16> b{};
    try {
        std::random_device source;  // the kernel's random source
        // Four draws of 32 bits fill the 16 bytes.
        for (size_t i = 0; i < b.size(); i += 4) {
            const uint32_t r = source();
            for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
        }
    } catch (...) {
        // No exception may pass into SQLite's C code. The null is then refused by the guid column,
        // so no row is written without a guid.
        sqlite3_result_null(context);
        return;
    }
    // The high half of byte 6 is replaced: 0xAB becomes 0x4B.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    // The top two bits of byte 8 become 10: 0xFF becomes 0xBF.
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
    std::string text;
    for (size_t i = 0; i < 16; ++i) {
        // Dashes in front of bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += fmt::format("{:02x}", b[i]);
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed when this function returns.
    sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// ---- binding helpers ----

template <class T>
void bind_if(SQLite::Statement& st, const char* name, bool valid, T value)
{
    // An invalid field is bound as null rather than left alone, so a reused statement does not
    // keep the value of the row before.
    if (valid) st.bind(name, value);
    else st.bind(name);
}

void bind_text_if(SQLite::Statement& st, const char* name, bool valid, const std::string& text)
{
    if (valid) st.bind(name, text);
    else st.bind(name);
}

// Most significant byte first: seven bytes with the last one 1, followed by a 2, give 258.
uint64_t be64(const std::array<uint8_t, 8>& b)
{
    uint64_t v = 0;
    for (uint8_t x : b) v = v << 8 | x;
    return v;
}

// Both ends of the range of field ids are included.
bool any_valid(const DALIGearsData& r, int first, int last)
{
    for (int id = first; id <= last; ++id)
        if (r.is_field_valid(id)) return true;
    return false;
}

// Each parameter is called like its column, so line_id is bound as :line_id and the order of
// binding does not matter.
std::string insert_text(const std::string& table, const std::vector<std::string>& cols)
{
    std::string names, params;
    for (const auto& c : cols) {
        names += (names.empty() ? "\"" : ",\"") + c + "\"";
        params += (params.empty() ? ":" : ",:") + c;
    }
    return "INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + params + ");";
}

std::vector<std::string> names_of(const std::vector<column>& cols)
{
    std::vector<std::string> out;
    for (const auto& c : cols) out.push_back(c.name);
    return out;
}

const std::vector<column>& table_columns(const char* table)
{
    for (const auto& [name, cols] : device_type_tables())
        if (name == table) return cols;
    // Table names are constants in this code, so an unknown one is a programming error and not a
    // failed export.
    throw std::logic_error("no such device-type table");
}

// A colour row; its id, or none when the insert changed no row.
std::optional<int64_t> insert_colour(SQLite::Database& db, const DALIGearsData& r, const csv_colour_record& c)
{
    SQLite::Statement st(db, "INSERT INTO dt8_color_values(\"color_type\",\"color_value_0\",\"color_value_1\","
                             "\"color_value_2\",\"color_value_3\",\"color_value_4\",\"color_value_5\")VALUES(:color_type,"
                             ":color_value_0,:color_value_1,:color_value_2,:color_value_3,:color_value_4,:color_value_5);");
    st.bind(":color_type", c.type);
    // How many of the six values count depends on the colour type; the others are bound as null.
    // Type 3 takes the record's channel count, held between 0 and 6, or 3 when that field is not
    // valid. A type other than 1, 2 or 3 keeps all six.
    int count = 6;
    if (c.type == 1) count = 1;
    else if (c.type == 2) count = 2;
    else if (c.type == 3) count = r.is_field_valid(DALIGearsData::channel_count_field) ? std::clamp(r.channel_count, 0, 6) : 3;
    for (int i = 0; i < 6; ++i) {
        const std::string name = fmt::format(":color_value_{}", i);
        // For type 3 only the low byte is stored: 0x01FE becomes 254.
        if (i < count) st.bind(name, c.type == 3 ? (c.values[size_t(i)] & 0xFF) : int(c.values[size_t(i)]));
        else st.bind(name);
    }
    if (st.exec() != 1) return std::nullopt;
    return db.getLastInsertRowid();
}

}  // namespace

const std::string& gateway_database_schema()
{
    // Put together once and then reused for every export.
    static const std::string schema = build_schema();
    return schema;
}

// Opens the file or creates it, waiting up to 1000 ms for a locked database, and throws
// SQLite::Exception when that fails.
gateway_database_exporter::gateway_database_exporter(const fs::path& path)
    : db_(std::make_shared<SQLite::Database>(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 1000))
{
    // Registered before the schema and the inserts, which rely on it for their guid defaults. The
    // registration holds for this connection and is not stored in the file.
    const int rc = sqlite3_create_function(db_->getHandle(), "new_uuid", 0, SQLITE_UTF8, nullptr, new_uuid, nullptr, nullptr);
    if (rc != SQLITE_OK) throw SQLite::Exception(db_->getHandle(), rc);
}

gateway_database_exporter::~gateway_database_exporter() = default;

// Works once on an empty database, as the tables are created without IF NOT EXISTS. After a
// failure part of the schema may exist; export_gateway_database then throws the file away.
bool gateway_database_exporter::create_schema()
{
    try {
        db_->exec(gateway_database_schema());
        return true;
    } catch (...) {
        return false;
    }
}

// Writes the gear's device-type rows first, because the gear refers to their ids, and then binds
// the gear's own columns. It neither binds line_id nor runs the gear statement; export_records
// does both. False means that a device-type row was not written.
bool gateway_database_exporter::write_gear(SQLite::Statement& gear, const DALIGearsData& r)
{
    SQLite::Database& db = *db_;
    const auto v = [&](int id) { return r.is_field_valid(id); };
    using F = DALIGearsData;

    // Same positions as dt_numbers. An entry that stays empty becomes a null reference.
    std::array<std::optional<int64_t>, 6> dt_ids{};
    // DT1, DT4, DT5, DT6, DT7: one integer per field, in field order.
    struct simple_row {
        const char* table;
        // The field ids that belong to the table; one valid field among them is enough for a row.
        int first, last;
        std::function<void(SQLite::Statement&)> bind;
    };
    // Pairs the table's columns with field ids and values by position, so the list must have at
    // least as many entries as the table has columns, in the same order. A field that is not valid
    // becomes null.
    const auto bytes_into = [&](SQLite::Statement& st, const std::vector<std::pair<int, int64_t>>& values, const char* table) {
        const auto& cols = table_columns(table);
        for (size_t i = 0; i < cols.size(); ++i) {
            const std::string name = ":" + cols[i].name;
            if (v(values[i].first)) st.bind(name, values[i].second);
            else st.bind(name);
        }
    };
    // In the order of the first five entries of dt_numbers, as the index of a row here is also its
    // index in dt_ids. The ranges may include ids without a column: 41 and 46 belong to type 1 but
    // have none, so either of them alone gives a row of nulls.
    const simple_row rows[] = {
        {"device_type_1", 36, 54,
         [&](SQLite::Statement& st) {
             bytes_into(st,
                        {{36, r.emergency[0]}, {37, r.emergency[1]}, {38, r.emergency[2]}, {39, r.emergency[3]},
                         {40, r.emergency[4]}, {42, r.emergency_features}, {43, r.prolong_time}, {44, r.test_delay[0]},
                         {45, r.test_delay[1]}, {47, r.emergency_tests[0]}, {48, r.emergency_tests[1]},
                         {49, r.emergency_tests[2]}, {50, r.emergency_tests[3]}, {51, r.emergency_tests[4]},
                         {52, r.emergency_times[0]}, {53, r.emergency_times[1]}, {54, r.emergency_times[2]}},
                        "device_type_1");
         }},
        {"device_type_4", 55, 64,
         [&](SQLite::Statement& st) {
             // The 0 for field 56 only keeps the positions in step; the text bound after this call
             // replaces it.
             bytes_into(st,
                        {{55, r.dt4_dimming_curve}, {56, 0}, {57, r.dt4_values[0]}, {58, r.dt4_values[1]},
                         {59, r.dt4_values[2]}, {60, r.dt4_values[3]}, {61, r.dt4_values[4]}, {62, r.dt4_values[5]},
                         {63, r.real_load_power}, {64, r.load_rating}},
                        "device_type_4");
             const auto& f = r.dimmer_features;
             // Three bytes become one number with six digits: 01, 02 and 03 give 0x010203.
             bind_text_if(st, ":dimmer_features", v(56), fmt::format("0x{:06X}", f[0] << 16 | f[1] << 8 | f[2]));
         }},
        {"device_type_5", 65, 69,
         [&](SQLite::Statement& st) {
             std::vector<std::pair<int, int64_t>> values;
             for (int i = 0; i < 5; ++i) values.push_back({65 + i, r.dt5_values[size_t(i)]});
             bytes_into(st, values, "device_type_5");
         }},
        {"device_type_6", 70, 77,
         [&](SQLite::Statement& st) {
             std::vector<std::pair<int, int64_t>> values;
             for (int i = 0; i < 8; ++i) values.push_back({70 + i, r.dt6_values[size_t(i)]});
             bytes_into(st, values, "device_type_6");
         }},
        {"device_type_7", 78, 85,
         [&](SQLite::Statement& st) {
             std::vector<std::pair<int, int64_t>> values;
             for (int i = 0; i < 8; ++i) values.push_back({78 + i, r.dt7_values[size_t(i)]});
             bytes_into(st, values, "device_type_7");
         }},
    };
    for (size_t k = 0; k < std::size(rows); ++k) {
        // Without a valid field there is no row, and the gear's reference to this type stays null.
        if (!any_valid(r, rows[k].first, rows[k].last)) continue;
        SQLite::Statement st(db, insert_text(rows[k].table, names_of(table_columns(rows[k].table))));
        rows[k].bind(st);
        if (st.exec() != 1) return false;
        // Has to be read before the next insert, which would replace it.
        dt_ids[k] = db.getLastInsertRowid();
    }
    // The first 15 of these ids are the single values bound near the end; the others cover
    // colours, primaries and counts.
    if (any_valid(r, 86, 105)) {
        SQLite::Statement st(db, insert_text("device_type_8", names_of(table_columns("device_type_8"))));
        // Inserts the colour row right away and binds its id, so the colours exist before the type
        // 8 row that refers to them. Type 0 means there is no colour and gives null.
        const auto colour = [&](const char* name, bool valid, const csv_colour_record& c) {
            if (!valid || c.type == 0) {
                st.bind(name);
                return;
            }
            const auto id = insert_colour(db, r, c);
            if (id) st.bind(name, *id);
            else st.bind(name);
        };
        for (int s = 0; s < 16; ++s)
            colour(fmt::format(":scene_{}_id", s).c_str(), v(F::scene_colours_field), r.scene_colours[size_t(s)]);
        for (int i = 0; i < 6; ++i)
            bind_if(st, fmt::format(":assigned_colour_{}", i).c_str(), v(F::assigned_colours_field), int(r.assigned_colours[size_t(i)]));
        for (int k = 0; k < 6; ++k) {
            const csv_primary& p = r.primaries[size_t(k)];
            const bool ok = v(F::primaries_field);
            bind_if(st, fmt::format(":prim_n_dimlevel_{}", k).c_str(), ok, int(p.level));
            // 0xFFFF marks a coordinate without a value and is stored as null, even when the field
            // as a whole is valid. The level above has no such mark.
            bind_if(st, fmt::format(":prim_n_x_coord_{}", k).c_str(), ok && p.x != 0xFFFF, int(p.x));
            bind_if(st, fmt::format(":prim_n_y_coord_{}", k).c_str(), ok && p.y != 0xFFFF, int(p.y));
            bind_if(st, fmt::format(":prim_n_ty_{}", k).c_str(), ok && p.ty != 0xFFFF, int(p.ty));
        }
        colour(":sysfail_color_id", v(F::system_failure_colour_field), r.system_failure_colour);
        colour(":poweron_color_id", v(F::power_on_colour_field), r.power_on_colour);
        const char* singles[] = {":features", ":colour_status", ":colour_type_features", ":color_temp", ":tc_ph_coolest",
                                 ":tc_coolest", ":tc_ph_warmest", ":tc_warmest", ":red_dim_level", ":green_dim_level",
                                 ":blue_dim_level", ":white_dim_level", ":amber_dim_level", ":free_dim_level",
                                 ":rgbwaf_control"};
        for (int i = 0; i < 15; ++i) {
            const int id = 86 + i;
            // Three arrays follow one another here: indexes 0 to 2, 3 to 7 and 8 to 14. Index 9 is
            // field 95 and takes dim_levels[1], which goes to :green_dim_level.
            int64_t value = i < 3 ? r.dt8_values[size_t(i)] : i < 8 ? r.colour_temperatures[size_t(i - 3)] : r.dim_levels[size_t(i - 8)];
            bind_if(st, singles[i], v(id), value);
        }
        if (st.exec() != 1) return false;
        // Taken after the type 8 row was inserted; before that the last id is that of a colour
        // row.
        dt_ids[5] = db.getLastInsertRowid();
    }
    for (size_t k = 0; k < 6; ++k) {
        const std::string name = std::string(":dt") + dt_numbers[k] + "_id";
        if (dt_ids[k]) gear.bind(name, *dt_ids[k]);
        else gear.bind(name);
    }

    bind_if(gear, ":shortaddress", v(F::short_address_field), r.short_address);
    bind_text_if(gear, ":name", v(F::name_field), r.device_name);
    bind_if(gear, ":power_100", v(F::power_100_field), r.power_100);
    bind_if(gear, ":power_10", v(F::power_10_field), r.power_10);
    bind_if(gear, ":actual_level", v(F::actual_level_field), int(r.actual_level));
    bind_if(gear, ":status", v(F::status_field), int(r.status));
    bind_if(gear, ":operating_time", v(F::operating_time_field), r.operating_time);
    bind_text_if(gear, ":gtin", v(F::gtin_field), r.gtin_text);
    // Major and minor number as text, such as V1.2. The text is built even when the field is not
    // valid, but then null is bound.
    bind_text_if(gear, ":firmware", v(F::firmware_field), fmt::format("V{}.{}", r.firmware[0], r.firmware[1]));
    const uint64_t serial = be64(r.serial);
    // A serial number of 0 counts as unknown and is stored as null, even if the field is valid.
    bind_text_if(gear, ":serial", v(F::serial_field) && serial != 0, std::to_string(serial));
    // Codes from 32 to 122 are taken as they are, others become a dash: number 3 with the code of
    // B gives 3B, with code 0 it gives 3-.
    const char letter = r.hardware_char >= 32 && r.hardware_char <= 122 ? char(r.hardware_char) : '-';
    bind_text_if(gear, ":hardware", v(F::hardware_field), fmt::format("{}{}", r.hardware_number, letter));
    const char* counts[] = {":version_101", ":version_102", ":version_103", ":number_logical_control_devices",
                            ":number_logical_control_gear", ":index_logical_control_gear_unit"};
    // Fields 14 to 16 are the versions and 17 to 19 the counts: index 4 is field 18 and takes
    // logical_counts[1].
    for (int i = 0; i < 6; ++i)
        bind_if(gear, counts[i], v(14 + i), int(i < 3 ? r.versions[size_t(i)] : r.logical_counts[size_t(i - 3)]));
    const auto& g = r.oem_gtin;
    bind_text_if(gear, ":oem_gtin", v(F::oem_gtin_field),
                 fmt::format("0x{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}", g[0], g[1], g[2], g[3], g[4], g[5]));
    bind_text_if(gear, ":oem_serial", v(F::oem_serial_field), std::to_string(be64(r.oem_serial)));
    bind_if(gear, ":physical_min", v(F::phys_min_level_field), int(r.phys_min_level));
    bind_if(gear, ":light_source_type", v(F::light_source_type_field), int(r.light_source_type));
    const auto& a = r.random_address;
    bind_text_if(gear, ":random_address", v(F::random_address_field), fmt::format("0x{:06X}", a[0] << 16 | a[1] << 8 | a[2]));
    bind_if(gear, ":operating_mode", v(25), int(r.operating_mode));
    bind_if(gear, ":max_level", v(26), int(r.max_level));
    bind_if(gear, ":min_level", v(27), int(r.min_level));
    bind_if(gear, ":system_failure_level", v(28), int(r.system_failure_level));
    bind_if(gear, ":power_on_level", v(29), int(r.power_on_level));
    // One byte holds both values: 0x47 is rate 7 in the low half and time 4 in the high half.
    bind_if(gear, ":fade_rate", v(F::fade_field), r.fade & 0x0F);
    bind_if(gear, ":fade_time", v(F::fade_field), r.fade >> 4);
    bind_if(gear, ":external_fade_time_base", v(F::extended_fade_field), r.extended_fade_time & 0x0F);
    // Only three bits are used: 0x35 gives base 5 and multiplier 3.
    bind_if(gear, ":external_fade_time_multiplier", v(F::extended_fade_field), (r.extended_fade_time >> 4) & 0x07);
    // A gear in no group gets null instead of 0x0000. The single memberships are written by
    // export_records from the same bits.
    bind_text_if(gear, ":groups", v(F::groups_field) && (r.groups & 0xFFFF) != 0, fmt::format("0x{:04X}", r.groups & 0xFFFF));
    for (int s = 0; s < 16; ++s)
        bind_if(gear, fmt::format(":scene_level_{}", s).c_str(), v(F::scene_levels_field), int(r.scene_levels[size_t(s)]));
    bind_if(gear, ":dev_type", v(F::device_type_field), int(r.device_type));
    bind_text_if(gear, ":dev_types_mask", v(F::device_types_text_field), wstring_to_utf8(r.supported_device_types));
    return true;
}

// Writes the records in one transaction, so the database receives all of them or none. Each kind
// of record has its own pass, and the ids gained in one pass are looked up in the next. False
// stands for any database error or a row that was not written.
bool gateway_database_exporter::export_records(const std::vector<const CommonCSVData*>& records)
{
    try {
        SQLite::Database& db = *db_;
        // Rolls back in its destructor when commit was not reached, which is what happens on each
        // exception below.
        SQLite::Transaction transaction(db);
        // From the gateway's address text to its row id; lines, zones and schedules find their
        // parent here.
        std::map<std::string, int64_t> gateways;
        // From address text and line number to the line's row id, for groups and gears.
        std::map<std::pair<std::string, int32_t>, int64_t> lines;
        // Goes through all records once for one kind, so the caller may pass them in any order and
        // parents are still written first. Null entries are skipped, and typeid matches the exact
        // class, so a class derived from it would not be taken.
        const auto of = [&](const std::type_info& kind, auto each) {
            for (const CommonCSVData* r : records)
                if (r && typeid(*r) == kind) each(*r);
        };
        const auto one_row = [](SQLite::Statement& st) {
            if (st.exec() != 1) throw std::runtime_error("a row was not written");
        };

        SQLite::Statement gateway(db, "INSERT INTO \"dali_bus_devices\" (\"type\",\"address\",\"name\",\"instance_number\") "
                                      "VALUES('dalihollin',?1,?2,?3);");
        of(typeid(DALIHollinCSVInfo), [&](const CommonCSVData& base) {
            const auto& r = static_cast<const DALIHollinCSVInfo&>(base);
            // A statement that has run must be reset before it can be bound again.
            gateway.reset();
            gateway.bind(1, r.address_text);
            gateway.bind(2, wstring_to_utf8(r.name));
            gateway.bind(3, int(r.instance_number));
            one_row(gateway);
            // Two gateways with the same address text do not get this far, as the unique address
            // makes the second insert fail and with it the export.
            gateways[r.address_text] = db.getLastInsertRowid();
        });
        SQLite::Statement line(db, "INSERT INTO \"lines\" (\"dali_bus_id\",\"number\",\"bus_number\",\"name\") VALUES(?1,?2,?3,?4);");
        of(typeid(DALIHollinLineCSVInfo), [&](const CommonCSVData& base) {
            const auto& r = static_cast<const DALIHollinLineCSVInfo&>(base);
            const auto g = gateways.find(r.address_text);
            // A line whose gateway is not among the records is left out without an error. The same
            // holds for zones, schedules, groups and gears without their parent.
            if (g == gateways.end()) return;
            line.reset();
            line.bind(1, g->second);
            line.bind(2, r.line_number);
            line.bind(3, r.line_number % 4);
            line.bind(4, wstring_to_utf8(r.line_name));
            one_row(line);
            lines[{r.address_text, r.line_number}] = db.getLastInsertRowid();
        });
        SQLite::Statement group(db, "INSERT INTO \"groups\" (\"line_id\",\"number\",\"name\") VALUES(?1,?2,?3);");
        of(typeid(GroupsCSVInfo), [&](const CommonCSVData& base) {
            const auto& r = static_cast<const GroupsCSVInfo&>(base);
            const auto l = lines.find({r.address_text, r.line});
            if (l == lines.end()) return;
            group.reset();
            group.bind(1, l->second);
            group.bind(2, r.group_number);
            group.bind(3, wstring_to_utf8(r.group_name));
            one_row(group);
        });
        SQLite::Statement zone(db, "INSERT INTO \"zones\" (\"dali_bus_id\",\"number\",\"line0_group\",\"line1_group\","
                                   "\"line2_group\",\"line3_group\") VALUES(?1,?2,?3,?4,?5,?6);");
        of(typeid(KVRZoneInfo), [&](const CommonCSVData& base) {
            const auto& r = static_cast<const KVRZoneInfo&>(base);
            const auto g = gateways.find(r.address_text);
            if (g == gateways.end()) return;
            zone.reset();
            zone.bind(1, g->second);
            zone.bind(2, r.zone_index);
            for (int l = 0; l < 4; ++l) {
                // Group numbers run from 0 to 15; a larger byte means that the zone has no group
                // on this line and is stored as null.
                if (r.zone_bytes[size_t(l)] <= 15) zone.bind(3 + l, int(r.zone_bytes[size_t(l)]));
                else zone.bind(3 + l);
            }
            one_row(zone);
        });
        SQLite::Statement schedule(db, "INSERT INTO \"schedules\" (\"dali_bus_id\",\"number\",\"name\",\"enabled\","
                                       "\"action_type\",\"minutes\",\"hours\",\"weekday_holyday\",\"days\",\"months\","
                                       "\"bus_destination\",\"dali_frame\") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12);");
        of(typeid(KVRScheduleCSVInfo), [&](const CommonCSVData& base) {
            const auto& r = static_cast<const KVRScheduleCSVInfo&>(base);
            const auto g = gateways.find(r.address_text);
            if (g == gateways.end()) return;
            const auto& e = r.entry.bytes;
            schedule.reset();
            schedule.bind(1, g->second);
            schedule.bind(2, int(r.entry_index));
            schedule.bind(3, wstring_to_utf8(r.name));
            // The first byte holds two values: 0x83 is enabled with action type 3.
            schedule.bind(4, (e[0] & 0x80) ? 1 : 0);
            schedule.bind(5, e[0] & 0x0F);
            schedule.bind(6, int(e[1]));
            schedule.bind(7, int(e[2]));
            schedule.bind(8, fmt::format("0x{:02x}", e[3]));
            schedule.bind(9, fmt::format("0x{:08x}", r.entry.day_mask()));
            // The lower twelve bits of two bytes: F1 and 05 give 0xF105, stored as 0x0105.
            schedule.bind(10, fmt::format("0x{:04x}", (e[4] << 8 | e[5]) & 0x0FFF));
            schedule.bind(11, fmt::format("0x{:02x}", e[10]));
            schedule.bind(12, fmt::format("0x{:06x}", e[11] << 16 | e[12] << 8 | e[13]));
            one_row(schedule);
        });

        std::vector<std::string> gear_names = names_of(gear_columns());
        // The columns not listed here, modified, guid and device_data, get their defaults.
        SQLite::Statement gear(db, insert_text("gears", gear_names));
        SQLite::Statement lookup(db, "SELECT id FROM groups WHERE line_id=:lineId AND number=:groupN");
        SQLite::Statement member(db, "INSERT INTO group_membership (\"group_id\",\"gear_id\")VALUES(:group_id,:gear_id);");
        of(typeid(DALIGearsData), [&](const CommonCSVData& base) {
            const auto& r = static_cast<const DALIGearsData&>(base);
            const auto l = lines.find({r.address_text, r.line});
            if (l == lines.end()) return;
            gear.reset();
            // A reset keeps the bindings, so they are cleared too and nothing of the previous gear
            // can remain.
            gear.clearBindings();
            gear.bind(":line_id", l->second);
            // A gear that cannot be written fails the export: a database
            // that silently lacks a gear would be taken as complete.
            if (!write_gear(gear, r)) throw std::runtime_error("a gear's device-type row was not written");
            one_row(gear);
            // Read only after the gear's own insert, since write_gear has inserted other rows
            // before it.
            const int64_t gear_id = db.getLastInsertRowid();
            // Without a valid group field the gear is exported with no memberships.
            if (!r.is_field_valid(DALIGearsData::groups_field)) return;
            for (int n = 0; n < 16; ++n) {
                // Bit n stands for group n: 0x0005 puts the gear into groups 0 and 2.
                if (!(r.groups >> n & 1)) continue;
                lookup.reset();
                lookup.bind(":lineId", l->second);
                lookup.bind(":groupN", n);
                // A group that has no row on this line gives no membership; the bit still shows in
                // the gear's groups text.
                if (!lookup.executeStep()) continue;
                const int64_t group_id = lookup.getColumn(0).getInt64();
                member.reset();
                member.bind(":group_id", group_id);
                member.bind(":gear_id", gear_id);
                member.exec();
            }
        });

        db.exec("INSERT INTO \"metadata\" (\"param_name\",\"param_value_text\") VALUES ('db_exported', datetime('now','localtime'));");
        // metadata keeps named values; param_name is unique, so each name can be written once in a
        // database.
        SQLite::Statement meta(db, "INSERT INTO \"metadata\" (\"param_name\",\"param_value_text\",\"param_value_int\") "
                                   "VALUES (:name,:val_text,:val_int);");
        meta.bind(":name", "data_export");
        meta.bind(":val_text", fmt::format("DALI-Presdan V{}.{}.{}.{}", DALI_VERSION_MAJOR, DALI_VERSION_MINOR,
                                           DALI_VERSION_PATCH, 0));
        meta.bind(":val_int");
        meta.exec();
        // Comes last, after the metadata, so a database with the export entries is one with all
        // its records.
        transaction.commit();
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// Creates the database under a temporary name and gives it the requested one only when it is
// complete. An existing file is refused at the start and again at the end, and every way out after
// its creation removes the temporary name.
gateway_export_result export_gateway_database(const fs::path& path, const std::vector<const CommonCSVData*>& records)
{
    std::error_code ec;
    // An error while looking also counts as an existing file, so nothing is written when the
    // answer is unclear.
    if (fs::exists(path, ec) || ec) return gateway_export_result::file_exists;
    // The same folder as the target, because a hard link cannot reach into another file system.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::current_path();
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // Creates the file and writes the chosen name over the six X, so that out.db becomes something
    // like .out.db.a1B2c3. The descriptor is not needed, as SQLite opens the file by its name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return gateway_export_result::create_failed;
    ::close(fd);
    const fs::path temporary = pattern;
    const auto remove_temporary = [&] {
        fs::remove(temporary, ec);
        // SQLite may leave its rollback journal next to the database when an export breaks off.
        fs::remove(fs::path(temporary.string() + "-journal"), ec);
    };
    gateway_export_result result = gateway_export_result::ok;
    try {
        // Lives only inside this block, so the exporter is gone before the file is synced and
        // linked.
        gateway_database_exporter exporter(temporary);
        // The records are exported only if the schema was created; the first step that fails
        // decides the result.
        if (!exporter.create_schema()) result = gateway_export_result::create_failed;
        else if (!exporter.export_records(records)) result = gateway_export_result::export_failed;
    } catch (const SQLite::Exception&) {
        result = gateway_export_result::create_failed;
    }
    if (result != gateway_export_result::ok) {
        remove_temporary();
        return result;
    }
    // The finished file takes the name; a file that appeared there meanwhile
    // is not replaced.
    const int synced = [&] {
        const int f = ::open(temporary.c_str(), O_RDONLY);
        if (f < 0) return -1;
        // Brings the content to the disk before the final name appears, so that the name does not
        // stand for a file with missing data after a power failure.
        const int r = ::fsync(f);
        ::close(f);
        return r;
    }();
    // link fails when the name already exists, whereas rename would replace that file without a
    // word.
    if (synced != 0 || ::link(temporary.c_str(), path.c_str()) != 0) {
        remove_temporary();
        // Tells the two causes apart afterwards: if the name is there now, another file took it;
        // otherwise syncing or linking failed.
        return fs::exists(path, ec) ? gateway_export_result::file_exists : gateway_export_result::create_failed;
    }
    // Removes only the second name of the file; its content stays under the requested one.
    remove_temporary();
    return gateway_export_result::ok;
}

// The text for the user, empty on success so that the caller has nothing to show.
std::wstring gateway_export_message(gateway_export_result result)
{
    switch (result) {
    case gateway_export_result::ok: return {};
    // Stands for a target that already exists, since an existing database is not extended.
    case gateway_export_result::file_exists: return L"Database upgrade is not yet supported!";
    case gateway_export_result::create_failed: return L"Error creating database file!";
    case gateway_export_result::export_failed: return L"Error exporting data to database!";
    }
    // Reached only by a value outside the enumeration.
    return {};
}
