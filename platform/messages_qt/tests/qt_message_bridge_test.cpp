// Window messages dispatched by a running Qt event loop.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <thread>

#include "platform/messages/tests/test_protocol.h"
#include "platform/messages_qt/qt_message_bridge.h"

using namespace platform;
using test_protocol::child;

namespace {

// Holds argc and argv as members because QCoreApplication refers to them for its whole life. SetUp
// passes the test's name to isolate().
class QtBridge : public ::testing::Test {
protected:
    void SetUp() override { test_protocol::isolate(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    int argc = 1;
    char name[16] = "bridge_test";
    char* argv[2] = {name, nullptr};
};

// Three sources compete for one window: a flood from a child process, a blocking send from another
// thread and a 10 ms timer. All must be handled on the Qt thread while exec() runs.
TEST_F(QtBridge, MessagesFromProcessesThreadsAndTimersRunInsideExec) {
    QCoreApplication app(argc, argv);
    ASSERT_TRUE(attach_qt_message_bridge());
    const uint32_t qt_thread = GetCurrentThreadId();
    // Far more than the pump's slice of 512: queued all at once, these would take 40 drains, so
    // the pump has to ask for its own continuation.
    constexpr uint64_t flood_count = 20000;
    uint64_t flooded = 0;
    int ticks = 0;
    bool wrong_thread = false;
    std::atomic<LRESULT> sent_reply{0};
    bool in_exec = false;

    auto maybe_done = [&] {
        if (flooded == flood_count && ticks >= 3 && sent_reply.load() == 84) QCoreApplication::quit();
    };
    HWND window = CreateWindow([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        // Also catches messages dispatched on the right thread but before the loop has started.
        if (GetCurrentThreadId() != qt_thread || !in_exec) wrong_thread = true;
        LRESULT r = 0;
        if (m == test_protocol::flood) ++flooded;
        if (m == WM_TIMER && w == 7) ++ticks;
        if (m == WM_USER + 1) r = static_cast<LRESULT>(w * 2);
        maybe_done();
        return r;
    });
    ASSERT_NE(window, 0u);
    ASSERT_EQ(SetTimer(window, 7, 10), 7u);
    child flood = child::start("messages_test_helper", {"flood", std::to_string(window), std::to_string(flood_count), "1"});
    // SendMessage waits for the window procedure's result, here 42 * 2 = 84, so it needs a thread
    // other than the one about to enter exec().
    std::thread sender([&] { sent_reply = SendMessage(window, WM_USER + 1, 42, 0); });
    // The reply arrives on the worker; the loop needs one more look to see it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, maybe_done);
    poll.start(20);
    bool timed_out = false;
    // Turns a lost wakeup into a failure with counters instead of a hang.
    QTimer::singleShot(20000, [&] {
        timed_out = true;
        QCoreApplication::quit();
    });
    in_exec = true;
    app.exec();
    in_exec = false;
    sender.join();
    EXPECT_FALSE(timed_out) << "flooded " << flooded << ", ticks " << ticks << ", reply " << sent_reply.load();
    EXPECT_EQ(flooded, flood_count);
    // A lower bound, as the timer goes on ticking until the flood and the reply are done.
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(sent_reply.load(), 84);
    EXPECT_FALSE(wrong_thread);
    EXPECT_EQ(flood.wait(), 0);
    KillTimer(window, 7);
    DestroyWindow(window);
    detach_qt_message_bridge();
}

TEST_F(QtBridge, QuitEndsTheLoopAndThreadMessagesReachTheHandler) {
    QCoreApplication app(argc, argv);
    std::vector<UINT> thread_messages;
    ASSERT_TRUE(attach_qt_message_bridge([&](const MSG& m) { thread_messages.push_back(m.message); }));
    const uint32_t qt_thread = GetCurrentThreadId();
    HWND window = CreateWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER + 5) PostQuitMessage(3);
        return 0;
    });
    // Posted before the loop runs, from another thread.
    std::thread([&] {
        // The thread message is posted ahead of the one that quits, and join() ensures that both
        // are queued before exec() starts.
        PostThreadMessage(qt_thread, WM_APP + 9, 0, 0);
        PostMessage(window, WM_USER + 5, 0, 0);
    }).join();
    // 99 tells a timeout apart from the expected exit code 3, which travels from PostQuitMessage
    // through WM_QUIT to exec().
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(app.exec(), 3);
    EXPECT_EQ(thread_messages, std::vector<UINT>{WM_APP + 9});
    // No explicit detach here: destroying the application runs the post routine that attaching
    // registered.
    DestroyWindow(window);
}

}  // namespace
