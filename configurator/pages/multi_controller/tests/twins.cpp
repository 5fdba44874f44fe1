#include "configurator/pages/multi_controller/tests/twins.h"

#include "configurator/catalogue/sim_zrvl.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/simulation/sim_input_devices.h"

std::unique_ptr<SimDeviceInterface> make_zr_nfc_twin() { return std::make_unique<SimDALI_ZR_NFCDevice>(0, 1); }

std::unique_ptr<SimDeviceInterface> make_pd2_twin(uint8_t short_address)
{
    auto twin = std::make_unique<SimDALI_PD2>();
    twin->set_short_address(short_address);
    return twin;
}

DALI2MemoryBank& pd2_twin_bank(SimDeviceInterface& twin, uint8_t bank)
{
    return dynamic_cast<SimDALI_PD2&>(twin).get_bank(bank);
}

std::unique_ptr<SimDeviceInterface> make_power_supply_twin() { return std::make_unique<SimDALI_ZRVLDevice>(); }
