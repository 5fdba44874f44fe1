// Frames per second through the display gateway device to a gateway peer on
// loopback, beside bare request/response round trips of the same message to
// the same peer through the websocket client alone.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <algorithm>

#include "server/transports/websocket/dali_display_device.h"
#include "server/transports/websocket/tests/ws_test_peer.h"
#include "server/transports/websocket/ws_client.h"
#include "server/transports/websocket/ws_messages.h"

using namespace std::chrono;

namespace {

constexpr int frames = 2000;

// Opens the device as client 1, sends one prepared request over and over and returns frames per
// second, or 0 when the port does not open.
double device_rate(const std::string& address)
{
    server::dali_display_device device(address);
    uint32_t port = 0x3000001;
    int32_t type = 18;
    if (device.OpenPort(1, &port, &type) != 1) return 0;
    protocol::send_request r{};
    r.client_handle = 1;
    r.frame_type = 2;
    r.data = 0xFF00;  // broadcast OFF: one result message, no answer
    protocol::ipc_message request;
    request.put(r);
    request.set_header(protocol::send_request_length, protocol::ipc_command::send_data);
    int failures = 0;
    const auto start = steady_clock::now();
    // -2 is the expected result for a frame that gets no answer; anything else counts as a
    // failure.
    for (int i = 0; i < frames; ++i)
        if (device.SendBusData(request) != -2) ++failures;
    const double seconds = duration<double>(steady_clock::now() - start).count();
    device.ClosePort(1);
    if (failures) std::printf("device sends that failed: %d\n", failures);
    return frames / seconds;
}

// Makes the same round trip with the client alone. client->run() works on the io thread, while the
// calling thread sends a message and waits for its result before the next, so one message is in
// flight at a time. The lock guards opened and results between the two threads.
double bare_rate(const std::string& address)
{
    std::mutex lock;
    std::condition_variable signal;
    bool opened = false;
    int results = 0;
    server::ws_handlers handlers;
    handlers.opened = [&] {
        std::lock_guard l(lock);
        opened = true;
        signal.notify_all();
    };
    handlers.text_message = [&](const std::string& text) {
        // Only texts holding "daliFrame" count as results; others would release the sender too
        // early.
        if (text.find("\"daliFrame\"") == std::string::npos) return;
        std::lock_guard l(lock);
        ++results;
        signal.notify_all();
    };
    auto client = server::make_plain_ws_client(handlers, {});
    std::string error;
    if (!client->create_connection("ws://" + address, {}, error)) return 0;
    std::thread io([&] { client->run(); });
    {
        std::unique_lock l(lock);
        signal.wait_for(l, 5s, [&] { return opened; });
    }
    // Built once, ahead of the clock, so that composing the message is not timed.
    const std::string message = server::write_compact(server::make_dali_frame_message(0, 16, 0xFF00, false, false, 4));
    const auto start = steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        client->send_text(message);
        std::unique_lock l(lock);
        // For i = 0 this waits until results reaches 1. Five seconds without a result end the
        // loop.
        if (!signal.wait_for(l, 5s, [&] { return results > i; })) break;
    }
    const double seconds = duration<double>(steady_clock::now() - start).count();
    // Stop and join come before the locals leave scope, since the handlers hold references to
    // them.
    client->stop();
    io.join();
    return frames / seconds;
}

}  // namespace

int main()
{
    ws_test::peer peer({});
    const std::string address = "127.0.0.1:" + std::to_string(peer.port()) + "/";
    // Alternate the two so that neither gets a warmer peer.
    double bare = 0, device = 0;
    for (int round = 0; round < 3; ++round) {
        // Keeping the maximum leaves out slower rounds, and the 0 of a failed run loses to a
        // working one.
        bare = std::max(bare, bare_rate(address));
        device = std::max(device, device_rate(address));
    }
    std::printf("frames: %d per run, best of 3 runs each, peer on 127.0.0.1:%d\n", frames, peer.port());
    std::printf("bare request/response: %8.0f per second\n", bare);
    std::printf("device SendBusData:    %8.0f per second\n", device);
    // Rates are inverse to times, so bare / device is the time ratio: 10000 against 5000 per
    // second prints 2.00.
    std::printf("time per frame, device / bare: %.2f\n", bare / device);
    return 0;
}
