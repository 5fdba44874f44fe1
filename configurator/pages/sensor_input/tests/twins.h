#pragma once
// Twins of the sensor and input devices, made apart: the simulation's
// headers clash with the settings classes' cell names.
#include <array>
#include <cstdint>
#include <memory>

class SimDeviceInterface;
std::unique_ptr<SimDeviceInterface> make_qv_air_sensor_twin();

// A DALI-1 touch panel (Korrel class 5, type 2, firmware 3.7) at the short
// address, and its parameter records (record b: destination, -, ON, OFF,
// dim mode, fade time) and layout and option bytes.
std::unique_ptr<SimDeviceInterface> make_touch_twin(uint8_t short_address);
std::array<std::array<int32_t, 6>, 7>& touch_twin_records(SimDeviceInterface& twin);
uint8_t& touch_twin_layout(SimDeviceInterface& twin);
uint8_t& touch_twin_options(SimDeviceInterface& twin);
// The QV2 sensor (type 412) at the short address.
std::unique_ptr<SimDeviceInterface> make_qv2_sensor_twin(uint8_t short_address);
