// Images built tag by tag here, with constructs this implementation's own
// writer seldom or never makes but other writers of the layout do: CRC tags
// that flip the next commit's valid bit, erased-state CRC tags of the newer
// minor version, deleted attributes, superseded structs, a pending move.
#include <gtest/gtest.h>

#include <cstring>

#include "common/littlefs/crc32.h"
#include "common/littlefs/littlefs.h"
#include "common/littlefs/tests/test_support.h"

namespace littlefs {
namespace {

using testing::ram_flash;
using testing::read_file;
using testing::snapshot;

class log_builder {
 public:
  log_builder(std::vector<uint8_t>& image, uint32_t block, uint32_t block_size, uint32_t rev)
      : img_(image), base_(size_t(block) * block_size) {
    put_le(rev);
    crc_ = crc32(0xffffffff, &img_[base_], 4);
  }
  void tag(uint32_t type, uint32_t id, const std::string& data, bool deleted = false) {
    uint32_t size = deleted ? 0x3ff : uint32_t(data.size());
    uint32_t t = (type << 20) | (id << 10) | size;
    put_be(t ^ ptag_);
    crc_ = crc32(crc_, &img_[base_ + off_ - 4], 4);
    ptag_ = t;
    for (char c : data) img_[base_ + off_++] = uint8_t(c);
    crc_ = crc32(crc_, data.data(), data.size());
  }
  // Ends the commit at the next 32-byte boundary; `flip` sets the CRC tag's
  // low type bit, which turns the valid bit of the next commit around.
  void crc(bool flip) {
    uint32_t end = (off_ + 8 + 31) / 32 * 32;
    uint32_t t = ((0x500u + flip) << 20) | (0x3ffu << 10) | (end - off_ - 4);
    put_be(t ^ ptag_);
    crc_ = crc32(crc_, &img_[base_ + off_ - 4], 4);
    put_le(crc_);
    off_ = end;
    ptag_ = t ^ (uint32_t(flip) << 31);
    crc_ = 0xffffffff;
  }
  static std::string le(std::initializer_list<uint32_t> words) {
    std::string s;
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) s += char(w >> (8 * i));
    return s;
  }

