#pragma once
// The simulated 24-bit control device for tests whose sources cannot see
// its header (its cell names clash with those of the settings classes).

#include <cstdint>
#include <memory>
#include <vector>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/memory_bank.h"

std::unique_ptr<SimDeviceInterface> make_sim24_device(uint8_t short_address);
void set_sim24_short_address(SimDeviceInterface& device, uint8_t short_address);
DALI2MemoryBank& sim24_bank(SimDeviceInterface& device, uint8_t bank);
// The input value an instance holds now (the one its last QUERY INPUT VALUE
// drew), most significant byte first, as many bytes as its resolution needs.
std::vector<uint8_t> sim24_input_value(SimDeviceInterface& device, uint8_t instance);
