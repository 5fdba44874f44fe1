/*
 * Lists serial ports with number and description, parses COM names strictly and reads string
 * values from the registry. Enumerated ports are first turned into named devices, so they pass
 * through the same parser and filter as a caller's own device list.
 */
#include "common/registry/com_ports.h"

#include "common/text/text.h"
#include "platform/serial_names/serial_names.h"

#include <climits>

using namespace platform;

bool is_all_digits(std::wstring_view text, bool colon_allowed) {
    if (text.empty()) return false;
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (colon_allowed && c == L':'))) return false;
    return true;
}

// Writes number only on success: "com12" gives 12, while "COM" and "COM1x" fail and leave it
// untouched.
bool com_port_number(std::wstring_view port_name, int& number) {
    if (port_name.size() < 3 || !equal_no_case(port_name.substr(0, 3), L"COM")) return false;
    const std::wstring_view digits = port_name.substr(3);
    if (!is_all_digits(digits, false)) return false;
    long long value = 0;
    for (wchar_t c : digits) {
        value = value * 10 + (c - L'0');
        if (value > INT_MAX) return false;  // a number that wraps would name another port
    }
    number = static_cast<int>(value);
    return true;
}

bool enumerate_port_devices(const std::vector<port_device>& devices, std::vector<com_port_info>& ports) {
    ports.clear();
    for (const auto& d : devices) {
        int number = 0;
        // Devices without a parsable COM name or without a description are skipped, not treated as
        // errors; an empty list still returns true.
        if (!com_port_number(d.port_name, number) || d.description.empty()) continue;
        ports.push_back({number, d.description});
    }
    return true;
}

bool enumerate_com_ports(std::vector<com_port_info>& ports) {
    std::vector<port_device> devices;
    for (const auto& p : present_com_ports())
        devices.push_back({L"COM" + std::to_wstring(p.number), utf8_to_wstring(p.description)});
    return enumerate_port_devices(devices, ports);
}

// Leaves out empty on failure; error may be null.
bool read_string_value(HKEY key, const wchar_t* name, std::wstring& out, LSTATUS* error) {
    out.clear();
    auto fail = [&](LSTATUS code) {
        if (error) *error = code;
        return false;
    };
    DWORD type = 0, bytes = 0;
    // Without a buffer this call only reports type and size in bytes.
    LSTATUS s = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
    if (s != ERROR_SUCCESS) return fail(s);
    if (type != REG_SZ && type != REG_EXPAND_SZ) return fail(ERROR_INVALID_DATA);
    // One character more than the data, so that a missing terminator can be added.
    std::wstring buffer(bytes / 2 + 1, L'\0');
    s = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (s != ERROR_SUCCESS) return fail(s);
    // The value can change between the two calls, so the type is tested again; an odd byte count
    // cannot be whole UTF-16 units.
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes % 2) return fail(ERROR_INVALID_DATA);
    buffer[bytes / 2] = L'\0';
    // Copying from the C string stops at the first null, so terminators stored with the data do
    // not end up in out.
    out.assign(buffer.c_str());
    if (error) *error = ERROR_SUCCESS;
    return true;
}
