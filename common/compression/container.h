#pragma once

// The codec numbers of the compression library, their raw streams, the small
// container (magic byte, codec byte, LEB128 unpacked and packed sizes, then the
// stream) and the length-prefixed slices that carry only the unpacked length.

#include "common/compression/compression_error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace compression {

enum class codec : std::uint8_t {
    zpaq = 6,
    brotli = 12,
    mcm = 18,  // no codec available: refused when unpacking, stored plain in slices
};

inline constexpr std::uint8_t container_magic = 0x70;

// Unsigned LEB128: 7 bits a byte, least significant group first, the high bit
// set on every byte but the last.
void leb128_write(std::vector<std::uint8_t>& out, std::uint64_t value);
// Reads at pos and advances it; refuses truncated, overlong and overflowing numbers.
std::uint64_t leb128_read(std::span<const std::uint8_t> in, std::size_t& pos);

// Raw streams of a codec (ZPAQ method 5 class of our own, Brotli quality 11).
std::vector<std::uint8_t> compress(codec id, std::span<const std::uint8_t> data);
// Unpacks a raw stream that must give exactly unpacked_size bytes.
std::vector<std::uint8_t> decompress(codec id, std::span<const std::uint8_t> stream,
                                     std::size_t unpacked_size);

struct container_header {
    codec id{};
    std::uint64_t unpacked_size = 0;
    std::uint64_t packed_size = 0;
    std::size_t header_size = 0;  // bytes before the stream
};

std::vector<std::uint8_t> pack_container(codec id, std::span<const std::uint8_t> data);
container_header read_container_header(std::span<const std::uint8_t> packed);
// Unpacks a whole container (nothing may follow the stream), refusing an
// unpacked size above limit.
std::vector<std::uint8_t> unpack_container(std::span<const std::uint8_t> packed, std::size_t limit);

// Slices with only a LEB128 unpacked length before the payload: the payload is
// the content itself when its length equals the prefix, otherwise a raw stream
// of the codec.  Packing stores plain when compression does not shrink the
// content, and always for codec 18.
std::vector<std::uint8_t> pack_length_prefixed(codec id, std::span<const std::uint8_t> data);
std::vector<std::uint8_t> unpack_length_prefixed(codec id, std::span<const std::uint8_t> slice,
                                                 std::size_t limit);

}  // namespace compression
