/*
 * Maps COM port numbers to Linux serial devices and back, and lists the ports that are present.
 * Numbers come from a fixed scheme over kernel names, while entries under the registry's
 * com_ports_key assign a number to a path and take precedence. The registry is read afresh on each
 * path lookup or listing, so no state is kept between calls. The listing combines a udev scan of
 * ttys with the configured paths.
 */
#include "platform/serial_names/serial_names.h"

#include "platform/registry/registry.h"
#include "platform/serial_names/udev_ptr.h"

#include <libudev.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <set>

namespace platform {
namespace {

struct scheme_row {
    std::string_view prefix;  // kernel name without the number
    int first_com;
    int count;
    const char* fallback_description;
};

// The ranges must not overlap: ttyS takes 1 to 32, ttyUSB 33 to 96 and ttyACM 97 to 160.
constexpr scheme_row scheme[] = {
    {"ttyS", 1, 32, "Communications Port"},
    {"ttyUSB", 33, 64, "USB Serial Port"},
    {"ttyACM", 97, 64, "USB Serial Device"},
};

// Digits only, no leading zero (except "0"), as the kernel numbers devices.
bool parse_index(std::string_view digits, int& out) {
    // At most three digits, so the conversion below can't overflow an int.
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return true;
}

// Writes number only on success. "ttyUSB3" gives 33 + 3 = 36, while "ttyS32" is past its range and
// gives null.
const scheme_row* scheme_of(std::string_view kernel_name, int& number) {
    for (const auto& row : scheme) {
        if (kernel_name.substr(0, row.prefix.size()) != row.prefix) continue;
        int k = 0;
        if (!parse_index(kernel_name.substr(row.prefix.size()), k) || k >= row.count) return nullptr;
        number = row.first_com + k;
        return &row;
    }
    return nullptr;
}

// "COM<n>" without regard to case, n in 1..255.
int configured_number(std::string_view name) {
    if (name.size() < 4) return 0;
    // Setting bit 0x20 turns an ASCII capital into its small letter.
    for (size_t i = 0; i < 3; ++i)
        if ((name[i] | 0x20) != "com"[i]) return 0;
    int n = 0;
    if (!parse_index(name.substr(3), n) || n < 1 || n > max_com_port) return 0;
    return n;
}

std::map<int, std::string> configured_paths() {
    std::map<int, std::string> out;
    HKEY key = nullptr;
    // Without the key there are no assignments, and the fixed scheme applies alone.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, com_ports_key, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return out;
    char name[64];
    std::string data(4096, '\0');
    for (DWORD i = 0;; ++i) {
        // The call overwrites both sizes, so they are set again for each value.
        DWORD name_chars = sizeof name, type = 0, bytes = static_cast<DWORD>(data.size());
        const LSTATUS s = RegEnumValueA(key, i, name, &name_chars, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data.data()), &bytes);
        if (s == ERROR_NO_MORE_ITEMS || s == ERROR_KEY_DELETED) break;
        if (s != ERROR_SUCCESS || type != REG_SZ) continue;
        const int n = configured_number(std::string_view(name, name_chars));
        std::string path(data.data(), std::min<size_t>(bytes, data.size()));
        path = path.c_str();  // up to the terminator
        if (n && !path.empty() && path[0] == '/') out[n] = path;
    }
    RegCloseKey(key);
    return out;
}

std::string tidy(const char* udev_text) {
    std::string s = udev_text;
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

// The database name is used as it stands; the other two have underscores in place of spaces. A
// null device gives an empty string, which the configured pass below relies on.
std::string udev_description(udev_device* dev) {
    if (!dev) return {};
    if (const char* v = udev_device_get_property_value(dev, "ID_MODEL_FROM_DATABASE")) return v;
    if (const char* v = udev_device_get_property_value(dev, "ID_MODEL")) return tidy(v);
    if (const char* v = udev_device_get_property_value(dev, "ID_SERIAL")) return tidy(v);
    return {};
}

using platform::udev_ptr;

// A tty that the serial core registered without finding a UART reports type
// 0 (PORT_UNKNOWN); ttys without a parent device are virtual consoles and the
// like.
bool has_hardware(udev_device* dev) {
    // The parent belongs to the child device, so it needs no release here.
    if (!udev_device_get_parent(dev)) return false;
    const char* type = udev_device_get_sysattr_value(dev, "type");
    return !(type && std::string_view(type) == "0");
}

}  // namespace

// Looks at the name alone: neither the registry nor the existence of the device is consulted.
int com_port_number_of_device(std::string_view path) {
    constexpr std::string_view dev = "/dev/";
    if (path.substr(0, dev.size()) != dev) return 0;
    int number = 0;
    return scheme_of(path.substr(dev.size()), number) ? number : 0;
}

// A configured path wins even inside the scheme's ranges. Otherwise 35 gives /dev/ttyUSB2, and 161
// upwards gives an empty string.
std::string com_port_path(int n) {
    if (n < 1 || n > max_com_port) return {};
    const auto configured = configured_paths();
    if (const auto it = configured.find(n); it != configured.end()) return it->second;
    for (const auto& row : scheme)
        if (n >= row.first_com && n < row.first_com + row.count)
            return "/dev/" + std::string(row.prefix) + std::to_string(n - row.first_com);
    return {};
}

std::vector<present_com_port> present_com_ports() {
    std::vector<present_com_port> out;
    const auto configured = configured_paths();
    // Compares device numbers instead of paths, since stat follows links: a configured link to
    // /dev/ttyUSB0 keeps that device from being listed a second time under 33.
    std::set<dev_t> configured_devices;
    for (const auto& [n, path] : configured) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) configured_devices.insert(st.st_rdev);
    }

    udev_ptr<udev> u(udev_new());
    if (u) {
        udev_ptr<udev_enumerate> en(udev_enumerate_new(u.get()));
        if (en && udev_enumerate_add_match_subsystem(en.get(), "tty") >= 0 &&
            udev_enumerate_scan_devices(en.get()) >= 0) {
            udev_list_entry* entry;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en.get())) {
                udev_ptr<udev_device> dev(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
                if (!dev) continue;
                const char* sysname = udev_device_get_sysname(dev.get());
                int number = 0;
                const scheme_row* row = sysname ? scheme_of(sysname, number) : nullptr;
                // A configured number is reserved even if its path is absent at the moment, so the
                // scheme's device doesn't take its place.
                if (!row || configured.count(number) || !has_hardware(dev.get())) continue;
                if (configured_devices.count(udev_device_get_devnum(dev.get()))) continue;
                const char* node = udev_device_get_devnode(dev.get());
                std::string description = udev_description(dev.get());
                if (description.empty()) description = row->fallback_description;
                out.push_back({number, node ? node : "/dev/" + std::string(sysname), std::move(description)});
            }
        }
    }

    // Runs without udev too; the ports then get the plain "Serial port" description.
    for (const auto& [n, path] : configured) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
        std::string description;
        if (u) {
            udev_ptr<udev_device> dev(udev_device_new_from_devnum(u.get(), 'c', st.st_rdev));
            description = udev_description(dev.get());
        }
        if (description.empty()) description = "Serial port " + path;
        out.push_back({n, path, std::move(description)});
    }
    // Merges the two passes into one list ordered by number.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return out;
}

}  // namespace platform
