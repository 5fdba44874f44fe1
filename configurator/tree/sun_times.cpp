/*
 * Computes local sunrise and sunset from a date, a position and a time zone in whole hours.
 * solar_noon_and_hour_angle() evaluates the sun's position once, for local noon, and the compute
 * functions place the two events symmetrically around solar noon. Times travel as fractions of the
 * local day until time_of_day() converts them.
 */
#include "configurator/tree/sun_times.h"

#include <cmath>
#include <numbers>

namespace sun_times {

namespace {

double rad(double degrees) { return degrees * std::numbers::pi / 180; }
double deg(double radians) { return radians * 180 / std::numbers::pi; }

bool inside_day(double fraction) { return fraction > 0 && fraction < 1; }

}  // namespace

void solar_noon_and_hour_angle(const high_time& date, int32_t time_zone, double latitude, double longitude,
                               double& hour_angle, double& solar_noon)
{
    int y = date.get_year(), m = date.get_month();
    const int d = date.get_day();
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    // The Julian day at midnight; the integer divisions and casts are part of the formula.
    // 2000-01-01 becomes year 1999, month 13: 4 + 2452653 + 1 + 428 - 19 + 2 - 1524.5 = 2451544.5.
    const double jd = y / 400 + static_cast<int>((y + 4716) * 365.25) + d + static_cast<int>(30.6001 * (m + 1)) -
                      y / 100 + 2 - 1524.5;
    // Julian centuries since noon of 2000-01-01, moved to local noon; that date in zone 0 gives t
    // = 0.
    const double t = (jd + 0.5 - time_zone / 24.0 - 2451545) / 36525;
    const double omega = 125.04 - 1934.136 * t;
    const double e0 = 23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - 0.001813 * t))) / 60) / 60;
    const double e = e0 + 0.00256 * std::cos(rad(omega));
    const double yy = std::pow(std::tan(rad(e / 2)), 2);
    const double ms = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    double l0 = 280.46646 + t * (36000.76983 + 0.0003032 * t);
    l0 -= static_cast<int>(l0 / 360) * 360;
    const double ceq = std::sin(rad(ms)) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                       std::sin(rad(2 * ms)) * (0.019993 - 0.000101 * t) + 0.000289 * std::sin(rad(3 * ms));
    const double lambda = l0 + ceq - 0.00569 - 0.00478 * std::sin(rad(omega));
    const double delta = deg(std::asin(std::sin(rad(e)) * std::sin(rad(lambda))));
    // The constant is the zenith of 90.833 degrees in radians. Where the sun does not cross it,
    // the argument leaves -1 to 1 and acos gives NaN.
    hour_angle = deg(std::acos(std::cos(1.5853349194640092) / (std::cos(rad(latitude)) * std::cos(rad(delta))) -
                               std::tan(rad(latitude)) * std::tan(rad(delta))));
    const double ecc = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double eot = 4 * deg(yy * std::sin(2 * rad(l0)) - 2 * ecc * std::sin(rad(ms)) +
                               4 * ecc * yy * std::sin(rad(ms)) * std::cos(2 * rad(l0)) -
                               0.5 * yy * yy * std::sin(4 * rad(l0)) - 1.25 * ecc * ecc * std::sin(2 * rad(ms)));
    // The earth turns one degree in 4 minutes. At longitude 15 in zone 1 the two shifts of 60
    // minutes cancel, leaving 720 minus the equation of time.
    solar_noon = (720 - 4 * longitude - eot + 60.0 * time_zone) / 1440;
}

high_time time_of_day(double fraction)
{
    const int seconds = static_cast<int>(fraction * 86400);
    high_time t;
    t.set_date_time(1601, 1, 1, seconds / 3600, (seconds % 3600) / 60, seconds % 60, 0, 0, 0);
    return t;
}

bool compute_sunrise_sunset(high_time& sunrise, high_time& sunset, double& day_length, int32_t time_zone,
                            double latitude, double longitude)
{
    double ha = 0, noon = 0;
    solar_noon_and_hour_angle(sunrise, time_zone, latitude, longitude, ha, noon);
    // NaN on polar day or night fails both comparisons.
    const double rise = (1440 * noon - 4 * ha) / 1440;
    // sunrise is also the input date, so nothing is stored until both events have passed.
    if (!inside_day(rise)) return false;
    const double set = (1440 * noon + 4 * ha) / 1440;
    if (!inside_day(set)) return false;
    sunrise = time_of_day(rise);
    sunset = time_of_day(set);
    // Twice the hour angle at 4 minutes per degree: 90 degrees gives 720 minutes.
    day_length = 8 * ha;
    return true;
}

bool compute_sunrise(high_time& time, int32_t time_zone, double latitude, double longitude)
{
    double ha = 0, noon = 0;
    solar_noon_and_hour_angle(time, time_zone, latitude, longitude, ha, noon);
    const double rise = (1440 * noon - 4 * ha) / 1440;
    if (!inside_day(rise)) return false;
    // Overwrites the date passed in, so the caller must set it again before another call.
    time = time_of_day(rise);
    return true;
}

bool compute_sunset(high_time& time, int32_t time_zone, double latitude, double longitude)
{
    double ha = 0, noon = 0;
    solar_noon_and_hour_angle(time, time_zone, latitude, longitude, ha, noon);
    const double set = (1440 * noon + 4 * ha) / 1440;
    // Only sunset is tested, so this can succeed where compute_sunrise_sunset() fails because of
    // sunrise.
    if (!inside_day(set)) return false;
    time = time_of_day(set);
    return true;
}

}  // namespace sun_times
