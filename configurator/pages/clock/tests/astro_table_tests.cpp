// The clocks' sun tables against an independent computation (the astral
// library of python3-astral), the polar records of a year with a midnight sun
// and a polar night, and the adapters' services for the clock families.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/io/control/clock_schedule_io.h"
#include "configurator/io/control/rtc_gear_settings.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/clock/clock_astro_table.h"
#include "configurator/settings/dali2_control_settings.h"

namespace {

using clock_astro::calendar_day;

struct reference_table {
    // Per month (after its number): rise h, m, set h, m, or empty for "no sunrise or sunset".
    std::vector<std::vector<int>> months;
    std::vector<calendar_day> polar;
};

reference_table astral_table(int year, double latitude, double longitude, int offset)
{
    std::ostringstream command;
    command << "/usr/bin/python3 " << CLOCK_TEST_DIR << "/astral_sun_table.py " << year << ' ' << latitude << ' '
            << longitude << ' ' << offset;
    FILE* out = ::popen(command.str().c_str(), "r");
    reference_table t;
    if (!out) return t;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == "polar") {
            int m = 0, d = 0;
            while (in >> m >> d) t.polar.push_back({m, d});
            continue;
        }
        std::vector<int> v;
        int x = 0;
        while (in >> x) v.push_back(x);
        t.months.push_back(v);
    }
    ::pclose(out);
    return t;
}

// The solar position of the tree's sun times and astral's differ by up to
// three minutes on some days (both drop the seconds).
constexpr int tolerance_minutes = 3;

int minutes_apart(int h1, int m1, int h2, int m2)
{
    const int d = std::abs((h1 * 60 + m1) - (h2 * 60 + m2));
    return std::min(d, 1440 - d);
}

int day_of_year(int year, calendar_day d)
{
    static constexpr int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return before[d.month - 1] + d.day + (leap && d.month > 2 ? 1 : 0);
}

void set_coordinates(base_memory_bank& bank, double latitude, double longitude)
{
    bank.set_u32(clock_astro::latitude_cell, static_cast<uint32_t>(static_cast<int32_t>(latitude * 1e6)));
    bank.set_u32(clock_astro::longitude_cell, static_cast<uint32_t>(static_cast<int32_t>(longitude * 1e6)));
}

}  // namespace

// Sunrise and sunset on each month's 21st within three minutes of astral's,
// the same months without them, and the polar boundaries within a day, at
// Vienna, Tromsø (midnight sun and polar night), 0/0 and in the west of
// Iceland, where the June sunset falls after local midnight.
TEST(ClockAstroTable, AgreesWithAstral)
{
    struct place {
        double latitude, longitude;
        int offset;
    };
    const place places[] = {{48.2, 16.37, 1}, {69.65, 18.96, 1}, {0, 0, 0}, {65.0, -22.0, 0}};
    constexpr int year = 2026;
    for (const place& p : places) {
        SCOPED_TRACE(testing::Message() << p.latitude << " " << p.longitude);
        const reference_table ref = astral_table(year, p.latitude, p.longitude, p.offset);
        ASSERT_EQ(ref.months.size(), 12u) << "python3-astral is needed";
        DALI2MemoryBank bank(6);
        set_coordinates(bank, p.latitude, p.longitude);
        clock_astro::build_astro_table(bank, p.offset, year);
        for (int m = 0; m < 12; ++m) {
            SCOPED_TRACE(m + 1);
            const unsigned at = clock_astro::sun_table_cell + 4 * m;
            const std::vector<int>& r = ref.months[m];
            if (r.empty()) {
                for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(bank.cells[at + i], 0xFF);
                continue;
            }
            ASSERT_EQ(r.size(), 4u);
            ASSERT_TRUE(bank.has_values(at, 4));
            EXPECT_LE(minutes_apart(bank.cells[at].value(), bank.cells[at + 1].value(), r[0], r[1]), tolerance_minutes);
            EXPECT_LE(minutes_apart(bank.cells[at + 2].value(), bank.cells[at + 3].value(), r[2], r[3]), tolerance_minutes);
        }
        const clock_astro::polar_boundaries polar =
            clock_astro::scan_polar_boundaries(year, p.offset, p.latitude, p.longitude);
        ASSERT_EQ(polar.days.size(), ref.polar.size());
        for (size_t i = 0; i < polar.days.size(); ++i)
            EXPECT_LE(std::abs(day_of_year(year, polar.days[i]) - day_of_year(year, ref.polar[i])), 1) << i;
        if (ref.polar.size() != 4)
            for (unsigned c = clock_astro::first_polar_record_cell; c < 106; ++c) EXPECT_EQ(bank.cells[c], 0xFF) << c;
    }
}

