/*
 * Collects the settings of the cloud login and the gateway discovery. read_cloud_settings starts
 * from the build values and lets valid registry values replace them one by one; the environment
 * can supply a CA file last. The two default lists are parsed from build strings whose entries are
 * separated by '|', and malformed entries are left out without an error. Nothing is cached, so
 * each call reads its sources again.
 */
#include "access_library/cloud/cloud_settings.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/text/text.h"
#include "platform/registry/registry.h"

namespace ostrevan {
namespace {

// Empty parts are dropped: "a||b" gives "a" and "b", and an empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

}  // namespace

cloud_connection_settings read_cloud_settings() {
    cloud_connection_settings settings;
    settings.host = OSTREVAN_CLOUD_HOST;
    settings.port = static_cast<uint16_t>(OSTREVAN_CLOUD_PORT);

    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, cloud_key, 0, platform::KEY_READ, &key) ==
        platform::ERROR_SUCCESS) {
        std::wstring text;
        if (platform::reg_get_string(key, L"Host", text) == platform::ERROR_SUCCESS && !text.empty()) {
            settings.host = wstring_to_utf8(text);
        }
        platform::DWORD port = 0;
        // The range is checked before the cast to 16 bits, which would otherwise turn 65536 into 0
        // and 70000 into 4464. A value out of range leaves the build port in place.
        if (platform::reg_get_dword(key, L"Port", port) == platform::ERROR_SUCCESS && port > 0 && port < 65536) {
            settings.port = static_cast<uint16_t>(port);
        }
        if (platform::reg_get_string(key, L"CAFile", text) == platform::ERROR_SUCCESS && !text.empty()) {
            settings.ca_file = wstring_to_utf8(text);
        }
        platform::RegCloseKey(key);
    }
    if (settings.ca_file.empty()) {
        if (const char* file = std::getenv("OSTREVAN_CLOUD_CA_FILE"); file != nullptr && *file != '\0') {
            settings.ca_file = file;
        }
    }
    return settings;
}

std::vector<hardware_prefix> default_gateway_prefixes() {
    std::vector<hardware_prefix> prefixes;
    for (const std::string& text : split(OSTREVAN_GATEWAY_OUIS, '|')) {
        unsigned a = 0, b = 0, c = 0;
        // At most two hex digits are read per field, so each value fits a byte: "00:1A:2B" gives
        // 0, 26, 43. "00:1A" fills two fields only and is skipped.
        if (std::sscanf(text.c_str(), "%2x:%2x:%2x", &a, &b, &c) == 3) {
            prefixes.push_back({static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)});
        }
    }
    return prefixes;
}

std::vector<std::pair<std::string, std::string>> default_display_kinds() {
    std::vector<std::pair<std::string, std::string>> kinds;
    for (const std::string& pair : split(OSTREVAN_DISPLAY_KINDS, '|')) {
        // The first '=' splits the pair, so "a=b=c" gives "a" and "b=c". An entry without '=' or
        // with nothing before it is skipped.
        const auto equals = pair.find('=');
        if (equals != std::string::npos && equals > 0) kinds.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    return kinds;
}

}  // namespace ostrevan
