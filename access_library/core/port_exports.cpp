// Open, close, port list, versions, feature blocks and the server property.
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <thread>

#include "access_library/core/callback_window.h"
#include "access_library/core/library_core.h"
#include "access_library/core/port_exports.h"
#include "common/protocol/port_id.h"
#include "common/text/text.h"

namespace ostrevan {

using namespace std::chrono;
using protocol::ipc_command;
using protocol::ipc_message;

namespace {

constexpr uint32_t open_timeout_ms = 6000;
constexpr uint32_t close_timeout_ms = 5000;
constexpr uint32_t version_timeout_ms = 5000;
constexpr uint32_t enum_timeout_ms = 1000;
constexpr uint32_t property_timeout_ms = 1000;
constexpr uint32_t feature_timeout_ms = 2000;
// The first word of a set-up block holds two things: bit 23 says that a record follows, and the
// lower 23 bits are the interface type. For example, 0x800015 means type 21 with a record.
constexpr uint32_t setup_payload_flag = 0x800000;
constexpr uint32_t setup_type_mask = 0x7FFFFF;
// The server may finish an open well after the library stopped waiting
// (device start, forwarded open and close: up to 17 s).
constexpr auto late_open_window = seconds(20);

// from is a byte offset in the caller's set-up block, to is one in the request. For type 21, bytes
// 4 to 4071 of the block go to bytes 28 to 4095 of the request. No length comes with the block, so
// a caller that sets the flag must supply the whole record.
struct record_copy {
    int32_t type;
    size_t from, to, count;
};
// Type-specific set-up records and where they go in the open request.
constexpr record_copy setup_records[] = {
    {15, 4, 28, 239},
    {16, 4, 28, 4},
    {17, 4, 28, 239},
    {18, 4, 28, 239},
    {21, 4, 28, 4068},
};

std::string channel_name(uint32_t port) { return ipc::channel_base_name(protocol::device_channel_prefix, port); }

// An open that timed out may still complete in the server for a handle the
// caller never learns; close it there once it appears, so the port does not
// stay open for nobody.
void close_late_open(int32_t handle, uint32_t port)
{
    if (!protocol::is_valid_port_id(port) || protocol::is_usb_index_port_id(port)) return;
    // The thread captures its values by copy and is detached, because open_port_common returns -3
    // at once and its stack is gone while this still runs.
    std::thread([handle, port] {
        const auto end = steady_clock::now() + late_open_window;
        while (steady_clock::now() < end) {
            std::this_thread::sleep_for(milliseconds(1000));
            ipc::ipc_channel channel;
            // No channel yet means there is nothing to close so far; the loop looks again a second
            // later.
            if (channel.open(false, protocol::ipc_block_size, channel_name(port)) != ipc::open_ok) continue;
            ipc_message m;
            m.set_header(12, ipc_command::close_port);
            m.put<int32_t>(4, handle);
            m.put<int32_t>(8, -1);
            // The reply puts its result at offset 8, where the -1 was. A -4 there is taken as the
            // handle not being known yet, so the close is repeated until it gets another answer or
            // the window ends.
            if (channel.transact(m, close_timeout_ms) == ipc::transact_ok && m.get<int32_t>(8) != -4) return;
        }
    }).detach();
}

bool parse_ipv4(const std::string& text, uint8_t out[4])
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    std::memcpy(out, &a, 4);  // network order: the numbers as written
    return true;
}

}  // namespace

