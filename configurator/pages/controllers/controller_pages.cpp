#include "configurator/pages/controllers/controller_pages.h"

#include "configurator/pages/controllers/rotary/rotary_page.h"
#include "configurator/pages/controllers/sequencer/sequencer_pages.h"

void install_controller_pages()
{
    install_sequencer_pages();
    install_rotary_pages();
}
