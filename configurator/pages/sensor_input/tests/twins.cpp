/*
 * Builds simulated devices for the tests and hands them out as the plain simulation interface,
 * which keeps the concrete types inside this unit. The accessors cast back and return references
 * into the twin, so a write through them changes the simulated panel itself.
 */
#include "configurator/pages/sensor_input/tests/twins.h"

#include "configurator/simulation/sim_korrel_touch.h"
#include "configurator/simulation/sim_sensors.h"
#include "configurator/simulation/sim_small_devices.h"

std::unique_ptr<SimDeviceInterface> make_qv_air_sensor_twin() { return std::make_unique<SimDALI_QVAir_Device>(); }

std::unique_ptr<SimDeviceInterface> make_touch_twin(uint8_t short_address)
{
    auto twin = std::make_unique<SimDALITouch>();
    twin->short_address = short_address;
    return twin;
}

std::array<std::array<int32_t, 6>, 7>& touch_twin_records(SimDeviceInterface& twin)
{
    // Throws std::bad_cast for a twin of another kind.
    return dynamic_cast<SimDALITouch&>(twin).touch_records;
}
uint8_t& touch_twin_layout(SimDeviceInterface& twin) { return dynamic_cast<SimDALITouch&>(twin).touch_byte_b; }
uint8_t& touch_twin_options(SimDeviceInterface& twin) { return dynamic_cast<SimDALITouch&>(twin).touch_byte_a; }

std::unique_ptr<SimDeviceInterface> make_qv2_sensor_twin(uint8_t short_address)
{
    auto twin = std::make_unique<SimDALI2_QV_Device>();
    twin->set_short_address(short_address);
    return twin;
}
