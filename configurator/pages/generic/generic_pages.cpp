#include "configurator/pages/generic/generic_pages.h"

#include "configurator/pages/generic/generic_commands_panel.h"

void install_generic_pages()
{
    install_generic_command_panels();
}
