#pragma once
// The simulated rotary and wireless input devices for tests whose sources
// cannot see their headers (their cell names clash with those of the
// settings classes).

#include <cstdint>
#include <memory>

#include "configurator/bus/sim_bus.h"

std::unique_ptr<SimDeviceInterface> make_sim_rot_nfc_nvt(uint8_t short_address);
std::unique_ptr<SimDeviceInterface> make_sim_rot_nfc_button(uint8_t short_address, uint8_t buttons);
std::unique_ptr<SimDeviceInterface> make_sim_zephal_group(uint8_t short_address, bool receiver);
std::unique_ptr<SimDeviceInterface> make_sim_zephal_bridge(uint8_t short_address);
#include <vector>
// The real-time clock gear with its six fixed-length banks.
std::unique_ptr<SimDeviceInterface> make_sim_rtc_gear(uint8_t short_address);
std::vector<uint8_t>& sim_rtc_bank(SimDeviceInterface& device, unsigned bank);
