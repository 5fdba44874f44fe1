/*
 * Hides the concrete simulation classes behind SimDeviceInterface; twin_bank creates a bank that
 * is absent and throws std::bad_cast for a device of another class.
 */
#include "configurator/pages/zephal/tests/zephal_twin_access.h"

#include "configurator/simulation/sim_zephal_devices.h"

std::unique_ptr<SimDeviceInterface> make_bridge_twin(unsigned variant, uint8_t short_address)
{
    auto device = std::make_unique<Sim_ZephalBridge_Device>(variant, 0);
    device->set_short_address(short_address);
    return device;
}

DALI2MemoryBank& twin_bank(SimDeviceInterface& device, uint8_t bank)
{
    return dynamic_cast<SimDALI24BitDevice&>(device).get_or_create_bank(bank);
}
