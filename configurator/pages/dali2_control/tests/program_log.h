#pragma once
// The program's log in a file of one test's own, so that a test can read
// the message boxes a page showed (every box is logged at level info).
// The file and its folder go when the test ends.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/logging/logger.h"

class program_log {
public:
    explicit program_log(const std::string& name)
        : folder_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(folder_);
        added = logging::add_log_file(folder_ / "program.log", false, logging::verbosity_info);
    }
    ~program_log()
    {
        logging::remove_log_files();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    program_log(const program_log&) = delete;
    program_log& operator=(const program_log&) = delete;

    // Whether the log file could be added (a test asserts it first).
    bool added = false;

    // Everything logged so far.
    std::string text() const
    {
        logging::flush();
        std::ifstream in(folder_ / "program.log");
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::filesystem::path folder_;
};
