// Block-device operations for writing and reading a 64 KiB file on a RAM
// flash of 4096-byte blocks, beside the least the on-disk layout allows.
#include <bit>
#include <cstdio>
#include <string>

#include "common/littlefs/littlefs.h"
#include "common/littlefs/tests/test_support.h"

using namespace littlefs;

namespace {

constexpr uint32_t block_size = 4096;
constexpr uint32_t file_size = 64 * 1024;

// Blocks of the skip list for a file: block n > 0 gives ctz(n)+1 words to
// pointers.
uint32_t list_blocks(uint32_t size) {
  uint32_t n = 0;
  uint64_t held = 0;
  while (held < size) {
    held += n == 0 ? block_size : block_size - 4 * (std::countr_zero(n) + 1);
    ++n;
  }
  return n;
}

struct figures {
  uint64_t reads, progs, erases;
};

void print(const char* what, const block_device_counts& c, figures floor) {
  auto ratio = [](uint64_t got, uint64_t least) { return least ? double(got) / double(least) : 0.0; };
  std::printf("%-34s reads %4llu (floor %3llu, %.2fx)  programs %4llu (floor %3llu, %.2fx)  erases %3llu (floor %3llu, %.2fx)\n",
              what, (unsigned long long)c.reads, (unsigned long long)floor.reads, ratio(c.reads, floor.reads),
              (unsigned long long)c.progs, (unsigned long long)floor.progs, ratio(c.progs, floor.progs),
              (unsigned long long)c.erases, (unsigned long long)floor.erases, ratio(c.erases, floor.erases));
}

int run(uint32_t chunk) {
  testing::ram_flash flash(block_size, 256);
  filesystem fs;
  if (lfs_format(&fs, &flash.cfg)) return 1;
  const std::string data = testing::pattern(file_size, 1);
  const uint32_t n = list_blocks(file_size);
  char label[64];

  for (int round = 0; round < 2; ++round) {
    flash.device.reset_counts();
    if (lfs_mount(&fs, &flash.cfg)) return 1;
    lfs_file_t f;
    uint64_t t = 0;
    lfs_attr attr{1, &t, 8};
    lfs_file_config fcfg{nullptr, &attr, 1};
    if (lfs_file_opencfg(&fs, &f, "bench.bin", LFS_O_WRONLY | LFS_O_CREAT, &fcfg)) return 1;
    for (uint32_t off = 0; off < file_size; off += chunk)
      if (lfs_file_write(&fs, &f, data.data() + off, chunk) != lfs_ssize_t(chunk)) return 1;
    if (lfs_file_truncate(&fs, &f, file_size) || lfs_file_close(&fs, &f) || lfs_unmount(&fs)) return 1;
    // Mounting reads both blocks of the superblock pair; every list block is
    // erased and programmed once; one commit records the file. A rewrite
    // must also learn which blocks the old file holds: with no free-space
    // map on disk, that is a walk of its list, two pointers per read.
    std::snprintf(label, sizeof label, "%s, %u-byte writes", round ? "rewrite" : "new file", chunk);
    print(label, flash.device.counts(), {2 + (round ? n / 2 : 0), n + 1, n});

    flash.device.reset_counts();
    if (lfs_mount(&fs, &flash.cfg)) return 1;
    if (lfs_file_open(&fs, &f, "bench.bin", LFS_O_RDONLY)) return 1;
    std::string back(file_size, '\0');
    if (lfs_file_read(&fs, &f, back.data(), file_size) != lfs_ssize_t(file_size)) return 1;
    if (lfs_file_close(&fs, &f) || lfs_unmount(&fs) || back != data) return 1;
    // Mount, then each list block once.
    print("  read back in one call", flash.device.counts(), {2 + n, 0, 0});
  }
  return 0;
}

}  // namespace

int main() {
  std::printf("64 KiB file, %u-byte blocks, read/program size 32, cache 256: %u list blocks\n", block_size,
              list_blocks(file_size));
  for (uint32_t chunk : {65536u, 1024u, 256u})
    if (run(chunk)) {
      std::printf("benchmark failed\n");
      return 1;
    }
  return 0;
}
