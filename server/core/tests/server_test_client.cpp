// A client process for the tests: opens a port with a window of its own and
// prints every frame notification that window gets.
//   server_test_client <port> <handle> <type> <ms> [<after>]   listen for ms, then close
//       (and go on listening for `after` ms)
#include <chrono>
#include <cstdio>
#include <string>

#include "common/protocol/window_messages.h"
#include "platform/messages/window_messages.h"
#include "server/core/tests/test_client.h"

int main(int argc, char** argv)
{
    if (argc < 5) return 2;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const uint32_t port = uint32_t(std::stoul(argv[1]));
    const int32_t handle = std::stoi(argv[2]);
    const int32_t type = std::stoi(argv[3]);
    const int ms = std::stoi(argv[4]);
    const platform::UINT data_message = platform::RegisterWindowMessage(protocol::dali_data_message_name);
    const platform::HWND window = platform::CreateWindow(
        [&](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
            if (msg == data_message) std::printf("data %llu %lld\n", (unsigned long long)w, (long long)l);
            return 0;
        });
    const auto reply = server_test::open_port(handle, port, type, window);
    std::printf("open %d %d\n", reply.rc, reply.result);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    platform::MSG msg;
    while (std::chrono::steady_clock::now() < end) {
        if (!platform::MsgWaitForMessages(20)) continue;
        while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
    }
    std::printf("close %d\n", server_test::close_port(port, handle));
    const auto after = std::chrono::steady_clock::now() + std::chrono::milliseconds(argc > 5 ? std::stoi(argv[5]) : 0);
    while (std::chrono::steady_clock::now() < after) {
        if (!platform::MsgWaitForMessages(20)) continue;
        while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
    }
    std::printf("end\n");
    return 0;
}
