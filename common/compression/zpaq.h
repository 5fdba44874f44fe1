#pragma once

// ZPAQ streams: a sequence of blocks, each carrying its own model, holding
// segments of compressed data.  The decoder reads any valid stream; the
// encoder writes one block per 0xFFF000 input bytes with a context-mixing
// model of our own, one unnamed segment per block, closed by its SHA-1.

#include "common/compression/compression_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace compression {

// Bounds for decoding untrusted streams.  A stream that needs more is refused
// with compression::error; the defaults leave room for the models of the zpaq
// command's methods 1 to 5.  The bytes the arithmetic decoder produces before
// post-processing are bounded by max_output plus 128 KiB.
struct zpaq_limits {
    std::size_t max_output = std::size_t(1) << 30;        // bytes of output
    std::uint64_t max_memory = std::uint64_t(1) << 31;    // model and program memory per block
    std::uint32_t instructions_per_byte = 1u << 12;       // ZPAQL steps allowed per byte in or out
    std::uint64_t instruction_reserve = std::uint64_t(1) << 22;  // steps allowed up front per block
    // Called with the stream bytes consumed so far at each block and about
    // every 64 KiB of decoded data; it may throw to stop a long decode (the
    // exception leaves the decoder as it is).
    std::function<void(std::size_t consumed, std::size_t total)> progress;
};

struct zpaq_segment {
    std::string name;
    std::string comment;
    std::vector<std::uint8_t> data;
    bool checked = false;  // the segment carried a SHA-1 and it matched
};

inline constexpr std::size_t zpaq_max_block_input = 0xFFF000;

// Decodes every block and segment; segments are returned in stream order.
std::vector<zpaq_segment> zpaq_decompress_segments(std::span<const std::uint8_t> stream,
                                                   const zpaq_limits& limits = {});

// Decodes the stream into the concatenation of its segments, refusing more
// than limit bytes of output.  (decompress(codec::zpaq, ...) of container.h
// also insists on an exact size.)
std::vector<std::uint8_t> zpaq_decompress(std::span<const std::uint8_t> stream, std::size_t limit);
std::vector<std::uint8_t> zpaq_decompress(std::span<const std::uint8_t> stream,
                                          const zpaq_limits& limits);

// Compresses data into raw ZPAQ blocks (no locator tag, no name, no comment,
// segment SHA-1 stored).  An empty input gives one block with an empty segment.
std::vector<std::uint8_t> zpaq_compress(std::span<const std::uint8_t> data);

}  // namespace compression
