/*
 * Answers colour conversions and number formatting through replaceable hooks held in one
 * process-wide object, and computes a plain form here while a hook is empty.
 */
#include "configurator/ui/colour_utilities.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

colour_utility_services& colour_utility_hooks()
{
    static colour_utility_services services;
    return services;
}

uint32_t colour_hsv_to_rgb(double hue, double saturation, double value)
{
    if (const auto& f = colour_utility_hooks().hsv_to_rgb) return f(hue, saturation, value);
    // Hue and saturation play no part here; a value of 0.5 gives 127 in each channel, packed as
    // 0x7F7F7F.
    const auto grey = static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 254));
    return grey | grey << 8 | grey << 16;
}

void colour_rgb_to_hsv(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& saturation, double& value)
{
    if (const auto& f = colour_utility_hooks().rgb_to_hsv) return f(red, green, blue, hue, saturation, value);
    hue = -1;
    saturation = 0;
    value = std::max({red, green, blue}) / 254.0;
}

std::string colour_format_compact(double value, double tolerance)
{
    if (const auto& f = colour_utility_hooks().format_double_compact) return f(value, tolerance);
    // The tolerance is unused here. Zeros go before the point: 2.000 shrinks to "2." and then "2",
    // while 100.000 stops at its point and stays 100.
    std::string text = fmt::format("{:.3f}", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}
