/*
 * Builds the two websocket device types from open requests and registers their factory functions
 * under the matching interface kinds.
 */
#include "server/transports/websocket/websocket_transports.h"

#include "common/protocol/port_id.h"
#include "server/transports/websocket/dali2_iot_cloud_device.h"
#include "server/transports/websocket/dali_display_device.h"

namespace server {

std::unique_ptr<TemplateDevice> make_dali_display_device(const protocol::open_request& request)
{
    ws_device_options options;
    // Loaded for each device created, not once at registration, so each device gets its own list.
    options.accepted_gtins = load_accepted_gateway_gtins();
    return std::make_unique<dali_display_device>(display_address_of(request), std::move(options));
}

std::unique_ptr<TemplateDevice> make_dali2_iot_cloud_device(const protocol::open_request& request)
{
    // sizeof passes the full size of the parameters member, which works only while it is an array
    // and not a pointer.
    return std::make_unique<dali2_iot_cloud_device>(request.parameters, sizeof request.parameters,
                                                    read_cloud_endpoint_settings());
}

void register_websocket_transports()
{
    register_interface_kind(int32_t(protocol::interface_type::display_gateway), &make_dali_display_device,
                            "WS device");
    register_interface_kind(int32_t(protocol::interface_type::cloud_device), &make_dali2_iot_cloud_device,
                            "Cloud device");
}

}  // namespace server
