#pragma once
// The bus side of the LED calibration dialog, run on the dialog's worker: it
// reads the device's calibration once, then turns each command of the
// channel calibration panel into frames. Levels are configuration commands;
// a drive to the minimum or maximum runs with the fade time at 0 (the old
// fade time is asked once per address and put back after the drive); the
// calibration values are single-location writes into the calibration bank,
// mirrored into the adapter's working image once the device took them. The
// adapter's commit, when the worker is destroyed, brings them into the
// settings object.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "configurator/pages/led_driver/calibration_memory_bank_adapter.h"

class CDALIDevice;
class device_io_session;
struct calibration_command;

namespace led_calibration {

// The command kinds of the channel calibration panel.
namespace kind {
inline constexpr uint8_t set_min_level = 0, set_max_level = 1, store_mid_point = 2, drive_min = 3, drive_max = 4,
                         drive_mid_point = 5, store_min_calibration = 6, store_mid_calibration = 7,
                         store_max_calibration = 8;
}
// The kinds whose effect depends on the channel: the calibration values
// stored in the bank and the drive to the stored 33 % point.
constexpr bool names_channel(uint8_t k)
{
    return k == kind::store_mid_point || k == kind::drive_mid_point || k == kind::store_min_calibration ||
           k == kind::store_mid_calibration || k == kind::store_max_calibration;
}

// The arc power level that shows the 33 % point (a fraction of 65535) on
// the logarithmic dimming curve; 0 for 0.
uint8_t mid_point_level(uint16_t mid_point);

class worker {
public:
    // parts: the device's parts sorted by channel number (the first is the
    // one read and written); fade_times: per short address the fade time it
    // had before its first drive, kept by the dialog across runs.
    worker(std::vector<std::shared_ptr<CDALIDevice>> parts, std::map<uint8_t, uint8_t>& fade_times);
    ~worker();
    worker(const worker&) = delete;
    worker& operator=(const worker&) = delete;

    // Opens the run (quiet session, calibration read); false when there is
    // nothing to calibrate or the read failed.
    bool read();
    // After the read: bus retries at 2; false when the first part has no
    // network (end() puts the retries back).
    bool begin_commands();
    // Both of the above.
    bool begin();
    // One command. False when the device did not take it (a failed bank
    // write, no part at its address); DCException when its frames ended in
    // a bus error after the sender's attempts; std::runtime_error when the
    // calibration bank is not available.
    bool execute(const calibration_command& c);
    // Closes the device access of the run (bus retries back, session ended).
    // The adapter stays until the worker is destroyed.
    void end();

    calibration_memory_bank_adapter* adapter() const { return adapter_.get(); }
    // Called with a level the device took (kinds 0 and 1) for the part at
    // the address; where the settings take it (unset: at once).
    std::function<void(const std::shared_ptr<CDALIDevice>& part, uint8_t kind, uint8_t level)> level_taken;

private:
    bool drive(uint8_t address, uint8_t level, bool with_fade_guard);
    bool write_calibration(uint8_t location, unsigned channel, uint16_t value);

    std::vector<std::shared_ptr<CDALIDevice>> parts_;
    std::map<uint8_t, uint8_t>& fade_times_;
    std::unique_ptr<device_io_session> session_;
    std::unique_ptr<calibration_memory_bank_adapter> adapter_;
    int32_t saved_retries_ = 1;
    bool retries_changed_ = false;
};

}  // namespace led_calibration
