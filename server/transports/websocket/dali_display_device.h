#pragma once
// The display gateway (interface type 18): a KIRT websocket gateway reached
// over a plain websocket at the address the client names in its open.

#include <string>

#include "server/transports/websocket/ws_kirt_device.h"

namespace server {

inline constexpr size_t display_address_max = 239;

class dali_display_device : public ws_kirt_device {
public:
    // `address`: host, optional port and path, without the scheme.
    explicit dali_display_device(std::string address, ws_device_options options = {});
    ~dali_display_device() override;

    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;

    const std::string& address() const { return address_; }

protected:
    bool connection_target(std::string& uri, std::vector<std::pair<std::string, std::string>>& headers,
                           std::string& error) override;

private:
    std::string address_;
};

// The address text of a display open: from byte 28, NUL-terminated, at most
// 239 characters; the set-up's "url" of the display block when it is empty.
std::string display_address_of(const protocol::open_request& request);

}  // namespace server
