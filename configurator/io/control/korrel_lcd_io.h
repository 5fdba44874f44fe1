#pragma once
// The LCD display (class 5, id 33): nine parameter tables moved between its
// settings and the device (a read where a table did not answer reports 2,
// parts missing); and the switch coupler (class 5, id 5), whose
// page moves its data by other means, so its I/O sends nothing.

#include "configurator/io/base_device_io.h"

class DALI_LCD_DeviceSettings;

namespace korrel_lcd {
// Tables 1..8: these two entry ranges, read and written alike.
inline constexpr int first_room_table = 1;
inline constexpr int last_room_table = 8;
inline constexpr uint8_t low_first = 0, low_count = 32;
inline constexpr uint8_t high_first = 96, high_count = 16;
// Table 0: read whole, its first three entries written.
inline constexpr uint8_t general_write_count = 3;
inline constexpr int read_steps = 423;
inline constexpr int identification_steps = 23;
inline constexpr int write_extra_steps = 24;
}  // namespace korrel_lcd

class DALI_LCDDeviceIO : public BaseDeviceIO {
public:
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

    // Table 0 whole: 1, or 6 when the read fails.
    io_results_t read_table_0(CDALIDevice& device, DALI_LCD_DeviceSettings& settings);
};

class DALISwitchDeviceIO : public BaseDeviceIO {
public:
    io_results_t read_device(CDALIDevice& device) override { return read_device_specific(device); }
    int get_read_step_count(CDALIDevice&) override { return -1; }
    // Nothing is sent: the write does not apply here (the multi-device page
    // must not count the switch as written).
    io_results_t write_device(CDALIDevice&, BaseDeviceSettings&) override { return io_not_applicable; }
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
};
