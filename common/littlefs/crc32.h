#pragma once

#include <cstddef>
#include <cstdint>

namespace littlefs {

// CRC-32 with the reflected polynomial 0xedb88320, the seed passed in and no
// final inversion: commits chain the running value from 0xffffffff and store
// it as it stands.
uint32_t crc32(uint32_t crc, const void* data, std::size_t size);

}  // namespace littlefs
