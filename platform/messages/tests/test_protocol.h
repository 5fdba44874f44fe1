/*
 * Lets a test talk to a second process over the message layer and clean up after it. isolate has
 * to come before the layer's first use and before child::start, because the helper receives the
 * namespace through the environment handed to posix_spawn. A child owns the process and the read
 * end of its pipe until wait or the destructor is done with them. pump_until keeps the test's own
 * thread handling messages while it waits for the helper.
 */
#pragma once
// Messages between the tests and their helper process, and how tests start it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages/window_messages.h"

extern char** environ;

namespace test_protocol {

// These run from 0x8001 to 0x8004, below the registered range that starts at 0xC000, so they stay
// clear of registered numbers.
inline constexpr platform::UINT hello = platform::WM_APP + 1;
inline constexpr platform::UINT quit_request = platform::WM_APP + 2;
inline constexpr platform::UINT thread_echo = platform::WM_APP + 3;
inline constexpr platform::UINT flood = platform::WM_APP + 4;

// Gives this test process a namespace of its own, once (the layer reads it
// when first used); helpers inherit it.
inline void isolate(const char* test_name) {
    static bool done = false;
    if (done) return;
    done = true;
    std::string ns = std::string("msgtest-") + std::to_string(::getpid()) + "-" + test_name;
    ::setenv("TAVRISH_NAMESPACE", ns.c_str(), 1);
}

inline std::string helper_path(const char* name) {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, n) : std::string(".");
    // The slash is kept: "/out/tests/a" gives "/out/tests/" plus name. For "." rfind finds
    // nothing, npos + 1 wraps to 0 and the bare name remains.
    return dir.substr(0, dir.rfind('/') + 1) + name;
}

// Starts a helper; with `output` set, its stdout comes back through a pipe.
struct child {
    pid_t pid = -1;
    int output = -1;

    child() = default;
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    child(child&& o) noexcept : pid(o.pid), output(o.output) { o.pid = -1, o.output = -1; }
    // Swapping hands the old process and pipe to `o`, whose destructor then ends them.
    child& operator=(child&& o) noexcept {
        std::swap(pid, o.pid);
        std::swap(output, o.output);
        return *this;
    }

    static child start(const char* helper, const std::vector<std::string>& args, bool capture = false) {
        child c;
        std::string path = helper_path(helper);
        std::vector<char*> argv{path.data()};
        // argv holds pointers into these strings, so the copy has to live until posix_spawn
        // returns.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int fds[2] = {-1, -1};
        if (capture && ::pipe2(fds, O_CLOEXEC) == 0) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (posix_spawn(&c.pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Were the parent to keep the write end open, read_all would never see the end of the
        // output.
        if (fds[1] >= 0) ::close(fds[1]);
        c.output = fds[0];
        return c;
    }

    // Blocks until the helper closes its stdout. Call it before wait when the output may fill the
    // pipe, or the helper stalls in write until it is killed.
    std::string read_all() {
        std::string out;
        char buffer[512];
        ssize_t n;
        while (output >= 0 && (n = ::read(output, buffer, sizeof buffer)) > 0) out.append(buffer, n);
        return out;
    }

    // The exit code, or -1 when it had to be killed after `bound`.
    int wait(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        if (pid < 0) return -1;
        auto end = std::chrono::steady_clock::now() + bound;
        int status = 0;
        for (;;) {
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) break;
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                pid = -1;
                return -1;
            }
            ::usleep(2000);
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ~child() {
        if (output >= 0) ::close(output);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Runs the calling thread's loop until `done` or the bound passes; true when done.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + bound;
    platform::MSG msg;
    while (!done()) {
        // Rounds down, so less than 1 ms left counts as passed.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (platform::MsgWaitForMessages(static_cast<uint32_t>(left.count())))
            while (!done() && platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
    }
    return true;
}

}  // namespace test_protocol
