/*
 * Detects which interface is on a COM port, writes frames in that interface's form and parses what
 * it sends back. Detect tries several requests at two baud rates and stores the type that
 * WriteFrame later uses to choose a frame form. Received bytes pass through OnBytes to parse_byte,
 * which hands checked frames to the owner. The sending and receiving sides share atomic flags:
 * damaged input or a missing answer marks the line out of step, and the next WriteFrame then drops
 * incoming bytes until the line is quiet.
 */
#include "server/transports/serial/serial_dali_port.h"

#include <chrono>
#include <thread>

#include "platform/logging/logger.h"
#include "server/core/template_device.h"
#include "server/transports/serial/build_settings.h"
#include "server/transports/serial/kirt_packet.h"

namespace server {

namespace {

// Longer than any pause inside one frame at 19200 baud.
constexpr std::chrono::milliseconds frame_gap{50};

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Puts the XOR of all other bytes into the last one, so the XOR over the whole frame is 0.
template <size_t N>
void close_with_xor(std::array<uint8_t, N>& frame)
{
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < N; ++i) x ^= frame[i];
    frame[N - 1] = x;
}

bool listed(const std::vector<uint8_t>& codes, uint8_t code)
{
    for (auto c : codes)
        if (c == code) return true;
    return false;
}

}  // namespace

// Only the high nibble counts: 0x52 gives kind 8 with 3 bytes, while 0x10 starts no frame.
std::optional<serial_frame_shape> serial_frame_shape_of(uint8_t first)
{
    struct entry {
        uint8_t nibble;
        serial_frame_shape shape;
    };
    static constexpr entry shapes[] = {{0x2, {6, 3}}, {0x4, {7, 4}}, {0x5, {8, 3}}, {0x6, {9, 5}}, {0xF, {12, 6}}};
    for (const auto& e : shapes)
        if (e.nibble == first >> 4) return e.shape;
    return std::nullopt;
}

// The length must match the first byte's shape exactly. For example, 0x52 0xFE 0xAC passes, since
// 0x52 ^ 0xFE is 0xAC.
bool serial_frame_well_formed(const uint8_t* b, size_t length)
{
    if (length == 0) return false;
    const auto shape = serial_frame_shape_of(b[0]);
    if (!shape || shape->length != length) return false;
    // Kind 12 carries one byte outside its check (byte 4).
    const size_t checked = shape->kind == 12 ? 4 : length - 1;
    uint8_t x = 0;
    for (size_t i = 0; i < checked; ++i) x ^= b[i];
    return x == b[length - 1];
}

// Only 16 data bits fit: command 0x00 with data 0xA312 gives 00 00 00 00 A3 12 B1.
std::array<uint8_t, 7> serial_frame_8(uint8_t command, uint32_t data)
{
    std::array<uint8_t, 7> f{command, 0, 0, 0, uint8_t(data >> 8), uint8_t(data), 0};
    close_with_xor(f);
    return f;
}

// Carries 24 data bits: command 0x83 with data 0xA312 gives 83 00 A3 12 32.
std::array<uint8_t, 5> serial_frame_9(uint8_t command, uint32_t data)
{
    std::array<uint8_t, 5> f{command, uint8_t(data >> 16), uint8_t(data >> 8), uint8_t(data), 0};
    close_with_xor(f);
    return f;
}

SerialDaliDevice::SerialDaliDevice(uint32_t port, TemplateDevice* owner) : port_(port), owner_(owner) {}

SerialDaliDevice::~SerialDaliDevice()
{
    // Cleared before closing, so that bytes arriving meanwhile are not passed to an owner that may
    // itself be in destruction.
    owner_ = nullptr;
    Close();
}

