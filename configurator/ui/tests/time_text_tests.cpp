/*
 * Checks the calendar and text code against fixed values and against python3's datetime. Ticks are
 * units of 100 nanoseconds counted from 1601-01-01, and the tests go both ways between them and
 * calendar fields. The cases sit on the edges: leap days, rounding that carries into the next
 * year, null and invalid times, buffers that are too small and texts with embedded zero
 * characters. The comparison with Python fails outright, rather than being skipped, when python3
 * can't be run.
 */
#include "configurator/ui/high_time.h"
#include "configurator/ui/text_conversions.h"

#include "common/text/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace {

// Runs python3 (the reference peer) and returns its standard output.
std::string run_python(const std::string& program)
{
    // The program stands between single quotes for the shell, so it must contain none itself;
    // double quotes and line breaks pass through.
    const std::string command = "python3 -c '" + program + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int rc = ::pclose(pipe);
    // A missing python3 also ends here, as the shell then exits with a nonzero code; callers see
    // only the empty string.
    if (rc != 0) return {};
    return out;
}

std::int64_t leap_ticks() { return high_time(2024, 2, 29, 12, 34, 56, 789, 123, 456).ticks(); }

}  // namespace

TEST(HighTime, KnownInstants)
{
    EXPECT_EQ(high_time(1601, 1, 1).ticks(), 0);
    // Days of the week count from Sunday as 1, so this Monday is 2.
    EXPECT_EQ(high_time(1601, 1, 1).get_day_of_week(), 2);
    EXPECT_EQ(high_time(1970, 1, 1).ticks(), unix_epoch_ticks);
    // A day outside its month rolls over instead of failing: 29 February 2023 is 1 March, and day
    // 0 of March is the last of February.
    EXPECT_EQ(high_time(2023, 2, 29).ticks(), high_time(2023, 3, 1).ticks());
    EXPECT_EQ(high_time(2024, 3, 0).ticks(), high_time(2024, 2, 29).ticks());
    // Nanoseconds are rounded to whole ticks with halves going up: 449 gives 4 ticks, 450 gives 5.
    EXPECT_EQ(high_time(2024, 1, 1, 0, 0, 0, 0, 0, 449).get_nanosecond(), 400);
    EXPECT_EQ(high_time(2024, 1, 1, 0, 0, 0, 0, 0, 450).get_nanosecond(), 500);
    // 950 nanoseconds round up to a full microsecond, and the carry runs through every field into
    // the next year.
    const high_time late(2024, 12, 31, 23, 59, 59, 999, 999, 950);
    EXPECT_EQ(late.get_year(), 2025);
    EXPECT_EQ(late.get_hour(), 0);
    EXPECT_EQ(late.get_nanosecond(), 0);
    const high_time leap(2024, 2, 29, 12, 34, 56, 789, 123, 456);
    EXPECT_EQ(leap.get_month(), 2);
    EXPECT_EQ(leap.get_day(), 29);
    EXPECT_EQ(leap.get_nanosecond(), 500);
    EXPECT_EQ(leap.get_microsecond(), 123);
    EXPECT_EQ(leap.get_day_of_year(), 60);
    EXPECT_EQ(leap.get_day_of_week(), 5);

    // Unlike days, a month outside 1 to 12 is refused, and so is a year that is too large.
    for (const high_time& bad : {high_time(29001, 1, 1), high_time(2000, 13, 1), high_time(2000, 0, 1)}) {
        EXPECT_EQ(bad.status(), time_status::invalid);
        EXPECT_EQ(bad.get_year(), -1);
        EXPECT_EQ(bad.format(L"%Y"), L"Invalid datetime");
    }
    high_time t;
    EXPECT_FALSE(t.set_date_time(2000, 13, 1, 0, 0, 0, 0, 0, 0));
    system_time st;
    EXPECT_FALSE(t.get_as_system_time(st));
    ASSERT_TRUE(leap.get_as_system_time(st));
    // system_time counts from Sunday as 0, so Thursday is 4 here but 5 in get_day_of_week.
    EXPECT_EQ(st.day_of_week, 4);
    EXPECT_EQ(st.milliseconds, 789);
}

TEST(HighTime, DecompositionMatchesPythonDatetime)
{
    std::mt19937_64 rng(1234);
    // The last value is 146000 days, 97 short of the 400-year cycle of 146097, so it falls on
    // 2000-09-26.
    std::vector<std::int64_t> ticks{0, 1, 9999999, unix_epoch_ticks, 864000000000LL * 365 * 400};
    // The fixed seed gives the same ticks on each run. The modulus keeps them within the year
    // 9999, the last one Python's datetime can hold.
    for (int i = 0; i < 400; ++i) ticks.push_back(static_cast<std::int64_t>(rng() % 2650467743999999999ULL));
    std::ostringstream program;
    program << "import datetime\nb=datetime.datetime(1601,1,1)\nfor t in [";
    for (auto t : ticks) program << t << ",";
    // Python counts in microseconds, so the last tick digit is dropped here; isoweekday()%7+1
    // turns Monday 1 into 2 and Sunday 7 into 1.
    program << "]:\n d=b+datetime.timedelta(microseconds=t//10)\n"
               " print(d.year,d.month,d.day,d.hour,d.minute,d.second,d.microsecond,d.timetuple().tm_yday,d.isoweekday()%7+1)\n";
    const std::string out = run_python(program.str());
    ASSERT_FALSE(out.empty()) << "python3 is needed as the reference for the calendar";
    std::istringstream in(out);
    for (auto t : ticks) {
        int y, mo, d, h, mi, s, us, yd, wd;
        ASSERT_TRUE(in >> y >> mo >> d >> h >> mi >> s >> us >> yd >> wd);
        const auto p = parts_from_ticks(t);
        EXPECT_EQ(std::vector<int>({p.year, p.month, p.day, p.hour, p.minute, p.second,
                                    p.millisecond * 1000 + p.microsecond, p.day_of_year, p.day_of_week}),
                  std::vector<int>({y, mo, d, h, mi, s, us, yd, wd}))
            << t;
        // The way back must return the exact tick, which also covers the 100-nanosecond digit that
        // Python can't check.
        std::int64_t back = 0;
        ASSERT_TRUE(ticks_from_parts(back, p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond,
                                     p.microsecond, p.nanosecond));
        EXPECT_EQ(back, t);
    }
}

