#pragma once
// The one binder of the control-device families' steps: a step keeps the
// device's id and a plain function of the family's settings class, and
// finds both again when it runs (the tree may change while a list runs).
//
//   3  the device is not in the document
//   4  the settings (or page settings, for writes) are not of the family's
//      class, or the device is no 24-bit control device
//   6  the device has no short address: nothing is sent to a stand-in
//      broadcast
// Otherwise the step function's own result.

#include <functional>
#include <memory>
#include <string>

#include "configurator/io/base_device_io.h"
#include "configurator/model/dali_device.h"

template <class Settings>
using control_step_function = std::function<io_results_t(CDALIDevice&, Settings&)>;

template <class Settings>
io_results_t run_control_step(uint32_t device_id, const control_step_function<Settings>& step, bool page_settings)
{
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(device_id);
    if (!device) return io_device_missing;
    // A copy of the owner keeps the settings alive should the page drop them meanwhile.
    const std::shared_ptr<BaseDeviceSettings> held = page_settings ? device->settings_backup : device->settings;
    auto* settings = dynamic_cast<Settings*>(held.get());
    if (!settings || device->device_class != device_class::dali2_control_device) return io_wrong_settings;
    if (device->short_address >= 64) return io_not_supported;
    return step(*device, *settings);
}

// The callable of a step: read steps run on the settings that reads fill,
// write steps on the page settings that the panels edit.
template <class Settings>
std::function<io_results_t()> bind_control_step(uint32_t device_id, control_step_function<Settings> step,
                                                bool page_settings)
{
    return [device_id, step = std::move(step), page_settings] {
        return run_control_step<Settings>(device_id, step, page_settings);
    };
}
template <class Settings>
io_action control_read_step(std::string name, uint32_t device_id, control_step_function<Settings> step)
{
    return io_action(std::move(name), bind_control_step<Settings>(device_id, std::move(step), false));
}
template <class Settings>
io_action control_write_step(std::string name, uint32_t device_id, control_step_function<Settings> step)
{
    return io_action(std::move(name), bind_control_step<Settings>(device_id, std::move(step), true));
}