// Tries 38400 baud first and 19200 only if nothing was recognised. The port stays open at the rate
// last set, which after a success is the rate that worked, so frames can follow directly.
int32_t SerialDaliDevice::Detect()
{
    if (!IsOpen() && !open_standard(port_)) return detected_type_ = detect_cannot_open;
    const auto settings = current_build_settings();
    uint8_t answer[8] = {};
    auto probe = [&](const uint8_t* data, size_t length, size_t answer_length, uint32_t timeout) {
        // Cleared for each probe so that bytes of an earlier answer cannot pass for this one. The
        // buffer limits answer_length to 8.
        std::fill(std::begin(answer), std::end(answer), uint8_t(0));
        const bool ok = Write(data, length, true, answer_length, timeout) != 0;
        return ok && ReadAnswer(answer, answer_length) >= answer_length;
    };

    SetBautRate(38400, 8, parity_none, one_stop_bit);
    SetRts(true);
    SetDtr(false);
    sleep_ms(100);
    int32_t result = detect_nothing;
    const auto frame_9 = serial_frame_9(0xC0, 0);
    const auto frame_8 = serial_frame_8(0xC0, 0x0001);
    // The answer must have at least 4 payload bytes: they occupy bytes 3 to 6, so the kind code at
    // byte 6 is payload and byte 7 the checksum.
    const auto information = build_kirt_packet(kirt_type::device_information);
    const auto bootloader = build_kirt_packet(kirt_type::bootloader_query);
    // The high nibble is tested as well because an all-zero answer would satisfy the XOR.
    if (probe(frame_9.data(), frame_9.size(), 5, fast_probe_timeout_ms) &&
        answer[4] == (answer[0] ^ answer[1] ^ answer[2] ^ answer[3]) && (answer[0] >> 4) == 6) {
        result = 9;
    } else if (probe(frame_8.data(), frame_8.size(), 3, fast_probe_timeout_ms) && answer[2] == (answer[0] ^ answer[1]) &&
               (answer[0] >> 4) == 0xF) {
        result = 12;
    } else if (probe(information.data(), information.size(), 8, fast_probe_timeout_ms) &&
               kirt_packet_valid(std::span<const uint8_t>(answer, 8)) && answer[1] == kirt_type::device_information + 1 &&
               answer[2] >= 4) {
        // The hardware kind code (byte 6) tells the interface apart.
        if (listed(settings->usb_interface_kinds, answer[6]))
            result = 20;
        else if (listed(settings->rs232_interface_kinds, answer[6]))
            result = 19;
        else
            logging::info("COM{}: KIRT interface of unknown hardware kind {}", port_, answer[6]);
    }
    // Also reached when a KIRT interface answered with an unlisted hardware kind, as that leaves
    // the result at detect_nothing.
    if (result == detect_nothing && probe(bootloader.data(), bootloader.size(), 3, fast_probe_timeout_ms) &&
        answer[1] == 0x0A) {
        logging::info("found a device in bootloader!");
        result = 22;
    }
    if (result == detect_nothing) {
        sleep_ms(150);
        SetBautRate(19200, 8, parity_none, one_stop_bit);
        SetRts(true);
        SetDtr(false);
        sleep_ms(50);
        if (probe(frame_8.data(), frame_8.size(), 3, slow_probe_timeout_ms) && answer[2] == (answer[0] ^ answer[1])) {
            switch (answer[0] >> 4) {
            case 1: result = 4; break;
            case 2: result = 6; break;
            case 3: result = 5; break;
            case 4: result = 7; break;
            // Bits 2 and 3 separate two types with the same nibble: 0x58 gives 9, 0x54 gives 8.
            case 5: result = (answer[0] & 0x0C) == 0x08 ? 9 : 8; break;
            default: break;
            }
        }
    }
    return detected_type_ = result;
}

// Blocks the caller until the line has been quiet for resync_quiet, or for about resync_limit if
// bytes keep coming. It returns at once when the line is in step and no answer is due.
void SerialDaliDevice::resynchronise_if_needed()
{
    // The previous frame's answer may still be on its way.
    if (answer_outstanding_) out_of_step_ = true;
    if (!out_of_step_) return;
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    discarding_ = true;
    // The quiet time counts from now; an older time stamp could end the wait immediately.
    last_byte_ = start;
    while (clock::now() - last_byte_.load() < resync_quiet && clock::now() - start < resync_limit)
        sleep_ms(2);
    // Set before discarding ends, so that the first byte let through starts a new frame.
    restart_parser_ = true;
    discarding_ = false;
    out_of_step_ = false;
    answer_outstanding_ = false;
}

int SerialDaliDevice::WriteFrame(uint8_t command, uint8_t, uint32_t data, bool wait_answer)
{
    // Refuses the initial type 1 and the negative detection results.
    if (detected_type_ < 2 || detected_type_ > 22 || !IsOpen()) return 0;
    resynchronise_if_needed();
    restart_parser_ = true;
    auto write = [&](const uint8_t* f, size_t size, size_t answer_length) {
        // Set before the write, because a quick answer clears it in parse_byte and a later store
        // would undo that.
        answer_outstanding_ = !wait_answer;
        const int ok = Write(f, size, wait_answer, answer_length, frame_answer_timeout_ms);
        if (!wait_answer) return ok;
        // A garbled, short or missing answer leaves the line out of step: its
        // bytes (or the real answer, late) must not answer a later frame.
        uint8_t answer[8] = {};
        if (!ok || ReadAnswer(answer, answer_length) != answer_length || !serial_frame_well_formed(answer, answer_length)) {
            mark_out_of_step();
            return 0;
        }
        return ok;
    };
    switch (detected_type_) {
    case 8: {
        const auto f = serial_frame_8(command, data);
        return write(f.data(), f.size(), 3);
    }
    case 9: {
        const auto f = serial_frame_9(command, data);
        return write(f.data(), f.size(), 5);
    }
    case 3: return write_dsi_extended(command, data, wait_answer);
    default: return 1;
    }
}

