#pragma once
// The maker's DALI-2 LED dimmers: one to four output channels that run as
// device type 6, 7 or 8 after the dimmer's operating mode (bank 2 cell 4:
// 0x91 switching, 0x92 colour, 0x96 plain levels, others device type 6).
//
// Step lists (behind the framework's DALI-2 list):
//   read   bank 0 ranges still missing, the shared bank-2 cells, the
//          extended scenes (bank 10, feature 9), the analogue settings
//          (bank 11, feature 10), the device-type part
//   write  min/max level and fades, the bank-2 cells, the extended scenes,
//          the device-type part
// Reads ask only for what is missing; writes send every value the write
// settings hold (see gear_family_io.h). A failed bank write leaves
// the bank locked and ends the write with io_command_failed.
//
// Besides the steps the class keeps the direct operations the dimmer pages
// call: the legacy and extended read and write, the read-needed tests, and
// the single actions (operating and output mode, channel assignment,
// calibration, analogue configuration, the table reads, the store of the
// reset-behaviour values).

#include <chrono>
#include <cstdint>

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/dali2_dimmer_settings.h"

namespace dimmer_mode {
inline constexpr uint8_t switching = 145, colour = 146, colour_dim = 147, two_colour = 148, dim_to_warm = 149,
                         levels_only = 150;
}

class DALI2LedDimmersIO : public gear_family::dali2_gear_family_io<DALI2DimmerDeviceSettings> {
public:
    DALI2LedDimmersIO();

    io_results_t read_device(CDALIDevice& device) override;
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    io_results_t read_device_extended(CDALIDevice& device) override;
    io_results_t write_device_extended(CDALIDevice& device, BaseDeviceSettings& settings) override;
    int get_extended_read_step_count(CDALIDevice&) override { return 40; }
    int get_extended_write_step_count(CDALIDevice&, BaseDeviceSettings&) override { return 20; }
    bool needs_read(CDALIDevice& device) override;
    bool needs_extended_read(CDALIDevice& device) override;

    // The single actions of the dimmer pages; false on any failure. A user's
    // abort while the channel assignment or the calibration is read, or the
    // analogue configuration written, passes through as DALIOperationAborted.
    static bool set_operating_mode(CDALIDevice& device, uint8_t mode,
                                   std::chrono::milliseconds settle = std::chrono::milliseconds(100));
    static bool set_output_mode(CDALIDevice& device, uint8_t mode);
    static bool read_mode_state(CDALIDevice& device);
    static bool read_channel_calibration(CDALIDevice& device);
    // The calibration dialog's name for the same read.
    static bool read_calibration_data(CDALIDevice& device) { return read_channel_calibration(device); }
    static bool write_analog_channel_config(CDALIDevice& device, DALI2DimmerDeviceSettings& settings, unsigned channel,
                                           std::chrono::milliseconds settle = std::chrono::milliseconds(600));
    static io_results_t read_analog_config(CDALIDevice& device, DALI2DimmerDeviceSettings& settings);
    static io_results_t read_color_dim_table(CDALIDevice& device);
    static io_results_t read_vor2ezir_table(CDALIDevice& device);
    static bool store_parameters_as_defaults(CDALIDevice& device,
                                             std::chrono::milliseconds wait = std::chrono::milliseconds(1100));
};

// The shared answers about a dimmer.
uint8_t get_led_dimmer_channel_count(const CDALIDevice& device);
uint8_t get_led_dimmer_logical_channel_count(const CDALIDevice& device);
int get_led_dimmer_device_kind(const CDALIDevice& device);
// The DALI device type the driver presents (4, 6, 7 or 8), which decides the
// tabs of its page.
inline int get_led_driver_device_type(const CDALIDevice& device) { return get_led_dimmer_device_kind(device); }

// The adapters' family entry of the dimmer settings (member banks and the
// device-type-7/8 parts), the tree's slot for stale part cells and the
// adapters' output count.
// Makes the LED driver keep its present values as the ones its
// user-settings RESET restores: command cell 1 of bank 7 takes 1 with the
// bank open, and the bank stays open 1.1 s while the driver stores them.
bool store_led_driver_reset_defaults(CDALIDevice& device);

void install_dali2_dimmer_services();
