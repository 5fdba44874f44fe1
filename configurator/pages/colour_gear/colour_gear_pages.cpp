/*
 * Start-up wiring for the colour and gear family: it fetches the shared settings and archive
 * registries, passes both to each settings registration, then runs the page installers, which take
 * no arguments.
 */
#include "configurator/pages/colour_gear/colour_gear_pages.h"

#include "configurator/pages/colour_gear/blinds/jalousie_page.h"
#include "configurator/pages/colour_gear/blinds/jalousie_settings.h"
#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/pages/colour_gear/dt7/dt7_settings.h"
#include "configurator/pages/colour_gear/multichannel_dimmer/multichannel_subpage.h"
#include "configurator/pages/colour_gear/multichannel_dimmer/two_channel_subpage.h"
#include "configurator/pages/colour_gear/relay_composite_page.h"
#include "configurator/pages/colour_gear/rgb_settings.h"
#include "configurator/pages/colour_gear/tunable_white/cwww_settings.h"
#include "configurator/pages/colour_gear/zero_ten_device_page.h"
#include "configurator/pages/colour_gear/zero_ten_led_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"

void install_colour_gear_pages()
{
    // Both registries are held by reference, so the classes added below land in the shared objects
    // and outlast this call.
    settings_class_registry& settings = settings_classes();
    platform::archive_class_registry& archive = platform::archive_classes();
    register_rgb_settings(settings, archive);
    register_cwww_settings(settings, archive);
    register_zero_ten_led_settings(settings, archive);
    register_dt7_settings(settings, archive);
    // Besides filling the two registries passed in, this adds the blinds controller's settings
    // family, whose registry it fetches itself.
    register_jalousie_settings(settings, archive);
    install_dali1_gear_pages();
    install_jalousie_page();
    install_zero_ten_device_page();
    install_relay_composite_page();
    install_two_channel_subpage();
    install_multichannel_subpage();
}
