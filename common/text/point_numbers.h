#pragma once
// Numbers written and read with a decimal point, whatever the C library's
// locale (a desktop with a decimal comma sets it through Qt).

#include <charconv>
#include <string>
#include <string_view>

// `value` with `decimals` places after the point, as "%f" gives it in the
// "C" locale; empty when it does not fit.
inline std::string fixed_point_text(double value, int decimals = 6)
{
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string();
}

// The whole of `text` as a number in `format`. With `plus_sign`, one
// leading "+" is taken as a sign (not "+-" or "++").
inline bool read_point_number(std::string_view text, double& out,
                              std::chars_format format = std::chars_format::general, bool plus_sign = false)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (plus_sign && last - first > 1 && *first == '+' && first[1] != '-' && first[1] != '+') ++first;
    const auto read = std::from_chars(first, last, out, format);
    return read.ec == std::errc() && read.ptr == last;
}
