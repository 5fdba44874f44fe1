#pragma once
// Small shared helpers of the device tree's module: conversions between DALI
// colour values and screen colours, colour texts with "MASK", duration,
// size and number texts and their parsers, and a few text helpers. None of
// them keeps state. A value that cannot be converted (a division by zero,
// a logarithm of zero) gives "no colour" rather than a guess.

#include <cstdint>
#include <string>

#include "configurator/texts/durations.h"

namespace tree_util {

// Red in bits 0..7, green 8..15, blue 16..23.
using packed_colour = std::uint32_t;
constexpr packed_colour pack_rgb(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }

// x in the high 16 bits, y in the low 16 bits, each value / 65536. False when
// the point lies outside the accepted chromaticity polygon or has no colour.
bool cie_xy_to_rgb(std::uint32_t xy, packed_colour& out);
// Colour temperature approximation; false for 0xFFFF ("MASK") and for 0.
bool mirek_to_rgb(std::uint16_t mirek, packed_colour& out);
// DALI scale: each channel 0..254.
packed_colour hsv_to_rgb(double hue_degrees, double saturation, double value);
packed_colour hsl_to_rgb(double hue, double saturation, double lightness);
void rgb_to_hsv(std::uint8_t r, std::uint8_t g, std::uint8_t b, double& hue, double& saturation, double& value);

// A colour text's channels, 255 where the text gives none; false when the
// text cannot be read (empty, "#" without a number, a token that is no number,
// more numbers than channels). "MASK" is readable and gives all 255.
bool parse_rgb_text(const std::wstring& text, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);
bool parse_rgbw_text(const std::wstring& text, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t& w);
std::wstring format_rgb_text(const std::uint8_t bytes[3]);
std::wstring format_rgbw_text(const std::uint8_t bytes[4]);
std::wstring format_rgb_values(const std::uint8_t& r, const std::uint8_t& g, const std::uint8_t& b);
std::wstring format_rgbw_values(const std::uint8_t& r, const std::uint8_t& g, const std::uint8_t& b, const std::uint8_t& w);
// The lowest count bytes (lowest first); "MASK" when all are 255; empty for
// a count outside 1..4.
std::wstring format_channel_values(std::uint32_t value, int count);

using durations::format_duration;
std::int32_t parse_duration(const std::wstring& text);
using durations::format_elapsed_text;
// Years down to minutes in words of the running language, at most max_parts
// of them ("2 days, 3 hours and 1 minute"); below a minute "< minute". A
// year is 365 days unless the caller gives its length in seconds (the mean
// calendar year is 31556952 s).
inline constexpr std::uint32_t seconds_per_365_day_year = 31536000;
inline constexpr std::uint32_t seconds_per_mean_calendar_year = 31556952;
std::wstring format_duration_words(std::uint32_t seconds, int max_parts,
                                   std::uint32_t year_seconds = seconds_per_365_day_year);
std::wstring format_byte_size(std::uint32_t bytes);
std::wstring format_double_compact(double value, double tolerance);
// A FILETIME (100 ns since 1601-01-01 UTC) as the local long date, a blank
// and the local time; empty for 0.
std::wstring format_file_time(std::uint64_t filetime);
// Seconds since 1970 as the local date in the user's short date format and
// the local time in the user's time format.
std::wstring format_date_by_locale(std::int64_t time);
std::wstring format_time_by_locale(std::int64_t time);

std::wstring format_ipv4_dotted(const std::uint8_t bytes[4]);
std::string format_ipv4_text(std::uint32_t address);

std::uint16_t ones_complement_sum16(const std::uint8_t* bytes, std::size_t length);
double text_similarity(const std::wstring& a, const std::wstring& b, std::size_t n);

}  // namespace tree_util
