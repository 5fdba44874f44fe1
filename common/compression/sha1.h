/*
 * An incremental SHA-1 that is ready for a new message after construction and again after finish;
 * data may arrive in any split, since update works byte by byte.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace compression {

// SHA-1 (FIPS 180-4) for the segment checks of ZPAQ streams.
class sha1 {
public:
    using digest = std::array<std::uint8_t, 20>;

    sha1() { reset(); }
    void reset();
    void update(std::span<const std::uint8_t> bytes);
    void update(std::uint8_t byte)
    {
        block_[fill_++] = byte;
        ++length_;
        if (fill_ == 64) {
            compress_block();
            fill_ = 0;
        }
    }
    digest finish();

    static digest of(std::span<const std::uint8_t> bytes)
    {
        sha1 s;
        s.update(bytes);
        return s.finish();
    }

private:
    void compress_block();

    std::uint32_t state_[5]{};
    std::uint8_t block_[64]{};
    // Stays below 64 between calls, as a full block is compressed at once.
    std::size_t fill_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace compression
