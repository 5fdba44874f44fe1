#pragma once
// The maker's DALI-2 gear with a 0-10 V output: the standard status, level
// and scene steps (no system-failure level is ever written), its settings in
// memory bank 2 (cells 3..9, of which 4 and 5 are the gear's to report) and
// its device-type-5 part through the DT5 I/O.

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

class dali2_0_10v_io : public gear_family::dali2_gear_family_io<DALI2_0_10V_DeviceSettings> {
public:
    dali2_0_10v_io();
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_not_applicable; }
    bool needs_read(CDALIDevice&) override { return false; }
    bool needs_extended_read(CDALIDevice&) override { return false; }
};
