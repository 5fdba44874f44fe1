#pragma once
// Starting the bus monitor program from the path its installation recorded.
// The recorded text is one absolute path to an executable file, started
// directly with an argv; it is never handed to a shell or searched for.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace server {

inline constexpr const char* monitor_registry_key = "Software\\Tavrish\\DALI-Pelnaro";
inline constexpr const char* monitor_path_value = "FullPath";
inline constexpr const wchar_t* monitor_registry_key_w = L"Software\\Tavrish\\DALI-Pelnaro";
inline constexpr const wchar_t* monitor_path_value_w = L"FullPath";
inline constexpr std::string_view monitor_error_caption = "Error starting DALI-Pelnaro";
inline constexpr std::string_view monitor_not_installed_text = "DALI-Pelnaro is not installed!";

// "FullPath" of the monitor's key (empty when the value is missing or not
// text); none when the key does not exist or cannot be opened.
std::optional<std::string> read_monitor_path();

struct monitor_start_result {
    bool started = false;
    std::string message;  // what the error box says; empty when started
};

// Starts the program; returns its pid, or none when it did not start.
using process_starter = std::function<std::optional<pid_t>(const std::filesystem::path& program)>;

// The decision and the start, given the recorded path (none: not installed).
monitor_start_result start_monitor(const std::optional<std::string>& full_path, const process_starter& start);

// Reads the recorded path and starts the monitor as a process of its own
// session; the child is reaped when it ends.
monitor_start_result start_monitor();

}  // namespace server
