#pragma once

// Writing ZPAQ blocks with a given model (for the codec's own model and for
// tests that pin down single components).

#include <cstdint>
#include <span>
#include <vector>

namespace compression::detail {

struct block_model {
    std::uint8_t hbits = 0, mbits = 0;        // context program memory
    std::vector<std::uint8_t> components;     // count followed by descriptions
    std::vector<std::uint8_t> context_program;  // ZPAQL code, HALT-terminated
};

// Appends one block with one unnamed segment holding data, closed by its SHA-1.
void write_block(const block_model& model, std::span<const std::uint8_t> data,
                 std::vector<std::uint8_t>& out);

// Our model, one block per block_input bytes of data (at least one block).
std::vector<std::uint8_t> compress_blocks(std::span<const std::uint8_t> data, std::size_t block_input);

}  // namespace compression::detail
