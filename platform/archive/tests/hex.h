/*
 * Converts between byte vectors and hex text, so that tests can write their input and compare
 * their output in one readable notation. to_hex gives upper-case pairs separated by single blanks,
 * which is the exact form expected strings must have.
 */
#pragma once
// Byte fixtures written as hex text ("FF FE FF 03 41 00"; blanks ignored).

#include <cstdint>
#include <string>
#include <vector>

namespace archive_test {

inline std::vector<uint8_t> hex(const std::string& text)
{
    std::vector<uint8_t> out;
    // Holds the first digit of a pair, or -1 between bytes: "41" stores 4 here, then pushes 4 << 4
    // | 1 = 0x41.
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline std::string to_hex(const std::vector<uint8_t>& bytes, size_t first = 0, size_t count = SIZE_MAX)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Comparing i - first with count avoids first + count, which would overflow with the default
    // SIZE_MAX.
    for (size_t i = first; i < bytes.size() && i - first < count; ++i) {
        if (!out.empty()) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace archive_test
