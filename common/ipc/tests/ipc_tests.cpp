/*
 * Exercises ipc_channel end to end: opening as owner or client, request and reply, time-outs,
 * queueing when clients outnumber slots, and recovery after a client or an owner is killed. The
 * fixture gives each test its own namespace value, starts a separate peer executable as an owner
 * or as a stuck client, and kills its peers at the end. Tests that cross processes start the owner
 * first, since a client open without one fails, and then send command 4, whose reply carries at
 * offset 4 how many requests that owner has dispatched. That running count shows whether a request
 * was lost, repeated or answered with another one's reply.
 */
#include <gtest/gtest.h>

#include "common/ipc/ipc_channel.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono;
using ipc::ipc_channel;
using ipc::ipc_message;

namespace {

class IpcChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id plus test name gives two runs at the same time, and two tests of one run,
        // different values. In process 4711 the test ObjectNamesAreCut gets
        // ipc_tests_4711_ObjectNamesAreCut. It is set before the test body opens a channel or
        // starts a peer.
        const std::string ns = std::string("ipc_tests_") + std::to_string(getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        setenv("TAVRISH_NAMESPACE", ns.c_str(), 1);
    }
    void TearDown() override
    {
        for (pid_t p : children_) {
            // SIGKILL cannot be caught, so even a peer stuck in a long transaction ends here.
            kill(p, SIGKILL);
            platform::wait_process(p, 5000);
        }
    }

    // Starts the peer and waits until its first output line (the peer is ready).
    pid_t start_peer(const std::string& mode, const std::string& base)
    {
        int fds[2];
        // O_CLOEXEC keeps these two descriptors out of the child. The copy that dup2 puts on
        // descriptor 1 does not carry the flag, so the child still gets the pipe as its stdout.
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        // This process's own stdout is swapped for the pipe during the spawn and put back right
        // after it, so test output keeps going where it went before.
        int saved = dup(1);
        dup2(fds[1], 1);
        auto pid = platform::spawn_process(platform::executable_folder() / "ipc_test_peer", {mode, base});
        dup2(saved, 1);
        close(saved);
        // The write end has to be closed here before the read: while this process held it open, a
        // peer that died without printing would leave the read waiting instead of ending it with
        // 0.
        close(fds[1]);
        EXPECT_TRUE(pid.has_value());
        char buf[64] = {};
        // Blocks until the peer prints. The buffer is zeroed and its last byte held back, so it
        // stays a terminated string for the comparison below.
        EXPECT_GT(read(fds[0], buf, sizeof buf - 1), 0);
        close(fds[0]);
        // An owner's first line is compared word for word; a "hold" peer just has to print
        // something.
        if (mode == "owner") {
            EXPECT_STREQ(buf, "open 0\n") << "the peer did not become the owner";
        }
        children_.push_back(*pid);
        return *pid;
    }

    // The argument sits at offset 4, the same place replies are read from. A test that must tell a
    // reply from its own request therefore passes a value that no count can have, such as -1.
    static ipc_message request(uint16_t command, int32_t value = 0)
    {
        ipc_message m;
        m.set_header(12, static_cast<protocol::ipc_command>(command));
        m.put<int32_t>(4, value);
        return m;
    }

    std::vector<pid_t> children_;
};

}  // namespace

