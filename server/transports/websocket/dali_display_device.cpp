/*
 * Connects to a gateway over a plain websocket at an address of at most 239 characters.
 * display_address_of picks that address from the open request or, failing that, from the registry;
 * the device stores it, OpenPort starts the connection and connection_target builds the URI from
 * it. A second client is attached to the running connection instead of opening another.
 * GetDeviceFeatures reports the address and what the gateway has said about itself.
 */
#include "server/transports/websocket/dali_display_device.h"

#include <algorithm>

#include "common/protocol/port_id.h"
#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "platform/registry/registry.h"
#include "server/transports/websocket/feature_block.h"

namespace server {

namespace {

// Bytes that would let the address reach into the request line or headers.
bool address_is_clean(const std::string& address)
{
    return std::all_of(address.begin(), address.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F;
    });
}

}  // namespace

std::string display_address_of(const protocol::open_request& request)
{
    const auto* p = reinterpret_cast<const char*>(request.parameters);
    // Without a NUL the search stops after 239 bytes, so a request that fills the field still
    // gives a bounded text.
    std::string address(p, std::find(p, p + display_address_max, '\0'));
    if (!address.empty()) return address;
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, L"Software\\Tavrish\\Braxmoor\\3000000", 0,
                                platform::KEY_READ, &key) != platform::ERROR_SUCCESS)
        return address;
    std::wstring value;
    if (platform::reg_get_string(key, L"url", value) == platform::ERROR_SUCCESS) address = wstring_to_utf8(value);
    platform::RegCloseKey(key);
    // The registry value can be of another length, so it is cut to the limit that holds for a
    // request's address.
    if (address.size() > display_address_max) address.resize(display_address_max);
    return address;
}

dali_display_device::dali_display_device(std::string address, ws_device_options options)
    : ws_kirt_device(false, {}, std::move(options), "ws i/o", "dali_display_device"), address_(std::move(address))
{
    interface_type_ = int32_t(protocol::interface_type::display_gateway);
    if (address_.size() > display_address_max) address_.resize(display_address_max);
}

dali_display_device::~dali_display_device()
{
    shutdown();
}

bool dali_display_device::connection_target(std::string& uri, std::vector<std::pair<std::string, std::string>>&,
                                             std::string& error)
{
    if (address_.empty() || !address_is_clean(address_)) {
        error = "invalid gateway address";
        return false;
    }
    uri = "ws://" + address_;
    return true;
}

int32_t dali_display_device::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (!port_id || !interface_type) return -12;
    if (!protocol::is_display_gateway_port_id(*port_id)) return -1;
    if (has_connection()) {
        if (*interface_type == 1) *interface_type = interface_type_;
        ++open_count_;
        notify_server(device_event::client_attached, 0, 0, 0);
        return client_handle;
    }
    // Known before the first "info", whose checks may close the port.
    device_id_ = int32_t(*port_id);
    const ws_status outcome = start_connection();
    if (outcome == ws_status::opened) {
        // A first open replaces 0 and 1 alike with 18; an attaching client has just 1 replaced and
        // keeps any other value.
        if (*interface_type == 0 || *interface_type == 1) *interface_type = interface_type_;
        ++open_count_;
        notify_server(device_event::opened, 0, 0, 0);
        notify_server(device_event::address_text, 0, intptr_t(address_.c_str()), 0);
        return client_handle;
    }
    return outcome == ws_status::error_creating_connection ? -12 : -4;
}

int32_t dali_display_device::GetDeviceFeatures(int32_t, ipc_message& block, int32_t)
{
    feature_block_writer out(block);
    const gateway_info info = identity();
    switch (block.get<int32_t>(12)) {
    case 1: return int32_t(out.text(address_));
    case 2: return int32_t(out.number(info_flags(), 1));
    case 3: return int32_t(out.text(info.name));
    case 4: {
        const size_t version = out.text(info.version);
        // text() counts at least the NUL, so 0 means that the version did not fit; the tier is
        // then left out rather than put in its place.
        return version == 0 ? 0 : int32_t(version + out.text(info.tier));
    }
    case 5: {
        // Empty texts still take one byte each: before any "info" the sum is 8+8+4+1+4+4+1 = 30.
        size_t n = out.number(info.serial, 8);
        n += out.number(info.gtin, 8);
        n += out.number(info.article_number, 4);
        n += out.text(info.article_info);
        n += out.number(info.production_year, 4);
        n += out.number(info.production_week, 4);
        n += out.text(info.pcb);
        return int32_t(n);
    }
    case 6: return int32_t(out.bytes(info.descriptor, sizeof info.descriptor));
    case 7: {
        const uint8_t flags[3] = {info.emergency_light, info.node_red, info.authenticated};
        return int32_t(out.bytes(flags, 3));
    }
    case 8: return int32_t(out.text(info.serial_text));
    default: return 0;
    }
}

}  // namespace server
