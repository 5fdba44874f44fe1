/*
 * Reads folder, files and usage of an interface's flash into plain fields and turns them into
 * display text. refresh() does all the reading; the text methods only format what it stored,
 * through replaceable hooks. Availability and known usage are separate flags, so a missing flash
 * and a failed usage query give different texts.
 */
#include "configurator/firmware/flash_browser_model.h"

#include <ctime>
#include <map>

#include "configurator/bus_io/interface_flash.h"
#include "configurator/bus_io/interface_port.h"
#include "configurator/model/dali_network.h"
#include "configurator/settings/bus_settings.h"

// Returns the one shared, changeable set of formatters; a replaced hook applies from the next text
// onwards.
flash_browser_services& flash_browser_hooks()
{
    static flash_browser_services s{default_byte_size_text, default_file_time_text};
    return s;
}

// Divides by 1024 until the value is below 1024 or the unit is GB, with one decimal below 10: 1023
// gives "1023 Bytes", 1536 gives "1.5 KB", 20480 gives "20 KB".
std::wstring default_byte_size_text(uint64_t bytes)
{
    const wchar_t* units[] = {L"Bytes", L"KB", L"MB", L"GB"};
    if (bytes < 1024) return std::to_wstring(bytes) + L" " + units[0];
    double v = static_cast<double>(bytes);
    int u = 0;
    while (v >= 1024 && u < 3) {
        v /= 1024;
        ++u;
    }
    wchar_t text[32];
    std::swprintf(text, 32, v < 10 ? L"%.1f %ls" : L"%.0f %ls", v, units[u]);
    return text;
}

std::wstring default_file_time_text(uint64_t filetime)
{
    // 1970 counted in 100 ns ticks since 1601. Earlier times give an empty text; a value 10000000
    // above it becomes Unix second 1.
    constexpr uint64_t unix_epoch = 116444736000000000ull;
    if (filetime < unix_epoch) return {};
    const std::time_t t = static_cast<std::time_t>((filetime - unix_epoch) / 10000000ull);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    wchar_t text[64];
    std::wcsftime(text, 64, L"%Y-%m-%d %H:%M:%S", &local);
    return text;
}

flash_browser_model::flash_browser_model(std::shared_ptr<CDALINetwork> network) : network_(std::move(network)) {}

void flash_browser_model::refresh()
{
    // Old results go first, so an early return leaves an empty list and no usage.
    rows_.clear();
    available_ = false;
    usage_known_ = false;
    if (!network_) return;
    const auto* bus_settings = dynamic_cast<const DALIBusSettings*>(network_->settings.get());
    port_ = network_port(*network_);
    if (!port_ || !bus_settings || !bus_settings->is_valid(bus_settings_valid::flash) || !bus_settings->has_flash)
        return;
    available_ = true;

    std::vector<std::string> names;
    // Folders are read before files and so stand first in the list. ".." is dropped only at the
    // root, which has no parent.
    if (list_flash_directories(*port_, names, current_path_))
        for (const std::string& n : names) {
            if (n == "." || (n == ".." && current_path_ == "/")) continue;
            rows_.push_back({n, true, std::nullopt, std::nullopt});
        }
    names.clear();
    if (list_flash_files(*port_, names, current_path_))
        for (const std::string& n : names) {
            flash_row row{n, false, std::nullopt, std::nullopt};
            int size = 0;
            std::map<uint8_t, std::string> attributes;
            const std::string full = current_path_ == "/" ? "/" + n : current_path_ + "/" + n;
            // A file whose details cannot be read is still listed, with size and time left empty.
            if (get_flash_file_info(*port_, full, size, attributes) && size >= 0) {
                row.size = static_cast<uint32_t>(size);
                const auto it = attributes.find(file_time_attribute);
                if (it != attributes.end() && it->second.size() == 8) {
                    uint64_t ft = 0;
                    // The eight bytes are stored lowest first, so the loop starts at the last: 01
                    // 02 followed by zeros becomes 0x0201.
                    for (int i = 7; i >= 0; --i) ft = ft << 8 | static_cast<uint8_t>(it->second[static_cast<size_t>(i)]);
                    row.filetime = ft;
                }
            }
            rows_.push_back(std::move(row));
        }
    int used = 0, total = 0;
    if (get_flash_usage(*port_, used, total) && total > 0) {
        used_ = static_cast<uint32_t>(used);
        total_ = static_cast<uint32_t>(total);
        usage_known_ = true;
    }
}

double flash_browser_model::usage_fraction() const
{
    return usage_known_ && total_ > 0 ? static_cast<double>(used_) / total_ : 0.0;
}

std::wstring flash_browser_model::usage_text() const
{
    if (!available_) return {};
    if (!usage_known_) return L"no information";
    const auto& fmt = flash_browser_hooks().format_byte_size;
    return fmt(used_) + L"/" + fmt(total_);
}

std::wstring flash_browser_model::size_text(const flash_row& row) const
{
    return row.size ? flash_browser_hooks().format_byte_size(*row.size) : std::wstring();
}

std::wstring flash_browser_model::modified_text(const flash_row& row) const
{
    return row.filetime ? flash_browser_hooks().format_file_time(*row.filetime) : std::wstring();
}
