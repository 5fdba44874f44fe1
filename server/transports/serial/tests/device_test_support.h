#pragma once
// Helpers of the device tests: a send through a device as the device thread
// does it, a client window that collects what the devices post, and the
// build settings the scripted interfaces match.

#include <cstdint>
#include <vector>

#include "common/protocol/ipc_message.h"
#include "platform/messages/window_messages.h"
#include "server/core/device_thread.h"
#include "server/core/template_device.h"
#include "server/transports/serial/tests/pty_peer.h"

namespace serial_test {

inline constexpr int32_t no_completion = -999;
inline constexpr int32_t test_handle = 5;
inline constexpr uint8_t usb_kind = 0x21;
inline constexpr uint8_t rs232_kind = 0x31;
inline constexpr uint64_t accepted_product = 0x0000AABBCCDD;

// Installs the test build settings (kind codes, products, firmware and constant).
void install_test_settings();
std::array<uint8_t, 24> test_auth_constant();

// The result the device thread would reply with; no_completion when the
// send did not complete within the device thread's wait.
int32_t send_frame(server::TemplateDevice& device, uint16_t frame_type, uint32_t data, uint16_t flags = 0,
                   uint8_t dtr = 0, uint8_t device_type = 0, int32_t handle = test_handle,
                   uint32_t wait_ms = server::device_answer_timeout_ms);

struct posted {
    platform::UINT message;
    platform::WPARAM wparam;
    platform::LPARAM lparam;
};

// A window of the calling thread that records every message posted to it.
class message_sink {
public:
    message_sink();
    ~message_sink();
    platform::HWND window() const { return window_; }
    // Handles messages until pred holds over what came, or the time is up.
    bool pump_until(const std::function<bool(const std::vector<posted>&)>& pred, int timeout_ms);
    const std::vector<posted>& messages() const { return messages_; }

private:
    platform::HWND window_ = 0;
    std::vector<posted> messages_;
};

}  // namespace serial_test