// Both port_id and the first word of setup_block are read as the request and, on success,
// overwritten with the port and type the server reports. Without a set-up block, type 1 is
// requested. The result is the new handle, or a code of zero or below: -12 for a null port_id, -3
// for no answer in time or no server, otherwise a local failure or the server's own result.
int32_t open_port_common(uint32_t* port_id, void* setup_block, uint32_t window)
{
    if (!port_id) return -12;
    const int32_t handle = allocate_client_handle();
    if (handle < 0) return -1;
    auto* setup = static_cast<uint8_t*>(setup_block);
    uint32_t setup_word = 1;
    // Copied with memcpy because the caller's block need not be aligned for a 32-bit read.
    if (setup) std::memcpy(&setup_word, setup, 4);
    const int32_t requested = int32_t(setup ? (setup_word & setup_type_mask) : 1);
    const bool has_record = setup && (setup_word & setup_payload_flag);

    ipc_message m;
    protocol::open_request r{};
    r.header = {protocol::open_request_length, uint16_t(ipc_command::open_port)};
    r.client_handle = handle;
    r.port = *port_id;
    r.type = requested;
    r.client_window = window;
    m.put(r);
    if (has_record) {
        for (const auto& rec : setup_records)
            if (rec.type == requested) {
                std::memcpy(m.data() + rec.to, setup + rec.from, rec.count);
                // This record ends at byte 4096 of the message, past the length of a plain open
                // request, so the length word at offset 0 is raised to the full block.
                if (requested == 21) m.put<uint16_t>(0, uint16_t(protocol::ipc_block_size));
            }
    } else if (protocol::is_multi_line_gateway_port_id(*port_id)) {
        // Without a record in the set-up block, the gateway's address comes from the registry and
        // takes the place of the open parameters.
        platform::HKEY key = open_registry_key(std::wstring(braxmoor_key) + L"\\2000000", platform::KEY_READ);
        const std::wstring address = read_registry_string(key, L"IP-Address", L"");
        if (key) platform::RegCloseKey(key);
        uint8_t bytes[4];
        if (!parse_ipv4(wstring_to_utf8(address), bytes)) return -2;
        std::memcpy(m.data() + protocol::open_parameters_offset, bytes, 4);
    }

    switch (server_request(m, open_timeout_ms)) {
    case server_request_result::ok:
        break;
    case server_request_result::timed_out:
        close_late_open(handle, *port_id);
        return -3;
    case server_request_result::no_server:
        // The caller tells the user "No DALI Server Running, cannot open
        // DALI interface device!"; a library shows no message box.
        return -3;
    }
    const open_reply reply = read_open_reply(m);
    if (reply.result <= 0) return reply.result;
    // Called only once nothing can fail any more, so a failed open leaves the caller's port id and
    // set-up block as they were.
    auto report = [&] {
        if (setup) std::memcpy(setup, &reply.type, 4);
        *port_id = reply.port;
    };
    // A request for type 0 opens no device channel and lists no connection, so find_connection
    // does not know the returned handle.
    if (requested == 0) {
        report();
        return handle;
    }
    auto connection = std::make_shared<DeviceCommChannelStruct>();
    connection->client_handle = handle;
    connection->interface_type = reply.type;
    // The channel is named after the port in the reply, which may differ from the one the caller
    // asked for.
    if (connection->channel.open(false, protocol::ipc_block_size, channel_name(reply.port)) != ipc::open_ok) return -1;
    if (!add_connection(connection)) return -1;
    report();
    return handle;
}

// Asks the device thread to close the handle, then drops the local connection and its callback
// windows. An unknown handle gives -4.
int32_t close_port(int32_t handle)
{
    auto connection = find_connection(handle);
    if (!connection) return -4;
    int32_t result = -4;
    // A missing owner counts as ended only if it was seen alive when the channel was opened. In
    // that case the result is -4, but the local clean-up below still runs.
    if (connection->channel.owner_alive_at_open() && !connection->channel.owner_alive()) {
        result = -4;  // the device thread has ended: nothing to ask
    } else {
        ipc_message m;
        m.set_header(12, ipc_command::close_port);
        m.put<int32_t>(4, handle);
        m.put<int32_t>(8, -1);
        // A failed or refused close returns before the clean-up, so the connection stays listed
        // and the same handle can be closed again.
        if (connection->channel.transact(m, close_timeout_ms) != ipc::transact_ok || m.get<int32_t>(8) < 0) return -4;
        result = m.get<int32_t>(8);
    }
    remove_connections(handle);
    end_callback_windows_of(handle, 1000);
    return result;
}

open_reply read_open_reply(const ipc_message& reply)
{
    const auto block = reply.get<protocol::open_request>();
    return {block.result, block.type, block.port};
}

