/*
 * Lets a test send one frame and get its result as a plain return value, then look at the messages
 * that devices posted meanwhile. send_frame blocks until the device completes or the wait runs
 * out. Posted messages are recorded only while pump_until dispatches them, so a test must pump
 * before it checks messages().
 */
#include "server/transports/serial/tests/device_test_support.h"

#include <chrono>

#include "server/core/device_thread.h"
#include "server/core/server_state.h"
#include "server/transports/serial/build_settings.h"

namespace serial_test {

std::array<uint8_t, 24> test_auth_constant()
{
    std::array<uint8_t, 24> c{};
    // Gives 0x30 to 0x47, all different.
    for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(0x30 + i);
    return c;
}

void install_test_settings()
{
    use_private_registry();
    server::kirt_build_settings s;
    s.usb_interface_kinds = {usb_kind, 0x22};
    s.rs232_interface_kinds = {rs232_kind, 0x32};
    s.accepted_kirt_interface_products = {0x1111, accepted_product};
    // Only usb_kind gets a minimum firmware; rs232_kind has no entry.
    s.kirt_auth_min_firmware = {{usb_kind, 0x010000}};
    s.gateway_auth_constant = test_auth_constant();
    server::set_build_settings(s);
}

int32_t send_frame(server::TemplateDevice& device, uint16_t frame_type, uint32_t data, uint16_t flags, uint8_t dtr,
                   uint8_t device_type, int32_t handle, uint32_t wait_ms)
{
    protocol::send_request r{};
    r.header.length = protocol::send_request_length;
    r.header.command = uint16_t(protocol::ipc_command::send_data);
    r.client_handle = handle;
    r.frame_type = frame_type;
    r.flags = flags;
    r.dtr = dtr;
    r.device_type = device_type;
    r.data = data;
    r.result = -4;
    protocol::ipc_message m;
    m.put(r);
    device.begin_send();
    device.SendBusData(m);
    const bool answered = device.wait_answer(wait_ms);
    // The reply is fetched before end_send closes the exchange.
    const auto reply = device.reply_block();
    device.end_send();
    // A timeout gives no_completion (-999), which keeps it apart from the preset result of -4.
    return answered ? reply.get<int32_t>(offsetof(protocol::send_request, result)) : no_completion;
}

message_sink::message_sink()
{
    static std::once_flag once;
    // Each test may create its own sink, but the messages are registered once per process.
    std::call_once(once, [] { server::register_messages(); });
    // The handler captures this, so the sink must stay at its address while the window exists.
    window_ = platform::CreateWindow([this](platform::HWND, platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
        messages_.push_back({m, w, l});
        return platform::LRESULT(0);
    });
}

message_sink::~message_sink()
{
    // Ends the handler's use of messages_ before that member is destroyed.
    if (window_) platform::DestroyWindow(window_);
}

bool message_sink::pump_until(const std::function<bool(const std::vector<posted>&)>& pred, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Checked before any waiting, over everything recorded since construction, so earlier messages
    // can satisfy it at once.
    while (!pred(messages_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Waits at most 20 ms at a time, so a condition that changes without a message is still
        // noticed; with 5 ms left it waits 5.
        platform::MsgWaitForMessages(uint32_t(std::min<int64_t>(left.count(), 20)));
        platform::MSG msg;
        while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
    }
    return true;
}

}  // namespace serial_test
