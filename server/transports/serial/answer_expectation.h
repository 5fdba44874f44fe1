#pragma once
// Whether a forward frame waits for a backward frame, and the digest by which
// a KIRT interface or gateway proves that it is one of the maker's own.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace server {

// 16-bit frame, with the device type of an ENABLE DEVICE TYPE prefix if any.
bool frame_wants_answer_16(uint32_t frame, std::optional<uint8_t> device_type = std::nullopt);
bool frame_wants_answer_24(uint32_t frame);
bool frame_wants_answer_25(uint32_t frame);

using auth_digest_bytes = std::array<uint8_t, 32>;

// SHA-256 over the 32 random bytes, the 24-byte constant and the serial
// number as 8 bytes, most significant first; none when the digest failed.
std::optional<auth_digest_bytes> auth_digest(std::span<const uint8_t, 32> random_bytes, uint64_t serial_number,
                              std::span<const uint8_t, 24> constant);
// With the constant of the build settings; none when it is not configured.
std::optional<auth_digest_bytes> auth_digest(std::span<const uint8_t, 32> random_bytes, uint64_t serial_number);

}  // namespace server
