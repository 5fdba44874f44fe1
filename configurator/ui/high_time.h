/*
 * Holds a point in time or a length of time as one 64-bit tick count with a status, and derives
 * the calendar fields from it when asked. A high_time is built from fields, a system structure,
 * Unix seconds or raw ticks; subtracting two of them gives a high_time_span, which can be added to
 * or taken from a high_time. No time zone is stored, so a caller has to keep local and UTC values
 * apart.
 */
#pragma once
// The calendar instant of the program with a resolution of 100 ns (ticks
// since 1601-01-01 of the proleptic Gregorian calendar, the FILETIME origin)
// and the matching signed span. Both carry a status (valid, invalid, null)
// that travels through arithmetic.

#include <cstdint>
#include <string>

// Month, day, day_of_year and day_of_week count from 1 once filled. The fractions are separate
// groups of three digits: 0.1234567 s is 123, 456 and 700.
struct high_time_parts {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int32_t millisecond = 0, microsecond = 0, nanosecond = 0;
    std::int32_t day_of_year = 0, day_of_week = 0;  // 1 = Sunday .. 7 = Saturday
};

// The Windows SYSTEMTIME layout (day_of_week 0 = Sunday).
struct system_time {
    std::uint16_t year = 0, month = 0, day_of_week = 0, day = 0;
    std::uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// The Windows FILETIME: 100-ns ticks since 1601, in two 32-bit halves.
struct file_time {
    std::uint32_t low = 0, high = 0;
};

// In sums and differences null outranks invalid, and invalid outranks valid.
enum class time_status : std::int32_t { valid = 0, invalid = 1, null = 2 };

inline constexpr std::int64_t ticks_per_second = 10000000;
inline constexpr std::int64_t ticks_per_day = 864000000000;
// The 134774 days from 1601-01-01 to 1970-01-01, times ticks_per_day.
inline constexpr std::int64_t unix_epoch_ticks = 116444736000000000;

class high_time_span;

class high_time {
public:
    // A value that was never set.
    high_time() = default;
    // Oversized time parts carry into the larger ones. A year or month out of range raises no
    // error but leaves the value invalid, so check status() afterwards.
    high_time(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
              std::int32_t minute = 0, std::int32_t second = 0, std::int32_t millisecond = 0,
              std::int32_t microsecond = 0, std::int32_t nanosecond = 0);
    explicit high_time(const system_time& st);
    explicit high_time(const file_time& ft);
    explicit high_time(const std::int64_t* unix_seconds);
    // Stores both arguments unchecked and keeps the full 100-ns resolution, unlike construction
    // from a file_time.
    static high_time from_ticks(std::int64_t ticks, time_status status = time_status::valid);

    static high_time now();

    bool set_date_time(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                       std::int32_t minute, std::int32_t second, std::int32_t millisecond,
                       std::int32_t microsecond, std::int32_t nanosecond);
    bool get_as_system_time(system_time& out) const;

    // Like the getters below, returns -1 unless the status is valid.
    std::int32_t get_year() const { return part(&high_time_parts::year); }
    std::int32_t get_month() const { return part(&high_time_parts::month); }
    std::int32_t get_day() const { return part(&high_time_parts::day); }
    std::int32_t get_hour() const { return part(&high_time_parts::hour); }
    std::int32_t get_minute() const { return part(&high_time_parts::minute); }
    std::int32_t get_second() const { return part(&high_time_parts::second); }
    std::int32_t get_millisecond() const { return part(&high_time_parts::millisecond); }
    std::int32_t get_microsecond() const { return part(&high_time_parts::microsecond); }
    std::int32_t get_nanosecond() const { return part(&high_time_parts::nanosecond); }
    std::int32_t get_day_of_year() const { return part(&high_time_parts::day_of_year); }
    std::int32_t get_day_of_week() const { return part(&high_time_parts::day_of_week); }

    high_time operator+(const high_time_span& span) const;
    high_time operator-(const high_time_span& span) const;
    high_time_span operator-(const high_time& other) const;
    // The same result as operator-: negative when other is the later one.
    high_time_span difference(const high_time& other) const;

    // Writes at most count characters plus the terminator; null for a null
    // value, a null buffer or no room; "Invalid datetime" for an invalid one.
    wchar_t* format(wchar_t* buffer, int count, const wchar_t* format_text) const;
    std::wstring format(const wchar_t* format_text) const;

    time_status status() const { return status_; }
    // Returned as stored whatever the status, so test status() first.
    std::int64_t ticks() const { return ticks_; }
    // Compares status and ticks, so a null value differs from a valid one at tick 0.
    friend bool operator==(const high_time&, const high_time&) = default;

private:
    std::int32_t part(std::int32_t high_time_parts::*member) const;

    time_status status_ = time_status::null;
    std::int64_t ticks_ = 0;
};

// A signed length. The parts of a negative span are negative or zero, while format shows them
// without a sign.
class high_time_span {
public:
    high_time_span() = default;
    high_time_span(std::int32_t days, std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
                   std::int32_t milliseconds = 0, std::int32_t microseconds = 0,
                   std::int32_t nanoseconds = 0);
    static high_time_span from_ticks(std::int64_t ticks, time_status status = time_status::valid);

    // The totals truncate toward zero, so -36 hours count as -1 day.
    std::int64_t get_total_days() const { return ticks_ / ticks_per_day; }
    std::int64_t get_total_hours() const { return ticks_ / 36000000000; }
    std::int64_t get_total_minutes() const { return ticks_ / 600000000; }
    std::int64_t get_total_seconds() const { return ticks_ / ticks_per_second; }
    std::int64_t get_total_milliseconds() const { return ticks_ / 10000; }
    std::int64_t get_total_microseconds() const { return ticks_ / 10; }
    // Leaves the 64-bit range for spans beyond about 292 years.
    std::int64_t get_total_nanoseconds() const { return ticks_ * 100; }
    std::int64_t get_days() const { return get_total_days(); }
    std::int64_t get_hours() const;
    std::int64_t get_minutes() const;
    std::int64_t get_seconds() const;
    // For 12345678 ticks this and the next two getters give 234, 567 and 800; the leading 1 is the
    // whole second.
    std::int64_t get_milliseconds() const { return (ticks_ % ticks_per_second) / 10000; }
    std::int64_t get_microseconds() const { return (ticks_ % 10000) / 10; }
    std::int64_t get_nanoseconds() const { return (ticks_ % 10) * 100; }

    high_time_span operator+(const high_time_span& other) const;
    high_time_span operator-(const high_time_span& other) const;

    wchar_t* format(wchar_t* buffer, int count, const wchar_t* format_text) const;
    std::wstring format(const wchar_t* format_text) const;

    time_status status() const { return status_; }
    std::int64_t ticks() const { return ticks_; }
    friend bool operator==(const high_time_span&, const high_time_span&) = default;

private:
    // Unlike a high_time, a default span is valid and has length zero.
    time_status status_ = time_status::valid;
    std::int64_t ticks_ = 0;
};

// Ticks from parts (false: year outside -29000..29000 or month outside 1..12)
// and parts from ticks.
bool ticks_from_parts(std::int64_t& ticks, std::int32_t year, std::int32_t month, std::int32_t day,
                      std::int32_t hour, std::int32_t minute, std::int32_t second,
                      std::int32_t millisecond, std::int32_t microsecond, std::int32_t nanosecond);
// Accepts negative ticks, which are times before 1601.
high_time_parts parts_from_ticks(std::int64_t ticks);
