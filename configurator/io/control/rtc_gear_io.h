#pragma once
// The maker's real-time clock gear (16-bit, type 328): a step list over its
// work bank (3: clock, time zone, set command, the number of the common
// bank), scheduler bank (4: switching jobs of E bytes from cell 4) and
// common bank (coordinates and astro tables), and the clock pages' read and
// set of the device clock.
//
// Writes send only cells that hold a value, relock the bank on every way
// out and read the cells back (the gear answers no write); the clock set is
// good only when the clock read back is within 5 s of the time set, on
// either side. A read step without answer asks whether the gear is there:
// a silent gear ends the read as missing, one that answers keeps "not
// supported". A device without a short address gets no frame.

#include <cstdint>
#include <vector>

#include "configurator/adapters/clock_dates.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/control/rtc_gear_settings.h"

namespace rtc_gear {
inline constexpr uint8_t work_bank = 3;
inline constexpr uint8_t scheduler_bank = 4;
inline constexpr uint8_t common_bank_cell = 29;
inline constexpr uint8_t group_13_20_flag = 0x08;  // work cell 8
inline constexpr uint8_t job_active = 0x40;
inline constexpr int time_zone_feature = 44;
inline constexpr int utc_offset_feature = 45;
inline constexpr int common_bank_feature = 47;
inline constexpr uint8_t query_clock_first = 176;  // second .. year - 2000: 176..181
}  // namespace rtc_gear

// The job count N = (L - 3) / E of a scheduler bank (8-bit), 0 without cell
// 0, cell 3 or with E = 0.
unsigned rtc_job_count(const base_memory_bank& scheduler);

class DALI_RTC_IO : public BaseDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_alternative; }
    io_results_t read_device(CDALIDevice&) override { return io_not_supported; }
    // The write steps over the given settings: UTC offset (features 44 and
    // 45), scheduled jobs, astro data (feature 47); the first failure ends.
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    bool needs_read(CDALIDevice& device) override;

    static bool read_clock(CDALIDevice& device, clock_value& date, int32_t& offset);
    static bool set_clock(CDALIDevice& device, const clock_value& date, int32_t& offset);
};

io_results_t read_rtc_work_bank(CDALIDevice& device, DALIRTC_DeviceSettings_2& settings);
io_results_t read_rtc_clock(CDALIDevice& device, DALIRTC_DeviceSettings_2& settings);
io_results_t read_rtc_scheduler_bank(CDALIDevice& device, DALIRTC_DeviceSettings_2& settings);
io_results_t read_rtc_common_bank(CDALIDevice& device, DALIRTC_DeviceSettings_2& settings);
io_results_t write_rtc_utc_offset(CDALIDevice& device, DALIRTC_DeviceSettings_2& page);
io_results_t write_rtc_scheduled_jobs(CDALIDevice& device, DALIRTC_DeviceSettings_2& page);
io_results_t write_rtc_astro_data(CDALIDevice& device, DALIRTC_DeviceSettings_2& page);
