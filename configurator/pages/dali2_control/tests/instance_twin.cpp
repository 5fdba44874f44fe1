/*
 * Builds a simulated control device behind its plain interface, then casts that interface back to
 * the 24-bit class to read its groups and cells. The casts are by reference, so a device of
 * another class throws std::bad_cast.
 */
#include "configurator/pages/dali2_control/tests/instance_twin.h"

#include "configurator/simulation/sim_dali24_device.h"

std::unique_ptr<SimDeviceInterface> make_instance_twin(uint8_t short_address)
{
    auto device = std::make_unique<SimTavrishDALI24_ControlDevice>(0x51000123u, 0x51u);
    device->set_short_address(short_address);
    // Call order gives the instance numbers 0 to 3 the header lists.
    device->add_instance(1, 1);
    device->add_instance(3, 1);
    device->add_instance(4, 10);
    device->add_instance(6, 16);
    return device;
}

uint32_t twin_device_groups(SimDeviceInterface& device)
{
    return dynamic_cast<SimDALI24BitDevice&>(device).device_groups();
}

uint32_t twin_event_filter(SimDeviceInterface& device, uint8_t instance)
{
    const instance_image& image = dynamic_cast<SimDALI24BitDevice&>(device).instances.at(instance);
    uint32_t filter = 0;
    // Low byte first: cells 0x01, 0x02, 0x03 give 0x030201, and an absent cell counts as 0.
    for (size_t i = 0; i < 3; ++i) filter |= uint32_t{image[instance_cell::filter0 + i].value_or(0)} << (8 * i);
    return filter;
}

bool twin_instance_enabled(SimDeviceInterface& device, uint8_t instance)
{
    return dynamic_cast<SimDALI24BitDevice&>(device).instances.at(instance)[instance_cell::enabled].value_or(0) != 0;
}
