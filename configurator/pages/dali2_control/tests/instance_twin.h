#pragma once
// The simulated 24-bit control devices of the page tests, for sources that
// cannot see the simulation's headers (its cell names clash with those of
// the settings classes).

#include <cstdint>
#include <memory>

#include "configurator/bus/sim_bus.h"

// A maker's control device at the address with four instances: 0 push
// button, 1 occupancy sensor, 2 light sensor, 3 general purpose sensor.
std::unique_ptr<SimDeviceInterface> make_instance_twin(uint8_t short_address);
// The twin's 32 device groups.
uint32_t twin_device_groups(SimDeviceInterface& device);
// The event filter (24 bits) the twin's instance holds.
uint32_t twin_event_filter(SimDeviceInterface& device, uint8_t instance);
// Whether the twin's instance is enabled.
bool twin_instance_enabled(SimDeviceInterface& device, uint8_t instance);