// Owner and clients are separate channel objects in this one process. The order matters: the first
// client open has to come before the owner's to see open_no_owner, and client is then opened again
// once the owner is there.
TEST_F(IpcChannel, OpenResultsForOwnersAndClients)
{
    ipc_channel client;
    EXPECT_EQ(client.open(false, 4096, "chan_"), ipc::open_no_owner);
    EXPECT_FALSE(client.is_open());

    ipc_channel owner, second;
    ASSERT_EQ(owner.open(true, 4096, "chan_"), ipc::open_ok);
    // A refused open leaves the object closed and usable, which the last check on second relies
    // on.
    EXPECT_EQ(second.open(true, 4096, "chan_"), ipc::open_owner_exists);
    EXPECT_FALSE(second.is_open());
    ASSERT_EQ(client.open(false, 4096, "chan_"), ipc::open_ok);
    EXPECT_TRUE(client.owner_alive_at_open());

    // Once the owner is gone its name is free again, even though a client
    // still holds the objects; the old client does not take the successor
    // for the owner it attached to, a new client does.
    owner.close();
    EXPECT_FALSE(client.owner_alive());
    ipc_channel later;
    EXPECT_EQ(later.open(true, 4096, "chan_"), ipc::open_ok);
    EXPECT_FALSE(client.owner_alive());
    ipc_channel fresh;
    ASSERT_EQ(fresh.open(false, 4096, "chan_"), ipc::open_ok);
    EXPECT_TRUE(fresh.owner_alive_at_open());
    EXPECT_TRUE(fresh.owner_alive());
    // The name freed by the first owner now belongs to later, so one more owner is refused again.
    EXPECT_EQ(second.open(true, 4096, "chan_"), ipc::open_owner_exists);

    ipc_message m;
    ipc_channel closed;
    EXPECT_EQ(closed.transact(m, 10), ipc::transact_not_open);
}

// A base of 600 characters makes the object names exceed the limit, so they come out at exactly
// object_name_max. A short base is opened as well to show the normal slot count.
TEST_F(IpcChannel, ObjectNamesAreCut)
{
    ipc_channel owner;
    const std::string base(600, 'n');
    ASSERT_EQ(owner.open(true, 4096, base), ipc::open_ok);
    EXPECT_EQ(owner.make_object_name("mem").size(), protocol::object_name_max);
    // Cut names would give every slot the objects of the first one.
    EXPECT_EQ(owner.slot_count(), 1u);
    ipc_channel normal;
    ASSERT_EQ(normal.open(true, 4096, "names_"), ipc::open_ok);
    EXPECT_EQ(normal.slot_count(), ipc::channel_slots);
    // The number is appended in lower-case hex, padded to eight digits: 0xABC becomes 00000abc.
    EXPECT_EQ(ipc::channel_base_name("OstrevanQXDeviceIPC_", 0xABC), "OstrevanQXDeviceIPC_00000abc");
}

// The peer is started for this test, so its count begins at 1, and three requests over one open
// channel must read 1, 2, 3.
TEST_F(IpcChannel, RequestAndReplyBetweenProcesses)
{
    start_peer("owner", "rr_");
    ipc_channel client;
    ASSERT_EQ(client.open(false, 4096, "rr_"), ipc::open_ok);
    for (int i = 1; i <= 3; ++i) {
        ipc_message m = request(4);
        ASSERT_EQ(client.transact(m, 2000), ipc::transact_ok);
        EXPECT_EQ(m.get<int32_t>(4), i);
    }
}

// Command 5 is one the peer leaves unanswered.
TEST_F(IpcChannel, UnansweredCommandTimesOutAndKeepsTheRequest)
{
    start_peer("owner", "ua_");
    ipc_channel client;
    ASSERT_EQ(client.open(false, 4096, "ua_"), ipc::open_ok);
    ipc_message m = request(5, 1234);
    // A mark in the last byte of the 4096 shows that the whole message, not just its start, is
    // intact after the time-out.
    m.put<uint8_t>(4095, 0x77);
    const auto start = steady_clock::now();
    EXPECT_EQ(client.transact(m, 300), ipc::transact_timeout);
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // The lower bound leaves 10 ms of slack under the 300 ms time-out; the upper one catches a
    // wait that runs on well past it.
    EXPECT_GE(took, 290);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(m.command(), 5);
    EXPECT_EQ(m.get<int32_t>(4), 1234);
    EXPECT_EQ(m.get<uint8_t>(4095), 0x77);
}

