#pragma once
// The device-type extension settings of DALI-2 gear, kept in the gear
// settings' map under the device type (5, 7, 8).

#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/extension_settings.h"

// Get-or-create: a missing entry is made empty and inserted; an entry of
// another class (or without an object) throws std::runtime_error "dev type
// settings not available" and leaves the map as it was.
DT5_DeviceSettings* get_dt5_settings(BaseDALI2Gear_DeviceSettings& gear);
DT7_DeviceSettings* get_dt7_settings(BaseDALI2Gear_DeviceSettings& gear);
DALIDT8_DeviceSettings* get_dt8_settings(BaseDALI2Gear_DeviceSettings& gear);
// The entry when it is of the class; null otherwise; nothing is created.
DT5_DeviceSettings* find_dt5_settings(const BaseDALI2Gear_DeviceSettings& gear);
DT7_DeviceSettings* find_dt7_settings(const BaseDALI2Gear_DeviceSettings& gear);
DALIDT8_DeviceSettings* find_dt8_settings(const BaseDALI2Gear_DeviceSettings& gear);
