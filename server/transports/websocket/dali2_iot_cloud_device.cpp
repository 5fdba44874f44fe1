/*
 * Opens a gateway over a secure websocket, with an id and a token taken from the open request. The
 * constructor splits both out of the payload; OpenPort starts the connection through the base
 * class, which gets the address and the bearer header from connection_target. Host, id and token
 * are checked there and not in the constructor, so bad input shows up as a failed open. Later
 * clients attach to the running connection.
 */
#include "server/transports/websocket/dali2_iot_cloud_device.h"

#include <algorithm>
#include <cstdlib>

#include "common/protocol/port_id.h"
#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "platform/registry/registry.h"
#include "server/transports/websocket/feature_block.h"

#ifndef BRAXMOOR_CLOUD_HOST
#define BRAXMOOR_CLOUD_HOST ""
#endif

namespace server {

namespace {

// Space is excluded along with control bytes, DEL and non-ASCII bytes. An empty text passes,
// because all_of holds for an empty range.
bool visible_ascii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F;
    });
}

bool host_name_valid(const std::string& host)
{
    return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

// The next NUL-terminated text of the span (all of it without a NUL).
std::string take_text(const uint8_t*& at, const uint8_t* end)
{
    // For "dev1\0token\0" the first call yields "dev1" and the second "token". Without a NUL the
    // text runs to the end and the next call yields an empty string.
    const uint8_t* nul = std::find(at, end, uint8_t(0));
    std::string text(reinterpret_cast<const char*>(at), size_t(nul - at));
    at = nul == end ? end : nul + 1;
    return text;
}

}  // namespace

cloud_endpoint_settings read_cloud_endpoint_settings()
{
    cloud_endpoint_settings settings;
    settings.host = BRAXMOOR_CLOUD_HOST;
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, L"Software\\Tavrish\\Braxmoor\\TavrishCloudIOT", 0,
                                platform::KEY_READ, &key) == platform::ERROR_SUCCESS) {
        std::wstring text;
        if (platform::reg_get_string(key, L"Host", text) == platform::ERROR_SUCCESS && !text.empty())
            settings.host = wstring_to_utf8(text);
        platform::DWORD port = 0;
        // Zero and values above 65535 leave the default 8443 in place; without the upper limit
        // 65537 would be narrowed to port 1.
        if (platform::reg_get_dword(key, L"DevicePort", port) == platform::ERROR_SUCCESS && port > 0 && port < 65536)
            settings.port = uint16_t(port);
        if (platform::reg_get_string(key, L"CAFile", text) == platform::ERROR_SUCCESS && !text.empty())
            settings.ca_file = wstring_to_utf8(text);
        platform::RegCloseKey(key);
    }
    if (settings.ca_file.empty()) {
        if (const char* file = std::getenv("OSTREVAN_CLOUD_CA_FILE"); file && *file) settings.ca_file = file;
    }
    return settings;
}

bool cloud_device_id_valid(const std::string& id)
{
    // Space (0x20) is accepted here, unlike in the token, because percent_encode_path_segment
    // turns it into "%20" later.
    return !id.empty() && id.size() <= 256 && std::all_of(id.begin(), id.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
}

std::string percent_encode_path_segment(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // The unsigned value keeps both table indexes within 0 to 15 where char is signed. A '/'
        // is 0x2F, so it becomes "%2F" and cannot split the path.
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
    }
    return out;
}

ws_device_options dali2_iot_cloud_device::cloud_device_options()
{
    ws_device_options options;
    options.command_timeout = tls_command_timeout;
    options.accepted_gtins = load_accepted_gateway_gtins();
    return options;
}

// The base is initialised before endpoint_, so host and CA file are read from endpoint before it
// is moved from. Both texts are copied out of the payload, which need not outlive the call.
dali2_iot_cloud_device::dali2_iot_cloud_device(const uint8_t* payload, size_t size, cloud_endpoint_settings endpoint,
                                               ws_device_options options)
    : ws_kirt_device(true, ws_tls_settings{endpoint.host, endpoint.ca_file}, std::move(options), "cloud i/o",
                     "dali2_iot_cloud_device"),
      endpoint_(std::move(endpoint))
{
    interface_type_ = int32_t(protocol::interface_type::cloud_device);
    const uint8_t* at = payload;
    const uint8_t* end = payload + size;
    device_id_text_ = take_text(at, end);
    // An id that fails the check is not written out, which keeps its control bytes out of the log.
    logging::info("dali2_iot_cloud_device: set_device_id: {}",
                  cloud_device_id_valid(device_id_text_) ? device_id_text_ : std::string("(invalid)"));
    token_ = take_text(at, end);
}

