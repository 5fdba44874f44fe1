// Cross-process tests of the named kernel objects. The second process is
// kernel_objects_test_helper from the folder of this executable.
#include "platform/kernel/kernel_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace {

// Finds the helper next to the test binary, whatever the working directory:
// "/b/t/kernel_objects_test" becomes "/b/t/kernel_objects_test_helper". readlink adds no
// terminating zero, so the string is built from the returned length. When the link can't be read
// the path is empty, execv fails, and the child ends with 127.
std::string helper_path() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string self(buf, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/')) + "/kernel_objects_test_helper";
}

// A running helper with its stdin and stdout connected to us.
class helper {
public:
    // `args` is taken by value because execv wants writable char pointers, and these point into
    // the vector's own strings. If a pipe can't be made, the constructor returns early with pid_,
    // to_ and from_ still -1.
    explicit helper(std::vector<std::string> args) {
        int in[2], out[2];
        // O_CLOEXEC keeps these pipe ends out of helpers started later. If another helper
        // inherited the write end of this one's stdin, closing to_ would not give end of input.
        // dup2 clears the flag on descriptors 0 and 1, so the helper keeps those two.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::string path = helper_path();
        // The argument array is complete before fork, so the child needs no allocation between
        // fork and execv.
        std::vector<char*> argv;
        argv.push_back(path.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent has just closed its copies of the helper's ends. Without that, from_ would
        // not report end of output after the helper exits, and line() would sit out its whole
        // time-out.
        to_ = in[1];
        from_ = out[0];
    }
    // Runs also when an ASSERT leaves a test early, so no helper outlives its test. waitpid both
    // reaps the child and makes sure it is dead before TearDown looks at the folder. A helper
    // already reaped by wait_exit() has pid_ -1 and is skipped.
    ~helper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
    }
    helper(const helper&) = delete;
    helper& operator=(const helper&) = delete;

    // The next line of output ("" on time-out or end of output).
    std::string line(int timeout_ms = 5000) {
        // The deadline is fixed once, so output that arrives in small pieces does not extend it.
        auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            // One read may bring several lines. Whatever follows the first newline stays in
            // buffer_ for the next call: after reading "existed=0\nready\n", this call returns
            // "existed=0" and the next returns "ready" without polling.
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count());
            if (left <= 0) return {};
            pollfd p{from_, POLLIN, 0};
            // A poll that times out or is interrupted goes round again, and the check of `left`
            // above decides whether time is up.
            if (::poll(&p, 1, left) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(from_, buf, sizeof buf);
            // At end of output, text without a closing newline is not returned.
            if (n <= 0) return {};
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    // Reads lines up to "ready"; returns them joined by ' '.
    std::string until_ready() {
        // Output "existed=0", "ready" gives "existed=0", while "ready" alone gives "". The 5
        // second limit of line() applies to each line, not to the whole exchange. If "ready"
        // doesn't come, the suffix makes the result differ from every expected text, including "".
        std::string all;
        for (std::string l = line(); !l.empty(); l = line()) {
            if (l == "ready") return all;
            all += (all.empty() ? "" : " ") + l;
        }
        return all + " (no ready)";
    }
    // Lets a holding helper end normally.
    void release() {
        // Closing the helper's stdin is the signal to finish. Setting to_ to -1 keeps the
        // destructor from closing the same number again, which might by then belong to another
        // file.
        if (to_ >= 0) ::close(to_);
        to_ = -1;
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        // Waits until the process is reaped, so after kill() returns its descriptors and file
        // locks are gone and a test can check at once what other processes see.
        wait_exit(5000);
    }
    // Exit code; -1 while still running after the time-out, -2 killed.
    int wait_exit(int timeout_ms = 5000) {
        // Once the child is reaped its pid may be reused, so pid_ is cleared and later calls
        // answer from status_. This lets a test call running() in a loop and still read the exit
        // code afterwards.
        if (pid_ <= 0) return status_;
        auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        // The body runs before the deadline is checked, so a time-out of 0, as running() passes,
        // still makes one waitpid call.
        do {
            int st;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
                return status_;
            }
            std::this_thread::sleep_for(2ms);
        } while (clock_type::now() < end);
        return -1;
    }
    bool running() { return wait_exit(0) == -1; }

private:
    // Greater than 0 while there is a child to reap; -1 before a successful fork and again after
    // wait_exit() has reaped it.
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int status_ = -1;
    std::string buffer_;
};

