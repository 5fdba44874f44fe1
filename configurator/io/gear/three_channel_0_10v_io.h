#pragma once
// The maker's converter with up to three 0-10 V inputs, configured through
// Korrel frames: the firmware version, the device parameter byte (the
// operating mode, on firmware with feature 85) and one parameter table per
// input channel. No step lists: the converter's page calls the read and the
// write directly, with get_read_frame_count + 1 as its progress range.
//
// The write sends the operating mode only when it is known, and of each
// table every entry the settings hold, whatever was read before.

#include "configurator/io/base_device_io.h"
#include "configurator/io/gear/three_channel_0_10v_settings.h"

class _3x0_10VDALI_IO : public BaseDeviceIO {
public:
    bool supports_io_action(io_actions) override { return false; }
    io_results_t read_device(CDALIDevice& device) override;
    int get_read_step_count(CDALIDevice&) override { return -1; }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    int get_write_step_count(CDALIDevice&, BaseDeviceSettings&) override { return -1; }
    io_results_t read_device_specific(CDALIDevice& device) override { return read_device(device); }
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return write_device(device, settings);
    }
    io_results_t read_device_extended(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_extended(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    bool needs_read(CDALIDevice&) override { return true; }
    bool needs_extended_read(CDALIDevice&) override { return false; }

    static int get_read_frame_count(const CDALIDevice& device);
};
