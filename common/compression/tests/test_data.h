/*
 * Mixes short text lines with 12-byte binary records, chosen by an xorshift generator, and cuts
 * the result to the size asked for. For one seed a shorter sample is the beginning of a longer
 * one.
 */
#pragma once

// Deterministic inputs for the codec tests: text lines and binary records
// that look like the serialized data the codecs carry.

#include <cstdint>
#include <string>
#include <vector>

namespace compression::test {

inline std::vector<std::uint8_t> sample_data(std::size_t size, std::uint32_t seed = 1)
{
    static const char* const words[] = {"network", "device", "line", "group", "scene", "gear",
                                        "ballast", "sensor", "address", "level", "fade", "power"};
    std::vector<std::uint8_t> out;
    std::uint32_t x = seed * 2654435761u + 1;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (out.size() < size) {
        // About one piece in three is text.
        if (next() % 3 == 0) {
            std::string line = words[next() % 12];
            line += " " + std::to_string(next() % 64) + " = " + words[next() % 12] + "\n";
            out.insert(out.end(), line.begin(), line.end());
        } else {
            const std::uint32_t id = next() % 1024;
            // The braces fix the order of the two next() calls. The id is stored low byte first:
            // 700 gives 0xBC 0x02.
            const std::uint8_t record[] = {0x9D, 0x81, 0x01, 0x00, std::uint8_t(id), std::uint8_t(id >> 8), 0, 0,
                                           std::uint8_t(next() % 255), 0xFF, 0xFF, std::uint8_t(next() & 15)};
            out.insert(out.end(), std::begin(record), std::end(record));
        }
    }
    // The last piece usually overshoots and is cut; size 0 skips the loop and gives an empty
    // sample.
    out.resize(size);
    return out;
}

}  // namespace compression::test
