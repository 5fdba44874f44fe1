/*
 * Maps a port id to the interface kind its numeric range implies and derives validity from that
 * mapping.
 */
#include "common/protocol/port_id.h"

namespace protocol {

interface_type interface_type_of_port(port_id id)
{
    if (is_usb_port_id(id)) return interface_type::usb_interface;
    if (is_plc_mm_gateway_port_id(id)) return interface_type::plc_mm_gateway;
    if (is_plc_opc_ua_port_id(id)) return interface_type::plc_opc_ua;
    if (is_multi_line_gateway_port_id(id)) return interface_type::multi_line_gateway;
    if (is_display_gateway_port_id(id)) return interface_type::display_gateway;
    if (is_cloud_device_port_id(id)) return interface_type::cloud_device;
    return interface_type::port_not_available;
}

bool is_valid_port_id(port_id id)
{
    // COM ids map to port_not_available and need their own test: 1 is valid without an implied
    // kind, while 256 fails both tests.
    return is_com_port_id(id) || interface_type_of_port(id) != interface_type::port_not_available;
}

}  // namespace protocol
