#include "configurator/pages/clock/clock_astro_table.h"

#include <cmath>
#include <utility>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/clock_schedule_io.h"
#include "configurator/io/control/rtc_gear_settings.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/clock_panels.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/tree/sun_times.h"
#include "configurator/ui/high_time.h"

namespace clock_astro {

namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// A fraction of the day brought into [0, 1): a sunset past midnight is the
// early hours of the clock's day.
double wrapped(double fraction) { return fraction - std::floor(fraction); }

double read_degrees(const base_memory_bank& bank, uint8_t cell)
{
    uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw = raw << 8 | bank.cells[cell + i].value_or(0);
    return static_cast<int32_t>(raw) / 1e6;
}

void store(base_memory_bank& bank, unsigned cell, uint8_t value) { bank.cells[cell] = value; }

void fill(base_memory_bank& bank, unsigned first, unsigned count, uint8_t value) { bank.fill_cells(first, value, count); }

// The DALI-1 clock's scheduler bank; the entry flags cell of a DALI-2 clock's schedule bank.
constexpr uint8_t rtc_scheduler_bank = 4;
constexpr uint8_t dali2_entry_flags_cell = 14;

}  // namespace

sun_day sun_times_on(int year, int month, int day, int32_t utc_offset_hours, double latitude, double longitude)
{
    double hour_angle = 0, noon = 0;
    sun_times::solar_noon_and_hour_angle(high_time(year, month, day), utc_offset_hours, latitude, longitude, hour_angle,
                                         noon);
    // The hour angle alone decides: it is finite exactly when the sun
    // crosses the horizon that day. sun_times::compute_sunrise_sunset also
    // fails when a sunrise or sunset falls outside the local calendar day,
    // which happens on ordinary days (far west of the zone's meridian, or
    // days of nearly 24 hours near the polar circle). Counting those as
    // polar would send 0xFF for a month in which the sun rises and sets and
    // move the polar records' boundary days, so the clock would not switch
    // by the sun on days it could; the wrapped time is the one it switches at.
    sun_day out;
    if (!std::isfinite(hour_angle)) return out;
    const high_time rise = sun_times::time_of_day(wrapped(noon - 4 * hour_angle / 1440));
    const high_time set = sun_times::time_of_day(wrapped(noon + 4 * hour_angle / 1440));
    out.rises_and_sets = true;
    out.rise_hour = static_cast<uint8_t>(rise.get_hour());
    out.rise_minute = static_cast<uint8_t>(rise.get_minute());
    out.set_hour = static_cast<uint8_t>(set.get_hour());
    out.set_minute = static_cast<uint8_t>(set.get_minute());
    out.day_length = 8 * hour_angle;
    return out;
}

polar_boundaries scan_polar_boundaries(int year, int32_t utc_offset_hours, double latitude, double longitude)
{
    polar_boundaries out;
    bool in_polar_run = true;
    calendar_day last_normal{};
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= days_in_month(year, month); ++day) {
            const bool normal = sun_times_on(year, month, day, utc_offset_hours, latitude, longitude).rises_and_sets;
            if (normal) {
                if (in_polar_run && !(month == 1 && day == 1)) out.days.push_back({month, day});
                in_polar_run = false;
                last_normal = {month, day};
            } else {
                // A year that starts polar has no day before the run to name.
                if (!in_polar_run) {
                    if (out.first_start < 0) out.first_start = static_cast<int>(out.days.size());
                    out.days.push_back(last_normal);
                }
                in_polar_run = true;
            }
        }
    }
    return out;
}

rtc_polar_period make_polar_period_record(int year, calendar_day a, calendar_day b, int32_t utc_offset_hours,
                                          double latitude, double longitude)
{
    const sun_day first = sun_times_on(year, a.month, a.day, utc_offset_hours, latitude, longitude);
    const sun_day second = sun_times_on(year, b.month, b.day, utc_offset_hours, latitude, longitude);
    return {{static_cast<uint8_t>(first.day_length <= polar_night_day_length ? 1 : 0),
            static_cast<uint8_t>(a.month),
            static_cast<uint8_t>(a.day),
            first.rise_hour,
            first.rise_minute,
            first.set_hour,
            first.set_minute,
            static_cast<uint8_t>(b.month),
            static_cast<uint8_t>(b.day),
            second.rise_hour,
            second.rise_minute,
            second.set_hour,
            second.set_minute}};
}

