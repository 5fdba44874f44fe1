#pragma once
// KIRT packet framing (common/protocol/kirt_packet.h) and what the server
// adds: the packet types it sends or reads and the frame-send packets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/protocol/kirt_packet.h"

namespace server {

using protocol::build_kirt_packet;
using protocol::kirt_checksum;
using protocol::kirt_header_size;
using protocol::kirt_max_packet_size;
using protocol::kirt_packet;
using protocol::kirt_packet_valid;
using protocol::kirt_payload_length;
using protocol::kirt_start_byte;

// Packet types the server sends or reads; an answer has the request's type + 1.
namespace kirt_type {
inline constexpr uint8_t device_information = 1;  // also the authentication challenge
inline constexpr uint8_t bootloader_query = 12;
inline constexpr uint8_t generic_first = 12;
inline constexpr uint8_t generic_last = 16;
inline constexpr uint8_t identification = 32;
inline constexpr uint8_t description = 38;
inline constexpr uint8_t feature_block = 40;
inline constexpr uint8_t settings = 42;
inline constexpr uint8_t report = 49;
inline constexpr uint8_t frames_6 = 50;  // 6-byte frames of 8, 17, 25 or 32 bits
inline constexpr uint8_t frames_16 = 52; // 3-byte 16-bit forward frames
inline constexpr uint8_t frames_24 = 54; // 4-byte 24-bit frames
inline constexpr uint8_t frames_4 = 56;  // 4-byte frames, not sent by this server
}  // namespace kirt_type

// Control byte of a frame.
namespace kirt_control {
inline constexpr uint8_t twice = 0x80;
inline constexpr uint8_t answer = 0x40;
inline constexpr uint8_t priority_mask = 0x07;
}  // namespace kirt_control

// Frame-send packets.
bool is_frame_send_type(uint8_t type);
// Bytes per frame of a frame-send type; 0 for other types.
size_t kirt_frame_size(uint8_t type);
// Frames in a frame-send packet (the pad byte of a single 16-bit frame is no frame).
size_t kirt_frame_count(std::span<const uint8_t> packet);
// Control byte of frame i of a frame-send packet.
uint8_t kirt_frame_control(std::span<const uint8_t> packet, size_t i);

struct kirt_frame {
    uint8_t type;           // the frame-send packet type it travels in
    std::vector<uint8_t> bytes;
};
uint8_t kirt_control_byte(bool twice, bool answer, uint8_t priority);
// Type 50 frame of 8, 17, 25 or 32 bits.
kirt_frame kirt_frame_6(uint8_t bit_count, uint8_t control, uint32_t value);
kirt_frame kirt_frame_16(uint8_t control, uint32_t value);
kirt_frame kirt_frame_24(uint8_t control, uint32_t value);

// A frame-send packet with one frame: line byte, the frame, and for a 16-bit
// frame one further 0 byte.
kirt_packet build_frame_packet(const kirt_frame& frame, uint8_t line = 0);
// Appends a frame of the same packet type; false (packet unchanged) when the
// packet is invalid or of another type.  The pad byte of a single 16-bit
// frame is replaced, so that the frames stay aligned.
bool append_kirt_frame(kirt_packet& packet, const kirt_frame& frame);

// Reads of a received packet that never go past its payload.
std::optional<uint8_t> kirt_payload_byte(std::span<const uint8_t> packet, size_t offset);

}  // namespace server
