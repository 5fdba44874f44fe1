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
    bool operator==(const usb_serial_interface&) const = default;
};

// The present USB devices with these ids that appear as serial ports, in
// the order the USB enumeration (common/usb) lists them. The serial number is
// read as decimal for the product id of the maker's virtual-COM-port
// interface (`decimal_product_id`), else as hexadecimal; a device whose
// serial number does not start with a digit, or that has no COM number or no
// description, is left out.
std::vector<usb_serial_interface> list_usb_serial_interfaces(uint16_t vendor_id, uint16_t product_id,
                                                             uint16_t decimal_product_id);
// The same for the ids of the USB build settings; empty when they name no
// vendor or no virtual-COM-port product.
std::vector<usb_serial_interface> list_configured_usb_serial_interfaces();

}  // namespace ostrevan
