/*
 * Runs the built server as a child process and checks it from outside: over its server channel, by
 * its exit code and by the log it leaves. The fixture first points the environment at a home
 * folder and namespace of the test's own; start() then spawns the server and waits until its
 * version answers. Servers started through start() are killed before the folder is removed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "common/ipc/ipc_channel.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"
#include "server/core/tests/test_client.h"

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

const fs::path braxmoor = platform::executable_folder().parent_path() / "bin" / "Braxmoor";

class Braxmoor : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home_ = fs::temp_directory_path() / ("braxmoor_tests_" + std::to_string(getpid()) + "_" + name);
        // Process ids come round again, so a folder left by an earlier run is cleared first.
        fs::remove_all(home_);
        setenv("TAVRISH_NAMESPACE", ("braxmoor_" + std::to_string(getpid()) + "_" + name).c_str(), 1);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, (home_ / v).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override
    {
        for (pid_t p : pids_) {
            kill(p, SIGKILL);
            platform::wait_process(p, 5000);
        }
        fs::remove_all(home_);
    }
    pid_t start(const std::vector<std::string>& args)
    {
        platform::spawn_options options;
        options.null_stdio = true;
        auto pid = platform::spawn_process(braxmoor, args, options);
        EXPECT_TRUE(pid);
        pids_.push_back(*pid);
        // Polls up to 300 times with 10 ms between, about 3 s. The pid is returned even if the
        // version never came, so a test has to check what it relies on.
        for (int i = 0; i < 300 && server_test::server_version() != 472; ++i) std::this_thread::sleep_for(milliseconds(10));
        return *pid;
    }
    fs::path home_;
    std::vector<pid_t> pids_;
};

std::string read_file(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(Braxmoor, EndsItselfOneIdlePeriodAfterTheLastPortClosed)
{
    const pid_t pid = start({"-l"});
    ASSERT_EQ(server_test::server_version(), 472);
    // Before any port was opened it never ends by itself.
    std::this_thread::sleep_for(milliseconds(1500));
    // An empty result after a wait of 0 ms means that the process still runs.
    ASSERT_FALSE(platform::wait_process(pid, 0).has_value());

    protocol::ipc_message m;
    m.set_header(8, protocol::ipc_command::set_server_property);
    m.put<int32_t>(4, 1200);
    ASSERT_EQ(server_test::server_transact(m, 1000), 0);
    ASSERT_EQ(server_test::open_port(11, 2, 14, 0).result, 11);
    // 1 is the result at which the device thread leaves its command loop; its entry then goes off
    // the list, and the emptied list posts the idle timer.
    ASSERT_EQ(server_test::close_port(2, 11), 1);
    const auto closed = steady_clock::now();
    const auto status = platform::wait_process(pid, 10000);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    // The client reads its clock apart from the server's timer, so the bound stays 100 ms under
    // the 1200 set above.
    EXPECT_GE(steady_clock::now() - closed, milliseconds(1100));

    const std::string log = read_file(home_ / "XDG_DATA_HOME" / "tavrish" / "braxmoor" / "logs" / "braxmoor.log");
    EXPECT_NE(log.find("Starting Braxmoor v4.7.2.2820"), std::string::npos) << log;
    EXPECT_NE(log.find("server thread ended"), std::string::npos) << log;
}

TEST_F(Braxmoor, ASecondServerEndsAtOnce)
{
    start({});
    platform::spawn_options quiet;
    quiet.null_stdio = true;
    auto second = platform::spawn_process(braxmoor, {}, quiet);
    ASSERT_TRUE(second);
    EXPECT_EQ(platform::wait_process(*second, 10000), 3);
    // The first server must still answer after the second gave up.
    EXPECT_EQ(server_test::server_version(), 472);
}

TEST_F(Braxmoor, TerminationClosesThePortsAndEnds)
{
    const pid_t pid = start({"-l"});
    ASSERT_EQ(server_test::open_port(21, 5, 14, 0).result, 21);
    kill(pid, SIGTERM);
    EXPECT_EQ(platform::wait_process(pid, 10000), 0);
    const std::string log = read_file(home_ / "XDG_DATA_HOME" / "tavrish" / "braxmoor" / "logs" / "braxmoor.log");
    // The device thread logs this on end_thread, which shows that the port was not just dropped
    // with the process.
    EXPECT_NE(log.find("end device thread request"), std::string::npos) << log;
    EXPECT_NE(log.find("Stopping Braxmoor"), std::string::npos) << log;
}
