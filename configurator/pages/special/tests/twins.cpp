// The simulated twins the page tests put on the virtual bus (apart from the
// tests, whose settings headers clash with the simulation's cell names).
#include "configurator/pages/special/tests/twins.h"

#include "configurator/simulation/sim_sensors.h"

std::unique_ptr<SimDeviceInterface> make_doviza_twin() { return std::make_unique<Sim_DovizaC13Ctrl_Device>(); }
std::unique_ptr<SimDeviceInterface> make_qv_air_twin() { return std::make_unique<SimDALI_QVAir_Device>(); }
