#include "colour_temperature.h"

#include <cmath>

namespace colour_temperature {

// Kelvin to mirek rounds to nearest, never truncates: 6500 K is 153.8
// mirek, so 154. The result stops at 0xFFFE: 0xFFFF is MASK, and a larger
// value would wrap round to a far-off colour temperature.
uint16_t mirek_of_kelvin(double kelvin)
{
    if (!(kelvin > 0) || !std::isfinite(kelvin)) return 0;
    const double mirek = std::round(1e6 / kelvin);
    if (mirek >= 0xFFFE) return 0xFFFE;
    return static_cast<uint16_t>(mirek);
}

int kelvin_of_mirek(uint16_t mirek) { return mirek == 0 ? 0 : 1000000 / mirek; }

}  // namespace colour_temperature
