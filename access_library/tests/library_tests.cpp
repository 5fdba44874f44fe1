/*
 * Drives the built library from outside, against a server process that the library itself starts.
 * Some tests load it here through dlopen, others run it inside a helper program so that a second
 * process or a separate lifetime is involved. The link between all of them is the environment: the
 * fixture sets a namespace and private folders first, child processes inherit them, and the
 * helpers that look for a server use the same namespace. A test ends only when its server has
 * gone, so the order of set-up, calls and teardown matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <csignal>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "access_library/include/ostrevan.h"
#include "common/ipc/ipc_channel.h"
#include "platform/registry/registry.h"
#include "server/transports/network/tests/fake_gateway.h"
#include "server/transports/serial/tests/pty_peer.h"
#include "server/transports/serial/tests/scripted_interfaces.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"
#include "server/core/tests/test_client.h"

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Both constants are built before main, in the order they are defined, so library must stay below
// bin_folder.
const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";
const fs::path library = bin_folder / "libOstrevan.so";

bool server_runs()
{
    ipc::ipc_channel channel;
    // An open channel alone proves nothing, because a client that still holds it can keep it in
    // existence after its server was killed. The owner has to be alive as well.
    return channel.open(false, 4096, ipc::channel_base_name(protocol::server_channel_prefix, 0)) == ipc::open_ok &&
           channel.owner_alive_at_open();
}

// The bus servers of this test's object namespace.
std::vector<pid_t> server_pids()
{
    // Finds servers by scanning /proc for processes that run the Braxmoor program and carry this
    // test's namespace in their environment.
    std::vector<pid_t> out;
    // SetUp must have run before this, since getenv gives null for an unset variable and that
    // cannot be appended to a string.
    const std::string wanted = std::string("TAVRISH_NAMESPACE=") + std::getenv("TAVRISH_NAMESPACE");
    std::error_code ec;
    // The exe links in /proc hold resolved paths, so the path to compare with is resolved too.
    const fs::path program = fs::canonical(bin_folder / "Braxmoor", ec);
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Process folders have purely numeric names; entries such as "self" or "meminfo" are
        // skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A link that cannot be read gives an empty path and sets ec. Testing ec as well keeps
        // that from matching when the program path is also empty.
        if (fs::read_symlink(entry.path() / "exe", ec) != program || ec) continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        // Entries in environ end with a NUL byte, and the whole entry is compared, so a namespace
        // that merely begins with the same text does not match.
        for (std::string var; std::getline(in, var, '\0');)
            if (var == wanted) out.push_back(pid_t(std::stol(name)));
    }
    return out;
}

// Each test gets its own object namespace and per-user folders, so the
// server the library starts is the test's own.
class Library : public ::testing::Test {
protected:
    // Everything here has to happen before the library is loaded or a client is started, because
    // both take the variables from this process.
    void SetUp() override
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process number and the test name together keep test programs that run side by side
        // out of each other's folders and namespaces.
        home_ = fs::temp_directory_path() / ("library_tests_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(home_);
        fs::create_directories(home_);
        setenv("TAVRISH_NAMESPACE", ("library_" + std::to_string(getpid()) + "_" + name).c_str(), 1);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(v, (home_ / v).c_str(), 1);
        // Lets a Qt program start on a machine without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override
    {
        // Let the server end by itself: a short idle period and one open/close.
        if (server_runs()) run({"idle", "1100"});
        // Waits up to 10 seconds (100 times 100 ms), far longer than the 1100 ms idle period just
        // set.
        for (int i = 0; i < 100 && server_runs(); ++i) std::this_thread::sleep_for(milliseconds(100));
        EXPECT_FALSE(server_runs()) << "the server did not end by itself";
        // The folders go last, after the wait, so that they are not pulled away under a server
        // that is still ending.
        fs::remove_all(home_);
    }

    // Runs the client program to its end and returns its output.
    std::string run(const std::vector<std::string>& args)
    {
        // The client expects the library path as its first argument and the mode after it.
        std::vector<std::string> all{library.string()};
        all.insert(all.end(), args.begin(), args.end());
        int fd = -1;
        const pid_t pid = server_test::start_helper("ostrevan_test_client", all, &fd);
        std::string out, line;
        // The first empty line ends the loop, whether or not output came before it. Each line gets
        // its newline back, so callers compare against the text as printed.
        while (!(line = server_test::read_line(fd, 15000)).empty() || out.empty()) {
            if (line.empty()) break;
            out += line + "\n";
        }
        close(fd);
        platform::wait_process(pid, 15000);
        return out;
    }

    fs::path home_;
};

}  // namespace

// Shows that a call which opens no port already starts the server, and that the server outlives
// the client that started it.
TEST_F(Library, FirstCallStartsTheServerAndIdleExitEndsIt)
{
    ASSERT_FALSE(server_runs());
    EXPECT_EQ(run({"version"}), "version 42 421 472\n");
    EXPECT_TRUE(server_runs());
    // The idle period a client set: the server ends about that long after
    // its last port closed.
    const auto t0 = steady_clock::now();
    // This expects that setting the property gives 0, the first open gives handle 1 and closing it
    // gives 1.
    EXPECT_EQ(run({"idle", "1500"}), "property 0\nopen 1\nclose 1\n");
    while (server_runs() && steady_clock::now() - t0 < seconds(10)) std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(server_runs());
    // The clock started before the client did, so the measured time includes the client's own run.
    // The bound lies 100 ms under the 1500 ms period to allow for timer tolerance.
    EXPECT_GE(steady_clock::now() - t0, milliseconds(1400));
}

// Uses two client processes on port 1: one listens with a callback while the other sends.
TEST_F(Library, FramesOfOneClientReachTheOthersCallback)
{
    int fd = -1;
    const pid_t listener = server_test::start_helper("ostrevan_test_client", {library.string(), "listen", "1", "5000"}, &fd);
    // Waiting for this line makes sure that the listener's port is open before the frame is sent;
    // otherwise the frame could pass unseen.
    const std::string opened = server_test::read_line(fd, 15000);
    ASSERT_EQ(opened.rfind("open ", 0), 0u) << opened;
    ASSERT_GT(std::stoi(opened.substr(5)), 0);
    // RECALL MAX LEVEL to short address 9: 0x1305, no answer on a virtual bus.
    const std::string sent = run({"send", "1", "5", "9"});
    int handle = 0, result = 0, ms = 0, closed = 0;
    // All four numbers must be found, so a missing line fails here and not in the checks below.
    ASSERT_EQ(std::sscanf(sent.c_str(), "open %d\nsend %d %d\nclose %d", &handle, &result, &ms, &closed), 4) << sent;
    EXPECT_EQ(result, -4);
    // The send blocks until it gives up on an answer. The window checks that it really waited, and
    // that it did not wait much longer.
    EXPECT_GE(ms, 1700);
    EXPECT_LT(ms, 2600);
    EXPECT_EQ(closed, 0);
    // 4869 is 0x1305: address 9 becomes the byte 9 * 2 + 1 = 0x13, followed by command 5. The 77
    // is the user value the listener passed when it opened the port.
    EXPECT_EQ(server_test::read_line(fd, 5000), "callback 2 4869 77");
    // The listener closes only after its 5000 ms are over, hence the longer time limit.
    EXPECT_EQ(server_test::read_line(fd, 8000), "close 1");
    close(fd);
    platform::wait_process(listener, 5000);
}

TEST_F(Library, PortListArgumentsAndUnknownHandles)
{
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // decltype only reads the type from the header and never uses the function, so this program
    // needs no link to the library.
    auto enum_ports = reinterpret_cast<decltype(&EnumPorts)>(dlsym(lib, "EnumPorts"));
    auto open = reinterpret_cast<decltype(&OpenPort)>(dlsym(lib, "OpenPort"));
    auto close_port = reinterpret_cast<decltype(&ClosePort)>(dlsym(lib, "ClosePort"));
    auto send = reinterpret_cast<decltype(&SendDALIData)>(dlsym(lib, "SendDALIData"));
    auto features = reinterpret_cast<decltype(&GetDeviceFeatures)>(dlsym(lib, "GetDeviceFeatures"));
    ASSERT_TRUE(enum_ports && open && close_port && send && features);
    uint32_t length = 16;
    uint8_t buffer[16];
    EXPECT_EQ(enum_ports(nullptr, &length), -12);
    EXPECT_EQ(enum_ports(buffer, nullptr), -12);

    uint32_t port = 2, setup = 14;
    const int32_t handle = open(&port, &setup, 0);
    ASSERT_GT(handle, 0);
    // The length goes in as the space available and comes back as the space needed, here 4 bytes
    // for the one open port.
    length = 0;
    EXPECT_EQ(enum_ports(buffer, &length), -11);  // the open port is listed
    EXPECT_EQ(length, 4u);
    // The failed call has overwritten length, so it is set again before the next one.
    length = sizeof buffer;
    EXPECT_EQ(enum_ports(buffer, &length), 0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(buffer[0], 2);

    // Resolve only: a handle without a connection.
    uint32_t query_port = 2, query = 0;
    // With 0 as the setup value the call fills in the 14 that the port was opened with.
    const int32_t query_handle = open(&query_port, &query, 0);
    EXPECT_GT(query_handle, 0);
    EXPECT_EQ(query, 14u);
    // The number is positive like a real handle, but there is nothing behind it to close.
    EXPECT_EQ(close_port(query_handle), -4);

    std::vector<uint8_t> block(4095);
    EXPECT_EQ(features(handle, block.data(), 4095), -4);
    EXPECT_EQ(send(987654, 2, 0, 0, 0), -4);
    EXPECT_EQ(close_port(handle), 1);
    // A handle is used up by its first close; the second finds it unknown.
    EXPECT_EQ(close_port(handle), -4);
    dlclose(lib);
}

TEST_F(Library, OnlyTheFourteenFunctionsAreExported)
{
    const std::string listing = [&] {
        fs::path out = home_ / "symbols.txt";
        const std::string cmd = "nm -D --defined-only " + library.string() + " > " + out.string();
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::vector<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const auto sp = line.rfind(' ');
        // nm prints a 16-digit address, a blank and then the kind letter, which puts the letter at
        // index 17. Shorter lines count as having no kind.
        const char kind = line.size() > 17 ? line[17] : ' ';
        // Code, data, zeroed data and weak symbols all count, so a stray C++ template instance
        // that becomes visible also fails the test.
        if (kind == 'T' || kind == 'D' || kind == 'B' || kind == 'W') names.push_back(line.substr(sp + 1));
    }
    // Sorted by byte value, with capitals before small letters; the expected list has to be kept
    // in that order.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected{"ClosePort", "EnumPorts", "GetDLLVersion", "GetDeviceFeatures",
                                            "GetInterfaceName", "OpenPort", "OpenPortCB", "SelectInterface",
                                            "SendBusData", "SendDALIData", "SendGenericData", "SetDeviceFeatures",
                                            "SetServerProperty", "get_iot_cloud_token"};
    EXPECT_EQ(names, expected) << listing;
}

TEST_F(Library, PythonCallerThroughTheCInterface)
{
    const fs::path script = fs::path(OSTREVAN_TEST_SOURCE_DIR) / "ctypes_client.py";
#ifdef OSTREVAN_SANITIZER_RUNTIME
    // The Python interpreter is not built with the sanitizer, so its runtime has to be loaded
    // ahead of the library. Going through env limits the variable to this child.
    auto python = platform::spawn_process(
        "/usr/bin/env", {"LD_PRELOAD=" OSTREVAN_SANITIZER_RUNTIME, "/usr/bin/python3", script.string(), library.string()});
#else
    auto python = platform::spawn_process("/usr/bin/python3", {script.string(), library.string()});
#endif
    ASSERT_TRUE(python);
    // The script does its own checks and reports them through its exit status alone.
    EXPECT_EQ(platform::wait_process(*python, 30000), 0);
}

TEST_F(Library, GatewayPortOpensByItsRegistryEntryAndAnswers)
{
    // The gateway speaks Modbus/TCP on its standard port. Binding it needs root (or a lowered
    // net.ipv4.ip_unprivileged_port_start); the tests that use it take turns through a CTest lock.
    test_peer::fake_gateway gateway(502);
    ASSERT_EQ(gateway.port(), 502) << "port 502 on 127.0.0.1 could not be bound: run the tests as root";
    // Each line request gets the answer 0x55, whatever frame it carries.
    gateway.set_dali_line([](const uint8_t*, uint8_t) { return test_peer::answer_block(2, 0x55); });
    {
        platform::HKEY key = nullptr;
        // The key is named after the port number in hexadecimal, matching 0x2000000 below, and
        // must exist before the port is opened.
        ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, L"Software\\Tavrish\\Braxmoor\\2000000", 0,
                                            nullptr, 0, platform::KEY_WRITE, nullptr, &key, nullptr),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(platform::reg_set_string(key, L"IP-Address", L"127.0.0.1"), platform::ERROR_SUCCESS);
        platform::RegCloseKey(key);
    }
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto open = reinterpret_cast<decltype(&OpenPort)>(dlsym(lib, "OpenPort"));
    auto send = reinterpret_cast<decltype(&SendBusData)>(dlsym(lib, "SendBusData"));
    auto close_port = reinterpret_cast<decltype(&ClosePort)>(dlsym(lib, "ClosePort"));
    uint32_t port = 0x2000000;
    const int32_t handle = open(&port, nullptr, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(send(handle, 0x90, 0, 4, 5, 0, 0), 0x55);  // QUERY STATUS of short address 5
    // Confirms that the request did reach the gateway.
    EXPECT_TRUE(gateway.wait_requests(1));
    EXPECT_EQ(close_port(handle), 1);
    dlclose(lib);
}

TEST_F(Library, ComPortOnAPtyIsDetectedAndAnswers)
{
    serial_test::pty_peer pty(211);  // COM211 is this pty, in the registry the server reads
    serial_test::serial_dali_peer sdi(pty, serial_test::serial_kind::sdi);
    // Address 5 gives the byte 5 * 2 + 1 = 0x0B and the command is 0x90, so the frame is 0x0B90.
    sdi.answers[0x0B90] = 0x42;  // QUERY STATUS of short address 5
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto open = reinterpret_cast<decltype(&OpenPort)>(dlsym(lib, "OpenPort"));
    auto send = reinterpret_cast<decltype(&SendBusData)>(dlsym(lib, "SendBusData"));
    auto close_port = reinterpret_cast<decltype(&ClosePort)>(dlsym(lib, "ClosePort"));
    // The setup value works both ways: 1 goes in to ask for detection, and the kind that was found
    // comes back.
    uint32_t port = 211, setup = 1;  // detect the interface
    const int32_t handle = open(&port, &setup, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(setup, 8u);  // a serial interface
    EXPECT_EQ(send(handle, 0x90, 0, 4, 5, 0, 0), 0x42);
    EXPECT_EQ(close_port(handle), 1);
    dlclose(lib);
}

TEST_F(Library, PortOpensAgainAfterTheServerWasKilledWhileAClientHeldIt)
{
    int out = -1, in = -1;
    const pid_t holder = server_test::start_helper("ostrevan_test_client", {library.string(), "hold", "2"}, &out, &in);
    ASSERT_GT(holder, 0);
    // An ASSERT inside a lambda leaves only the lambda, so after a failed write the test goes on
    // to its next read.
    auto command = [&](const char* line) { ASSERT_EQ(write(in, line, std::strlen(line)), ssize_t(std::strlen(line))); };
    // A line with the wrong prefix gives INT32_MIN, which fails the "greater than 0" checks.
    auto number_after = [](const std::string& line, const std::string& prefix) {
        return line.rfind(prefix, 0) == 0 ? std::stoi(line.substr(prefix.size())) : INT32_MIN;
    };
    const std::string opened = server_test::read_line(out, 15000);
    ASSERT_GT(number_after(opened, "open "), 0) << opened;

    const auto servers = server_pids();
    // Exactly one match is required, so that the kill below hits the server this holder uses.
    ASSERT_EQ(servers.size(), 1u);
    // SIGKILL leaves the server no chance to close its channels or tell its clients.
    kill(servers.front(), SIGKILL);
    for (int i = 0; i < 100 && server_runs(); ++i) std::this_thread::sleep_for(milliseconds(20));
    ASSERT_FALSE(server_runs());

    // The holder's send finds its server gone.
    command("send\n");
    int result = 0, ms = 0;
    ASSERT_EQ(std::sscanf(server_test::read_line(out, 5000).c_str(), "send %d %d", &result, &ms), 2);
    EXPECT_EQ(result, -4);
    // The holder must notice the dead server and not sit out the full wait of an unanswered send,
    // which takes at least 1700 ms in the listener test.
    EXPECT_LT(ms, 1500);

    // Another process starts a new server, whose device thread must own the
    // port's channel although the holder still has it open.
    const std::string other = run({"openclose", "2"});
    int other_handle = 0, other_close = 0;
    ASSERT_EQ(std::sscanf(other.c_str(), "open %d\nclose %d", &other_handle, &other_close), 2) << other;
    EXPECT_GT(other_handle, 0);
    EXPECT_EQ(other_close, 1);
    // The new open must have led to one server, not to several.
    EXPECT_EQ(server_pids().size(), 1u);

    // The holder opens the port again without having closed its old handle.
    command("reopen\n");
    const std::string reopened = server_test::read_line(out, 15000);
    EXPECT_GT(number_after(reopened, "open "), 0) << reopened;
    command("close\n");
    // The client closes its handles in the order it opened them, so the stale one is reported
    // first.
    EXPECT_EQ(server_test::read_line(out, 8000), "close -4") << "the old handle belonged to the killed server";
    EXPECT_EQ(server_test::read_line(out, 8000), "close 1");
    close(in);
    close(out);
    EXPECT_EQ(platform::wait_process(holder, 5000), 0);
}

TEST_F(Library, AnOpenTheServerAnswersWithZeroOrLessGivesNoHandle)
{
    // A stand-in server whose device thread came too late: it answers the
    // open with 0 although the port's device channel is there.
    ipc::ipc_channel server, device;
    // Owning the server's channel makes the library talk to this test instead of starting a real
    // server.
    ASSERT_EQ(server.open(true, 4096, ipc::channel_base_name(protocol::server_channel_prefix, 0)), ipc::open_ok);
    ASSERT_EQ(device.open(true, 4096, ipc::channel_base_name(protocol::device_channel_prefix, 5)), ipc::open_ok);
    std::atomic<int32_t> answer{0};
    std::atomic<bool> stop{false};
    // The short receive time lets the loop look at stop regularly. Messages other than an open are
    // left unanswered.
    std::thread serving([&] {
        protocol::ipc_message block;
        while (!stop) {
            if (!server.receive(block, 50)) continue;
            if (block.command() != uint16_t(protocol::ipc_command::open_port)) continue;
            block.put<int32_t>(12, 14);
            // The number at offset 24 is the result that OpenPort is expected to hand on
            // unchanged.
            block.put<int32_t>(24, answer);
            server.transact(block, 1000);
        }
    });
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto open = reinterpret_cast<decltype(&OpenPort)>(dlsym(lib, "OpenPort"));
    for (int32_t result : {0, -1, -9}) {
        answer = result;
        uint32_t port = 5, setup = 14;
        EXPECT_EQ(open(&port, &setup, 0), result);
        EXPECT_EQ(setup, 14u) << "nothing is reported back";
    }
    dlclose(lib);
    // The thread uses the channels and both atomics by reference, so it has to be joined before
    // they go out of scope.
    stop = true;
    serving.join();
}
