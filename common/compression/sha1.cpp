/*
 * Computes SHA-1 over bytes fed in pieces of whatever length. Bytes gather in a 64-byte block, a
 * full block is mixed into the five state words, and finishing pads the tail, reads the digest
 * from the state and resets the object.
 */
#include "common/compression/sha1.h"

#include <bit>

namespace compression {

void sha1::reset()
{
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
    fill_ = 0;
    length_ = 0;
}

void sha1::update(std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t byte : bytes) update(byte);
}

void sha1::compress_block()
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block_[4 * i]) << 24 | std::uint32_t(block_[4 * i + 1]) << 16 |
               std::uint32_t(block_[4 * i + 2]) << 8 | block_[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = t;
    }
    // The result is added to the old state, not stored over it; this chains each block to those
    // before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

sha1::digest sha1::finish()
{
    // Taken before the padding, because update counts the padding bytes in length_ too.
    const std::uint64_t bits = length_ * 8;
    update(std::uint8_t(0x80));
    while (fill_ != 56) update(std::uint8_t(0));
    // The eight length bytes fill places 56 to 63, so the last one triggers compress_block. For 3
    // bytes of input: 0x80, 52 zeros, then the bit count 24, high byte first.
    for (int i = 7; i >= 0; --i) update(std::uint8_t(bits >> (8 * i)));
    digest out;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = std::uint8_t(state_[i] >> (24 - 8 * j));
    reset();
    return out;
}

}  // namespace compression
