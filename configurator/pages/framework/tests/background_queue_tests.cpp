/*
 * Drives background_command_queue with real threads: the test thread pushes commands, the queue's
 * own thread runs them, and the results come back through atomics or a mutex-guarded vector that
 * wait_until polls. Tests of limit, order, restart, failure and destruction push a null device;
 * two use the bench's device, where the bus token decides when a command may run. Commands capture
 * the test's locals by reference, so a test has to see its commands finished, or the queue
 * destroyed, before those locals go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "configurator/pages/framework/background_command_queue.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/thread_gate.h"

namespace {

using namespace std::chrono_literals;

// Checks pred before the clock, so a condition already true succeeds whatever the limit, and one
// that turns true during the last sleep still counts.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(BackgroundQueue, RefusesThe65thWaitingCommand)
{
    background_command_queue queue;
    gate g;
    std::atomic<bool> entered{false};
    ASSERT_TRUE(queue.push(nullptr, [&](std::shared_ptr<CDALIDevice>) {
        entered = true;
        g.pass();
    }));
    // The gated command must be running, not waiting, before the loop fills the queue; otherwise
    // it would take one of the 64 places and the loop's last push would be refused.
    ASSERT_TRUE(wait_until([&] { return entered.load(); }));
    std::atomic<int> ran{0};
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(queue.push(nullptr, [&](std::shared_ptr<CDALIDevice>) { ++ran; })) << i;
    EXPECT_FALSE(queue.push(nullptr, [&](std::shared_ptr<CDALIDevice>) { ++ran; }));
    g.release();
    EXPECT_TRUE(wait_until([&] { return ran.load() == 64; }));
}

TEST(BackgroundQueue, UnderLoadNothingAcceptedIsLostAndTheOrderHolds)
{
    // A short idle time makes the thread end and start again many times
    // while commands keep coming: the hand-over between an ending thread and
    // the next push must not strand a command.
    background_command_queue queue;
    queue.idle_time = 1ms;
    std::vector<int> seen;
    std::mutex seen_lock;
    constexpr int total = 20000;
    int accepted = 0;
    for (int i = 0; i < total; ++i) {
        // Pauses at i = 0, 500, ... 19500, each three times the idle time, so the thread can end
        // before the next push.
        if (i % 500 == 0) std::this_thread::sleep_for(3ms);  // let the thread run dry now and then
        // A full queue refuses the push, so the same i is tried again; no number is skipped and
        // accepted ends at 20000.
        while (!queue.push(nullptr, [&, i](std::shared_ptr<CDALIDevice>) {
            std::lock_guard lock(seen_lock);
            seen.push_back(i);
        }))
            std::this_thread::yield();
        ++accepted;
    }
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(seen_lock);
        return static_cast<int>(seen.size()) == accepted;
    }));
    std::lock_guard lock(seen_lock);
    // The size alone would not notice one number lost and another run twice; comparing each
    // position does.
    for (int i = 0; i < total; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(BackgroundQueue, EndsWhenIdleAndStartsAgainOnThenNextCommand)
{
    background_command_queue queue;
    queue.idle_time = 50ms;
    std::atomic<int> ran{0};
    queue.push(nullptr, [&](std::shared_ptr<CDALIDevice>) { ++ran; });
    // Waiting for ran alone could push the second command to a thread still alive; is_running must
    // be false first to test the restart.
    ASSERT_TRUE(wait_until([&] { return ran == 1 && !queue.is_running(); }));
    queue.push(nullptr, [&](std::shared_ptr<CDALIDevice>) { ++ran; });
    EXPECT_TRUE(wait_until([&] { return ran == 2; }));
}

TEST(BackgroundQueue, DeviceCommandsRunWithTheTokenHeldAndWaitForIt)
{
    page_bench b;
    background_command_queue queue;
    std::vector<std::string> holders;
    std::mutex lock;
    // Someone else holds the token first: the command waits, then runs.
    ASSERT_TRUE(b.bus->set_io_operation(true, "Reading device parameters"));
    for (int i = 0; i < 3; ++i)
        queue.push(b.device, [&](std::shared_ptr<CDALIDevice> d) {
            std::lock_guard guard(lock);
            holders.push_back(d ? d->get_bus_interface()->get_io_operation() : "no device");
        });
    // Only elapsed time can show that nothing ran while the token was held elsewhere.
    std::this_thread::sleep_for(150ms);
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(holders.empty());
    }
    b.bus->set_io_operation(false, {});
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard guard(lock);
        return holders.size() == 3;
    }));
    for (const auto& h : holders) EXPECT_EQ(h, "Background DALI commands");
    EXPECT_FALSE(b.bus->is_io_operation_active()) << "the token is released after each command";
}

TEST(BackgroundQueue, ACommandOutlastsATokenBusyForLongerThanOneAttemptAndItsIdleTime)
{
    page_bench b;
    background_command_queue queue;
    // Idle time far below one attempt at the token (a second): the wait for
    // the token is no idleness, and the command is not given up.
    queue.idle_time = 1ms;
    ASSERT_TRUE(b.bus->set_io_operation(true, "Addressing"));
    std::atomic<int> ran{0};
    std::atomic<bool> held_by_queue{false};
    ASSERT_TRUE(queue.push(b.device, [&](std::shared_ptr<CDALIDevice> d) {
        // Stored before ran is raised, so a test that sees ran at 1 also sees this result.
        held_by_queue = d && d->get_bus_interface()->get_io_operation() == background_command_queue::holder_name;
        ++ran;
    }));
    std::this_thread::sleep_for(2500ms);  // two attempts and more
    EXPECT_EQ(ran.load(), 0) << "not while another holds the token";
    b.bus->set_io_operation(false, {});
    ASSERT_TRUE(wait_until([&] { return ran.load() == 1; })) << "the command was dropped";
    EXPECT_TRUE(held_by_queue.load());
}

TEST(BackgroundQueue, AFailingCommandDoesNotStopTheNext)
{
    background_command_queue queue;
    std::atomic<int> ran{0};
    // An exception leaving a std::thread's function would end the whole process, so the queue has
    // to catch it.
    queue.push(nullptr, [](std::shared_ptr<CDALIDevice>) { throw std::runtime_error("bus gone"); });
    // A command with nothing to call; the third one runs only if the thread outlives both.
    queue.push(nullptr, {});
    queue.push(nullptr, [&](std::shared_ptr<CDALIDevice>) { ++ran; });
    EXPECT_TRUE(wait_until([&] { return ran == 1; }));
}

TEST(BackgroundQueue, DestructionWaitsForTheRunningCommandAndDropsTheRest)
{
    // Both outlive the queue's block, because the running command still writes finished while the
    // queue is being destroyed.
    std::atomic<int> ran{0};
    std::atomic<bool> finished{false};
    {
        background_command_queue queue;
        std::atomic<bool> entered{false};
        queue.push(nullptr, [&](std::shared_ptr<CDALIDevice>) {
            entered = true;
            std::this_thread::sleep_for(100ms);
            finished = true;
        });
        // Without this wait the first command could itself be dropped as merely queued, leaving
        // finished false.
        ASSERT_TRUE(wait_until([&] { return entered.load(); }));
        for (int i = 0; i < 10; ++i) queue.push(nullptr, [&](std::shared_ptr<CDALIDevice>) { ++ran; });
    }
    EXPECT_TRUE(finished) << "the running command was waited for";
    EXPECT_EQ(ran, 0) << "queued commands are dropped at the end of the page";
}

}  // namespace
