/*
 * Encodes bytes to Base64 with optional line breaks and decodes it again. Both directions share
 * one alphabet, from which the reverse table is built at compile time. The length function follows
 * the same break rules as the encoder, which uses it to reserve its output.
 */
#include "base64.h"

#include <array>


namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_values()
{
    std::array<int8_t, 256> values{};
    // -1 marks characters outside the alphabet; the decoder skips them by that sign.
    for (auto& v : values) v = -1;
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return values;
}

constexpr std::array<int8_t, 256> values = make_values();

}  // namespace

std::size_t base64_encoded_length(std::size_t n, base64_layout layout)
{
    const std::size_t chars = (n + 2) / 3 * 4;
    if (layout.line_length == 0 || chars == 0) return chars;
    // Breaks stand between lines, hence the minus one: 76 characters give none, 972 give 971 / 76
    // = 12.
    std::size_t breaks = (chars - 1) / layout.line_length;
    if (layout.break_after_full_last_line && chars % layout.line_length == 0) ++breaks;
    return chars + 2 * breaks;
}

std::string base64_encode(std::span<const uint8_t> bytes, base64_layout layout)
{
    std::string out;
    out.reserve(base64_encoded_length(bytes.size(), layout));
    std::size_t on_line = 0;
    auto put = [&](char c) {
        // The break is written only when another character follows, so a full last line gets none
        // here.
        if (layout.line_length != 0 && on_line == layout.line_length) {
            out += "\r\n";
            on_line = 0;
        }
        out += c;
        ++on_line;
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        put(alphabet[v >> 18 & 63]);
        put(alphabet[v >> 12 & 63]);
        put(alphabet[v >> 6 & 63]);
        put(alphabet[v & 63]);
    }
    if (const std::size_t rest = bytes.size() - i; rest != 0) {
        // A missing second byte counts as zero bits: "f" gives Z, g and two fill characters.
        const uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        put(alphabet[v >> 18 & 63]);
        put(alphabet[v >> 12 & 63]);
        put(rest == 2 ? alphabet[v >> 6 & 63] : '=');
        put('=');
    }
    if (layout.break_after_full_last_line && layout.line_length != 0 && on_line == layout.line_length)
        out += "\r\n";
    return out;
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text, std::optional<std::size_t> max_bytes)
{
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        const int8_t v = values[static_cast<unsigned char>(c)];
        if (v < 0) continue;
        // At most 12 bits are pending at a time, so the mask drops only bits already written out.
        acc = (acc << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Tested before the push, so exactly max_bytes still succeeds.
            if (max_bytes && out.size() == *max_bytes) return std::nullopt;
            out.push_back(static_cast<uint8_t>(acc >> bits & 0xFF));
        }
    }
    // Leftover bits are dropped: "Zg==" carries 12, of which 8 make the byte.
    return out;
}


