// Queues, windows, sending and timers within one process.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "platform/messages/tests/test_protocol.h"
#include "platform/messages/window_messages.h"

using namespace platform;
using namespace std::chrono_literals;
using test_protocol::pump_until;

namespace {

// Exercises window handles, posting, sending, quitting, timers and waiting between threads of one
// process. The test's thread pumps its own messages, while worker supplies a second thread with a
// window and a loop. A procedure runs on the thread that owns its window, so results for the
// test's own windows are plain variables and those written on a worker are atomics. A procedure
// given to a worker must call quit_on_request, since stop joins a thread whose loop ends only
// through that request.
class InProcess : public ::testing::Test {
protected:
    void SetUp() override { test_protocol::isolate(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
};

// A worker thread with a window and its own loop.
struct worker {
    std::atomic<HWND> hwnd{0};
    std::atomic<uint32_t> tid{0};
    std::thread thread;

    // The window is created inside the new thread because it belongs to the thread that creates
    // it.
    explicit worker(window_proc proc) {
        thread = std::thread([this, proc = std::move(proc)] {
            HWND h = CreateWindow(proc);
            // Stored before hwnd, since the constructor waits for hwnd alone; once that is
            // nonzero, tid is valid too.
            tid = GetCurrentThreadId();
            hwnd = h;
            MSG msg;
            while (GetMessage(&msg) > 0) DispatchMessage(&msg);
        });
        while (hwnd.load() == 0) std::this_thread::yield();
    }
    // The joinable test lets a test stop the worker early and the destructor call this again. Both
    // hwnd and tid keep their old values, so tests can still use them as dead targets.
    void stop() {
        if (thread.joinable()) {
            PostThreadMessage(tid, WM_NULL, 0, 0);  // wakes it; the quit below is taken after
            // The request is posted because PostQuitMessage acts on the thread that calls it, so
            // it has to run in the worker's procedure.
            PostMessage(hwnd, WM_USER + 999, 0, 0);
            thread.join();
        }
    }
    ~worker() { stop(); }
};

// Worker procs quit their loop on WM_USER + 999.
LRESULT quit_on_request(UINT message) {
    if (message == WM_USER + 999) PostQuitMessage(0);
    return 0;
}

TEST_F(InProcess, HandlesAreUniqueAndDeadOnesFail) {
    std::set<HWND> seen;
    for (int i = 0; i < 2000; ++i) {
        HWND h = CreateWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        ASSERT_NE(h, 0u);
        // The set keeps every handle from earlier rounds, so reuse after a destroy would show up
        // here.
        EXPECT_TRUE(seen.insert(h).second) << "handle came back: " << h;
        EXPECT_TRUE(IsWindow(h));
        uint32_t pid = 0;
        EXPECT_EQ(GetWindowThreadProcessId(h, &pid), GetCurrentThreadId());
        EXPECT_EQ(pid, static_cast<uint32_t>(::getpid()));
        ASSERT_TRUE(DestroyWindow(h));
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
        EXPECT_EQ(GetWindowThreadProcessId(h), 0u);
    }
    EXPECT_FALSE(IsWindow(0));
    EXPECT_FALSE(PostMessage(0x12345678, WM_USER, 0, 0));
}

TEST_F(InProcess, DestroySendsDestroyAndDropsQueuedMessages) {
    std::vector<UINT> got;
    HWND h = CreateWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        got.push_back(m);
        return 0;
    });
    ASSERT_TRUE(PostMessage(h, WM_USER + 1, 0, 0));
    // The refused call must leave the window alive, as the owner's own DestroyWindow below has to
    // succeed.
    std::thread other([&] { EXPECT_FALSE(DestroyWindow(h)); });  // not the owner
    other.join();
    ASSERT_TRUE(DestroyWindow(h));
    MSG msg;
    while (PeekMessage(&msg)) DispatchMessage(&msg);
    // A single WM_DESTROY shows both that the queued message was dropped and that the refused call
    // sent nothing.
    EXPECT_EQ(got, std::vector<UINT>{WM_DESTROY});
}

TEST_F(InProcess, ManyThreadsPostInOrderWithoutLoss) {
    constexpr int senders = 4;
    constexpr uint64_t each = 25000;
    std::vector<uint64_t> next(senders, 0);
    uint64_t total = 0;
    bool ordered = true;
    HWND h = CreateWindow([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_USER + 7) return 0;
        uint64_t s = w >> 32, seq = w & 0xFFFFFFFF;
        // The range test comes first, so a bad sender number never indexes next. Sender 3's
        // message 7 should arrive as w = 0x300000007 and l = -7.
        if (s >= senders || next[s] != seq || l != -static_cast<LPARAM>(seq)) ordered = false;
        if (s < senders) next[s] = seq + 1;
        ++total;
        return 0;
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            for (uint64_t seq = 0; seq < each; ++seq)
                if (!PostMessage(h, WM_USER + 7, (uint64_t(s) << 32) | seq, -static_cast<LPARAM>(seq))) ++failures;
        });
    // The test pumps while the senders are still posting, until all 4 * 25000 = 100000 messages
    // have been handled.
    EXPECT_TRUE(pump_until([&] { return total == senders * each; }, 30s));
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(ordered);
    DestroyWindow(h);
}