TEST_F(IpcChannel, LateReplyIsNotTakenByTheNextRequest)
{
    start_peer("owner", "late_");
    ipc_channel client;
    ASSERT_EQ(client.open(false, 4096, "late_"), ipc::open_ok);
    // The request carries 400 but is given just 100 ms, so it times out while the owner is at work
    // on it and its reply comes when nobody waits for it.
    ipc_message slow = request(100, 400);
    EXPECT_EQ(client.transact(slow, 100), ipc::transact_timeout);
    // The owner is still busy with the slow request; this one waits for it
    // and must get its own reply, not the slow one's.
    ipc_message count = request(4);
    ASSERT_EQ(client.transact(count, 3000), ipc::transact_ok);
    EXPECT_EQ(count.command(), 4);
    EXPECT_EQ(count.get<int32_t>(8), 0);  // not the slow reply's marker
    EXPECT_EQ(count.get<int32_t>(4), 2);  // slow + this: nothing dispatched twice
    // A count of 3 here shows that the late reply was not left behind for a later request either.
    ipc_message again = request(4);
    ASSERT_EQ(client.transact(again, 3000), ipc::transact_ok);
    EXPECT_EQ(again.get<int32_t>(4), 3);
}

// When the holder dies, no other client has the channel open. The case with another client
// attached is tested further down.
TEST_F(IpcChannel, ClientKilledInsideATransactionDoesNotBlockTheNext)
{
    start_peer("owner", "kill_");
    const pid_t holder = start_peer("hold", "kill_");
    usleep(100 * 1000);  // let the holder take the mutex and wait
    kill(holder, SIGKILL);
    platform::wait_process(holder, 5000);
    ipc_channel client;
    ASSERT_EQ(client.open(false, 4096, "kill_"), ipc::open_ok);
    ipc_message m = request(4);
    ASSERT_EQ(client.transact(m, 3000), ipc::transact_ok);
    EXPECT_EQ(m.get<int32_t>(4), 2);  // the holder's ignored request, then this
}

// Four threads with a channel each send 200 requests, so 4 * 200 = 800 good replies are expected
// and one more request must read 801.
TEST_F(IpcChannel, ConcurrentClientsAreServedOneAtATime)
{
    start_peer("owner", "many_");
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            ipc_channel client;
            // A failed open simply ends the thread; it shows up afterwards as a total below 800.
            if (client.open(false, 4096, "many_") != 0) return;
            for (int i = 0; i < 200; ++i) {
                ipc_message m = request(4);
                if (client.transact(m, 5000) == ipc::transact_ok && m.command() == 4) ++ok;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 800);
    ipc_channel client;
    ASSERT_EQ(client.open(false, 4096, "many_"), ipc::open_ok);
    ipc_message m = request(4);
    ASSERT_EQ(client.transact(m, 2000), ipc::transact_ok);
    EXPECT_EQ(m.get<int32_t>(4), 801);
}

TEST_F(IpcChannel, MoreClientsThanSlotsQueueAndEachRequestIsServedOnce)
{
    start_peer("owner", "queue_");
    // Four clients more than there are slots, so some have to wait for a slot to come free.
    const int clients = int(ipc::channel_slots) + 4;
    const int rounds = 150;
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&] {
            ipc_channel client;
            if (client.open(false, 4096, "queue_") != 0) return;
            for (int i = 0; i < rounds; ++i) {
                // The -1 is overwritten by a real reply with a positive count, so the check below
                // cannot mistake the request's own argument for an answer.
                ipc_message m = request(4, -1);
                if (client.transact(m, 5000) == ipc::transact_ok && m.get<int32_t>(4) > 0) ++ok;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, clients * rounds);
    ipc_channel client;
    ASSERT_EQ(client.open(false, 4096, "queue_"), ipc::open_ok);
    ipc_message m = request(4);
    ASSERT_EQ(client.transact(m, 2000), ipc::transact_ok);
    // A lost request would lower this count and one dispatched twice would raise it. With 8 slots,
    // for example, 12 clients send 1800 requests and this one must read 1801.
    EXPECT_EQ(m.get<int32_t>(4), clients * rounds + 1) << "a request was dispatched twice or lost";
}

TEST_F(IpcChannel, AnUnansweredRequestDoesNotHoldUpTheOtherClients)
{
    start_peer("owner", "unheld_");
    start_peer("hold", "unheld_");  // waits 60 s for a reply that never comes
    usleep(100 * 1000);
    ipc_channel client;
    ASSERT_EQ(client.open(false, 4096, "unheld_"), ipc::open_ok);
    const auto t0 = steady_clock::now();
    ipc_message m = request(4);
    ASSERT_EQ(client.transact(m, 3000), ipc::transact_ok);
    // The stuck request waits 60 s, so an answer within a second means that this client did not
    // queue behind it.
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1000));
    // The stuck request was dispatched too, though not answered, hence 2.
    EXPECT_EQ(m.get<int32_t>(4), 2);
}