// The cast drops fractions of a millisecond: 99.9 ms counts as 99. A wait that ends slightly early
// therefore fails a check for at least 100.
long elapsed_ms(clock_type::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - since).count());
}

// Every test gets a namespace of its own, and leaves it empty.
class KernelObjects : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep parallel runs apart. The variable is set before
        // kernel_object_folder() is called because it determines the folder, and helpers inherit
        // it through execv, so they find the same objects.
        std::string ns = std::string("test.") + info->name() + "." + std::to_string(::getpid());
        ::setenv("TAVRISH_NAMESPACE", ns.c_str(), 1);
        folder_ = kernel_object_folder();
        ASSERT_FALSE(folder_.empty()) << std::strerror(errno);
    }
    void TearDown() override {
        // Only the folder lock may be left: every object went with its last holder.
        std::vector<std::string> left = entries();
        // Leftovers are reported and then deleted, .lock included, because rmdir removes just
        // empty folders.
        for (const auto& e : left) {
            EXPECT_EQ(e, ".lock") << "object left behind";
            ::unlink((folder_ + "/" + e).c_str());
        }
        ::rmdir(folder_.c_str());
        ::unsetenv("TAVRISH_NAMESPACE");
    }
    // A folder that can't be opened gives an empty list, the same as an empty folder.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(folder_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
            ::closedir(d);
        }
        return out;
    }
    std::string folder_;
};

}  // namespace

TEST_F(KernelObjects, SecondCreatorOfMappingIsToldItExistedAndSeesTheBytes) {
    shared_memory m;
    // Starts as the opposite of the expected value, so the check below also proves that create()
    // wrote it. Other tests here preset `existed` in the same way.
    bool existed = true;
    ASSERT_TRUE(m.create("chan mem/1", 4096, &existed)) << std::strerror(errno);
    EXPECT_FALSE(existed);
    ASSERT_EQ(m.size(), 4096u);
    std::strcpy(static_cast<char*>(m.data()), "hello from the first");

    helper h({"map-create", "chan mem/1", "4096"});
    EXPECT_EQ(h.until_ready(), "existed=1 data=hello from the first size=4096");
    h.release();
    EXPECT_EQ(h.wait_exit(), 0);
}

