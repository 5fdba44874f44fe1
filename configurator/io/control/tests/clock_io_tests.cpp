// The clocks of the time switches on the simulated 24-bit control device.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/clock_io.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/io/control/tests/sim24_access.h"

namespace {

using texts = std::vector<std::string>;

// Time is counted in steps of 100 ns, ten million to the second.
constexpr int64_t tps = 10'000'000;
// 2026-03-01 12:00:00 UTC.
constexpr int64_t pc_seconds = 1772366400;

// Gives a time switch a simulated clock at 11:00 and pins the PC's time to 12:00, so the
// deviation, PC minus device, is 3600 seconds. The time source and the take-over pause are global
// hooks that the bench replaces and its destructor puts back.
struct clock_bench {
    explicit clock_bench(int32_t kind = 461) : product(kind)
    {
        bus->slow_mode = false;
        auto owned = make_sim24_device(5);
        sim = owned.get();
        bank_of(0)[2] = 10;
        // bank() depends on product, which is already set by the initializer list at this point.
        DALI2MemoryBank& b = bank_of(bank());
        b[0] = 0x1D;
        b[1] = 0;
        b[2] = 0xFF;
        for (unsigned c = 3; c <= 0x1D; ++c) b[c] = 0;
        // Cell 12 tells whether the time is valid; zero would make a read that honours it skip the
        // time block.
        b[12] = 1;
        set_device_time(2026, 3, 1, 11, 0, 0);  // an hour behind the PC
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
        device->type = product;
        device->settings = std::make_shared<DALI2_PSRTC_DeviceSettings>();
        // A fixed time makes the deviations exact instead of depending on how long the test runs.
        clock_now_ticks() = [] { return pc_seconds * tps; };
        // Keeps the wait after a take-over short, so that the many set calls do not slow the
        // tests.
        clock_take_over_pause() = std::chrono::milliseconds(1);
    }
    // Puts back the system clock in 100 ns steps and the 500 ms pause, and drops the feature hook,
    // so later tests do not run on the pinned time.
    ~clock_bench()
    {
        clock_now_ticks() = [] {
            return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
        clock_take_over_pause() = std::chrono::milliseconds(500);
        adapter_services().device_supports_feature = nullptr;
    }
    uint8_t bank() const { return product == 474 ? 7 : 4; }
    DALI2MemoryBank& bank_of(uint8_t n) { return sim24_bank(*sim, n); }
    // Writes year, month, day, hour, minute and second to cells 15 to 20. The year is an offset
    // from 2000, so 2026 is stored as 26; an earlier year would not fit the byte.
    void set_device_time(int y, int mo, int d, int h, int mi, int s)
    {
        DALI2MemoryBank& b = bank_of(bank());
        const int v[6] = {y - 2000, mo, d, h, mi, s};
        for (unsigned i = 0; i < 6; ++i) b[15 + i] = static_cast<uint8_t>(v[i]);
    }
    BaseDALI2ControlDeviceSettings& settings() { return static_cast<BaseDALI2ControlDeviceSettings&>(*device->settings); }
    bool locked() { return bank_of(bank())[2] == 0xFF; }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr device;
    int32_t product;
    SimDeviceInterface* sim = nullptr;
};

clock_value at(int y, int mo, int d, int h, int mi, int s) { return make_clock_value({y, mo, d, h, mi, s}); }

TEST(ClockIO, DeviationIsKeptLittleEndian)
{
    BaseDALI2ControlDeviceSettings s;
    store_clock_deviation(s, -3600);
    // -3600 is 0xFFFFF1F0 in two's complement; the lowest byte 0xF0 goes to parameter 41 and the
    // highest to 44.
    EXPECT_EQ(s.get_parameter(41), 0xF0);
    EXPECT_EQ(s.get_parameter(42), 0xF1);
    EXPECT_EQ(s.get_parameter(43), 0xFF);
    EXPECT_EQ(s.get_parameter(44), 0xFF);
    EXPECT_EQ(stored_clock_deviation(s), -3600);
}

TEST(ClockIO, OleDatesAgreeWithPython)
{
    // The dates cover both sides of the leap rule (2000 has a 29 February, 2100 does not) and end
    // with 2255, the last year that 2000 plus one byte can reach.
    const calendar_fields dates[] = {{1900, 1, 1, 0, 0, 0},   {1970, 1, 1, 0, 0, 1},   {2000, 2, 29, 23, 59, 59},
                                     {2026, 3, 1, 12, 0, 0},  {2038, 1, 19, 3, 14, 8}, {2100, 3, 1, 6, 30, 0},
                                     {2255, 12, 31, 23, 59, 59}};
    std::ostringstream script;
    script << "python3 -c 'import datetime\nfor a in [";
    for (const auto& d : dates)
        script << "(" << d.year << "," << d.month << "," << d.day << "," << d.hour << "," << d.minute << ","
               << d.second << "),";
    // Counts days from 30 December 1899, so 1 January 1900 gives 2.0. repr keeps enough digits to
    // get the same double back.
    script << "]: print(repr((datetime.datetime(*a) - datetime.datetime(1899, 12, 30)).total_seconds() / 86400))'";
    FILE* p = popen(script.str().c_str(), "r");
    ASSERT_NE(p, nullptr) << "python3 is needed for this test";
    std::vector<double> expected;
    double v;
    while (fscanf(p, "%lf", &v) == 1) expected.push_back(v);
    // popen only starts a shell and succeeds even without python3, so it is the exit status that
    // shows whether the script ran.
    ASSERT_EQ(pclose(p), 0) << "python3 is needed for this test";
    ASSERT_EQ(expected.size(), std::size(dates));
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto ole = ole_date_from_fields(dates[i]);
        ASSERT_TRUE(ole) << i;
        // 1e-9 of a day is under a tenth of a millisecond, far finer than the whole seconds a
        // device stores.
        EXPECT_NEAR(*ole, expected[i], 1e-9) << i;
        // The way back has to hit the exact second although most of these fractions of a day have
        // no exact double.
        EXPECT_EQ(ole_date_to_fields(expected[i]), dates[i]) << i;
    }
}

TEST(ClockIO, ReadFreezesTheBlockAndStoresTheDeviation)
{
    clock_bench b;
    ASSERT_EQ(read_clock_step(*b.device, b.settings()), io_success);
    const texts s = b.bus->texts();
    // The freeze (cell 21 := 0) runs under its own unlock and relock.
    EXPECT_EQ((texts(s.begin(), s.begin() + 5)),
              (texts{"D24 C13104", "D24x2 0BFE15", "D24 C50255", "D24 C51500", "D24 C502FF"}));
    EXPECT_EQ(s[5], "D24 C70400");  // cell 0 (the bank's size), then 13..20 without cell 12
    EXPECT_EQ(s[7], "D24 C7040D");
    EXPECT_EQ(s.back(), "D24 0BFE36");
    // The PC stands at 12:00 and the device at 11:00; a clock that is behind gives a positive
    // deviation.
    EXPECT_EQ(stored_clock_deviation(b.settings()), 3600);
    EXPECT_EQ(b.settings().get_memory_bank(4)[18], 11);
    EXPECT_TRUE(b.locked());

    clock_value time;
    int32_t deviation = 0;
    // A marker in the stored hour: the call below reads the device's hour 11 for itself and must
    // leave this value alone.
    b.settings().get_memory_bank(4)[18] = 0x77;
    ASSERT_TRUE(read_device_clock(*b.device, time, deviation));
    EXPECT_EQ(deviation, 3600);
    EXPECT_EQ(time.status, 0);
    EXPECT_EQ(ole_date_to_fields(time.date), (calendar_fields{2026, 3, 1, 11, 0, 0}));
    EXPECT_EQ(b.settings().get_memory_bank(4)[18], 0x77);  // the device's settings are not touched
}

TEST(ClockIO, TimeValidCellWithItsFeature)
{
    clock_bench b;
    adapter_services().device_supports_feature = [](const CDALIDevice&, int feature) { return feature == 145; };
    // Old values are planted to see what an invalid time does to them: the stored time block is
    // cleared, but the deviation stays.
    b.settings().get_memory_bank(4)[16] = 3;
    store_clock_deviation(b.settings(), 12);
    b.bank_of(4)[12] = 0;
    ASSERT_EQ(read_clock_step(*b.device, b.settings()), io_success);
    EXPECT_FALSE(b.settings().get_memory_bank(4)[16].has_value());
    EXPECT_EQ(stored_clock_deviation(b.settings()), 12);
    // This frame would set the pointer to cell 13, the start of the time block, so the block is
    // not even asked for.
    for (const auto& t : b.bus->texts()) EXPECT_NE(t, "D24 C7040D");

    // A block the device stops answering fails the read and clears the deviation.
    b.bank_of(4)[12] = 1;
    b.bus->before = [&](size_t index) {
        // The device changes its address in the middle of the read, and the remaining frames to
        // address 5 go unanswered.
        if (index == 8) set_sim24_short_address(*b.sim, 9);
    };
    b.bus->sent.clear();
    EXPECT_EQ(read_clock_step(*b.device, b.settings()), io_not_supported);
    EXPECT_FALSE(b.settings().has_parameters(41, 1));

    // So does a block with a cell the device does not have: the read is
    // good, the clock holds no time that can be compared.
    set_sim24_short_address(*b.sim, 5);
    // Without this the hook could move the device away again during the next read.
    b.bus->before = {};
    store_clock_deviation(b.settings(), 12);
    // Cell 19 is the minute. With it missing there is no complete time to compare, so the step
    // succeeds without a deviation, while read_device_clock, which must deliver a time, returns
    // false.
    b.bank_of(4)[19].reset();
    EXPECT_EQ(read_clock_step(*b.device, b.settings()), io_success);
    EXPECT_FALSE(b.settings().has_parameters(41, 1));
    clock_value time;
    int32_t deviation = 0;
    EXPECT_FALSE(read_device_clock(*b.device, time, deviation));
}

TEST(ClockIO, SetIsGoodOnlyWithinFiveSecondsEitherSide)
{
    struct set_case {
        int drift;  // seconds the device's clock stands away from the time set when read back
        bool good;
    };
    // The limit itself is outside: 4 seconds either way pass, 5 do not.
    const set_case cases[] = {{0, true}, {4, true}, {5, false}, {-4, true}, {-5, false}, {-3600, false}};
    for (const set_case& c : cases) {
        clock_bench b;
        b.bus->before = [&](size_t) {
            // Once the take-over has ended, the clock runs with the drift.
            const auto& sent = b.bus->sent;
            // Setting a clock ends with a read back, which first freezes the block with cell 21 :=
            // 0. Waiting for that frame makes sure that the drifted time replaces the one just set
            // and is what the read back finds.
            if (sent.empty() || sent.back().data != 0xC51500) return;
            const int64_t t = pc_seconds + c.drift;
            const int64_t day = t / 86400, sod = t % 86400;
            (void)day;
            // The date can stay fixed because the largest drift, an hour back from noon, remains
            // on the same day.
            b.set_device_time(2026, 3, 1, static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60),
                              static_cast<int>(sod % 60));
        };
        // Starts from a value that no case expects, so the call has to fill it in even when it
        // returns false.
        int32_t deviation = 99;
        EXPECT_EQ(set_device_clock(*b.device, at(2026, 3, 1, 12, 0, 0), deviation), c.good) << c.drift;
        // The deviation is the time set minus the device's time: a device 4 seconds ahead gives
        // -4.
        EXPECT_EQ(deviation, -c.drift) << c.drift;
        EXPECT_TRUE(b.locked());
        // The settings keep the time that was set, not the one read back; with a drift of -3600
        // the device itself says 11.
        EXPECT_EQ(b.settings().get_memory_bank(4)[18], 12);
    }
}

