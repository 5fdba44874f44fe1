/*
 * Makes the simulated 24-bit control device and reaches into its banks, address and instances for
 * callers that hold it only as a SimDeviceInterface. The accessors cast the reference back with
 * dynamic_cast, so a device of another class ends in std::bad_cast instead of being misread.
 */
#include "configurator/io/control/tests/sim24_access.h"

#include "configurator/simulation/sim_dali24_device.h"

std::unique_ptr<SimDeviceInterface> make_sim24_device(uint8_t short_address)
{
    auto device = std::make_unique<SimDALI24BitDevice>();
    device->set_short_address(short_address);
    return device;
}

DALI2MemoryBank& sim24_bank(SimDeviceInterface& device, uint8_t bank)
{
    return dynamic_cast<SimDALI24BitDevice&>(device).get_or_create_bank(bank);
}

void set_sim24_short_address(SimDeviceInterface& device, uint8_t short_address)
{
    dynamic_cast<SimDALI24BitDevice&>(device).set_short_address(short_address);
}

std::vector<uint8_t> sim24_input_value(SimDeviceInterface& device, uint8_t instance)
{
    auto& d = dynamic_cast<SimDALI24BitDevice&>(device);
    std::vector<uint8_t> bytes;
    const auto it = d.instances.find(instance);
    if (it == d.instances.end()) return bytes;
    // Rounds the resolution in bits up to whole bytes: 10 bits give 17 / 8 = 2, and an unset
    // resolution gives none.
    const unsigned n = (it->second[instance_cell::resolution].value_or(0) + 7u) / 8u;
    for (unsigned i = 0; i < n; ++i) bytes.push_back(it->second[instance_cell::value + i].value_or(0));
    return bytes;
}
