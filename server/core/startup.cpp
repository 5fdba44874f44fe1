/*
 * Brings up crash reports, then the logger, then the optional log file, as the command line asks.
 * initialise_server drives it all: the logger reads the arguments first, and the parser turns what
 * is left into the settings for console level, frame logging and log path.
 */
#include "server/core/startup.h"

#include <fmt/format.h>

#include "platform/logging/logger.h"
#include "platform/system/crash_handler.h"
#include "platform/system/folders.h"
#include "server/core/server_state.h"
#include "server/core/version.h"

namespace server {

std::string version_text()
{
    return fmt::format("{} v{}.{}.{}.{}", program_name, version_major, version_minor, version_patch, version_build);
}

std::string version_label()
{
    return fmt::format("v{}.{}.{}.{}", version_major, version_minor, version_patch, version_build);
}

void braxmoor_command_line_info::ParseParam(const std::string& parameter)
{
    const bool is_flag = !parameter.empty() && (parameter[0] == '-' || parameter[0] == '/');
    if (!is_flag) {
        // Only a plain parameter directly after a group with "l" is taken: in "-l a.log b.log" the
        // second name is ignored, and in "-l -c a.log" the flag in between ends the wait for a
        // name.
        if (expecting_file_name) {
            log_file_name = parameter;
            expecting_file_name = false;
        }
        return;
    }
    const std::string letters = parameter.substr(1);
    const auto has = [&](char c) { return letters.find(c) != std::string::npos; };
    expecting_file_name = false;
    // Tested from three letters down, since a group with all three would also pass the two-letter
    // tests. Order and extra letters do not matter in a group, so "-pxl" counts as "pl", but a
    // single letter must stand alone: "-lx" sets nothing.
    if (has('c') && has('p') && has('l')) {
        console = frame_logging = log = expecting_file_name = true;
    } else if (has('c') && has('l')) {
        console = log = expecting_file_name = true;
    } else if (has('p') && has('l')) {
        frame_logging = log = expecting_file_name = true;
    } else if (has('c') && has('p')) {
        console = frame_logging = true;
    } else if (letters == "l") {
        log = expecting_file_name = true;
    } else if (letters == "c") {
        console = true;
    } else if (letters == "p") {
        frame_logging = true;
    }
}

void braxmoor_command_line_info::parse(const std::vector<std::string>& arguments)
{
    for (const auto& a : arguments) ParseParam(a);
}

std::filesystem::path log_file_path(const std::string& name)
{
    const std::filesystem::path p = name.empty() ? std::filesystem::path("braxmoor.log") : std::filesystem::path(name);
    if (p.is_absolute()) return p;
    return platform::app_data_folder() / "braxmoor" / "logs" / p;
}

braxmoor_command_line_info initialise_server(std::vector<std::string> args)
{
    platform::install_crash_handler({program_name, version_label(), {}});

    std::vector<std::string> logger_args{program_name};
    logger_args.insert(logger_args.end(), args.begin(), args.end());
    logging::init(logger_args, "main");
    // The program name only filled the place of argv[0] for the logger.
    logger_args.erase(logger_args.begin());

    braxmoor_command_line_info info;
    info.parse(logger_args);
    // Raised before the log file is added, because the file takes over the console's level.
    if (info.console) logging::set_console_level(logging::verbosity_max);

    if (info.log) {
        state().frame_logging = info.frame_logging;
        const auto path = log_file_path(info.log_file_name);
        // Our own folder is made owner-only; a folder the user named is left as it is.
        if (!std::filesystem::path(info.log_file_name).is_absolute()) platform::ensure_private_folder(path.parent_path());
        if (!logging::add_log_file(path, true, logging::console_level()))
            logging::error("unable to set logfile {}", path.string());
    }
    logging::info("Starting {}", version_text());
    return info;
}

}  // namespace server
