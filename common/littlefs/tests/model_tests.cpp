// Random operations against a map of paths to contents, with remounts in
// between: every state read back must be the model's.
#include <gtest/gtest.h>

#include <random>

#include "common/littlefs/littlefs.h"
#include "common/littlefs/tests/test_support.h"

namespace littlefs {
namespace {

using testing::ram_flash;
using testing::snapshot;

// Names the first path whose content differs, instead of printing both maps.
std::string difference(const std::map<std::string, std::string>& got,
                       const std::map<std::string, std::string>& want) {
  // Going through want first catches missing and differing paths; the loop over got can then only
  // find extra ones. An empty result therefore means that the two maps are equal.
  for (auto& [path, content] : want) {
    auto it = got.find(path);
    if (it == got.end()) return path + " missing";
    if (it->second != content)
      return path + ": " + std::to_string(it->second.size()) + " bytes, want " + std::to_string(content.size());
  }
  for (auto& [path, content] : got)
    if (!want.count(path)) return path + " unexpected";
  return "";
}

// Takes one draw from the generator per byte, so the length also decides which numbers the next
// operations get. A seed replays the same run as long as no draw is added, dropped or reordered.
std::string random_bytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return s;
}

// The parameter seeds the generator, so a failing instance can be repeated by itself.
class Model : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Model, RandomOperationsMatchAMapOfContents) {
  std::mt19937 rng(GetParam());
  ram_flash flash(4096, 64);
  // With so few cycles, metadata pairs are moved to other blocks often during the 400 steps.
  flash.cfg.block_cycles = 3;
  filesystem fs;
  ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
  ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
  ASSERT_EQ(lfs_mkdir(&fs, "d"), 0);
  // Keys have the form that snapshot produces: an absolute path, with a trailing slash and empty
  // content for a folder. The folder is made once and never touched again, so each name below can
  // be created at any step.
  std::map<std::string, std::string> model = {{"/d/", ""}};
  const std::vector<std::string> names = {"/a", "/b", "/c", "/d/a", "/d/e", "/d/f"};
  auto pick = [&] { return names[rng() % names.size()]; };
  // Half of the sizes range up to 11999 bytes, almost three blocks; the rest stay below 64 or 600
  // bytes. Files thus keep changing between tiny and several blocks long.
  auto size = [&]() -> size_t {
    switch (rng() % 4) {
      case 0: return rng() % 64;
      case 1: return rng() % 600;
      default: return rng() % 12000;
    }
  };
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    std::string path = pick();
    bool exists = model.count(path) > 0;
    // Operations 1, 2, 4 and 5 need an existing file. If the path is absent they match no branch,
    // and the step changes neither side.
    int what = int(rng() % 7);
    lfs_file_t f;
    if (what == 0) {
      std::string data = random_bytes(rng, size());
      ASSERT_EQ(testing::write_file(fs, path, data), 0);
      model[path] = data;
    } else if (what == 1 && exists) {
      std::string& m = model[path];
      // The position may lie up to 99 bytes past the end. For a 10-byte file and pos 50, bytes 10
      // to 49 must read as zeros, which the resize below gives the model.
      size_t pos = rng() % (m.size() + 100);
      std::string data = random_bytes(rng, size() / 4);
      ASSERT_EQ(lfs_file_open(&fs, &f, path.c_str(), LFS_O_RDWR), 0);
      ASSERT_EQ(lfs_file_seek(&fs, &f, lfs_soff_t(pos), LFS_SEEK_SET), lfs_soff_t(pos));
      ASSERT_EQ(lfs_file_write(&fs, &f, data.data(), lfs_size_t(data.size())), lfs_ssize_t(data.size()));
      if (m.size() < pos + data.size()) m.resize(pos + data.size(), '\0');
      m.replace(pos, data.size(), data);
      // Read a stretch back through the same handle.
      size_t rpos = rng() % (m.size() + 1);
      // rpos may equal the size, and then the expected read is 0 bytes. With 5000 bytes and rpos
      // 4000, the stretch is cut to the 1000 bytes that remain.
      std::string back(std::min<size_t>(3000, m.size() - rpos), '\0');
      ASSERT_EQ(lfs_file_seek(&fs, &f, lfs_soff_t(rpos), LFS_SEEK_SET), lfs_soff_t(rpos));
      ASSERT_EQ(lfs_file_read(&fs, &f, back.data(), lfs_size_t(back.size())), lfs_ssize_t(back.size()));
      EXPECT_EQ(back, m.substr(rpos, back.size()));
      ASSERT_EQ(lfs_file_close(&fs, &f), 0);
    } else if (what == 2 && exists) {
      size_t n = size();
      ASSERT_EQ(lfs_file_open(&fs, &f, path.c_str(), LFS_O_WRONLY), 0);
      // n may be larger than the file: truncate then has to extend it with zeros, just as resize
      // does for the model.
      ASSERT_EQ(lfs_file_truncate(&fs, &f, lfs_off_t(n)), 0);
      ASSERT_EQ(lfs_file_close(&fs, &f), 0);
      model[path].resize(n, '\0');
    } else if (what == 3) {
      std::string data = random_bytes(rng, size() / 4);
      // The create flag lets this branch run on a missing path too. The model's += starts from an
      // empty string in that case, so both sides begin a new file.
      ASSERT_EQ(lfs_file_open(&fs, &f, path.c_str(), LFS_O_WRONLY | LFS_O_CREAT | LFS_O_APPEND), 0);
      ASSERT_EQ(lfs_file_write(&fs, &f, data.data(), lfs_size_t(data.size())), lfs_ssize_t(data.size()));
      ASSERT_EQ(lfs_file_close(&fs, &f), 0);
      model[path] += data;
    } else if (what == 4 && exists) {
      ASSERT_EQ(lfs_remove(&fs, path.c_str()), 0);
      model.erase(path);
    } else if (what == 5 && exists) {
      std::string to = pick();
      ASSERT_EQ(lfs_rename(&fs, path.c_str(), to.c_str()), 0);
      // The content is copied out before the erase because `to` may be the same path; the entry is
      // then simply put back. If `to` is another existing file, its content is replaced on both
      // sides.
      std::string data = model[path];
      model.erase(path);
      model[to] = data;
    } else if (what == 6) {
      ASSERT_EQ(lfs_unmount(&fs), 0);
      ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
    }
    // Comparing straight after a remount checks what is really on the flash, not what the mounted
    // file system holds in memory.
    if (step % 10 == 0 || what == 6) {
      std::map<std::string, std::string> st;
      ASSERT_EQ(snapshot(fs, "/", st), 0);
      ASSERT_EQ(difference(st, model), "");
    }
  }
  std::map<std::string, std::string> st;
  ASSERT_EQ(snapshot(fs, "/", st), 0);
  EXPECT_EQ(difference(st, model), "");
  EXPECT_EQ(flash.device.unerased_programs(), 0u);
}

