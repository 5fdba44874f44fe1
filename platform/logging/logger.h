#pragma once
// The programs' levelled logger: verbosity levels (error -2, warning -1,
// info 0, 1..9 ever more detail), named threads, an optional console on
// standard error and file sinks that rotate by size.
//
// Line layout: "YYYY-MM-DD HH:MM:SS.mmm [thread name     ]    v| message".

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace logging {

inline constexpr int verbosity_error = -2;
inline constexpr int verbosity_warning = -1;
inline constexpr int verbosity_info = 0;
inline constexpr int verbosity_max = 9;

inline constexpr uint64_t default_rotate_size = 16777216;  // 16 MiB
inline constexpr int rotated_file_count = 10;

// Parses and removes "-v <level>" / "-v<level>" from args (the console level;
// default info), remembers the arguments for the log header and names the
// calling thread.  Call once, before anything is logged.
void init(std::vector<std::string>& args, std::string_view main_thread_name);

// Name under which the calling thread's lines appear (at most 16 shown).
void set_thread_name(std::string_view name);
std::string thread_name();

// Level of the console (standard error) sink; below verbosity_error it is off.
void set_console_level(int level);
int console_level();
void enable_console(bool on);

// Opens `path` (creating its folders) for appending or writing and logs to it
// at `level`, rotating when it grows beyond rotate_size: the rotated copies
// are "<stem>_001<ext>" (newest) .. "<stem>_010<ext>".  False on failure, with
// an error logged.
bool add_log_file(const std::filesystem::path& path, bool append, int level,
                  uint64_t rotate_size = default_rotate_size);
// Closes every file sink (tests, and the end of a program).
void remove_log_files();

// True when a line of this verbosity reaches at least one sink.
bool enabled(int verbosity);

void write(int verbosity, std::string_view message);
void flush();

template <class... Args>
void log(int verbosity, fmt::format_string<Args...> format, Args&&... args)
{
    if (enabled(verbosity)) write(verbosity, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void error(fmt::format_string<Args...> format, Args&&... args) { log(verbosity_error, format, std::forward<Args>(args)...); }
template <class... Args>
void warning(fmt::format_string<Args...> format, Args&&... args) { log(verbosity_warning, format, std::forward<Args>(args)...); }
template <class... Args>
void info(fmt::format_string<Args...> format, Args&&... args) { log(verbosity_info, format, std::forward<Args>(args)...); }

}  // namespace logging
