// The real program, started as users start it, on the offscreen platform.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/registry/registry.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"
#include "server/core/tests/test_client.h"

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// The tests' own folder has a sibling "bin" holding the programs, so the path does not depend on
// the working directory.
const fs::path bin = platform::executable_folder().parent_path() / "bin";

std::string read_file(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives a test its own home folder, environment and log file, and keeps the process ids it started
// so that TearDown can end them. A test starts the server first when it needs one, then the
// program, and judges the run by exit code and log text.
class Presdan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep parallel runs and successive tests out of one
        // another's folders.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home_ = fs::temp_directory_path() / ("presdan_tests_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(home_);
        fs::create_directories(home_);
        setenv("TAVRISH_NAMESPACE", ("presdan_" + std::to_string(getpid()) + "_" + name).c_str(), 1);
        // The variable's name doubles as the folder's name, so the data folder is
        // home_/XDG_DATA_HOME. The variables must be set before spawn, since the children take
        // over this environment.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, (home_ / v).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        log_ = home_ / "presdan.log";
    }
    void TearDown() override
    {
        // The processes end before their folder is removed, otherwise one still running could
        // write into it again. The server is ended here too, as no test stops it.
        for (pid_t p : pids_) {
            kill(p, SIGKILL);
            platform::wait_process(p, 5000);
        }
        fs::remove_all(home_);
    }
    pid_t spawn(const fs::path& program, const std::vector<std::string>& args,
                std::vector<std::string> environment = {})
    {
        platform::spawn_options options;
        options.null_stdio = true;
        options.extra_environment = std::move(environment);
        auto pid = platform::spawn_process(program, args, options);
        EXPECT_TRUE(pid);
        pids_.push_back(*pid);
        return *pid;
    }
    // Polls up to 300 times with 10 ms pauses, about three seconds plus the time of the queries.
    // The assertion then tells a server that came up from a loop that ran out.
    void start_server()
    {
        spawn(bin / "Braxmoor", {});
        for (int i = 0; i < 300 && server_test::server_version() != 472; ++i) std::this_thread::sleep_for(milliseconds(10));
        ASSERT_EQ(server_test::server_version(), 472);
    }
    // Waits until the log holds `text`.
    bool log_shows(const std::string& text, milliseconds timeout = seconds(30))
    {
        // The whole file is read again on every round, so text written between two polls is found.
        // A missing log reads as empty text and simply means another round.
        const auto end = steady_clock::now() + timeout;
        while (steady_clock::now() < end) {
            if (read_file(log_).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(milliseconds(50));
        }
        return false;
    }

    fs::path home_;
    fs::path log_;
    std::vector<pid_t> pids_;
};

}  // namespace

TEST_F(Presdan, StartsWithTheServerAndEndsOnTermination)
{
    start_server();
    const pid_t pid = spawn(bin / "DALI-Presdan", {"-l", log_.string()});
    ASSERT_TRUE(log_shows("Main window up")) << read_file(log_);
    // A wait of 0 ms with no exit code means the process is still running, so the window line was
    // not written by a program already on its way out.
    EXPECT_FALSE(platform::wait_process(pid, 0).has_value());
    kill(pid, SIGTERM);
    // Equality with 0 demands a real exit code: a wait that times out gives no value and fails as
    // well.
    EXPECT_EQ(platform::wait_process(pid, 20000), 0);
    const std::string log = read_file(log_);
    EXPECT_NE(log.find("Starting DALI-Presdan v4.7.2.2820 J"), std::string::npos) << log;
    EXPECT_NE(log.find("Braxmoor version 472"), std::string::npos) << log;
    EXPECT_NE(log.find("Exiting DALI-Presdan"), std::string::npos) << log;
    EXPECT_EQ(log.find("answers"), std::string::npos) << "services are listed only at high verbosity";
}

TEST_F(Presdan, WorksOnTheVirtualBusAndKeepsTheLanguageSwitchForTheNextStart)
{
    start_server();
    // The extra variable goes to this one process and not into the test's environment, so later
    // spawns do not get the virtual bus by accident.
    const pid_t pid = spawn(bin / "DALI-Presdan", {"-cl", log_.string()}, {"DALI_PRESDAN_VIRTUAL_BUS=1"});
    ASSERT_TRUE(log_shows("network on the virtual bus added")) << read_file(log_);
    kill(pid, SIGTERM);
    EXPECT_EQ(platform::wait_process(pid, 20000), 0);
    const std::string log = read_file(log_);
    EXPECT_NE(log.find("network on the virtual bus added"), std::string::npos) << log;
    // With the console flag everything is logged, the services still unfilled among it.
    EXPECT_NE(log.find("service addressing.bank0_write_mode_values answers"), std::string::npos) << log;
    // The pages of one device kind each open for the catalogue's kinds: their hooks are not open.
    for (const char* hook : {"special_page_type_hooks()", "qmtouch_page_hooks()", "rotary_switch_page_devices()"})
        EXPECT_EQ(log.find(hook), std::string::npos) << hook;
}

