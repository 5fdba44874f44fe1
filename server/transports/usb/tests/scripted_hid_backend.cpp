/*
 * Plays HID devices in memory, so that tests can plug, unplug and feed them without hardware. Each
 * device has its own lock, input queue and record of writes, shared between the backend and the
 * connections opened on it. A write is recorded and handed to the device's responder, whose
 * replies join the same queue that push_input fills and read empties. Where both locks are held,
 * the backend's is taken before the device's.
 */
#include "server/transports/usb/tests/scripted_hid_backend.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace server::usb::testing {

namespace {

class scripted_connection final : public hid_connection {
public:
    // Shares ownership of the device, so the state stays valid for a connection after unplug has
    // removed it from the backend.
    explicit scripted_connection(std::shared_ptr<scripted_hid_backend::device> dev) : dev_(std::move(dev)) {}

    int read(uint8_t* buffer, size_t size, int timeout_ms) override
    {
        std::unique_lock lock(dev_->lock);
        dev_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [&] { return !dev_->plugged || !dev_->input.empty(); });
        // Tested before the queue: once unplugged, reports still queued are not delivered and each
        // read fails at once.
        if (!dev_->plugged) return -1;
        if (dev_->input.empty()) return 0;
        const report r = std::move(dev_->input.front());
        dev_->input.pop_front();
        // A report longer than the buffer is cut to fit, and the rest is lost.
        const size_t n = std::min(size, r.size());
        std::memcpy(buffer, r.data(), n);
        return int(n);
    }

    int write(const uint8_t* bytes, size_t length, int) override
    {
        report out(bytes, bytes + length);
        responder answer;
        {
            std::lock_guard lock(dev_->lock);
            if (!dev_->plugged) return -1;
            dev_->written.push_back(out);
            // The responder is copied so that it can run without the device lock. It may then call
            // push_input or unplug for this device, which would deadlock with the lock held.
            answer = dev_->answer;
        }
        if (answer) {
            auto replies = answer(out);
            std::lock_guard lock(dev_->lock);
            // Replies are queued before write returns, so a reader on another thread can get the
            // answer while the writer is still in here.
            for (auto& r : replies) dev_->input.push_back(std::move(r));
            dev_->changed.notify_all();
        }
        return int(length);
    }

private:
    std::shared_ptr<scripted_hid_backend::device> dev_;
};

}  // namespace

hid_probe make_probe(std::string path, int32_t vendor_id, int32_t product_id, std::wstring serial)
{
    hid_probe p;
    p.path = std::move(path);
    p.vendor_id = vendor_id;
    p.product_id = product_id;
    p.release_number = 0x0100;
    p.manufacturer = L"Scripted maker";
    p.product = L"Scripted DALI USB";
    p.serial_number = std::move(serial);
    // 64 data bytes and the report id byte.
    p.input_report_length = 65;
    p.output_report_length = 65;
    return p;
}

// Plugging a path that is already present puts a fresh device in its place; connections opened
// earlier keep the old one.
void scripted_hid_backend::plug(const hid_probe& probe, responder answer)
{
    auto dev = std::make_shared<device>();
    dev->probe = probe;
    dev->answer = std::move(answer);
    std::lock_guard lock(lock_);
    devices_[probe.path] = dev;
}

void scripted_hid_backend::unplug(const std::string& path)
{
    std::shared_ptr<device> dev;
    {
        std::lock_guard lock(lock_);
        auto it = devices_.find(path);
        if (it == devices_.end()) return;
        dev = it->second;
        // Removed first, so that a new open fails; the flag set below then wakes a read in
        // progress and makes it return -1.
        devices_.erase(it);
    }
    std::lock_guard lock(dev->lock);
    dev->plugged = false;
    dev->changed.notify_all();
}

void scripted_hid_backend::push_input(const std::string& path, report input)
{
    std::shared_ptr<device> dev;
    {
        std::lock_guard lock(lock_);
        auto it = devices_.find(path);
        if (it == devices_.end()) return;
        dev = it->second;
    }
    std::lock_guard lock(dev->lock);
    dev->input.push_back(std::move(input));
    dev->changed.notify_all();
}

// Returns a copy taken under the device lock. The record goes with the device: after unplug, the
// path gives an empty list.
std::vector<report> scripted_hid_backend::written(const std::string& path) const
{
    std::lock_guard lock(lock_);
    auto it = devices_.find(path);
    if (it == devices_.end()) return {};
    std::lock_guard dl(it->second->lock);
    return it->second->written;
}

void scripted_hid_backend::clear_written(const std::string& path)
{
    std::lock_guard lock(lock_);
    auto it = devices_.find(path);
    if (it == devices_.end()) return;
    std::lock_guard dl(it->second->lock);
    it->second->written.clear();
}

void scripted_hid_backend::add_serial_node(uint16_t vendor_id, uint16_t product_id, std::string node)
{
    std::lock_guard lock(lock_);
    serial_nodes_.emplace_back(vendor_id, product_id, std::move(node));
}

std::vector<hid_probe> scripted_hid_backend::enumerate(int32_t vendor_id, int32_t product_id)
{
    std::vector<hid_probe> out;
    std::lock_guard lock(lock_);
    for (const auto& [path, dev] : devices_)
        if ((vendor_id < 0 || dev->probe.vendor_id == vendor_id) &&
            (product_id < 0 || dev->probe.product_id == product_id))
            out.push_back(dev->probe);
    return out;
}

std::unique_ptr<hid_connection> scripted_hid_backend::open(const std::string& path)
{
    std::lock_guard lock(lock_);
    auto it = devices_.find(path);
    if (it == devices_.end()) {
        // The same reason the system backend gives when hidapi sets none, so callers can read
        // errno with either.
        errno = ENODEV;
        return nullptr;
    }
    return std::make_unique<scripted_connection>(it->second);
}

std::vector<std::string> scripted_hid_backend::usb_serial_nodes(uint16_t vendor_id, uint16_t product_id)
{
    std::vector<std::string> out;
    std::lock_guard lock(lock_);
    for (const auto& [v, p, node] : serial_nodes_)
        if (v == vendor_id && p == product_id) out.push_back(node);
    return out;
}

}  // namespace server::usb::testing