TEST_F(KernelObjects, SecondCreatorInTheSameProcessIsToldItExisted) {
    shared_memory a, b;
    bool existed = true;
    ASSERT_TRUE(a.create("m", 100, &existed));
    EXPECT_FALSE(existed);
    // Asks for more than the 100 bytes that exist. The call still succeeds, and the size reported
    // is that of the existing mapping, not the 8192 asked for.
    ASSERT_TRUE(b.create("m", 8192, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(b.size(), 100u);  // the existing size is kept
    static_cast<char*>(a.data())[5] = 'x';
    EXPECT_EQ(static_cast<char*>(b.data())[5], 'x');
}

TEST_F(KernelObjects, OpenOfMissingMappingFails) {
    shared_memory m;
    errno = 0;
    EXPECT_FALSE(m.open("nobody made this"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(m.is_open());

    // The same question from another process. This helper prints "ready" even though the open
    // failed, and reports the failure through exit code 1 without waiting for release().
    helper h({"map-open", "nobody made this"});
    EXPECT_EQ(h.until_ready(), "open=0");
    EXPECT_EQ(h.wait_exit(), 1);
}

TEST_F(KernelObjects, OpenOfMappingHeldByAnotherProcessSucceeds) {
    helper h({"map-fill", "held", "4096", "filled by helper"});
    EXPECT_EQ(h.until_ready(), "existed=0");
    shared_memory m;
    ASSERT_TRUE(m.open("held")) << std::strerror(errno);
    EXPECT_EQ(m.size(), 4096u);
    EXPECT_STREQ(static_cast<const char*>(m.data()), "filled by helper");
    h.release();
    EXPECT_EQ(h.wait_exit(), 0);
}

TEST_F(KernelObjects, MutexOfKilledHolderIsAcquiredAsAbandoned) {
    helper h({"mutex-hold", "free"});
    ASSERT_EQ(h.until_ready(), "lock=signaled");
    named_mutex mx;
    ASSERT_TRUE(mx.create("free"));
    // The time-out shows that the helper really holds the mutex; otherwise the result after the
    // kill would prove nothing.
    EXPECT_EQ(mx.lock(100), wait_result::timeout);
    h.kill();
    EXPECT_EQ(mx.lock(2000), wait_result::abandoned);
    // A robust pthread mutex whose owner died must be marked consistent before it is unlocked, or
    // later locks fail for good. The lock(0) that follows checks this, and also that abandonment
    // is reported once and not again.
    EXPECT_TRUE(mx.unlock());
    // Usable as normal afterwards.
    EXPECT_EQ(mx.lock(0), wait_result::signaled);
    EXPECT_TRUE(mx.unlock());
}

TEST_F(KernelObjects, WaiterBlockedOnMutexLearnsOfHolderDeath) {
    helper h({"mutex-hold", "free"});
    ASSERT_EQ(h.until_ready(), "lock=signaled");
    named_mutex mx;
    ASSERT_TRUE(mx.create("free"));
    // The delay lets the main thread fall asleep inside lock() first, so this covers waking a
    // waiter rather than finding the holder already dead. The limit of 2000 ms, well under the
    // 5000 ms time-out, shows that the death itself ended the wait.
    std::thread killer([&] {
        std::this_thread::sleep_for(150ms);
        h.kill();
    });
    auto t0 = clock_type::now();
    EXPECT_EQ(mx.lock(5000), wait_result::abandoned);
    EXPECT_LT(elapsed_ms(t0), 2000);
    killer.join();
    EXPECT_TRUE(mx.unlock());
}

TEST_F(KernelObjects, MutexIsRecursiveAndOnlyItsHolderUnlocks) {
    named_mutex mx;
    bool existed = true;
    ASSERT_TRUE(mx.create("rec", false, &existed));
    EXPECT_FALSE(existed);
    EXPECT_FALSE(mx.unlock());  // not held
    EXPECT_EQ(mx.lock(), wait_result::signaled);
    EXPECT_EQ(mx.lock(0), wait_result::signaled);

    named_mutex other;  // a second handle, used from another thread
    ASSERT_TRUE(other.open("rec"));
    // Needs its own thread: ownership belongs to the thread, and the main thread already holds
    // this recursive mutex, so its own attempt would not show contention.
    std::thread t([&] {
        EXPECT_EQ(other.lock(50), wait_result::timeout);
        EXPECT_FALSE(other.unlock());
    });
    t.join();

    // Two locks need two unlocks. After this one the depth is 1 and the other thread still times
    // out; after the next it is 0 and the other thread gets the mutex. A further unlock is
    // refused.
    EXPECT_TRUE(mx.unlock());
    std::thread t2([&] { EXPECT_EQ(other.lock(50), wait_result::timeout); });  // still held once
    t2.join();
    EXPECT_TRUE(mx.unlock());
    EXPECT_FALSE(mx.unlock());
    std::thread t3([&] {
        EXPECT_EQ(other.lock(50), wait_result::signaled);
        EXPECT_TRUE(other.unlock());
    });
    t3.join();
}

TEST_F(KernelObjects, InitiallyOwnedOnlyForTheCreator) {
    named_mutex a;
    // `a` is declared before the helper, so it is destroyed after the helper has been killed. A
    // live process is then the last holder and can remove the file, which TearDown insists on.
    ASSERT_TRUE(a.create("init", true));
    helper h({"mutex-create", "init"});
    EXPECT_EQ(h.until_ready(), "existed=1");
    named_mutex b;
    bool existed = false;
    ASSERT_TRUE(b.create("init", true, &existed));
    EXPECT_TRUE(existed);
    // Asked from a second thread because the main thread owns the mutex through `a` and could lock
    // it again recursively.
    std::thread t([&] { EXPECT_EQ(b.lock(50), wait_result::timeout); });  // a holds it, b does not
    t.join();
    EXPECT_TRUE(a.unlock());
    EXPECT_FALSE(b.unlock());
}

TEST_F(KernelObjects, AutoResetEventReleasesExactlyOneWaitingProcessPerSet) {
    named_event e;
    ASSERT_TRUE(e.create("exec", false, false));
    std::vector<std::unique_ptr<helper>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::make_unique<helper>(std::vector<std::string>{"event-wait", "exec", "0", "10000"}));
        ASSERT_EQ(waiters.back()->until_ready(), "");
    }
    // The helpers print "ready" before they block in the wait, so "ready" alone does not prove
    // they are asleep yet.
    std::this_thread::sleep_for(100ms);  // let them all reach the wait
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(e.set());
        // Exactly `round` helpers are done: wait for the new one, then make sure no other follows.
        auto finished = [&] {
            int n = 0;
            // running() also reaps a helper that has ended and remembers its exit code, so
            // finished ones are counted correctly in every round.
            for (auto& w : waiters) n += w->running() ? 0 : 1;
            return n;
        };
        auto t0 = clock_type::now();
        while (finished() < round && elapsed_ms(t0) < 3000) std::this_thread::sleep_for(2ms);
        // Leaves time for a wrongly woken second helper to exit as well. Without the pause, a set
        // that released two waiters could pass as one.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(finished(), round) << "after set number " << round;
    }
    for (auto& w : waiters) EXPECT_EQ(w->wait_exit(), 0);
    // The last set was taken, so the event is clear again.
    EXPECT_EQ(e.wait(0), wait_result::timeout);
}

TEST_F(KernelObjects, AutoResetEventStaysSetUntilOneWaitTakesIt) {
    named_event e;
    ASSERT_TRUE(e.create("done", false, true));
    named_event f;
    ASSERT_TRUE(f.open("done"));
    // Taken through `f`, then found clear through `e`: the set state belongs to the object and not
    // to a handle. Likewise, the reset through `f` further down clears a set made through `e`.
    EXPECT_EQ(f.wait(0), wait_result::signaled);
    EXPECT_EQ(e.wait(0), wait_result::timeout);
    EXPECT_TRUE(e.set());
    EXPECT_TRUE(e.set());  // sets do not add up
    EXPECT_EQ(e.wait(0), wait_result::signaled);
    EXPECT_EQ(f.wait(0), wait_result::timeout);
    EXPECT_TRUE(e.set());
    EXPECT_TRUE(f.reset());
    EXPECT_EQ(e.wait(0), wait_result::timeout);
}

TEST_F(KernelObjects, ManualResetEventReleasesAllWaitingProcesses) {
    named_event e;
    ASSERT_TRUE(e.create("closed", true, false));
    std::vector<std::unique_ptr<helper>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::make_unique<helper>(std::vector<std::string>{"event-wait", "closed", "1", "10000"}));
        ASSERT_EQ(waiters.back()->until_ready(), "");
    }
    std::this_thread::sleep_for(100ms);
    // Shows that the helpers are really blocked before the set; had they ended early, the exit
    // checks below would not prove that the set released them.
    for (auto& w : waiters) EXPECT_TRUE(w->running());
    ASSERT_TRUE(e.set());
    for (auto& w : waiters) EXPECT_EQ(w->wait_exit(3000), 0);
    // Still set until reset.
    EXPECT_EQ(e.wait(0), wait_result::signaled);
    // The second wait tells this kind from an auto-reset event, where the first wait would have
    // cleared it.
    EXPECT_EQ(e.wait(0), wait_result::signaled);
    EXPECT_TRUE(e.reset());
    EXPECT_EQ(e.wait(0), wait_result::timeout);
}

