// A simulated DALI-2 control device for the tree's tests, kept apart from
// the settings headers whose cell names its own header shares.
#include "configurator/tree/tests/sim_control_device.h"

#include "configurator/simulation/sim_dali24_device.h"

std::unique_ptr<SimDeviceInterface> make_sim_control_device(uint8_t short_address, uint32_t groups,
                                                            std::function<bool()>& identifying)
{
    auto device = std::make_unique<SimDALI24BitDevice>();
    device->set_short_address(short_address);
    device->set_device_groups(groups);
    identifying = [d = device.get()] { return d->is_identifying(); };
    return device;
}
