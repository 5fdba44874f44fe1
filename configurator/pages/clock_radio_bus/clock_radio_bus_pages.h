#pragma once
// The pages of the DALI-2 time switches, the radio gear, the bus node and the
// bus measurement; install_clock_radio_bus_pages() registers them (called once
// at start-up).

void install_clock_radio_bus_pages();
