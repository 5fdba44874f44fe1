#pragma once
// What USB discovery needs of the system: the present USB devices with their
// ids, serial numbers and serial (tty) nodes, and the present HID devices.
// The system enumeration asks udev; tests plug in a list of their own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct usb_device_record {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::string serial;   // the device's serial-number string; empty when it reports none
    int bus_number = 0;   // where it is plugged, for devices without a serial number
    int device_number = 0;
    std::string tty;      // device node of its serial port (virtual COM port); empty when none
    std::string description;  // the description the device reports itself (its product string)
};

struct hid_device_record {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::string node;  // the hidraw device node
};

class usb_enumeration {
public:
    virtual ~usb_enumeration() = default;
    virtual std::vector<usb_device_record> usb_devices() = 0;
    // Only devices that this process can open for reading and writing.
    virtual std::vector<hid_device_record> hid_devices() = 0;
};

// The enumeration in use: the system's unless one was set (null restores it).
std::shared_ptr<usb_enumeration> current_usb_enumeration();
void set_usb_enumeration(std::shared_ptr<usb_enumeration> enumeration);

std::shared_ptr<usb_enumeration> make_system_usb_enumeration();

// The COM number that every program gives the serial device node `node`
// (a configured path first, then the naming scheme); 0 when it has none.
int com_number_of_serial_node(const std::string& node);