TEST_F(IpcChannel, ClientKilledInsideATransactionWhileOthersHoldTheChannel)
{
    start_peer("owner", "abandon_");
    // This process holds the channel throughout, so the client mutex
    // outlives the killed holder and the next lock finds it abandoned.
    ipc_channel client;
    ASSERT_EQ(client.open(false, 4096, "abandon_"), ipc::open_ok);
    const pid_t holder = start_peer("hold", "abandon_");
    usleep(100 * 1000);
    kill(holder, SIGKILL);
    platform::wait_process(holder, 5000);

    const auto t0 = steady_clock::now();
    ipc_message m = request(4);
    ASSERT_EQ(client.transact(m, 3000), ipc::transact_ok);
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1500));
    EXPECT_EQ(m.get<int32_t>(4), 2);
    // The mutex was released again: other threads and processes get it.
    for (int i = 0; i < 2; ++i) {
        // Each pass uses a new thread and a new channel and is joined before the next, so the
        // counts go on from the 2 above: 3, then 4.
        int rc = -1;
        int32_t count = 0;
        std::thread([&] {
            ipc_channel other;
            if (other.open(false, 4096, "abandon_") != ipc::open_ok) return;
            ipc_message r = request(4);
            rc = other.transact(r, 1000);
            count = r.get<int32_t>(4);
        }).join();
        EXPECT_EQ(rc, ipc::transact_ok);
        EXPECT_EQ(count, 3 + i);
    }
}

// The count lives in the peer process, so a successor starts again at 1. That tells which owner
// answered and whether an old request was replayed.
TEST_F(IpcChannel, SuccessorOfAKilledOwnerServesWhileItsClientsHoldTheChannel)
{
    const pid_t first = start_peer("owner", "succ_");
    ipc_channel client;
    ASSERT_EQ(client.open(false, 4096, "succ_"), ipc::open_ok);
    ipc_message m = request(4);
    ASSERT_EQ(client.transact(m, 2000), ipc::transact_ok);
    EXPECT_EQ(m.get<int32_t>(4), 1);

    // A request the owner never answers is in flight when it is killed.
    std::thread waiting([&] {
        ipc_channel c;
        if (c.open(false, 4096, "succ_") != ipc::open_ok) return;
        ipc_message r = request(5);
        // The result is not checked; what matters is that the call returns long before its 8000 ms
        // are over.
        c.transact(r, 8000);
    });
    // Gives the thread time to place its request before the owner is killed.
    usleep(100 * 1000);
    kill(first, SIGKILL);
    platform::wait_process(first, 5000);
    EXPECT_FALSE(client.owner_alive());
    // The successor comes while that request is still waiting.
    start_peer("owner", "succ_");
    const auto t0 = steady_clock::now();
    waiting.join();  // ends once it sees its owner gone, long before its time-out
    EXPECT_LT(steady_clock::now() - t0, milliseconds(3000));
    EXPECT_FALSE(client.owner_alive()) << "a successor is not the owner the client attached to";
    ipc_channel fresh;
    ASSERT_EQ(fresh.open(false, 4096, "succ_"), ipc::open_ok);
    EXPECT_TRUE(fresh.owner_alive());
    ipc_message r = request(4);
    ASSERT_EQ(fresh.transact(r, 2000), ipc::transact_ok);
    EXPECT_EQ(r.get<int32_t>(4), 1) << "the request left for the killed owner is not dispatched again";
    // The old client's handles work with the successor too.
    ipc_message again = request(4);
    ASSERT_EQ(client.transact(again, 2000), ipc::transact_ok);
    // The request sent through fresh was the successor's first, so 2 shows that both channels
    // reach the same new owner.
    EXPECT_EQ(again.get<int32_t>(4), 2);
}
