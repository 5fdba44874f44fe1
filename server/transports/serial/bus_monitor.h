#pragma once
// The bus-monitor interface (type 12): listens on a COM port and reports the
// frames it sees; it sends nothing.

#include "server/transports/serial/serial_dali_devices.h"

namespace server {

// Frame kinds it reports, by bits 3..2 of a monitor frame's first byte.
inline constexpr int32_t monitor_kind_24 = 257;
inline constexpr int32_t monitor_kind_8 = 258;
inline constexpr int32_t monitor_kind_18 = 259;

class StarBusMon final : public serial_port_device {
public:
    StarBusMon();
    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    void on_transport_data(int32_t kind, int32_t first, int32_t unused, int32_t value) override;
};

struct monitor_frame {
    int32_t kind;
    int32_t value;
};
// The mapping of a parsed frame to the reported kind and value.
monitor_frame map_monitor_frame(int32_t kind, int32_t first, int32_t value);

}  // namespace server