// Range leaves out its end, so the seeds are 1 to 12.
INSTANTIATE_TEST_SUITE_P(Seeds, Model, ::testing::Range(1u, 13u));

// One random operation; `next` is the model as it will be if it succeeds.
int random_operation(filesystem& fs, std::mt19937& rng, const std::map<std::string, std::string>& model,
                     std::map<std::string, std::string>& next) {
  // The last name lies in a folder that itself comes and goes, so file operations mix with
  // creating and removing their parent.
  const std::vector<std::string> names = {"/a", "/b", "/d/a", "/d/e", "/d/s/x"};
  std::string path = names[rng() % names.size()];
  std::string to = names[rng() % names.size()];
  // Starting from a copy means that each early `return 0` leaves next equal to model. The caller
  // takes that as a successful step that changed nothing.
  next = model;
  bool exists = model.count(path) > 0;
  bool folder = model.count("/d/s/") > 0;
  auto in_folder = [](const std::string& p) { return p.rfind("/d/s/", 0) == 0; };
  // Without the folder, such a path could only give an error, and the caller reads any error as
  // the power cut. The target is checked even for operations that don't use it.
  if (!folder && (in_folder(path) || in_folder(to))) return 0;
  lfs_file_t f;
  int err = 0;
  switch (rng() % 5) {
    case 0: {
      std::string data = random_bytes(rng, rng() % 2 ? rng() % 300 : rng() % 9000);
      next[path] = data;
      return testing::write_file(fs, path, data);
    }
    case 1: {
      if (!exists) return 0;
      std::string data = random_bytes(rng, rng() % 3000);
      size_t pos = rng() % (model.at(path).size() + 1);
      // next is completed before the file system is touched, so it describes the intended result
      // even when a call below fails halfway. pos is at most the old size, so no gap arises.
      std::string& m = next[path];
      if (m.size() < pos + data.size()) m.resize(pos + data.size(), '\0');
      m.replace(pos, data.size(), data);
      if ((err = lfs_file_open(&fs, &f, path.c_str(), LFS_O_RDWR))) return err;
      lfs_file_seek(&fs, &f, lfs_soff_t(pos), LFS_SEEK_SET);
      lfs_ssize_t n = lfs_file_write(&fs, &f, data.data(), lfs_size_t(data.size()));
      err = lfs_file_close(&fs, &f);
      // The close runs after a failed write as well, and the write's error takes precedence over
      // the close's result.
      return n < 0 ? int(n) : err;
    }
    case 2:
      if (!exists) return 0;
      next.erase(path);
      return lfs_remove(&fs, path.c_str());
    case 3: {
      if (!exists) return 0;
      std::string data = model.at(path);
      // The content comes from model, not next, so a rename of a path onto itself erases the entry
      // and puts the same one back.
      next.erase(path);
      next[to] = data;
      return lfs_rename(&fs, path.c_str(), to.c_str());
    }
    default: {
      // A folder appears or goes.
      if (folder) {
        // Removing a folder that still has entries would be refused with an error while the power
        // is on. One entry below it is therefore enough to make this step do nothing.
        for (auto& [p, c] : model)
          if (p.rfind("/d/s/", 0) == 0 && p != "/d/s/") return 0;
        next.erase("/d/s/");
        return lfs_remove(&fs, "d/s");
      }
      next["/d/s/"] = "";
      return lfs_mkdir(&fs, "d/s");
    }
  }
}

