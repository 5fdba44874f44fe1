/*
 * Reads the USB ids from the per-user registry key into a settings struct. One helper fetches a
 * value, accepts a number or numeric text, and gives nothing when it is absent or does not fit in
 * 16 bits. The loader turns that into 0 for the product ids but leaves the vendor id unset, so a
 * caller can tell that it is missing.
 */
#include "common/usb/usb_build_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/logging/logger.h"
#include "platform/registry/registry.h"

namespace usb_ids {

namespace {

std::optional<uint16_t> read_id(platform::HKEY key, const char* name)
{
    platform::DWORD type = 0;
    platform::DWORD bytes = 0;
    if (platform::RegQueryValueExA(key, name, nullptr, &type, nullptr, &bytes) != platform::ERROR_SUCCESS)
        return std::nullopt;
    // The first query only asked for the size. The extra zero byte ends the text for strtoull even
    // if the stored string has no terminator.
    std::vector<uint8_t> data(bytes + 1, 0);
    if (platform::RegQueryValueExA(key, name, nullptr, &type, data.data(), &bytes) != platform::ERROR_SUCCESS)
        return std::nullopt;
    unsigned long long value = 0;
    if (type == platform::REG_DWORD && bytes == 4) {
        uint32_t v;
        std::memcpy(&v, data.data(), 4);
        value = v;
    } else if (type == platform::REG_SZ) {
        const char* text = reinterpret_cast<const char*>(data.data());
        char* end = nullptr;
        errno = 0;
        // Base 0 lets the prefix choose: "0x10" and "16" both give 16.
        value = std::strtoull(text, &end, 0);
        // Empty text, trailing characters and overflow all become 0x10000, one above the valid
        // range, so the single check below rejects them.
        if (end == text || *end != 0 || errno != 0) value = 0x10000;
    } else {
        value = 0x10000;
    }
    if (value > 0xFFFF) {
        logging::warning("USB build setting \"{}\" is not a 16-bit number; ignored", name);
        return std::nullopt;
    }
    return uint16_t(value);
}

}  // namespace

usb_build_settings load_usb_build_settings()
{
    usb_build_settings s;
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, usb_settings_key, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS) {
        logging::warning("USB build settings missing (key {}); no USB interface will be found", usb_settings_key);
        return s;
    }
    s.usb_vendor_id = read_id(key, "UsbVendorId");
    s.usb_product_id_interface = read_id(key, "UsbProductIdInterface").value_or(0);
    s.usb_product_id_other = read_id(key, "UsbProductIdOther").value_or(0);
    s.usb_product_ids_cdc[0] = read_id(key, "UsbProductIdCdc1").value_or(0);
    s.usb_product_ids_cdc[1] = read_id(key, "UsbProductIdCdc2").value_or(0);
    platform::RegCloseKey(key);
    if (!s.usb_vendor_id) logging::warning("USB build setting \"UsbVendorId\" missing; no USB interface will be found");
    return s;
}

}  // namespace usb_ids
