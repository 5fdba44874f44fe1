// The simulated twins the page tests put on the virtual bus (apart from the
// tests, whose settings headers clash with the simulation's cell names).
#include "configurator/pages/clock_radio_bus/tests/twins.h"

#include "configurator/simulation/sim_clock_devices.h"

std::unique_ptr<SimDeviceInterface> make_time_switch_twin() { return std::make_unique<SimDALI2_PSRTC_Device>(); }
std::unique_ptr<SimDeviceInterface> make_sequencer_twin()
{
    return std::make_unique<SimDALI2_RTC_Sequencer_Device>();
}
