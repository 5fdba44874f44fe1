#pragma once
#include <memory>

class SimDeviceInterface;

// The Doviza C31 luminaire controller's twin.
std::unique_ptr<SimDeviceInterface> make_doviza_twin();
// The QV Air ambient sensor's twin.
std::unique_ptr<SimDeviceInterface> make_qv_air_twin();
