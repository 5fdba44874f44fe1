#pragma once
// The fingerprint of pictures and drawings: a SHA-1 value and a flag that
// says whether a value is present. add_bytes chains: with a value present the
// value is first replaced by the SHA-1 of itself and then the SHA-1 of the new
// data is XORed in, so the result depends on the order and grouping of calls.

// moc does not need (and cannot read) the C++20 library headers below.
#ifndef Q_MOC_RUN
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class sha1_digest {
public:
    sha1_digest() = default;
    sha1_digest(const void* data, std::size_t length) { add_bytes(data, length); }
    explicit sha1_digest(const char* text) { add_cstring(text); }

    static sha1_digest construct_from_bytes(const void* data, std::size_t length)
    {
        return sha1_digest(data, length);
    }
    static sha1_digest construct_from_cstring(const char* text) { return sha1_digest(text); }

    void add_bytes(const void* data, std::size_t length);
    void add_cstring(const char* text);
    void add_string(std::string_view text) { add_bytes(text.data(), text.size()); }
    // Two bytes (UTF-16 code units, little-endian) per character, as the
    // fingerprints of texts were defined on a 16-bit wide string.
    void add_wstring(const std::wstring& text);
    template <typename T>
    void add_value(const T& value)
    {
        add_bytes(&value, sizeof value);
    }

    bool present() const { return present_ != 0; }
    const std::array<std::uint8_t, 20>& bytes() const { return bytes_; }
    // 40 lower-case hex digits, high nibble first.
    std::string to_hex() const;

    friend bool operator==(const sha1_digest&, const sha1_digest&) = default;
    friend std::strong_ordering operator<=>(const sha1_digest& a, const sha1_digest& b)
    {
        if (auto c = a.bytes_ <=> b.bytes_; c != 0) return c;
        return a.present_ <=> b.present_;
    }

private:
    std::array<std::uint8_t, 20> bytes_{};
    std::uint8_t present_ = 0;
};

inline std::string digest_to_hex(const sha1_digest& d) { return d.to_hex(); }
#else
class sha1_digest;
#endif
