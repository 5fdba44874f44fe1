#pragma once
// Writes that leave either the old or the new file on disk, never a mix: the
// bytes go to a new temporary file in the target's folder, are synced, and
// the temporary is renamed over the target; the folder is synced after.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Raises std::system_error; the target is then untouched and no temporary
// is left behind.
void write_file_atomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);

// The whole file, refusing one larger than max_size (std::system_error with
// EFBIG) or one that cannot be read (std::system_error).
std::vector<uint8_t> read_whole_file(const std::filesystem::path& path, size_t max_size);
