/*
 * Builds the packets that carry bus frames and reads them back. A value is first encoded into a
 * frame of fixed size for its type, then wrapped into a packet behind a line byte; more frames of
 * the same type can be appended afterwards. The size table drives counting, lookup and appending
 * alike, so a new frame type has to be entered there first. The functions keep no state between
 * calls.
 */
#include "server/transports/serial/kirt_packet.h"

#include <algorithm>

namespace server {

bool is_frame_send_type(uint8_t type) { return kirt_frame_size(type) != 0; }

// Size of one frame including its control byte; 0 marks a type that carries no frames.
size_t kirt_frame_size(uint8_t type)
{
    switch (type) {
    case kirt_type::frames_6: return 6;
    case kirt_type::frames_16: return 3;
    case kirt_type::frames_24:
    case kirt_type::frames_4: return 4;
    default: return 0;
    }
}

size_t kirt_frame_count(std::span<const uint8_t> packet)
{
    const size_t size = packet.size() > 1 ? kirt_frame_size(packet[1]) : 0;
    const size_t l = kirt_payload_length(packet);
    if (size == 0 || l < 1) return 0;
    // The line byte is taken off first and the division drops padding: a 16-bit frame padded to 5
    // payload bytes gives (5 - 1) / 3 = 1.
    return (l - 1) / size;
}

// Needs at least two packet bytes, as the type is read unchecked. A result of 0 can also mean that
// the position lies past the end.
uint8_t kirt_frame_control(std::span<const uint8_t> packet, size_t i)
{
    const size_t size = kirt_frame_size(packet[1]);
    // The control byte is the second byte of a 6-byte frame, the first of the others.
    const size_t at = 4 + i * size + (size == 6 ? 1 : 0);
    return at < packet.size() ? packet[at] : 0;
}

uint8_t kirt_control_byte(bool twice, bool answer, uint8_t priority)
{
    return uint8_t((twice ? kirt_control::twice : 0) | (answer ? kirt_control::answer : 0) |
                   (priority & kirt_control::priority_mask));
}

kirt_frame kirt_frame_6(uint8_t bit_count, uint8_t control, uint32_t v)
{
    kirt_frame f{kirt_type::frames_6, {bit_count, control, 0, 0, 0, 0}};
    auto& b = f.bytes;
    switch (bit_count) {
    case 8: b[2] = uint8_t(v); break;
    case 17:
        b[2] = uint8_t(v >> 16), b[3] = uint8_t(v >> 8), b[4] = uint8_t(v);
        break;
    case 25:
        // Bits 23..8 go out unchanged, then a 1 bit is inserted before the low byte, which moves
        // down one place: low byte 0x03 becomes 0x81, 0x80.
        b[2] = uint8_t(v >> 16), b[3] = uint8_t(v >> 8), b[4] = uint8_t(((v >> 1) & 0xFF) | 0x80),
        b[5] = uint8_t((v & 1) << 7);
        break;
    default:
        b[2] = uint8_t(v >> 24), b[3] = uint8_t(v >> 16), b[4] = uint8_t(v >> 8), b[5] = uint8_t(v);
        break;
    }
    return f;
}

kirt_frame kirt_frame_16(uint8_t control, uint32_t v)
{
    return {kirt_type::frames_16, {control, uint8_t(v >> 8), uint8_t(v)}};
}

kirt_frame kirt_frame_24(uint8_t control, uint32_t v)
{
    return {kirt_type::frames_24, {control, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}};
}

kirt_packet build_frame_packet(const kirt_frame& frame, uint8_t line)
{
    std::vector<uint8_t> payload;
    payload.push_back(line);
    payload.insert(payload.end(), frame.bytes.begin(), frame.bytes.end());
    if (frame.type == kirt_type::frames_16) payload.push_back(0);
    return build_kirt_packet(frame.type, payload);
}

bool append_kirt_frame(kirt_packet& packet, const kirt_frame& frame)
{
    if (!kirt_packet_valid(packet) || packet[1] != frame.type || !is_frame_send_type(frame.type)) return false;
    const size_t size = kirt_frame_size(frame.type);
    if (frame.bytes.size() != size) return false;
    std::vector<uint8_t> payload(packet.begin() + 3, packet.begin() + 3 + packet[2]);
    if (payload.empty()) return false;
    // Whatever follows the last whole frame is padding.
    payload.resize(1 + (payload.size() - 1) / size * size);
    // The payload length has to fit one byte. The packet is still untouched here, so a refused
    // frame leaves it as it was.
    if (payload.size() + size > 255) return false;
    payload.insert(payload.end(), frame.bytes.begin(), frame.bytes.end());
    packet = build_kirt_packet(frame.type, payload);
    return true;
}

// The offset counts from the start of the packet, so a payload of 5 bytes answers to 3..7.
std::optional<uint8_t> kirt_payload_byte(std::span<const uint8_t> packet, size_t offset)
{
    if (offset < 3 || offset >= 3 + size_t(kirt_payload_length(packet)) || offset >= packet.size()) return std::nullopt;
    return packet[offset];
}

}  // namespace server
