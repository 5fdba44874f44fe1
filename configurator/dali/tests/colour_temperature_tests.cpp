// Kelvin to mirek: mirek = 10^6 / kelvin, rounded to nearest, 0 for 0 and
// never the MASK value 0xFFFF.

#include <gtest/gtest.h>

#include "configurator/dali/colour_temperature.h"

namespace {

struct kelvin_case {
    double kelvin;
    unsigned mirek;
};

TEST(ColourTemperature, MirekOfKelvinRoundsToNearest)
{
    const kelvin_case cases[] = {
        {7000, 143},       // 142.857
        {6500, 154},       // 153.846
        {2700, 370},       // 370.370
        {3000, 333},       // 333.333
        {6667, 150},       // 149.993
        {3200, 313},       // 312.5 exactly: half goes up
        {640, 1563},       // 1562.5
        {4000, 250},
        {1000, 1000},
        {20000, 50},
        {6999.6, 143},     // 142.865: a fraction of a kelvin is not cut off first
        {16, 62500},
        {15.26, 65531},    // 65530.80
        {1999999, 1},      // 0.5000003
        {2000001, 0},      // 0.4999998
        {0, 0},
        {-2700, 0},
        {15, 0xFFFE},      // 66666.7 does not fit: capped below MASK
        {1, 0xFFFE},
        {0.001, 0xFFFE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kelvin);
        EXPECT_EQ(colour_temperature::mirek_of_kelvin(c.kelvin), c.mirek);
    }
}

}  // namespace
