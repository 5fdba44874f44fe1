#include "server/window/monitor_launcher.h"

#include <system_error>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "common/registry/registry_access.h"
#include "common/text/text.h"
#include "platform/system/process.h"

namespace server {

std::optional<std::string> read_monitor_path() {
    // The key is only opened, never created: a missing key means the monitor
    // was never installed.
    CRegistry key;
    if (!key.open(monitor_registry_key_w, platform::HKEY_CURRENT_USER,
                  platform::KEY_QUERY_VALUE | platform::KEY_SET_VALUE))
        return std::nullopt;
    std::string path = wstring_to_utf8(key.entry(monitor_path_value_w).as_text());
    key.close();
    return path;
}

namespace {

bool is_executable_file(const std::filesystem::path& path) {
    std::error_code error;
    return path.is_absolute() && std::filesystem::is_regular_file(path, error) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

monitor_start_result start_monitor(const std::optional<std::string>& full_path, const process_starter& start) {
    if (!full_path) return {false, std::string(monitor_not_installed_text)};
    const std::filesystem::path program(*full_path);
    if (is_executable_file(program) && start(program)) return {true, {}};
    return {false, fmt::format("Could not find DALI-Pelnaro: {}", *full_path)};
}

monitor_start_result start_monitor() {
    return start_monitor(read_monitor_path(), [](const std::filesystem::path& program) -> std::optional<pid_t> {
        platform::spawn_options options;
        options.detach = true;
        const auto pid = platform::spawn_process(program, {}, options);
        if (pid) {
            // Reaped here so that an ended monitor leaves no zombie behind
            // while the server keeps running.
            std::thread([child = *pid] { platform::wait_process(child); }).detach();
        }
        return pid;
    });
}

}  // namespace server
