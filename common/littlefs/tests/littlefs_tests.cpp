/*
 * Exercises the library from the outside: decoding a flash description, the configuration made
 * from it, a device driven by callbacks, the checksum, and a full write, remount, read and delete
 * cycle. The file system tests format and mount a simulated flash, go through the lfs_ calls, then
 * unmount and mount again, so what they read back has to come from the flash image. The cycle runs
 * once for each of three block sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/littlefs/crc32.h"
#include "common/littlefs/flash_geometry.h"
#include "common/littlefs/littlefs.h"
#include "common/littlefs/tests/test_support.h"

namespace littlefs {
namespace {

using testing::pattern;
using testing::ram_flash;
using testing::read_file;
using testing::snapshot;
using testing::write_file;

// Collects names in the order lfs_dir_read yields them, "." and ".." included; a want_type of 0
// takes both files and folders. The read loop ends on 0 at the end of the folder or on a negative
// error, and that value goes to result, so an empty list alone doesn't tell failure from no match.
std::vector<std::string> list(filesystem& fs, const char* path, int want_type, int* result = nullptr) {
  std::vector<std::string> names;
  lfs_dir_t dir;
  int err = lfs_dir_open(&fs, &dir, path);
  if (err) {
    if (result) *result = err;
    return names;
  }
  lfs_info info;
  while ((err = lfs_dir_read(&fs, &dir, &info)) > 0)
    if (want_type == 0 || info.type == want_type) names.push_back(info.name);
  lfs_dir_close(&fs, &dir);
  if (result) *result = err;
  return names;
}

TEST(FlashGeometry, BlockSizeFromTheDescriptionAnswer) {
  struct row {
    uint8_t kinds;
    uint32_t block_size;
    uint8_t erase_code;
  };
  // 0x30 has the bits of both 0x10 and 0x20 set and expects 4096, so the smaller block wins when
  // several are offered.
  for (row r : {row{0x10, 4096, 3}, row{0x30, 4096, 3}, row{0x20, 32768, 2}, row{0x40, 65536, 1}}) {
    std::vector<uint8_t> answer(17, 0);
    answer[0] = 0x50;
    answer[2] = 0x0f;  // last address 0x000fffff: 1 MiB
    answer[3] = 0xff;
    answer[4] = 0xff;
    answer[8] = r.kinds;
    auto g = parse_flash_description(answer);
    ASSERT_TRUE(g) << int(r.kinds);
    EXPECT_EQ(g->total_size, 0x100000u);
    EXPECT_EQ(g->block_size, r.block_size);
    // The size is the last address plus one, 0x100000, which makes 256, 32 or 16 blocks.
    EXPECT_EQ(g->block_count, 0x100000u / r.block_size);
    EXPECT_EQ(g->erase_code, r.erase_code);
  }
  std::vector<uint8_t> answer(17, 0);
  answer[8] = 0x01;
  EXPECT_FALSE(parse_flash_description(answer));
  // Sixteen bytes are one short of the answers above, although byte 8 holds the 0x10 that the
  // first row accepts.
  EXPECT_FALSE(parse_flash_description(std::vector<uint8_t>(16, 0x10)));
}

TEST(FlashGeometry, ConfigurationAndSmallFlashFileMax) {
  ram_block_device dev(4096, 256);
  lfs_config cfg = interface_flash_config({1 << 20, 4096, 256, 3}, &dev);
  EXPECT_EQ(cfg.read_size, 32u);
  EXPECT_EQ(cfg.prog_size, 32u);
  EXPECT_EQ(cfg.cache_size, 256u);
  EXPECT_EQ(cfg.lookahead_size, 256u);
  EXPECT_EQ(cfg.block_cycles, 10000);
  EXPECT_EQ(cfg.name_max, 64u);
  EXPECT_EQ(cfg.attr_max, 1022u);
  EXPECT_EQ(cfg.file_max, (1u << 20) - 16 * 4096);
  // Fewer than 16 blocks: the subtraction would wrap around.
  lfs_config small = interface_flash_config({8 * 65536, 65536, 8, 1}, &dev);
  // In unsigned arithmetic 8 - 16 blocks would come out huge; the expected limit is the 8 blocks
  // less the superblock pair.
  EXPECT_EQ(small.file_max, 6u * 65536);
  filesystem fs;
  ram_flash flash(65536, 8);
  flash.cfg = interface_flash_config({8 * 65536, 65536, 8, 1}, &flash.device);
  ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  // At 65536 bytes a block, the first three hold 65536 + 65532 + 65528 = 196596 bytes, so the file
  // reaches into a fourth, within the limit of six.
  EXPECT_EQ(write_file(fs, "big", pattern(200000, 1)), 0);
  std::string back;
  EXPECT_EQ(read_file(fs, "big", back), 0);
  EXPECT_EQ(back, pattern(200000, 1));
  EXPECT_EQ(lfs_unmount(&fs), 0);
}

// The interface's transfers as callbacks over a plain byte array, the way the
// configuration program supplies them.
TEST(CallbackBlockDevice, CarriesTheFileSystemAndMapsInterfaceFailures) {
  const uint32_t bs = 4096, count = 32;
  std::vector<uint8_t> flash(bs * count, 0xff);
  int fail_reads = 0;
  callback_block_device dev(
      [&](lfs_block_t b, lfs_off_t off, void* buf, lfs_size_t size) {
        // Captured by reference, so the test can switch failures on and off after the device is
        // built.
        if (fail_reads) return fail_reads;
        std::memcpy(buf, &flash[b * bs + off], size);
        return 0;
      },
      [&](lfs_block_t b, lfs_off_t off, const void* buf, lfs_size_t size) {
        auto src = static_cast<const uint8_t*>(buf);
        // Programming can only clear bits, as on NOR flash: writing over a block that was not
        // erased would garble the data and show up in the comparison below.
        for (lfs_size_t i = 0; i < size; ++i) flash[b * bs + off + i] &= src[i];
        return 0;
      },
      [&](lfs_block_t b) {
        std::fill_n(&flash[b * bs], bs, 0xff);
        return 0;
      });
  lfs_config cfg = interface_flash_config({bs * count, bs, count, 3}, &dev);
  filesystem fs;
  ASSERT_EQ(lfs_format(&fs, &cfg), 0);
  ASSERT_EQ(lfs_mount(&fs, &cfg), 0);
  ASSERT_EQ(write_file(fs, "a.txt", pattern(10000, 3)), 0);
  ASSERT_EQ(lfs_unmount(&fs), 0);
  // The interface's own codes: -1 no interface, -2 short answer.
  for (int code : {-1, -2}) {
    fail_reads = code;
    EXPECT_EQ(lfs_mount(&fs, &cfg), LFS_ERR_IO) << code;
  }
  fail_reads = 0;
  // The same filesystem object must mount again after the failed attempts.
  ASSERT_EQ(lfs_mount(&fs, &cfg), 0);
  std::string back;
  ASSERT_EQ(read_file(fs, "a.txt", back), 0);
  EXPECT_EQ(back, pattern(10000, 3));
  EXPECT_EQ(lfs_unmount(&fs), 0);
}

TEST(Crc32, KnownAnswerWithoutFinalInversion) {
  // 0xcbf43926 is the standard CRC-32 check value, which includes a final inversion. This function
  // leaves that out, so a result can be passed back in as the seed for the next piece.
  EXPECT_EQ(crc32(0xffffffff, "123456789", 9), ~0xcbf43926u);
}

struct geometry {
  uint32_t block_size;
  uint32_t block_count;
};

class RoundTrip : public ::testing::TestWithParam<geometry> {};

TEST_P(RoundTrip, FilesFoldersAttributesSurviveRemount) {
  ram_flash flash(GetParam().block_size, GetParam().block_count);
  filesystem fs;
  ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  EXPECT_EQ(lfs_fs_size(&fs), 2);
  // Sizes sit on either side of 256 and at or around one 4096-byte block; 140000 needs three
  // blocks even at 65536.
  const std::vector<size_t> sizes = {0, 1, 255, 256, 257, 4000, 4096, 5000, 8200, 70000, 140000};
  uint64_t time = 116444736000000000ull;
  ASSERT_EQ(lfs_mkdir(&fs, "cfg"), 0);
  ASSERT_EQ(lfs_mkdir(&fs, "cfg/deep"), 0);
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Each file gets its own time, so attributes swapped between files would be noticed.
    uint64_t t = time + i;
    ASSERT_EQ(write_file(fs, "f" + std::to_string(i), pattern(sizes[i], uint32_t(i)),
                         LFS_O_WRONLY | LFS_O_CREAT, &t), 0) << sizes[i];
  }
  ASSERT_EQ(write_file(fs, "cfg/deep/x.bin", pattern(3000, 99)), 0);
  EXPECT_EQ(lfs_unmount(&fs), 0);

  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string back;
    ASSERT_EQ(read_file(fs, "f" + std::to_string(i), back), 0);
    EXPECT_EQ(back, pattern(sizes[i], uint32_t(i))) << sizes[i];
    lfs_info info;
    ASSERT_EQ(lfs_stat(&fs, ("f" + std::to_string(i)).c_str(), &info), 0);
    EXPECT_EQ(info.type, LFS_TYPE_REG);
    EXPECT_EQ(info.size, sizes[i]);
    // Starts at 0, so the expected time can only come from the open call filling the buffer.
    uint64_t t = 0;
    lfs_attr attr{1, &t, 8};
    lfs_file_config fcfg{nullptr, &attr, 1};
    lfs_file_t f;
    ASSERT_EQ(lfs_file_opencfg(&fs, &f, ("f" + std::to_string(i)).c_str(), LFS_O_RDONLY, &fcfg), 0);
    EXPECT_EQ(lfs_file_close(&fs, &f), 0);
    EXPECT_EQ(t, time + i);
  }
  std::string back;
  ASSERT_EQ(read_file(fs, "/cfg/./deep/../deep/x.bin", back), 0);
  EXPECT_EQ(back, pattern(3000, 99));
  EXPECT_EQ(list(fs, "/", LFS_TYPE_DIR), (std::vector<std::string>{".", "..", "cfg"}));
  EXPECT_EQ(list(fs, "/cfg", 0), (std::vector<std::string>{".", "..", "deep"}));
  auto files = list(fs, "/", LFS_TYPE_REG);
  std::vector<std::string> want;
  for (size_t i = 0; i < sizes.size(); ++i) want.push_back("f" + std::to_string(i));
  // Listings come sorted by name, not by creation: "f10" stands between "f1" and "f2".
  std::sort(want.begin(), want.end());
  EXPECT_EQ(files, want);
  lfs_ssize_t used = lfs_fs_size(&fs);
  EXPECT_GT(used, 2);
  EXPECT_LE(used, lfs_ssize_t(flash.cfg.block_count));
  // Removing every file gives the blocks back.
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(lfs_remove(&fs, ("f" + std::to_string(i)).c_str()), 0);
  // Contents go before their folder, since littlefs refuses to remove a folder that isn't empty.
  EXPECT_EQ(lfs_remove(&fs, "cfg/deep/x.bin"), 0);
  EXPECT_EQ(lfs_remove(&fs, "cfg/deep"), 0);
  EXPECT_EQ(lfs_remove(&fs, "cfg"), 0);
  // Back to the superblock pair alone, so the folders' own metadata pairs are released too.
  EXPECT_EQ(lfs_fs_size(&fs), 2);
  EXPECT_EQ(lfs_unmount(&fs), 0);
  EXPECT_EQ(flash.device.unerased_programs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Geometries, RoundTrip,
                         ::testing::Values(geometry{4096, 256}, geometry{32768, 32}, geometry{65536, 32}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, hence "4096x256".
                           return std::to_string(info.param.block_size) + "x" +
                                  std::to_string(info.param.block_count);
                         });

}  // namespace
}  // namespace littlefs