TEST_F(KernelObjects, TimedWaitsEndOnTime) {
    // The mutex has to be held by someone else for lock() to time out, since the calling thread
    // could lock its own again.
    helper h({"mutex-hold", "busy"});
    ASSERT_EQ(h.until_ready(), "lock=signaled");
    named_mutex mx;
    ASSERT_TRUE(mx.open("busy"));
    named_event ev;
    ASSERT_TRUE(ev.create("never", false, false));
    named_event manual;
    ASSERT_TRUE(manual.create("never manual", true, false));
    named_semaphore sem;
    ASSERT_TRUE(sem.create("empty", 0, 1));

    // Checks both sides: a wait must not end early and may be at most 300 ms late, to allow for a
    // busy machine. For 250 ms the accepted range is 250 to 549.
    auto timed = [](auto&& wait, uint32_t ms) {
        auto t0 = clock_type::now();
        wait_result r = wait(ms);
        long took = elapsed_ms(t0);
        EXPECT_EQ(r, wait_result::timeout);
        EXPECT_GE(took, static_cast<long>(ms));
        EXPECT_LT(took, static_cast<long>(ms) + 300);
    };
    for (uint32_t ms : {100u, 250u}) {
        timed([&](uint32_t t) { return mx.lock(t); }, ms);
        timed([&](uint32_t t) { return ev.wait(t); }, ms);
        timed([&](uint32_t t) { return manual.wait(t); }, ms);
        timed([&](uint32_t t) { return sem.wait(t); }, ms);
    }
    auto t0 = clock_type::now();
    EXPECT_EQ(mx.lock(0), wait_result::timeout);
    EXPECT_EQ(ev.wait(0), wait_result::timeout);
    EXPECT_EQ(sem.wait(0), wait_result::timeout);
    EXPECT_LT(elapsed_ms(t0), 50);

    // A process waiting with a time-out also comes back on time.
    helper w({"event-wait", "never", "0", "100"});
    ASSERT_EQ(w.until_ready(), "");
    auto t1 = clock_type::now();
    // Exit code 1 is how the helper reports a time-out. Only an upper bound is checked, because
    // the helper may have begun waiting before t1 was taken.
    EXPECT_EQ(w.wait_exit(3000), 1);
    EXPECT_LT(elapsed_ms(t1), 400);
    h.release();
    EXPECT_EQ(h.wait_exit(), 0);
}

