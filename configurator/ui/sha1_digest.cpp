/*
 * Folds data of several kinds into one chained SHA-1 value; the text methods turn their input into
 * bytes for add_bytes, and to_hex prints the result.
 */
#include "configurator/ui/sha1_digest.h"

#include "common/compression/sha1.h"

#include <cstring>
#include <span>

void sha1_digest::add_bytes(const void* data, std::size_t length)
{
    // Empty input changes nothing, so a digest fed only empty data stays not present.
    if (length == 0) return;
    const auto added =
        compression::sha1::of(std::span(static_cast<const std::uint8_t*>(data), length));
    if (!present_) {
        bytes_ = added;
        present_ = 1;
        return;
    }
    // Hashing the old value first makes the order count; with XOR alone, adding the same data
    // twice would cancel to zeros.
    bytes_ = compression::sha1::of(std::span<const std::uint8_t>(bytes_.data(), bytes_.size()));
    for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] ^= added[i];
}

void sha1_digest::add_cstring(const char* text)
{
    if (text) add_bytes(text, std::strlen(text));
}

void sha1_digest::add_wstring(const std::wstring& text)
{
    std::string units;
    units.reserve(text.size() * 2);
    for (wchar_t ch : text) {
        auto push = [&](std::uint16_t u) {
            units.push_back(static_cast<char>(u & 0xFF));
            units.push_back(static_cast<char>(u >> 8));
        };
        auto cp = static_cast<std::uint32_t>(ch);
        // With a 32-bit wchar_t, U+1F600 becomes 0xF600 here and is pushed as 0xD83D, 0xDE00, the
        // same units a 16-bit wchar_t string already holds.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            push(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            push(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            push(static_cast<std::uint16_t>(cp));
        }
    }
    add_bytes(units.data(), units.size());
}

std::string sha1_digest::to_hex() const
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(40);
    for (auto b : bytes_) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}