 private:
  void put_le(uint32_t v) {
    for (int i = 0; i < 4; ++i) img_[base_ + off_++] = uint8_t(v >> (8 * i));
  }
  void put_be(uint32_t v) {
    for (int i = 3; i >= 0; --i) img_[base_ + off_++] = uint8_t(v >> (8 * i));
  }
  std::vector<uint8_t>& img_;
  size_t base_;
  uint32_t off_ = 0;
  uint32_t ptag_ = 0xffffffff;
  uint32_t crc_ = 0;
};

TEST(ForeignImage, LogWithFlippedValidBitsAndNewerCrcTags) {
  ram_flash flash(4096, 16);
  auto& img = flash.device.image();
  {
    // Block 1: an older revision that must lose against block 0.
    log_builder old(img, 1, 4096, 6);
    old.tag(0x0ff, 0, "littlefs");
    old.tag(0x201, 0, log_builder::le({0x00020001, 4096, 16, 64, 0xe000, 1022}));
    old.crc(false);
  }
  log_builder b(img, 0, 4096, 7);
  b.tag(0x0ff, 0, "littlefs");
  b.tag(0x201, 0, log_builder::le({0x00020001, 4096, 16, 64, 0xe000, 1022}));
  b.crc(true);
  b.tag(0x401, 1, "");
  b.tag(0x001, 1, "notes.txt");
  b.tag(0x201, 1, "first");
  b.tag(0x301, 1, "12345678");
  b.tag(0x302, 1, "gone");
  b.crc(false);
  // A commit with an erased-state CRC (size and CRC of the next unit).
  b.tag(0x201, 1, "second");
  b.tag(0x302, 1, "", true);
  b.tag(0x5ff, 0x3ff, log_builder::le({32, 0x12345678}));
  b.crc(true);
  b.tag(0x401, 1, "");
  b.tag(0x001, 1, "a.bin");
  b.tag(0x201, 1, "A");
  b.crc(false);

  filesystem fs;
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  std::map<std::string, std::string> st;
  ASSERT_EQ(snapshot(fs, "/", st), 0);
  EXPECT_EQ(st, (std::map<std::string, std::string>{{"/a.bin", "A"}, {"/notes.txt", "second"}}));
  char attr[8];
  EXPECT_EQ(lfs_getattr(&fs, "notes.txt", 1, attr, 8), 8);
  EXPECT_EQ(std::string(attr, 8), "12345678");
  EXPECT_EQ(lfs_getattr(&fs, "notes.txt", 2, attr, 8), LFS_ERR_NOATTR);
  // Writing goes on from there.
  ASSERT_EQ(testing::write_file(fs, "b.bin", "B"), 0);
  ASSERT_EQ(lfs_unmount(&fs), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  st.clear();
  ASSERT_EQ(snapshot(fs, "/", st), 0);
  EXPECT_EQ(st.size(), 3u);
  EXPECT_EQ(st["/b.bin"], "B");
}

TEST(ForeignImage, PendingMoveHidesTheSourceAndIsFinishedOnFirstWrite) {
  ram_flash flash(4096, 16);
  auto& img = flash.device.image();
  // Root holds the superblock, folder "d" (pair 2,3) and "x" (to be
  // deleted by the move); "d" holds the moved copy "y".
  log_builder root(img, 0, 4096, 1);
  root.tag(0x0ff, 0, "littlefs");
  root.tag(0x201, 0, log_builder::le({0x00020000, 4096, 16, 64, 0xe000, 1022}));
  root.tag(0x002, 1, "d");
  root.tag(0x200, 1, log_builder::le({2, 3}));
  root.tag(0x001, 2, "x");
  root.tag(0x201, 2, "moved data");
  root.tag(0x600, 0x3ff, log_builder::le({2, 3}));
  // Move state: delete id 2 of pair {0,1}.
  root.tag(0x7ff, 0x3ff, log_builder::le({(0x4ffu << 20) | (2u << 10), 0, 1}));
  root.crc(false);
  log_builder d(img, 2, 4096, 1);
  d.tag(0x001, 0, "y");
  d.tag(0x201, 0, "moved data");
  d.crc(false);

  filesystem fs;
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  std::map<std::string, std::string> st;
  ASSERT_EQ(snapshot(fs, "/", st), 0);
  std::map<std::string, std::string> want = {{"/d/", ""}, {"/d/y", "moved data"}};
  EXPECT_EQ(st, want);
  ASSERT_EQ(lfs_mkdir(&fs, "e"), 0);
  ASSERT_EQ(lfs_unmount(&fs), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  st.clear();
  ASSERT_EQ(snapshot(fs, "/", st), 0);
  want["/e/"] = "";
  EXPECT_EQ(st, want);
  lfs_info info;
  EXPECT_EQ(lfs_stat(&fs, "x", &info), LFS_ERR_NOENT);
  EXPECT_EQ(lfs_fs_size(&fs), 6);
}

TEST(ForeignImage, NewerMajorVersionAndOtherGeometryAreRefused) {
  struct row {
    uint32_t version, block_size, block_count;
    int want;
  };
  for (row r : {row{0x00030000, 4096, 16, LFS_ERR_INVAL}, row{0x00020002, 4096, 16, LFS_ERR_INVAL},
                row{0x00020000, 8192, 16, LFS_ERR_INVAL}, row{0x00020000, 4096, 32, LFS_ERR_INVAL},
                row{0x00020000, 4096, 16, 0}}) {
    ram_flash flash(4096, 16);
    log_builder b(flash.device.image(), 0, 4096, 1);
    b.tag(0x0ff, 0, "littlefs");
    b.tag(0x201, 0, log_builder::le({r.version, r.block_size, r.block_count, 64, 0xe000, 1022}));
    b.crc(false);
    filesystem fs;
    EXPECT_EQ(lfs_mount(&fs, &flash.cfg), r.want) << std::hex << r.version << " " << r.block_size;
  }
}

}  // namespace
}  // namespace littlefs
