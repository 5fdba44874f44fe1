// The real-time clock gear on its simulated twin.

#include <gtest/gtest.h>

#include <algorithm>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/rtc_gear_io.h"
#include "configurator/io/control/tests/input_sim_access.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

using texts = std::vector<std::string>;
using Rtc = DALIRTC_DeviceSettings_2;

struct rtc_bench {
    rtc_bench()
    {
        bus->slow_mode = false;
        auto owned = make_sim_rtc_gear(4);
        sim = owned.get();
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(328, 4, device_class::control_gear);
        device->type = 328;
        device->settings = std::make_shared<Rtc>();
        device->settings_backup = std::make_shared<Rtc>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~rtc_bench()
    {
        set_io_document_networks(nullptr);
        adapter_services().device_supports_feature = nullptr;
    }
    void with_features(std::vector<int> features)
    {
        adapter_services().device_supports_feature = [features](const CDALIDevice&, int f) {
            return std::find(features.begin(), features.end(), f) != features.end();
        };
    }
    texts step_names(io_actions kind)
    {
        texts out;
        for (const io_action& a : io.get_io_action_vector(kind, *device)) out.push_back(a.name);
        return out;
    }
    io_results_t run(io_actions kind, const std::string& name)
    {
        return run_named_step(io, kind, *device, name);
    }
    std::vector<uint8_t>& twin(unsigned bank) { return sim_rtc_bank(*sim, bank); }
    Rtc& settings() { return static_cast<Rtc&>(*device->settings); }
    Rtc& page() { return static_cast<Rtc&>(*device->settings_backup); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    DALI_RTC_IO io;
};

bool has(const texts& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST(RtcGear, StepListFollowsTheFeatures)
{
    rtc_bench b;
    EXPECT_EQ(b.step_names(io_read),
              (texts{"Reading work bank", "Reading RTC", "Reading scheduler bank", "Reading common bank"}));
    EXPECT_EQ(b.step_names(io_write), (texts{"Writing scheduled jobs"}));
    b.with_features({44, 45, 47});
    EXPECT_EQ(b.step_names(io_write), (texts{"Writing UTC offset", "Writing scheduled jobs", "Writing astro data"}));
    EXPECT_EQ(b.run(io_read, "Reading common bank"), io_wrong_settings);  // no common bank number read
    b.with_features({});
    EXPECT_EQ(b.run(io_read, "Reading common bank"), io_success);
}

TEST(RtcGear, ReadsFillTheBanksAndTheClock)
{
    rtc_bench b;
    b.twin(3)[8] = 0x08;
    b.twin(3)[13] = 0x31;
    // Four jobs of 8 bytes (L = 35): job 1 active, the others not.
    std::vector<uint8_t>& jobs = b.twin(4);
    jobs[0] = 35;
    jobs[3] = 8;
    for (int c = 4; c <= 35; ++c) jobs[c] = static_cast<uint8_t>(c);
    jobs[4] = 0x00;
    jobs[12] = 0x41;
    jobs[20] = 0x02;
    jobs[28] = 0x00;

    ASSERT_EQ(b.run(io_read, "Reading work bank"), io_success);
    const DALI2MemoryBank& work = b.settings().get_memory_bank(3);
    EXPECT_EQ(work[13], 0x31);
    EXPECT_EQ(work[27], 0);
    EXPECT_FALSE(work[22].has_value());  // without feature 44

    ASSERT_EQ(b.run(io_read, "Reading scheduler bank"), io_success);
    const DALI2MemoryBank& scheduler = b.settings().get_memory_bank(4);
    EXPECT_EQ(rtc_job_count(scheduler), 4u);
    EXPECT_EQ(scheduler[19], 19);            // the active job whole
    EXPECT_TRUE(scheduler[20].has_value());  // the others' flags only
    EXPECT_FALSE(scheduler[21].has_value());
    EXPECT_FALSE(scheduler[5].has_value());

    // The clock: 2024-02-29 12:34:56 on the device.
    const uint8_t stamp[6] = {0x18, 2, 29, 12, 34, 56};
    std::copy(std::begin(stamp), std::end(stamp), b.twin(3).begin() + 15);
    ASSERT_EQ(b.run(io_read, "Reading RTC"), io_success);
    EXPECT_EQ(b.settings().get_parameter(35), 24);
    EXPECT_EQ(b.settings().get_parameter(30), 56);
    EXPECT_TRUE(b.settings().is_clock_valid());
    clock_value date;
    int32_t offset = 0;
    ASSERT_TRUE(DALI_RTC_IO::read_clock(*b.device, date, offset));
    EXPECT_EQ(date.status, 0);
    EXPECT_EQ(ole_date_to_fields(date.date), (calendar_fields{2024, 2, 29, 12, 34, 56}));
    EXPECT_GT(offset, 0);

    // No short address: no frame.
    b.device->short_address = 255;
    b.bus->sent.clear();
    EXPECT_EQ(b.run(io_read, "Reading work bank"), io_not_supported);
    EXPECT_FALSE(DALI_RTC_IO::read_clock(*b.device, date, offset));
    EXPECT_TRUE(b.bus->sent.empty());
}

TEST(RtcGear, OffsetIsStoredLittleEndianAndSignedNegative)
{
    // A device one hour ahead of the PC: -3600 s.
    rtc_bench b;
    const auto now = std::chrono::system_clock::now() + std::chrono::hours(1);
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    const uint8_t stamp[6] = {static_cast<uint8_t>(utc.tm_year - 100), static_cast<uint8_t>(utc.tm_mon + 1),
                              static_cast<uint8_t>(utc.tm_mday),       static_cast<uint8_t>(utc.tm_hour),
                              static_cast<uint8_t>(utc.tm_min),        static_cast<uint8_t>(utc.tm_sec)};
    std::copy(std::begin(stamp), std::end(stamp), b.twin(3).begin() + 15);
    ASSERT_EQ(b.run(io_read, "Reading RTC"), io_success);
    const int32_t offset = static_cast<int32_t>(b.settings().get_parameter(36) | b.settings().get_parameter(37) << 8 |
                                                b.settings().get_parameter(38) << 16 | b.settings().get_parameter(39) << 24);
    EXPECT_NEAR(offset, -3600, 2);
    EXPECT_EQ(b.settings().get_parameter(39), 0xFF);
    EXPECT_EQ(b.settings().get_parameter(38), 0xFF);
}

TEST(RtcGear, ScheduledJobsSendActiveJobsWholeAndOthersTheirFlags)
{
    rtc_bench b;
    DALI2MemoryBank& jobs = b.page().get_memory_bank(4);
    jobs[0] = 35;
    jobs[3] = 8;
    for (int c = 4; c <= 35; ++c) jobs[c] = static_cast<uint8_t>(c + 0x80);
    jobs[4] = 0x40;
    jobs[12] = 0x01;
    jobs[20] = 0x41;
    jobs[25].reset();  // an active job with a cell never read counts as inactive
    jobs[28] = 0x00;
    b.twin(4)[0] = 87;
    ASSERT_EQ(b.run(io_write, "Writing scheduled jobs"), io_success);
    const std::vector<uint8_t>& twin = b.twin(4);
    EXPECT_EQ(twin[4], 0x40);
    EXPECT_EQ(twin[11], 11 + 0x80);  // active: all eight bytes
    EXPECT_EQ(twin[12], 0x01);
    EXPECT_EQ(twin[13], 0);          // inactive: the flags byte only
    EXPECT_EQ(twin[20], 0x41);
    EXPECT_EQ(twin[21], 0);
    EXPECT_EQ(twin[28], 0x00);
    EXPECT_EQ(twin[2], 0xFF);  // locked again
}

TEST(RtcGear, SetClockChecksTheReadBackBothWays)
{
    rtc_bench b;
    const clock_value when = make_clock_value({2026, 3, 1, 12, 0, 0});
    int32_t offset = 0;
    ASSERT_TRUE(DALI_RTC_IO::set_clock(*b.device, when, offset));
    EXPECT_EQ(b.twin(3)[15], 26);
    EXPECT_EQ(b.twin(3)[18], 12);

    // A device that keeps a clock 6 s ahead: refused.
    b.bus->before = [&](size_t) {
        // After the relock the device's seconds run 6 ahead.
        if (!b.bus->sent.empty() && b.bus->sent.back().data == 0xC7FF) b.twin(3)[20] = 6;
    };
    EXPECT_FALSE(DALI_RTC_IO::set_clock(*b.device, when, offset));
    b.bus->before = {};

    // An invalid date, or no short address: false; the latter without a frame.
    clock_value invalid;
    EXPECT_FALSE(DALI_RTC_IO::set_clock(*b.device, invalid, offset));
    b.device->short_address = 255;
    b.bus->sent.clear();
    EXPECT_FALSE(DALI_RTC_IO::set_clock(*b.device, when, offset));
    EXPECT_TRUE(b.bus->sent.empty());
}

TEST(RtcGear, AstroDataAndUtcOffsetSendOnlyCellsWithAValue)
{
    rtc_bench b;
    b.with_features({44, 45, 47});
    b.page().get_memory_bank(3)[29] = 5;
    DALI2MemoryBank& jobs = b.page().get_memory_bank(4);
    jobs[0] = 11;
    jobs[3] = 8;
    for (int c = 4; c <= 11; ++c) jobs[c] = 0;
    jobs[4] = 0x41;  // a job by the sun: the astro tables go too
    DALI2MemoryBank& common = b.page().get_memory_bank(5);
    for (int c = 12; c <= 19; ++c) common[c] = static_cast<uint8_t>(c);
    for (int c = 32; c <= 40; ++c) common[c] = static_cast<uint8_t>(c);
    b.twin(5)[41] = 0x77;
    b.twin(5)[1] = 0x99;
    ASSERT_EQ(b.run(io_write, "Writing astro data"), io_success);
    EXPECT_EQ(b.twin(5)[12], 12);
    EXPECT_EQ(b.twin(5)[40], 40);
    EXPECT_EQ(b.twin(5)[41], 0x77);  // never read, never sent
    EXPECT_EQ(b.twin(5)[2], 0xFF);
    EXPECT_TRUE(common[1].has_value());  // the device's checksum refreshed

    // Without a job by the sun and without coordinates only cells 12..19 go.
    jobs[4] = 0x40;
    for (int c = 12; c <= 19; ++c) common[c] = 0xFF;
    common[33] = 0x55;
    ASSERT_EQ(b.run(io_write, "Writing astro data"), io_success);
    EXPECT_EQ(b.twin(5)[33], 33);

    // The UTC offset: both cells or nothing.
    EXPECT_EQ(b.run(io_write, "Writing UTC offset"), io_wrong_settings);
    b.page().get_memory_bank(3)[22] = 1;
    b.page().get_memory_bank(3)[23] = 0x3C;
    EXPECT_EQ(b.run(io_write, "Writing UTC offset"), io_success);
    EXPECT_EQ(b.twin(3)[23], 0x3C);
}

// A clock that answers nothing fails its read at the first step that gets
// no answer, and its writes, which it can only be checked by reading back;
// a clock that answers but lacks a bank still reads as "not supported".
TEST(RtcGear, ASilentClockFailsItsReadAndItsWrites)
{
    rtc_bench b;
    b.with_features({44, 45, 47});
    b.device->short_address = 9;  // nothing on the bus answers there
    EXPECT_EQ(b.io.run_io_actions(io_read, *b.device), io_device_missing);
    EXPECT_LT(b.bus->sent.size(), 20u) << "the run ended at the first step";

    Rtc& page = b.page();
    page.get_memory_bank(3)[22] = 1;
    page.get_memory_bank(3)[23] = 0x3C;
    page.get_memory_bank(3)[29] = 5;
    DALI2MemoryBank& jobs = page.get_memory_bank(4);
    jobs[0] = 11;
    jobs[3] = 8;
    for (int c = 4; c <= 11; ++c) jobs[c] = static_cast<uint8_t>(c);
    jobs[4] = 0x40;
    for (int c = 12; c <= 19; ++c) page.get_memory_bank(5)[c] = static_cast<uint8_t>(c);
    for (const char* step : {"Writing UTC offset", "Writing scheduled jobs", "Writing astro data"})
        EXPECT_EQ(b.run(io_write, step), io_command_failed) << step;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.device), io_command_failed);
    EXPECT_EQ(b.io.write_device(*b.device, page), io_command_failed);

    // Back at the twin's address the same writes are taken and checked.
    b.device->short_address = 4;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.device), io_success);
    EXPECT_EQ(b.twin(4)[4], 0x40);
    EXPECT_EQ(b.twin(3)[23], 0x3C);

    // A common bank the twin lacks: not supported, the run goes on.
    b.settings().get_memory_bank(3)[29] = 9;
    EXPECT_EQ(b.run(io_read, "Reading common bank"), io_not_supported);
}
