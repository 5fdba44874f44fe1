#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/littlefs/littlefs.h"

namespace littlefs {

// What the interface's flash description answer says about its flash.
struct flash_geometry {
  uint32_t total_size = 0;
  uint32_t block_size = 0;
  uint32_t block_count = 0;
  // The erase request's size code for this block size (3: 4 KiB, 2: 32 KiB,
  // 1: 64 KiB).
  uint8_t erase_code = 0;
};

// The answer to the flash description request: more than 16 bytes, the last
// address big-endian in bytes 1..4, the erase granularity in byte 8. Empty
// when the flash cannot carry the file system.
std::optional<flash_geometry> parse_flash_description(std::span<const uint8_t> answer);

// The file system configuration the configuration program uses on that flash.
// The largest file leaves 16 blocks for metadata; on flashes of 16 blocks or
// fewer, where that would underflow, only the superblock pair is held back.
lfs_config interface_flash_config(const flash_geometry& geometry, block_device* device);

}  // namespace littlefs
