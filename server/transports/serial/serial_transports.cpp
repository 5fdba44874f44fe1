/*
 * Maps serial interface kinds to functions that build their devices. Most kinds have a device
 * class of their own and share one template factory, while three kinds share a single class that
 * is told the requested type. The build settings are installed before the first kind is
 * registered.
 */
#include "server/transports/serial/serial_transports.h"

#include "common/protocol/port_id.h"
#include "server/core/template_device.h"
#include "server/transports/serial/build_settings.h"
#include "server/transports/serial/bus_monitor.h"
#include "server/transports/serial/kirt_device.h"
#include "server/transports/serial/serial_dali_devices.h"

namespace server {

namespace {

using protocol::interface_type;

// Gives every default-constructible device the factory signature; the request is not needed, as
// the class alone settles the kind.
template <class Device>
std::unique_ptr<TemplateDevice> make_device(const protocol::open_request&)
{
    return std::make_unique<Device>();
}

std::unique_ptr<TemplateDevice> make_kirt_device(const protocol::open_request& request)
{
    // The type is passed on because this class serves three kinds and could not tell them apart
    // otherwise.
    return std::make_unique<dali2_rs232_kirt_device>(request.type);
}

}  // namespace

void register_serial_transports()
{
    set_build_settings(load_kirt_build_settings());
    register_interface_kind(int32_t(interface_type::dsi_extended_cable), make_device<DSIExtended>);
    register_interface_kind(int32_t(interface_type::serial_interface), make_device<SDI>);
    register_interface_kind(int32_t(interface_type::serial_interface_2), make_device<SDI_Plus>);
    register_interface_kind(int32_t(interface_type::other_bus_monitor), make_device<StarBusMon>);
    register_interface_kind(int32_t(interface_type::rs232_interface), make_kirt_device, "KIRT device");
    register_interface_kind(int32_t(interface_type::dali2_usb_interface), make_kirt_device, "KIRT device");
    register_interface_kind(int32_t(interface_type::cdc_bootloader), make_kirt_device, "CDC Bootloader");
    set_com_port_detector(detect_com_port);
}

}  // namespace server
