#pragma once
// The simulated 24-bit control device for tests whose sources cannot see
// its header (its cell names clash with those of the settings classes).

#include <cstdint>
#include <memory>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/memory_bank.h"

std::unique_ptr<SimDeviceInterface> make_sim24_device(uint8_t short_address);
void set_sim24_short_address(SimDeviceInterface& device, uint8_t short_address);
DALI2MemoryBank& sim24_bank(SimDeviceInterface& device, uint8_t bank);
