/*
 * Sends frames, bus commands and generic data on the channel of a port that is already open. Each
 * send looks up the connection by its handle, fills one message, waits for the reply in the same
 * block and returns -4 if the handle is unknown or the transaction fails. Bus commands are first
 * encoded into a frame and then take the same path as plain frames.
 */
#include "access_library/core/send_exports.h"

#include <algorithm>
#include <cstring>

#include "access_library/core/command_encoding.h"
#include "access_library/core/library_core.h"
#include "common/protocol/port_id.h"

namespace ostrevan {

using protocol::ipc_command;
using protocol::ipc_message;

namespace {
constexpr uint32_t generic_timeout_ms = 2000;
}

// Interface kinds not named here get the default of 2000 ms.
uint32_t send_timeout_ms(int32_t interface_type)
{
    switch (static_cast<protocol::interface_type>(interface_type)) {
    case protocol::interface_type::display_gateway:
        return 4000;
    case protocol::interface_type::dali2_usb_interface:
        return 10150;
    case protocol::interface_type::cloud_device:
        return 8000;
    default:
        return 2000;
    }
}

int32_t send_dali_data(int32_t handle, int32_t frame_type, int32_t data, int32_t send_flags, int32_t extra)
{
    auto connection = find_connection(handle);
    if (!connection) return -4;
    ipc_message m;
    protocol::send_request r{};
    r.header = {protocol::send_request_length, uint16_t(ipc_command::send_data)};
    r.client_handle = handle;
    r.frame_type = uint16_t(frame_type);
    r.flags = uint16_t(send_flags);
    // extra is split into its packed parts: 0x02000605 gives device type 6, DTR 5 and line mask 2.
    // Bits 16 to 23 are not used.
    r.device_type = uint8_t((uint32_t(extra) >> 8) & 0xFF);
    r.dtr = uint8_t(uint32_t(extra) & 0xFF);
    r.data = uint32_t(data);
    r.extra = uint8_t(uint32_t(extra) >> 24);
    // Preset to the failure code, so a reply that leaves this field untouched does not read as
    // success.
    r.result = -4;
    r.pending = 0;
    m.put(r);
    if (connection->channel.transact(m, send_timeout_ms(connection->interface_type)) != ipc::transact_ok) return -4;
    return m.get<int32_t>(19);
}

int32_t send_bus_data(int32_t handle, uint32_t message_type, uint32_t data, int32_t flags, int32_t address,
                      int32_t dtr_dt, uint32_t line_mask)
{
    const auto f = encode_bus_command(message_type, data, flags, address, dtr_dt, line_mask);
    return send_dali_data(handle, f.frame_type, int32_t(f.data), f.send_flags, int32_t(f.extra));
}

int32_t send_generic_data(int32_t handle, void* buffer, int32_t length)
{
    auto connection = find_connection(handle);
    if (!connection) return -4;
    ipc_message m;
    m.set_header(uint16_t(protocol::ipc_block_size), ipc_command::send_generic_data);
    m.put<int32_t>(4, handle);
    m.put<int32_t>(8, length);
    // The copy takes the low 16 bits of length, at most generic_payload_max, while the length at
    // offset 8 goes out as given.
    const size_t copy = std::min<size_t>(uint32_t(length) & 0xFFFF, protocol::generic_payload_max);
    if (buffer && copy) std::memcpy(m.data() + 12, buffer, copy);
    if (connection->channel.transact(m, generic_timeout_ms) != ipc::transact_ok) return -4;
    return take_generic_reply(m, buffer);
}

int32_t take_generic_reply(const ipc_message& reply, void* buffer)
{
    int32_t n = reply.get<int32_t>(8);
    // Limited before the copy, so a larger count in the reply cannot write past the caller's
    // buffer.
    if (n > int32_t(protocol::generic_payload_max)) n = int32_t(protocol::generic_payload_max);
    if (n > 0 && buffer) std::memcpy(buffer, reply.data() + 12, size_t(n));
    return n < 0 ? -4 : n;
}

}  // namespace ostrevan
