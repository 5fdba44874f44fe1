#pragma once
// The gear I/O and the scene-set file reach a settings object's gear
// variables through one interface; this fills it with the settings adapters,
// so every gear family the adapters know is read and written alike.

#include <memory>

#include "configurator/adapters/gear_settings_access.h"

// The access of one settings object through the adapters; null when no gear
// adapter serves its class (the I/O then keeps to the object's own slots).
std::unique_ptr<gear_settings_access> make_adapter_gear_access(BaseDeviceSettings& settings);

// Fills gear_settings_access_service() with make_adapter_gear_access.
void install_gear_settings_access();
