#pragma once
// The soft-start device, read and written by the direct slots (no step
// list): its DALI-2 part, a list in bank 2 from cell 03 ended by a cell
// holding 0 (at most 03..1F), bank 3 read whole and 16 of its cells written.
//
// The device's settings object is never replaced here (the pages hold it
// while these slots run on their worker): settings of another class give 4.

#include "configurator/io/control/control_settings.h"
#include "configurator/io/control_device_io.h"

namespace softstart {
inline constexpr uint8_t list_bank = 2;
inline constexpr uint8_t first_list_cell = 0x03;
inline constexpr uint8_t last_list_cell = 0x1F;
inline constexpr uint8_t config_bank = 3;
}  // namespace softstart

class DALI_Softstart_IO : public BaseDALI2_ControlDeviceIO {
public:
    bool supports_io_action(io_actions) override { return false; }
    io_results_t read_device(CDALIDevice& device) override { return read_device_specific(device); }
    int get_read_step_count(CDALIDevice& device) override { return get_read_specific_step_count(device); }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return write_device_specific(device, settings);
    }
    int get_write_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return get_write_specific_step_count(device, settings);
    }
    io_results_t read_device_specific(CDALIDevice& device) override;
    int get_read_specific_step_count(CDALIDevice& device) override;
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override;
    int get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override;
};

// Bank 2's list cells 03.. up to and including the first 0 (all 29 without one).
unsigned softstart_list_length(const base_memory_bank& bank2);
