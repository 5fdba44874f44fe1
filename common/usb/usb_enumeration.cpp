// The system enumeration on libudev: USB devices from the "usb" subsystem,
// their serial ports from the "tty" subsystem, HID devices from "hidraw".

#include "common/usb/usb_enumeration.h"
#include "platform/serial_names/serial_names.h"
#include "platform/serial_names/udev_ptr.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

using platform::udev_ptr;

// A hexadecimal id attribute ("idVendor"), -1 when missing or malformed.
int hex_id(udev_device* dev, const char* name)
{
    const char* text = udev_device_get_sysattr_value(dev, name);
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 16);
    // Text is accepted only if the number runs to its end or to a newline: "00ff" gives 255, while
    // "12zz" gives -1. The range check makes the callers' casts to uint16_t lossless.
    return (*end != 0 && *end != '\n') || v < 0 || v > 0xFFFF ? -1 : int(v);
}

int decimal_attribute(udev_device* dev, const char* name)
{
    const char* text = udev_device_get_sysattr_value(dev, name);
    return text ? std::atoi(text) : 0;
}

// Calls f for every device of the subsystem.
template <class F>
void for_each_device(udev* u, const char* subsystem, F&& f)
{
    udev_ptr<udev_enumerate> e(udev_enumerate_new(u));
    // The subsystem filter has to be added before the scan, which collects the matching devices.
    if (!e || udev_enumerate_add_match_subsystem(e.get(), subsystem) < 0 || udev_enumerate_scan_devices(e.get()) < 0)
        return;
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get()))
    {
        // A device can vanish between the scan and this call, in which case there is no object and
        // it is skipped. The object is released after each round, so f must copy what it wants to
        // keep.
        udev_ptr<udev_device> dev(udev_device_new_from_syspath(u, udev_list_entry_get_name(entry)));
        if (dev) f(dev.get());
    }
}

// Each call opens its own udev context and returns a fresh snapshot, so the object holds no state.
// Without a context the list is empty.
class system_enumeration final : public usb_enumeration {
public:
    std::vector<usb_device_record> usb_devices() override
    {
        std::vector<usb_device_record> out;
        udev_ptr<udev> u(udev_new());
        if (!u) return out;
        // Maps a device's sysfs path to its index in out. Indexes stay valid when push_back moves
        // the records, which pointers would not.
        std::map<std::string, size_t> by_syspath;
        for_each_device(u.get(), "usb", [&](udev_device* dev) {
            const char* type = udev_device_get_devtype(dev);
            // The "usb" subsystem lists the interfaces of a device as well; only entries for the
            // whole device are wanted.
            if (!type || std::string_view(type) != "usb_device") return;
            const int vendor = hex_id(dev, "idVendor"), product = hex_id(dev, "idProduct");
            if (vendor < 0 || product < 0) return;
            usb_device_record r;
            r.vendor_id = uint16_t(vendor);
            r.product_id = uint16_t(product);
            if (const char* serial = udev_device_get_sysattr_value(dev, "serial")) r.serial = serial;
            if (const char* product_text = udev_device_get_sysattr_value(dev, "product")) r.description = product_text;
            r.bus_number = decimal_attribute(dev, "busnum");
            r.device_number = decimal_attribute(dev, "devnum");
            // Has to come before the push_back, while the size is still the index of the record
            // about to be added.
            by_syspath[udev_device_get_syspath(dev)] = out.size();
            out.push_back(std::move(r));
        });
        // Runs after the USB pass because it looks up the records made there. Ports without a USB
        // device above them are skipped.
        for_each_device(u.get(), "tty", [&](udev_device* tty) {
            // The parent belongs to the tty object and is not released separately.
            udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
            const char* node = udev_device_get_devnode(tty);
            if (!usb || !node) return;
            const auto it = by_syspath.find(udev_device_get_syspath(usb));
            // A device with several serial ports keeps its first one.
            if (it != by_syspath.end() && out[it->second].tty.empty()) out[it->second].tty = node;
        });
        return out;
    }

    std::vector<hid_device_record> hid_devices() override
    {
        std::vector<hid_device_record> out;
        udev_ptr<udev> u(udev_new());
        if (!u) return out;
        for_each_device(u.get(), "hidraw", [&](udev_device* raw) {
            const char* node = udev_device_get_devnode(raw);
            udev_device* hid = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr);
            if (!node || !hid) return;
            // HID_ID is "bus:vendor:product" in hexadecimal; bus 3 is USB.
            const char* id = udev_device_get_property_value(hid, "HID_ID");
            unsigned bus = 0, vendor = 0, product = 0;
            // For example, "0003:00001234:00005678" gives bus 3, vendor 0x1234 and product 0x5678.
            if (!id || std::sscanf(id, "%x:%x:%x", &bus, &vendor, &product) != 3 || bus != 3) return;
            if (vendor > 0xFFFF || product > 0xFFFF) return;
            // Opened only to learn whether this process has read and write access, then closed at
            // once; a node that cannot be opened is left out.
            const int fd = ::open(node, O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            ::close(fd);
            out.push_back({uint16_t(vendor), uint16_t(product), node});
        });
        return out;
    }
};

// Guards g_enumeration, which is read and replaced only under this lock.
std::mutex g_lock;
std::shared_ptr<usb_enumeration> g_enumeration;

}  // namespace

int com_number_of_serial_node(const std::string& node)
{
    // A port in the present list decides first; the naming scheme is asked only when no listed
    // path equals the node.
    for (const auto& p : platform::present_com_ports())
        if (p.path == node) return p.number;
    return platform::com_port_number_of_device(node);
}

std::shared_ptr<usb_enumeration> make_system_usb_enumeration() { return std::make_shared<system_enumeration>(); }

std::shared_ptr<usb_enumeration> current_usb_enumeration()
{
    std::lock_guard lock(g_lock);
    // Creating under the lock gives simultaneous first callers the same object. The returned
    // pointer shares ownership, so it stays usable after a later replacement.
    if (!g_enumeration) g_enumeration = make_system_usb_enumeration();
    return g_enumeration;
}

void set_usb_enumeration(std::shared_ptr<usb_enumeration> enumeration)
{
    std::lock_guard lock(g_lock);
    // The old enumeration may be destroyed here with the lock held, so its destructor must not
    // call back into these functions. After a null, the next request creates a new system
    // enumeration.
    g_enumeration = std::move(enumeration);
}
