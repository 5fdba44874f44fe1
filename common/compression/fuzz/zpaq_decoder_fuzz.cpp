// libFuzzer entry: any input must decode or end in compression::error.

#include "common/compression/zpaq.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    compression::zpaq_limits limits;
    limits.max_output = 1 << 16;
    limits.max_memory = 1 << 26;
    limits.instructions_per_byte = 256;
    limits.instruction_reserve = 1 << 16;
    try {
        compression::zpaq_decompress_segments({data, size}, limits);
    } catch (const compression::error&) {
    }
    return 0;
}
