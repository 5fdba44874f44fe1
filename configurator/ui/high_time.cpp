/*
 * Converts between calendar fields and a signed count of 100-ns ticks, and builds the arithmetic
 * and text output of the two time classes on that. Fields go in through ticks_from_parts, which
 * carries oversized parts upwards, and come back through parts_from_ticks, which first moves times
 * before 1601 into the non-negative range. Sums and differences pass through combine, so that a
 * null or invalid operand decides the status of the result. Formatting replaces the codes for
 * fractions of a second (and the days of a span) before the rest goes to wcsftime_l, and that
 * order has to stay.
 */
#include "configurator/ui/high_time.h"

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <time.h>
#include <vector>

namespace {

// Days of a common year before each month, with the full 365 as a closing entry. Leap days are
// handled by the code that reads the table.
constexpr std::int32_t days_before_month[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
// Day number of 1601-01-01 when 1 January of year 0 is day 0: 365 * 1601 + 400 - 16 + 4 + 1 =
// 584754, the same sum as in ticks_from_parts.
constexpr std::int64_t origin_day = 584754;
constexpr std::int64_t ticks_per_400_years = 146097 * ticks_per_day;

bool is_leap(std::int32_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Takes ticks >= 0, since the divisions truncate toward zero. It peels 400-year, 100-year, 4-year
// and single-year blocks off the day number. For ticks 0 the day number 584754 gives c400 = 4 and
// d = 366, then c100 = 0, c4 = 0, y = 1 and d = 0, which is 1 January 1601.
high_time_parts decompose_non_negative(std::int64_t ticks)
{
    high_time_parts p;
    const std::int64_t S = ticks / ticks_per_second;
    const std::int64_t f = ticks - S * ticks_per_second;
    const std::int64_t N = S / 86400;
    const std::int64_t s = S - N * 86400;
    // Day 0 gives 584753 % 7 + 1 = 2, a Monday.
    p.day_of_week = static_cast<std::int32_t>((N + 584753) % 7 + 1);
    const std::int64_t n = N + origin_day;
    const std::int64_t c400 = n / 146097;
    std::int64_t d = n % 146097;
    // The first century of a cycle begins with a leap year and has 36525 days, the other three
    // have 36524. Subtracting 1 keeps day 36524 in century 0 and puts day 36525 in century 1.
    const std::int64_t c100 = (d - 1) / 36524;
    std::int64_t c4;
    bool leap_block;
    if (c100 != 0) {
        const std::int64_t r = (d - 1) % 36524;
        // A later century begins with a common year, as 1900 did, so its first four-year block has
        // 1460 days. Adding 1 makes up for the missing day: r = 1459 still gives block 0, r = 1460
        // gives block 1.
        c4 = (r + 1) / 1461;
        if (c4 != 0) {
            d = (r + 1) % 1461;
            leap_block = true;
        } else {
            d = r;
            leap_block = false;
        }
    } else {
        c4 = d / 1461;
        d = d % 1461;
        leap_block = true;
    }
    std::int64_t y;
    if (!leap_block) {
        y = d / 365;
        d = d % 365;
    } else {
        // The first year of this block has 366 days, so d = 365 is still its last day and d = 366
        // becomes day 0 of the next year.
        y = (d - 1) / 365;
        if (y != 0) d = (d - 1) % 365;
    }
    p.day_of_year = static_cast<std::int32_t>(d + 1);
    p.year = static_cast<std::int32_t>(400 * c400 + 100 * c100 + 4 * c4 + y);
    bool done = false;
    // In a leap year the zero-based day 59 is 29 February; later days step back by one so that the
    // common-year table fits them.
    if (y == 0 && leap_block) {
        if (d == 59) {
            p.month = 2;
            p.day = 29;
            done = true;
        } else if (d >= 60) {
            --d;
        }
    }
    if (!done) {
        // From here d counts from 1. For d = 32 the search stops at m = 2, and 32 - 31 gives day
        // 1.
        ++d;
        int m = 1;
        while (m < 12 && days_before_month[m] < d) ++m;
        p.month = m;
        p.day = static_cast<std::int32_t>(d - days_before_month[m - 1]);
    }
    p.hour = static_cast<std::int32_t>(s / 3600);
    p.minute = static_cast<std::int32_t>((s / 60) % 60);
    p.second = static_cast<std::int32_t>(s % 60);
    p.millisecond = static_cast<std::int32_t>((f / 10) / 1000);
    p.microsecond = static_cast<std::int32_t>((f / 10) % 1000);
    // One tick is 100 ns, so this part is a multiple of 100 from 0 to 900.
    p.nanosecond = static_cast<std::int32_t>((f % 10) * 100);
    return p;
}

// Settles the status of a sum or difference: null outranks invalid, and both discard the computed
// ticks and store 0. Callers wrap an operand of the other class so that both arguments have the
// result's type.
template <typename T>
T combine(const T& a, const T& b, std::int64_t ticks)
{
    if (a.status() == time_status::null || b.status() == time_status::null) return T::from_ticks(0, time_status::null);
    if (a.status() == time_status::invalid || b.status() == time_status::invalid)
        return T::from_ticks(0, time_status::invalid);
    return T::from_ticks(ticks);
}

// Works in one pass, so inserted text is not searched again. The code must not be empty, or the
// search would not advance. If the result would exceed count characters, the text stays as it was,
// codes included.
void replace_code(std::wstring& text, const std::wstring& code, const std::wstring& with, int count)
{
    std::wstring out;
    std::size_t pos = 0;
    while (true) {
        const auto hit = text.find(code, pos);
        if (hit == std::wstring::npos) break;
        out.append(text, pos, hit - pos);
        out += with;
        pos = hit + code.size();
    }
    if (pos == 0) return;
    out.append(text, pos, std::wstring::npos);
    if (static_cast<int>(out.size()) <= count) text = std::move(out);
}

// Drops the sign: -5 gives "5", or "005" with three digits.
std::wstring decimal(std::int64_t v, bool three_digits)
{
    wchar_t buf[32];
    std::swprintf(buf, 32, three_digits ? L"%03lld" : L"%lld", static_cast<long long>(v < 0 ? -v : v));
    return buf;
}

// Fills a tm, whose month, weekday and day of year count from 0 while the parts count from 1.
// year_base is the year stored as tm_year 0.
wchar_t* finish_format(wchar_t* buffer, int count, std::wstring text, const high_time_parts& p, int year_base)
{
    struct tm t {};
    t.tm_sec = p.second;
    t.tm_min = p.minute;
    t.tm_hour = p.hour;
    t.tm_mday = p.day;
    t.tm_mon = p.month - 1;
    t.tm_year = p.year - year_base;
    t.tm_wday = p.day_of_week - 1;
    t.tm_yday = p.day_of_year - 1;
    t.tm_isdst = 0;
    // Always the C locale, so the texts do not change with the user's locale.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // A zero result means that the text did not fit or was empty. The buffer contents are
    // unspecified after a failure, so it is turned into an empty string.
    if (wcsftime_l(buffer, static_cast<std::size_t>(count), text.c_str(), &t, c_locale) == 0) buffer[0] = L'\0';
    return buffer;
}

// The buffer holds count characters, the terminator included.
wchar_t* copy_cut(wchar_t* buffer, int count, const wchar_t* text)
{
    // Stops one short of count to leave room for the terminator, so count must be at least 1.
    int i = 0;
    for (; i < count - 1 && text[i]; ++i) buffer[i] = text[i];
    buffer[i] = L'\0';
    return buffer;
}

}  // namespace

// Checks the year and month alone, and leaves ticks untouched on failure. Other parts may exceed
// their usual range and carry upwards: 90 seconds become 1 minute 30, hour 24 starts the next day,
// and 30 February 2023 becomes 2 March.
bool ticks_from_parts(std::int64_t& ticks, std::int32_t year, std::int32_t month, std::int32_t day,
                      std::int32_t hour, std::int32_t minute, std::int32_t second,
                      std::int32_t millisecond, std::int32_t microsecond, std::int32_t nanosecond)
{
    if (year < -29000 || year > 29000 || month < 1 || month > 12) return false;
    // Rounds to the nearest tick, so 950 ns becomes 10 ticks and carries one microsecond. The
    // carries run on unsigned values, so the time parts are expected to be non-negative.
    std::uint32_t t = (static_cast<std::uint32_t>(nanosecond) + 50) / 100;
    std::uint32_t us = static_cast<std::uint32_t>(microsecond) + t / 10;
    t %= 10;
    std::uint32_t ms = static_cast<std::uint32_t>(millisecond) + us / 1000;
    us %= 1000;
    std::uint32_t sec = static_cast<std::uint32_t>(second) + ms / 1000;
    ms %= 1000;
    std::uint32_t min = static_cast<std::uint32_t>(minute) + sec / 60;
    sec %= 60;
    std::uint32_t hr = static_cast<std::uint32_t>(hour) + min / 60;
    min %= 60;
    const std::int64_t extra_days = hr / 24;
    hr %= 24;
    // Whole years at 365 days, plus leap days, plus the days of this year. 2000-01-01 gives 1 +
    // 730000 + 500 - 20 + 5 - 1 = 730485, which is 145731 days after the origin.
    std::int64_t D = static_cast<std::int64_t>(day) + days_before_month[month - 1] + 365LL * year + year / 4 -
                     year / 100 + year / 400 + extra_days;
    // The leap-day terms above already count this year's 29 February, which has not come yet in
    // January and February.
    if (is_leap(year) && month <= 2) --D;
    ticks = ((D - origin_day) * 86400 + hr * 3600LL + min * 60LL + sec) * ticks_per_second +
            (ms * 1000LL + us) * 10 + t;
    return true;
}

high_time_parts parts_from_ticks(std::int64_t ticks)
{
    if (ticks >= 0) return decompose_non_negative(ticks);
    // Before the origin: move forward by whole 400-year cycles (which repeat
    // the calendar exactly), decompose, and move the year back.
    const std::int64_t cycles = (-ticks + ticks_per_400_years - 1) / ticks_per_400_years;
    // For -1 tick one cycle is added, giving the last tick of the year 2000; taking off 400 years
    // yields 1600-12-31. Weekdays hold too, because 146097 is a multiple of 7.
    high_time_parts p = decompose_non_negative(ticks + cycles * ticks_per_400_years);
    p.year -= static_cast<std::int32_t>(400 * cycles);
    return p;
}

// ---- high_time ----

high_time::high_time(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                     std::int32_t minute, std::int32_t second, std::int32_t millisecond,
                     std::int32_t microsecond, std::int32_t nanosecond)
{
    set_date_time(year, month, day, hour, minute, second, millisecond, microsecond, nanosecond);
}

high_time::high_time(const system_time& st)
    : high_time(st.year, st.month, st.day, st.hour, st.minute, st.second, st.milliseconds, 0, 0)
{
}

high_time::high_time(const file_time& ft)
{
    const std::uint64_t raw = (std::uint64_t{ft.high} << 32) | ft.low;
    // Ticks are signed here, so a value with the top bit set cannot be represented.
    if (raw >= 0x8000000000000000ULL) {
        status_ = time_status::invalid;
        return;
    }
    // As through SYSTEMTIME: digits below the millisecond are dropped.
    const auto p = parts_from_ticks(static_cast<std::int64_t>(raw));
    // 30827 is the last year a SYSTEMTIME can hold. Years from 29001 up to it pass this test but
    // are refused by set_date_time, so they end up invalid as well.
    if (p.year > 30827) {
        status_ = time_status::invalid;
        return;
    }
    set_date_time(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond, 0, 0);
}

// A null pointer gives an invalid value. The fields come from localtime_r, so the stored ticks are
// local wall-clock time, not UTC.
high_time::high_time(const std::int64_t* unix_seconds)
{
    struct tm t {};
    const time_t value = unix_seconds ? static_cast<time_t>(*unix_seconds) : 0;
    if (!unix_seconds || !localtime_r(&value, &t)) {
        status_ = time_status::invalid;
        return;
    }
    set_date_time(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0, 0, 0);
}

high_time high_time::from_ticks(std::int64_t ticks, time_status status)
{
    high_time t;
    t.ticks_ = ticks;
    t.status_ = status;
    return t;
}

// Local wall-clock time cut to the millisecond, so the difference of two values taken across a
// daylight-saving change is not the time that really passed.
high_time high_time::now()
{
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm t {};
    const time_t s = ts.tv_sec;
    if (!localtime_r(&s, &t)) return from_ticks(0, time_status::invalid);
    return high_time(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                     static_cast<std::int32_t>(ts.tv_nsec / 1000000), 0, 0);
}

// On failure ticks_ keeps its earlier value while the status turns invalid. As equality compares
// both fields, two invalid values can still be unequal.
bool high_time::set_date_time(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                              std::int32_t minute, std::int32_t second, std::int32_t millisecond,
                              std::int32_t microsecond, std::int32_t nanosecond)
{
    if (ticks_from_parts(ticks_, year, month, day, hour, minute, second, millisecond, microsecond, nanosecond)) {
        status_ = time_status::valid;
        return true;
    }
    status_ = time_status::invalid;
    return false;
}

// Leaves out unchanged unless the value is valid.
bool high_time::get_as_system_time(system_time& out) const
{
    if (status_ != time_status::valid) return false;
    const auto p = parts_from_ticks(ticks_);
    out.year = static_cast<std::uint16_t>(p.year);
    out.month = static_cast<std::uint16_t>(p.month);
    out.day_of_week = static_cast<std::uint16_t>(p.day_of_week - 1);
    out.day = static_cast<std::uint16_t>(p.day);
    out.hour = static_cast<std::uint16_t>(p.hour);
    out.minute = static_cast<std::uint16_t>(p.minute);
    out.second = static_cast<std::uint16_t>(p.second);
    out.milliseconds = static_cast<std::uint16_t>(p.millisecond);
    return true;
}

// Decomposes the ticks anew on each call, so code that needs several fields is better served by
// one parts_from_ticks. The result -1 can also be a real year; status() tells the two apart.
std::int32_t high_time::part(std::int32_t high_time_parts::*member) const
{
    if (status_ != time_status::valid) return -1;
    return parts_from_ticks(ticks_).*member;
}

// The span is wrapped in a high_time just to hand its status to combine; the sum itself is taken
// from the raw ticks.
high_time high_time::operator+(const high_time_span& span) const
{
    return combine(*this, from_ticks(span.ticks(), span.status()), ticks_ + span.ticks());
}

high_time high_time::operator-(const high_time_span& span) const
{
    return combine(*this, from_ticks(span.ticks(), span.status()), ticks_ - span.ticks());
}

high_time_span high_time::difference(const high_time& other) const
{
    return combine(high_time_span::from_ticks(ticks_, status_), high_time_span::from_ticks(other.ticks_, other.status_),
                   ticks_ - other.ticks_);
}

high_time_span high_time::operator-(const high_time& other) const { return difference(other); }

wchar_t* high_time::format(wchar_t* buffer, int count, const wchar_t* format_text) const
{
    if (!buffer || status_ == time_status::null || count <= 0) return nullptr;
    if (status_ == time_status::invalid) {
        return copy_cut(buffer, count, L"Invalid datetime");
    }
    std::wstring text(format_text ? format_text : L"");
    if (static_cast<int>(text.size()) > count) text.resize(static_cast<std::size_t>(count));
    const auto p = parts_from_ticks(ticks_);
    // These codes are replaced first because wcsftime has its own meanings for %u and %n, a
    // weekday number and a newline. With 7 ms, %s becomes 007 and %#s becomes 7.
    replace_code(text, L"%s", decimal(p.millisecond, true), count);
    replace_code(text, L"%#s", decimal(p.millisecond, false), count);
    replace_code(text, L"%u", decimal(p.microsecond, true), count);
    replace_code(text, L"%#u", decimal(p.microsecond, false), count);
    replace_code(text, L"%n", decimal(p.nanosecond, true), count);
    replace_code(text, L"%#n", decimal(p.nanosecond, false), count);
    return finish_format(buffer, count, std::move(text), p, 1900);
}

std::wstring high_time::format(const wchar_t* format_text) const
{
    std::vector<wchar_t> buffer(512, L'\0');
    // Leaves room for 510 characters and the terminator. Longer output comes back as an empty
    // string, through the zero result in finish_format.
    const wchar_t* r = format(buffer.data(), 511, format_text);
    return r ? std::wstring(r) : std::wstring();
}

// ---- high_time_span ----

high_time_span::high_time_span(std::int32_t days, std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
                               std::int32_t milliseconds, std::int32_t microseconds, std::int32_t nanoseconds)
{
    // Rounds halves away from zero on both sides: 250 ns gives 3 ticks and -250 ns gives -3.
    const std::int64_t t = nanoseconds >= 0 ? (nanoseconds + 50LL) / 100 : (nanoseconds - 50LL) / 100;
    // The sub-day part carried into whole days, seconds summed in 32 bits as
    // the callers expect.
    std::int32_t us = microseconds;
    // Truncating division keeps the sign in both quotient and remainder, so -90 seconds carry as
    // -1 minute and -30 seconds, and the total is unchanged.
    std::int32_t ms = milliseconds + us / 1000;
    us %= 1000;
    std::int32_t s = seconds + ms / 1000;
    ms %= 1000;
    std::int32_t m = minutes + s / 60;
    s %= 60;
    std::int32_t h = hours + m / 60;
    m %= 60;
    const std::int64_t d = static_cast<std::int64_t>(days) + h / 24;
    h %= 24;
    const std::int32_t day_seconds = s + 60 * m + 3600 * h;
    ticks_ = d * ticks_per_day + static_cast<std::int64_t>(day_seconds) * ticks_per_second + ms * 10000LL +
             us * 10LL + t;
}

high_time_span high_time_span::from_ticks(std::int64_t ticks, time_status status)
{
    high_time_span s;
    s.ticks_ = ticks;
    s.status_ = status;
    return s;
}

// Hours left after whole days: 90061 seconds leave 3661, which gives 1. The minutes and seconds
// below work the same way and give 1 and 1.
std::int64_t high_time_span::get_hours() const
{
    const std::int64_t S = ticks_ / ticks_per_second;
    return (S - (S / 86400) * 86400) / 3600;
}
std::int64_t high_time_span::get_minutes() const
{
    const std::int64_t S = ticks_ / ticks_per_second;
    return (S - (S / 3600) * 3600) / 60;
}
std::int64_t high_time_span::get_seconds() const
{
    const std::int64_t S = ticks_ / ticks_per_second;
    return S - (S / 60) * 60;
}

high_time_span high_time_span::operator+(const high_time_span& o) const { return combine(*this, o, ticks_ + o.ticks_); }
high_time_span high_time_span::operator-(const high_time_span& o) const { return combine(*this, o, ticks_ - o.ticks_); }

wchar_t* high_time_span::format(wchar_t* buffer, int count, const wchar_t* format_text) const
{
    if (!buffer || status_ == time_status::null || count <= 0) return nullptr;
    if (status_ == time_status::invalid) {
        return copy_cut(buffer, count, L"Invalid datetime");
    }
    std::wstring text(format_text ? format_text : L"");
    if (static_cast<int>(text.size()) > count) text.resize(static_cast<std::size_t>(count));
    // The day count goes in before wcsftime could read %D as a date. A span of 1 day and
    // 02:03:04.005 with "%D %H:%M:%S.%s" gives "1 02:03:04.005".
    replace_code(text, L"%D", decimal(get_days(), false), count);
    replace_code(text, L"%#D", decimal(get_days(), false), count);
    replace_code(text, L"%s", decimal(get_milliseconds(), true), count);
    replace_code(text, L"%#s", decimal(get_milliseconds(), false), count);
    replace_code(text, L"%u", decimal(get_microseconds(), true), count);
    replace_code(text, L"%#u", decimal(get_microseconds(), false), count);
    replace_code(text, L"%n", decimal(get_nanoseconds(), true), count);
    replace_code(text, L"%#n", decimal(get_nanoseconds(), false), count);
    // A backwards span shows its length, as its numbers do.
    const auto p = parts_from_ticks(ticks_ < 0 ? -ticks_ : ticks_);
    // A span is decomposed as if it were a date after the origin, so base 1601 gives tm_year 0 for
    // a short one. Hours, minutes and seconds come out as they are, while the day of the month
    // starts at 1.
    return finish_format(buffer, count, std::move(text), p, 1601);
}

std::wstring high_time_span::format(const wchar_t* format_text) const
{
    std::vector<wchar_t> buffer(512, L'\0');
    const wchar_t* r = format(buffer.data(), 511, format_text);
    return r ? std::wstring(r) : std::wstring();
}
