/*
 * Turns the interface's flash description answer into a geometry, and that geometry into the
 * configuration the file system is mounted with.
 */
#include "common/littlefs/flash_geometry.h"

namespace littlefs {

std::optional<flash_geometry> parse_flash_description(std::span<const uint8_t> answer) {
  if (answer.size() <= 16) return std::nullopt;
  uint64_t last = (uint64_t{answer[1]} << 24) | (uint64_t{answer[2]} << 16) |
                  (uint64_t{answer[3]} << 8) | answer[4];
  // The answer names the last address, so the size is one more: 0x003fffff gives 4 MiB, or 1024
  // blocks of 4096. In 64 bits 0xffffffff + 1 does not wrap to 0 and is refused below.
  uint64_t total = last + 1;
  flash_geometry g;
  uint8_t kinds = answer[8];
  // Several bits may be set; the smallest erase size wins.
  if (kinds & 0x10) {
    g.block_size = 4096;
    g.erase_code = 3;
  } else if (kinds & 0x20) {
    g.block_size = 32768;
    g.erase_code = 2;
  } else if (kinds & 0x40) {
    g.block_size = 65536;
    g.erase_code = 1;
  } else {
    return std::nullopt;
  }
  if (total > 0xffffffffull) return std::nullopt;
  g.total_size = static_cast<uint32_t>(total);
  g.block_count = g.total_size / g.block_size;
  if (g.block_count < 2) return std::nullopt;
  return g;
}

lfs_config interface_flash_config(const flash_geometry& geometry, block_device* device) {
  lfs_config cfg;
  cfg.context = device;
  cfg.read_size = 32;
  cfg.prog_size = 32;
  cfg.block_size = geometry.block_size;
  cfg.block_count = geometry.block_count;
  cfg.block_cycles = 10000;
  cfg.cache_size = 256;
  cfg.lookahead_size = 256;
  cfg.name_max = 64;
  uint64_t usable = geometry.total_size;
  uint64_t reserve = uint64_t{16} * geometry.block_size;
  if (geometry.block_count <= 16) reserve = uint64_t{2} * geometry.block_size;
  // With 1024 blocks of 4096 bytes this is 4194304 - 65536 = 4128768.
  uint64_t file_max = usable > reserve ? usable - reserve : geometry.block_size;
  if (file_max > LFS_FILE_MAX) file_max = LFS_FILE_MAX;
  cfg.file_max = static_cast<lfs_size_t>(file_max);
  cfg.attr_max = 1022;
  return cfg;
}

}  // namespace littlefs
