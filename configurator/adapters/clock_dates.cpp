/*
 * Converts clock dates between calendar fields, day counts, OLE dates and the cells of a date-time
 * bank. Fields are validated first, then pass through a day count from 1970 that is shifted to the
 * OLE epoch or scaled to seconds. The way back splits an OLE date into whole days and seconds of
 * the day. Fields that form no date travel as a non-zero status, which the bank writer turns into
 * cells of 255.
 */
#include "configurator/adapters/clock_dates.h"

#include <cmath>

#include "configurator/model/memory_bank.h"

namespace {

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Civil date of a day count from 1970-01-01 (H. Hinnant's algorithm).
void civil_from_days(int64_t z, int& y, int& m, int& d)
{
    // Counts from 1 March of year 0, so that a leap day falls at the end of a counted year and
    // needs no special case.
    z += 719468;
    // Integer division truncates towards zero, so negative counts are shifted first to round down:
    // -1 belongs to era -1, not 0.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// This is -25569, the distance from 1970-01-01 back to day 0 of OLE dates.
const int64_t ole_epoch_days = days_from_civil(1899, 12, 30);
constexpr uint8_t year_cell = 15;

}  // namespace

int64_t days_from_civil(int year, int month, int day)
{
    // January and February count with the previous year. For 1970-01-01 that gives y 1969, era 4,
    // yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool is_valid_calendar(const calendar_fields& f)
{
    if (f.year < 100 || f.year > 9999 || f.month < 1 || f.month > 12) return false;
    // The month has to be checked before this, because days_in_month uses it as a table index.
    if (f.day < 1 || f.day > days_in_month(f.year, f.month)) return false;
    return f.hour >= 0 && f.hour < 24 && f.minute >= 0 && f.minute < 60 && f.second >= 0 && f.second < 60;
}

bool is_valid_calendar_date(int month, int day, int year)
{
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    return day <= days_in_month(year, month);
}

std::optional<double> ole_date_from_fields(const calendar_fields& f)
{
    if (!is_valid_calendar(f)) return std::nullopt;
    const double days = double(days_from_civil(f.year, f.month, f.day) - ole_epoch_days);
    const double time = (f.hour * 3600 + f.minute * 60 + f.second) / 86400.0;
    // Before the epoch the time is subtracted: 1899-12-29 06:00 is day -1 and becomes -1.25, not
    // -0.75.
    return days >= 0 ? days + time : days - time;
}

std::optional<calendar_fields> ole_date_to_fields(double date)
{
    if (!std::isfinite(date)) return std::nullopt;
    // Back to a plain count of seconds: for dates before the epoch the
    // fraction is counted away from zero.
    const double whole = std::trunc(date);
    const double fraction = std::fabs(date - whole);
    int64_t day = static_cast<int64_t>(whole);
    int64_t second_of_day = std::llround(fraction * 86400.0);
    // Rounding can fill up the day: 1.999999 gives 86399.9 seconds, rounds to 86400 and becomes
    // midnight of day 2.
    if (second_of_day >= 86400) {
        second_of_day -= 86400;
        day += date >= 0 ? 1 : -1;
    }
    calendar_fields f;
    civil_from_days(day + ole_epoch_days, f.year, f.month, f.day);
    f.hour = static_cast<int>(second_of_day / 3600);
    f.minute = static_cast<int>(second_of_day / 60 % 60);
    f.second = static_cast<int>(second_of_day % 60);
    if (f.year < 100 || f.year > 9999) return std::nullopt;
    return f;
}

clock_value make_clock_value(const calendar_fields& f)
{
    clock_value v;
    if (auto d = ole_date_from_fields(f)) {
        v.date = *d;
        v.status = 0;
    }
    // Set even when the fields form no date; only status, left at 1, tells that case apart.
    v.ok = true;
    return v;
}

clock_value clock_value_from_cells(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                                   uint8_t second)
{
    // Year cell 24 means 2024. Cells that are all 255 fail on the month and so yield status 1,
    // which matches what datetime_bank_set_date writes for such a value.
    return make_clock_value({2000 + year, month, day, hour, minute, second});
}

std::optional<int64_t> unix_seconds_from_fields(const calendar_fields& f)
{
    if (!is_valid_calendar(f)) return std::nullopt;
    return days_from_civil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

void datetime_bank_set_date(base_memory_bank& bank, const clock_value& value)
{
    std::optional<calendar_fields> f;
    if (value.status == 0) f = ole_date_to_fields(value.date);
    const uint8_t bytes[6] = {
        f ? static_cast<uint8_t>((f->year - 2000) & 0xFF) : uint8_t{255}, f ? uint8_t(f->month) : uint8_t{255},
        f ? uint8_t(f->day) : uint8_t{255}, f ? uint8_t(f->hour) : uint8_t{255},
        f ? uint8_t(f->minute) : uint8_t{255}, f ? uint8_t(f->second) : uint8_t{255}};
    for (uint8_t i = 0; i < 6; ++i) bank.set_u8({bank.bank_number(), static_cast<uint8_t>(year_cell + i), 1}, bytes[i]);
}
