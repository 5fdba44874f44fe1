#pragma once
// Process-wide state of the bus server that the server thread, the device
// threads and the server window share.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages/window_messages.h"

namespace server {

// One port with a running device thread.
struct open_port_entry {
    uint32_t port_id;
    int32_t interface_type;
    std::thread::id device_thread;
};

struct server_state {
    std::mutex open_port_lock;
    std::vector<open_port_entry> open_ports;  // guarded by open_port_lock

    // Set after the first successful open of any port; the idle exit acts
    // only once it is set.
    std::atomic<bool> port_opened_once{false};
    // Log every frame sent and received (command-line letter "p" with "l").
    std::atomic<bool> frame_logging{false};
    // Set when the server channel was owned by another server process.
    std::atomic<bool> another_server_running{false};
    // Set while the server thread is being stopped: the window that stops it
    // does not handle device events any more, so none are sent to it.
    std::atomic<bool> stopping{false};
    // The server window; 0 while there is none.
    std::atomic<platform::HWND> server_window{0};

    // Registered message numbers, filled by register_messages().
    platform::UINT dali_data_message = 0;
    platform::UINT dali_notification_message = 0;
    platform::UINT dali_ex_data_message = 0;
    platform::UINT kirt_event_message = 0;
};

server_state& state();

// Registers the window messages the server uses; call once at start-up.
void register_messages();

int open_port_count();

// Posts the idle-timer message (wParam 0 restart, 1 stop, 2 period) to the
// server window, when there is one.
void post_idle_timer(uint32_t command, int32_t value);

}  // namespace server
