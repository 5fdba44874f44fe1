// The system backend: libudev lists the hidraw nodes and the USB device
// behind each, hidapi (hidraw) does the report I/O.

#include <hidapi/hidapi.h>
#include <libudev.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <algorithm>

#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "server/transports/usb/hid_backend.h"
#include "server/transports/usb/hid_report_descriptor.h"

namespace server::usb {

namespace {

// Holds one udev context for the length of a call and releases it on each return path. The context
// is null when it could not be created, which callers check before use.
struct udev_handle {
    udev* u = udev_new();
    ~udev_handle()
    {
        if (u) udev_unref(u);
    }
};

// A null device or a missing attribute gives an empty text, so callers need no check of their own.
// The text is copied because udev owns the original and frees it with the device.
std::string attribute(udev_device* dev, const char* name)
{
    const char* v = dev ? udev_device_get_sysattr_value(dev, name) : nullptr;
    return v ? v : "";
}

// Returns -1 when the attribute is missing or does not start with a hex number; "0100" gives 256.
int hex_attribute(udev_device* dev, const char* name)
{
    const auto text = attribute(dev, name);
    if (text.empty()) return -1;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 16);
    return end == text.c_str() ? -1 : int(v);
}

// A file that cannot be opened gives an empty vector, which report_lengths turns into lengths of
// 0.
std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Owns the hidapi handle from construction on and closes it when destroyed, so no read or write
// may still be running by then.
class hidapi_connection final : public hid_connection {
public:
    hidapi_connection(hid_device* dev, bool numbered) : dev_(dev), numbered_(numbered) {}
    ~hidapi_connection() override { ::hid_close(dev_); }

    int read(uint8_t* buffer, size_t size, int timeout_ms) override
    {
        if (size < 2) return -1;
        // Without numbered reports the kernel gives the data alone; the
        // layer above always sees the report id in byte 0.
        uint8_t* into = numbered_ ? buffer : buffer + 1;
        const size_t room = numbered_ ? size : size - 1;
        const int n = ::hid_read_timeout(dev_, into, room, timeout_ms);
        // 0 (timed out) and negative results (error) go back as they are; adding the id byte to
        // them would make them look like a report.
        if (n <= 0) return n;
        if (numbered_) return n;
        // The added id counts in the length: 64 data bytes come back as 65, in line with what
        // report_lengths gives for the same device.
        buffer[0] = 0;
        return n + 1;
    }

    int write(const uint8_t* report, size_t length, int) override
    {
        // hidraw writes go out as one interrupt transfer; the kernel bounds it.
        return ::hid_write(dev_, report, length);
    }

private:
    hid_device* dev_;
    bool numbered_;
};

class system_backend final : public hid_backend {
public:
    system_backend()
    {
        if (::hid_init() != 0) logging::error("hidapi could not be initialised");
    }

    // A negative vendor or product id matches any. Each match has been through probe, which also
    // notes for a later open whether its reports are numbered.
    std::vector<hid_probe> enumerate(int32_t vendor_id, int32_t product_id) override
    {
        std::vector<hid_probe> out;
        udev_handle h;
        if (!h.u) return out;
        udev_enumerate* e = udev_enumerate_new(h.u);
        udev_enumerate_add_match_subsystem(e, "hidraw");
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
        {
            udev_device* raw = udev_device_new_from_syspath(h.u, udev_list_entry_get_name(entry));
            // A node can vanish between the scan and this call; it is skipped and the rest are
            // still listed.
            if (!raw) continue;
            if (auto p = probe(raw); p && (vendor_id < 0 || p->vendor_id == vendor_id) &&
                                     (product_id < 0 || p->product_id == product_id))
                out.push_back(std::move(*p));
            // Released only after probe, because the parent devices that probe looks at belong to
            // this one and go with it.
            udev_device_unref(raw);
        }
        udev_enumerate_unref(e);
        return out;
    }

