/*
 * Makes the six transport groups known to the server and stops the USB group, the only one with a
 * stop call here. main registers them before the window runs and stops them after it has returned.
 */
#include "server/app/transports.h"

#include "server/transports/network/network_transports.h"
#include "server/transports/opcua/phoenix_opc_ua.h"
#include "server/transports/serial/serial_transports.h"
#include "server/transports/usb/usb_transports.h"
#include "server/transports/websocket/websocket_transports.h"
#include "server/transports/virtual/virtual_device.h"

namespace server {

void register_transports()
{
    register_virtual_device();
    register_network_transports();
    register_serial_transports();
    register_usb_transports();
    register_opcua_transports();
    register_websocket_transports();
}

void stop_transports()
{
    stop_usb_transports();
}

}  // namespace server
