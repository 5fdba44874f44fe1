// Sunrise and sunset against an independent implementation: Debian's
// python3-astral (1.x API), run as a second process for a few places and
// dates, polar day and night included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "configurator/tree/sun_times.h"

namespace fs = std::filesystem;

namespace {

// One place and date to compare. Longitude counts positive to the east, and time_zone is whole
// hours ahead of UTC without summer time: Berlin has 1 in June as well as in December.
struct place_day {
    const char* name;
    double latitude, longitude;
    int time_zone;
    int year, month, day;
};

// Places whose events fall inside the local day of the zone given.
constexpr place_day cases[] = {
    {"Berlin midsummer", 52.52, 13.40, 1, 2024, 6, 21},
    {"Berlin midwinter", 52.52, 13.40, 1, 2024, 12, 21},
    {"Berlin February", 52.52, 13.40, 1, 2025, 2, 14},
    {"Quito equinox", -0.18, -78.47, -5, 2024, 3, 20},
    {"Sydney January", -33.87, 151.21, 10, 2025, 1, 10},
    {"Reykjavik autumn", 64.15, -21.94, 0, 2024, 10, 1},
    {"Tromso polar day", 69.65, 18.96, 1, 2024, 6, 21},
    {"Tromso polar night", 69.65, 18.96, 1, 2024, 12, 21},
    {"Longyearbyen polar day", 78.22, 15.65, 1, 2024, 5, 1},
};

// Prints one line per input line: sunrise and sunset as minutes after local midnight, or "none"
// when astral has no event. The remainder by 1440 brings a time back into the local day: 20:00 UTC
// in zone 10 is 1200 + 600 = 1800, which becomes 360, or 6:00.
const char* script = R"(import sys, datetime
from astral import Astral, AstralError
a = Astral()
for line in sys.stdin:
    lat, lon, tz, y, m, d = line.split()
    date = datetime.date(int(y), int(m), int(d))
    out = []
    for f in (a.sunrise_utc, a.sunset_utc):
        try:
            t = f(date, float(lat), float(lon))
            out.append(str(((t.hour * 60 + t.minute + t.second / 60.0) + 60 * int(tz)) % 1440))
        except AstralError:
            out.append('none')
    print(' '.join(out))
)";

// Minutes since midnight with seconds as a fraction, the same unit the script prints. The date in
// t is ignored.
double minutes(const high_time& t) { return t.get_hour() * 60 + t.get_minute() + t.get_second() / 60.0; }

}  // namespace

TEST(SunTimes, AgreeWithAstralIncludingPolarDayAndNight)
{
    const fs::path dir = fs::temp_directory_path() / ("sun_times_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "sun.py") << script;
    {
        // The stream lives in its own block so that it is flushed and closed before Python reads
        // the file.
        std::ofstream in(dir / "cases.txt");
        for (const place_day& c : cases)
            in << c.latitude << ' ' << c.longitude << ' ' << c.time_zone << ' ' << c.year << ' ' << c.month << ' ' << c.day << '\n';
    }
    // The peer must be there: python3 with astral (package python3-astral).
    const std::string command = "/usr/bin/python3 " + (dir / "sun.py").string() + " < " + (dir / "cases.txt").string() +
                                " > " + (dir / "out.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3-astral is needed";
    // The script answers in the order of the input, so each pass of the loop takes the next pair
    // of words for its case.
    std::ifstream out(dir / "out.txt");
    int polar = 0;
    for (const place_day& c : cases) {
        std::string rise_text, set_text;
        ASSERT_TRUE(out >> rise_text >> set_text) << c.name;
        // The date goes in through rise, which is overwritten with the result, while set is output
        // only. A later calculation therefore needs a fresh high_time.
        high_time rise(c.year, c.month, c.day), set;
        // No day has a length of -1, so finding it unchanged after a refusal shows that nothing
        // was written.
        double length = -1;
        const bool ok = sun_times::compute_sunrise_sunset(rise, set, length, c.time_zone, c.latitude, c.longitude);
        if (rise_text == "none" || set_text == "none") {
            ++polar;
            EXPECT_FALSE(ok) << c.name << ": no sunrise or sunset that day";
            EXPECT_EQ(length, -1) << "nothing stored";
            high_time only(c.year, c.month, c.day);
            EXPECT_FALSE(sun_times::compute_sunrise(only, c.time_zone, c.latitude, c.longitude));
            continue;
        }
        ASSERT_TRUE(ok) << c.name;
        // Two implementations of the same equations: within two minutes.
        EXPECT_NEAR(minutes(rise), std::stod(rise_text), 2.0) << c.name << " sunrise";
        EXPECT_NEAR(minutes(set), std::stod(set_text), 2.0) << c.name << " sunset";
        // The result is a time of day without the date asked for: its year is 1601, whatever year
        // went in.
        EXPECT_EQ(rise.get_year(), 1601);
        // The length is in minutes, like the difference it is compared with.
        EXPECT_NEAR(length, minutes(set) - minutes(rise), 1.0) << c.name;
        high_time alone(c.year, c.month, c.day);
        ASSERT_TRUE(sun_times::compute_sunset(alone, c.time_zone, c.latitude, c.longitude));
        // Compared exactly: sunset calculated alone has to match the one from the combined call.
        EXPECT_EQ(minutes(alone), minutes(set));
    }
    // The count follows the table above, so a new polar case there changes this number.
    EXPECT_EQ(polar, 3) << "the three polar cases had no events in astral either";
    fs::remove_all(dir);
}

TEST(SunTimes, EquatorEquinoxAndTruncatedSeconds)
{
    high_time rise(2024, 3, 20), set;
    double length = 0;
    ASSERT_TRUE(sun_times::compute_sunrise_sunset(rise, set, length, 0, 0, 0));
    // At the equator the day is some seven minutes longer than 12 hours, since sunrise and sunset
    // count the sun's upper edge and the bending of light at the horizon.
    EXPECT_NEAR(length, 12 * 60 + 7, 2);
    const high_time noon = sun_times::time_of_day(0.5);
    EXPECT_EQ(noon.get_hour(), 12);
    EXPECT_EQ(noon.get_second(), 0);
    // 0.99999 of a day is 86399.136 seconds. The fraction is dropped, which gives 23:59:59 and not
    // the next midnight.
    const high_time late = sun_times::time_of_day(0.99999);
    EXPECT_EQ(late.get_hour(), 23);
    EXPECT_EQ(late.get_minute(), 59);
    EXPECT_EQ(late.get_second(), 59);
    // A zone far from the longitude pushes sunset past midnight: no result.
    high_time far(2024, 6, 21), far_set;
    // Sunset there is near 19:30 UTC. Twelve hours more is 31:30, outside the local day, so the
    // call refuses.
    EXPECT_FALSE(sun_times::compute_sunrise_sunset(far, far_set, length, 12, 52.5, 13.4));
}
