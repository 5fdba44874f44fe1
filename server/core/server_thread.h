#pragma once
// The server thread owns the server channel, answers version, port-list,
// server-property and open requests, and starts one device thread per port.

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "common/protocol/ipc_message.h"
#include "platform/kernel/kernel_objects.h"

namespace server {

// What the server knows of the USB interfaces and their virtual COM ports;
// filled in by the USB transport, empty without one.
struct usb_interface_list {
    // Serial number of the interface at `index` (any product id), or none.
    std::function<std::optional<uint32_t>(uint32_t index)> serial_at;
    // Serial number of the interface at `index` among those of the interface
    // product id, or none.
    std::function<std::optional<uint32_t>(uint32_t index)> interface_serial_at;
    // COM numbers of the USB virtual COM port interfaces present.
    std::function<std::vector<uint32_t>()> virtual_com_ports;
    // Scans the HID interfaces again after a device change.
    std::function<void()> rescan;
};
void set_usb_interface_list(usb_interface_list list);
const usb_interface_list& usb_interfaces();

class server_thread_controller {
public:
    server_thread_controller() = default;
    ~server_thread_controller();
    server_thread_controller(const server_thread_controller&) = delete;
    server_thread_controller& operator=(const server_thread_controller&) = delete;

    void start();
    // Ends the server thread, which ends every device thread first.
    void stop();
    bool running() const;
    // True once the server thread has ended (after stop, or at once when
    // another server owns the server channel).
    bool thread_ended() const;
    int open_port_count() const;

    // Device arrival (0x8000) or removal (0x8004): asks every open COM port
    // that is still present whether its interface is still connected.
    // Always returns true.
    bool handle_device_change(uint64_t event, int64_t data);

private:
    std::thread thread_;
};

// The port-id list of an enum_ports request.
std::vector<uint32_t> build_port_list();

// What a client's block on the server channel asks for, read without acting
// on it: no device thread is started and no channel is touched, so the
// decoding can be driven block by block (the fuzz target does).
enum class server_request_kind { none, open_port, server_version, end_thread, enum_ports, set_server_property };
struct server_request {
    server_request_kind kind = server_request_kind::none;  // none: no server command, no reply
    // open_port: the request as sent, and the port its id names (0 for an
    // id that names none); a USB index is translated to its serial's id.
    protocol::open_request open{};
    uint32_t port = 0;
    bool usb_translated = false;
    // enum_ports: the first entry of the page asked for.
    uint16_t first_index = 0;
    // set_server_property: the idle timer period.
    int32_t property = 0;
};
server_request decode_server_request(const protocol::ipc_message& block);

// The reply to every request but open_port, written into `block`; posts the
// idle timer period of a server property. False for open_port and none.
bool answer_simple_server_request(const server_request& request, protocol::ipc_message& block);

// Answers one open request of the server channel (the block is the reply).
void handle_open_request(const server_request& request, protocol::ipc_message& block);

}  // namespace server
