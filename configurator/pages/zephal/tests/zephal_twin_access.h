#pragma once
// The simulated Zephal devices, reached from tests that also see the
// settings headers (the simulation's cell names clash with theirs).

#include <cstdint>
#include <memory>

#include "configurator/model/memory_bank.h"

class SimDeviceInterface;

std::unique_ptr<SimDeviceInterface> make_bridge_twin(unsigned variant, uint8_t short_address);
DALI2MemoryBank& twin_bank(SimDeviceInterface& device, uint8_t bank);
