#pragma once
// Colour temperature in device units: kelvin typed or chosen by the user
// turned into the mirek value (10^6 / kelvin) a device is sent or keeps in
// its bytes, and a device's mirek value shown in kelvin.

#include <cstdint>

namespace colour_temperature {

// The mirek value of `kelvin`, rounded to nearest (7000 K is 143, not 142;
// 6500 K is 154, not 153): a physical value goes into device units to the
// nearest step, never cut toward one end, so that every entry lands on the
// device step closest to what the user chose.
// 0 K (and anything not a positive number) gives 0; a kelvin value so low
// that its mirek would not fit is capped at 0xFFFE, so the result never
// wraps into the cool end nor becomes the MASK value 0xFFFF.
uint16_t mirek_of_kelvin(double kelvin);

// The whole kelvin of a device's mirek value, the fraction dropped (153
// mirek is 6535 K); 0 mirek gives 0.
int kelvin_of_mirek(uint16_t mirek);

}  // namespace colour_temperature
