#pragma once
// Colour conversions of the device tree's utilities as the pickers and the
// scene dialog use them.

#include <cstdint>
#include <functional>
#include <string>

// Slots until the device tree's formatting and colour functions are part of
// the program: empty slots give no colour (mirek, xy) and a plain decimal.
struct colour_utility_services {
    // Packed colour of a colour temperature in mirek; false for none.
    std::function<bool(uint16_t mirek, uint32_t& out)> mirek_to_rgb;
    // Packed colour of a chromaticity pair (x << 16 | y, each value / 65536);
    // false outside the accepted area.
    std::function<bool(uint32_t xy, uint32_t& out)> cie_xy_to_rgb;
    // Hue in degrees, saturation and value 0..1 -> channels 0..254.
    std::function<uint32_t(double hue, double saturation, double value)> hsv_to_rgb;
    // Channels 0..254 -> hue (-1 for grey), saturation, value.
    std::function<void(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& saturation, double& value)>
        rgb_to_hsv;
    // Shortest decimal text that reads back within the tolerance.
    std::function<std::string(double value, double tolerance)> format_double_compact;
};
colour_utility_services& colour_utility_hooks();
// The colour slots' answers: the hooks when set, else the plain forms.
uint32_t colour_hsv_to_rgb(double hue, double saturation, double value);
void colour_rgb_to_hsv(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& saturation, double& value);
std::string colour_format_compact(double value, double tolerance);
