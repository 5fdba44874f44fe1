// Frames per second from a multi-line gateway device to a gateway peer on
// loopback, beside the ceiling that the pacing allows (31 ms per bus frame
// of the previous block, plus 1 ms).

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "server/transports/network/tavrish_tcp.h"
#include "server/transports/network/tests/fake_gateway.h"

namespace {

using server::TavrishTCP;

// The configurations differ only in flags; the other fields are the same for each, so the measured
// times can be compared.
server::ipc_message send_block(uint16_t flags)
{
    protocol::send_request r{};
    r.header.length = protocol::send_request_length;
    r.client_handle = 1;
    r.frame_type = 2;
    r.flags = flags;
    r.data = 0xFF90;
    r.result = -1;
    r.pending = -1;
    server::ipc_message m;
    m.put(r);
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    const int blocks = argc > 1 ? std::atoi(argv[1]) : 60;
    test_peer::fake_gateway peer;
    peer.set_dali_line([](const uint8_t* block, uint8_t) { return test_peer::answer_block(2, block[7]); });
    TavrishTCP device(INADDR_LOOPBACK, peer.port());
    uint32_t port = 0x2000000;
    int32_t type = 1;
    if (device.OpenPort(1, &port, &type) != 1) {
        std::fprintf(stderr, "cannot open the gateway peer\n");
        return 1;
    }
    // frames has to be the number of bus frames the flags produce: the floor and both rates are
    // computed from it, and nothing here checks it against the device.
    struct config {
        const char* name;
        uint16_t flags;
        int frames;
    } configs[] = {{"single frame", 0, 1}, {"frame sent twice", 0x100, 2}, {"DTR, type and store first", 0xE00, 5}};
    std::printf("%-28s %7s %10s %10s %10s %12s %9s\n", "block", "blocks", "ms/block", "floor ms", "frames/s",
                "at floor f/s", "answered");
    for (const auto& c : configs) {
        // Built once per configuration, outside the timed loop, so that building it does not
        // count.
        const auto request = send_block(c.flags);
        // Settle the pacing on this block's frame count first.
        device.begin_send();
        device.SendBusData(request);
        device.wait_answer(1800);
        device.end_send();
        int answered = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < blocks; ++i) {
            // Waiting up to 1800 ms for the answer before end_send keeps blocks from overlapping,
            // so the time per block includes the round trip. The results of wait_answer add up to
            // the "answered" column.
            device.begin_send();
            device.SendBusData(request);
            answered += device.wait_answer(1800);
            device.end_send();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double frames_per_s = blocks * c.frames / seconds;
        // One frame gives a floor of 32 ms and a ceiling of 1000 / 32 = 31.25 frames/s; five
        // frames give 156 ms and 5000 / 156 = 32.05, because the extra 1 ms is shared by more
        // frames.
        const double floor_ms = 31.0 * c.frames + 1.0;  // pause before each block
        const double ceiling = c.frames * 1000.0 / floor_ms;
        std::printf("%-28s %7d %10.2f %10.2f %10.2f %12.2f %9d\n", c.name, blocks, seconds * 1000.0 / blocks, floor_ms,
                    frames_per_s, ceiling, answered);
    }
    device.ClosePort(1);
    return 0;
}
