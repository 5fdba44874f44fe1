/*
 * Fills the given archive registry with the runtime_class objects of the settings classes, nine
 * entered directly and further families through three helper functions. The settings factory keeps
 * its own, separate list of makers: a class needs an entry here to be created while a network file
 * is read, and one there to be created by name for a device, so a new class has to be added to
 * both.
 */
#include "configurator/settings/settings_archive_classes.h"

#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/settings/phase_dimmer_settings.h"
#include "configurator/settings/nor_settings.h"
#include "configurator/settings/touch_device_settings.h"
#include "configurator/settings/vaveze_zazo_settings.h"

void register_settings_archive_classes(platform::archive_class_registry& registry)
{
    registry.add(BaseClass0_DeviceSettings::runtime_class);
    registry.add(BaseDALI2ControlDeviceSettings::runtime_class);
    registry.add(BaseDALI2DeviceSettings::runtime_class);
    registry.add(BaseDALI2Gear_DeviceSettings::runtime_class);
    registry.add(DALIPD_DeviceSettings::runtime_class);
    registry.add(DALINor_DeviceSettings::runtime_class);
    registry.add(DALITouchDeviceSettings::runtime_class);
    registry.add(Expander_DeviceSettings::runtime_class);
    register_plain_gear_archive_classes(registry);
    registry.add(DALI2_Radio_DeviceSettings::runtime_class);
    register_vaveze_zazo_archive_class(registry);
    register_dali2_dimmer_archive_classes(registry);
}
