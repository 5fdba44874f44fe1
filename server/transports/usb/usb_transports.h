#pragma once
// Registers the USB DALI interface kind (11) with the server core and hands
// the core the list of USB interfaces; loads the USB build settings, scans
// the interfaces and starts watching for hot-plug. Call once at start-up.

namespace server {

void register_usb_transports();
// Stops the hot-plug watch (before the server ends).
void stop_usb_transports();

}  // namespace server
