/*
 * Computes a CRC-32 one byte at a time from a 256-entry table that is built at compile time.
 */
#include "common/littlefs/crc32.h"

#include <array>

namespace littlefs {
namespace {

constexpr std::array<uint32_t, 256> make_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Eight single-bit steps per table entry let crc32 take a whole byte per lookup.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xedb88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr auto table = make_table();

}  // namespace

uint32_t crc32(uint32_t crc, const void* data, std::size_t size) {
  auto p = static_cast<const uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return crc;
}

}  // namespace littlefs
