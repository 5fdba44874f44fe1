#pragma once
// KIRT packets: 0x59, type, payload length L, L payload bytes, then the XOR
// of type, length and payload.  Multi-byte fields are most significant first.
//
//   offset 0      1     2   3 .. 2+L   3+L
//          0x59   type  L   payload    checksum
//
// The bus server speaks them to its interfaces; the configuration program
// sends a few of them through an interface's generic data.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace protocol {

using kirt_packet = std::vector<uint8_t>;

inline constexpr uint8_t kirt_start_byte = 0x59;
inline constexpr size_t kirt_header_size = 3;
inline constexpr size_t kirt_max_packet_size = 3 + 255 + 1;

kirt_packet build_kirt_packet(uint8_t type, std::span<const uint8_t> payload = {});
inline kirt_packet build_kirt_packet(uint8_t type, std::initializer_list<uint8_t> payload)
{
    return build_kirt_packet(type, std::span<const uint8_t>(payload.begin(), payload.size()));
}
// XOR of bytes 1 .. 2 + L, by the packet's own length byte (bytes it lacks count as absent).
uint8_t kirt_checksum(std::span<const uint8_t> packet);
bool kirt_packet_valid(std::span<const uint8_t> packet);
inline uint8_t kirt_payload_length(std::span<const uint8_t> packet) { return packet.size() > 2 ? packet[2] : 0; }

}  // namespace protocol