TEST(ClockIO, SetSendsTheTakeOverAndRelocksOnEveryWayOut)
{
    clock_bench b;
    int32_t deviation = 0;
    ASSERT_TRUE(set_device_clock(*b.device, at(2026, 3, 1, 12, 0, 0), deviation));
    const texts s = b.bus->texts();
    // Cells 15 to 20 carry 26, 3, 1, 12, 0, 0, and cell 21 := 1 then takes them over in one go.
    // The bank is relocked before the read back starts with the last frame shown.
    EXPECT_EQ((texts(s.begin(), s.begin() + 12)),
              (texts{"D24 C13104", "D24x2 0BFE15", "D24 C50255", "D24 C50F1A", "D24 C51003", "D24 C51101",
                     "D24 C5120C", "D24 C51300", "D24 C51400", "D24 C51501", "D24 C502FF", "D24 C13104"}));

    // A cell the device does not take: false, the bank locked again, no take-over.
    clock_bench f;
    // Cell 18 is the hour. The failure comes before cell 21 is reached, so the device's clock is
    // never told to take over half a time.
    f.bank_of(4)[18].reset();
    EXPECT_FALSE(set_device_clock(*f.device, at(2026, 3, 1, 12, 0, 0), deviation));
    EXPECT_TRUE(f.locked());
    for (const auto& t : f.bus->texts()) EXPECT_NE(t, "D24 C51501");

    // An abort passes out, after the relock.
    clock_bench a;
    a.bus->before = [&](size_t index) {
        // By this index the bank is unlocked and the time cells are being written, so the abort
        // must not leave it open.
        if (index == 5) a.bus->abort_flag = true;
    };
    EXPECT_THROW(set_device_clock(*a.device, at(2026, 3, 1, 12, 0, 0), deviation), DALIOperationAborted);
    a.bus->abort_flag = false;
    EXPECT_TRUE(a.locked());

    // Times the device cannot hold are refused without a frame.
    clock_bench r;
    // The year is stored as an offset from 2000, so 1999 has no value. The default clock_value
    // below is refused as well.
    EXPECT_FALSE(set_device_clock(*r.device, at(1999, 12, 31, 0, 0, 0), deviation));
    EXPECT_FALSE(set_device_clock(*r.device, clock_value{}, deviation));
    EXPECT_TRUE(r.bus->sent.empty());
}

