// A bus server without its window, for the tests: the server thread, the
// virtual device, and a plain message loop standing in for the window.
// Prints one line per message the window would get.
//   server_test_host [--usb N]   (N fake USB interfaces with serials 1..N)
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/protocol/window_messages.h"
#include "platform/messages/window_messages.h"
#include "server/core/server_state.h"
#include "server/core/server_thread.h"
#include "server/core/template_device.h"
#include "server/transports/virtual/virtual_device.h"

namespace {
// The signal handler does nothing but set this flag; the message loop acts on it, since stopping
// threads and printing are not allowed inside a signal handler.
std::atomic<bool> g_stop{false};
void on_term(int) { g_stop = true; }
}  // namespace

int main(int argc, char** argv)
{
    uint32_t usb_count = 0;
    // The bound i + 1 < argc guarantees that a value follows, so a trailing --usb without a number
    // is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--usb") == 0) usb_count = uint32_t(std::stoul(argv[i + 1]));
    std::signal(SIGTERM, on_term);
    // Into a pipe, stdout would otherwise be buffered in blocks: the tests would wait for lines
    // that are still held back, and a killed host would lose them.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    server::register_messages();
    server::register_virtual_device();
    if (usb_count) {
        server::usb_interface_list usb;
        usb.serial_at = [usb_count](uint32_t i) -> std::optional<uint32_t> {
            // Index 0 has serial 1, and so on; an index at or past the count yields no serial.
            if (i < usb_count) return i + 1;
            return std::nullopt;
        };
        usb.interface_serial_at = usb.serial_at;
        server::set_usb_interface_list(usb);
    }

    const auto& st = server::state();
    const platform::HWND window = platform::CreateWindow([&](platform::HWND, platform::UINT msg, platform::WPARAM w,
                                                             platform::LPARAM l) -> platform::LRESULT {
        if (msg == st.dali_data_message) {
            std::printf("frame %llu %lld\n", (unsigned long long)w, (long long)l);
        } else if (msg == st.dali_notification_message) {
            // The record lives only as long as the send, so its fields are printed here and the
            // pointer is not kept.
            const auto* n = reinterpret_cast<const server::device_notification*>(l);
            std::printf("event %d %d\n", n->device_id, n->event);
        } else if (msg == protocol::idle_timer_message) {
            std::printf("idle %llu %lld\n", (unsigned long long)w, (long long)l);
        }
        return 0;
    });
    // Set before the server thread starts, so that its first notifications already have a window
    // to go to.
    server::state().server_window = window;
    // GetMessage blocks while nothing arrives. The 20 ms timer makes it return regularly, so the
    // loop sees a stop request or an ended server thread on an otherwise silent server.
    platform::SetTimer(window, 1, 20);

    server::server_thread_controller controller;
    controller.start();
    std::printf("ready\n");
    platform::MSG msg;
    while (platform::GetMessage(&msg) > 0) {
        platform::DispatchMessage(&msg);
        if (controller.thread_ended() && server::state().another_server_running) {
            std::printf("another server runs\n");
            return 3;
        }
        if (g_stop) break;
    }
    const auto start = std::chrono::steady_clock::now();
    controller.stop();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The count is taken after stop() has returned, so it shows the ports that were left open.
    std::printf("stopped %lld %d\n", (long long)took.count(), server::open_port_count());
    return 0;
}
