/*
 * Copies values between a device's settings and its edit copy, in both directions, through one
 * helper that prefers assigning into the existing object to replacing it.
 */
#include "configurator/adapters/edit_settings.h"

#include <typeinfo>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"

namespace {

// target := source, in place when target is an object of the same class.
void copy_into(std::shared_ptr<BaseDeviceSettings>& target, const BaseDeviceSettings& source)
{
    if (target.get() == &source) return;
    // typeid compares the most derived classes, so a subclass does not count as the same. A
    // refused assign falls through to the clone, which does replace the object.
    if (target && typeid(*target) == typeid(source) && target->assign(source)) return;
    // A null clone leaves the target as it was.
    if (auto copy = source.clone()) target = std::move(copy);
}

}  // namespace

BaseDeviceSettings* get_device_settings(CDALIDevice& device)
{
    if (!device.settings) return nullptr;
    if (!device.settings_backup) copy_into(device.settings_backup, *device.settings);
    return device.settings_backup.get();
}

bool set_device_settings(CDALIDevice& device, const BaseDeviceSettings& source)
{
    copy_into(device.settings, source);
    if (!device.settings) return false;
    copy_into(device.settings_backup, *device.settings);
    return true;
}

void reset_edit_settings(CDALIDevice& device)
{
    if (device.settings) copy_into(device.settings_backup, *device.settings);
}

void commit_edit_settings(CDALIDevice& device)
{
    if (device.settings_backup) copy_into(device.settings, *device.settings_backup);
}
