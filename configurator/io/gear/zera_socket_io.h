#pragma once
// The ZERA DALI socket: DALI-2 gear whose luminaire data sit in memory bank
// 1 (cells 3..17) and whose levels and scenes are the standard ones. It has
// no step lists: its page calls the direct reads and writes. A device whose
// settings are of another class gets socket settings at its first read
// (DALI-1 gear values carried over).
//
// The write sends the fades, the power-on and system-failure levels and the
// scenes (as a complete set), each whenever the write settings hold it, and
// the groups on a full write; MIN and MAX LEVEL are never written here.

#include "configurator/io/dali2_device_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

class zera_dali_socket_io : public BaseDALI2DeviceIO {
public:
    bool supports_io_action(io_actions) override { return false; }
    io_results_t read_device(CDALIDevice& device) override;
    int get_read_step_count(CDALIDevice& device) override { return 8 + get_extended_read_step_count(device) + 25; }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    int get_write_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override;
    io_results_t read_device_specific(CDALIDevice& device) override { return read_device(device); }
    int get_read_specific_step_count(CDALIDevice& device) override { return get_read_step_count(device); }
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return write_device(device, settings);
    }
    int get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return get_write_step_count(device, settings);
    }
    // The luminaire data of bank 1 still missing.
    io_results_t read_device_extended(CDALIDevice& device) override;
    io_results_t write_device_extended(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    int get_extended_read_step_count(CDALIDevice& device) override;
    int get_extended_write_step_count(CDALIDevice&, BaseDeviceSettings&) override { return -1; }
    bool needs_read(CDALIDevice& device) override;
    bool needs_extended_read(CDALIDevice&) override { return false; }

    static ZeraDaliSocket_DeviceSettings* get_or_create_socket_settings(CDALIDevice& device);
};
