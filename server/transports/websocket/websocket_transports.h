#pragma once
// Registers the websocket interface kinds with the device-thread factory:
// the display gateway (18) and the cloud device (21).

#include <memory>

#include "common/protocol/ipc_message.h"
#include "server/core/template_device.h"

namespace server {

void register_websocket_transports();

std::unique_ptr<TemplateDevice> make_dali_display_device(const protocol::open_request& request);
std::unique_ptr<TemplateDevice> make_dali2_iot_cloud_device(const protocol::open_request& request);

}  // namespace server
