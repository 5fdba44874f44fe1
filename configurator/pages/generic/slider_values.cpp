// Formatters and parsers of the generic command value rows.

#include "configurator/pages/generic/slider_values.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "configurator/dali/dali_utilities.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/control_helpers.h"

namespace generic_command {

namespace {

using k = slider_value_kind;

// Each row reads initial position, kind, unit text, caption text, maximum, minimum, panel id; the
// maximum stands before the minimum, so a swapped pair would make within refuse every value. The
// colour-temperature row starts at a slider position, not at a mirek value: tc_position_to_mirek
// turns 8894 into 270.
constexpr std::array<slider_panel_descriptor, 12> rows{{
    {254, k::level, 256, 255, 255, 0, 195},
    {8894, k::colour_temperature, 275, 274, 10000, 50, 196},
    {0, k::rgb_colour, 256, 276, 100, 0, 197},
    {254, k::white_level, 256, 277, 255, 0, 198},
    {1, k::level, 256, 258, 254, 1, 199},
    {254, k::level, 256, 259, 254, 1, 200},
    {254, k::level, 256, 260, 255, 0, 201},
    {254, k::level, 256, 261, 255, 0, 202},
    {0, k::fade_time, 262, 189, 15, 0, 203},
    {7, k::fade_rate, 264, 263, 15, 1, 204},
    {0, k::colour_holder, 256, 279, 1, 0, 205},
    {0, k::colour_holder, 256, 280, 1, 0, 206},
}};

// Halves away from zero.
long round_half_away(double v) { return std::lround(v); }

// The narrow form of a number text: at most 100 characters, ASCII only;
// none for anything else.
std::optional<std::string> narrow_of(const std::wstring& text)
{
    if (text.empty() || text.size() > 100) return std::nullopt;
    std::string narrow;
    for (wchar_t c : text) {
        // Tested before the cast, which would cut a wide character to its low byte: U+0131 would
        // turn into the digit 1.
        if (c > 0x7F) return std::nullopt;
        narrow += static_cast<char>(c);
    }
    return narrow;
}

// A decimal number making up the whole text ("." as decimal point, no
// exponent, no blanks, C locale); none for anything else.
std::optional<double> number_of(const std::wstring& text)
{
    const std::optional<std::string> narrow = narrow_of(text);
    if (!narrow) return std::nullopt;
    double v = 0;
    const char* const last = narrow->data() + narrow->size();
    const auto [end, error] = std::from_chars(narrow->data(), last, v, std::chars_format::fixed);
    // from_chars stops at the first character it cannot use, so "12%" or "1e3" ends before last
    // and is refused. It also reads "inf" and "nan" as numbers, which the isfinite test keeps out
    // of the logarithms and roundings of the callers.
    if (error != std::errc() || end != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A decimal integer making up the whole text (digits with an optional
// minus sign); none for anything else, a fraction or an exponent included.
std::optional<int64_t> integer_of(const std::wstring& text)
{
    const std::optional<std::string> narrow = narrow_of(text);
    if (!narrow) return std::nullopt;
    int64_t v = 0;
    const char* const last = narrow->data() + narrow->size();
    const auto [end, error] = std::from_chars(narrow->data(), last, v, 10);
    // A number too large for 64 bits comes back as an error too, so it is refused and not wrapped.
    if (error != std::errc() || end != last) return std::nullopt;
    return v;
}

// An empty value passes through as empty, so a parser's result can be handed over unchecked. Both
// limits belong to the range.
std::optional<int64_t> within(const slider_panel_descriptor& row, std::optional<int64_t> v)
{
    if (!v || *v < row.minimum || *v > row.maximum) return std::nullopt;
    return v;
}

// With units the text is a percentage on the logarithmic dimming curve, where 0.1 % is level 1 and
// 100 % is level 254. For 10 % the sum is (1 + 1) * 253 / 3 + 1 = 169.67, giving 170. Percentages
// above 100 end at 254, so 255 (MASK) can only be entered as a raw level.
std::optional<int64_t> parse_level(const std::wstring& text, bool units)
{
    if (!units) return integer_of(text);
    const std::optional<double> p = number_of(text);
    if (!p) return std::nullopt;
    // Zero and negative numbers have no logarithm and mean level 0. A row whose minimum is 1 still
    // refuses that 0 afterwards in within.
    if (*p == 0) return 0;
    if (*p < 0) return 0;
    const long n = round_half_away((std::log10(*p) + 1) * 253.0 / 3.0 + 1);
    return std::clamp<long>(n, 0, 254);
}

}  // namespace

const slider_panel_descriptor& descriptor_of(int panel_id)
{
    for (const slider_panel_descriptor& row : rows)
        if (row.panel_id == panel_id) return row;
    return rows[0];
}

// These ids must stay the same as those of the colour_holder rows in the table.
bool is_colour_holder(int panel_id) { return panel_id == 205 || panel_id == 206; }

std::wstring format_level_text(int level, bool units)
{
    if (level == 255) return L"MASK";
    if (!units) return fmt::format(L"{0:d}", level);
    // Clamped before the cast, because 256 would otherwise wrap to level 0.
    const double p = dali_utilities::DALI::arc_power_to_percent(static_cast<uint8_t>(std::clamp(level, 0, 254)));
    // Decimals shrink as the percentage grows. Near the top whole numbers still tell the levels
    // apart: 97 parses back to 253 and 100 to 254.
    if (p < 2) return fmt::format(L"{:.3f}", p);
    if (p < 95) return fmt::format(L"{:.2f}", p);
    return fmt::format(L"{:.0f}", p);
}

std::wstring format_tc_text(int mirek, bool units)
{
    if (!units) return fmt::format(L"{:d}", mirek);
    // Zero is kept away from the division. The quotient is cut, so 270 mirek shows 3703, and high
    // mirek values can share a text: 9999 and 10000 both show 100.
    return fmt::format(L"{:d}", mirek == 0 ? 0 : 1000000 / mirek);
}

std::wstring format_fade_time_text(int code, bool units)
{
    if (!units) return fmt::format(L"{:d}", code);
    // The check guards the table index; only the raw form above prints codes outside 0..15.
    if (code < 0 || code > 15) return L"no fade";
    return fmt::format(L"{0:.1f}", ::fade_time_seconds[code]);
}

std::wstring format_fade_rate_text(int code, bool units)
{
    if (!units) return fmt::format(L"{:d}", code);
    if (code < 1 || code > 15) return {};
    return fmt::format(L"{:.1f}", ::fade_rate_steps[code]);
}

std::wstring format_white_level_text(int level, bool units)
{
    if (level == 255) return L"MASK";
    if (!units) return fmt::format(L"{:d}", level);
    // White is linear, unlike the level rows: 254 shows 100.0 and 127 shows 50.0.
    return fmt::format(L"{:.1f}", level / 2.54);
}

int tc_position_to_mirek(int position)
{
    // The logarithm needs a positive position; anything else gives the 10000 mirek of the lowest
    // position, 50. Mirek falls as the position rises, down to 50 at position 10000.
    if (position <= 0) return 10000;
    return static_cast<int>(10000 - round_half_away(9950.0 * std::log(position / 50.0) / std::log(200.0)));
}

int mirek_to_tc_position(int mirek)
{
    // The inverse curve, 50 * 200^((10000 - mirek) / 9950). Both directions round to whole
    // numbers, so a round trip can shift the slider: position 8894 gives 270 mirek, which comes
    // back as 8895.
    return static_cast<int>(round_half_away(std::exp(std::log(50.0) + std::log(200.0) * (10000 - mirek) / 9950.0)));
}

// Rounded to the nearest mirek, not cut: a physical value turned into device
// units always rounds (6500 K is 153.8 mirek and goes out as 154), so that the
// gear gets the temperature nearest to the one typed.
std::optional<int> kelvin_to_mirek(double kelvin)
{
    // Zero maps to zero, as in format_tc_text, and must be caught before the division. Negative
    // values fall under the next test.
    if (kelvin == 0) return 0;
    if (kelvin < 16) return std::nullopt;
    return static_cast<int>(round_half_away(1000000.0 / kelvin));
}

std::optional<int64_t> parse_value_text(const slider_panel_descriptor& row, const std::wstring& text, bool units)
{
    switch (row.kind) {
    case k::level: return within(row, parse_level(text, units));
    case k::colour_temperature: {
        if (!units) return within(row, integer_of(text));
        const std::optional<double> kelvin = number_of(text);
        if (!kelvin) return std::nullopt;
        const std::optional<int> mirek = kelvin_to_mirek(*kelvin);
        if (!mirek) return std::nullopt;
        // The limits apply to the mirek, not to the kelvin typed: 3700 K becomes 270 and passes,
        // while 90 K becomes 11111 and is refused.
        return within(row, *mirek);
    }
    case k::fade_time: {
        if (!units) return within(row, integer_of(text));
        const std::optional<double> x = number_of(text);
        // A negative time is no fade time: squared it would pass for the
        // positive one.
        if (!x || *x < 0) return std::nullopt;
        // Solves seconds = sqrt(2^code) / 2 for the code: 2 s gives log2(16) = 4. Zero has no
        // logarithm and is code 0 directly; other times take the nearest code, so 100 s (15.29)
        // becomes 15.
        const long code = *x == 0 ? 0 : std::clamp<long>(round_half_away(std::log2(4 * *x * *x)), 0, 15);
        return within(row, code);
    }
    case k::fade_rate: {
        if (!units) return within(row, integer_of(text));
        const std::optional<double> w = number_of(text);
        // No rate of zero steps; a negative one squared would pass for the
        // positive rate.
        if (!w || *w <= 0) return std::nullopt;
        // Solves steps = 506 / sqrt(2^code) for the code, 256036 being 506 squared: 44.7 steps
        // give log2(128.1), code 7. Rates beyond either end take the nearest code, so 1000 steps
        // become code 1.
        return within(row, std::clamp<long>(round_half_away(std::log2(256036.0 / (*w * *w))), 1, 15));
    }
    case k::white_level: {
        if (!units) return within(row, integer_of(text));
        const std::optional<double> p = number_of(text);
        if (!p) return std::nullopt;
        return within(row, round_half_away(*p * 2.54));
    }
    case k::rgb_colour: {
        uint8_t r = 0, g = 0, b = 0;
        if (!tree_util::parse_rgb_text(text, r, g, b)) return std::nullopt;
        // Returned without within, since the row's maximum of 100 is no limit for a packed colour.
        // Red 1, green 2, blue 3 give 0x030201.
        return int64_t{r} | int64_t{g} << 8 | int64_t{b} << 16;
    }
    case k::colour_holder: {
        uint8_t r = 0, g = 0, b = 0, w = 0;
        if (!tree_util::parse_rgbw_text(text, r, g, b, w)) return std::nullopt;
        // Widened to 64 bits before shifting, so that a white of 128 or more stays positive in the
        // top byte.
        return int64_t{r} | int64_t{g} << 8 | int64_t{b} << 16 | int64_t{w} << 24;
    }
    }
    return std::nullopt;
}

std::wstring format_value_text(const slider_panel_descriptor& row, int value, bool units)
{
    switch (row.kind) {
    case k::level: return format_level_text(value, units);
    case k::colour_temperature: return format_tc_text(value, units);
    case k::fade_time: return format_fade_time_text(value, units);
    case k::fade_rate: return format_fade_rate_text(value, units);
    case k::white_level: return format_white_level_text(value, units);
    default: return {};
    }
}

std::vector<std::wstring> completion_texts(const slider_panel_descriptor& row, bool units)
{
    std::vector<std::wstring> out;
    switch (row.kind) {
    case k::level:
        for (int v = row.minimum; v <= row.maximum; ++v) out.push_back(format_level_text(v, units));
        break;
    case k::white_level:
        for (int v = row.minimum; v <= row.maximum; ++v) out.push_back(format_white_level_text(v, units));
        break;
    case k::colour_temperature: {
        int previous = -1;
        for (int m = 50; m <= 10000; ++m) {
            const int kelvin = 1000000 / m;
            // Kelvin never rises as mirek grows, so equal values are neighbours and comparing with
            // the previous one is enough. The raw list is thinned in the same way: of 9901..10000,
            // all 100 K, only 9901 is listed.
            if (kelvin != previous) out.push_back(format_tc_text(m, units));
            previous = kelvin;
        }
        break;
    }
    case k::fade_time:
        for (int c = 0; c < 16; ++c) out.push_back(fmt::format(L"{:.1f}", ::fade_time_seconds[c]));
        break;
    case k::fade_rate:
        for (int c = 1; c < 16; ++c) out.push_back(fmt::format(L"{:.1f}", ::fade_rate_steps[c]));
        break;
    default: break;
    }
    return out;
}

uint32_t colour_holder_value(uint8_t mode, const std::wstring& text, bool units)
{
    if (mode == 1) {
        const std::optional<int64_t> v = integer_of(text);
        // The 16-bit limit is applied to the number as typed, so with units it bounds the kelvin
        // before the conversion. Only whole kelvin are read here, whereas parse_value_text also
        // takes fractions.
        if (!v || *v < 0 || *v > 0xFFFF) return 0xFFFFFFFF;
        if (!units) return static_cast<uint32_t>(*v);
        const std::optional<int> mirek = kelvin_to_mirek(static_cast<double>(*v));
        if (!mirek || *mirek > 0xFFFF) return 0xFFFFFFFF;
        return static_cast<uint32_t>(*mirek);
    }
    if (mode == 2) {
        uint8_t r = 0, g = 0, b = 0, w = 0;
        if (!tree_util::parse_rgbw_text(text, r, g, b, w)) return 0xFFFFFFFF;
        // The byte order differs from parse_value_text, which keeps red lowest: red 1, green 2,
        // blue 3, white 4 give 0x04010203 here and 0x04030201 there, so the two results must not
        // be interchanged.
        return uint32_t{w} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    }
    return 0xFFFFFFFF;
}

}  // namespace generic_command