// Entries are counted in total even when they no longer fit, so that *length can report the size
// needed. With a capacity of 12 bytes and a single page of 5 entries, *length becomes 20, the
// buffer is cleared and the result is -11.
std::optional<int32_t> take_port_page(const ipc_message& reply, uint8_t* buffer, uint32_t capacity, uint32_t& total,
                                      uint32_t* length)
{
    const auto page = reply.get<protocol::enum_ports_message>();
    // The count comes from the reply, so it is held between 0 and the page size before it sets the
    // length of a copy. A negative count becomes an empty page, which ends the list.
    const uint32_t n = uint32_t(std::max(0, std::min<int32_t>(page.count, int32_t(protocol::enum_ports_page_size))));
    const uint32_t before = total;
    total += n;
    const bool full_page = n == protocol::enum_ports_page_size;
    // Widened to 64 bits so that the product cannot wrap and pass for a small size.
    if (uint64_t(total) * 4 <= capacity) {
        std::memcpy(buffer + before * 4, page.ports, n * 4);
        if (!full_page) {
            *length = total * 4;
            return 0;
        }
    } else if (!full_page) {
        // Earlier pages may already be in the buffer; clearing it keeps a partial list from
        // looking like a result.
        std::memset(buffer, 0, capacity);
        *length = total * 4;
        return -11;
    }
    return std::nullopt;
}

int32_t enum_ports(uint8_t* buffer, uint32_t* length)
{
    if (!buffer || !length) return -12;
    // Saved first, because *length is both the capacity on entry and the size on return.
    const uint32_t capacity = *length;
    uint32_t total = 0;
    uint16_t first = 0;
    // The first index is 16 bits wide, so no list has more pages than this;
    // a server that keeps sending full pages does not keep the caller here.
    constexpr int page_limit = 65536 / int(protocol::enum_ports_page_size) + 1;
    for (int pages = 0;; ++pages) {
        ipc_message m;
        m.set_header(20, ipc_command::enum_ports);
        m.put<uint16_t>(8, first);
        if (!send_server_request(m, enum_timeout_ms)) return -3;
        // Must come before take_port_page: a count of 0 makes this page a short one, so the call
        // is certain to return here.
        if (pages == page_limit) m.put<int32_t>(4, 0);  // taken as the list's end
        if (const auto result = take_port_page(m, buffer, capacity, total, length)) return *result;
        first = uint16_t(first + protocol::enum_ports_page_size);
    }
}

// 0 and 1 are answered with fixed numbers without a server. Any other value asks the server and
// joins its two numbers, so 4 and 2 give 42; 0 means that no answer came.
int32_t get_dll_version(int32_t what)
{
    if (what == 0) return 42;
    if (what == 1) return 421;
    ipc_message m;
    m.set_header(12, ipc_command::get_server_version);
    if (!send_server_request(m, version_timeout_ms)) return 0;
    return m.get<int32_t>(4) * 10 + m.get<int32_t>(8);
}

// The caller's block is a whole message, copied in and out in full, hence the minimum size. Only
// the command, the result and the handle are overwritten before sending; the length word at offset
// 0 is the caller's. If the transaction fails, the block is left unchanged.
int32_t exchange_features(int32_t handle, void* block, uint32_t size, bool set)
{
    if (!block || size < protocol::ipc_block_size) return -4;
    auto connection = find_connection(handle);
    if (!connection) return -4;
    ipc_message m;
    std::memcpy(m.data(), block, protocol::ipc_block_size);
    m.put<uint16_t>(2, uint16_t(set ? ipc_command::set_device_features : ipc_command::get_device_features));
    m.put<int32_t>(4, 0);
    m.put<int32_t>(8, handle);
    if (connection->channel.transact(m, feature_timeout_ms) != ipc::transact_ok) return -4;
    std::memcpy(block, m.data(), protocol::ipc_block_size);
    return m.get<int32_t>(4);
}

// Only property 1 is accepted. The value is read and never written back; -1 means that the request
// did not get through.
int32_t set_server_property(int32_t id, int32_t* value)
{
    if (id != 1) return -2;
    if (!value) return -12;
    ipc_message m;
    m.set_header(8, ipc_command::set_server_property);
    m.put<int32_t>(4, *value);
    return send_server_request(m, property_timeout_ms) ? 0 : -1;
}

}  // namespace ostrevan
