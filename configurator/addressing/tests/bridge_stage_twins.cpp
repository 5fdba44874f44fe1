// The twins of the bridge stage tests, kept apart from the I/O headers whose
// cell names the simulation's own overlap.

#include "bridge_stage_twins.h"

#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/simulation/sim_zephal_devices.h"

namespace bridge_stage_twins {

std::unique_ptr<SimDeviceInterface> make_bridge(uint8_t short_address)
{
    auto twin = std::make_unique<Sim_ZephalBridge_Device>(0, 0);
    twin->set_short_address(short_address);
    return twin;
}

std::unique_ptr<SimDeviceInterface> make_gear() { return std::make_unique<SimDALIBallast>(); }

int operating_mode(const SimDeviceInterface& bridge)
{
    return dynamic_cast<const Sim_ZephalBridge_Device&>(bridge).cell(device_cell::operating_mode);
}

int bank_cell(const SimDeviceInterface& bridge, uint8_t bank, uint8_t cell)
{
    const auto& twin = dynamic_cast<const Sim_ZephalBridge_Device&>(bridge);
    const auto it = twin.memory_banks.find(bank);
    if (it == twin.memory_banks.end() || !it->second[cell].has_value()) return -1;
    return it->second[cell].value();
}

}  // namespace bridge_stage_twins
