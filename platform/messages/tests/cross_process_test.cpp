// Registered numbers and posting between processes, with a helper process on
// the other end.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/message_wire.h"
#include "platform/messages/tests/test_protocol.h"
#include "platform/messages/window_messages.h"

using namespace platform;
using namespace std::chrono_literals;
using test_protocol::child;
using test_protocol::pump_until;

namespace {

// Checks registered numbers and posting across a process boundary, with a helper program as the
// other end or with raw datagrams written to this process's own socket. Window procedures record
// what arrives in variables of the test, and pump_until lets messages in until a condition holds
// or time runs out. The echo and idle helpers get the test's window handle as an argument and
// answer with a hello message carrying their own window. A test must therefore wait for that hello
// before it posts to such a helper.
constexpr const char* helper = "messages_test_helper";

class CrossProcess : public ::testing::Test {
protected:
    void SetUp() override { test_protocol::isolate(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
};

// Reading stops at the first token that is not a number, so broken output gives a shorter vector;
// the caller checks the size before it indexes.
std::vector<UINT> numbers_of(child& c) {
    std::vector<UINT> out;
    std::istringstream in(c.read_all());
    UINT n;
    while (in >> n) out.push_back(n);
    return out;
}

TEST_F(CrossProcess, RegisteredNumbersAgreeBetweenProcesses) {
    const std::string data = "DALI_DATA_QX-{710C388E-A776-4996-87EB-FC87513107D5}";
    const std::string notification = "DALI_NOTIFICATION-{610C388E-A776-4996-87EB-FC87513107D6}";
    UINT a = RegisterWindowMessage(data);
    // The wide form is turned into UTF-8 and then takes the narrow path, so it must give the
    // number the helper gets for the narrow spelling.
    UINT b = RegisterWindowMessage(std::wstring_view(L"DALI_NOTIFICATION-{610C388E-A776-4996-87EB-FC87513107D6}"));
    EXPECT_GE(a, registered_message_first);
    EXPECT_NE(a, b);
    // ASCII letters are folded to lower case before the name is hashed, so case makes no
    // difference to the number.
    EXPECT_EQ(RegisterWindowMessage("dali_data_qx-{710c388e-a776-4996-87eb-fc87513107d5}"), a);
    EXPECT_EQ(RegisterWindowMessage(std::u16string_view(u"DALI_DATA_QX-{710C388E-A776-4996-87EB-FC87513107D5}")), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    // 255 is the longest name because an entry stores its length in one byte, and length 0 marks a
    // free entry, which is why the empty name is refused too.
    EXPECT_EQ(RegisterWindowMessage(std::string(256, 'x')), 0u);
    EXPECT_NE(RegisterWindowMessage(std::string(255, 'x')), 0u);

    // The helper registers one name we know and one we do not know yet.
    child c = child::start(helper, {"register", data, "TaskbarCreated", notification}, true);
    auto theirs = numbers_of(c);
    EXPECT_EQ(c.wait(), 0);
    ASSERT_EQ(theirs.size(), 3u);
    EXPECT_EQ(theirs[0], a);
    EXPECT_EQ(theirs[2], b);
    // Here the helper registered first, so this process has to find the number in the shared table
    // and not among the names it remembers itself.
    UINT taskbar = RegisterWindowMessage("TASKBARCREATED");
    EXPECT_EQ(theirs[1], taskbar);
    EXPECT_NE(taskbar, a);
    EXPECT_NE(taskbar, b);
}

// Collects what the echo helper sends back.
struct echo_peer {
    // Stays 0 until hello arrives, which makes it the sign that the helper is ready.
    HWND helper_window = 0;
    uint32_t helper_thread = 0;
    std::vector<MSG> echoed;
    HWND window = 0;
    child process;

    echo_peer() {
        // The procedure captures this, so the object has to stay at one address while the window
        // exists.
        window = CreateWindow([this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == test_protocol::hello) {
                helper_window = static_cast<HWND>(w);
                helper_thread = static_cast<uint32_t>(l);
            } else {
                MSG msg;
                // Only these three fields are filled in; the rest of the MSG says nothing about
                // the echoed message.
                msg.message = m, msg.wParam = w, msg.lParam = l;
                echoed.push_back(msg);
            }
            return 0;
        });
        // The window must exist by now, since its handle goes on the helper's command line as the
        // place to reply to.
        process = child::start(helper, {"echo", std::to_string(window)});
    }
    // Destroying the window first keeps the procedure from running on members that are already
    // gone.
    ~echo_peer() { DestroyWindow(window); }
};

TEST_F(CrossProcess, PostsArriveIntactBothWays) {
    echo_peer peer;
    ASSERT_TRUE(pump_until([&] { return peer.helper_window != 0; }));
    EXPECT_TRUE(IsWindow(peer.helper_window));
    uint32_t pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(peer.helper_window, &pid), peer.helper_thread);
    EXPECT_EQ(pid, static_cast<uint32_t>(peer.process.pid));

    // The extreme values show that all 64 bits and the sign survive the trip; a cut to 32 bits
    // would change several of them.
    const std::vector<std::pair<WPARAM, LPARAM>> values = {
        {0, 0}, {~0ull, -1}, {0x8000000000000000ull, INT64_MIN}, {0x0123456789ABCDEFull, INT64_MAX}, {1, -2}};
    UINT registered = RegisterWindowMessage("TAVRISH_DALI_EX_DATA-{FCFD6DF9-A165-4BED-97EA-10130C07B168}");
    for (auto [w, l] : values) ASSERT_TRUE(PostMessage(peer.helper_window, registered, w, l));
    // The helper sees no window on this message and posts it back as thread_echo, with the message
    // number in wParam and 77 in lParam. The original wParam is not returned.
    ASSERT_TRUE(PostThreadMessage(peer.helper_thread, WM_APP + 50, 0, 77));
    // Five window messages and one thread message make six echoes.
    ASSERT_TRUE(pump_until([&] { return peer.echoed.size() == values.size() + 1; }));
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(peer.echoed[i].message, registered);
        EXPECT_EQ(peer.echoed[i].wParam, values[i].first);
        EXPECT_EQ(peer.echoed[i].lParam, values[i].second);
    }
    EXPECT_EQ(peer.echoed.back().message, test_protocol::thread_echo);
    EXPECT_EQ(peer.echoed.back().wParam, WM_APP + 50);
    EXPECT_EQ(peer.echoed.back().lParam, 77);

