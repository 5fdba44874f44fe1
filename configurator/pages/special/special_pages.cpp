/*
 * Joins the installers of the special device pages into one call for the start-up code.
 */
#include "configurator/pages/special/special_pages.h"

#include "configurator/pages/special/doviza_panels.h"
#include "configurator/pages/special/motor_page.h"
#include "configurator/pages/special/three_channel_page.h"

void install_special_pages()
{
    install_doviza_pages();
    install_motor_page();
    install_three_channel_pages();
}
