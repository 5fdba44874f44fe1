// libFuzzer entry: the input, XORed over a valid image, is mounted and
// walked, read and written. Any outcome but a crash or a sanitizer report
// is fine.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/littlefs/littlefs.h"
#include "common/littlefs/tests/test_support.h"

namespace {

using namespace littlefs;

constexpr uint32_t block_size = 4096;
constexpr uint32_t block_count = 12;

const std::vector<uint8_t>& base_image() {
  static const std::vector<uint8_t> image = [] {
    testing::ram_flash flash(block_size, block_count);
    filesystem fs;
    lfs_format(&fs, &flash.cfg);
    lfs_mount(&fs, &flash.cfg);
    lfs_mkdir(&fs, "d");
    uint64_t t = 1;
    testing::write_file(fs, "d/big", testing::pattern(9000, 1), 0x102, &t);
    testing::write_file(fs, "small", "tiny", 0x102, &t);
    lfs_mkdir(&fs, "d/e");
    lfs_unmount(&fs);
    return flash.device.image();
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::ram_flash flash(block_size, block_count);
  auto& img = flash.device.image();
  img = base_image();
  // The first bytes mutate the metadata blocks most, the rest spread out.
  for (size_t i = 0; i < size; ++i) {
    size_t at = i < 2 * block_size ? i : (i * 7919) % img.size();
    img[at] ^= data[i];
  }
  filesystem fs;
  if (lfs_mount(&fs, &flash.cfg) != 0) return 0;
  std::map<std::string, std::string> state;
  testing::snapshot(fs, "/", state);
  lfs_info info;
  lfs_stat(&fs, "d/big", &info);
  char attr[8];
  lfs_getattr(&fs, "small", 1, attr, sizeof attr);
  lfs_fs_size(&fs);
  testing::write_file(fs, "d/new", testing::pattern(5000, 2));
  testing::write_file(fs, "small", "changed");
  lfs_mkdir(&fs, "d/e/f");
  lfs_rename(&fs, "d/big", "moved");
  lfs_remove(&fs, "d/e");
  state.clear();
  testing::snapshot(fs, "/", state);
  lfs_unmount(&fs);
  return 0;
}
