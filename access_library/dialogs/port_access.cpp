/*
 * Supplies the dialogs with their port functions and with a list of USB devices that appear as
 * serial ports. The port functions come from an installed replacement or, without one, from thin
 * wrappers around the library's own calls. The USB part filters the current enumeration by ids,
 * reads the serial number from its text and builds the display line.
 */
#include "access_library/dialogs/port_access.h"

#include <cstdint>
#include <mutex>

#include "access_library/core/library_core.h"
#include "access_library/core/port_exports.h"
#include "common/text/text.h"
#include "common/usb/usb_build_settings.h"
#include "common/usb/usb_enumeration.h"

namespace ostrevan {
namespace {

// Guards installed_access, which one thread may replace while another copies it.
std::mutex seam_mutex;
port_access installed_access;

}  // namespace

port_access library_port_access() {
    port_access access;
    access.open_port = [](uint32_t* port_id, void* setup_block, uint32_t window) {
        return open_port_common(port_id, setup_block, window);
    };
    access.close_port = [](int32_t handle) { return close_port(handle); };
    access.enum_ports = [](uint8_t* buffer, uint32_t* length) { return enum_ports(buffer, length); };
    access.get_device_features = [](int32_t handle, void* block, uint32_t size) {
        return exchange_features(handle, block, size, false);
    };
    access.dll_version = [](int32_t what) { return get_dll_version(what); };
    return access;
}

port_access current_port_access() {
    std::lock_guard lock(seam_mutex);
    // open_port alone decides whether a replacement is installed. Its other members are not filled
    // from the library, and calling an empty std::function throws, so a replacement must set each
    // function its users call. The caller gets a copy and runs it outside the lock; a later
    // set_port_access does not affect it.
    if (installed_access.open_port) return installed_access;
    return library_port_access();
}

void set_port_access(port_access access) {
    std::lock_guard lock(seam_mutex);
    installed_access = std::move(access);
}

std::vector<usb_serial_interface> list_usb_serial_interfaces(uint16_t vendor_id, uint16_t product_id,
                                                             uint16_t decimal_product_id) {
    std::vector<usb_serial_interface> found;
    const unsigned base = product_id == decimal_product_id ? 10 : 16;
    for (const usb_device_record& device : current_usb_enumeration()->usb_devices()) {
        if (device.vendor_id != vendor_id || device.product_id != product_id) continue;
        // The serial number up to the first character that is no digit of its base.
        uint64_t serial = 0;
        size_t digits = 0;
        for (char c : device.serial) {
            unsigned digit;
            if (c >= '0' && c <= '9') digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
            else break;
            // In base 10 a letter ends the number: "12A4" reads as 12 in decimal but as 0x12A4 =
            // 4772 in hexadecimal.
            if (digit >= base) break;
            serial = serial * base + digit;
            // The 64-bit sum cannot wrap, because it is checked against 32 bits after each digit.
            // A larger number drops the device below instead of showing a truncated serial.
            if (serial > UINT32_MAX) break;
            ++digits;
        }
        if (digits == 0 || serial > UINT32_MAX || device.tty.empty() || device.description.empty()) continue;
        const int com = com_number_of_serial_node(device.tty);
        if (com <= 0) continue;
        // The serial is printed in decimal whichever base it was read in: a hexadecimal "1F"
        // appears as "SN31".
        found.push_back({com, utf8_to_wstring(device.description) + L": SN" + std::to_wstring(serial)});
    }
    return found;
}

std::vector<usb_serial_interface> list_configured_usb_serial_interfaces() {
    const usb_ids::usb_build_settings ids = usb_ids::load_usb_build_settings();
    const uint16_t product = ids.usb_product_ids_cdc[0];
    if (!ids.usb_vendor_id || product == 0) return {};
    // Passing the same id twice makes the comparison there equal, so these serial numbers are read
    // as decimal.
    return list_usb_serial_interfaces(*ids.usb_vendor_id, product, product);
}

}  // namespace ostrevan