TEST_F(InProcess, SendRunsOnOwnerAndMutualSendsDoNotDeadlock) {
    const uint32_t main_tid = GetCurrentThreadId();
    HWND main_window = CreateWindow([&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
        EXPECT_EQ(GetCurrentThreadId(), main_tid);
        return static_cast<LRESULT>(w * 3);
    });
    std::atomic<uint32_t> proc_tid{0};
    worker w([&](HWND, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        quit_on_request(m);
        if (m != WM_USER + 1) return 0;
        proc_tid = GetCurrentThreadId();
        // Sends back to the main thread, which is itself waiting in SendMessage.
        LRESULT back = SendMessage(main_window, WM_USER + 2, wp, 0);
        return back + lp;
    });
    // The worker sends 5 back to the main window, which answers 5 * 3 = 15, and 15 + 1000 gives
    // 1015. This finishes only because the main thread runs incoming sends while it waits for its
    // own.
    EXPECT_EQ(SendMessage(w.hwnd, WM_USER + 1, 5, 1000), 1015);
    EXPECT_EQ(proc_tid.load(), w.tid.load());
    EXPECT_EQ(SendMessage(main_window, WM_USER + 2, 2, 0), 6);  // own window: a direct call
    EXPECT_EQ(SendMessage(0xDEAD0001, WM_USER, 0, 0), 0);
    w.stop();
    // 99 is a value no procedure here was asked for, so finding it unchanged shows that a failed
    // send leaves the result alone.
    LRESULT r = 99;
    EXPECT_FALSE(SendMessageTimeout(w.hwnd, WM_USER + 1, 0, 0, 1000, &r));  // its thread is gone
    EXPECT_EQ(r, 99);
    DestroyWindow(main_window);
}

TEST_F(InProcess, SendTimeoutExpiresAndLateMessagesAreNotRun) {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    worker w([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        quit_on_request(m);
        // Keeps the worker inside this call, so nothing sent after it can start until release is
        // set.
        if (m == WM_USER + 1)
            while (!release) std::this_thread::sleep_for(1ms);
        if (m == WM_USER + 2) ++runs;
        return 42;
    });
    // Runs on its own thread because the send does not return until the worker is released or five
    // seconds pass.
    std::thread blocker([&] { SendMessageTimeout(w.hwnd, WM_USER + 1, 0, 0, 5000); });
    std::this_thread::sleep_for(20ms);  // lets the blocker's message start first

    LRESULT r = 7;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendMessageTimeout(w.hwnd, WM_USER + 2, 0, 0, 50, &r));
    auto spent = std::chrono::steady_clock::now() - t0;
    // The bound is a little under the 50 ms timeout to leave room for clock granularity.
    EXPECT_GE(spent, 45ms);
    EXPECT_LT(spent, 2s);
    EXPECT_EQ(r, 7);
    release = true;
    blocker.join();
    // This send is made after the one that timed out, so its answer shows the worker has moved on,
    // and only then does a zero in runs mean anything.
    EXPECT_TRUE(SendMessageTimeout(w.hwnd, WM_USER + 3, 0, 0, 5000, &r));
    EXPECT_EQ(r, 42);
    EXPECT_EQ(runs.load(), 0) << "a send that timed out before it started must not run";
}

