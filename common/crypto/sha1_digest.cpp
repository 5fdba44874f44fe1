/*
 * Builds a fingerprint from a sequence of values. The adders for texts and integers first lay
 * their input out as bytes in a fixed order and then go through add_bytes, which hashes them and
 * chains the result into the digest held so far. The order of calls therefore matters, while set
 * discards what was accumulated and starts from its own data.
 */
#include "common/crypto/sha1_digest.h"

#include <cstring>
#include <span>

#include "common/compression/sha1.h"

std::array<uint8_t, 20> sha1_compute(const void* data, size_t length)
{
    return compression::sha1::of(std::span(static_cast<const uint8_t*>(data), length));
}

void sha1_compute(const uint8_t* data, const int* length, uint8_t out[20])
{
    const size_t n = length && *length > 0 ? static_cast<size_t>(*length) : 0;
    const auto d = sha1_compute(data, n);
    std::memcpy(out, d.data(), d.size());
}

sha1_digest sha1_digest::construct_from_bytes(const void* data, size_t length)
{
    sha1_digest d;
    d.add_bytes(data, length);
    return d;
}

sha1_digest sha1_digest::construct_from_cstring(const char* text)
{
    sha1_digest d;
    d.add_cstring(text);
    return d;
}

void sha1_digest::set(const void* data, size_t length)
{
    digest_ = sha1_compute(data, length);
    present_ = 1;
}

void sha1_digest::add_bytes(const void* data, size_t length)
{
    // Empty input changes neither digest nor flag, so adding "" or a null string leaves no trace.
    // set differs: it hashes zero bytes and raises the flag.
    if (length == 0) return;
    const auto next = sha1_compute(data, length);
    if (!present_) {
        digest_ = next;
        present_ = 1;
        return;
    }
    // Hashing the old digest first makes the order count and keeps two equal inputs from
    // cancelling out, as a plain XOR would.
    digest_ = sha1_compute(digest_.data(), digest_.size());
    for (size_t i = 0; i < digest_.size(); ++i) digest_[i] ^= next[i];
}

void sha1_digest::add_cstring(const char* text)
{
    if (text) add_bytes(text, std::strlen(text));
}

void sha1_digest::add_wstring(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text) {
        // Characters outside the basic plane become their UTF-16 pair.
        auto put = [&](uint32_t unit) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>((unit >> 8) & 0xFF);
        };
        const uint32_t u = static_cast<uint32_t>(c);
        if (u >= 0x10000 && u <= 0x10FFFF) {
            // Example: U+1F600 less 0x10000 is 0xF600; the upper ten bits give D83D, the lower ten
            // DE00, stored as 3D D8 00 DE.
            put(0xD800 + ((u - 0x10000) >> 10));
            put(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            put(u & 0xFFFF);
        }
    }
    add_bytes(bytes.data(), bytes.size());
}

namespace {
// Shifting fixes the byte order whatever the host's, so -2 is FE FF FF FF everywhere.
void put_le32(uint8_t* out, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}
}  // namespace

// Both integers go in as one 8-byte block, which gives another digest than two separate add_bytes
// calls would.
void sha1_digest::add_two_ints(int32_t a, int32_t b)
{
    uint8_t buf[8];
    put_le32(buf, a);
    put_le32(buf + 4, b);
    add_bytes(buf, sizeof buf);
}

void sha1_digest::add_three_ints(int32_t a, int32_t b, int32_t c)
{
    uint8_t buf[12];
    put_le32(buf, a);
    put_le32(buf + 4, b);
    put_le32(buf + 8, c);
    add_bytes(buf, sizeof buf);
}

void sha1_digest::add_four_ints(int32_t a, int32_t b, int32_t c, int32_t d)
{
    uint8_t buf[16];
    put_le32(buf, a);
    put_le32(buf + 4, b);
    put_le32(buf + 8, c);
    put_le32(buf + 12, d);
    add_bytes(buf, sizeof buf);
}

// The flag is not consulted: an object without a digest gives forty zeros.
std::string sha1_digest::to_hex_string() const
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest_) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
