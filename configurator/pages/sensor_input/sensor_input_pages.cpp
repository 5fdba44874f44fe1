/*
 * Runs the installer of each sensor and input page family in turn, so one call at start-up
 * registers them all; a family whose installer is left out of the list is not registered here.
 */
#include "configurator/pages/sensor_input/sensor_input_pages.h"

#include "configurator/pages/sensor_input/corridor/corridor_page.h"
#include "configurator/pages/sensor_input/qv/qv_page.h"
#include "configurator/pages/sensor_input/qv2_air/qv2_air_panels.h"
#include "configurator/pages/sensor_input/qv2_air/qv_air_monitor.h"
#include "configurator/pages/sensor_input/switch/switch_page.h"
#include "configurator/pages/sensor_input/touch/touch_page.h"

void install_sensor_input_pages()
{
    install_qv_sensor_pages();
    install_switch_pages();
    install_qv2_air_panels();
    install_qv_air_monitor();
    install_corridor_pages();
    install_touch_pages();
}