TEST(ClockIO, TheSequencerKeepsItsClockInBankSeven)
{
    clock_bench b(474);
    b.device->settings = std::make_shared<DALI2_RTCSeq_DeviceSettings>();
    clock_value time;
    int32_t deviation = 0;
    ASSERT_TRUE(read_device_clock(*b.device, time, deviation));
    // The bank follows from the product: the first frame selects bank 7 where the other clock uses
    // bank 4.
    EXPECT_EQ(b.bus->texts().front(), "D24 C13107");
    EXPECT_EQ(deviation, 3600);
}

}  // namespace

namespace {

// Extends the clock bench with what whole steps need: a second settings object for writes, the
// common bank, and a registered network list. The base constructor runs first, so the time bank is
// already filled here.
struct clock_steps_bench : clock_bench {
    explicit clock_steps_bench(int32_t kind) : clock_bench(kind)
    {
        if (kind == 474) {
            // Replaces the settings made by the base constructor, which always creates those of
            // the other clock.
            device->settings = std::make_shared<DALI2_RTCSeq_DeviceSettings>();
            device->settings_backup = std::make_shared<DALI2_RTCSeq_DeviceSettings>();
        } else {
            device->settings_backup = std::make_shared<DALI2_PSRTC_DeviceSettings>();
        }
        DALI2MemoryBank& common = bank_of(kind == 474 ? 8 : 5);
        common[0] = 110;
        common[1] = 0;
        common[2] = 0xFF;
        // Each cell holds its own number, so cell 23 is expected to read as 23.
        for (unsigned c = 3; c <= 110; ++c) common[c] = static_cast<uint8_t>(c);
        for (unsigned c = 12; c <= 15; ++c) common[c] = 0xFF;  // no coordinates
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    // Runs before the base destructor and while list still exists, so the global pointer is
    // cleared before it can dangle.
    ~clock_steps_bench() { set_io_document_networks(nullptr); }
    BaseDALI2ControlDeviceSettings& page()
    {
        return static_cast<BaseDALI2ControlDeviceSettings&>(*device->settings_backup);
    }
    io_results_t run(io_actions kind, const std::string& name)
    {
        // The cast gives both branches the same type, so the conditional yields a reference to the
        // member itself and not a sliced copy.
        return run_named_step(product == 474 ? static_cast<DALI2_PSRTC_IO&>(seq) : ps, kind, *device, name);
    }
    DALINetworkList list;
    DALI2_PSRTC_IO ps;
    DALI2_RTCSeq_IO seq;
};

TEST(ClockIO, StepListsOfBothClocks)
{
    clock_steps_bench b(461);
    b.settings().get_memory_bank(4);  // the date-time bank is there
    ASSERT_EQ(b.run(io_read, "Reading astro clock"), io_success);
    const DALI2MemoryBank& common = b.settings().get_memory_bank(5);
    EXPECT_TRUE(common.has_values(12, 4));
    EXPECT_FALSE(common[16].has_value());  // no coordinates: 16..21 are not read
    EXPECT_FALSE(common[20].has_value());
    // Only the coordinate-dependent cells are left out; the read goes on behind them.
    EXPECT_EQ(common[23], 23);
    ASSERT_EQ(b.run(io_read, "Reading settings"), io_success);
    // Cells 24 to 29 reach exactly to the bank's last cell, 0x1D.
    EXPECT_TRUE(b.settings().get_memory_bank(4).has_values(24, 6));
    ASSERT_EQ(b.run(io_read, "Reading RTC"), io_success);
    EXPECT_EQ(stored_clock_deviation(b.settings()), 3600);

    // Cells 22 and 23 are the only page values, and the write is judged by what the device's bank
    // holds afterwards.
    b.page().get_memory_bank(4)[22] = 0x41;
    b.page().get_memory_bank(4)[23] = 0x42;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io_write, "Writing settings"), io_success);
    EXPECT_EQ(b.bank_of(4)[23], 0x42);

