#pragma once
// The DALI-2 gear that turns colour control (device type 8) into device-type-6
// outputs: the standard status read and fade writes, five cells of its own in
// memory bank 2 (4..8, edited by its pages), and its colour part through
// the DT8 I/O. It never sends the power-on or system-failure level.

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

class dali2_dt8_to_dt6_io : public gear_family::dali2_gear_family_io<DT8_to_DT6_DeviceSettings> {
public:
    dali2_dt8_to_dt6_io();
    int get_read_step_count(CDALIDevice&) override { return 8; }
    int get_write_step_count(CDALIDevice&, BaseDeviceSettings&) override { return -1; }
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_not_applicable; }
    io_results_t read_device_extended(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_extended(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    bool needs_read(CDALIDevice& device) override;
    bool needs_extended_read(CDALIDevice&) override { return false; }
};
