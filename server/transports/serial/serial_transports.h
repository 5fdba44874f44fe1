#pragma once
// Registers the serial interface kinds (3, 8, 9, 12, 19, 20, 22) with the
// device-thread factory and the cable detection of COM ports; loads the build
// settings from the registry first.  Call once at start-up.

namespace server {

void register_serial_transports();

}  // namespace server
