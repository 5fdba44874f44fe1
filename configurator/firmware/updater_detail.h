#pragma once
// What the updater's transfer paths share inside this library: the log
// source and its helpers, and the guard that restores on every way out.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/logging/logger.h"
#include "platform/system/folders.h"

namespace updater_detail {

inline constexpr const char* log_source = "DALIDeviceProperties\\VessaLoader";

template <class... Args>
void log_info(fmt::format_string<Args...> f, Args&&... args)
{
    logging::info("{}: {}", log_source, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void log_warning(fmt::format_string<Args...> f, Args&&... args)
{
    logging::warning("{}: {}", log_source, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void log_error(fmt::format_string<Args...> f, Args&&... args)
{
    logging::error("{}: {}", log_source, fmt::format(f, std::forward<Args>(args)...));
}

// Runs a function when the scope ends, whatever ends it; its own failures
// are logged, never thrown.
template <class F>
class scope_exit {
public:
    explicit scope_exit(F f) : f_(std::move(f)) {}
    ~scope_exit()
    {
        try {
            f_();
        } catch (const std::exception& e) {
            log_error("restoring after the update failed: {}", e.what());
        } catch (...) {
            log_error("restoring after the update failed");
        }
    }
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;

private:
    F f_;
};

// A private file in the private folder, removed when the object ends.
class private_temp_file {
public:
    explicit private_temp_file(const std::filesystem::path& folder)
    {
        path_ = platform::make_private_temp_file(folder, "dch_");
    }
    ~private_temp_file()
    {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace updater_detail