    // Without the date-time bank the astro clock is not read.
    clock_steps_bench n(461);
    EXPECT_EQ(n.run(io_read, "Reading astro clock"), io_not_supported);
    // The refusal comes before any bus traffic.
    EXPECT_TRUE(n.bus->sent.empty());

    // The sequencer makes its common bank and reads 106 and 107 with it; a
    // failure there fails the step.
    clock_steps_bench s(474);
    // Nothing has touched the date-time bank on this bench, and still the step succeeds, unlike
    // for the other clock just above.
    ASSERT_EQ(s.run(io_read, "Reading astro clock"), io_success);
    EXPECT_EQ(s.settings().get_memory_bank(8)[107], 107);
    s.bank_of(8)[0] = 105;  // the device's bank ends before 106
    // The read above filled this cell, so it has to be emptied for the check below to show that
    // the failed read stored nothing.
    s.settings().get_memory_bank(8)[106].reset();
    EXPECT_EQ(s.run(io_read, "Reading astro clock"), io_not_supported);
    EXPECT_FALSE(s.settings().get_memory_bank(8)[106].has_value());
    ASSERT_EQ(s.run(io_read, "Reading settings"), io_success);
    // The settings step succeeds here without reading cell 24, which the other clock does read.
    EXPECT_FALSE(s.settings().get_memory_bank(7)[24].has_value());
    // Settings of the other clock are refused.
    s.device->settings = std::make_shared<DALI2_PSRTC_DeviceSettings>();
    EXPECT_EQ(s.run(io_read, "Reading RTC"), io_wrong_settings);
}

}  // namespace
