/*
 * Reads numbers from XML text strictly, giving an empty optional instead of a partly read value,
 * and replaces or fills child elements. The integer readers build on parse_unsigned;
 * parse_thousandths works on the digits itself to avoid floating-point rounding.
 */
#include "configurator/pages/colour_gear/gear_record.h"

#include <charconv>
#include <cstdint>
#include <clocale>
#include <cstdlib>
#include <string>

namespace gear_record {

std::optional<uint32_t> parse_unsigned(std::string_view text, int base)
{
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool hex = base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
        if (!digit && !hex) return std::nullopt;
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A digit the base lacks, such as 9 in base 8, passes the loop above but stops from_chars
    // early, and the end check refuses it.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<uint32_t> child_unsigned(pugi::xml_node node, const char* name, int base)
{
    const pugi::xml_node child = node.child(name);
    if (!child) return std::nullopt;
    return parse_unsigned(child.text().get(), base);
}

std::optional<uint16_t> parse_hex_u16(std::string_view text)
{
    const std::optional<uint32_t> v = parse_unsigned(text, 16);
    if (!v || *v > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(*v);
}

std::optional<double> parse_decimal(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    double value = 0;
    // The fixed format does not take an exponent, so "1e3" stops at the e and is refused. A
    // leading minus is accepted here.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<uint32_t> parse_thousandths(std::string_view text)
{
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const auto digits = [](std::string_view t) {
        return t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // "12." and ".5" pass, a lone "." does not; a second point lands in the fraction and fails the
    // digit test.
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) return std::nullopt;
    uint64_t value = 0;
    for (const char c : whole) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so that a long text cannot overflow the 64-bit value.
        if (value > UINT32_MAX) return std::nullopt;
    }
    // Missing places count as 0: "1.5" goes 15, 150, 1500. Digits after the third are cut off, not
    // rounded.
    for (size_t i = 0; i < 3; ++i) value = value * 10 + (i < fraction.size() ? static_cast<uint64_t>(fraction[i] - '0') : 0);
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The loop removes duplicates of the name too, not just the first.
pugi::xml_node fresh_child(pugi::xml_node node, const char* name)
{
    while (pugi::xml_node old = node.child(name)) node.remove_child(old);
    return node.append_child(name);
}

void set_child_text(pugi::xml_node node, const char* name, const char* text)
{
    pugi::xml_node child = node.child(name);
    // With several children of that name, the first one gets the text.
    if (!child) child = node.append_child(name);
    child.text().set(text);
}

}  // namespace gear_record
