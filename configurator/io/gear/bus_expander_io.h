#pragma once
// The DALI-1 bus expander: answers like a control gear (levels, scenes,
// groups) and keeps three settings of its own in memory bank 3 (cells 4, 6
// and 7, each written only where the device has the feature). Its values
// live in Expander_DeviceSettings with a validity bit each; the expander
// page calls the read and write slots directly.

#include "configurator/io/base_device_io.h"

class DALIExpanderIO : public BaseDeviceIO {
public:
    bool supports_io_action(io_actions) override { return false; }
    io_results_t read_device(CDALIDevice& device) override { return read_device_specific(device); }
    int get_read_step_count(CDALIDevice& device) override { return device.ident_read ? 32 : 69; }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& s) override
    {
        return write_device_specific(device, s);
    }
    int get_write_step_count(CDALIDevice&, BaseDeviceSettings&) override { return 38; }
    io_results_t read_device_specific(CDALIDevice& device) override;
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override;
    io_results_t read_device_extended(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_extended(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    bool needs_read(CDALIDevice&) override { return true; }
    bool needs_extended_read(CDALIDevice&) override { return false; }
};