TEST_F(KernelObjects, WaitsSurviveSignals) {
    // A signal handler interrupting the futex sleep must not end the wait early.
    struct sigaction sa {};
    // sa_flags stays zero, so SA_RESTART is not set and a blocking call can come back with EINTR.
    sa.sa_handler = [](int) {};
    struct sigaction old;
    ::sigaction(SIGUSR1, &sa, &old);
    named_event ev;
    ASSERT_TRUE(ev.create("sig", false, false));
    // The signals must reach the thread that waits, so they are aimed at this one with
    // pthread_kill and not at the process.
    pthread_t self = ::pthread_self();
    std::atomic<bool> stop{false};
    std::thread t([&] {
        while (!stop) {
            ::pthread_kill(self, SIGUSR1);
            std::this_thread::sleep_for(10ms);
        }
    });
    auto t0 = clock_type::now();
    // With a signal about every 10 ms the sleep is interrupted some 20 times. Each time it must
    // resume with the time left: returning at once would break the lower bound, and starting again
    // with the full 200 ms would break the upper one.
    EXPECT_EQ(ev.wait(200), wait_result::timeout);
    long took = elapsed_ms(t0);
    stop = true;
    // Joined before the old handler is put back, because the default action of SIGUSR1 ends the
    // process.
    t.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_GE(took, 200);
    EXPECT_LT(took, 500);
}

TEST_F(KernelObjects, ObjectDisappearsWithItsLastHolder) {
    {
        shared_memory a, b;
        ASSERT_TRUE(a.create("last", 4096));
        ASSERT_TRUE(b.open("last"));
        // Fills the mapping with non-zero bytes, so the zero check after re-creation can tell a
        // new mapping from the old contents.
        std::memset(a.data(), 0x5a, 4096);
        a.close();
        shared_memory c;
        bool existed = false;
        ASSERT_TRUE(c.create("last", 4096, &existed));
        EXPECT_TRUE(existed);  // b still holds it
    }
    shared_memory m;
    EXPECT_FALSE(m.open("last"));
    bool existed = true;
    ASSERT_TRUE(m.create("last", 4096, &existed));
    EXPECT_FALSE(existed);
    const auto* p = static_cast<const unsigned char*>(m.data());
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << "at " << i;
    // Closed first, since an open mapping would show up in the list as "map.last".
    m.close();
    EXPECT_EQ(entries(), std::vector<std::string>{".lock"});
}

