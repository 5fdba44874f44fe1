/*
 * Runs the installers of the controller families one after another, so that their settings
 * classes, pages and panels are registered before use.
 */
#include "configurator/pages/controllers/controller_pages.h"

#include "configurator/pages/controllers/circadian/circadian_page.h"
#include "configurator/pages/controllers/circadian/circadian_settings.h"
#include "configurator/pages/controllers/dali2_test/dali2_test_page.h"
#include "configurator/pages/controllers/expander/expander_mini_panels.h"
#include "configurator/pages/controllers/expander/expander_page.h"
#include "configurator/pages/controllers/jt/jt_panel.h"
#include "configurator/pages/controllers/lcd/lcd_panels.h"
#include "configurator/pages/controllers/power_supply/ps2_page.h"
#include "configurator/pages/controllers/rotary/rotary_page.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"
#include "configurator/pages/controllers/sequencer/sequencer_pages.h"
#include "configurator/pages/controllers/zr4l_buttons/zr4l_button_panels.h"

void install_controller_pages()
{
    // The only call here that is handed its registries, one for making settings and one for the
    // archive; it adds both circadian settings classes.
    register_circadian_settings(settings_classes(), platform::archive_classes());
    install_sequencer_pages();
    install_rotary_pages();
    install_circadian_pages();
    // Registers the expander's cell panels and the modular panel that holds them;
    // install_expander_page below is a separate function.
    install_expander_pages();
    install_dali2_test_page();
    install_zr4l_button_pages();
    install_lcd_pages();
    install_ps2_page();
    install_expander_page();
    install_jt_panels();
}
