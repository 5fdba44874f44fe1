#pragma once
// Watches udev for HID and tty devices coming and going and tells the server
// window, which then rescans the USB interfaces and checks the open COM ports.

#include <cstdint>

namespace server::usb {

inline constexpr uint32_t wm_device_change = 0x0219;
inline constexpr uint64_t device_arrival = 0x8000;
inline constexpr uint64_t device_remove_complete = 0x8004;

// wParam for a udev action; 0 for actions the window does not act on.
uint64_t device_change_event(const char* action);

// Starts the watching thread once; false when udev cannot be watched (the
// server then sees no hot-plug).
bool start_usb_device_monitor();
void stop_usb_device_monitor();

}  // namespace server::usb
