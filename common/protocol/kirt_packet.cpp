/*
 * Builds and checks KIRT packets; both directions use one checksum routine and so cover the same
 * bytes.
 */
#include "common/protocol/kirt_packet.h"

#include <algorithm>

namespace protocol {

kirt_packet build_kirt_packet(uint8_t type, std::span<const uint8_t> payload)
{
    kirt_packet p;
    p.reserve(payload.size() + 4);
    p.push_back(kirt_start_byte);
    p.push_back(type);
    p.push_back(uint8_t(payload.size()));
    p.insert(p.end(), payload.begin(), payload.end());
    // The checksum slot stays outside the XOR: with two payload bytes the XOR ends at index 4 and
    // its result replaces the zero at index 5.
    p.push_back(0);
    p.back() = kirt_checksum(p);
    return p;
}

uint8_t kirt_checksum(std::span<const uint8_t> packet)
{
    if (packet.size() < 3) return 0;
    const size_t end = std::min<size_t>(size_t(packet[2]) + 3, packet.size());
    uint8_t x = 0;
    for (size_t i = 1; i < end; ++i) x ^= packet[i];
    return x;
}

bool kirt_packet_valid(std::span<const uint8_t> packet)
{
    if (packet.size() < 4 || packet[0] != kirt_start_byte) return false;
    const size_t l = packet[2];
    // Bytes after the checksum are tolerated; L = 2 needs at least 6.
    if (l + 3 >= packet.size()) return false;
    return packet[3 + l] == kirt_checksum(packet);
}

}  // namespace protocol
