#pragma once
// An interface without hardware: every frame one client sends is shown to
// the other clients of the port, as if they sat on one bus.  Nothing answers.

#include "server/core/template_device.h"

namespace server {

class VirtualDevice final : public TemplateDevice {
public:
    VirtualDevice();

    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    int32_t ClosePort(int32_t client_handle) override;
    int32_t SendBusData(const ipc_message& request) override;
    int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;
    int32_t SetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;

    static constexpr uint32_t highest_port = 7;

private:
    uint8_t virtual_flag_ = 0;
};

// Registers the kind with the device-thread factory.
void register_virtual_device();

}  // namespace server
