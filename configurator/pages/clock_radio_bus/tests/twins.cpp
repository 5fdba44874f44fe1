// The simulated twins the page tests put on the virtual bus (apart from the
// tests, whose settings headers clash with the simulation's cell names).
#include "configurator/pages/clock_radio_bus/tests/twins.h"

#include "configurator/simulation/sim_clock_devices.h"

std::unique_ptr<SimDeviceInterface> make_time_switch_twin() { return std::make_unique<SimDALI2_PSRTC_Device>(); }
std::unique_ptr<SimDeviceInterface> make_sequencer_twin()
{
    return std::make_unique<SimDALI2_RTC_Sequencer_Device>();
}

#include "configurator/simulation/sim_dali2_leaves.h"

std::unique_ptr<SimDeviceInterface> make_radio_twin(uint8_t short_address)
{
    auto twin = std::make_unique<sim_dali2_radio>();
    twin->set_short_address(short_address);
    return twin;
}
DALI2MemoryBank& radio_twin_bank(SimDeviceInterface& twin, uint8_t bank)
{
    return dynamic_cast<sim_dali2_radio&>(twin).get_bank(bank);
}
uint8_t radio_twin_scene_level(SimDeviceInterface& twin, uint8_t scene)
{
    return dynamic_cast<sim_dali2_radio&>(twin).cell(gear_cell::scene0 + scene);
}
