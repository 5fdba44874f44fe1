#pragma once
// The channel calibration of the maker's LED drivers: for each of up to four
// output channels the calibration of three points of the output curve and
// the position of the 33 % point, in one memory bank (bank 9 of the LED
// drivers, bank 3 of the DALI-2 PD devices; the number travels with the
// image). Every value is 16 bits, low byte first:
//
//   3 + 8c  calibration of the minimum level   (raw units, 1..6553)
//   5 + 8c  calibration of the 33 % point      (raw units, 10000..50000)
//   7 + 8c  calibration of the maximum level   (raw units, 32767..65535)
//   9 + 8c  position of the 33 % point         (fraction of 65535, 655..58981)
//
// Channels 4 and up have no cells: they read as 0 and writes are skipped.
//
// calibration_memory_bank_adapter is a change-tracking view of that bank in
// one settings object: load() copies the bank into a reference and a
// working image, users edit the working image, and the destructor copies
// into the settings bank every cell the working image holds differently
// from the reference (cells absent in the working image stay as they are).

#include <cstdint>
#include <optional>

#include "configurator/model/memory_bank.h"
#include "configurator/settings/dali2_dimmer_settings.h"

class BaseDeviceSettings;
class CDALIDevice;

namespace led_calibration_cells {
inline constexpr unsigned channels = 4;
inline constexpr uint8_t min_calibration = 3, mid_calibration = 5, max_calibration = 7, mid_point = 9;
inline constexpr uint8_t stride = 8;
// The first location of a value of channel c (c below 4).
constexpr uint8_t location(uint8_t value, unsigned channel) { return static_cast<uint8_t>(value + stride * channel); }
static_assert(location(mid_point, 3) + 1 == 34, "channel 3 ends at location 34");
inline constexpr uint8_t pd_bank = 3;
}  // namespace led_calibration_cells

// The text users give when they need the working image and there is none.
inline constexpr const char* calibration_bank_missing = "calibration memory bank adapter: bank not available";

struct calibration_memory_bank_adapter {
    explicit calibration_memory_bank_adapter(BaseDeviceSettings* settings);
    ~calibration_memory_bank_adapter();
    calibration_memory_bank_adapter(const calibration_memory_bank_adapter&) = delete;
    calibration_memory_bank_adapter& operator=(const calibration_memory_bank_adapter&) = delete;

    // The settings object's calibration bank: bank 3 of a PD device's bank
    // list, else the LED driver's bank 9; null for other settings.
    base_memory_bank* get_bank() const;
    // Both images from the settings bank (nothing when there is none).
    void load();
    // Refreshes the settings' calibration bank from the device (the LED
    // driver's or the PD device's read), then loads. False at once, without a
    // frame, for settings of another class.
    bool read_from_device(CDALIDevice& device);

    // The working image; std::runtime_error(calibration_bank_missing) when
    // there is none.
    DALI2LEDCalibrationBank& working_image();
    // A 16-bit value of the working image (an absent byte counts as 0; no
    // working image: 0) and its change; channels 4 and up read 0 and are
    // not written.
    uint16_t get_value(uint8_t value, unsigned channel) const;
    void set_value(uint8_t value, unsigned channel, uint16_t v);

    BaseDeviceSettings* settings;
    int32_t settings_class;
    bool loaded = false;
    DALI2MemoryBank reference;
    std::optional<DALI2LEDCalibrationBank> working;
};

// The 16-bit little-endian value at location (an absent byte counts as 0).
uint16_t calibration_value_at(const base_memory_bank& image, uint8_t location);
