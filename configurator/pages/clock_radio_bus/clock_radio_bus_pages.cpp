#include "configurator/pages/clock_radio_bus/clock_radio_bus_pages.h"

#include "configurator/pages/clock_radio_bus/clocks/clock_pages.h"
#include "configurator/pages/clock_radio_bus/radio/radio_pages.h"

void install_clock_radio_bus_pages()
{
    install_clock_pages();
    install_radio_pages();
}