TEST(HighTime, ArithmeticStatusAndUnixTime)
{
    const high_time a(2024, 1, 1);
    const high_time invalid(2000, 13, 1);
    const high_time null;
    EXPECT_EQ((a + high_time_span(1, 0, 0, 0)).get_day(), 2);
    // Null wins over invalid when the two meet in a subtraction.
    EXPECT_EQ((null - invalid).status(), time_status::null);
    EXPECT_EQ((invalid + high_time_span()).status(), time_status::invalid);
    EXPECT_EQ((a - high_time(2023, 12, 31)).get_total_hours(), 24);

    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    const std::int64_t seconds = 1700000000;  // 2023-11-14 22:13:20 UTC
    // Berlin is one hour ahead of UTC in November, so 22:13 becomes 23:13. This relies on the TZ
    // setting above, which holds for the whole process.
    const high_time local(&seconds);
    EXPECT_EQ(local.get_hour(), 23);
    EXPECT_EQ(local.get_minute(), 13);
    // The low 32 bits come first, then the high ones. The time made from them keeps milliseconds
    // only, so the 123 microseconds are gone.
    const file_time ft{static_cast<std::uint32_t>(leap_ticks()), static_cast<std::uint32_t>(leap_ticks() >> 32)};
    const high_time from_ft(ft);
    EXPECT_EQ(from_ft.get_microsecond(), 0);
    EXPECT_EQ(from_ft.get_millisecond(), 789);
}

TEST(HighTime, FormatsAndSpans)
{
    const high_time t(2024, 5, 6, 12, 34, 56, 7);
    EXPECT_EQ(t.format(L"%H:%M:%S.%s"), L"12:34:56.007");
    EXPECT_EQ(t.format(L"%H:%M:%S.%#s"), L"12:34:56.7");
    EXPECT_EQ(t.format(L"%Y-%m-%d %A"), L"2024-05-06 Monday");
    wchar_t small[6];
    EXPECT_EQ(high_time().format(small, 6, L"%H"), nullptr);
    EXPECT_STREQ(t.format(small, 6, L"%H:%M:%S"), L"");  // does not fit: empty
    // The text for an invalid time is cut to fit, five characters and the terminator, whereas a
    // formatted time that is too long gives an empty string.
    EXPECT_STREQ(high_time(2000, 13, 1).format(small, 6, L"%H"), L"Inval");

    const high_time_span back(0, 0, 0, -90);
    // Both parts carry the sign, as -90 seconds split into -1 minute and -30 seconds.
    EXPECT_EQ(back.get_minutes(), -1);
    EXPECT_EQ(back.get_seconds(), -30);
    EXPECT_EQ(back.format(L"%#D"), L"0");
    EXPECT_EQ(high_time_span(0, 36, 0, 0).format(L"%D %H"), L"1 12");
    // Spans round halves away from zero, so 250 and -250 mirror each other.
    EXPECT_EQ(high_time_span(0, 0, 0, 0, 0, 0, 250).get_total_nanoseconds(), 300);
    EXPECT_EQ(high_time_span(0, 0, 0, 0, 0, 0, -250).get_total_nanoseconds(), -300);
}

TEST(TextConversions, KnownTexts)
{
    // The literal is split because the "e" would otherwise be read as one more hex digit of \x9F.
    EXPECT_EQ(wstring_to_utf8(std::wstring(L"Größe")), "Gr\xC3\xB6\xC3\x9F" "e");
    EXPECT_EQ(wstring_to_escaped_ascii(L"Größe"), "Gr\\u00F6\\u00DFe");
    EXPECT_EQ(wstring_to_escaped_ascii(L"\U0001F600\"\\"), "\\uD83D\\uDE00\"\\");
    EXPECT_EQ(wide_text_to_utf8(nullptr), "");
    EXPECT_EQ(wide_text_to_utf8(L"a\0b"), "a");
    // The explicit count keeps the zero byte; utf8_to_wstring stops at it, while the span version
    // carries it over.
    const std::string with_nul("a\0b", 3);
    EXPECT_EQ(utf8_to_wstring(with_nul), L"a");
    EXPECT_EQ(utf8_span_to_wstring(with_nul.data(), 3), std::wstring(L"a\0b", 3));
    EXPECT_EQ(utf8_span_to_wstring("x", 1), L"x");
    EXPECT_EQ(utf8_span_to_wstring("x", 0), L"");
    EXPECT_EQ(wstring_to_escaped_ascii(L""), "");
}
