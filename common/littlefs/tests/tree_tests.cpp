/*
 * Checks the file system's behaviour call by call: error codes, renames, rewriting, seeking, large
 * folders, full flash, open handles, attributes, allocation and wear. Most tests share a fixture
 * that formats and mounts a small RAM flash, and they remount before comparing so that the result
 * comes from the flash. The tests for allocation and wear build their own flash because they
 * change its configuration before formatting. Several tests also compare the number of used
 * blocks, which shows that removed or replaced entries give their space back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/littlefs/littlefs.h"
#include "common/littlefs/tests/test_support.h"

namespace littlefs {
namespace {

using testing::pattern;
using testing::ram_flash;
using testing::read_file;
using testing::snapshot;
using testing::write_file;

class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
    ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  }
  // Drops what the mounted file system holds in memory, so later checks see only what was
  // committed.
  void remount() {
    ASSERT_EQ(lfs_unmount(&fs), 0);
    ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  }
  std::map<std::string, std::string> state() {
    std::map<std::string, std::string> s;
    // An EXPECT, because the ASSERT macros can be used only in functions that return void.
    EXPECT_EQ(snapshot(fs, "/", s), 0);
    return s;
  }
  // Declared before fs so that it is destroyed after it; fs is mounted on this flash's
  // configuration.
  ram_flash flash{4096, 64};
  filesystem fs;
};

TEST_F(Tree, ErrorsOfPathOperations) {
  ASSERT_EQ(lfs_mkdir(&fs, "d"), 0);
  ASSERT_EQ(write_file(fs, "d/f", "x"), 0);
  ASSERT_EQ(lfs_mkdir(&fs, "e"), 0);
  lfs_file_t f;
  lfs_info info;
  struct row {
    int got;
    int want;
    const char* what;
  };
  const std::string long_name(65, 'n');
  // All calls run while the list is being built, from top to bottom, before the first comparison.
  // Each one is expected to fail and so to leave the tree as it was, which lets the rows share d,
  // d/f and e.
  for (row r : {
           row{lfs_mkdir(&fs, "d"), LFS_ERR_EXIST, "mkdir existing"},
           row{lfs_mkdir(&fs, "x/y"), LFS_ERR_NOENT, "mkdir without parent"},
           row{lfs_mkdir(&fs, "d/f/g"), LFS_ERR_NOTDIR, "mkdir below a file"},
           row{lfs_mkdir(&fs, long_name.c_str()), LFS_ERR_NAMETOOLONG, "long name"},
           row{lfs_remove(&fs, "d"), LFS_ERR_NOTEMPTY, "remove full folder"},
           row{lfs_remove(&fs, "nothing"), LFS_ERR_NOENT, "remove missing"},
           row{lfs_stat(&fs, "d/missing", &info), LFS_ERR_NOENT, "stat missing"},
           row{lfs_file_open(&fs, &f, "d", LFS_O_RDONLY), LFS_ERR_ISDIR, "open folder"},
           row{lfs_file_open(&fs, &f, "missing", LFS_O_RDONLY), LFS_ERR_NOENT, "open missing"},
           row{lfs_file_open(&fs, &f, "d/f", LFS_O_WRONLY | LFS_O_CREAT | LFS_O_EXCL), LFS_ERR_EXIST,
               "exclusive create"},
           row{lfs_rename(&fs, "d", "d/f/sub"), LFS_ERR_NOTDIR, "rename below a file"},
           row{lfs_rename(&fs, "d/f", "e"), LFS_ERR_ISDIR, "file over folder"},
           row{lfs_rename(&fs, "e", "d/f"), LFS_ERR_NOTDIR, "folder over file"},
           row{lfs_rename(&fs, "e", "d"), LFS_ERR_NOTEMPTY, "folder over full folder"},
           row{lfs_rename(&fs, "d", "d/inner"), LFS_ERR_INVAL, "folder into itself"},
           row{lfs_getattr(&fs, "d/f", 7, nullptr, 0), LFS_ERR_NOATTR, "missing attribute"},
       })
    EXPECT_EQ(r.got, r.want) << r.what;
  ASSERT_EQ(lfs_file_open(&fs, &f, "d/f", LFS_O_RDONLY), 0);
  char c;
  // A refused write must not spoil the handle: the read after it still works. Once closed, the
  // same handle is refused.
  EXPECT_EQ(lfs_file_write(&fs, &f, "y", 1), LFS_ERR_BADF);
  EXPECT_EQ(lfs_file_read(&fs, &f, &c, 1), 1);
  EXPECT_EQ(lfs_file_close(&fs, &f), 0);
  EXPECT_EQ(lfs_file_close(&fs, &f), LFS_ERR_BADF);
}

TEST_F(Tree, RenameWithinAndAcrossFolders) {
  ASSERT_EQ(lfs_mkdir(&fs, "a"), 0);
  ASSERT_EQ(lfs_mkdir(&fs, "b"), 0);
  ASSERT_EQ(write_file(fs, "a/small", "tiny"), 0);
  ASSERT_EQ(write_file(fs, "a/large", pattern(9000, 3)), 0);
  // The attribute is set before the move and must arrive in the new folder together with the
  // content.
  ASSERT_EQ(lfs_setattr(&fs, "a/large", 1, "12345678", 8), 0);
  ASSERT_EQ(lfs_rename(&fs, "a/small", "a/renamed"), 0);
  ASSERT_EQ(lfs_rename(&fs, "a/large", "b/large"), 0);
  ASSERT_EQ(write_file(fs, "b/over", "old"), 0);
  // Renaming onto an existing file replaces it, so b/over ends up with "tiny".
  ASSERT_EQ(lfs_rename(&fs, "a/renamed", "b/over"), 0);
  ASSERT_EQ(lfs_mkdir(&fs, "a/sub"), 0);
  ASSERT_EQ(lfs_rename(&fs, "a/sub", "b/sub"), 0);
  ASSERT_EQ(lfs_mkdir(&fs, "empty"), 0);
  // A folder may replace another one only if that one is empty. The name "empty" stays, but it now
  // stands for the moved folder.
  ASSERT_EQ(lfs_rename(&fs, "b/sub", "empty"), 0);
  remount();
  std::map<std::string, std::string> want = {
      {"/a/", ""}, {"/b/", ""}, {"/b/large", pattern(9000, 3)}, {"/b/over", "tiny"}, {"/empty/", ""}};
  EXPECT_EQ(state(), want);
  char attr[8];
  EXPECT_EQ(lfs_getattr(&fs, "b/large", 1, attr, 8), 8);
  EXPECT_EQ(std::memcmp(attr, "12345678", 8), 0);
  // The replaced folder's blocks are free again.
  EXPECT_EQ(lfs_fs_size(&fs), 2 + 2 * 3 + 3);
}

TEST_F(Tree, RewriteInPlaceKeepsOnlyTheNewContent) {
  // The configuration program opens with write and create, writes, then
  // truncates to the new length.
  for (size_t size : {20000u, 100u, 12000u, 300u, 0u, 5u, 4096u}) {
    // The sizes jump up and down, between inline content and blocks, through an empty file and to
    // exactly one block's length. The size is also the seed, so leftovers of the previous content
    // would show as wrong bytes.
    ASSERT_EQ(write_file(fs, "cfg.bin", pattern(size, uint32_t(size))), 0) << size;
    std::string back;
    ASSERT_EQ(read_file(fs, "cfg.bin", back), 0);
    EXPECT_EQ(back, pattern(size, uint32_t(size))) << size;
  }
  remount();
  std::string back;
  ASSERT_EQ(read_file(fs, "cfg.bin", back), 0);
  EXPECT_EQ(back, pattern(4096, 4096));
}

TEST_F(Tree, SeekWriteReadTruncateInOneOpenFile) {
  lfs_file_t f;
  ASSERT_EQ(lfs_file_open(&fs, &f, "rw", LFS_O_RDWR | LFS_O_CREAT), 0);
  std::string model = pattern(10000, 5);
  ASSERT_EQ(lfs_file_write(&fs, &f, model.data(), 10000), 10000);
  ASSERT_EQ(lfs_file_seek(&fs, &f, 5000, LFS_SEEK_SET), 5000);
  ASSERT_EQ(lfs_file_write(&fs, &f, "HELLO", 5), 5);
  model.replace(5000, 5, "HELLO");
  // Seeking 2000 bytes past the end is allowed. The write there must fill the gap with zeros and
  // bring the size to 12003, visible through the handle before any close.
  ASSERT_EQ(lfs_file_seek(&fs, &f, 12000, LFS_SEEK_SET), 12000);
  ASSERT_EQ(lfs_file_write(&fs, &f, "END", 3), 3);
  model.resize(12000, '\0');
  model += "END";
  EXPECT_EQ(lfs_file_size(&fs, &f), lfs_soff_t(model.size()));
  std::string back(4000, '\0');
  // The range from 3000 to 6999 crosses a block boundary and includes the bytes just overwritten
  // at 5000, so reading must see writes that were not yet closed.
  ASSERT_EQ(lfs_file_seek(&fs, &f, 3000, LFS_SEEK_SET), 3000);
  ASSERT_EQ(lfs_file_read(&fs, &f, back.data(), 4000), 4000);
  EXPECT_EQ(back, model.substr(3000, 4000));
  // Cuts off the gap and the text after it; only the overwrite at 5000 survives into the closed
  // file.
  ASSERT_EQ(lfs_file_truncate(&fs, &f, 6000), 0);
  model.resize(6000);
  ASSERT_EQ(lfs_file_close(&fs, &f), 0);
  remount();
  std::string all;
  ASSERT_EQ(read_file(fs, "rw", all), 0);
  EXPECT_EQ(all, model);
  ASSERT_EQ(lfs_file_open(&fs, &f, "rw", LFS_O_WRONLY | LFS_O_APPEND), 0);
  // No seek is needed: append mode puts the two bytes at offset 6000.
  ASSERT_EQ(lfs_file_write(&fs, &f, "++", 2), 2);
  ASSERT_EQ(lfs_file_close(&fs, &f), 0);
  ASSERT_EQ(read_file(fs, "rw", all), 0);
  EXPECT_EQ(all, model + "++");
}

TEST_F(Tree, ManyEntriesSpreadOverPairsAndComeBack) {
  // Inline files of 200 bytes fill a 4 KiB pair after a dozen: the folder
  // continues in further pairs.
  ASSERT_EQ(lfs_mkdir(&fs, "many"), 0);
  std::map<std::string, std::string> want = {{"/many/", ""}};
  for (int i = 0; i < 60; ++i) {
    char name[64];
    // 37 and 60 share no factor, so each number from 0 to 59 comes up once, in mixed order: 0, 37,
    // 14, 51 and so on. Entries are therefore inserted in the middle of the folder too, not just
    // at its end.
    std::snprintf(name, sizeof name, "many/entry-%02d-with-a-longer-name", (i * 37) % 60);
    ASSERT_EQ(write_file(fs, name, pattern(200, uint32_t(i))), 0) << i;
    want[std::string("/") + name] = pattern(200, uint32_t(i));
  }
  remount();
  EXPECT_EQ(state(), want);
  lfs_dir_t dir;
  ASSERT_EQ(lfs_dir_open(&fs, &dir, "many"), 0);
  lfs_info info;
  std::vector<std::string> order;
  while (lfs_dir_read(&fs, &dir, &info) > 0) order.push_back(info.name);
  lfs_dir_close(&fs, &dir);
  // The first two entries are "." and "..", which are left out of the sorting check but make the
  // count 62.
  EXPECT_TRUE(std::is_sorted(order.begin() + 2, order.end()));
  EXPECT_EQ(order.size(), 62u);
  for (auto& [path, content] : want) {
    if (path.back() != '/') {
      ASSERT_EQ(lfs_remove(&fs, path.c_str()), 0) << path;
    }
  }
  // Succeeds only if the folder counts as empty across all the pairs it had grown to.
  EXPECT_EQ(lfs_remove(&fs, "many"), 0);
  remount();
  EXPECT_EQ(state(), (std::map<std::string, std::string>{}));
  // Only the root's pair is left, so all the pairs of the removed folder are free again.
  EXPECT_EQ(lfs_fs_size(&fs), 2);
}

TEST_F(Tree, FullFlashReportsNoSpaceAndStaysUsable) {
  // Each file needs 13 blocks of 4096 bytes. Of the 64 blocks the root takes two, so four files
  // use 52 of the other 62 and a fifth no longer fits.
  std::string big = pattern(50000, 1);
  int err = 0;
  int written = 0;
  while ((err = write_file(fs, "big" + std::to_string(written), big)) == 0) ++written;
  EXPECT_EQ(err, LFS_ERR_NOSPC);
  EXPECT_GE(written, 4);
  // Removing a file has to work on a full flash, as it is the way to get space back.
  ASSERT_EQ(lfs_remove(&fs, "big0"), 0);
  ASSERT_EQ(write_file(fs, "small", "still works"), 0);
  remount();
  std::string back;
  ASSERT_EQ(read_file(fs, "small", back), 0);
  EXPECT_EQ(back, "still works");
}

TEST_F(Tree, OpenHandlesSurviveRenameAndDropWithoutClose) {
  lfs_file_t f;
  ASSERT_EQ(write_file(fs, "old", "x"), 0);
  ASSERT_EQ(lfs_file_open(&fs, &f, "old", LFS_O_WRONLY | LFS_O_TRUNC), 0);
  ASSERT_EQ(lfs_file_write(&fs, &f, pattern(7000, 1).data(), 7000), 7000);
  ASSERT_EQ(lfs_mkdir(&fs, "sub"), 0);
  // The file is renamed while its new content is still pending in the handle. The close must
  // commit to sub/new and not to the old name.
  ASSERT_EQ(lfs_rename(&fs, "old", "sub/new"), 0);
  ASSERT_EQ(lfs_file_close(&fs, &f), 0);
  std::string back;
  ASSERT_EQ(read_file(fs, "sub/new", back), 0);
  EXPECT_EQ(back, pattern(7000, 1));
  {
    // A handle dropped unclosed leaves the file as it was on disk.
    lfs_file_t lost;
    ASSERT_EQ(lfs_file_open(&fs, &lost, "sub/new", LFS_O_WRONLY), 0);
    ASSERT_EQ(lfs_file_write(&fs, &lost, "zz", 2), 2);
  }
  // A commit after the handle's lifetime has ended: the file system must no longer depend on it.
  ASSERT_EQ(write_file(fs, "other", pattern(9000, 2)), 0);
  // A handle left open over an unmount does not write into the next mount.
  lfs_file_t stale;
  // Opening with truncation changes nothing on flash until the handle is synced or closed. The
  // file must therefore still have its 9000 bytes after the remount.
  ASSERT_EQ(lfs_file_open(&fs, &stale, "other", LFS_O_WRONLY | LFS_O_TRUNC), 0);
  remount();
  EXPECT_EQ(lfs_file_write(&fs, &stale, "x", 1), LFS_ERR_BADF);
  EXPECT_EQ(lfs_file_close(&fs, &stale), LFS_ERR_BADF);
  ASSERT_EQ(read_file(fs, "sub/new", back), 0);
  EXPECT_EQ(back, pattern(7000, 1));
  ASSERT_EQ(read_file(fs, "other", back), 0);
  EXPECT_EQ(back, pattern(9000, 2));
}

TEST_F(Tree, RootAttributesAndRemoval) {
  ASSERT_EQ(lfs_setattr(&fs, "/", 9, "root", 4), 0);
  ASSERT_EQ(write_file(fs, "f", "x"), 0);
  ASSERT_EQ(lfs_setattr(&fs, "f", 2, "abc", 3), 0);
  remount();
  char buf[8] = {};
  // The result is the stored length, 4, and not the 8 bytes the buffer could take.
  EXPECT_EQ(lfs_getattr(&fs, "/", 9, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "root");
  EXPECT_EQ(lfs_getattr(&fs, "f", 2, buf, sizeof buf), 3);
  EXPECT_EQ(lfs_removeattr(&fs, "f", 2), 0);
  EXPECT_EQ(lfs_getattr(&fs, "f", 2, buf, sizeof buf), LFS_ERR_NOATTR);
  // One attribute can't hold 1023 bytes, and the refusal comes back as a lack of space.
  EXPECT_EQ(lfs_setattr(&fs, "f", 2, std::string(1023, 'a').data(), 1023), LFS_ERR_NOSPC);
}

TEST(Allocation, SmallLookaheadWindowWrapsAroundTheFlash) {
  // An 8-byte lookahead sees 64 of the 96 blocks at a time.
  ram_flash flash(4096, 96);
  flash.cfg.lookahead_size = 8;
  filesystem fs;
  ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  std::map<std::string, std::string> want;
  // Four names are each written three times, with 60000 to 71000 bytes. That takes about 198 data
  // blocks in all, over twice the flash, so the allocator has to come round and reuse the blocks
  // of replaced files.
  for (int round = 0; round < 12; ++round) {
    std::string name = "f" + std::to_string(round % 4);
    want["/" + name] = pattern(60000 + 1000 * size_t(round), uint32_t(round));
    ASSERT_EQ(write_file(fs, name, want["/" + name]), 0) << round;
  }
  std::map<std::string, std::string> st;
  ASSERT_EQ(snapshot(fs, "/", st), 0);
  EXPECT_EQ(st, want);
  // Filling up ends in a clean refusal, with everything else intact.
  int err = 0;
  // Each file needs ten blocks, so twenty would take 200 and the loop must meet the error before
  // it runs out.
  for (int i = 0; i < 20 && err == 0; ++i) err = write_file(fs, "fill" + std::to_string(i), pattern(40000, 9));
  EXPECT_EQ(err, LFS_ERR_NOSPC);
  ASSERT_EQ(lfs_unmount(&fs), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  for (auto& [path, content] : want) {
    std::string back;
    ASSERT_EQ(read_file(fs, path, back), 0);
    EXPECT_EQ(back, content) << path;
  }
  EXPECT_EQ(flash.device.unerased_programs(), 0u);
}

TEST(Wear, MetadataPairsMoveOnAfterTheirBlockCycles) {
  ram_flash flash(4096, 64);
  // Has to be set before the format and mount below for the whole run to use it.
  flash.cfg.block_cycles = 5;
  filesystem fs;
  ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  ASSERT_EQ(lfs_mkdir(&fs, "d"), 0);
  ASSERT_EQ(lfs_mkdir(&fs, "d/sub"), 0);
  // Rewriting inline files fills and compacts the folder's log again and again.
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(write_file(fs, "d/f" + std::to_string(i % 5), pattern(250, uint32_t(i))), 0) << i;
    ASSERT_EQ(write_file(fs, "d/sub/g", pattern(200, uint32_t(i))), 0) << i;
  }
  ASSERT_EQ(lfs_unmount(&fs), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  std::map<std::string, std::string> st;
  ASSERT_EQ(snapshot(fs, "/", st), 0);
  // The folders d and d/sub, the file g and five files f0 to f4 make eight entries.
  EXPECT_EQ(st.size(), 8u);
  // The last write to file k came at i = 395 + k, as 395 is divisible by 5 and i ends at 399.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(st["/d/f" + std::to_string(k)], pattern(250, uint32_t(395 + k)));
  EXPECT_EQ(st["/d/sub/g"], pattern(200, 399));
  // Inline files take no blocks of their own, so the root, d and d/sub need three pairs; the limit
  // leaves room for one more. Pairs that were moved away from must not stay in use.
  EXPECT_LE(lfs_fs_size(&fs), 2 + 2 + 2 + 2);
  // The folders' logs moved on: apart from the superblock pair, which
  // stays, no block took more than a share of the erases.
  const auto& erases = flash.device.erase_counts();
  uint32_t total = 0, worst = 0;
  for (size_t b = 2; b < erases.size(); ++b) {
    total += erases[b];
    worst = std::max(worst, erases[b]);
  }
  // Makes sure that there were enough erases for the share below to mean something.
  EXPECT_GT(total, 40u);
  // No block may reach a sixth of the erases: with a total of 60, the worst block may have at most
  // 9.
  EXPECT_LT(worst * 6, total);
  ASSERT_EQ(lfs_unmount(&fs), 0);
  EXPECT_EQ(flash.device.unerased_programs(), 0u);
}

}  // namespace
}  // namespace littlefs
