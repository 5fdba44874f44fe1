#pragma once
// Settings of the cloud login and of the gateway discovery: registry values
// where the user or an installer may change them, build settings otherwise.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostrevan {

// HKEY_CURRENT_USER key of the cloud settings and of the stored tokens.
inline constexpr const wchar_t* cloud_key = L"Software\\Tavrish\\Braxmoor\\TavrishCloudIOT";

struct cloud_connection_settings {
    std::string host;     // the HTTPS host and the prompt's target name
    uint16_t port = 0;
    // A PEM file of trust anchors used in place of the system's roots
    // (empty: the system's roots). The peer and its host name are verified
    // either way.
    std::string ca_file;
};

// Values "Host" (REG_SZ), "Port" (REG_DWORD) and "CAFile" (REG_SZ) of
// cloud_key; host and port fall back to the build settings
// OSTREVAN_CLOUD_HOST and OSTREVAN_CLOUD_PORT.
// The environment variable OSTREVAN_CLOUD_CA_FILE names a CA file when the
// registry names none.
cloud_connection_settings read_cloud_settings();

using hardware_prefix = std::array<uint8_t, 3>;
// The manufacturer prefixes of the gateways' network hardware.
std::vector<hardware_prefix> default_gateway_prefixes();

// Discovery answer kinds accepted for display gateways: ("type" sent by the
// device, type name shown).
std::vector<std::pair<std::string, std::string>> default_display_kinds();

}  // namespace ostrevan
