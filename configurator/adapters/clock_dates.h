#pragma once
// Dates of the real-time clock devices: calendar fields as the devices store
// them (year - 2000, month, day, hour, minute, second, one cell each), the
// OLE automation date the clock pages hand around (days since 1899-12-30;
// the fraction is the time of day, counted away from that day for dates
// before it), and seconds since 1970 for comparisons with the PC clock.

#include <cstdint>
#include <optional>

class base_memory_bank;

struct calendar_fields {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const calendar_fields&) const = default;
};

// A clock value: status 0 a valid calendar date, 1 fields that form none.
struct clock_value {
    double date = 0.0;
    int32_t status = 1;
    bool ok = false;
};
struct clock_reading {
    int32_t read_time = 0;
    double date = 0.0;
    int32_t status = 1;
    bool ok = false;
};
struct clock_ticks {
    int64_t ticks = 0;  // 100 ns since 1970-01-01, the fields taken as UTC
    bool ok = false;
};

// Years 100..9999 of the proleptic Gregorian calendar, months 1..12, days of
// the month, hour 0..23, minute and second 0..59.
bool is_valid_calendar(const calendar_fields& f);
// A date of the Gregorian calendar from 1900 on: month 1..12, a day the
// month has (29 February in leap years only).
bool is_valid_calendar_date(int month, int day, int year);
// Days from 1970-01-01 (negative before it).
int64_t days_from_civil(int year, int month, int day);

std::optional<double> ole_date_from_fields(const calendar_fields& f);
// Rounded to the nearest second; empty outside years 100..9999 or for NaN.
std::optional<calendar_fields> ole_date_to_fields(double date);

// The clock value of the six cell bytes (year cell = year - 2000).
clock_value clock_value_from_cells(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                                   uint8_t second);
clock_value make_clock_value(const calendar_fields& f);
// Seconds since 1970 of the fields as UTC.
std::optional<int64_t> unix_seconds_from_fields(const calendar_fields& f);

// Cells 15..20 of a date-time bank := year - 2000 (modulo 256), month, day,
// hour, minute, second, each present; all 255 when the value has a non-zero
// status or does not convert to a date.
void datetime_bank_set_date(base_memory_bank& bank, const clock_value& value);
