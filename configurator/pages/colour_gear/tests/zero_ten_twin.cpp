/*
 * Hands out the simulated converter as its base interface and casts back to reach its banks.
 */
#include "configurator/pages/colour_gear/tests/zero_ten_twin.h"

#include "configurator/simulation/sim_0_10v_control_device.h"

std::unique_ptr<SimDeviceInterface> make_zero_ten_twin(uint8_t short_address)
{
    auto device = std::make_unique<Sim0_10V_DALI2_Device>();
    device->set_short_address(short_address);
    return device;
}

DALI2MemoryBank& zero_ten_twin_bank(SimDeviceInterface& device, uint8_t bank)
{
    // A device of another type throws std::bad_cast here.
    return dynamic_cast<Sim0_10V_DALI2_Device&>(device).get_or_create_bank(bank);
}
