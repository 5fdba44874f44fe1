// Posts between processes: how many messages a second the receiving process
// takes out of its queue, with one and with several sending processes.
//   messages_bench [count]            runs the measurement
//   messages_bench send HWND COUNT    (the sending side, started by the above)

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/messages/window_messages.h"

// Handed to posix_spawn so that the senders inherit TAVRISH_NAMESPACE from this process.
extern char** environ;

using namespace platform;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr UINT bench_message = WM_APP + 10;

// A failed post is counted but not repeated; the exit status 1 then tells measure about it.
int send_side(HWND target, uint64_t count) {
    uint64_t failed = 0;
    for (uint64_t i = 0; i < count; ++i)
        if (!PostMessage(target, bench_message, i, static_cast<LPARAM>(i))) ++failed;
    if (failed) std::fprintf(stderr, "%llu posts failed\n", static_cast<unsigned long long>(failed));
    return failed ? 1 : 0;
}

pid_t start_sender(HWND target, uint64_t count) {
    char self[4096];
    // readlink writes no terminating zero, so one byte is kept back for it.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    // These strings own the text argv points into, so they must live until posix_spawn returns.
    std::string h = std::to_string(target), c = std::to_string(count);
    char send_arg[] = "send";
    char* argv[] = {self, send_arg, h.data(), c.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

void measure(int senders, uint64_t each) {
    uint64_t received = 0;
    clock_type::time_point first, last;
    HWND window = CreateWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m != bench_message) return 0;
        // The clock starts at the first message, leaving out the time to start the senders. With a
        // single message first and last nearly coincide.
        if (received++ == 0) first = clock_type::now();
        last = clock_type::now();
        return 0;
    });
    std::vector<pid_t> children;
    for (int s = 0; s < senders; ++s) children.push_back(start_sender(window, each));
    // Computed from each, so a remainder lost in main's division is not waited for: a count of 10
    // over 4 senders gives 2 each and a total of 8.
    const uint64_t total = each * senders;
    // Lost posts would keep received below total for good; this deadline ends the loop anyway.
    const auto give_up = clock_type::now() + std::chrono::seconds(60);
    MSG msg;
    while (received < total && clock_type::now() < give_up)
        if (MsgWaitForMessages(1000))
            while (PeekMessage(&msg)) DispatchMessage(&msg);
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Death by a signal counts as a failure too, not just a nonzero exit status.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    double seconds = std::chrono::duration<double>(last - first).count();
    std::printf("%d sender process%s: %llu of %llu messages received, %.0f messages/s%s\n", senders,
                senders == 1 ? "" : "es", static_cast<unsigned long long>(received),
                static_cast<unsigned long long>(total), seconds > 0 ? received / seconds : 0.0,
                failed ? " (some posts failed)" : "");
    // The window's handler holds references to this function's locals, so the window must go
    // before they do.
    DestroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
    // The sending side returns before the namespace is set below; a name made from its own pid
    // would lead its posts to a different address.
    if (argc == 4 && std::string(argv[1]) == "send")
        return send_side(static_cast<HWND>(std::strtoul(argv[2], nullptr, 0)), std::strtoull(argv[3], nullptr, 0));
    uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 1000000;
    // The transport hashes the namespace once and keeps the result, so it must be set before the
    // first measure.
    std::string ns = "messages-bench-" + std::to_string(::getpid());
    ::setenv("TAVRISH_NAMESPACE", ns.c_str(), 1);
    measure(1, count);
    measure(2, count / 2);
    measure(4, count / 4);
    return 0;
}
