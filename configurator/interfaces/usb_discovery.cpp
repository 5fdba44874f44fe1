/*
 * Turns the USB devices present into serial numbers and port ids of DALI interfaces, with the
 * device path as the form in between. find_usb_interfaces chooses products by flag, collects a
 * path for each matching record and has parse_usb_device_path read it back. For serial-port
 * devices the parser returns to the enumeration for the COM number, so a device unplugged between
 * the two steps drops out. The configured ids are kept once for the process under a lock; the
 * searching functions take ids as arguments and do not read that copy.
 */
#include "configurator/interfaces/usb_discovery.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "common/registry/com_ports.h"
#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "platform/serial_names/serial_names.h"

namespace {

// Last part of a built path. The parser does not compare it.
constexpr std::wstring_view usb_device_class = L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
// The lowest port id of a USB interface: 1280 + its serial number.
constexpr uint32_t usb_port_base = 1280;
// Highest port id of the USB block. The largest serial number that fits is 0xFFFFFF - 1280 =
// 0xFFFAFF.
constexpr uint32_t usb_port_last = 0xFFFFFF;

// Guards g_ids, which stays empty until the ids are first read or set.
std::mutex g_ids_lock;
std::optional<usb_interface_ids> g_ids;
// Set with the first warning and not cleared again, even when other ids are set later.
std::atomic<bool> g_warned_unconfigured{false};

// Changes ASCII letters alone, so the result does not depend on the locale.
wchar_t lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; }

// Widens byte by byte and does not decode UTF-8, which is enough for ids made of ASCII letters and
// digits. Going through unsigned char keeps bytes above 0x7F from turning into negative values.
std::wstring widen_lower(std::string_view text)
{
    std::wstring out;
    for (unsigned char c : text) out.push_back(lower(wchar_t(c)));
    return out;
}

// Four digits with leading zeros, as in "pid_00a1" for 0xA1. The fixed width keeps a short id from
// matching the beginning of a longer one.
std::wstring match_text(const char* prefix, uint16_t id) { return widen_lower(fmt::format("{}{:04x}", prefix, id)); }

// The whole text as a number of the base that fits `limit`.
std::optional<uint64_t> whole_number(std::string_view text, int base, uint64_t limit)
{
    // Empty text is no number; without this it would come out as 0.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        // Refuses hexadecimal letters in a decimal number: "12ab" ends at the a, whose digit value
        // is 10.
        if (digit >= base) return std::nullopt;
        value = value * uint64_t(base) + uint64_t(digit);
        // Checked after each digit, so the value is within the limit before the next
        // multiplication and cannot overflow 64 bits with the limits used here. Leading zeros do
        // no harm.
        if (value > limit) return std::nullopt;
    }
    return value;
}

}  // namespace

// The order of the CDC products matters: the first is the DALI-2 interface in normal operation,
// the second its bootloader.
usb_interface_ids usb_interface_ids_from(const usb_ids::usb_build_settings& s)
{
    usb_interface_ids ids;
    ids.usb_vendor_id = s.usb_vendor_id;
    ids.usb_pid_interface = s.usb_product_id_interface;
    ids.usb_pid_dali2_interface = s.usb_product_ids_cdc[0];
    ids.usb_pid_dali2_bootloader = s.usb_product_ids_cdc[1];
    return ids;
}

// Loads with the lock held, so callers arriving together cause one load, and returns a copy that
// stays valid when the ids are replaced.
usb_interface_ids current_usb_interface_ids()
{
    std::lock_guard lock(g_ids_lock);
    if (!g_ids) g_ids = usb_interface_ids_from(usb_ids::load_usb_build_settings());
    return *g_ids;
}

// Set before the first use, these ids keep the build settings from being read by
// current_usb_interface_ids().
void set_usb_interface_ids(const usb_interface_ids& ids)
{
    std::lock_guard lock(g_ids_lock);
    g_ids = ids;
}

