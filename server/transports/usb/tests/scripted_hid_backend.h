#pragma once
// A HID backend whose devices are scripts: tests plug and unplug them, push
// input reports, and let a responder answer each output report.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "server/transports/usb/hid_backend.h"

namespace server::usb::testing {

using report = std::vector<uint8_t>;
// Answers to one output report (report id in byte 0), queued as input reports.
using responder = std::function<std::vector<report>(const report& output)>;

class scripted_hid_backend final : public hid_backend {
public:
    // The device is present from now on; a device plugged again under the
    // same path is a new device (connections of the old one stay dead).
    void plug(const hid_probe& probe, responder answer = {});
    // Connections fail from now on and enumeration no longer lists it.
    void unplug(const std::string& path);
    void push_input(const std::string& path, report input);
    std::vector<report> written(const std::string& path) const;
    void clear_written(const std::string& path);
    void add_serial_node(uint16_t vendor_id, uint16_t product_id, std::string node);

    std::vector<hid_probe> enumerate(int32_t vendor_id, int32_t product_id) override;
    std::unique_ptr<hid_connection> open(const std::string& path) override;
    std::vector<std::string> usb_serial_nodes(uint16_t vendor_id, uint16_t product_id) override;

    struct device;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<device>> devices_;
    std::vector<std::tuple<uint16_t, uint16_t, std::string>> serial_nodes_;
};

struct scripted_hid_backend::device {
    hid_probe probe;
    responder answer;
    std::mutex lock;
    std::condition_variable changed;
    bool plugged = true;
    std::deque<report> input;
    std::vector<report> written;
};

// A present HID device of the given ids and serial text with 65-byte reports.
hid_probe make_probe(std::string path, int32_t vendor_id, int32_t product_id, std::wstring serial);

}  // namespace server::usb::testing
