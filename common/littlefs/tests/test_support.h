/*
 * Gives the tests a flash in RAM and helpers that turn a file system into plain strings and maps.
 * write_file replaces a whole file, read_file returns one, and snapshot walks the tree with
 * read_file to collect everything in one comparable map. pattern makes repeatable content, so a
 * test can rebuild the expected bytes from a size and a seed. The helpers work on a mounted file
 * system and return 0 or a negative error code.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/littlefs/flash_geometry.h"
#include "common/littlefs/littlefs.h"

namespace littlefs::testing {

// A RAM flash with the configuration the interface code derives for it.
struct ram_flash {
  ram_flash(uint32_t block_size, uint32_t block_count)
      : device(block_size, block_count),
        cfg(interface_flash_config({block_size * block_count, block_size, block_count, 3}, &device)) {}
  // Must stay ahead of cfg: members are initialised in the order of declaration, and cfg is built
  // from the device's address.
  ram_block_device device;
  lfs_config cfg;
};

inline int write_file(filesystem& fs, const std::string& path, const std::string& data,
                      int flags = LFS_O_WRONLY | LFS_O_CREAT, const uint64_t* file_time = nullptr) {
  lfs_file_t f;
  uint64_t t = file_time ? *file_time : 0;
  lfs_attr attr{1, &t, 8};
  // With no time given the attribute count is 0, so attr is not used.
  lfs_file_config fcfg{nullptr, &attr, file_time ? 1u : 0u};
  int err = lfs_file_opencfg(&fs, &f, path.c_str(), flags, &fcfg);
  if (err) return err;
  lfs_ssize_t n = lfs_file_write(&fs, &f, data.data(), lfs_size_t(data.size()));
  if (n != lfs_ssize_t(data.size())) {
    lfs_file_close(&fs, &f);
    // A short write has no error code of its own and is reported as an I/O error.
    return n < 0 ? int(n) : LFS_ERR_IO;
  }
  // The default flags don't truncate on opening, so a longer old file would keep its tail: 5000
  // bytes written over 9000 would leave 4000 old ones.
  err = lfs_file_truncate(&fs, &f, lfs_off_t(data.size()));
  int close_err = lfs_file_close(&fs, &f);
  return err ? err : close_err;
}

inline int read_file(filesystem& fs, const std::string& path, std::string& out) {
  lfs_file_t f;
  int err = lfs_file_open(&fs, &f, path.c_str(), LFS_O_RDONLY);
  if (err) return err;
  lfs_soff_t size = lfs_file_size(&fs, &f);
  if (size < 0) {
    lfs_file_close(&fs, &f);
    return size;
  }
  out.assign(size_t(size), '\0');
  lfs_ssize_t n = size ? lfs_file_read(&fs, &f, out.data(), lfs_size_t(size)) : 0;
  int close_err = lfs_file_close(&fs, &f);
  if (n < 0) return n;
  if (n != size) return LFS_ERR_IO;
  return close_err;
}

// Every folder and file below path, files with their content: the state a
// power-loss test compares.
inline int snapshot(filesystem& fs, const std::string& path, std::map<std::string, std::string>& out,
                    int depth = 0) {
  // A damaged image can name a folder inside itself.
  if (depth > 16) return LFS_ERR_CORRUPT;
  lfs_dir_t dir;
  int err = lfs_dir_open(&fs, &dir, path.c_str());
  if (err) return err;
  // Entries are gathered first so that the folder is closed before the recursion opens the next
  // one.
  std::vector<lfs_info> entries;
  lfs_info info;
  while ((err = lfs_dir_read(&fs, &dir, &info)) > 0) entries.push_back(info);
  lfs_dir_close(&fs, &dir);
  if (err < 0) return err;
  for (const lfs_info& e : entries) {
    std::string name = e.name;
    if (name == "." || name == "..") continue;
    std::string child = path == "/" ? "/" + name : path + "/" + name;
    if (e.type == LFS_TYPE_DIR) {
      // The trailing slash keeps a folder d apart from a file d in the map.
      out[child + "/"] = "";
      err = snapshot(fs, child, out, depth + 1);
    } else {
      err = read_file(fs, child, out[child]);
    }
    if (err) return err;
  }
  return 0;
}

inline std::string pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    // Uses bits 16 to 23, since the lowest bits of such a generator repeat after a few steps. With
    // the same seed, a shorter pattern is the beginning of a longer one.
    c = char(x >> 16);
  }
  return s;
}

}  // namespace littlefs::testing
