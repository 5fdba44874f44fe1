/*
 * Runs the bus server as a separate process and checks, over its real channels, what clients and
 * the server window see. Each test starts server_test_host and, where a second client is needed,
 * server_test_client, then talks to the server through the server_test calls and reads the lines
 * the helpers print into pipes. The helpers find each other through the TAVRISH_NAMESPACE
 * variable, which must be set before the first of them starts. Several checks measure time,
 * because a refusal and an unanswered send give the same result and differ in how long they take.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/protocol/window_messages.h"
#include "platform/messages/window_messages.h"
#include "platform/system/process.h"
#include "server/core/tests/test_client.h"

using namespace std::chrono;
using namespace server_test;
using protocol::ipc_command;
using protocol::ipc_message;

namespace {

class ServerCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name make the value differ between test runs and between
        // tests, so a server left from one is not met by another.
        const std::string ns = std::string("server_core_") + std::to_string(getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        setenv("TAVRISH_NAMESPACE", ns.c_str(), 1);
    }
    void TearDown() override
    {
        // Helpers are killed here rather than in the tests, so a test that an ASSERT ends early
        // leaves no process behind.
        for (auto& c : children_) {
            kill(c.first, SIGKILL);
            platform::wait_process(c.first, 5000);
            close(c.second);
        }
    }

    int start(const std::string& program, const std::vector<std::string>& args, pid_t* pid_out = nullptr)
    {
        int fd = -1;
        const pid_t pid = start_helper(program, args, &fd);
        EXPECT_GT(pid, 0);
        // From here the fixture owns the read end: tests read from it and leave the closing to
        // TearDown.
        children_.push_back({pid, fd});
        if (pid_out) *pid_out = pid;
        return fd;
    }

    // Starts the server host and waits until its server channel answers.
    int start_server(const std::vector<std::string>& args = {}, pid_t* pid = nullptr)
    {
        const int fd = start("server_test_host", args, pid);
        EXPECT_EQ(read_line(fd, 5000), "ready");
        // The host prints "ready" right after starting its server thread, which does not yet mean
        // that the channel answers. The version is therefore polled, with 10 ms pauses and at most
        // 200 retries; if it never arrives, the test's own checks fail.
        for (int i = 0; i < 200 && server_version() != 472; ++i) std::this_thread::sleep_for(milliseconds(10));
        return fd;
    }

    // Reads lines until one starts with `prefix`; the line, or empty.
    static std::string expect_line(int fd, const std::string& prefix, int timeout_ms = 5000)
    {
        // One deadline covers all lines read, so skipped lines do not extend the wait. Lines that
        // do not match are lost for later calls, which makes the order of the expectations in a
        // test matter.
        const auto end = steady_clock::now() + milliseconds(timeout_ms);
        while (steady_clock::now() < end) {
            std::string line = read_line(fd, int(duration_cast<milliseconds>(end - steady_clock::now()).count()));
            if (line.rfind(prefix, 0) == 0) return line;
        }
        return {};
    }

    std::vector<std::pair<pid_t, int>> children_;
};

}  // namespace

// These commands get no reply on the server channel: the transaction must run into its time-out
// and hand the block back unchanged. The limit of 290 ms leaves a little room below the 300 ms
// asked for. The last version query shows that the ignored requests did not block the channel.
TEST_F(ServerCore, VersionAndUnansweredCommands)
{
    start_server();
    EXPECT_EQ(server_version(), 472);
    for (uint16_t command : {uint16_t(5), uint16_t(3), uint16_t(15)}) {
        ipc_message m;
        m.set_header(12, static_cast<ipc_command>(command));
        m.put<int32_t>(4, 0x1234);
        const auto t0 = steady_clock::now();
        EXPECT_EQ(server_transact(m, 300), ipc::transact_timeout) << command;
        EXPECT_GE(steady_clock::now() - t0, milliseconds(290));
        EXPECT_EQ(m.command(), command);
        EXPECT_EQ(m.get<int32_t>(4), 0x1234);
    }
    EXPECT_EQ(server_version(), 472);
}

// A page holds 1019 ports and the client stops at the first page that is not full. So 1019
// interfaces take a full and an empty page, 1020 take 1019 + 1, and 2038 take two full pages and
// an empty one.
TEST_F(ServerCore, PortEnumerationPages)
{
    struct row {
        int interfaces, pages;
    };
    // An exact multiple of a page ends with an empty page instead of starting over.
    for (const row r : {row{0, 1}, row{1, 1}, row{1019, 2}, row{1020, 2}, row{2038, 3}}) {
        SCOPED_TRACE(r.interfaces);
        pid_t pid = 0;
        start_server({"--usb", std::to_string(r.interfaces)}, &pid);
        int pages = 0;
        const auto ports = enum_ports(&pages);
        ASSERT_EQ(ports.size(), size_t(r.interfaces));
        EXPECT_EQ(pages, r.pages);
        if (!ports.empty()) {
            // The host gives its interfaces the serials 1 to N, and a port id is 1280 plus the
            // serial.
            EXPECT_EQ(ports.front(), 1281);
            EXPECT_EQ(ports.back(), 1280 + r.interfaces);
        }
        // A first index past the end must give a count of 0 and a first index set back to 0.
        ipc_message m;
        m.set_header(20, ipc_command::enum_ports);
        m.put<uint16_t>(8, uint16_t(r.interfaces + 5));
        ASSERT_EQ(server_transact(m, 1000), 0);
        EXPECT_EQ(m.get<int32_t>(4), 0);
        EXPECT_EQ(m.get<uint16_t>(8), 0);
        // The next round starts its server in the same namespace, so this one has to be gone
        // first; otherwise the new host would find another server running and exit.
        kill(pid, SIGKILL);
        platform::wait_process(pid, 5000);
    }
}

TEST_F(ServerCore, UsbIndexIsResolvedToItsSerialWithoutAThread)
{
    start_server({"--usb", "3"});
    // Type 0 asks only for the port to be resolved. Index 2 is the third interface, with serial 3,
    // so port 1026 becomes 1283, and the result is 1 instead of a client handle.
    const auto reply = open_port(7, 1024 + 2, 0, 0);
    EXPECT_EQ(reply.rc, 0);
    EXPECT_EQ(reply.port, 1280u + 3u);
    EXPECT_EQ(reply.type, 11);
    EXPECT_EQ(reply.result, 1);
    EXPECT_EQ(open_port(7, 1024 + 9, 1, 0).result, -1);  // no such interface
    EXPECT_EQ(open_port(7, 300, 1, 0).result, -1);       // no such port
}

TEST_F(ServerCore, TwoClientsShareAVirtualPort)
{
    const int server = start_server();
    // The other client listens for 6 seconds, longer than the unanswered send below takes, so it
    // is still attached when 201 closes.
    const int other = start("server_test_client", {"3", "202", "14", "6000"});
    ASSERT_EQ(read_line(other, 5000), "open 0 202");

    const platform::UINT data_message = platform::RegisterWindowMessage(protocol::dali_data_message_name);
    int own_frames = 0;
    const platform::HWND window = platform::CreateWindow(
        [&](platform::HWND, platform::UINT msg, platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
            if (msg == data_message) ++own_frames;
            return 0;
        });
    const auto opened = open_port(201, 3, 14, window);
    ASSERT_EQ(opened.result, 201);
    EXPECT_EQ(open_port(201, 3, 14, window).result, 201);  // already a client

    const auto t0 = steady_clock::now();
    // Nothing answers on the virtual bus, so -4 comes back only after the server has waited. Had
    // the transaction itself run out after its 2000 ms, send_frame would have returned INT32_MIN.
    EXPECT_EQ(send_frame(3, 201, 2, 0x1234), -4);
    const auto took = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    EXPECT_GE(took, 1750);
    EXPECT_LT(took, 2600);
    EXPECT_EQ(send_frame(3, 999, 2, 0x1234), -4);  // not a client: at once

    // The client prints frame type and data, 0x1234 being 4660. The server window instead gets the
    // port and one number with the type above bit 24: 2 * 16777216 + 4660 = 33559092.
    EXPECT_EQ(expect_line(other, "data"), "data 2 4660");
    EXPECT_EQ(expect_line(server, "event"), "event 3 1");
    EXPECT_EQ(expect_line(server, "event"), "event 3 2");
    EXPECT_EQ(expect_line(server, "frame"), "frame 3 " + std::to_string((2 << 24) | 0x1234));
    // The counter grows when the window's handler runs, so queued messages are dispatched before
    // it is checked; the sender must not get its own frame back.
    platform::MSG msg;
    while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
    EXPECT_EQ(own_frames, 0);

    EXPECT_EQ(close_port(3, 999), -4);
    // Closing returns 0 while another client keeps the port open and 1 for the last one. The
    // events follow suit: 4 for this close, 8 when the other client leaves.
    EXPECT_EQ(close_port(3, 201), 0);
    EXPECT_EQ(expect_line(server, "event"), "event 3 4");
    EXPECT_EQ(expect_line(other, "close", 8000), "close 1");
    EXPECT_EQ(expect_line(server, "event"), "event 3 8");
    EXPECT_EQ(expect_line(server, "idle"), "idle 0 0");
    // The handler holds references to locals of this test, so the window goes before they do.
    platform::DestroyWindow(window);
}

TEST_F(ServerCore, AClosedClientGetsNoMoreFrames)
{
    start_server();
    // This client closes after 300 ms but keeps its window for another 3 seconds, long enough to
    // cover the send of 201 below.
    const int other = start("server_test_client", {"3", "202", "14", "300", "3000"});
    ASSERT_EQ(read_line(other, 5000), "open 0 202");
    ASSERT_EQ(open_port(201, 3, 14, 0).result, 201);
    EXPECT_EQ(expect_line(other, "close"), "close 0");  // the port stays open for 201
    // 202 has left the client list: its sends are refused at once, and the
    // frames of the port no longer reach its window.
    const auto t0 = steady_clock::now();
    EXPECT_EQ(send_frame(3, 202, 2, 0x1111), -4);
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1000));
    EXPECT_EQ(send_frame(3, 201, 2, 0x1234), -4);  // no answer on a virtual bus
    // The loop ends at "end", or at an empty line when the pipe closes or stays silent; whatever
    // comes before that is a frame the closed client should not have received.
    for (std::string line; !(line = read_line(other, 5000)).empty() && line != "end";)
        ADD_FAILURE() << "after its close the client got " << line;
    EXPECT_EQ(close_port(3, 201), 1);
}

TEST_F(ServerCore, VirtualPortAboveSevenIsRefused)
{
    start_server();
    // Port 7 is the highest virtual port. A successful open returns the client's own handle, here
    // 5.
    EXPECT_EQ(open_port(5, 8, 14, 0).result, -1);
    EXPECT_EQ(open_port(5, 7, 14, 0).result, 5);
    // Resolve only on an open port: its kind, no forwarding.
    const auto resolved = open_port(6, 7, 0, 0);
    EXPECT_EQ(resolved.type, 14);
    EXPECT_EQ(resolved.result, 1);
    EXPECT_EQ(open_port(6, 2, 13, 0).result, -1);  // a kind without a class
}

TEST_F(ServerCore, SecondServerSeesTheFirstAndExits)
{
    start_server();
    pid_t second = 0;
    const int fd = start("server_test_host", {}, &second);
    // The host prints "ready" before its message loop notices that the server thread has ended, so
    // both lines appear, followed by exit code 3.
    EXPECT_EQ(read_line(fd, 5000), "ready");
    EXPECT_EQ(read_line(fd, 5000), "another server runs");
    EXPECT_EQ(platform::wait_process(second, 5000), 3);
    EXPECT_EQ(server_version(), 472);
}

TEST_F(ServerCore, ClientKilledInsideATransactionLeavesTheServerServing)
{
    start_server();
    const pid_t child = fork();
    if (child == 0) {
        ipc_message m;
        m.set_header(12, static_cast<ipc_command>(5));
        server_transact(m, 60000);  // holds the client mutex until killed
        // The child is a copy of the test process, so it must not return into the test framework
        // or run its exit handlers.
        _exit(0);
    }
    // The pause lets the child get into its transaction, whose 60 second time-out cannot end
    // before the kill. Waiting for the child then ensures it is really dead when the version is
    // asked for.
    std::this_thread::sleep_for(milliseconds(200));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(server_version(), 472);
}

TEST_F(ServerCore, StopEndsEveryDeviceThread)
{
    pid_t pid = 0;
    const int server = start_server({}, &pid);
    for (uint32_t port : {1u, 2u, 3u}) ASSERT_EQ(open_port(int32_t(10 + port), port, 14, 0).result, int32_t(10 + port));
    kill(pid, SIGTERM);
    // The wait is much longer than the 3000 ms allowed below, so a slow stop shows up as a
    // measured time rather than as a missing line.
    const std::string line = expect_line(server, "stopped", 15000);
    ASSERT_FALSE(line.empty());
    int ms = 0, left = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "stopped %d %d", &ms, &left), 2);
    EXPECT_EQ(left, 0);
    EXPECT_LT(ms, 3000);
    // Exit code 0 shows that the host left its loop and returned from main, rather than being
    // ended by the signal.
    EXPECT_EQ(platform::wait_process(pid, 5000), 0);
}
