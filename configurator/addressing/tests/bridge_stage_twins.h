#pragma once
#include <cstdint>
#include <memory>

#include "configurator/bus/sim_bus.h"

namespace bridge_stage_twins {
// A wireless bridge twin at a short address.
std::unique_ptr<SimDeviceInterface> make_bridge(uint8_t short_address);
// A DALI-1 gear without a short address.
std::unique_ptr<SimDeviceInterface> make_gear();
int operating_mode(const SimDeviceInterface& bridge);
// -1 for an absent cell.
int bank_cell(const SimDeviceInterface& bridge, uint8_t bank, uint8_t cell);
}  // namespace bridge_stage_twins
