#pragma once
// The sun tables of the real-time clocks' common banks. A clock switches by
// the sun from a table the program computes for the current year and its UTC
// offset: cells 32..79 hold sunrise and sunset on the 21st of each month
// (hour, minute, hour, minute; all 0xFF when the sun does not both rise and
// set that day), cells 80..92 and 93..105 two polar-period records (all 0xFF
// unless the year holds exactly two polar periods). The DALI-2 clocks also
// keep a checksum of the table in cells 20..21.
//
// One builder serves every clock family: the adapters reach it through
// adapter_services().recompute_astro_table, which install_clock_astro_services()
// fills.

#include <array>
#include <cstdint>
#include <vector>

class base_memory_bank;
class BaseDeviceSettings;
struct clock_schedule_layout;

namespace clock_astro {

inline constexpr uint8_t latitude_cell = 12;
inline constexpr uint8_t longitude_cell = 16;
inline constexpr uint8_t checksum_cell = 20;
inline constexpr uint8_t sun_table_cell = 32;
inline constexpr uint8_t first_polar_record_cell = 80;
inline constexpr uint8_t second_polar_record_cell = 93;
inline constexpr uint8_t polar_record_size = 13;
// A day at most this long (minutes) before a polar period starts a polar night.
inline constexpr double polar_night_day_length = 960;

struct calendar_day {
    int month = 0, day = 0;
    bool operator==(const calendar_day&) const = default;
};

// Sunrise and sunset of one day in the zone, to the minute (seconds dropped).
struct sun_day {
    bool rises_and_sets = false;
    uint8_t rise_hour = 0, rise_minute = 0, set_hour = 0, set_minute = 0;
    double day_length = 0;  // minutes
};

// A day is polar only when the sun stays above or below the horizon all day;
// a sunset after local midnight (or a sunrise before it) is a normal day whose
// time wraps round into the clock's day.
sun_day sun_times_on(int year, int month, int day, int32_t utc_offset_hours, double latitude, double longitude);

// The days that bound the year's polar runs, in date order as the year scan
// meets them (the last normal day before a run, the first one after it; a
// run holding 1 January gives only its end, one holding 31 December only its
// start), and the index of the first start (-1: none).
struct polar_boundaries {
    std::vector<calendar_day> days;
    int first_start = -1;
};
polar_boundaries scan_polar_boundaries(int year, int32_t utc_offset_hours, double latitude, double longitude);

// A polar-period record: kind (1 polar night, 0 midnight sun), then month,
// day, sunrise and sunset of the day before the period and of the day after.
struct rtc_polar_period {
    std::array<uint8_t, polar_record_size> bytes{};
};
// One polar-period record from the boundary days a (before) and b (after).
rtc_polar_period make_polar_period_record(int year, calendar_day a, calendar_day b, int32_t utc_offset_hours,
                                          double latitude, double longitude);

// Fills the sun table and both polar records of a common bank from its
// coordinates (absent cells read as 0) for the year; every cell written is
// marked present, no other cell changes. With the layout of a DALI-2 clock
// its checksum of the table goes into cells 20..21 (little-endian).
void build_astro_table(base_memory_bank& bank, int32_t utc_offset_hours, int year,
                       const clock_schedule_layout* checksum = nullptr);
// The same for the current local year.
void update_astro_table(base_memory_bank& bank, int32_t utc_offset_hours, const clock_schedule_layout* checksum = nullptr);

// The clock families' answers to the adapters: the table of a product's
// common bank (with the DALI-2 clocks' checksum), and whether the settings
// hold a schedule entry that switches by the sun.
void recompute_astro_table(int32_t product, base_memory_bank& bank, int8_t utc_offset_hours);
bool has_astro_schedules(int32_t product, BaseDeviceSettings& settings);

}  // namespace clock_astro

// Fills adapter_services().recompute_astro_table and has_astro_schedules.
void install_clock_astro_services();
