#pragma once
// The clocks of the DALI-2 time switches (the power-supply clock and the
// clock sequencer): reading the device's clock with its deviation from the
// PC clock, and setting it.
//
// Date-time bank (4 on the power-supply clock, 7 on the sequencer):
//   12      time valid (0: the clock holds no time), on devices that have it
//   13..20  clock block, read together: 15 year - 2000, 16 month, 17 day,
//           18 hour, 19 minute, 20 second
//   21      clock command: 0 freezes the clock block for reading, 1 takes
//           cells 15..20 over into the clock (then 0 again 500 ms later)
// The deviation (PC time in UTC minus device time, seconds, signed) is kept
// little-endian in parameter cells 41..44 of the settings.
//
// Every bank write is an unlocked run that is relocked on every way out
// (failures and a user abort included); a set is good only when the clock
// read back is within 5 s of the time set, on either side.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "configurator/adapters/clock_dates.h"
#include "configurator/io/device_description_io.h"
#include "configurator/io/io_action.h"
#include "configurator/model/dali_device.h"

class BaseDALI2ControlDeviceSettings;

struct clock_family {
    int32_t product;
    const char* settings_class;
    uint8_t datetime_bank;
    uint8_t common_bank;
    int time_valid_feature;  // the firmware feature that brings cell 12; -1: every device has it
    bool information_24_29;  // date-time cells 24..29 hold device information
    bool common_106_107;     // the common bank's cells 106 and 107 go with the system state
};
// The family of the device's product; null for other devices.
const clock_family* find_clock_family(const CDALIDevice& device);

inline constexpr unsigned clock_deviation_parameter = 41;
inline constexpr uint8_t clock_block_first = 13, clock_block_last = 20, clock_date_first = 15, clock_command_cell = 21,
                         clock_valid_cell = 12;

// Parameter cells 41..44 := deviation, little-endian, present; the signed
// value of the cells (absent ones as 0).
void store_clock_deviation(BaseDALI2ControlDeviceSettings& settings, int32_t deviation);
int32_t stored_clock_deviation(const BaseDALI2ControlDeviceSettings& settings);

// The "Reading RTC" step: freezes the clock block, reads it into the
// settings' date-time bank and stores the deviation. 1 read, 6 failed; a
// device whose clock holds no time gives 1 with the clock block absent.
io_results_t read_clock_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings);

// Reads the clock without touching the device's settings; false when the
// device gave no complete clock block.
bool read_device_clock(CDALIDevice& device, clock_value& time, int32_t& deviation);
// Sets the clock to time and reads it back (the deviation with it). The
// date-time cells set are kept in the device's settings in every case.
// False for a time outside 2000..2255, an invalid time, a failed write or
// read, or a read-back 5 s or more away from the time set.
bool set_device_clock(CDALIDevice& device, const clock_value& time, int32_t& deviation);

// The steps of the two clock families' step lists (the schedules, timer
// jobs and astro data steps are in clock_schedule_io.h).
io_results_t read_clock_settings_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings);
io_results_t read_astro_clock_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings);
io_results_t write_clock_settings_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings);

class DALI2_PSRTC_IO : public BaseDALI2_TavrishControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override
    {
        return BaseDALI2_TavrishControlDeviceIO::supports_io_action(kind) && kind >= io_read &&
               kind <= io_write_alternative;
    }
};
// Built like the power-supply clock, on its own banks.
class DALI2_RTCSeq_IO : public DALI2_PSRTC_IO {};

// The pause between taking the time over and ending the take-over; the
// tests shorten it.
std::chrono::milliseconds& clock_take_over_pause();
// 100 ns ticks since 1970-01-01 UTC of the PC clock; the tests replace it.
std::function<int64_t()>& clock_now_ticks();
