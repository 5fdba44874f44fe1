/*
 * Stateless arithmetic behind the colour pickers: it turns places on a picture into colours or
 * chromaticity points and back, and reads typed text into the same values. Places travel as
 * fractions of the picture's width and height, so no pixel size is needed here. The text readers
 * and xy_at answer unusable input with an empty optional, while rgb_at clamps its fractions
 * instead.
 */
#include "configurator/ui/colour_picker_logic.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "configurator/ui/colour_utilities.h"

namespace colour_picker_logic {

namespace {

// The diagram area of the picture, in thousandths of its width and in
// 1063ths of its height, and the scale of its axes.
constexpr double u_min = 121, u_max = 949, v_min = 30, v_max = 962, axis = 1035;

std::optional<long> whole(const std::wstring& text)
{
    std::string s;
    for (wchar_t c : text) {
        if (c > 127) return std::nullopt;
        s += static_cast<char>(c);
    }
    if (s.empty()) return std::nullopt;
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text such as "12a" stops short of the end and is refused, as is a number too large for long.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

int rgb_at(double hue, double fx, double fy)
{
    const uint32_t c = colour_hsv_to_rgb(hue, std::clamp(1.0 - fy, 0.0, 1.0), std::clamp(fx, 0.0, 1.0));
    return static_cast<int>(c & 0xFFFFFF);
}

std::optional<rgb_place> place_of(int colour)
{
    double h = 0, s = 0, v = 0;
    colour_rgb_to_hsv(static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>(colour >> 8 & 0xFF),
                      static_cast<uint8_t>(colour >> 16 & 0xFF), h, s, v);
    if (h < 0) return std::nullopt;
    return rgb_place{h, v, 1.0 - s};
}

std::optional<xy_point> xy_at(double fx, double fy)
{
    const double u = fx * 1000, v = fy * 1063;
    if (u < u_min || u > u_max || v < v_min || v > v_max) return std::nullopt;
    // Across, u = 121..949 gives x = 0..0.8 (828 / 1035). v grows downwards, so y is 0.9 at v = 30
    // and falls from there.
    return xy_point{(u - u_min) / axis, 0.9 - (v - v_min) / axis};
}

fractions fractions_of(double x, double y) { return {(x * axis + u_min) / 1000, (v_min - (y - 0.9) * axis) / 1063}; }

uint32_t xy_word(double x, double y)
{
    // Products are truncated, not rounded: x = 0.5 and y = 0.25 give 32767 and 16383, packed as
    // 0x7FFF3FFF.
    const auto wx = static_cast<uint32_t>(static_cast<int>(x * 65535));
    const auto wy = static_cast<uint16_t>(static_cast<int>(y * 65535));
    return wx << 16 | wy;
}

std::optional<int> colour_of_texts(const std::wstring& red, const std::wstring& green, const std::wstring& blue)
{
    int colour = 0, shift = 0;
    for (const std::wstring* t : {&red, &green, &blue}) {
        const auto v = whole(*t);
        if (!v || *v < 0 || *v > 254) return std::nullopt;
        // Red lands in the low byte: 10, 20, 30 become 0x1E140A.
        colour |= static_cast<int>(*v) << shift;
        shift += 8;
    }
    return colour;
}

std::optional<double> coordinate_of_text(const std::wstring& text)
{
    std::string s;
    for (wchar_t c : text) {
        if (c > 127) return std::nullopt;
        s += static_cast<char>(c == L',' ? '.' : c);
    }
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The negated range test also refuses a parsed NaN, for which both comparisons are false.
    if (ec != std::errc() || end != s.data() + s.size() || !(v >= 0 && v <= 1)) return std::nullopt;
    return v;
}

}  // namespace colour_picker_logic
