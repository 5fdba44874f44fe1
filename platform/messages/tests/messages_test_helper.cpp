// The other process in the message tests.
//   register NAME...          prints the number of each name, one a line
//   echo REPLY_HWND           makes a window, tells REPLY_HWND (hello message:
//                             wParam = window, lParam = main thread id), then
//                             posts back every message it gets until quit_request
//   flood TARGET COUNT ID     posts COUNT messages: wParam = ID << 32 | seq,
//                             lParam = -seq; exit code 1 if a post failed
//   idle REPLY_HWND           makes a window, says hello, then sleeps until killed

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/messages/tests/test_protocol.h"
#include "platform/messages/window_messages.h"

using namespace platform;

namespace {

int run_echo(HWND reply) {
    bool stop = false;
    HWND self = CreateWindow([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == test_protocol::quit_request) {
            stop = true;
            return 0;
        }
        PostMessage(reply, message, wParam, lParam);
        return 0;
    });
    if (!self || !PostMessage(reply, test_protocol::hello, self, GetCurrentThreadId())) return 2;
    MSG msg;
    while (!stop && GetMessage(&msg) > 0) {
        if (msg.hwnd == 0)  // a thread message comes back marked as such
            PostMessage(reply, test_protocol::thread_echo, msg.message, msg.lParam);
        else
            DispatchMessage(&msg);
    }
    return 0;
}

int run_flood(HWND target, uint64_t count, uint64_t id) {
    for (uint64_t seq = 0; seq < count; ++seq)
        if (!PostMessage(target, test_protocol::flood, (id << 32) | seq, -static_cast<LPARAM>(seq))) return 1;
    return 0;
}

int run_idle(HWND reply) {
    HWND self = CreateWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    if (!self || !PostMessage(reply, test_protocol::hello, self, GetCurrentThreadId())) return 2;
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    std::string mode = argv[1];
    if (mode == "register") {
        for (int i = 2; i < argc; ++i) std::printf("%u\n", RegisterWindowMessage(std::string_view(argv[i])));
        return 0;
    }
    if (mode == "echo" && argc == 3) return run_echo(static_cast<HWND>(std::strtoul(argv[2], nullptr, 0)));
    if (mode == "flood" && argc == 5)
        return run_flood(static_cast<HWND>(std::strtoul(argv[2], nullptr, 0)), std::strtoull(argv[3], nullptr, 0),
                         std::strtoull(argv[4], nullptr, 0));
    if (mode == "idle" && argc == 3) return run_idle(static_cast<HWND>(std::strtoul(argv[2], nullptr, 0)));
    return 64;
}
