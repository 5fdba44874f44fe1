// Frames per second through the KIRT interface device to a scripted KIRT
// interface on a pty that answers at once, beside the bare round trip of the
// same pty (plain file descriptors) and of the serial port layer's capture.

#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/logging/logger.h"
#include "server/transports/serial/kirt_device.h"
#include "server/transports/serial/serial_port.h"
#include "server/transports/serial/tests/device_test_support.h"
#include "server/transports/serial/tests/scripted_interfaces.h"

using namespace serial_test;
using clock_type = std::chrono::steady_clock;

namespace {

double per_second(int count, clock_type::duration d)
{
    return count / std::chrono::duration<double>(d).count();
}

// Bare pty: write 9 bytes on one end, echo them on the other, read them back.
double raw_round_trips(int count)
{
    // Raw mode matters here: with the default line settings a read would wait for a newline, and
    // the frame has none.
    termios raw{};
    cfmakeraw(&raw);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return 0;
    std::thread echo([&] {
        uint8_t b[64];
        // Counts bytes, not frames, because a read may return part of a frame; the thread ends
        // after count * 9 bytes, 18000 for 2000 frames, so that join() returns.
        for (int got = 0; got < count * 9;) {
            const ssize_t n = read(master, b, sizeof b);
            if (n <= 0) break;
            got += int(n);
            if (write(master, b, size_t(n)) != n) break;
        }
    });
    const uint8_t frame[9] = {0x59, 0x34, 0x05, 0x00, 0x43, 0x01, 0xA5, 0x00, 0xD6};
    const auto start = clock_type::now();
    for (int i = 0; i < count; ++i) {
        if (write(slave, frame, sizeof frame) != ssize_t(sizeof frame)) break;
        uint8_t back[9];
        // One frame is in flight at a time: the next write waits until all nine bytes are back.
        for (size_t got = 0; got < sizeof back;) {
            const ssize_t n = read(slave, back + got, sizeof back - got);
            if (n <= 0) break;
            got += size_t(n);
        }
    }
    // Taken before join(), so ending the thread is not measured. The master stays open until the
    // thread that reads it is done.
    const auto elapsed = clock_type::now() - start;
    echo.join();
    close(master);
    close(slave);
    return per_second(count, elapsed);
}

// The serial port layer: a write whose echoed answer is captured.
double port_round_trips(int count)
{
    pty_peer pty(210);
    pty.start([](pty_peer& p, const std::vector<uint8_t>& b) { p.send(b); });
    server::CSerialPort port;
    if (!port.open_standard(210)) return 0;
    const uint8_t frame[9] = {0x59, 0x34, 0x05, 0x00, 0x43, 0x01, 0xA5, 0x00, 0xD6};
    const auto start = clock_type::now();
    int ok = 0;
    // A round trip counts as good when all nine echoed bytes are captured within 1000 ms.
    for (int i = 0; i < count; ++i) ok += port.Write(frame, sizeof frame, true, sizeof frame, 1000) ? 1 : 0;
    const auto elapsed = clock_type::now() - start;
    if (ok != count) std::printf("  (%d of %d port round trips failed)\n", count - ok, count);
    // Failed round trips stay in count, and the time they took stays in elapsed, so the rate is
    // only meaningful when no failures were printed.
    return per_second(count, elapsed);
}

double kirt_frames(int count)
{
    pty_peer pty(211);
    kirt_identity id;
    // The identity is complete before the peer is built, since the peer keeps its own copy; later
    // changes to id would not reach it.
    id.hardware_kind = usb_kind;
    id.firmware = 0x020000;
    id.product_code = accepted_product;
    id.auth_constant = test_auth_constant();
    kirt_peer peer(pty, id);
    peer.answers[0xFF90] = 0x5A;
    server::dali2_rs232_kirt_device device(20);
    uint32_t port = 211;
    int32_t type = 20;
    // A port that does not open or a device that is not accepted shows up as a rate of 0.
    if (device.OpenPort(test_handle, &port, &type) != test_handle || !device.accepted()) return 0;
    device.register_client(test_handle, 0);
    int ok = 0;
    const auto start = clock_type::now();
    // Only the scripted byte 0x5A counts; any other result makes the send a failure.
    for (int i = 0; i < count; ++i) ok += send_frame(device, 2, 0xFF90) == 0x5A ? 1 : 0;
    const auto elapsed = clock_type::now() - start;
    if (ok != count) std::printf("  (%d of %d KIRT sends failed)\n", count - ok, count);
    device.ClosePort(test_handle);
    return per_second(count, elapsed);
}

}  // namespace

int main()
{
    logging::set_console_level(logging::verbosity_error);
    install_test_settings();
    const int count = 2000;
    // Each measurement runs to its end while its printf arguments are evaluated, so the three
    // never overlap.
    std::printf("bare pty round trip (9 bytes):          %10.0f per second\n", raw_round_trips(count));
    std::printf("serial port write + answer capture:     %10.0f per second\n", port_round_trips(count));
    std::printf("KIRT device, answered 16-bit queries:   %10.0f frames per second\n", kirt_frames(count));
    return 0;
}
