#include "server/app/transports.h"

#include "server/transports/virtual/virtual_device.h"

namespace server {

void register_transports()
{
    register_virtual_device();
}

}  // namespace server
