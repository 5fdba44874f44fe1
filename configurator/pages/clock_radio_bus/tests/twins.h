#pragma once
#include <cstdint>
#include <memory>

#include "configurator/model/memory_bank.h"

class SimDeviceInterface;

// The astro time switch's and the clock sequencer's twins.
std::unique_ptr<SimDeviceInterface> make_time_switch_twin();
std::unique_ptr<SimDeviceInterface> make_sequencer_twin();

// The radio gear's twin at a short address; its bank and scene cells.
std::unique_ptr<SimDeviceInterface> make_radio_twin(uint8_t short_address);
DALI2MemoryBank& radio_twin_bank(SimDeviceInterface& twin, uint8_t bank);
uint8_t radio_twin_scene_level(SimDeviceInterface& twin, uint8_t scene);
