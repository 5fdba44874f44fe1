#pragma once
#include <memory>

class SimDeviceInterface;

// The astro time switch's and the clock sequencer's twins.
std::unique_ptr<SimDeviceInterface> make_time_switch_twin();
std::unique_ptr<SimDeviceInterface> make_sequencer_twin();