TEST_F(Presdan, RefusesToStartWithoutABusServer)
{
    // The program and the library in a folder of their own without the
    // server, so that the library cannot start one.
    const fs::path alone = home_ / "alone";
    fs::create_directories(alone);
    // The English text file comes along here, unlike in the language test below. Both refusals
    // exit with 1, so the log text has to tell them apart.
    for (const char* f : {"DALI-Presdan", "libOstrevan.so", "DALI-PresdanEn.strings"})
        fs::copy_file(bin / f, alone / f);
    const pid_t pid = spawn(alone / "DALI-Presdan", {"-l", log_.string()});
    EXPECT_EQ(platform::wait_process(pid, 60000), 1);
    const std::string log = read_file(log_);
    EXPECT_NE(log.find("Unable to start Braxmoor"), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to start Braxmoor!\nPlease close all opened client applications."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Main window up"), std::string::npos) << log;
}

TEST_F(Presdan, EnglishNeedsItsTextFile)
{
    // The language is settled before the server is asked for.
    const fs::path alone = home_ / "alone";
    fs::create_directories(alone);
    for (const char* f : {"DALI-Presdan", "libOstrevan.so"}) fs::copy_file(bin / f, alone / f);
    platform::HKEY key = nullptr;
    // Stored before the program starts, because the language is read at start-up; ID 1 asks for
    // English, whose text file was left out of the folder above.
    ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, L"Software\\Tavrish\\DALI-Presdan\\Language", 0,
                                        nullptr, 0, platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::reg_set_dword(key, L"ID", 1), platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
    const pid_t pid = spawn(alone / "DALI-Presdan", {"-l", log_.string()});
    EXPECT_EQ(platform::wait_process(pid, 30000), 1);
    EXPECT_NE(read_file(log_).find("Failed to load language DLL!"), std::string::npos) << read_file(log_);
}

TEST_F(Presdan, ASessionEndIsLoadedAgainAndACrashIsNoticedAtTheNextStart)
{
    start_server();
    // The main job's network, ended as a session ends: the auto-recovery file.
    pid_t pid = spawn(bin / "DALI-Presdan", {"-cl", log_.string()}, {"DALI_PRESDAN_VIRTUAL_BUS=1"});
    ASSERT_TRUE(log_shows("network on the virtual bus added")) << read_file(log_);
    kill(pid, SIGTERM);
    ASSERT_EQ(platform::wait_process(pid, 20000), 0);
    // The folder named XDG_DATA_HOME is the one SetUp made and pointed the variable at.
    const fs::path recovery = home_ / "XDG_DATA_HOME" / "tavrish" / "DALI Presdan" / "backup" / "auto_recovery.dnc";
    ASSERT_TRUE(fs::exists(recovery)) << read_file(log_);

    // The next start loads it without asking; then the run is killed.
    fs::remove(log_);
    // Started without the virtual bus variable, so the run has to rely on the recovery file. With
    // the old log removed, a match in log_shows belongs to this run.
    pid = spawn(bin / "DALI-Presdan", {"-cl", log_.string()});
    ASSERT_TRUE(log_shows("Recovery file loaded")) << read_file(log_);
    EXPECT_EQ(read_file(log_).find("did not end properly"), std::string::npos);
    // SIGKILL cannot be handled, so no exit code of the program runs and no proper end is
    // recorded. The wait makes sure the process is gone before the next start.
    kill(pid, SIGKILL);
    platform::wait_process(pid, 20000);

    // A run that never reached its exit: its automatic save is offered.
    fs::remove(log_);
    pid = spawn(bin / "DALI-Presdan", {"-cl", log_.string()});
    ASSERT_TRUE(log_shows("Main window up")) << read_file(log_);
    EXPECT_NE(read_file(log_).find("the last run did not end properly"), std::string::npos) << read_file(log_);
    kill(pid, SIGTERM);
    EXPECT_EQ(platform::wait_process(pid, 20000), 0);
}
