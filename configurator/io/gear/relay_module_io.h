#pragma once
// The maker's DALI-2 relay modules: the standard status, level and scene
// steps, their settings in memory bank 2 (which cells depends on the model
// and its firmware features), the whole of bank 4 where the model keeps
// further data there, and a device-type-7 (switching) or device-type-5
// (0-10 V) part on the models that carry one. The extended read and write
// handle the application settings the module's page edits, and the bank-0
// unit numbers of every unit of the physical device.

#include <chrono>

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

class dali2_rm_io : public gear_family::dali2_gear_family_io<DALI2_RM_DeviceSettings> {
public:
    dali2_rm_io();
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_extended; }
    bool needs_read(CDALIDevice& device) override;
    bool needs_extended_read(CDALIDevice& device) override;
    // The page's write: the module's whole write list on the given settings
    // (standard parameters and scenes, the bank-2 and bank-4 cells, the
    // device-type part); the first failure ends it.
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;

    // The reset-behaviour store: the present parameters become the values a
    // RESET brings back (bank 3, the gear given `wait` to store them).
    static bool store_rm_parameters_as_defaults(CDALIDevice& device,
                                                std::chrono::milliseconds wait = std::chrono::milliseconds(400));
};
