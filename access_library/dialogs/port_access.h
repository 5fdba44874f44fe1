#pragma once
// What the dialogs need from the rest of the library and from the platform,
// as replaceable functions: the library installs the real ones by default,
// tests install a simulated server.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ostrevan {

struct port_access {
    std::function<int32_t(uint32_t* port_id, void* setup_block, uint32_t window)> open_port;
    std::function<int32_t(int32_t handle)> close_port;
    std::function<int32_t(uint8_t* buffer, uint32_t* length)> enum_ports;
    std::function<int32_t(int32_t handle, void* feature_block, uint32_t block_size)> get_device_features;
    std::function<int32_t(int32_t what)> dll_version;
};

// The library's own port functions.
port_access library_port_access();

// What the dialogs use now; set_port_access with a default-constructed value
// (no open_port) restores the library's functions.
port_access current_port_access();
void set_port_access(port_access access);

// A USB interface of the maker that the system presents as a serial port.
struct usb_serial_interface {
    int32_t com_number = 0;
    std::wstring text;  // "<description>: SN<serial>"
};

// The present USB interfaces that appear as serial ports. The default source
// gives an empty list: reading them from the platform's device set-up
// belongs to the USB side of the library.
using usb_serial_interface_source = std::function<std::vector<usb_serial_interface>()>;
void set_usb_serial_interface_source(usb_serial_interface_source source);
std::vector<usb_serial_interface> list_usb_serial_interfaces();

}  // namespace ostrevan
