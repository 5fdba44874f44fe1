#!/usr/bin/python3
"""Sunrise and sunset by the astral library (Debian package python3-astral),
the reference the clocks' sun tables are checked against.

    astral_sun_table.py YEAR LATITUDE LONGITUDE UTC_OFFSET_HOURS

Prints one line per month for day 21, "M rise_h rise_m set_h set_m" in the
standard time of the offset or "M -" when the sun does not both rise and set,
then one line "polar M D ..." with the boundary days of the year's polar runs
(the last normal day before a run, the first normal day after it) in date
order.
"""
import datetime
import sys

import astral


def local(utc, offset):
    t = utc + datetime.timedelta(hours=offset)
    return t.hour, t.minute


def times(a, day, lat, lon, offset):
    try:
        rise = a.sunrise_utc(day, lat, lon)
        sset = a.sunset_utc(day, lat, lon)
    except astral.AstralError:
        return None
    return local(rise, offset) + local(sset, offset)


def main():
    year, lat, lon, offset = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    a = astral.Astral()
    for month in range(1, 13):
        t = times(a, datetime.date(year, month, 21), lat, lon, offset)
        print(month, *t) if t else print(month, "-")
    day = datetime.date(year, 1, 1)
    polar = True
    last = None
    bounds = []
    while day.year == year:
        normal = times(a, day, lat, lon, offset) is not None
        if normal:
            if polar and day != datetime.date(year, 1, 1):
                bounds.append(day)
            polar = False
            last = day
        else:
            if not polar:
                bounds.append(last)
            polar = True
        day += datetime.timedelta(days=1)
    print("polar", *[f"{d.month} {d.day}" for d in bounds])


main()
