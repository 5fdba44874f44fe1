#pragma once
// A look ahead into a loading archive, for readers that must tell a record's
// layout (this build's or an earlier one's) before they read it.

#include <cstddef>
#include <cstdint>

#include "platform/archive/archive.h"

namespace platform {

// The little-endian word `ahead` bytes past the read position, without
// moving it; all ones where the input holds no such word.
inline uint32_t peek_u32(const CArchive& ar, size_t ahead) noexcept
{
    const std::vector<uint8_t>& bytes = ar.buffer();
    const size_t at = ar.position() + ahead;
    if (at < ar.position() || at + 4 > bytes.size()) return 0xFFFFFFFF;
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace platform
