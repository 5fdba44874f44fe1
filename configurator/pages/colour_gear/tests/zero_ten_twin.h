#pragma once
// The simulated DALI-2 0-10 V converter for tests whose sources cannot see
// its header (the 24-bit device's cell names clash with those of the
// settings classes).

#include <cstdint>
#include <memory>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/memory_bank.h"

std::unique_ptr<SimDeviceInterface> make_zero_ten_twin(uint8_t short_address);
DALI2MemoryBank& zero_ten_twin_bank(SimDeviceInterface& device, uint8_t bank);