dali2_iot_cloud_device::~dali2_iot_cloud_device()
{
    // Must run here: once the base destructor starts, this class's members and its
    // connection_target override are gone. It also precedes the wipe, as connection_target reads
    // token_.
    shutdown();
    std::fill(token_.begin(), token_.end(), '\0');
}

std::string dali2_iot_cloud_device::endpoint_uri() const
{
    return "wss://" + endpoint_.host + ":" + std::to_string(endpoint_.port) + "/websockets/device/" +
           percent_encode_path_segment(device_id_text_);
}

bool dali2_iot_cloud_device::connection_target(std::string& uri,
                                               std::vector<std::pair<std::string, std::string>>& headers,
                                               std::string& error)
{
    if (!host_name_valid(endpoint_.host)) {
        error = "no valid cloud host configured";
        return false;
    }
    if (!cloud_device_id_valid(device_id_text_)) {
        error = "invalid cloud device id";
        return false;
    }
    // A line break in the token would add header lines of the caller's choice.
    if (!visible_ascii(token_)) {
        error = "invalid token";
        return false;
    }
    uri = endpoint_uri();
    headers.emplace_back("Authorization", "Bearer " + token_);
    return true;
}

int32_t dali2_iot_cloud_device::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (!port_id || !interface_type) return -12;
    if (!protocol::is_cloud_device_port_id(*port_id)) return -1;
    logging::info("dali2_iot_cloud_device: OpenPort(). dwPort: {}, iDevice: {}", *port_id, *interface_type);
    // A further client shares the running connection and raises the count.
    if (has_connection()) {
        logging::info("dali2_iot_cloud_device: OpenPort(): Device already open -> attach");
        if (*interface_type == 1) *interface_type = interface_type_;
        ++open_count_;
        logging::info("dali2_iot_cloud_device:OpenPort:instance {} opened, openedCount={}",
                      static_cast<const void*>(this), open_count_);
        notify_server(device_event::client_attached, 0, 0, 0);
        return client_handle;
    }
    // Known before the first "info", whose checks may close the port.
    device_id_ = int32_t(*port_id);
    const ws_status outcome = start_connection();
    logging::info("dali2_iot_cloud_device: OpenPort:instance {}, open status {}", static_cast<const void*>(this),
                  ws_status_text(outcome));
    // A failed open leaves open_count_ unchanged. -12 means that no connection could be created,
    // for instance because connection_target refused its input; other failures give -4.
    if (outcome != ws_status::opened) return outcome == ws_status::error_creating_connection ? -12 : -4;
    if (*interface_type == 0 || *interface_type == 1) *interface_type = interface_type_;
    ++open_count_;
    notify_server(device_event::opened, 0, 0, 0);
    // The pointer passed on refers to device_id_text_, which is not changed after construction, so
    // it stays valid while the device lives.
    notify_server(device_event::identifier_text, 0, intptr_t(device_id_text_.c_str()), 0);
    send_text(std::string(info_request));
    return client_handle;
}

int32_t dali2_iot_cloud_device::GetDeviceFeatures(int32_t, ipc_message& block, int32_t)
{
    // Clearing starts at byte 16, so the selector at byte 12 is still there for the switch.
    feature_block_writer out(block);
    const gateway_info info = identity();
    switch (block.get<int32_t>(12)) {
    case 1: out.text_up_to_room(device_id_text_); break;
    case 2: out.number(info_flags(), 1); break;
    case 3: out.text_up_to_room(info.name); break;
    case 4:
        out.text_up_to_room(info.version);
        out.text_up_to_room(info.tier);
        break;
    case 5:
        out.number(info.serial, 8);
        out.number(info.gtin, 8);
        out.number(info.article_number, 4);
        out.text_up_to_room(info.article_info);
        out.number(info.production_year, 4);
        out.number(info.production_week, 4);
        out.text_up_to_room(info.pcb);
        break;
    case 6: out.bytes(info.descriptor, sizeof info.descriptor); break;
    case 7: {
        const uint8_t flags[2] = {info.emergency_light, info.node_red};
        out.bytes(flags, 2);
        break;
    }
    default: return 0;
    }
    // One piece that does not fit voids the whole answer, so the client gets no count for a
    // partial one.
    return out.failed() ? 0 : int32_t(out.written());
}

}  // namespace server
