#pragma once
// The application object of DALI-Presdan: start-up in its fixed order, the
// message loop, and the exit.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "configurator/app/app_messages.h"
#include "configurator/app/update_check.h"
#include "configurator/bus/dali_dll.h"
#include "configurator/document/presdan_document.h"

class presdan_main_window;

// The server version the program needs at least (3.3.1 as 331).
inline constexpr int minimum_server_version = 331;

// Where a log file goes: "dali-presdan.log" when no name is given; a name
// that is not absolute lies in the data folder.
std::filesystem::path presdan_log_file_path(const std::string& name);

class CDALIPresdanApp {
public:
    CDALIPresdanApp();
    ~CDALIPresdanApp();

    // Start-up; false when the program must end (the reason was shown).
    // `args` are the arguments without the program name.
    bool InitInstance(std::vector<std::string> args);
    int ExitInstance();
    // Start-up, the message loop and the exit; the process's exit code.
    int run(std::vector<std::string> args);
    // The message loop until the program is closed or the session ends
    // (SIGTERM, SIGINT); the loop's exit code.
    int run_until_closed();

    CDALIdll dll;
    CDALIPresdanDoc document;
    std::unique_ptr<application_messages> messages;
    std::unique_ptr<presdan_main_window> window;
    update_checker updates;
    std::filesystem::path log_file_path;
    int log_verbosity = 9;

    // A session end (SIGTERM, SIGINT): the close writes the auto-recovery file.
    void session_ends();
    bool shutdown_requested = false;

private:
    void add_main_job_network();
    void offer_crash_recovery();
    bool server_gate();
    void choose_start_file();
};
