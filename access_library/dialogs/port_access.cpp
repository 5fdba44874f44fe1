#include "access_library/dialogs/port_access.h"

#include <mutex>

#include "access_library/core/library_core.h"
#include "access_library/core/port_exports.h"

namespace ostrevan {
namespace {

std::mutex seam_mutex;
port_access installed_access;
usb_serial_interface_source installed_usb_source;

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
    if (installed_access.open_port) return installed_access;
    return library_port_access();
}

void set_port_access(port_access access) {
    std::lock_guard lock(seam_mutex);
    installed_access = std::move(access);
}

void set_usb_serial_interface_source(usb_serial_interface_source source) {
    std::lock_guard lock(seam_mutex);
    installed_usb_source = std::move(source);
}

std::vector<usb_serial_interface> list_usb_serial_interfaces() {
    usb_serial_interface_source source;
    {
        std::lock_guard lock(seam_mutex);
        source = installed_usb_source;
    }
    return source ? source() : std::vector<usb_serial_interface>{};
}

}  // namespace ostrevan
