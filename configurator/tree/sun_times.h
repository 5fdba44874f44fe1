#pragma once
// Local times of sunrise and sunset for a date and a place, with the solar
// position equations of the NOAA solar calculator (zenith 90.833 degrees:
// refraction and the sun's radius included). Times of day come back as
// high_time values on 1601-01-01 carrying the hour, minute and second.

#include <cstdint>

#include "configurator/ui/high_time.h"

namespace sun_times {

// The hour angle of sunrise in degrees (NaN on a day of polar day or night)
// and the solar noon as a fraction of the local day.
void solar_noon_and_hour_angle(const high_time& date, int32_t time_zone, double latitude, double longitude,
                               double& hour_angle, double& solar_noon);
// Both times and the day length in minutes; false, with nothing stored,
// when either time does not fall strictly inside the day (the date is
// sunrise's date).
bool compute_sunrise_sunset(high_time& sunrise, high_time& sunset, double& day_length, int32_t time_zone,
                            double latitude, double longitude);
bool compute_sunrise(high_time& time, int32_t time_zone, double latitude, double longitude);
bool compute_sunset(high_time& time, int32_t time_zone, double latitude, double longitude);

// A fraction of the day as a time of day (seconds truncated).
high_time time_of_day(double fraction);

}  // namespace sun_times
