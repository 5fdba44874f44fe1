#pragma once
// What the server window needs of the server it runs: start and stop, the
// open-port count, the device-change check and where device threads find the
// window. The server's own controller stands behind it in the program; tests
// put a fake there, so that the window runs without server threads.

#include <cstdint>

#include "platform/messages/window_messages.h"

namespace server {

class server_link {
public:
    virtual ~server_link() = default;
    virtual void start() = 0;
    // May run on a thread other than the window's; the window keeps handling
    // the device threads' messages meanwhile.
    virtual void stop() = 0;
    virtual int open_port_count() = 0;
    virtual bool port_opened_once() = 0;
    virtual bool handle_device_change(uint64_t event, int64_t data) = 0;
    // The window handle device threads post and send to; 0 when there is none.
    virtual void set_server_window(platform::HWND window) = 0;
};

}  // namespace server