    // The helper's procedure sets its stop flag instead of echoing this, so its loop ends and it
    // exits with 0.
    ASSERT_TRUE(PostMessage(peer.helper_window, test_protocol::quit_request, 0, 0));
    EXPECT_EQ(peer.process.wait(), 0);
    // Its windows went with it.
    EXPECT_FALSE(IsWindow(peer.helper_window));
    EXPECT_FALSE(PostMessage(peer.helper_window, WM_USER, 0, 0));
}

TEST_F(CrossProcess, PostToKilledProcessFailsQuickly) {
    HWND helper_window = 0;
    HWND window = CreateWindow([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == test_protocol::hello) helper_window = static_cast<HWND>(w);
        return 0;
    });
    child c = child::start(helper, {"idle", std::to_string(window)});
    ASSERT_TRUE(pump_until([&] { return helper_window != 0; }));
    // The idle helper never runs a message loop, so success here means the message was accepted,
    // not that it was handled.
    EXPECT_TRUE(PostMessage(helper_window, WM_USER, 1, 2));
    ::kill(c.pid, SIGKILL);
    // A killed process keeps its /proc entry as a zombie until it is waited for, so the wait comes
    // before the checks on a dead process.
    c.wait();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(PostMessage(helper_window, WM_USER, 1, 2));
    // The limit lies well below the wait a full receiver causes, so the failure has to come from
    // noticing that the process is gone.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 50ms);
    EXPECT_FALSE(IsWindow(helper_window));
    EXPECT_EQ(GetWindowThreadProcessId(helper_window), 0u);
    DestroyWindow(window);
}

TEST_F(CrossProcess, PostToStalledProcessGivesUpAfterShortWait) {
    HWND helper_window = 0;
    HWND window = CreateWindow([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == test_protocol::hello) helper_window = static_cast<HWND>(w);
        return 0;
    });
    child c = child::start(helper, {"idle", std::to_string(window)});
    ASSERT_TRUE(pump_until([&] { return helper_window != 0; }));
    ::kill(c.pid, SIGSTOP);  // its receiver stops reading; the socket fills
    bool failed = false;
    std::chrono::steady_clock::duration longest{};
    // Messages are held while the receiver is full, so the number of posts before a failure is not
    // fixed. The cap only keeps the loop from running forever.
    for (int i = 0; i < 1000000 && !failed; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        failed = !PostMessage(helper_window, WM_USER, i, 0);
        // Each post is timed alone, because nearly all the time of interest is in the one that
        // waits.
        longest = std::max(longest, std::chrono::steady_clock::now() - t0);
    }
    EXPECT_TRUE(failed) << "posts to a process that reads nothing never failed";
    // The lower bound shows that a post did wait for room before giving up, the upper one that the
    // wait is bounded.
    EXPECT_GE(longest, 100ms);
    EXPECT_LT(longest, 1s);
    ::kill(c.pid, SIGKILL);
    DestroyWindow(window);
}

TEST_F(CrossProcess, FloodFromSeveralProcessesKeepsOrderPerSender) {
    constexpr int senders = 3;
    constexpr uint64_t each = 40000;
    // Maps a sender's id to the sequence number expected next. A new id starts at 0, so losing a
    // sender's first message is noticed as well.
    std::map<uint64_t, uint64_t> next;
    uint64_t total = 0;
    bool intact = true;
    HWND window = CreateWindow([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != test_protocol::flood) return 0;
        // Sender 2's message number 5 arrives as w = 0x200000005 and l = -5.
        uint64_t id = w >> 32, seq = w & 0xFFFFFFFF;
        if (next[id] != seq || l != -static_cast<LPARAM>(seq)) intact = false;
        // Counting resumes from the number received, so one gap clears intact but does not disturb
        // the total.
        next[id] = seq + 1;
        ++total;
        return 0;
    });
    std::vector<child> floods;
    for (int s = 0; s < senders; ++s)
        floods.push_back(child::start(helper, {"flood", std::to_string(window), std::to_string(each), std::to_string(s)}));
    EXPECT_TRUE(pump_until([&] { return total == senders * each; }, 60s)) << total;
    // A helper exits with 1 when a post returns false, which tells a refused post from one lost on
    // the way.
    for (auto& f : floods) EXPECT_EQ(f.wait(), 0) << "a post failed";
    EXPECT_TRUE(intact);
    EXPECT_EQ(next.size(), size_t(senders));
    DestroyWindow(window);
}

