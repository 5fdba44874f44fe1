#pragma once
// The process-wide core under the library's exports: client handles, the
// list of port connections, the one road to the server channel (which
// starts the server when none answers), and small registry functions.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/ipc/ipc_channel.h"
#include "platform/registry/registry.h"

namespace ostrevan {

// The shared key of the server and the library (under HKEY_CURRENT_USER).
inline constexpr const wchar_t* braxmoor_key = L"Software\\Tavrish\\Braxmoor";

struct DeviceCommChannelStruct {
    int32_t client_handle = 0;
    int32_t interface_type = 0;
    ipc::ipc_channel channel;
};

// Set up on first use; shutdown() ends everything (the unload steps).
bool initialise();
void shutdown();

int32_t allocate_client_handle();

bool add_connection(std::shared_ptr<DeviceCommChannelStruct> connection);
void remove_connections(int32_t client_handle);
std::shared_ptr<DeviceCommChannelStruct> find_connection(int32_t client_handle);

// One transaction on the server channel; starts the server when the channel
// is missing. False when no server could be reached or a wait timed out.
bool send_server_request(protocol::ipc_message& block, uint32_t timeout_ms);
// The same, telling a server that did not answer in time (timed_out) from
// no server at all.
enum class server_request_result { ok, no_server, timed_out };
server_request_result server_request(protocol::ipc_message& block, uint32_t timeout_ms);
bool start_bus_server();

// Registry functions (keys relative to HKEY_CURRENT_USER).
platform::HKEY open_registry_key(const std::wstring& sub_key, uint32_t access);
std::wstring read_registry_string(platform::HKEY key, const std::wstring& name, const std::wstring& default_text);
uint32_t read_registry_dword(platform::HKEY key, const std::wstring& name, uint32_t default_number);
bool write_registry_string(platform::HKEY key, const std::wstring& name, const std::wstring& text);
bool write_registry_dword(platform::HKEY key, const std::wstring& name, uint32_t number);

// Readers of the server's and the device threads' replies, apart from the
// channel (the fuzz target drives them block by block).
struct open_reply {
    int32_t result;
    int32_t type;
    uint32_t port;
};
open_reply read_open_reply(const protocol::ipc_message& reply);
// One reply page of the port list into the caller's buffer of `capacity`
// bytes, `total` entries taken so far: none while full pages go on; else
// the export's result (0, or -11 when the buffer is too small) with
// *length set.
std::optional<int32_t> take_port_page(const protocol::ipc_message& reply, uint8_t* buffer, uint32_t capacity,
                                      uint32_t& total, uint32_t* length);
// The reply of a generic-data request into the caller's buffer (which holds
// generic_payload_max bytes): the reply's byte count, -4 for a negative one.
int32_t take_generic_reply(const protocol::ipc_message& reply, void* buffer);

// The body of OpenPort and OpenPortCB.
int32_t open_port_common(uint32_t* port_id, void* setup_block, uint32_t window);
int32_t close_port(int32_t handle);
int32_t enum_ports(uint8_t* buffer, uint32_t* length);

}  // namespace ostrevan
