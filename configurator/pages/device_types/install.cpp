#include "configurator/pages/device_types/install.h"

#include "configurator/pages/device_types/default_scenes_dialog.h"
#include "configurator/pages/device_types/dt5_extension_panels.h"
#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/device_types/dt6_panels.h"
#include "configurator/pages/device_types/dt7_panels.h"

void install_device_type_pages()
{
    install_default_scenes_dialog();
    register_dt5_panels();
    register_dt5_extension_panels();
    register_dt7_panels();
    register_dt6_panels();
}