TEST_F(InProcess, ThreadMessagesAndQuit) {
    std::atomic<uint32_t> tid{0};
    std::atomic<bool> go{false};
    std::vector<MSG> got;
    int code = -1;
    std::thread t([&] {
        MSG msg;
        PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);  // makes the queue
        // Published only after the queue exists, so the posts below cannot come too early.
        tid = GetCurrentThreadId();
        while (!go) std::this_thread::yield();
        // GetMessage returns 0 for the quit, which ends the loop with the exit code left in
        // msg.wParam.
        while (GetMessage(&msg) > 0) {
            got.push_back(msg);
            // The quit is requested while WM_APP + 3 is still queued, because go held the loop
            // back until all three posts were made.
            if (msg.message == WM_APP + 2) PostQuitMessage(5);
        }
        code = static_cast<int>(msg.wParam);
    });
    while (!tid) std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessage(tid, WM_APP + 1, ~0ull, INT64_MIN));
    EXPECT_TRUE(PostThreadMessage(tid, WM_APP + 2, 1, 2));
    EXPECT_TRUE(PostThreadMessage(tid, WM_APP + 3, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_APP, 0, 0));
    go = true;
    // The join also makes got and code readable here, since neither is protected otherwise.
    t.join();
    // The quit is taken only after what was already queued.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_APP + 1);
    EXPECT_EQ(got[0].wParam, ~0ull);
    EXPECT_EQ(got[0].lParam, INT64_MIN);
    EXPECT_EQ(got[0].hwnd, 0u);
    EXPECT_EQ(got[0].sender_tid, GetCurrentThreadId());
    EXPECT_EQ(got[2].message, WM_APP + 3);
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(PostThreadMessage(tid, WM_APP, 0, 0)) << "the thread and its queue are gone";
}

TEST_F(InProcess, TimersFireAndStop) {
    int window_ticks = 0, thread_ticks = 0;
    HWND h = CreateWindow([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_TIMER && w == 4321) ++window_ticks;
        return 0;
    });
    ASSERT_EQ(SetTimer(h, 4321, 15), 4321u);
    // With no window and no id given, the call picks the id and returns it. The ticks carry hwnd 0
    // and reach no procedure, so the loop below counts them itself.
    UINT_PTR thread_timer = SetTimer(0, 0, 10);
    ASSERT_NE(thread_timer, 0u);
    auto end = std::chrono::steady_clock::now() + 10s;
    MSG msg;
    // Both counters must reach 3; the deadline ends the loop if one of the timers falls silent.
    while ((window_ticks < 3 || thread_ticks < 3) && std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(GetMessage(&msg), 1);
        if (msg.hwnd == 0 && msg.message == WM_TIMER && msg.wParam == thread_timer) ++thread_ticks;
        DispatchMessage(&msg);
    }
    EXPECT_GE(window_ticks, 3);
    EXPECT_GE(thread_ticks, 3);
    EXPECT_TRUE(KillTimer(h, 4321));
    EXPECT_TRUE(KillTimer(0, thread_timer));
    EXPECT_FALSE(KillTimer(h, 4321));
    int after = window_ticks;
    // 60 ms spans four periods of the window timer and six of the thread timer, so a timer still
    // running would wake this wait.
    EXPECT_FALSE(MsgWaitForMessages(60));
    while (PeekMessage(&msg)) DispatchMessage(&msg);
    EXPECT_EQ(window_ticks, after);
    DestroyWindow(h);
}

TEST_F(InProcess, WaitTimesOutAndWakesOnPost) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(MsgWaitForMessages(30));
    // Allows 5 ms less than the 30 ms asked for, so that coarse timing does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms);
    const uint32_t tid = GetCurrentThreadId();
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        PostThreadMessage(tid, WM_APP, 0, 0);
    });
    // The wait reports the message but leaves it queued, as does the PM_NOREMOVE peek below; only
    // the plain PeekMessage takes it out.
    EXPECT_TRUE(MsgWaitForMessages(5000));
    poster.join();
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_FALSE(PeekMessage(&msg));
}

}  // namespace

TEST_F(InProcess, ProceduresTellSentFromPostedMessages) {
    // -1 means the procedure has not run yet, which keeps that apart from an answer of 0.
    std::atomic<int> sent_seen{-1}, posted_seen{-1};
    worker w([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        quit_on_request(m);
        if (m == WM_USER + 1) sent_seen = InSendMessage();
        if (m == WM_USER + 2) posted_seen = InSendMessage();
        return 0;
    });
    SendMessage(w.hwnd, WM_USER + 1, 0, 0);
    PostMessage(w.hwnd, WM_USER + 2, 0, 0);
    // A post returns before it is handled, unlike the send above it, so the test polls for up to
    // about a second (500 * 2 ms).
    for (int i = 0; i < 500 && posted_seen < 0; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(sent_seen.load(), 1);
    EXPECT_EQ(posted_seen.load(), 0);
    EXPECT_FALSE(InSendMessage());
}
