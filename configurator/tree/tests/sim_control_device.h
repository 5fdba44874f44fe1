#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "configurator/simulation/sim_device.h"

// A 24-bit control device at the short address in the groups; identifying
// tells whether it runs its identification now.
std::unique_ptr<SimDeviceInterface> make_sim_control_device(uint8_t short_address, uint32_t groups,
                                                            std::function<bool()>& identifying);
