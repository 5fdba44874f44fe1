#pragma once
// SHA-1 of a byte range, and the 21-byte change fingerprint that settings,
// pictures and pages accumulate to learn whether anything changed. Both use
// the program's one SHA-1 (the compression library's), whose message length
// is held in 64 bits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

void sha1_compute(const uint8_t* data, const int* length, uint8_t out[20]);
std::array<uint8_t, 20> sha1_compute(const void* data, size_t length);

class sha1_digest {
public:
    sha1_digest() = default;
    static sha1_digest construct_from_bytes(const void* data, size_t length);
    static sha1_digest construct_from_cstring(const char* text);
    static sha1_digest construct_copy(const sha1_digest& other) { return other; }

    bool operator==(const sha1_digest& other) const = default;

    // digest := SHA-1 of the data, flag set (no chaining).
    void set(const void* data, size_t length);
    // The chaining rule: an existing digest is first replaced by the SHA-1 of
    // its own 20 bytes, then the SHA-1 of the new data is XORed into it.
    void add_bytes(const void* data, size_t length);
    void add_cstring(const char* text);
    void add_wstring(std::wstring_view text);  // UTF-16 little-endian units
    void add_two_ints(int32_t a, int32_t b);
    void add_three_ints(int32_t a, int32_t b, int32_t c);
    void add_four_ints(int32_t a, int32_t b, int32_t c, int32_t d);
    void add_digest(const uint8_t bytes[20]) { add_bytes(bytes, 20); }

    std::string to_hex_string() const;
    const std::array<uint8_t, 20>& bytes() const { return digest_; }
    bool has_digest() const { return present_ != 0; }

private:
    std::array<uint8_t, 20> digest_{};
    uint8_t present_ = 0;
};
static_assert(sizeof(sha1_digest) == 21);
