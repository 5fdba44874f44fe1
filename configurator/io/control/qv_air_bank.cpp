/*
 * Sorts air quality index and eCO2 readings into seven steps by counting the thresholds they
 * exceed, and gives each step a label and a colour.
 */
#include "configurator/io/control/qv_air_bank.h"

#include <algorithm>
#include <cmath>

namespace ambient_sensor_settings_ns {

namespace {
int category(double value, const std::array<int, 6>& thresholds)
{
    // An index of 100.4 rounds to 100, which does not exceed the threshold 100, so it stays in
    // category 1; 100.5 rounds to 101 and gives 2.
    const double rounded = std::round(value);
    return static_cast<int>(std::count_if(thresholds.begin(), thresholds.end(), [&](int t) { return t < rounded; }));
}
}  // namespace

int air_quality_category(double index) { return category(index, {50, 100, 150, 200, 250, 350}); }

int eco2_category(double ppm) { return category(ppm, {350, 700, 1000, 1500, 2500, 5000}); }

const wchar_t* air_category_text(int c)
{
    static const wchar_t* const texts[] = {L"Excellent",          L"Good",
                                           L"Lightly polluted",   L"Moderately polluted",
                                           L"Heavily polluted",   L"Severely polluted",
                                           L"Extremely polluted"};
    return c >= 0 && c <= 6 ? texts[c] : L"";
}

uint32_t air_quality_colour(int c)
{
    static constexpr uint32_t colours[] = {0x00E200, 0x91D04F, 0xFFFF00, 0xFF7D01, 0xFE0000, 0x98004B, 0x663200};
    // A number outside 0..6 is pulled to the nearer end, so the lookup stays inside the table.
    return colours[std::clamp(c, 0, 6)];
}

uint32_t eco2_colour(int c)
{
    static constexpr uint32_t colours[] = {0x00B050, 0x92D050, 0xFFFF00, 0xFFC000, 0xFF0000, 0xC00000, 0x700000};
    return colours[std::clamp(c, 0, 6)];
}

}  // namespace ambient_sensor_settings_ns
