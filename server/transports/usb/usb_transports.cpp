/*
 * Wires the USB code into the server core at start-up. The settings are put in force first because
 * the scan, the list callbacks and new devices take their ids from them; the list goes in before
 * the watch starts, so a hot-plug event finds it ready. Stopping only ends the watch.
 */
#include "server/transports/usb/usb_transports.h"

#include "server/core/server_thread.h"
#include "server/core/template_device.h"
#include "server/transports/usb/hid_layer.h"
#include "server/transports/usb/usb_build_settings.h"
#include "server/transports/usb/usb_device_monitor.h"
#include "server/transports/usb/usbsdi_device.h"

namespace server {

namespace {

std::unique_ptr<TemplateDevice> make_usbsdi(const protocol::open_request&) { return std::make_unique<usb::USBSDI>(); }

std::optional<uint32_t> serial_part(uint32_t key)
{
    // Key 0 stands for no device at that index.
    if (key == 0) return std::nullopt;
    return key & 0xFFFFFF;
}

}  // namespace

void register_usb_transports()
{
    usb::set_usb_settings(usb::load_usb_build_settings());
    const auto settings = usb::current_usb_settings();
    // Without a vendor id nothing is scanned here, but the interface kind and the list are still
    // registered.
    if (settings->usb_vendor_id) {
        // The other product first, then the interfaces, as at every start.
        if (settings->usb_product_id_other != settings->usb_product_id_interface)
            usb::hid_enumerate(*settings->usb_vendor_id, settings->usb_product_id_other);
        usb::hid_enumerate(*settings->usb_vendor_id, settings->usb_product_id_interface);
    }
    register_interface_kind(usb::usb_interface_kind, make_usbsdi);
    usb_interface_list list;
    list.serial_at = [](uint32_t index) -> std::optional<uint32_t> {
        if (index >= usb::hid_device_count()) return std::nullopt;
        return usb::hid_key_at(int32_t(index), 0) & 0xFFFFFF;
    };
    list.interface_serial_at = [](uint32_t index) {
        // The settings are read at each call, so a later set_usb_settings takes effect.
        return serial_part(usb::hid_key_of_product(index, usb::current_usb_settings()->usb_product_id_interface));
    };
    list.virtual_com_ports = [] { return usb::cdc_com_ports(); };
    list.rescan = [] { usb::hid_rescan(); };
    set_usb_interface_list(std::move(list));
    usb::start_usb_device_monitor();
}

void stop_usb_transports() { usb::stop_usb_device_monitor(); }

}  // namespace server
