#pragma once
// The control-device I/O reaches the type-specific variables of instances of
// types 6, 0 and 31 through one interface; this fills it with the instance
// adapters.

#include <memory>

#include "configurator/adapters/instance_variables_access.h"

// The access of one instance through the adapter of its type; null when the
// instance is missing, its type is unknown or no adapter serves the type.
std::unique_ptr<instance_variables_access> make_adapter_instance_access(BaseDeviceSettings& settings,
                                                                         uint8_t instance);

// Fills instance_variables_access_service() with make_adapter_instance_access.
void install_instance_variables_access();
