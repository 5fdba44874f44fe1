#include "colour_temperature.h"

#include <cmath>

namespace colour_temperature {

uint16_t mirek_of_kelvin(double kelvin)
{
    if (!(kelvin > 0) || !std::isfinite(kelvin)) return 0;
    const double mirek = std::round(1e6 / kelvin);
    if (mirek >= 0xFFFE) return 0xFFFE;
    return static_cast<uint16_t>(mirek);
}

int kelvin_of_mirek(uint16_t mirek) { return mirek == 0 ? 0 : 1000000 / mirek; }

}  // namespace colour_temperature
