/*
 * Runs a fixed script of file system operations and cuts the power after every possible number of
 * programs and erases. A first run without a cut records the state after each step and counts the
 * writes. Each later run replays the script from the same formatted image until a step fails, then
 * mounts the surviving image on a new device. What it finds there must be the state before or
 * after the interrupted step, and the file system must still accept writes. A separate test
 * overwrites random bytes of an image and requires only that the calls return.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "common/littlefs/littlefs.h"
#include "common/littlefs/tests/test_support.h"

namespace littlefs {
namespace {

using testing::pattern;
using testing::ram_flash;
using testing::snapshot;
using testing::write_file;

using state = std::map<std::string, std::string>;
using step = std::function<int(filesystem&)>;

// The order matters, since steps use names left by earlier ones: d/b exists only once b has been
// renamed. Rewriting b from 9000 to 5000 bytes is one step, so a cut may never show the new bytes
// followed by the old tail.
std::vector<step> steps() {
  std::vector<step> s = {
      [](filesystem& fs) { return write_file(fs, "a", "alpha"); },
      [](filesystem& fs) { return write_file(fs, "b", pattern(9000, 1)); },
      [](filesystem& fs) { return write_file(fs, "b", pattern(5000, 2)); },
      [](filesystem& fs) { return lfs_mkdir(&fs, "d"); },
      [](filesystem& fs) { return lfs_rename(&fs, "b", "d/b"); },
      [](filesystem& fs) {
        // The time has to live only as long as the call, because write_file closes its handle
        // before it returns.
        uint64_t t = 42;
        return write_file(fs, "d/c", pattern(300, 3), 0x102, &t);
      },
      [](filesystem& fs) { return lfs_rename(&fs, "d/c", "d/c2"); },
      [](filesystem& fs) { return lfs_remove(&fs, "a"); },
      [](filesystem& fs) { return lfs_mkdir(&fs, "d/e"); },
      [](filesystem& fs) { return lfs_remove(&fs, "d/e"); },
  };
  for (int i = 0; i < 24; ++i)
    s.push_back([i](filesystem& fs) { return write_file(fs, "d/n" + std::to_string(i), pattern(200, uint32_t(i))); });
  // The folder now spans pairs: a new subfolder is listed in the first pair
  // but joins the list of pairs after the last one.
  s.push_back([](filesystem& fs) { return lfs_mkdir(&fs, "d/m"); });
  // From here a folder with a file in it changes its parent, is emptied and is removed, so cuts
  // also fall between the updates of both parents.
  s.push_back([](filesystem& fs) { return write_file(fs, "d/m/inner", "in"); });
  s.push_back([](filesystem& fs) { return lfs_rename(&fs, "d/m", "m2"); });
  s.push_back([](filesystem& fs) { return lfs_remove(&fs, "m2/inner"); });
  s.push_back([](filesystem& fs) { return lfs_remove(&fs, "m2"); });
  s.push_back([](filesystem& fs) { return write_file(fs, "d/b", pattern(13000, 4)); });
  s.push_back([](filesystem& fs) { return lfs_remove(&fs, "d/c2"); });
  // Last of all, the folder that holds nearly everything gets a new name; after a cut all its
  // files must appear under d or all under z.
  s.push_back([](filesystem& fs) { return lfs_rename(&fs, "d", "z"); });
  return s;
}

// Block cycles as configured for the interfaces, and so few that metadata
// pairs move to fresh blocks all the time.
class PowerLoss : public ::testing::TestWithParam<int32_t> {};

TEST_P(PowerLoss, EveryCutLeavesTheOldOrTheNewState) {
  const int32_t cycles = GetParam();
  // Formatted once and copied for each run, so all runs make the same writes up to their cut.
  // Formatting itself is never cut.
  ram_flash base(4096, 32);
  base.cfg.block_cycles = cycles;
  {
    filesystem fs;
    ASSERT_EQ(lfs_format(&fs, &base.cfg), 0);
  }
  auto all = steps();
  // The states after each step, and how many programs and erases it takes.
  std::vector<state> states(1);
  uint64_t writes = 0;
  {
    ram_flash flash(4096, 32);
    flash.cfg.block_cycles = cycles;
    flash.device.image() = base.device.image();
    filesystem fs;
    ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
    for (auto& s : all) {
      ASSERT_EQ(s(fs), 0);
      state st;
      ASSERT_EQ(snapshot(fs, "/", st), 0);
      states.push_back(st);
    }
    writes = flash.device.counts().progs + flash.device.counts().erases;
  }
  // If nothing were counted, the loop below would not run and the test would pass without checking
  // anything.
  ASSERT_GT(writes, 50u);
  for (uint64_t cut = 0; cut < writes; ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " writes");
    ram_flash flash(4096, 32);
    flash.cfg.block_cycles = cycles;
    flash.device.image() = base.device.image();
    flash.device.cut_power_after(cut);
    size_t done = 0;
    {
      filesystem fs;
      ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
      while (done < all.size() && all[done](fs) == 0) ++done;
      // A cut below the total must stop some step. This also keeps states[done + 1] within the
      // vector.
      ASSERT_LT(done, all.size());
    }
    ram_flash after(4096, 32);
    after.cfg.block_cycles = cycles;
    after.device.image() = flash.device.image();
    filesystem fs;
    ASSERT_EQ(lfs_mount(&fs, &after.cfg), 0);
    state st;
    ASSERT_EQ(snapshot(fs, "/", st), 0);
    EXPECT_TRUE(st == states[done] || st == states[done + 1]) << "step " << done;
    // The file system goes on working, and never programs unerased bytes.
    ASSERT_EQ(lfs_mkdir(&fs, "after"), 0);
    ASSERT_EQ(write_file(fs, "after/f", pattern(5000, 9)), 0);
    ASSERT_EQ(lfs_unmount(&fs), 0);
    ASSERT_EQ(lfs_mount(&fs, &after.cfg), 0);
    state again;
    ASSERT_EQ(snapshot(fs, "/", again), 0);
    // The expected tree is the recovered one plus the two new entries, so the writes after
    // recovery must not disturb older files.
    st["/after/"] = "";
    st["/after/f"] = pattern(5000, 9);
    EXPECT_EQ(again, st);
    EXPECT_EQ(after.device.unerased_programs(), 0u);
    lfs_ssize_t used = lfs_fs_size(&fs);
    EXPECT_GT(used, 0);
    ASSERT_EQ(lfs_unmount(&fs), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BlockCycles, PowerLoss, ::testing::Values(10000, 3));

// Damaged images are refused or read as far as they go; nothing crashes.
TEST(Corruption, DamagedImagesGiveErrorsNotCrashes) {
  ram_flash base(4096, 16);
  {
    filesystem fs;
    ASSERT_EQ(lfs_format(&fs, &base.cfg), 0);
    ASSERT_EQ(lfs_mount(&fs, &base.cfg), 0);
    ASSERT_EQ(lfs_mkdir(&fs, "d"), 0);
    ASSERT_EQ(write_file(fs, "d/big", pattern(20000, 1)), 0);
    ASSERT_EQ(write_file(fs, "small", "x"), 0);
    ASSERT_EQ(lfs_unmount(&fs), 0);
  }
  {
    ram_flash zero(4096, 16);
    // One image is all zeros, the other is a new device that was never formatted. Neither holds a
    // superblock, and both must be refused as corrupt.
    std::fill(zero.device.image().begin(), zero.device.image().end(), 0);
    filesystem fs;
    EXPECT_EQ(lfs_mount(&fs, &zero.cfg), LFS_ERR_CORRUPT);
    ram_flash erased(4096, 16);
    EXPECT_EQ(lfs_mount(&fs, &erased.cfg), LFS_ERR_CORRUPT);
  }
  // The fixed seed gives the same damage on every run.
  std::mt19937 rng(1234);
  int mounted = 0;
  for (int round = 0; round < 300; ++round) {
    ram_flash flash(4096, 16);
    flash.device.image() = base.device.image();
    auto& img = flash.device.image();
    int flips = 1 + int(rng() % 8);
    for (int i = 0; i < flips; ++i) {
      // Mostly the metadata and the first data blocks, where the structure is.
      size_t at = rng() % (round % 2 ? img.size() : 4 * 4096);
      // Even rounds hit only the first four blocks, odd rounds the whole image. The random byte
      // may equal the old one, so a round can leave the image unchanged.
      img[at] = uint8_t(rng());
    }
    filesystem fs;
    if (lfs_mount(&fs, &flash.cfg) != 0) continue;
    ++mounted;
    state st;
    // The results are ignored on purpose: on a damaged image any of these calls may fail, and the
    // test asks only that they return.
    snapshot(fs, "/", st);
    write_file(fs, "new", pattern(6000, 2));
    lfs_mkdir(&fs, "d/sub");
    lfs_remove(&fs, "small");
    lfs_rename(&fs, "d/big", "moved");
    lfs_fs_size(&fs);
    lfs_unmount(&fs);
  }
  // Shows that the operations above ran at least once, and that not every image was refused at
  // mount.
  EXPECT_GT(mounted, 0);
}

}  // namespace
}  // namespace littlefs
