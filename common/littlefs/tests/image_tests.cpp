// The bytes of images, read back by hand against the published layout of
// the firmware's file system: revision count, XOR-chained big-endian tags,
// CRC tags padded to the program size.
#include <gtest/gtest.h>

#include <cstring>

#include "common/littlefs/crc32.h"
#include "common/littlefs/littlefs.h"
#include "common/littlefs/tests/test_support.h"

namespace littlefs {
namespace {

using testing::ram_flash;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

struct tag_record {
  uint32_t offset;
  uint16_t type;
  uint16_t id;
  uint16_t size;
  std::vector<uint8_t> data;
};

// Walks the commits of one metadata block, checking every CRC; stops at the
// first tag that does not decode as valid.
std::vector<tag_record> walk(const uint8_t* block, uint32_t block_size, uint32_t& end, int& commits) {
  std::vector<tag_record> out;
  uint32_t off = 4, ptag = 0xffffffff;
  uint32_t crc = crc32(0xffffffff, block, 4);
  commits = 0;
  end = 4;
  while (off + 4 <= block_size) {
    uint32_t tag = be32(block + off) ^ ptag;
    if (tag & 0x80000000) break;
    uint16_t type = (tag >> 20) & 0x7ff, id = (tag >> 10) & 0x3ff, size = tag & 0x3ff;
    crc = crc32(crc, block + off, 4);
    tag_record r{off, type, id, size, {}};
    uint32_t dsize = size == 0x3ff ? 0 : size;
    r.data.assign(block + off + 4, block + off + 4 + dsize);
    out.push_back(r);
    ptag = tag;
    if ((type & 0x700) == 0x500) {
      EXPECT_EQ(le32(block + off + 4), crc) << "commit CRC at " << off;
      ptag ^= uint32_t(type & 1) << 31;
      crc = 0xffffffff;
      ++commits;
      end = off + 4 + dsize;
    } else {
      crc = crc32(crc, block + off + 4, dsize);
    }
    off += 4 + dsize;
  }
  return out;
}

TEST(Image, FreshlyFormattedSuperblockByteForByte) {
  ram_flash flash(4096, 16);
  filesystem fs;
  ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
  const uint8_t* b0 = flash.device.image().data();
  const uint8_t* b1 = b0 + 4096;
  // Both blocks of the pair hold the superblock; block 0 is one revision on.
  EXPECT_EQ(le32(b0), 1u);
  EXPECT_EQ(le32(b1), 0u);
  const uint8_t head[] = {
      0x01, 0x00, 0x00, 0x00,                          // revision 1
      0xf0, 0x0f, 0xff, 0xf7,                          // 0x0ff superblock, id 0, 8 bytes, XOR 0xffffffff
      'l', 'i', 't', 't', 'l', 'e', 'f', 's',          //
      0x2f, 0xe0, 0x00, 0x10,                          // 0x201 inline struct, id 0, 24 bytes, XOR previous
      0x00, 0x00, 0x02, 0x00,                          // version 2.0
      0x00, 0x10, 0x00, 0x00,                          // block size 4096
      0x10, 0x00, 0x00, 0x00,                          // 16 blocks
      0x40, 0x00, 0x00, 0x00,                          // name_max 64
      0x00, 0xe0, 0x00, 0x00,                          // file_max: 16 blocks less the pair, 0xe000
      0xfe, 0x03, 0x00, 0x00,                          // attr_max 1022
      0x70, 0x1f, 0xfc, 0x08,                          // 0x500 CRC, id 0x3ff, 16 bytes to the 32-byte boundary
  };
  std::vector<uint8_t> want(head, head + sizeof head);
  EXPECT_EQ(std::vector<uint8_t>(b0, b0 + want.size()), want);
  EXPECT_EQ(le32(b0 + 48), crc32(0xffffffff, b0, 48));
  for (int i = 52; i < 4096; ++i) ASSERT_EQ(b0[i], 0xff) << i;

  uint32_t end;
  int commits;
  auto tags = walk(b1, 4096, end, commits);
  ASSERT_EQ(commits, 1);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].type, 0x0ff);
  EXPECT_EQ(std::string(tags[0].data.begin(), tags[0].data.end()), "littlefs");
  EXPECT_EQ(tags[1].type, 0x201);
  EXPECT_EQ(le32(tags[1].data.data()), 0x00020000u);
  EXPECT_EQ(tags[2].type, 0x500);
  EXPECT_EQ(end, 64u);
}

