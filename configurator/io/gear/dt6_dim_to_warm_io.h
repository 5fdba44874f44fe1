#pragma once
// DT6 dim-to-warm LED gear: the standard level and scene steps, its settings
// in memory bank 2 (cells 3..5, and 8..11 where the device has the further
// settings) and, on devices that have it, the 64-entry dim-to-warm table in
// bank 3 (cells 3..66). Writes send every cell the write settings hold.

#include <chrono>

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

class DT6Vor2EzirIO : public gear_family::dali2_gear_family_io<DT6_Vor2Ezir_DeviceSettings> {
public:
    DT6Vor2EzirIO();
    int get_read_step_count(CDALIDevice& device) override { return device.ident_read ? 8 + 27 : 8 + 43 + 27; }
    int get_write_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override;
    int get_read_specific_step_count(CDALIDevice& device) override { return get_read_step_count(device); }
    int get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return get_write_step_count(device, settings);
    }
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    io_results_t read_device_extended(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_extended(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    bool needs_extended_read(CDALIDevice&) override { return false; }

    // The dim-to-warm page's table read: a device whose settings are of
    // another class gets dim-to-warm settings first (DALI-1 gear values
    // carried over).
    static io_results_t read_vor2ezir_table(CDALIDevice& device);
    static DT6_Vor2Ezir_DeviceSettings* get_or_create_dt6_vor2ezir_settings(CDALIDevice& device);
    // The reset-behaviour store: the present parameters become the reset values.
    static bool store_parameters_as_defaults(CDALIDevice& device,
                                             std::chrono::milliseconds wait = std::chrono::milliseconds(4000));
};