// Command 4 sends one 3-byte frame; any other sends the data byte in two 4-byte frames, marked
// 0xFE and 0xFF. The constants 0xA7 and 0xA6 are the XOR of the two leading bytes, as in 0x59 ^
// 0xFE. The second frame goes out even if the first failed, but success needs both.
int SerialDaliDevice::write_dsi_extended(uint8_t command, uint32_t data, bool wait_answer)
{
    const uint8_t d = uint8_t(data);
    int ok;
    if (command == 4) {
        const uint8_t f[3] = {0x4D, d, uint8_t(d ^ 0x4D)};
        ok = Write(f, sizeof f, wait_answer, 3, frame_answer_timeout_ms);
    } else {
        const uint8_t first[4] = {0x59, 0xFE, d, uint8_t(d ^ 0xA7)};
        const uint8_t second[4] = {0x59, 0xFF, d, uint8_t(d ^ 0xA6)};
        ok = Write(first, sizeof first, wait_answer, 4, frame_answer_timeout_ms);
        sleep_ms(100);
        ok = Write(second, sizeof second, wait_answer, 4, frame_answer_timeout_ms) && ok;
        sleep_ms(50);
    }
    // Reports the sent data to the owner on the calling thread, before WriteFrame returns and
    // whether or not the write succeeded.
    if (owner_) owner_->on_transport_data(3, 0, 0, int32_t(data));
    return ok;
}

bool SerialDaliDevice::OnBytes(const uint8_t* bytes, size_t length, int mode)
{
    if (mode == 1) return CSerialPort::OnBytes(bytes, length, mode);
    const auto now = std::chrono::steady_clock::now();
    // The time is updated even while discarding, since resynchronise_if_needed watches it to see
    // when the line falls quiet.
    const auto previous = last_byte_.exchange(now);
    if (discarding_) return true;
    if (restart_parser_.exchange(false) || now - previous > frame_gap) position_ = 0;
    for (size_t i = 0; i < length; ++i) parse_byte(bytes[i]);
    return true;
}

void SerialDaliDevice::parse_byte(uint8_t b)
{
    if (position_ == 0) {
        const auto shape = serial_frame_shape_of(b);
        if (!shape) {
            // 7 is ignored; anything else is no start byte, and the line is
            // out of step.
            if (b >> 4 != 0x7) out_of_step_ = true;
            return;
        }
        kind_ = shape->kind;
        expected_length_ = shape->length;
    }
    frame_[position_++] = b;
    if (position_ < expected_length_) return;
    position_ = 0;
    const auto* f = frame_.data();
    int32_t first = 0, value = 0;
    bool valid = false;
    switch (kind_) {
    case 6:
        valid = f[2] == (f[0] ^ f[1]);
        value = f[1];
        break;
    case 7:
        valid = f[3] == (f[0] ^ f[1] ^ f[2]);
        // The first three bytes land in bits 31 to 8: 0x41 0x02 0x03 gives 0x41020300.
        value = int32_t(uint32_t(f[0]) << 24 | uint32_t(f[1]) << 16 | uint32_t(f[2]) << 8);
        break;
    case 8:
        valid = f[2] == (f[0] ^ f[1]);
        first = f[0], value = f[1];
        break;
    case 9:
        valid = f[4] == (f[0] ^ f[1] ^ f[2] ^ f[3]);
        first = f[0], value = int32_t(f[1] << 16 | f[2] << 8 | f[3]);
        break;
    case 12:
        // Byte 4 is neither checked nor passed on.
        valid = f[5] == (f[0] ^ f[1] ^ f[2] ^ f[3]);
        first = f[0], value = int32_t(f[1] << 16 | f[2] << 8 | f[3]);
        break;
    default: break;
    }
    if (!valid) {
        out_of_step_ = true;
        return;
    }
    // Any valid frame counts as the outstanding answer, whatever its kind; a damaged one has
    // returned above and leaves the flag set.
    answer_outstanding_ = false;
    if (owner_) owner_->on_transport_data(kind_, first, 0, value);
}

// Without an owner, parsed frames go nowhere; the destructor closes the port on return.
int32_t detect_com_port(uint32_t port)
{
    SerialDaliDevice probe(port, nullptr);
    return probe.Detect();
}

}  // namespace server
