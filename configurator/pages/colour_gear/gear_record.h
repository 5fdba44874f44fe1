#pragma once
// Small pieces the DALI-1 colour and gear settings classes share: the
// digit-by-digit number readers of their XML, the fade byte of their CSV
// row, and the guard that keeps an object as it was when its record breaks
// off.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

namespace gear_record {

// The whole text in that base: digits only (no sign, no blanks), empty
// refused, overflow of 32 bits refused.
std::optional<uint32_t> parse_unsigned(std::string_view text, int base = 10);
// The text of the named child element read by parse_unsigned; none when
// the child is missing or does not parse.
std::optional<uint32_t> child_unsigned(pugi::xml_node node, const char* name, int base = 10);
// Hexadecimal text up to 0xFFFF.
std::optional<uint16_t> parse_hex_u16(std::string_view text);
// A decimal number (C locale), the whole text.
std::optional<double> parse_decimal(std::string_view text);
// The integer part of a decimal text times 1000 (watts to milliwatts),
// worked out on the digits so that "12.345" gives 12345 and "0.0019" 1;
// none for a text that is not a plain non-negative decimal number or a
// result beyond 32 bits.
std::optional<uint32_t> parse_thousandths(std::string_view text);

// Sets field to the child's number when it parses and fits the field; an
// absent, unreadable or too large value leaves the field as it was. Its low
// bits would be another value than the file meant: a level of 256 would
// become 0 and switch the gear off, a Tc of 65537 would become 1 mirek.
template <class T>
void take_child(pugi::xml_node node, const char* name, T& field, int base = 10)
{
    if (const std::optional<uint32_t> v = child_unsigned(node, name, base); v && *v <= std::numeric_limits<T>::max())
        field = static_cast<T>(*v);
}

// Sets field to the low bits of the child's number (its width: 8 or 16
// bits) when it parses; an absent or unreadable value leaves the field as it
// was. "256" in a byte field gives 0.
template <class T>
void take_child_low_bits(pugi::xml_node node, const char* name, T& field, int base = 10)
{
    if (const std::optional<uint32_t> v = child_unsigned(node, name, base)) field = static_cast<T>(*v);
}

// Replaces the child element of that name by an empty new one at the end.
pugi::xml_node fresh_child(pugi::xml_node node, const char* name);
// Sets the text of a (new or existing) child.
void set_child_text(pugi::xml_node node, const char* name, const char* text);

// The CSV fade byte: time in the high nibble, rate in the low one.
inline uint8_t fade_byte(uint8_t time, uint8_t rate)
{
    return static_cast<uint8_t>((time & 0x0F) << 4 | (rate & 0x0F));
}

}  // namespace gear_record
