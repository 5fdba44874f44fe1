#pragma once
// The gateway export database: the multi-line gateways of a document with
// their lines, groups, zones, scheduler entries and control gear, written
// into a new SQLite 3 file (user_version 10, 21 tables, 25 triggers, the
// eight emergency groups, two indexes). Every row carries a guid from the
// connection's new_uuid() function and a modified time kept by triggers.
//
// The file is written under a temporary name in the target's folder and
// takes the target's name only when the whole export succeeded; an existing
// file is never touched.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "configurator/model/csv_data.h"

namespace SQLite {
class Database;
class Statement;
}

// The schema script (plain text; string literals in single quotes).
const std::string& gateway_database_schema();

class gateway_database_exporter {
public:
    // Opens (creating) the database at path and registers new_uuid();
    // SQLite::Exception when it cannot be opened.
    explicit gateway_database_exporter(const std::filesystem::path& path);
    ~gateway_database_exporter();

    bool create_schema();
    // All rows in one transaction; false, and nothing of the run kept, when
    // a row cannot be written.
    bool export_records(const std::vector<const CommonCSVData*>& records);

    SQLite::Database& database() { return *db_; }

private:
    bool write_gear(SQLite::Statement& gear, const DALIGearsData& record);

    std::shared_ptr<SQLite::Database> db_;
};

enum class gateway_export_result { ok, file_exists, create_failed, export_failed };

// The whole export to path: refused when the file exists; a failure leaves
// no file behind.
gateway_export_result export_gateway_database(const std::filesystem::path& path,
                                              const std::vector<const CommonCSVData*>& records);
// The texts the command shows for a result (empty for ok).
std::wstring gateway_export_message(gateway_export_result result);
