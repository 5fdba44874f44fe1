/*
 * Acts as a bus held in memory: a send is reported to the server as a sent frame with the sender's
 * handle and completes at once. Opening and closing count the clients and notify the server
 * differently for the first and the last one. Two small feature blocks can be read and one flag
 * set.
 */
#include "server/transports/virtual/virtual_device.h"

#include "common/protocol/port_id.h"
#include "common/protocol/window_messages.h"

namespace server {

VirtualDevice::VirtualDevice() { interface_type_ = int32_t(protocol::interface_type::virtual_device); }

int32_t VirtualDevice::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t*)
{
    // Ports 0 to 7 are accepted; port_id must not be null.
    if (*port_id > highest_port) return -1;
    device_id_ = int32_t(*port_id);
    // The count is tested before it is raised: 1 for the first client, 2 for later ones.
    notify_server(open_count_ > 0 ? 2 : 1, 0, 0, 0);
    ++open_count_;
    return client_handle;
}

int32_t VirtualDevice::ClosePort(int32_t)
{
    --open_count_;
    if (open_count_ < 1) {
        notify_server(8, 0, 0, 0);
        return 1;
    }
    notify_server(4, 0, 0, 0);
    return 0;
}

int32_t VirtualDevice::SendBusData(const ipc_message& request)
{
    TemplateDevice::SendBusData(request);
    const auto r = request.get<protocol::send_request>();
    notify_frame(protocol::notify_kind::sent, r.frame_type, int32_t(r.data), r.client_handle);
    return 1;
}

int32_t VirtualDevice::GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value)
{
    if (!is_client(client_handle)) return -4;
    const uint8_t selector = block.get<uint8_t>(0);
    // The size must be larger than the 14-byte reply: 15 passes, 14 gets -4.
    if (selector == 1 && size_value > 14) {
        block.put<uint16_t>(4, 14);
        block.put<uint16_t>(6, 14);
        block.put<int32_t>(8, device_id_);
        block.put<uint16_t>(12, 8);
        return 14;
    }
    if (selector == 16 && size_value > 7) {
        block.put<uint16_t>(4, 7);
        block.put<uint8_t>(6, virtual_flag_);
        return 7;
    }
    return -4;
}

int32_t VirtualDevice::SetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t)
{
    // A non-zero byte is stored as 1, and selector 16 reads it back that way.
    if (is_client(client_handle) && block.get<uint8_t>(0) == 16) virtual_flag_ = block.get<uint8_t>(6) != 0;
    return -4;
}

void register_virtual_device()
{
    register_interface_kind(
        int32_t(protocol::interface_type::virtual_device),
        [](const protocol::open_request&) -> std::unique_ptr<TemplateDevice> { return std::make_unique<VirtualDevice>(); });
}

}  // namespace server