// Tromsø: record one is the midnight sun (kind 0, May to July), record two
// the polar night (kind 1, November to January), each with the sun times of
// its boundary days; the months of both periods read 0xFF; running the
// build again writes the same cells, and cells outside the table stay.
TEST(ClockAstroTable, PolarRecordsOfAYearWithMidnightSunAndPolarNight)
{
    constexpr int year = 2026;
    DALI2MemoryBank bank(6);
    set_coordinates(bank, 69.65, 18.96);
    bank.cells[24] = 0x5A;
    clock_astro::build_astro_table(bank, 1, year);
    const uint8_t one = clock_astro::first_polar_record_cell, two = clock_astro::second_polar_record_cell;
    EXPECT_EQ(bank.cells[one], 0);
    EXPECT_EQ(bank.cells[one + 1], 5);
    EXPECT_EQ(bank.cells[one + 7], 7);
    EXPECT_EQ(bank.cells[two], 1);
    EXPECT_EQ(bank.cells[two + 1], 11);
    EXPECT_EQ(bank.cells[two + 7], 1);
    const clock_astro::sun_day before = clock_astro::sun_times_on(year, bank.cells[one + 1].value(), bank.cells[one + 2].value(), 1, 69.65, 18.96);
    EXPECT_EQ(bank.cells[one + 3], before.rise_hour);
    EXPECT_EQ(bank.cells[one + 6], before.set_minute);
    for (int month : {5, 6, 7, 12}) EXPECT_EQ(bank.cells[clock_astro::sun_table_cell + 4 * (month - 1)], 0xFF) << month;
    EXPECT_EQ(bank.cells[24], 0x5A);
    EXPECT_FALSE(bank.cells[20].has_value()) << "the DALI-1 clock keeps no checksum";

    DALI2MemoryBank again = bank;
    clock_astro::build_astro_table(again, 1, year);
    EXPECT_EQ(again.cells, bank.cells);
}

// Absent coordinates read as 0/0: every month has times, no polar records;
// a midnight sun without a polar night (67 N) leaves both records 0xFF.
TEST(ClockAstroTable, EdgePlaces)
{
    DALI2MemoryBank equator(6);
    clock_astro::build_astro_table(equator, 0, 2026);
    for (int m = 0; m < 12; ++m) EXPECT_LT(equator.cells[32 + 4 * m].value(), 24);
    for (unsigned c = 80; c < 106; ++c) EXPECT_EQ(equator.cells[c], 0xFF);

    DALI2MemoryBank arctic_circle(6);
    set_coordinates(arctic_circle, 67.0, 25.0);
    clock_astro::build_astro_table(arctic_circle, 2, 2026);
    EXPECT_EQ(clock_astro::scan_polar_boundaries(2026, 2, 67.0, 25.0).days.size(), 2u);
    for (unsigned c = 80; c < 106; ++c) EXPECT_EQ(arctic_circle.cells[c], 0xFF);
}

