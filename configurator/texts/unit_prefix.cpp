/*
 * Scales a number by a power of 1000 and puts it with its SI prefix into the caller's pattern.
 */
#include "configurator/texts/unit_prefix.h"

#include <cmath>

#include <fmt/format.h>
#include <fmt/xchar.h>

std::wstring format_si_value(double value, std::wstring_view pattern)
{
    static constexpr const wchar_t* above[] = {L"", L"k", L"M", L"G", L"T", L"P", L"E", L"Z", L"Y"};
    static constexpr const wchar_t* below[] = {L"", L"m", L"\u03bc", L"n", L"p", L"f", L"a", L"z", L"y"};
    int k = 0;
    // For 0.005, log10 is about -2.3, a third of it -0.77, and floor gives -1: 5 with "m". Zero,
    // infinity and NaN have no usable exponent and keep k at 0.
    if (value != 0 && std::isfinite(value)) k = static_cast<int>(std::floor(std::log10(std::fabs(value)) / 3));
    if (k > 8) k = 8;
    if (k < -8) k = -8;
    const double scaled = value * std::pow(1000.0, -k);
    const wchar_t* prefix = k >= 0 ? above[k] : below[-k];
    try {
        return fmt::format(fmt::runtime(pattern), scaled, prefix);
    } catch (const fmt::format_error&) {
        return {};
    }
}