TEST_F(KernelObjects, ObjectDisappearsWhenAllHoldersWereKilled) {
    helper h1({"map-fill", "owner mem", "4096", "stale"});
    ASSERT_EQ(h1.until_ready(), "existed=0");
    helper h2({"map-create", "owner mem", "4096"});
    ASSERT_EQ(h2.until_ready(), "existed=1 data=stale size=4096");
    helper m1({"mutex-create", "owner_svr"});
    ASSERT_EQ(m1.until_ready(), "existed=0");
    {
        named_mutex alive;
        EXPECT_TRUE(alive.open("owner_svr"));  // the owner is there
    }
    // SIGKILL gives the helpers no chance to remove their files. Both holders of "owner mem" must
    // die, as one survivor would keep it existing.
    h1.kill();
    h2.kill();
    m1.kill();

    // Their files are still there, but count as absent.
    shared_memory m;
    named_mutex mx;
    // The mutex is tried with open(), the mapping below with create(): a stale file must give
    // ENOENT to the first and count as new for the second.
    EXPECT_FALSE(mx.open("owner_svr"));
    EXPECT_EQ(errno, ENOENT);
    bool existed = true;
    ASSERT_TRUE(m.create("owner mem", 4096, &existed));
    EXPECT_FALSE(existed);
    const auto* p = static_cast<const unsigned char*>(m.data());
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << "at " << i;

    // A stale file is also reinitialised to the size the new creator asks for.
    m.close();
    helper h3({"map-fill", "small", "64", "abc"});
    ASSERT_EQ(h3.until_ready(), "existed=0");
    h3.kill();
    // The stale file was made for 64 bytes. The new creator must get all 8192 and none of the old
    // "abc", which is why the first byte is checked for zero.
    ASSERT_TRUE(m.create("small", 8192, &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(m.size(), 8192u);
    EXPECT_EQ(static_cast<const char*>(m.data())[0], 0);
}

TEST_F(KernelObjects, SemaphoreCountAndMaximum) {
    named_semaphore s;
    bool existed = true;
    ASSERT_TRUE(s.create("Ostrevan_QX_DllSemaphore_NextFreeHandle", 1, 1, &existed));
    EXPECT_FALSE(existed);
    int32_t previous = -1;
    // The count is 1 of 1, so one more would make 2 and is refused. The wait takes it to 0, after
    // which a release succeeds and reports 0 as the count before.
    EXPECT_FALSE(s.release(1, &previous));  // already at its maximum
    EXPECT_EQ(s.wait(0), wait_result::signaled);
    EXPECT_EQ(s.wait(0), wait_result::timeout);
    EXPECT_TRUE(s.release(1, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(s.release(1));
    EXPECT_FALSE(s.release(0));

    named_semaphore c;
    ASSERT_TRUE(c.create("counting", 2, 5));
    EXPECT_EQ(c.wait(0), wait_result::signaled);
    EXPECT_EQ(c.wait(0), wait_result::signaled);
    EXPECT_EQ(c.wait(0), wait_result::timeout);
    // The count goes 2, 1, 0 through the waits, then 3 here. The next release would make 6 and is
    // refused whole, not filled up to 5. Adding 2 then gives 5 with 3 as the previous count, and
    // five waits drain it.
    EXPECT_TRUE(c.release(3, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(c.release(3, &previous));  // 3 + 3 > 5: nothing added
    EXPECT_TRUE(c.release(2, &previous));
    EXPECT_EQ(previous, 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.wait(0), wait_result::signaled);
    EXPECT_EQ(c.wait(0), wait_result::timeout);

    // The creation parameters of an existing semaphore are kept.
    named_semaphore again;
    // The count is 0 at this point. Had the initial value of 5 been applied again, the wait below
    // would succeed.
    ASSERT_TRUE(again.create("counting", 5, 9, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(again.wait(0), wait_result::timeout);

    EXPECT_FALSE(named_semaphore().create("bad", 2, 1));
}

TEST_F(KernelObjects, SemaphoreReleaseWakesWaitingProcesses) {
    named_semaphore s;
    ASSERT_TRUE(s.create("sem", 0, 2));
    helper a({"sem-wait", "sem", "10000"});
    helper b({"sem-wait", "sem", "10000"});
    ASSERT_EQ(a.until_ready(), "");
    ASSERT_EQ(b.until_ready(), "");
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(a.running());
    EXPECT_TRUE(b.running());
    // One call adds two counts, and both sleeping processes must wake and take one each. The final
    // wait(0) checks that neither took more nor left any behind.
    EXPECT_TRUE(s.release(2));
    EXPECT_EQ(a.wait_exit(3000), 0);
    EXPECT_EQ(b.wait_exit(3000), 0);
    EXPECT_EQ(s.wait(0), wait_result::timeout);
}

TEST_F(KernelObjects, KindsHaveSeparateNamesAndNamesMayHoldAnything) {
    shared_memory m;
    named_mutex mx;
    named_event ev;
    named_semaphore sem;
    bool existed = true;
    ASSERT_TRUE(m.create("same", 16, &existed));
    EXPECT_FALSE(existed);
    ASSERT_TRUE(mx.create("same", false, &existed));
    EXPECT_FALSE(existed);
    ASSERT_TRUE(ev.create("same", false, false, &existed));
    EXPECT_FALSE(existed);
    ASSERT_TRUE(sem.create("same", 0, 1, &existed));
    EXPECT_FALSE(existed);

    // Slashes, dots, percent signs, non-ASCII, and names near the limit of 499.
    std::vector<std::string> names = {"a/b",  "a%2Fb", "..",   ".",  "a b", "Gr\xc3\xbc\xc3\x9f" "e", "",
                                      std::string(499, 'x'), std::string(498, 'x') + "y",
                                      std::string(499, '/'), std::string(498, '/') + "%"};
    // The index depends on the order of the list above; a name inserted before the empty one
    // shifts it.
    names.erase(names.begin() + 6);  // the empty name is an unnamed object, tested elsewhere
    // All mappings stay open together, so two names that ended up in one file would show as
    // existed=true. The list has such near pairs: "a/b" against the literal "a%2Fb", and
    // 499-character names that differ just in their last character.
    std::vector<shared_memory> maps(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(maps[i].create(names[i], 8, &existed)) << names[i] << ": " << std::strerror(errno);
        EXPECT_FALSE(existed) << names[i];
    }
    for (size_t i = 0; i < names.size(); ++i) {
        shared_memory again;
        ASSERT_TRUE(again.open(names[i])) << names[i];
        EXPECT_EQ(again.data() != nullptr, true);
    }
    // Escaping each slash of a 499-character name as three characters would give 1497, far beyond
    // the 255 bytes Linux allows for a file name. The limit here checks that long names are stored
    // in a shorter form.
    for (const auto& e : entries()) EXPECT_LE(e.size(), 200u) << e;
}

TEST_F(KernelObjects, UnnamedObjectsArePrivate) {
    shared_memory m;
    bool existed = true;
    ASSERT_TRUE(m.create("", 4096, &existed));
    EXPECT_FALSE(existed);
    shared_memory n;
    ASSERT_TRUE(n.create("", 4096, &existed));
    EXPECT_FALSE(existed);
    EXPECT_FALSE(shared_memory().open(""));
    named_event e;
    ASSERT_TRUE(e.create("", false, true));
    EXPECT_EQ(e.wait(0), wait_result::signaled);
    // Not even .lock is expected, so making unnamed objects must leave the folder untouched.
    EXPECT_TRUE(entries().empty());  // nothing in the folder
}

TEST_F(KernelObjects, NamespacesAreSeparate) {
    shared_memory m;
    ASSERT_TRUE(m.create("ns test", 16));
    // Copied into a string because setenv below may invalidate the pointer that getenv returned.
    std::string mine = ::getenv("TAVRISH_NAMESPACE");
    ::setenv("TAVRISH_NAMESPACE", (mine + ".other").c_str(), 1);
    std::string other_folder = kernel_object_folder();
    EXPECT_NE(other_folder, folder_);
    {
        shared_memory o;
        bool existed = true;
        EXPECT_FALSE(o.open("ns test"));
        ASSERT_TRUE(o.create("ns test", 16, &existed));
        EXPECT_FALSE(existed);
    }
    ::unlink((other_folder + "/.lock").c_str());
    // rmdir succeeds just on an empty folder, so with .lock gone this also checks that closing `o`
    // removed its file.
    EXPECT_EQ(::rmdir(other_folder.c_str()), 0);
    ::setenv("TAVRISH_NAMESPACE", mine.c_str(), 1);
}

TEST_F(KernelObjects, FolderAndFilesArePrivate) {
    struct stat st;
    // lstat does not follow links, so a symlink in place of the folder would fail the S_ISDIR
    // check.
    ASSERT_EQ(::lstat(folder_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    std::string parent = folder_.substr(0, folder_.rfind('/'));
    ASSERT_EQ(::lstat(parent.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    shared_memory m;
    ASSERT_TRUE(m.create("priv", 16));
    ASSERT_EQ(::lstat((folder_ + "/map.priv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KernelObjects, RefusesFolderThatIsASymlinkOrOpenToOthers) {
    std::string mine = ::getenv("TAVRISH_NAMESPACE");
    std::string parent = folder_.substr(0, folder_.rfind('/'));

    // A namespace folder that is a symlink to a private folder of ours.
    std::string target = folder_ + "/target";
    // The target is itself a private folder of ours, so the symlink is the one thing left to
    // object to. It lies inside folder_, where TearDown would report it, and is therefore removed
    // at the end of the test.
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    std::string link = parent + "/ns." + mine + ".link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ::setenv("TAVRISH_NAMESPACE", (mine + ".link").c_str(), 1);
    shared_memory m;
    errno = 0;
    EXPECT_FALSE(m.create("x", 16));
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(kernel_object_folder(), "");
    ::unlink(link.c_str());

    // A namespace folder that others may enter.
    std::string open_dir = parent + "/ns." + mine + ".open";
    ASSERT_EQ(::mkdir(open_dir.c_str(), 0700), 0);
    // The umask can take bits away from mkdir's mode but does not affect chmod, so the folder
    // surely gets 0755.
    ASSERT_EQ(::chmod(open_dir.c_str(), 0755), 0);
    ::setenv("TAVRISH_NAMESPACE", (mine + ".open").c_str(), 1);
    EXPECT_FALSE(m.create("x", 16));
    EXPECT_EQ(errno, EPERM);
    ::rmdir(open_dir.c_str());

    ::setenv("TAVRISH_NAMESPACE", mine.c_str(), 1);
    ::rmdir(target.c_str());
}

TEST_F(KernelObjects, AnotherUserCannotOpenTheObjects) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user id";
    shared_memory m;
    ASSERT_TRUE(m.create("secret", 4096));
    named_mutex mx;
    ASSERT_TRUE(mx.create("secret"));
    const std::string path = folder_ + "/map.secret";
    struct stat st;
    // Confirms that the file exists under this path, so the child's failure to open it can't come
    // from a wrong name.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);

    pid_t pid = ::fork();
    if (pid == 0) {
        int failures = 0;
        // The group goes first, because the process may no longer change it after giving up root's
        // user id. Setting real, effective and saved ids leaves no way back to root. Exit code 100
        // can't be mistaken for a result, as the bits below add up to 31 at most.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(100);
        {
            shared_memory other;
            if (other.open("secret")) failures |= 1;
            named_mutex om;
            if (om.open("secret")) failures |= 2;
            if (::open(path.c_str(), O_RDWR) >= 0) failures |= 4;
            if (::open(path.c_str(), O_RDONLY) >= 0) failures |= 8;
            // Its own namespace folder, made by the attempts above.
            std::string own = kernel_object_folder();
            // True when the child's folder path starts with ours, which would mean both users
            // share one place.
            if (own.rfind(folder_, 0) == 0) failures |= 16;
            ::unlink((own + "/.lock").c_str());
            ::rmdir(own.c_str());
        }
        ::_exit(failures);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The exit code is the sum of the failed checks: 5 would mean the mapping was opened by name
    // (1) and its file by path for writing (4).
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bit 1: mapping opened by name, 2: mutex opened by name, "
                                         "4/8: file opened by path, 16: shares our folder";
}

TEST_F(KernelObjects, HandlesMoveAndCloseTwice) {
    shared_memory a;
    ASSERT_TRUE(a.create("mv", 32));
    shared_memory b(std::move(a));
    EXPECT_FALSE(a.is_open());
    EXPECT_TRUE(b.is_open());
    a = std::move(b);
    EXPECT_TRUE(a.is_open());
    a.close();
    a.close();
    EXPECT_FALSE(a.is_open());

    named_mutex mx;
    ASSERT_TRUE(mx.create("mv"));
    EXPECT_EQ(mx.lock(), wait_result::signaled);
    named_mutex moved(std::move(mx));
    // The lock was taken through `mx`, so this passes only if the move carried the recursion depth
    // and holder along with the handle. The emptied `mx` then answers failed instead of timing
    // out.
    EXPECT_TRUE(moved.unlock());
    EXPECT_EQ(mx.lock(0), wait_result::failed);

    // Closing a held mutex releases it.
    EXPECT_EQ(moved.lock(), wait_result::signaled);
    EXPECT_EQ(moved.lock(), wait_result::signaled);
    named_mutex again;
    ASSERT_TRUE(again.open("mv"));
    // The mutex is held twice here and one close must give up both levels. The other thread
    // expects signaled and not abandoned, so closing counts as a proper release.
    moved.close();
    std::thread t([&] {
        EXPECT_EQ(again.lock(100), wait_result::signaled);
        again.unlock();
    });
    t.join();
}

TEST_F(KernelObjects, ForkedChildClosingItsCopyLeavesTheParentsHold) {
    shared_memory m;
    ASSERT_TRUE(m.create("inherited", 64));
    named_event e;
    ASSERT_TRUE(e.create("inherited", true, false));
    pid_t pid = ::fork();
    if (pid == 0) {
        // A flock belongs to the open file that parent and child share after fork. An explicit
        // unlock here would drop the parent's hold too, and treating this as the last close would
        // remove the file under the parent.
        m.close();
        e.close();
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Asked from an unrelated process, which finds the mapping only while the parent's hold still
    // counts.
    helper h({"map-open", "inherited"});
    EXPECT_EQ(h.until_ready(), "open=1");
    EXPECT_EQ(h.wait_exit(), 0);
    named_event again;
    EXPECT_TRUE(again.open("inherited"));
}
