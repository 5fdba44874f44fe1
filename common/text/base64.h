#pragma once

// Base64 with the standard alphabet and "=" fill, as the settings exports,
// layout files and data tables carry binary content inside XML.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>



struct base64_layout {
    // Output characters per line; 0 writes one line.
    std::size_t line_length = 76;
    // A CR LF also after the last line when that line is complete (some
    // exports end every full line, the last one too).
    bool break_after_full_last_line = false;
};

std::string base64_encode(std::span<const uint8_t> bytes, base64_layout layout = {});

// Characters outside the alphabet (line breaks, fill characters, spaces) are
// skipped. With max_bytes set, a text that decodes to more gives nothing.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text,
                                                  std::optional<std::size_t> max_bytes = std::nullopt);

// The length of the encoding of n bytes in the given layout, breaks included.
std::size_t base64_encoded_length(std::size_t n, base64_layout layout = {});