// The adapters' services: the DALI-2 clocks get the checksum of their
// layout, the DALI-1 clock none; sun-switched schedules are found in the
// DALI-1 clock's scheduler bank (in use, reference 1 or 2) and in the DALI-2
// clocks' schedule banks (time type 1..4 in cell 14).
TEST(ClockAstroTable, AdapterServicesByFamily)
{
    install_clock_astro_services();
    ASSERT_TRUE(adapter_services().recompute_astro_table);
    ASSERT_TRUE(adapter_services().has_astro_schedules);

    for (int32_t product : {461, 474}) {
        SCOPED_TRACE(product);
        DALI2MemoryBank common(product == 461 ? 5 : 8);
        set_coordinates(common, 48.2, 16.37);
        adapter_services().recompute_astro_table(product, common, 1);
        const clock_schedule_layout* layout = find_clock_schedule_layout(product);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(common.get_u16_le({common.bank_number(), 20, 2}, 0), astro_table_checksum(common, *layout));
        EXPECT_TRUE(common.has_values(32, 74));
    }
    DALI2MemoryBank dali1(6);
    adapter_services().recompute_astro_table(328, dali1, 1);
    EXPECT_FALSE(dali1.cells[20].has_value());
    EXPECT_TRUE(dali1.has_values(32, 74));

    DALIRTC_DeviceSettings_2 rtc;
    EXPECT_FALSE(adapter_services().has_astro_schedules(328, rtc));
    DALI2MemoryBank& scheduler = rtc.get_memory_bank(4);
    scheduler.cells[0] = 3 + 6 * 2;
    scheduler.cells[3] = 6;
    for (unsigned i = 4; i < 16; ++i) scheduler.cells[i] = 0;
    scheduler.cells[4] = 0xC0;
    scheduler.cells[10] = 0x02;  // sunset, but the slot is not in use
    EXPECT_FALSE(adapter_services().has_astro_schedules(328, rtc));
    scheduler.cells[10] = 0x42;
    EXPECT_TRUE(adapter_services().has_astro_schedules(328, rtc));

    BaseDALI2ControlDeviceSettings psrtc;
    psrtc.get_memory_bank(6).cells[14] = 0xC0;
    EXPECT_FALSE(adapter_services().has_astro_schedules(461, psrtc));
    psrtc.get_memory_bank(7).cells[14] = 0xC3;
    EXPECT_TRUE(adapter_services().has_astro_schedules(461, psrtc));
    EXPECT_FALSE(adapter_services().has_astro_schedules(474, psrtc)) << "the sequencer's schedules start at bank 9";

    adapter_services().recompute_astro_table = nullptr;
    adapter_services().has_astro_schedules = nullptr;
}

// Older clock records: schedules, delayed jobs or coordinates that no bank
// image carries are not kept, so the converted settings ask for the clock
// to be read; a record whose banks hold everything converts quietly.
TEST(ClockSettings, OlderRecordsWhoseSchedulesLiveOutsideTheBanksAskForARead)
{
    DALIRTC_DeviceSettings with_schedule;
    with_schedule.schedule.push_back({0xC0, 0x7F, 6, 30, 0xFE, 0xFE});
    EXPECT_TRUE(DALIRTC_DeviceSettings_2(with_schedule).is_read_required());

    DALIRTC_DeviceSettings with_jobs;
    with_jobs.delayed_jobs.push_back({1, 600, 0x81, 0xFE, 0x81, 0});
    EXPECT_TRUE(DALIRTC_DeviceSettings_2(with_jobs).is_read_required());

    DALIRTC_DeviceSettings with_coordinates;
    with_coordinates.latitude = 48'200'000;
    EXPECT_TRUE(DALIRTC_DeviceSettings_2(with_coordinates).is_read_required());

    DALIRTC_DeviceSettings banked = with_schedule;
    DALIMemoryBank scheduler(4);
    scheduler.cells[0] = 87;
    scheduler.cells[3] = 6;
    banked.banks.emplace(4, scheduler);
    const DALIRTC_DeviceSettings_2 converted(banked);
    EXPECT_FALSE(converted.is_read_required());
    EXPECT_EQ(converted.get_memory_bank(4).cells[0], 87);
    EXPECT_FALSE(DALIRTC_DeviceSettings_2(DALIRTC_DeviceSettings{}).is_read_required());
}

// The DALI-1 clock's common bank recomputes its own sun tables: with no
// coordinates in it (0 degrees, 0 degrees) every month's 21st has a sunrise
// and a sunset, and the year has no polar period, so cells 80..105 are 255.
TEST(ClockAstroTable, TheCommonBankUpdatesItsOwnTable)
{
    install_clock_astro_services();
    DALIRTC_CommonBank bank;
    EXPECT_EQ(bank.bank_number(), 6);
    bank.update_astro_table(0);
    for (unsigned month = 0; month < 12; ++month)
        for (unsigned c = 32 + 4 * month; c < 36 + 4 * month; ++c) {
            ASSERT_TRUE(bank[c].has_value()) << "cell " << c;
            EXPECT_NE(bank[c].value(), 255) << "cell " << c;
        }
    for (unsigned c = 80; c <= 105; ++c) EXPECT_EQ(bank[c].value_or(0), 255) << "cell " << c;
    EXPECT_FALSE(bank[12].has_value()) << "the coordinates are read, not written";
}
