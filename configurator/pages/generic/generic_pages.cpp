/*
 * Runs the four registration functions of the generic pages one after another; it passes nothing
 * between them and reports no result.
 */
#include "configurator/pages/generic/generic_pages.h"

#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/pages/generic/group_page.h"
#include "configurator/pages/generic/led_dimmer_page.h"
#include "configurator/pages/generic/value_panels.h"

void install_generic_pages()
{
    install_generic_command_panels();
    install_group_page();
    install_generic_value_panels();
    install_led_dimmer_page();
}
