#pragma once
// What the HID layer needs of the system: the present HID devices, a
// connection to one of them, and the tty nodes of USB devices. One backend
// talks to the kernel (hidraw through hidapi, libudev); tests plug in a
// scripted one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace server::usb {

// One present HID device as enumeration sees it.
struct hid_probe {
    std::string path;  // the node the device is opened by
    int32_t vendor_id = 0;
    int32_t product_id = 0;
    int32_t release_number = 0;
    std::wstring manufacturer;
    std::wstring product;
    std::wstring serial_number;
    // Report id byte included; 0 when unknown.
    int32_t input_report_length = 0;
    int32_t output_report_length = 0;
};

// An open device. read and write may run on two threads at once.
class hid_connection {
public:
    virtual ~hid_connection() = default;
    // One input report with its report id in byte 0: its length, 0 when none
    // came within the time-out, -1 when the device failed (unplugged).
    virtual int read(uint8_t* buffer, size_t size, int timeout_ms) = 0;
    // One output report, report id in byte 0: bytes written, or -1.
    virtual int write(const uint8_t* report, size_t length, int timeout_ms) = 0;
};

class hid_backend {
public:
    virtual ~hid_backend() = default;
    // Present HID devices with these ids (a negative id matches any).
    virtual std::vector<hid_probe> enumerate(int32_t vendor_id, int32_t product_id) = 0;
    // Null when the device cannot be opened; errno then tells why.
    virtual std::unique_ptr<hid_connection> open(const std::string& path) = 0;
    // Device nodes of the present serial (tty) devices of USB devices with these ids.
    virtual std::vector<std::string> usb_serial_nodes(uint16_t vendor_id, uint16_t product_id) = 0;
};

// The backend in use; the system backend unless one was set.
std::shared_ptr<hid_backend> current_hid_backend();
void set_hid_backend(std::shared_ptr<hid_backend> backend);

// The backend on hidraw (hidapi) and libudev.
std::shared_ptr<hid_backend> make_system_hid_backend();

}  // namespace server::usb
