#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/littlefs/types.h"

namespace littlefs {

// The storage under the file system. Offsets and sizes of reads are
// multiples of the read size, those of programs multiples of the program
// size; a program only ever goes to erased bytes. Results are 0 or a
// negative lfs_error (LFS_ERR_CORRUPT marks a worn-out block).
class block_device {
 public:
  virtual ~block_device() = default;
  virtual int read(lfs_block_t block, lfs_off_t off, void* buffer, lfs_size_t size) = 0;
  virtual int prog(lfs_block_t block, lfs_off_t off, const void* buffer, lfs_size_t size) = 0;
  virtual int erase(lfs_block_t block) = 0;
  virtual int sync() = 0;
};

// Operation counts, for the benchmark and for tests that check how much a
// file system operation costs.
struct block_device_counts {
  uint64_t reads = 0;
  uint64_t progs = 0;
  uint64_t erases = 0;
  uint64_t read_bytes = 0;
  uint64_t prog_bytes = 0;
};

// A flash in memory: erased bytes read 0xff and a program clears bits, as
// NOR flash does. It can cut the power after a given number of programs and
// erases: that operation is done only in part and every later one fails.
class ram_block_device : public block_device {
 public:
  ram_block_device(lfs_size_t block_size, lfs_size_t block_count);

  int read(lfs_block_t block, lfs_off_t off, void* buffer, lfs_size_t size) override;
  int prog(lfs_block_t block, lfs_off_t off, const void* buffer, lfs_size_t size) override;
  int erase(lfs_block_t block) override;
  int sync() override { return powered_ ? 0 : LFS_ERR_IO; }

  lfs_size_t block_size() const { return block_size_; }
  lfs_size_t block_count() const { return block_count_; }
  std::vector<uint8_t>& image() { return image_; }
  const std::vector<uint8_t>& image() const { return image_; }

  const block_device_counts& counts() const { return counts_; }
  // Erases so far, block by block.
  const std::vector<uint32_t>& erase_counts() const { return erase_counts_; }
  void reset_counts() { counts_ = {}; }

  // After `writes` more programs and erases, the next one is cut short.
  void cut_power_after(uint64_t writes) { writes_left_ = writes; cut_armed_ = true; }
  bool powered() const { return powered_; }
  // Programs that went to bytes which were not erased (a file system fault).
  uint64_t unerased_programs() const { return unerased_programs_; }

 private:
  bool in_range(lfs_block_t block, lfs_off_t off, lfs_size_t size) const;
  bool consume_write();

  lfs_size_t block_size_;
  lfs_size_t block_count_;
  std::vector<uint8_t> image_;
  block_device_counts counts_;
  std::vector<uint32_t> erase_counts_;
  bool cut_armed_ = false;
  uint64_t writes_left_ = 0;
  bool powered_ = true;
  uint64_t unerased_programs_ = 0;
};

// The block device of a bus interface: the owner supplies the transfers over
// the interface's generic-data exchange. Any negative result of a callback
// becomes LFS_ERR_IO, except LFS_ERR_CORRUPT, which passes as it is; the
// interface's own codes (-1, -2) would otherwise read as file system errors.
class callback_block_device : public block_device {
 public:
  using read_function = std::function<int(lfs_block_t, lfs_off_t, void*, lfs_size_t)>;
  using prog_function = std::function<int(lfs_block_t, lfs_off_t, const void*, lfs_size_t)>;
  using erase_function = std::function<int(lfs_block_t)>;
  using sync_function = std::function<int()>;

  callback_block_device(read_function read, prog_function prog, erase_function erase,
                        sync_function sync = {});

  int read(lfs_block_t block, lfs_off_t off, void* buffer, lfs_size_t size) override;
  int prog(lfs_block_t block, lfs_off_t off, const void* buffer, lfs_size_t size) override;
  int erase(lfs_block_t block) override;
  int sync() override;

 private:
  read_function read_;
  prog_function prog_;
  erase_function erase_;
  sync_function sync_;
};

}  // namespace littlefs
