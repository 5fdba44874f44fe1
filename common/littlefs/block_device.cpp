/*
 * Provides two flash back ends for the file system: one in memory that checks ranges, counts
 * operations and can fail part-way through a write, and one that forwards each call to callbacks
 * and narrows their error codes. In the memory device a call first checks power, then range.
 * Programs and erases then draw on one shared write budget, and once that is overdrawn the device
 * stays off.
 */
#include "common/littlefs/block_device.h"

#include <algorithm>
#include <cstring>

namespace littlefs {

ram_block_device::ram_block_device(lfs_size_t block_size, lfs_size_t block_count)
    : block_size_(block_size),
      block_count_(block_count),
      image_(static_cast<std::size_t>(block_size) * block_count, 0xff),
      erase_counts_(block_count, 0) {}

// The size is compared with what is left of the block, because off + size could wrap around: off
// 4000 and size 200 in a 4096-byte block leave 96 bytes, so the call is refused.
bool ram_block_device::in_range(lfs_block_t block, lfs_off_t off, lfs_size_t size) const {
  return block < block_count_ && off <= block_size_ && size <= block_size_ - off;
}

// Takes one write from the budget; false marks the write that is cut. After cut_power_after(2) two
// writes pass, and the third returns false and switches the power off.
bool ram_block_device::consume_write() {
  if (!cut_armed_) return true;
  if (writes_left_ == 0) {
    powered_ = false;
    return false;
  }
  --writes_left_;
  return true;
}

int ram_block_device::read(lfs_block_t block, lfs_off_t off, void* buffer, lfs_size_t size) {
  if (!powered_) return LFS_ERR_IO;
  if (!in_range(block, off, size)) return LFS_ERR_INVAL;
  ++counts_.reads;
  counts_.read_bytes += size;
  std::memcpy(buffer, &image_[static_cast<std::size_t>(block) * block_size_ + off], size);
  return 0;
}

int ram_block_device::prog(lfs_block_t block, lfs_off_t off, const void* buffer, lfs_size_t size) {
  if (!powered_) return LFS_ERR_IO;
  if (!in_range(block, off, size)) return LFS_ERR_INVAL;
  auto dst = &image_[static_cast<std::size_t>(block) * block_size_ + off];
  auto src = static_cast<const uint8_t*>(buffer);
  // A cut program leaves its first half written.
  bool whole = consume_write();
  lfs_size_t n = whole ? size : size / 2;
  for (lfs_size_t i = 0; i < n; ++i) {
    if (dst[i] != 0xff) ++unerased_programs_;
    // A program can clear bits but not set them: 0x0f written over 0xf0 leaves 0x00.
    dst[i] &= src[i];
  }
  if (!whole) return LFS_ERR_IO;
  // A cut program returns before this point and so is missing from the counts.
  ++counts_.progs;
  counts_.prog_bytes += size;
  return 0;
}

int ram_block_device::erase(lfs_block_t block) {
  if (!powered_) return LFS_ERR_IO;
  if (block >= block_count_) return LFS_ERR_INVAL;
  auto dst = image_.begin() + static_cast<std::ptrdiff_t>(block) * block_size_;
  // A cut erase leaves the block half erased.
  bool whole = consume_write();
  std::fill(dst, dst + (whole ? block_size_ : block_size_ / 2), 0xff);
  if (!whole) return LFS_ERR_IO;
  ++counts_.erases;
  ++erase_counts_[block];
  return 0;
}

namespace {

// A positive callback result counts as success.
int pass_result(int result) {
  if (result >= 0) return 0;
  return result == LFS_ERR_CORRUPT ? LFS_ERR_CORRUPT : LFS_ERR_IO;
}

}  // namespace

callback_block_device::callback_block_device(read_function read, prog_function prog,
                                             erase_function erase, sync_function sync)
    : read_(std::move(read)), prog_(std::move(prog)), erase_(std::move(erase)), sync_(std::move(sync)) {}

int callback_block_device::read(lfs_block_t block, lfs_off_t off, void* buffer, lfs_size_t size) {
  return read_ ? pass_result(read_(block, off, buffer, size)) : LFS_ERR_IO;
}

int callback_block_device::prog(lfs_block_t block, lfs_off_t off, const void* buffer, lfs_size_t size) {
  return prog_ ? pass_result(prog_(block, off, buffer, size)) : LFS_ERR_IO;
}

int callback_block_device::erase(lfs_block_t block) {
  return erase_ ? pass_result(erase_(block)) : LFS_ERR_IO;
}

// The sync callback is optional, so without one this succeeds, whereas a missing read, program or
// erase callback is an I/O error.
int callback_block_device::sync() { return sync_ ? pass_result(sync_()) : 0; }

}  // namespace littlefs