TEST(Image, OneSmallFileAppendsCommitsToTheRootLog) {
  ram_flash flash(4096, 16);
  filesystem fs;
  ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  uint64_t filetime = 116444736000000000ull;  // the Unix epoch as a Windows file time
  ASSERT_EQ(testing::write_file(fs, "hello.txt", "hi", 0x102, &filetime), 0);
  ASSERT_EQ(lfs_unmount(&fs), 0);

  const uint8_t* b0 = flash.device.image().data();
  uint32_t end;
  int commits;
  auto tags = walk(b0, 4096, end, commits);
  // The format's commit, then one commit that creates the file with its
  // content and attribute when it is closed.
  ASSERT_EQ(commits, 2);
  std::vector<std::pair<uint16_t, uint16_t>> type_id;
  for (auto& t : tags) type_id.push_back({t.type, t.id});
  std::vector<std::pair<uint16_t, uint16_t>> want = {
      {0x0ff, 0}, {0x201, 0}, {0x500, 0x3ff},                         // superblock
      {0x401, 1}, {0x001, 1}, {0x201, 1}, {0x301, 1}, {0x500, 0x3ff},  // the file
  };
  ASSERT_EQ(type_id, want);
  EXPECT_EQ(tags[3].offset, 64u);  // the second commit starts at the program boundary
  EXPECT_EQ(tags[3].size, 0u);
  EXPECT_EQ(std::string(tags[4].data.begin(), tags[4].data.end()), "hello.txt");
  EXPECT_EQ(std::string(tags[5].data.begin(), tags[5].data.end()), "hi");
  ASSERT_EQ(tags[6].size, 8u);
  uint64_t stored;
  std::memcpy(&stored, tags[6].data.data(), 8);
  EXPECT_EQ(stored, filetime);
  for (auto& t : tags) {
    if (t.type == 0x500) {
      EXPECT_EQ((t.offset + 4 + t.size) % 32, 0u) << t.offset;
    }
  }
  for (uint32_t i = end; i < 4096; ++i) ASSERT_EQ(b0[i], 0xff) << i;
}

TEST(Image, BlockListPointersOfALargeFile) {
  ram_flash flash(4096, 16);
  filesystem fs;
  ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  // Five blocks: 4096 + 4092 + 4088 + 4092 + rest.
  std::string data = testing::pattern(4096 + 4092 + 4088 + 4092 + 100, 7);
  ASSERT_EQ(testing::write_file(fs, "big", data), 0);
  ASSERT_EQ(lfs_unmount(&fs), 0);
  const auto& img = flash.device.image();
  uint32_t end;
  int commits;
  auto tags = walk(img.data(), 4096, end, commits);
  const tag_record* ctz = nullptr;
  for (auto& t : tags) {
    if (t.type == 0x202) ctz = &t;
  }
  ASSERT_NE(ctz, nullptr);
  ASSERT_EQ(ctz->size, 8u);
  uint32_t head = le32(ctz->data.data());
  EXPECT_EQ(le32(ctz->data.data() + 4), data.size());
  // Index 4 holds pointers to 3, 2 and 0; index 2 to 1 and 0; follow them.
  auto block = [&](uint32_t b) { return img.data() + size_t(b) * 4096; };
  uint32_t b4 = head, b3 = le32(block(b4)), b2 = le32(block(b4) + 4), b0 = le32(block(b4) + 8);
  uint32_t b1 = le32(block(b2));
  EXPECT_EQ(le32(block(b3)), b2);
  EXPECT_EQ(le32(block(b2) + 4), b0);
  EXPECT_EQ(le32(block(b1)), b0);
  EXPECT_EQ(std::memcmp(block(b0), data.data(), 4096), 0);
  EXPECT_EQ(std::memcmp(block(b1) + 4, data.data() + 4096, 4092), 0);
  EXPECT_EQ(std::memcmp(block(b2) + 8, data.data() + 8188, 4088), 0);
  EXPECT_EQ(std::memcmp(block(b3) + 4, data.data() + 12276, 4092), 0);
  EXPECT_EQ(std::memcmp(block(b4) + 12, data.data() + 16368, 100), 0);
}

}  // namespace
}  // namespace littlefs
