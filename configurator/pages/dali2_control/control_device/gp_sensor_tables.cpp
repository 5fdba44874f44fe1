/*
 * Turns the numeric unit and quantity codes of a sensor instance into display texts. Two constant
 * tables, sorted by code, hold the texts, and each lookup runs a binary search on its own table
 * and then checks that the entry found really carries the code asked for. An unknown code gives
 * empty strings instead of an error, so the caller decides what to show. Nothing here changes at
 * run time, and the lookups need no set-up and no order of calls.
 */
#include "configurator/pages/dali2_control/control_device/gp_sensor_tables.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace control_device {

namespace {

// One row of the unit table. The symbol is wide because it may hold characters such as ° or Ω,
// while the name must stay ASCII since it is widened char by char.
struct unit_entry {
    uint8_t code;
    const wchar_t* symbol;
    const char* name;  // plain ASCII, widened for display
};

struct quantity_entry {
    uint8_t code;
    const wchar_t* name;
};

// Texts as the standard's tables have them, "umen" and the trailing blanks
// included.
constexpr unit_entry units[] = {
    {0, L"...", "Manufacturer-defined"}, {1, L"N/A", "Dimensionless"}, {2, L"s", "second"},
    {3, L"Hz", "hertz"}, {4, L"m", "metre"}, {5, L"kg", "kilogram"}, {6, L"V", "volt"},
    {7, L"A", "ampere"}, {8, L"K", "kelvin"}, {9, L"°C", "degree Celsius"}, {10, L"°F", "degree Fahrenheit"},
    {11, L"mol", "mole"}, {12, L"°", "degree (angle)"}, {13, L"rad", "radian"}, {14, L"sr", "steradian"},
    {15, L"N", "newton"}, {16, L"Pa", "pascal"}, {17, L"lbf/in²", "PSI"}, {18, L"J", "joule"},
    {19, L"W", "watt"}, {20, L"C", "coulomb"}, {21, L"F", "farad"}, {22, L"Ω", "ohm"},
    {23, L"S", "siemens"}, {24, L"Wb", "weber"}, {25, L"T", "tesla"}, {26, L"H", "henry"},
    {27, L"A/m", "ampere per metre"}, {28, L"V/m", "volt per metre"}, {29, L"Ah", "ampere hour"},
    {30, L"Wh", "watt hour"}, {31, L"lm", "umen"}, {32, L"lx", "lux"}, {33, L"cd", "candela"},
    {34, L"cd/m²", "candela per square metre"}, {35, L"Bq", "becquerel"}, {36, L"Gy", "gray"},
    {37, L"Sv", "sievert"}, {38, L"kat", "katal"}, {39, L"m²", "square metre"}, {40, L"m³", "cubic metre"},
    {41, L"m/s", "metre per second "}, {42, L"m/s²", "metre per second squared"},
    {43, L"m³/s", "cubic metre per second"}, {44, L"kg/m³", "kilogram per cubic metre"},
    {45, L"kg/m²", "kilogram per square metre"}, {46, L"m³/kg", "cubic metre per kilogram"},
    {47, L"ft", "foot"}, {48, L"Nm", "newton metre"}, {49, L"dB", "decibel"}, {50, L"%", "percentage"},
    {51, L"‰", "part per thousand"}, {52, L"‱", "part per ten thousand"}, {53, L"ppm", "part per million"},
};

// Rows must stay in ascending code order, because the lookup is a binary search; a row out of
// place could make its own code or others come back empty.
constexpr quantity_entry quantities[] = {
    {0, L"Manufacturer-defined"}, {1, L"Time"}, {2, L"Frequency"}, {3, L"Length or distance"}, {4, L"Force"},
    {5, L"Weight"}, {6, L"Mass"}, {7, L"Velocity"}, {8, L"Acceleration"}, {9, L"Angle or tilt"}, {10, L"Area"},
    {11, L"Volume"}, {12, L"Torque"}, {13, L"Voltage"}, {14, L"Current"}, {15, L"Power"},
    {16, L"Power (apparent)"}, {17, L"Power (reactive)"}, {18, L"Energy"}, {19, L"Power factor"},
    {20, L"Sound pressure level "}, {21, L"CCT"}, {22, L"CRI"}, {23, L"Red light intensity"},
    {24, L"Green light intensity"}, {25, L"Blue light intensity"}, {26, L"Temperature"},
    {27, L"Wet bulb temperature"}, {28, L"Absolute humidity"}, {29, L"Relative humidity"}, {30, L"Dew point"},
    {31, L"Pressure"}, {32, L"Flow rate"}, {33, L"SO₂"}, {34, L"CO₂"}, {35, L"CO"}, {36, L"VOC"}, {37, L"Nox"},
    {38, L"N₂O"}, {39, L"NH₃ (Ammonia concentration)"}, {40, L"O₃ (Ozone)"}, {41, L"Cl (Chlorine)"},
    {42, L"CH₄ (Methane)"}, {43, L"Acidity (pH)"}, {44, L"Particulate matter PM10"},
    {45, L"Particulate matter PM2.5"}, {46, L"Index for air quality (IAQ)"}, {47, L"[RSSI:IBEACON]"},
    {48, L"[RSSI:EDDYSTONE]"}, {49, L"[RSSI:ALTBEACON]"}, {50, L"Global position or location longitude"},
    {51, L"Global position or location latitude"}, {52, L"Altitude"}, {53, L"Relative position or location x"},
    {54, L"Relative position or location y"}, {55, L"Relative position or location z"}, {56, L"Wind speed"},
    {57, L"Fluid level"}, {58, L"Battery charge"},
};

// Catches a row dropped or added by accident: codes 0 to 53 and 0 to 58 without gaps make 54 and
// 59 rows. It checks the counts only, not the order or the codes.
static_assert(std::size(units) == 54 && std::size(quantities) == 59);

}  // namespace

std::pair<std::wstring, std::wstring> get_unit_text(uint8_t code)
{
    // Finds the first row whose code is not below the one asked for: 9 lands on the °C row, 54
    // runs to the end.
    const auto* e = std::lower_bound(std::begin(units), std::end(units), code,
                                     [](const unit_entry& u, uint8_t c) { return u.code < c; });
    // The end test must come first, as the end pointer may not be dereferenced. The code test
    // would matter if the table ever had a gap, where the search stops at the next higher row.
    if (e == std::end(units) || e->code != code) return {};
    // Copies each char into one wchar_t with no decoding, which is right for ASCII only.
    const std::string_view name(e->name);
    return {e->symbol, std::wstring(name.begin(), name.end())};
}

std::wstring get_quantity_text(uint8_t code)
{
    const auto* e = std::lower_bound(std::begin(quantities), std::end(quantities), code,
                                     [](const quantity_entry& q, uint8_t c) { return q.code < c; });
    // Code 58 still gives "Battery charge", while 59 reaches the end and gives an empty text. Code
    // 0 has a row of its own, so it is not treated as unknown.
    if (e == std::end(quantities) || e->code != code) return {};
    return e->name;
}

}  // namespace control_device
