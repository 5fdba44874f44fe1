#pragma once
// The product-name text of a catalogue record that matched a device: a
// number captured from the device's article suffix by the record's
// regular-expression key, placed into the record's name text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The fields of a catalogue record the name needs.
struct catalogue_name_fields {
    static constexpr uint32_t regex_key_flag = 1u << 30;
    uint32_t flags = 0;
    std::string_view text_key;  // UTF-8; empty: no key
    uint16_t product_name_index = 0;  // into the catalogue texts; 0: no name
};

// The name for an article suffix; empty when the catalogue gives none.
// A key that is no valid expression, and a name text that asks for an
// argument the match does not give, raise their errors to the caller.
std::wstring format_product_name(const catalogue_name_fields& record, std::string_view article_suffix,
                                 std::span<const std::string_view> catalogue_texts);
