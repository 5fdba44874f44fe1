#pragma once
// What the physical-selection list window shows and exports, apart from
// the window: the text of each column, the rows to select again after a
// refresh, and the tab-separated export file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "configurator/addressing/physical_selection_list.h"

namespace physical_selection_rows {

// "A5" / "(A5) Hall" for gear, "A5²" / "(A5²) Hall" for 24-bit control
// devices, "eA5" / "(eA5) Hall" for the Korrel classes.
std::wstring device_text(const physical_selection_entry& entry);
// The entry's time (100-ns ticks since 1601, shown in local time) as
// "HH:MM:SS"; "Invalid datetime" when it cannot be converted.
std::wstring list_time_text(int64_t time_stamp);
// The same as "DD.MM.YYYY HH:MM:SS.mmm" for the export.
std::wstring export_time_text(int64_t time_stamp);

// Rows to select after a refresh: the remembered ones still inside the
// list; when rows were selected but none of them is left and the list is
// not empty, its last row.
std::vector<int> rows_to_reselect(const std::vector<int>& selected, int row_count);

// The export: the header "N\tDevice\tAddress\tInput N\tTime" and one line
// per entry (number, name, address, 0-based input, time), lines ended by
// CR LF, in UTF-8 without byte-order mark; tabs and line breaks of a name
// become blanks. The file is replaced. False when it cannot be written.
std::string export_text(const std::vector<physical_selection_entry>& entries);
bool export_list(const std::filesystem::path& file, const std::vector<physical_selection_entry>& entries);

}  // namespace physical_selection_rows
