#pragma once
// Finding the maker's USB interfaces. Devices are named by device paths of
// the form "\\?\usb#vid_xxxx&pid_xxxx#<instance id>#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"
// (lower case), the instance id being the device's serial number; the scan
// reads vendor, product and serial back out of such a path. A DALI-2 USB
// interface is a virtual COM port: its port id is the COM number that the
// bus server gives the same serial device.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/usb/usb_build_settings.h"
#include "common/usb/usb_enumeration.h"

// The configuration program's view of the USB build settings.
struct usb_interface_ids {
    std::optional<uint16_t> usb_vendor_id;
    uint16_t usb_pid_interface = 0;         // HID interface, port id 1280 + serial
    uint16_t usb_pid_dali2_interface = 0;   // DALI-2 interface, virtual COM port
    uint16_t usb_pid_dali2_bootloader = 0;  // the same while its bootloader runs
};

usb_interface_ids usb_interface_ids_from(const usb_ids::usb_build_settings& settings);
// The ids in force: read from the build settings on first use, unless set.
usb_interface_ids current_usb_interface_ids();
void set_usb_interface_ids(const usb_interface_ids& ids);

// Scan option flags, combined by bitwise or.
struct usb_scan_flags {
    static constexpr int notify = 0x01;
    static constexpr int usb_interface = 0x02;
    static constexpr int dali2_usb_interface = 0x04;
    static constexpr int dali2_usb_bootloader = 0x10;
};

struct found_usb_device {
    int32_t serial = 0;
    int32_t port_id = 0;
    bool operator==(const found_usb_device&) const = default;
};

// Instance ids come from the device (its serial-number string) and end up in
// paths and look-ups: only ASCII letters and digits are accepted.
bool is_safe_instance_id(std::string_view id);

// The instance id of a device: its serial number, or for a device without one
// a name of where it is plugged; empty when the serial number is not safe.
std::string usb_instance_id(const usb_device_record& device);

// The device path of a present USB device; empty when it has no safe instance id.
std::wstring usb_device_path(const usb_device_record& device);

// Paths of the present USB devices with these ids, in enumeration order.
std::vector<std::wstring> find_usb_device_paths(uint16_t vendor_id, uint16_t product_id);
// hidraw nodes of the present HID devices with these ids that open for
// reading and writing.
std::vector<std::wstring> find_hid_device_paths(uint16_t vendor_id, uint16_t product_id);

// "COM<n>" of the serial port of the present USB device with these ids and
// instance id (compared without regard to case); nothing when it has none.
std::optional<std::wstring> usb_port_name(uint16_t vendor_id, uint16_t product_id, std::string_view instance_id);

// What the scan makes of one device path; nothing for a path that is not one
// of the maker's interfaces or whose instance id or port does not fit.
std::optional<found_usb_device> parse_usb_device_path(std::wstring_view path, const usb_interface_ids& ids);

// The interfaces present now: DALI-2 interfaces (flag 0x04), bootloaders
// (0x10), then HID interfaces (0x02), each in enumeration order.
std::vector<found_usb_device> find_usb_interfaces(int flags, const usb_interface_ids& ids);
