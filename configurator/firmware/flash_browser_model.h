#pragma once
// What the internal-flash file browser shows, apart from its window: the
// folder listing of the current path and the flash usage of a network's
// interface, read through the interface's flash file system.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDALINetwork;
class interface_port;

// Texts of sizes and file times (the device tree's formatters once they
// exist; until then plain built-in forms).
struct flash_browser_services {
    std::function<std::wstring(uint64_t bytes)> format_byte_size;
    // A Windows FILETIME (100 ns since 1601) as local date and time.
    std::function<std::wstring(uint64_t filetime)> format_file_time;
};
flash_browser_services& flash_browser_hooks();

struct flash_row {
    std::string name;
    bool folder = false;
    std::optional<uint32_t> size;      // files whose details could be read
    std::optional<uint64_t> filetime;  // files that carry attribute 1
};

class flash_browser_model {
public:
    explicit flash_browser_model(std::shared_ptr<CDALINetwork> network);

    // Lists the current path and reads the usage; with no usable flash the
    // list stays empty and the usage text empty.
    void refresh();

    const std::string& current_path() const { return current_path_; }
    const std::vector<flash_row>& rows() const { return rows_; }
    bool flash_available() const { return available_; }
    // Fraction of the flash in use (0 without an answer).
    double usage_fraction() const;
    // "<used>/<total>", "no information" after a failed query, "" without flash.
    std::wstring usage_text() const;
    std::wstring size_text(const flash_row& row) const;
    std::wstring modified_text(const flash_row& row) const;

private:
    std::shared_ptr<CDALINetwork> network_;
    std::shared_ptr<interface_port> port_;
    std::string current_path_ = "/";
    std::vector<flash_row> rows_;
    bool available_ = false;
    bool usage_known_ = false;
    uint32_t used_ = 0, total_ = 0;
};

std::wstring default_byte_size_text(uint64_t bytes);
std::wstring default_file_time_text(uint64_t filetime);
