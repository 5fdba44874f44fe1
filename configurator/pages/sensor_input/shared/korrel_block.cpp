/*
 * Converts between a table's byte image and the block that holds one int per entry. Both
 * directions limit the length to the 255 values, so neither reaches outside the array.
 */
#include "configurator/pages/sensor_input/shared/korrel_block.h"

#include <algorithm>

void korrel_parameter_block::assign_bytes(const std::vector<uint8_t>& bytes)
{
    values.fill(0);
    first_index = 0;
    const size_t n = std::min(bytes.size(), values.size());
    for (size_t i = 0; i < n; ++i) values[i] = bytes[i];
    count = static_cast<int>(n);
}

korrel_parameter_block korrel_parameter_block::for_store(int table)
{
    korrel_parameter_block block;
    block.table = table;
    return block;
}

void parameter_block_to_bytes(const korrel_parameter_block& block, std::vector<uint8_t>& out, int start, int count)
{
    out.clear();
    int n = count;
    // A block fresh from for_store has count -1: asked with count -1 and start 11, n becomes 255
    // here and the limit below leaves 244.
    if (n < 0) n = block.count < 0 || block.count >= 256 ? korrel_parameter_block::capacity : block.count;
    start = std::clamp(start, 0, korrel_parameter_block::capacity);
    n = std::min(n, korrel_parameter_block::capacity - start);
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(block.values[static_cast<size_t>(start + i)] & 0xFF));
}

void parameter_block_from_bytes(korrel_parameter_block& block, const std::vector<uint8_t>& bytes)
{
    block.assign_bytes(bytes);
}