// An accepted id cannot hold '#', which separates the parts of a path, nor slashes or dots. The
// explicit ranges also refuse bytes above 0x7F, whatever the locale.
bool is_safe_instance_id(std::string_view id)
{
    if (id.empty()) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

std::string usb_instance_id(const usb_device_record& device)
{
    // The n between the numbers keeps bus 1, device 12 ("nosn1n12") apart from bus 11, device 2
    // ("nosn11n2"). Such a name is not a number, so the parser refuses it for HID and DALI-2
    // interfaces and accepts it for a bootloader, where no serial number is read.
    if (device.serial.empty()) return fmt::format("nosn{}n{}", device.bus_number, device.device_number);
    return is_safe_instance_id(device.serial) ? device.serial : std::string();
}

// Lowers the instance id as well, so the original case of the serial number is lost and later
// comparisons must ignore case.
std::wstring usb_device_path(const usb_device_record& device)
{
    const std::string instance = usb_instance_id(device);
    if (instance.empty()) return {};
    return L"\\\\?\\usb#" + match_text("vid_", device.vendor_id) + L"&" + match_text("pid_", device.product_id) +
           L"#" + widen_lower(instance) + L"#" + std::wstring(usb_device_class);
}

std::vector<std::wstring> find_usb_device_paths(uint16_t vendor_id, uint16_t product_id)
{
    std::vector<std::wstring> paths;
    for (const auto& d : current_usb_enumeration()->usb_devices()) {
        if (d.vendor_id != vendor_id || d.product_id != product_id) continue;
        auto path = usb_device_path(d);
        // Here an empty path means a serial number with unaccepted characters. The device is
        // skipped and the others are still returned.
        if (path.empty()) {
            logging::warning("USB device {:04x}:{:04x} with an unusable serial number ignored", vendor_id, product_id);
            continue;
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// Returns device nodes, which parse_usb_device_path cannot read: they lack the parts separated by
// '#'.
std::vector<std::wstring> find_hid_device_paths(uint16_t vendor_id, uint16_t product_id)
{
    std::vector<std::wstring> paths;
    for (const auto& d : current_usb_enumeration()->hid_devices())
        if (d.vendor_id == vendor_id && d.product_id == product_id) paths.push_back(utf8_to_wstring(d.node));
    return paths;
}

std::optional<std::wstring> usb_port_name(uint16_t vendor_id, uint16_t product_id, std::string_view instance_id)
{
    if (!is_safe_instance_id(instance_id)) return std::nullopt;
    const std::wstring wanted = widen_lower(instance_id);
    for (const auto& d : current_usb_enumeration()->usb_devices()) {
        if (d.vendor_id != vendor_id || d.product_id != product_id || d.tty.empty()) continue;
        // Both sides are lowered, because the id wanted usually comes from a lower-case path while
        // the record keeps the device's own spelling.
        if (widen_lower(usb_instance_id(d)) != wanted) continue;
        // A node without a COM number does not end the search; a later record with the same ids
        // and instance may still have one.
        if (const int number = com_number_of_serial_node(d.tty); number > 0) return L"COM" + std::to_wstring(number);
    }
    return std::nullopt;
}

// Splits the path, checks the vendor, then decides the kind by product id. HID devices get their
// port id from the serial number, the other two from the serial port of the present device.
std::optional<found_usb_device> parse_usb_device_path(std::wstring_view path, const usb_interface_ids& ids)
{
    if (!ids.usb_vendor_id) return std::nullopt;
    std::vector<std::wstring_view> parts;
    // Cuts at each '#': the prefix, the vendor and product ids, the instance id, the class. Text
    // without '#' gives one part.
    for (size_t start = 0;;) {
        const size_t end = path.find(L'#', start);
        parts.push_back(path.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
        if (end == std::wstring_view::npos) break;
        start = end + 1;
    }
    if (parts.size() < 3) return std::nullopt;
    std::wstring id_part;
    for (wchar_t c : parts[1]) id_part.push_back(lower(c));
    std::string instance;
    for (wchar_t c : parts[2]) {
        // Must come before the narrowing to char: U+0131 would otherwise be cut to 0x31 and pass
        // as the digit 1.
        if (c > 0x7F) return std::nullopt;
        instance.push_back(char(c));
    }
    if (!is_safe_instance_id(instance)) return std::nullopt;
    // An id of 0 stands for one that is not configured and must not match a path with "0000".
    auto has = [&](const char* prefix, uint16_t id) {
        return id != 0 && id_part.find(match_text(prefix, id)) != std::wstring::npos;
    };
    if (!has("vid_", *ids.usb_vendor_id)) return std::nullopt;

    // The DALI-2 product is tried first, then the bootloader, then HID, so the earlier kind wins
    // if two configured ids are equal.
    const bool normal = has("pid_", ids.usb_pid_dali2_interface);
    if (!normal && !has("pid_", ids.usb_pid_dali2_bootloader)) {
        if (!has("pid_", ids.usb_pid_interface)) return std::nullopt;
        // The port id must stay inside the block of USB interfaces.
        const auto serial = whole_number(instance, 16, usb_port_last - usb_port_base);
        if (!serial) return std::nullopt;
        logging::info("Found DALI USB device with S/N {}", *serial);
        // Serial "1a" is 26 and gives port 1306. The limit above keeps the sum within 0xFFFFFF, so
        // the conversions to int32_t lose nothing.
        return found_usb_device{int32_t(*serial), int32_t(usb_port_base + *serial)};
    }

    const uint16_t product = normal ? ids.usb_pid_dali2_interface : ids.usb_pid_dali2_bootloader;
    const auto port_name = usb_port_name(*ids.usb_vendor_id, product, instance);
    int com = 0;
    // Turns "COM99" back into 99 and refuses numbers outside 1 to max_com_port.
    if (!port_name || !com_port_number(*port_name, com) || com < 1 || com > platform::max_com_port)
        return std::nullopt;
    if (normal) {
        // Decimal here, unlike the HID serial: "1234" is 1234. The limit makes the later
        // conversion to int32_t exact.
        const auto serial = whole_number(instance, 10, INT32_MAX);
        if (!serial) return std::nullopt;
        logging::info("Found DALI-2 USB device on COM{}", com);
        return found_usb_device{int32_t(*serial), com};
    }
    logging::info("Found DALI2 USB device in bootloader on COM{}", com);
    // The bootloader's instance id need not be a number, so the serial is given as -1.
    return found_usb_device{-1, com};
}

std::vector<found_usb_device> find_usb_interfaces(int flags, const usb_interface_ids& ids)
{
    std::vector<found_usb_device> found;
    if (!ids.usb_vendor_id) {
        // exchange returns the earlier value, so one caller logs the warning even when several
        // scan at once.
        if (!g_warned_unconfigured.exchange(true))
            logging::warning("USB vendor id not configured; USB interfaces are not scanned");
        return found;
    }
    std::vector<std::wstring> paths;
    auto collect = [&](int flag, uint16_t product) {
        // A product id of 0 is not configured; searching for it would match devices that report 0.
        if (!(flags & flag) || product == 0) return;
        for (auto& p : find_usb_device_paths(*ids.usb_vendor_id, product)) paths.push_back(std::move(p));
    };
    // The order of these calls sets the order of the result.
    collect(usb_scan_flags::dali2_usb_interface, ids.usb_pid_dali2_interface);
    collect(usb_scan_flags::dali2_usb_bootloader, ids.usb_pid_dali2_bootloader);
    collect(usb_scan_flags::usb_interface, ids.usb_pid_interface);
    // A path that the parser refuses is left out without affecting the rest.
    for (const auto& path : paths)
        if (auto device = parse_usb_device_path(path, ids)) found.push_back(*device);
    return found;
}
