#pragma once
// Start-up of the bus server: command line, logging, crash reports.

#include <filesystem>
#include <string>
#include <vector>

namespace server {

struct braxmoor_command_line_info {
    bool log = false;            // "l"
    bool console = false;        // "c"
    bool frame_logging = false;  // "p", effective only with "l"
    std::string log_file_name;   // the parameter after a group containing "l"
    bool expecting_file_name = false;

    // One command-line parameter; a leading "-" or "/" marks a flag group.
    void ParseParam(const std::string& parameter);
    void parse(const std::vector<std::string>& arguments);
};

// Where the log goes: an absolute name as it stands, anything else (also no
// name) in the "braxmoor/logs" folder of the application data.
std::filesystem::path log_file_path(const std::string& name);

// Crash reports, logger (console and file) and frame logging, as the
// command line asks.  `args` are the program's arguments without argv[0];
// the logger's own "-v" option is taken out of them.
braxmoor_command_line_info initialise_server(std::vector<std::string> args);

}  // namespace server
