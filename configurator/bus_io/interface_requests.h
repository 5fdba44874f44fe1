#pragma once
// The bytes the configuration program exchanges with an interface over the
// generic-data exchange: KIRT packets, register reads of serial interfaces,
// the flash description and the flash block transfers.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace interface_requests {

// KIRT packets are built by protocol::build_kirt_packet
// (common/protocol/kirt_packet.h).
uint8_t xor_of(std::span<const uint8_t> bytes);

// Register reads of serial interfaces: 0F r i 00 sum, answered by 6F r i v sum
// (i = 0 for a whole register, whose answer carries h and l in bytes 2 and 3;
// i = n + 1 for byte n of a block register).
std::array<uint8_t, 5> register_request(uint8_t reg, uint8_t index);
std::optional<uint16_t> register_value(std::span<const uint8_t> answer, uint8_t reg);
std::optional<uint8_t> register_block_byte(std::span<const uint8_t> answer, uint8_t reg, uint8_t index);

// USB interfaces: the identity requests and the bus power requests.
inline constexpr std::array<uint8_t, 6> usb_version_request{0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 6> usb_build_request{0x01, 0x01, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 6> usb_power_state_request{0x40, 0xFF, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 6> usb_power_on_request{0x40, 0x01, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 6> usb_power_off_request{0x40, 0x00, 0x00, 0x00, 0x00, 0x00};

// The flash: the description request and the transfers of 32-byte chunks at
// big-endian byte addresses.
inline constexpr uint8_t flash_description_request = 0x50;
inline constexpr uint32_t flash_chunk = 32;
std::array<uint8_t, 6> flash_read_request(uint32_t address);
std::vector<uint8_t> flash_program_request(uint32_t address, std::span<const uint8_t> chunk);
std::array<uint8_t, 6> flash_erase_request(uint32_t address, uint8_t size_code);

// The flash description answer's fields (more than 16 bytes).
struct flash_description {
    uint32_t size = 0;  // last address + 1
    std::array<uint8_t, 4> bytes{};
    std::array<uint16_t, 4> words{};
};
std::optional<flash_description> parse_flash_description(std::span<const uint8_t> answer);

// A Windows file time: 100-nanosecond steps since 1601-01-01 UTC, stored as
// 8 little-endian bytes in the flash files' time attribute.
uint64_t windows_file_time(std::chrono::system_clock::time_point t);
std::array<uint8_t, 8> file_time_bytes(uint64_t file_time);

// A text from a fixed buffer: up to the first zero byte or the buffer's end.
std::string bounded_text(std::span<const uint8_t> bytes);

}  // namespace interface_requests
