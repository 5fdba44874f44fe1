#pragma once
// One device thread per open port: owns the port's device channel, creates
// the interface-device object and runs the port's command loop.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "common/protocol/ipc_message.h"

namespace server {

// Hand-over between the server thread and a starting device thread.  The
// thread works on its own copy of the open request and reports the kind and
// result here; a thread that reports after the server stopped waiting ends
// at once.
struct device_thread_start {
    protocol::ipc_message request;
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool abandoned = false;  // the server gave up waiting
    int32_t interface_type = 0;
    int32_t result = -1;
    std::thread::id thread_id;  // set when the thread is started
};

inline constexpr uint32_t device_answer_timeout_ms = 1800;

// Starts a detached device thread; false when no thread could be started.
bool start_device_thread(std::shared_ptr<device_thread_start> start);

// The wait for the start report; false on time-out (the start is then abandoned).
bool wait_device_thread_started(device_thread_start& start, uint32_t timeout_ms);

}  // namespace server
