#pragma once
// The geometry and colour model of the colour pickers, apart from their
// views: where a colour sits in the RGB picker's saturation/value square and
// where a chromaticity point sits on the XY picker's diagram picture.

#include <cstdint>
#include <optional>
#include <string>

// ---- geometry and colour model (no widgets) ----
namespace colour_picker_logic {
// The colour of the square at fractions (fx, fy) for a hue: saturation falls
// from top (1) to bottom (0), value rises from left (0) to right (1).
// R | G << 8 | B << 16, channels 0..254.
int rgb_at(double hue, double fx, double fy);
// Where a non-grey colour sits: hue and the marker fractions; none for grey.
struct rgb_place {
    double hue;
    double fx, fy;
};
std::optional<rgb_place> place_of(int colour);

// The chromaticity diagram picture: fractions of the picture <-> x, y.
// None outside the diagram area (121 <= u <= 949, 30 <= v <= 962 with
// u = fx * 1000, v = fy * 1063).
struct xy_point {
    double x, y;
};
std::optional<xy_point> xy_at(double fx, double fy);
struct fractions {
    double fx, fy;
};
fractions fractions_of(double x, double y);
// What the XY picker reports: (int)(x * 65535) << 16 | (uint16)(int)(y * 65535).
uint32_t xy_word(double x, double y);
// Three channel texts -> a colour, when each is a whole number 0..254.
std::optional<int> colour_of_texts(const std::wstring& red, const std::wstring& green, const std::wstring& blue);
// A coordinate text in 0..1.
std::optional<double> coordinate_of_text(const std::wstring& text);
}  // namespace colour_picker_logic
