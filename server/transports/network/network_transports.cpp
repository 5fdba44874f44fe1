/*
 * Creates the network devices for an open request and registers the two factory functions by
 * interface kind. Each factory takes its settings from the request's parameter bytes first and
 * falls back to the current user's registry settings for what is missing.
 * register_network_transports has to run before a device of either kind can be made through the
 * registration.
 */
#include "server/transports/network/network_transports.h"

#include <arpa/inet.h>

#include "common/protocol/port_id.h"
#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "platform/registry/registry.h"
#include "server/transports/network/phoenix_tcp.h"
#include "server/transports/network/tavrish_tcp.h"

namespace server {

namespace {

constexpr wchar_t plc_settings_key[] = L"Software\\Tavrish\\Braxmoor\\1000000";
constexpr wchar_t gateway_settings_key[] = L"Software\\Tavrish\\Braxmoor\\2000000";
constexpr size_t parameter_bytes = protocol::open_request_length - protocol::open_parameters_offset;

// A missing key, a missing value and an empty value all give an empty string, so callers cannot
// tell them apart.
std::string read_setting(const wchar_t* key_path, const wchar_t* name)
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, key_path, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return {};
    std::wstring value;
    const bool ok = platform::reg_get_string(key, name, value) == platform::ERROR_SUCCESS;
    platform::RegCloseKey(key);
    return ok ? wstring_to_utf8(value) : std::string();
}

}  // namespace

// The parameters are up to three zero-terminated texts in a row. "plc1\0Main\0\0" gives host
// "plc1", task name "Main" and an empty function name. At an unterminated text the loop stops,
// leaving that field and those after it empty.
plc_parameters read_plc_parameters(const protocol::open_request& request)
{
    plc_parameters out;
    std::string* fields[] = {&out.host, &out.task_name, &out.function_name};
    size_t at = 0;
    for (std::string* field : fields) {
        const size_t start = at;
        while (at < parameter_bytes && request.parameters[at] != 0) ++at;
        if (at >= parameter_bytes) break;  // unterminated: not a text of the request
        field->assign(reinterpret_cast<const char*>(request.parameters + start), at - start);
        ++at;
    }
    return out;
}

std::unique_ptr<TemplateDevice> make_tavrish_tcp(const protocol::open_request& request)
{
    const uint8_t* p = request.parameters;
    // The first four bytes are the address, highest first: 192, 168, 0, 10 become 0xC0A8000A,
    // which is host byte order. Four zeros mean that none was given.
    uint32_t address = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if (address == 0) {
        const std::string text = read_setting(gateway_settings_key, L"IP-Address");
        in_addr parsed{};
        // inet_pton takes dotted addresses only, so a host name in the setting leaves the address
        // 0, and the device is created with that.
        if (!text.empty() && inet_pton(AF_INET, text.c_str(), &parsed) == 1) address = ntohl(parsed.s_addr);
    }
    return std::make_unique<TavrishTCP>(address);
}

std::unique_ptr<TemplateDevice> make_phoenix_tcp(const protocol::open_request& request)
{
    plc_parameters p = read_plc_parameters(request);
    // Each field falls back on its own, so a request may give just the host and leave the names to
    // the registry.
    if (p.host.empty()) p.host = read_setting(plc_settings_key, L"IP-Address");
    if (p.task_name.empty()) p.task_name = read_setting(plc_settings_key, L"Task Name");
    if (p.function_name.empty()) p.function_name = read_setting(plc_settings_key, L"Function Name");
    return std::make_unique<PhoenixTCP>(p.host, p.task_name, p.function_name);
}

void register_network_transports()
{
    register_interface_kind(int32_t(protocol::interface_type::plc_mm_gateway), &make_phoenix_tcp);
    register_interface_kind(int32_t(protocol::interface_type::multi_line_gateway), &make_tavrish_tcp);
}

}  // namespace server
