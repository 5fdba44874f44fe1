#pragma once
// On a fatal signal, writes a crash report with a backtrace into
// "<temp folder>/<folder>/<label>-YYYYMMDD-HHMMSS-<pid>-<tid>.dmp", tells the
// user on standard error where it is, and lets the signal end the process.

#include <filesystem>
#include <string>

namespace platform {

struct crash_report_settings {
    std::string program;      // "Braxmoor": folder name and the message's subject
    std::string version_label;  // first part of the file name, e.g. "v4.7.2.2820"
    std::filesystem::path folder;  // empty: temp_folder() / program
};

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT
// (on an alternate stack, so a stack overflow is reported too).
bool install_crash_handler(const crash_report_settings& settings);

// The folder crash reports go to (empty until installed).
std::filesystem::path crash_report_folder();

}  // namespace platform
