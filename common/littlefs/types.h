#pragma once

#include <cstdint>

namespace littlefs {

using lfs_size_t = uint32_t;
using lfs_off_t = uint32_t;
using lfs_ssize_t = int32_t;
using lfs_soff_t = int32_t;
using lfs_block_t = uint32_t;

// Error codes as the firmware's file system reports them; negative values
// are errors, so that sizes and errors share one return value.
enum lfs_error : int {
  LFS_ERR_OK = 0,
  LFS_ERR_IO = -5,
  LFS_ERR_CORRUPT = -84,
  LFS_ERR_NOENT = -2,
  LFS_ERR_EXIST = -17,
  LFS_ERR_NOTDIR = -20,
  LFS_ERR_ISDIR = -21,
  LFS_ERR_NOTEMPTY = -39,
  LFS_ERR_BADF = -9,
  LFS_ERR_FBIG = -27,
  LFS_ERR_INVAL = -22,
  LFS_ERR_NOSPC = -28,
  LFS_ERR_NOMEM = -12,
  LFS_ERR_NOATTR = -61,
  LFS_ERR_NAMETOOLONG = -36,
};

enum lfs_type : uint8_t {
  LFS_TYPE_REG = 0x001,
  LFS_TYPE_DIR = 0x002,
};

enum lfs_open_flags : int {
  LFS_O_RDONLY = 1,
  LFS_O_WRONLY = 2,
  LFS_O_RDWR = 3,
  LFS_O_CREAT = 0x0100,
  LFS_O_EXCL = 0x0200,
  LFS_O_TRUNC = 0x0400,
  LFS_O_APPEND = 0x0800,
};

enum lfs_whence_flags : int {
  LFS_SEEK_SET = 0,
  LFS_SEEK_CUR = 1,
  LFS_SEEK_END = 2,
};

inline constexpr uint32_t LFS_DISK_VERSION = 0x00020000;
inline constexpr lfs_size_t LFS_NAME_MAX = 255;
inline constexpr lfs_size_t LFS_FILE_MAX = 2147483647;
inline constexpr lfs_size_t LFS_ATTR_MAX = 1022;
inline constexpr lfs_block_t LFS_BLOCK_NULL = 0xffffffff;

}  // namespace littlefs