TEST_F(CrossProcess, ReceiverDropsMalformedDatagrams) {
    std::vector<UINT> got;
    HWND window = CreateWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        got.push_back(m);
        return 0;
    });
    // This handle was valid once, so a well-formed datagram can name a window that no longer
    // exists.
    HWND gone = CreateWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    DestroyWindow(gone);
    sockaddr_un address;
    socklen_t length = wire::receiver_address(static_cast<uint32_t>(::getpid()),
                                              wire::process_start_time(static_cast<uint32_t>(::getpid())), &address);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A failed ASSERT in here leaves only the lambda; the test itself goes on.
    auto send_bytes = [&](const void* data, size_t size) {
        ASSERT_EQ(::sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&address), length), ssize_t(size));
    };
    auto good = [&](UINT message) {
        wire::posted_message m{};
        m.magic = wire::post_magic;
        m.kind = static_cast<uint32_t>(wire::target_kind::window);
        m.target = window;
        m.message = message;
        return m;
    };
    // Each copy starts out valid and is then spoiled: the magic, a kind outside 1 and 2 (twice), a
    // destroyed window, and a thread id with no queue.
    std::vector<wire::posted_message> bad(5, good(WM_USER + 1));
    bad[0].magic ^= 1;
    bad[1].kind = 0;
    bad[2].kind = 7;
    bad[3].target = gone;
    bad[4].kind = static_cast<uint32_t>(wire::target_kind::thread), bad[4].target = 0x7FFFFFF0;
    for (auto& m : bad) send_bytes(&m, sizeof m);
    unsigned char bytes[1001] = {};
    wire::posted_message prefix = good(WM_USER + 1);
    std::memcpy(bytes, &prefix, sizeof prefix);
    // A message is 40 bytes and a datagram holds a whole number of them. The sizes 0, 39, 41 and
    // 1001 (25 * 40 + 1) all break that, though the first 40 bytes form a valid message.
    for (size_t size : {size_t(0), sizeof prefix - 1, sizeof prefix + 1, sizeof bytes}) send_bytes(bytes, size);
    // Datagrams from one socket arrive in order, so once this one is delivered the bad ones before
    // it have been dealt with.
    const wire::posted_message last = good(WM_USER + 2);
    send_bytes(&last, sizeof last);
    ::close(fd);
    ASSERT_TRUE(pump_until([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<UINT>{WM_USER + 2});
    DestroyWindow(window);
}

TEST_F(CrossProcess, MessagesFromAnotherUserAreDropped) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to post as another user";
    std::vector<MSG> got;
    HWND window = CreateWindow([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        MSG msg;
        msg.message = m, msg.wParam = w, msg.lParam = l;
        got.push_back(msg);
        return 0;
    });
    sockaddr_un address;
    // The address is worked out before the fork, because getpid in the child would name the child
    // and not this receiver.
    socklen_t length = wire::receiver_address(static_cast<uint32_t>(::getpid()),
                                              wire::process_start_time(static_cast<uint32_t>(::getpid())), &address);
    auto datagram = [&](UINT message) {
        wire::posted_message m{};
        m.magic = wire::post_magic;
        m.kind = static_cast<uint32_t>(wire::target_kind::window);
        m.target = window;
        m.message = message;
        return m;
    };
    // The other user's process knows our address and a real window handle.
    const wire::posted_message foreign = datagram(WM_USER + 1);
    pid_t pid = ::fork();
    // The child makes only plain system calls and leaves by _exit, so no test code or exit
    // handlers of the parent run twice.
    if (pid == 0) {
        // The group has to change first; after setuid the process no longer has the right to
        // change it. Exit code 3 marks this step and 4 a failed send.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ssize_t n = ::sendto(fd, &foreign, sizeof foreign, 0, reinterpret_cast<sockaddr*>(&address), length);
        ::_exit(n == sizeof foreign ? 0 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Without this check a datagram that never left the child would look like one that was
    // dropped.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the datagram was not even sent";
    // The same datagram from our own user is taken, after the foreign one.
    const wire::posted_message own = datagram(WM_USER + 2);
    // The child has already exited, so its datagram was queued ahead of this one, and seeing this
    // one alone proves the other was discarded.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::sendto(fd, &own, sizeof own, 0, reinterpret_cast<sockaddr*>(&address), length), ssize_t(sizeof own));
    ::close(fd);
    ASSERT_TRUE(pump_until([&] { return !got.empty(); }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_USER + 2);
    DestroyWindow(window);
}

}  // namespace
