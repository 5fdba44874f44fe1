#include "server/app/transports.h"

#include "server/transports/network/network_transports.h"
#include "server/transports/serial/serial_transports.h"
#include "server/transports/virtual/virtual_device.h"

namespace server {

void register_transports()
{
    register_virtual_device();
    register_network_transports();
    register_serial_transports();
}

}  // namespace server
