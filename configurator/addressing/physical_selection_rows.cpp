#include "configurator/addressing/physical_selection_rows.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>
#include <system_error>

#include "common/files/file_write.h"
#include "common/text/text.h"

namespace physical_selection_rows {

namespace {

constexpr int64_t ticks_per_second = 10000000;
constexpr int64_t unix_epoch_ticks = 116444736000000000;  // 1601 to 1970 in 100 ns
constexpr int dali24_class = physical_selection_entry::dali24_device_class;

// Local calendar time and milliseconds of a time stamp; false when the
// stamp is before 1970 or the calendar cannot hold it.
bool local_time(int64_t time_stamp, std::tm& out, int& milliseconds)
{
    if (time_stamp < unix_epoch_ticks) return false;
    const int64_t since_epoch = time_stamp - unix_epoch_ticks;
    const std::time_t seconds = static_cast<std::time_t>(since_epoch / ticks_per_second);
    milliseconds = static_cast<int>(since_epoch % ticks_per_second / 10000);
    return localtime_r(&seconds, &out) != nullptr;
}

std::wstring widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

}  // namespace

std::wstring device_text(const physical_selection_entry& entry)
{
    std::wstring address;
    if (entry.device_class <= 0)
        address = L"A" + std::to_wstring(entry.short_address);
    else if (entry.device_class == dali24_class)
        address = L"A" + std::to_wstring(entry.short_address) + L"\u00B2";
    else
        address = L"eA" + std::to_wstring(entry.short_address);
    return entry.name.empty() ? address : L"(" + address + L") " + entry.name;
}

std::wstring list_time_text(int64_t time_stamp)
{
    std::tm t{};
    int ms = 0;
    if (!local_time(time_stamp, t, ms)) return L"Invalid datetime";
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return widen(text);
}

std::wstring export_time_text(int64_t time_stamp)
{
    std::tm t{};
    int ms = 0;
    if (!local_time(time_stamp, t, ms)) return L"Invalid datetime";
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d.%03d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                  t.tm_hour, t.tm_min, t.tm_sec, ms);
    return widen(text);
}

std::vector<int> rows_to_reselect(const std::vector<int>& selected, int row_count)
{
    std::vector<int> out;
    for (const int row : selected)
        if (row >= 0 && row < row_count) out.push_back(row);
    if (out.empty() && !selected.empty() && row_count > 0) out.push_back(row_count - 1);
    return out;
}

std::string export_text(const std::vector<physical_selection_entry>& entries)
{
    std::wstring text = L"N\tDevice\tAddress\tInput N\tTime\r\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const physical_selection_entry& e = entries[i];
        // A tab or line break in a name would shift the columns.
        std::wstring name = e.name;
        std::replace_if(name.begin(), name.end(), [](wchar_t c) { return c == L'\t' || c == L'\r' || c == L'\n'; }, L' ');
        // A spreadsheet opening the file would run a name that looks like a
        // formula: an apostrophe in front keeps it a text.
        if (!name.empty() && std::wstring_view(L"=+-@").find(name.front()) != std::wstring_view::npos)
            name.insert(name.begin(), L'\'');
        text += std::to_wstring(i) + L"\t" + name + L"\t" + std::to_wstring(e.short_address) + L"\t" +
                std::to_wstring(e.button) + L"\t" + export_time_text(e.time_stamp) + L"\r\n";
    }
    return wstring_to_utf8(text);
}

bool export_list(const std::filesystem::path& file, const std::vector<physical_selection_entry>& entries)
{
    // The new list replaces the old file whole: a failed or broken-off write
    // leaves the file that was there.
    const std::string bytes = export_text(entries);
    try {
        write_file_atomically(file, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace physical_selection_rows
