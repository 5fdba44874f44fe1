/*
 * Chains the registration calls of the device-type pages, so that one call at start-up makes them
 * all known. The xy settings are handed the two class tables they enter themselves in; the other
 * calls take no argument. A new group of panels needs its own call here.
 */
#include "configurator/pages/device_types/install.h"

#include "configurator/pages/device_types/default_scenes_dialog.h"
#include "configurator/pages/device_types/dim_to_warm_table_panels.h"
#include "configurator/pages/device_types/dt5_extension_panels.h"
#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/device_types/dt6_panels.h"
#include "configurator/pages/device_types/dt7_panels.h"
#include "configurator/pages/device_types/dt8_to_dt6_panels.h"
#include "configurator/pages/device_types/xy_device_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"

void install_device_type_pages()
{
    install_default_scenes_dialog();
    register_dt5_panels();
    register_xy_device_settings(settings_classes(), platform::archive_classes());
    register_dt8_to_dt6_panels();
    register_dim_to_warm_panels();
    register_dt5_extension_panels();
    register_dt7_panels();
    register_dt6_panels();
}
