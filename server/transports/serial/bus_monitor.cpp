/*
 * Opens a COM port for listening and turns what arrives on it into frame notifications. OpenPort
 * attaches further clients to an open port, or else opens and sets up the line for the first one.
 * From then on on_transport_data passes parsed data through map_monitor_frame to OnDataReceived.
 */
#include "server/transports/serial/bus_monitor.h"

#include <chrono>
#include <thread>

#include "common/protocol/port_id.h"

namespace server {

StarBusMon::StarBusMon() { interface_type_ = int32_t(protocol::interface_type::other_bus_monitor); }

int32_t StarBusMon::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (!port_id || *port_id > 255) return -1;
    if (attach_client(interface_type)) return client_handle;
    port_ = std::make_unique<SerialDaliDevice>(*port_id, this);
    // An asked type of 1 is replaced by the real type before the port opens and put back if
    // opening fails.
    const bool asked_detection = interface_type && *interface_type == 1;
    if (asked_detection) *interface_type = interface_type_;
    if (!port_->open_standard(*port_id)) {
        port_.reset();
        if (asked_detection) *interface_type = 1;
        return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    port_->SetBautRate(38400, 8, parity_none, one_stop_bit);
    port_->SetRts(true);
    port_->SetDtr(false);
    device_id_ = int32_t(*port_id);
    ++open_count_;
    notify_server(device_event::opened, 0, 0, 0);
    // Wakes the monitor; what it answers is of no use here.
    const uint8_t wake[5] = {};
    port_->Write(wake, sizeof wake, true, sizeof wake, frame_answer_timeout_ms);
    return client_handle;
}

monitor_frame map_monitor_frame(int32_t kind, int32_t first, int32_t value)
{
    if (kind != 12) return {monitor_kind_8, -4};
    const uint32_t v = uint32_t(value);
    // Bits 3..2 of the first byte select the frame length; with both clear, bits 1..0 decide
    // between the values -4 and -1.
    switch ((first >> 2) & 3) {
    case 1: return {monitor_kind_24, int32_t(v & 0xFFFFFF)};
    case 2: return {monitor_kind_8, int32_t(v & 0xFF)};
    // The 18 bits lie scattered: bits 0 to 7 stay, bit 19 becomes bit 8, bits 8 to 15 become 9 to
    // 16, and bit 20 becomes 17. So 0x081234 gives 0x34 + 0x100 + 0x2400 = 0x2534.
    case 3:
        return {monitor_kind_18, int32_t((v & 0xFF) | ((v >> 19) & 1) << 8 | ((v >> 8) & 0xFF) << 9 | ((v >> 20) & 1) << 17)};
    default: return {monitor_kind_8, (first & 3) ? -4 : -1};
    }
}

void StarBusMon::on_transport_data(int32_t kind, int32_t first, int32_t, int32_t value)
{
    const auto f = map_monitor_frame(kind, first, value);
    OnDataReceived(f.kind, f.value, 0);
}

}  // namespace server
