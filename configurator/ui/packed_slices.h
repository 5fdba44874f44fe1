#pragma once
// The tables of the two picture blocks stored inside the program (the built-in
// drawings and the embedded pictures): each maps a picture number to the place
// of its packed slice in its block. Built once from the generated (number,
// length, offset) lists, read-only afterwards, so any thread may read them.

#include <cstdint>
#include <map>
#include <span>

struct packed_slice {
    std::int32_t length = 0;  // bytes of the slice, length prefix included
    std::int32_t offset = 0;  // from the start of the block
    friend bool operator==(const packed_slice&, const packed_slice&) = default;
};
using packed_slice_table = std::map<std::int32_t, packed_slice>;
using packed_slice_triple = std::int32_t[3];  // number, length, offset

// Entries in list order; a number already present is skipped.
packed_slice_table make_packed_slice_table(std::span<const packed_slice_triple> list);

// The slice of a number: looked up as an exact key; an absent number, or an
// entry that does not lie inside the block, gives an empty span and never
// touches the block.
std::span<const std::uint8_t> find_packed_slice(const packed_slice_table& table,
                                                std::span<const std::uint8_t> block, std::int32_t number);
