#pragma once
// The cloud device (interface type 21): a gateway reached through the
// maker's cloud service over a secure websocket, selected by its cloud
// device id, with the cloud user's token as bearer credential.

#include <cstdint>
#include <string>

#include "server/transports/websocket/ws_kirt_device.h"

namespace server {

struct cloud_endpoint_settings {
    std::string host;
    uint16_t port = 8443;
    std::string ca_file;  // trust anchors in place of the system's roots
};

// Values "Host" (REG_SZ), "DevicePort" (REG_DWORD) and "CAFile" (REG_SZ)
// under "Software\Tavrish\Braxmoor\TavrishCloudIOT"; the host falls back to
// the build's cloud host, the trust anchors to $OSTREVAN_CLOUD_CA_FILE.
cloud_endpoint_settings read_cloud_endpoint_settings();

// Device ids are opaque to the server but end up in the URL path: at most
// 256 printable ASCII characters.
bool cloud_device_id_valid(const std::string& id);
std::string percent_encode_path_segment(const std::string& text);

class dali2_iot_cloud_device : public ws_kirt_device {
public:
    // `payload`: the open request's parameter bytes (device id and token,
    // each ending with a NUL).
    dali2_iot_cloud_device(const uint8_t* payload, size_t size, cloud_endpoint_settings endpoint,
                           ws_device_options options = cloud_device_options());
    ~dali2_iot_cloud_device() override;

    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;

    const std::string& cloud_device_id() const { return device_id_text_; }
    std::string endpoint_uri() const;

    static ws_device_options cloud_device_options();

protected:
    bool connection_target(std::string& uri, std::vector<std::pair<std::string, std::string>>& headers,
                           std::string& error) override;

private:
    cloud_endpoint_settings endpoint_;
    std::string device_id_text_;
    std::string token_;
};

}  // namespace server
