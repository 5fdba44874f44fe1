#pragma once
// Setting a DALI-2 control device's operating mode from its settings: DTR0 :=
// mode, SET OPERATING MODE (DTR0) to the device itself (sent twice), then the
// mode the device reports is stored into the settings.

#include "configurator/model/dali_device.h"

class BaseDALI2ControlDeviceSettings;

// False without a frame when the settings hold no operating mode.
bool send_settings_operating_mode(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings);