    // Relies on an earlier enumerate having probed the path: a path that was never probed is
    // treated as having no numbered reports, and reads then put a 0 in front of the data.
    std::unique_ptr<hid_connection> open(const std::string& path) override
    {
        hid_device* dev = ::hid_open_path(path.c_str());
        if (!dev) {
            // Makes sure that a failed open leaves a reason in errno, even when hidapi failed
            // without setting one.
            if (errno == 0) errno = ENODEV;
            return nullptr;
        }
        bool numbered = false;
        {
            std::lock_guard lock(lock_);
            if (auto it = numbered_.find(path); it != numbered_.end()) numbered = it->second;
        }
        return std::make_unique<hidapi_connection>(dev, numbered);
    }

    std::vector<std::string> usb_serial_nodes(uint16_t vendor_id, uint16_t product_id) override
    {
        std::vector<std::string> out;
        udev_handle h;
        if (!h.u) return out;
        udev_enumerate* e = udev_enumerate_new(h.u);
        udev_enumerate_add_match_subsystem(e, "tty");
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
        {
            udev_device* tty = udev_device_new_from_syspath(h.u, udev_list_entry_get_name(entry));
            if (!tty) continue;
            udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
            const char* node = udev_device_get_devnode(tty);
            // A missing id reads as -1, which no 16-bit id equals, so such a node never matches.
            if (usb && node && hex_attribute(usb, "idVendor") == vendor_id &&
                hex_attribute(usb, "idProduct") == product_id)
                out.emplace_back(node);
            udev_device_unref(tty);
        }
        udev_enumerate_unref(e);
        return out;
    }

private:
    // Fills a probe from the hidraw node and its parents, or gives nothing when the node, its HID
    // parent or a readable HID_ID is missing or the bus is not USB. The parents are borrowed from
    // the raw device and must not be released here.
    std::optional<hid_probe> probe(udev_device* raw)
    {
        const char* node = udev_device_get_devnode(raw);
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr);
        if (!node || !hid) return std::nullopt;
        // HID_ID is "bus:vendor:product" in hex.
        const char* id = udev_device_get_property_value(hid, "HID_ID");
        unsigned bus = 0, vendor = 0, product = 0;
        if (!id || std::sscanf(id, "%x:%x:%x", &bus, &vendor, &product) != 3) return std::nullopt;
        if (bus != 0x03) return std::nullopt;  // USB only
        hid_probe p;
        p.path = node;
        p.vendor_id = int32_t(vendor);
        p.product_id = int32_t(product);
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(raw, "usb", "usb_device");
        // The USB parent may be null, and hex_attribute then gives -1; a release number that
        // cannot be read becomes 0.
        p.release_number = std::max(0, hex_attribute(usb, "bcdDevice"));
        p.manufacturer = narrow_to_wide(attribute(usb, "manufacturer"));
        p.product = narrow_to_wide(attribute(usb, "product"));
        const char* uniq = udev_device_get_property_value(hid, "HID_UNIQ");
        // The serial number the HID driver reports comes first; when it is absent or empty, the
        // one of the USB device is taken.
        p.serial_number = narrow_to_wide(uniq && *uniq ? uniq : attribute(usb, "serial"));
        const auto descriptor = read_file(std::string(udev_device_get_syspath(hid)) + "/report_descriptor");
        const auto lengths = report_lengths(descriptor.data(), descriptor.size());
        p.input_report_length = lengths.input;
        p.output_report_length = lengths.output;
        {
            std::lock_guard lock(lock_);
            // Overwrites what an earlier device under the same node left here, since node names
            // are used again after unplugging.
            numbered_[p.path] = lengths.numbered;
        }
        return p;
    }

    static std::wstring narrow_to_wide(const std::string& text)
    {
        // The texts are kept as 8-bit characters, one per unit.
        std::wstring out;
        // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes the unit
        // 0xE9, not a sign-extended value.
        for (unsigned char c : text) out.push_back(wchar_t(c));
        return out;
    }

    // Guards the map below, which probe writes and open reads.
    std::mutex lock_;
    std::map<std::string, bool> numbered_;
};

}  // namespace

std::shared_ptr<hid_backend> make_system_hid_backend() { return std::make_shared<system_backend>(); }

}  // namespace server::usb
