#pragma once

#include <cstdint>
#include <memory>

#include "common/littlefs/block_device.h"
#include "common/littlefs/types.h"

namespace littlefs {

struct lfs_config {
  // The storage; the firmware's call shape names it the context.
  block_device* context = nullptr;
  lfs_size_t read_size = 0;
  lfs_size_t prog_size = 0;
  lfs_size_t block_size = 0;
  lfs_size_t block_count = 0;
  // Kept for the configuration's shape; metadata pairs are not moved for wear.
  int32_t block_cycles = -1;
  lfs_size_t cache_size = 0;
  lfs_size_t lookahead_size = 0;
  // 0 takes the largest value the on-disk layout allows.
  lfs_size_t name_max = 0;
  lfs_size_t file_max = 0;
  lfs_size_t attr_max = 0;
};

struct lfs_info {
  uint8_t type = 0;
  lfs_size_t size = 0;
  char name[LFS_NAME_MAX + 1] = {};
};

// A custom attribute (stored as type 0x300 + type). On opening, readable
// attributes are filled from the file; on closing a file opened for writing,
// they are written with their size as it stands.
struct lfs_attr {
  uint8_t type = 0;
  void* buffer = nullptr;
  lfs_size_t size = 0;
};

struct lfs_file_config {
  void* buffer = nullptr;  // unused: buffers are allocated
  lfs_attr* attrs = nullptr;
  lfs_size_t attr_count = 0;
};

namespace detail {
struct file_state;
struct dir_state;
class engine;
}  // namespace detail

struct lfs_file_t {
  lfs_file_t();
  ~lfs_file_t();
  lfs_file_t(lfs_file_t&&) noexcept;
  lfs_file_t& operator=(lfs_file_t&&) noexcept;
  std::unique_ptr<detail::file_state> state;
};

struct lfs_dir_t {
  lfs_dir_t();
  ~lfs_dir_t();
  lfs_dir_t(lfs_dir_t&&) noexcept;
  lfs_dir_t& operator=(lfs_dir_t&&) noexcept;
  std::unique_ptr<detail::dir_state> state;
};

// One mounted (or formattable) file system on the firmware's on-disk layout
// (version 2.0; images of minor version 2.1 are read too). The calls return
// lfs_error values, sizes where the firmware's calls return sizes.
//
// Every change reaches the flash as one atomic commit or a sequence that a
// later mount completes, so a power loss leaves the old or the new state. A
// file created by opening is written together with its first content when
// it is synced or closed: until then it is not listed, and after a power
// loss it does not exist rather than existing empty.
//
// Handles that are dropped without closing, or left open over an unmount,
// lose their unsynced changes; the latter then answer LFS_ERR_BADF.
class filesystem {
 public:
  filesystem();
  ~filesystem();
  filesystem(const filesystem&) = delete;
  filesystem& operator=(const filesystem&) = delete;

  int format(const lfs_config& cfg);
  int mount(const lfs_config& cfg);
  int unmount();

  int remove(const char* path);
  int rename(const char* oldpath, const char* newpath);
  int stat(const char* path, lfs_info* info);
  lfs_ssize_t getattr(const char* path, uint8_t type, void* buffer, lfs_size_t size);
  int setattr(const char* path, uint8_t type, const void* buffer, lfs_size_t size);
  int removeattr(const char* path, uint8_t type);
  int mkdir(const char* path);

  int file_open(lfs_file_t* file, const char* path, int flags);
  int file_opencfg(lfs_file_t* file, const char* path, int flags, const lfs_file_config* cfg);
  int file_close(lfs_file_t* file);
  int file_sync(lfs_file_t* file);
  lfs_ssize_t file_read(lfs_file_t* file, void* buffer, lfs_size_t size);
  lfs_ssize_t file_write(lfs_file_t* file, const void* buffer, lfs_size_t size);
  lfs_soff_t file_seek(lfs_file_t* file, lfs_soff_t off, int whence);
  int file_truncate(lfs_file_t* file, lfs_off_t size);
  lfs_soff_t file_tell(lfs_file_t* file);
  int file_rewind(lfs_file_t* file);
  lfs_soff_t file_size(lfs_file_t* file);

  int dir_open(lfs_dir_t* dir, const char* path);
  int dir_close(lfs_dir_t* dir);
  int dir_read(lfs_dir_t* dir, lfs_info* info);
  int dir_rewind(lfs_dir_t* dir);

  // Blocks in use, the superblock pair included.
  lfs_ssize_t fs_size();

 private:
  std::unique_ptr<detail::engine> engine_;
};

using lfs_t = filesystem;

// The firmware's call names over a filesystem object.
int lfs_format(lfs_t* lfs, const lfs_config* cfg);
int lfs_mount(lfs_t* lfs, const lfs_config* cfg);
int lfs_unmount(lfs_t* lfs);
int lfs_remove(lfs_t* lfs, const char* path);
int lfs_rename(lfs_t* lfs, const char* oldpath, const char* newpath);
int lfs_stat(lfs_t* lfs, const char* path, lfs_info* info);
lfs_ssize_t lfs_getattr(lfs_t* lfs, const char* path, uint8_t type, void* buffer, lfs_size_t size);
int lfs_setattr(lfs_t* lfs, const char* path, uint8_t type, const void* buffer, lfs_size_t size);
int lfs_removeattr(lfs_t* lfs, const char* path, uint8_t type);
int lfs_mkdir(lfs_t* lfs, const char* path);
int lfs_file_open(lfs_t* lfs, lfs_file_t* file, const char* path, int flags);
int lfs_file_opencfg(lfs_t* lfs, lfs_file_t* file, const char* path, int flags,
                     const lfs_file_config* cfg);
int lfs_file_close(lfs_t* lfs, lfs_file_t* file);
int lfs_file_sync(lfs_t* lfs, lfs_file_t* file);
lfs_ssize_t lfs_file_read(lfs_t* lfs, lfs_file_t* file, void* buffer, lfs_size_t size);
lfs_ssize_t lfs_file_write(lfs_t* lfs, lfs_file_t* file, const void* buffer, lfs_size_t size);
lfs_soff_t lfs_file_seek(lfs_t* lfs, lfs_file_t* file, lfs_soff_t off, int whence);
int lfs_file_truncate(lfs_t* lfs, lfs_file_t* file, lfs_off_t size);
lfs_soff_t lfs_file_tell(lfs_t* lfs, lfs_file_t* file);
int lfs_file_rewind(lfs_t* lfs, lfs_file_t* file);
lfs_soff_t lfs_file_size(lfs_t* lfs, lfs_file_t* file);
int lfs_dir_open(lfs_t* lfs, lfs_dir_t* dir, const char* path);
int lfs_dir_close(lfs_t* lfs, lfs_dir_t* dir);
int lfs_dir_read(lfs_t* lfs, lfs_dir_t* dir, lfs_info* info);
int lfs_dir_rewind(lfs_t* lfs, lfs_dir_t* dir);
lfs_ssize_t lfs_fs_size(lfs_t* lfs);

}  // namespace littlefs