class ModelPowerLoss : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ModelPowerLoss, RandomOperationsCutAtRandomWrites) {
  std::mt19937 rng(GetParam());
  ram_flash flash(4096, 48);
  flash.cfg.block_cycles = 4;
  {
    filesystem fs;
    // The setup runs before any cut is armed, so each seed starts from a complete image that holds
    // the folder d.
    ASSERT_EQ(lfs_format(&fs, &flash.cfg), 0);
    ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
    ASSERT_EQ(lfs_mkdir(&fs, "d"), 0);
    ASSERT_EQ(lfs_unmount(&fs), 0);
  }
  std::map<std::string, std::string> model = {{"/d/", ""}};
  for (int session = 0; session < 12; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    // The draw can be 0, so the mount below has to succeed with no write left.
    flash.device.cut_power_after(rng() % 40);
    std::map<std::string, std::string> next;
    {
      filesystem fs;
      ASSERT_EQ(lfs_mount(&fs, &flash.cfg), 0);
      // After each success next becomes the model. When an error ends the loop, model is the last
      // completed state and next is the one being attempted.
      int err = 0;
      while ((err = random_operation(fs, rng, model, next)) == 0) model = next;
      ASSERT_FALSE(flash.device.powered()) << "failed with power on: " << err;
    }
    // The restart happens on a new device that takes over only the image. Its configuration is
    // derived afresh, so block_cycles has to be set again.
    ram_flash after(4096, 48);
    after.cfg.block_cycles = 4;
    after.device.image() = flash.device.image();
    filesystem fs;
    ASSERT_EQ(lfs_mount(&fs, &after.cfg), 0);
    std::map<std::string, std::string> st;
    ASSERT_EQ(snapshot(fs, "/", st), 0);
    std::string d_old = difference(st, model), d_new = difference(st, next);
    ASSERT_TRUE(d_old.empty() || d_new.empty()) << d_old << " / " << d_new;
    // Both outcomes are valid, so the state actually found becomes the model; the next session
    // must build on what the flash holds.
    model = st;
    ASSERT_EQ(lfs_unmount(&fs), 0);
    // Assigning into the existing member gives a device with power again at the same address, the
    // one that flash.cfg was built with. The image then carries over what recovery left behind.
    flash.device = ram_block_device(4096, 48);
    flash.device.image() = after.device.image();
  }
}

// The seeds are 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, ModelPowerLoss, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace littlefs