void build_astro_table(base_memory_bank& bank, int32_t utc_offset_hours, int year, const clock_schedule_layout* checksum)
{
    const double latitude = read_degrees(bank, latitude_cell);
    const double longitude = read_degrees(bank, longitude_cell);

    polar_boundaries polar = scan_polar_boundaries(year, utc_offset_hours, latitude, longitude);
    if (polar.days.size() == 4 && polar.first_start >= 0) {
        std::vector<calendar_day> d(4);
        for (size_t i = 0; i < 4; ++i) d[i] = polar.days[(i + static_cast<size_t>(polar.first_start)) % 4];
        const auto one = make_polar_period_record(year, d[0], d[1], utc_offset_hours, latitude, longitude);
        const auto two = make_polar_period_record(year, d[2], d[3], utc_offset_hours, latitude, longitude);
        bank.set_bytes_span(one.bytes, first_polar_record_cell);
        bank.set_bytes_span(two.bytes, second_polar_record_cell);
    } else {
        fill(bank, first_polar_record_cell, 2 * polar_record_size, 0xFF);
    }

    for (int month = 1; month <= 12; ++month) {
        const unsigned at = sun_table_cell + 4 * (month - 1);
        const sun_day s = sun_times_on(year, month, 21, utc_offset_hours, latitude, longitude);
        if (!s.rises_and_sets) {
            fill(bank, at, 4, 0xFF);
            continue;
        }
        store(bank, at, s.rise_hour & 0x1F);
        store(bank, at + 1, s.rise_minute & 0x3F);
        store(bank, at + 2, s.set_hour & 0x1F);
        store(bank, at + 3, s.set_minute & 0x3F);
    }

    if (checksum) bank.put_u16_le_at({bank.bank_number(), checksum_cell, 2}, astro_table_checksum(bank, *checksum));
}

void update_astro_table(base_memory_bank& bank, int32_t utc_offset_hours, const clock_schedule_layout* checksum)
{
    build_astro_table(bank, utc_offset_hours, high_time::now().get_year(), checksum);
}

void recompute_astro_table(int32_t product, base_memory_bank& bank, int8_t utc_offset_hours)
{
    // The DALI-1 clocks (328, 338) keep no checksum; the DALI-2 clocks' layouts say over which cells.
    update_astro_table(bank, utc_offset_hours, find_clock_schedule_layout(product));
}

bool has_astro_schedules(int32_t product, BaseDeviceSettings& settings)
{
    if (auto* rtc = dynamic_cast<DALIRTC_DeviceSettings_2*>(&settings)) {
        if (!rtc->has_bank(rtc_scheduler_bank)) return false;
        for (const rtc_schedule_entry& e : rtc_scheduler::get_entries(std::as_const(*rtc).get_memory_bank(rtc_scheduler_bank)))
            if (e.is_in_use() && (e.time_reference() == 1 || e.time_reference() == 2)) return true;
        return false;
    }
    const clock_schedule_layout* layout = find_clock_schedule_layout(product);
    auto* dali2 = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    if (!layout || !dali2) return false;
    for (unsigned n = layout->first_schedule; n <= layout->last_schedule; ++n) {
        if (!dali2->has_memory_bank(static_cast<uint8_t>(n))) continue;
        const optional_byte flags = dali2->find_bank(static_cast<uint8_t>(n)).cells[dali2_entry_flags_cell];
        const int type = flags ? (flags.value() & 0x07) : 0;
        if (type >= 1 && type <= 4) return true;
    }
    return false;
}

}  // namespace clock_astro

void install_clock_astro_services()
{
    adapter_services().recompute_astro_table = clock_astro::recompute_astro_table;
    adapter_services().has_astro_schedules = clock_astro::has_astro_schedules;
}
