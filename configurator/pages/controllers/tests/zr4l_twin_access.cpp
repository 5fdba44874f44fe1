// The coupler twin's application controller, from a source that can see the
// 24-bit device's header (its cell names clash with the settings classes').

#include "configurator/simulation/sim_dali24_device.h"

void enable_sim24_application_controller(SimDeviceInterface& device)
{
    auto& d = dynamic_cast<SimDALI24BitDevice&>(device);
    d.device_variables[device_cell::controller_present] = 1;
    d.device_variables[device_cell::controller_enabled] = 1;
}
