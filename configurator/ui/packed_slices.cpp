/*
 * Turns generated triples into an ordered table and resolves a number to a bounds-checked view
 * into the block.
 */
#include "configurator/ui/packed_slices.h"

packed_slice_table make_packed_slice_table(std::span<const packed_slice_triple> list)
{
    packed_slice_table table;
    for (const auto& t : list) table.try_emplace(t[0], packed_slice{t[1], t[2]});
    return table;
}

std::span<const std::uint8_t> find_packed_slice(const packed_slice_table& table,
                                                std::span<const std::uint8_t> block, std::int32_t number)
{
    const auto it = table.lower_bound(number);
    if (it == table.end() || it->first != number) return {};
    const auto [length, offset] = it->second;
    // Comparing the length with the room left behind the offset, instead of adding the two, leaves
    // no sum that could overflow.
    if (length <= 0 || offset < 0 || static_cast<std::size_t>(offset) > block.size() ||
        static_cast<std::size_t>(length) > block.size() - static_cast<std::size_t>(offset))
        return {};
    return block.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}
