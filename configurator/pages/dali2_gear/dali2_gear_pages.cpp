#include "configurator/pages/dali2_gear/dali2_gear_pages.h"

#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"
#include "configurator/pages/dali2_gear/dimmer/extended_scenes_hooks.h"

void install_dali2_gear_pages()
{
    install_dimmer_extended_scenes_hooks();
    install_dimmer_panels();
}
