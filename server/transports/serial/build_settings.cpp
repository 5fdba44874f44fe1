/*
 * Loads the per-build values from the registry, parses them and keeps the set in force for the
 * whole process. load_kirt_build_settings only returns a filled structure; it takes effect once it
 * is passed to set_build_settings. That call puts a new immutable object behind a shared pointer,
 * and current_build_settings hands out copies of the pointer. Values that are missing or malformed
 * leave their field empty instead of failing the load.
 */
#include "server/transports/serial/build_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/logging/logger.h"
#include "platform/registry/registry.h"

namespace server {

namespace {

// Guards the pointer alone; the object behind it is const and needs no lock for reading.
std::mutex g_settings_lock;
// Starts as an empty set, so readers can use the pointer without a null test even before anything
// was loaded.
std::shared_ptr<const kirt_build_settings> g_settings = std::make_shared<kirt_build_settings>();

// A value's raw bytes and type; empty when it is missing.
bool read_value(platform::HKEY key, const char* name, platform::DWORD& type, std::vector<uint8_t>& data)
{
    // The first query, without a buffer, asks for the size and the second fetches the bytes. If
    // the value grows in between, the second one fails and the value counts as unreadable.
    platform::DWORD bytes = 0;
    if (platform::RegQueryValueExA(key, name, nullptr, &type, nullptr, &bytes) != platform::ERROR_SUCCESS) return false;
    data.assign(bytes, 0);
    if (bytes == 0) return true;
    return platform::RegQueryValueExA(key, name, nullptr, &type, data.data(), &bytes) == platform::ERROR_SUCCESS;
}

std::optional<std::string> read_text(platform::HKEY key, const char* name)
{
    platform::DWORD type = 0;
    std::vector<uint8_t> data;
    if (!read_value(key, name, type, data) || type != platform::REG_SZ) return std::nullopt;
    // Registry strings need not end in a zero, so the text ends at the first zero or at the end of
    // the data.
    const auto end = std::find(data.begin(), data.end(), uint8_t(0));
    return std::string(data.begin(), end);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Numbers above 0xFF are dropped, not cut down: 0x114 would otherwise turn into the code 0x14.
std::vector<uint8_t> small_codes(const std::vector<uint64_t>& numbers)
{
    std::vector<uint8_t> out;
    for (auto n : numbers)
        if (n <= 0xFF) out.push_back(uint8_t(n));
    return out;
}

}  // namespace

// The binary search needs a sorted list; loading and set_build_settings both sort it, so code that
// fills the list by hand has to do the same.
bool kirt_build_settings::product_accepted(uint64_t product_code) const
{
    return std::binary_search(accepted_kirt_interface_products.begin(), accepted_kirt_interface_products.end(),
                              product_code);
}

// The first entry for a kind wins if it is listed twice.
std::optional<uint32_t> kirt_build_settings::auth_min_firmware(uint8_t hardware_kind) const
{
    for (const auto& e : kirt_auth_min_firmware)
        if (e.hardware_kind == hardware_kind) return e.min_firmware;
    return std::nullopt;
}

// Blanks, tabs and commas separate items in any mixture, so "0x10, 20" gives 16 and 20, and a text
// without items gives an empty list and true. After a false return, out still holds the items read
// before the bad one.
bool parse_number_list(const char* text, std::vector<uint64_t>& out)
{
    out.clear();
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == ',' || *p == '\t') ++p;
        if (*p == 0) return true;
        // strtoull is locale-independent for plain digits; base 0 takes 0x.
        char* end = nullptr;
        // strtoull sets errno on overflow but does not clear it, so an old ERANGE would reject a
        // good number.
        errno = 0;
        const unsigned long long v = std::strtoull(p, &end, 0);
        // An unchanged end means there were no digits. The minus sign is refused because strtoull
        // accepts it and wraps, making -1 the largest 64-bit number.
        if (end == p || errno == ERANGE || *p == '-') return false;
        out.push_back(v);
        p = end;
        // Rejects an item with something stuck to its digits, such as "12x".
        if (*p != 0 && *p != ' ' && *p != ',' && *p != '\t') return false;
    }
}

kirt_build_settings load_kirt_build_settings()
{
    kirt_build_settings s;
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, build_settings_key, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS) {
        logging::warning("build settings key \"{}\" missing: no KIRT interface can be recognised or accepted",
                         build_settings_key);
        return s;
    }
    std::vector<uint64_t> numbers;
    // A missing value gives an empty list without a log line, a malformed one is logged and gives
    // an empty list too.
    auto list = [&](const char* name) -> std::vector<uint64_t> {
        const auto text = read_text(key, name);
        if (!text) return {};
        if (!parse_number_list(text->c_str(), numbers)) {
            logging::error("build setting \"{}\" is not a number list", name);
            return {};
        }
        return numbers;
    };
    s.usb_interface_kinds = small_codes(list("KirtUsbKindCodes"));
    s.rs232_interface_kinds = small_codes(list("KirtRs232KindCodes"));
    s.accepted_kirt_interface_products = list("KirtAcceptedProducts");
    std::sort(s.accepted_kirt_interface_products.begin(), s.accepted_kirt_interface_products.end());

    if (const auto text = read_text(key, "KirtAuthMinFirmware")) {
        std::string pairs = *text;
        // With the colons turned into blanks the common parser can read the pairs: "5:0x010203"
        // becomes 5 and 0x010203. The numbers are then taken two by two, which is why their count
        // has to be even.
        std::replace(pairs.begin(), pairs.end(), ':', ' ');
        if (parse_number_list(pairs.c_str(), numbers) && numbers.size() % 2 == 0) {
            for (size_t i = 0; i + 1 < numbers.size(); i += 2)
                if (numbers[i] <= 0xFF && numbers[i + 1] <= 0xFFFFFF)
                    s.kirt_auth_min_firmware.push_back({uint8_t(numbers[i]), uint32_t(numbers[i + 1])});
        } else {
            logging::error("build setting \"KirtAuthMinFirmware\" is not a list of kind:firmware pairs");
        }
    }

    platform::DWORD type = 0;
    std::vector<uint8_t> data;
    if (read_value(key, "GatewayAuthConstant", type, data)) {
        std::array<uint8_t, gateway_auth_constant_size> constant{};
        bool ok = false;
        // Binary data must have exactly 24 bytes and text exactly 48 hex digits; a bad digit ends
        // the loop with ok false, and the partly filled array is then not stored.
        if (type == platform::REG_BINARY && data.size() == constant.size()) {
            std::copy(data.begin(), data.end(), constant.begin());
            ok = true;
        } else if (type == platform::REG_SZ) {
            const auto end = std::find(data.begin(), data.end(), uint8_t(0));
            const std::string hex(data.begin(), end);
            if (hex.size() == 2 * constant.size()) {
                ok = true;
                for (size_t i = 0; i < constant.size() && ok; ++i) {
                    const int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
                    ok = hi >= 0 && lo >= 0;
                    constant[i] = uint8_t(hi << 4 | lo);
                }
            }
        }
        // The value itself is never logged.
        if (ok)
            s.gateway_auth_constant = constant;
        else
            logging::error("build setting \"GatewayAuthConstant\" must be 24 bytes");
    }
    platform::RegCloseKey(key);
    return s;
}

std::shared_ptr<const kirt_build_settings> current_build_settings()
{
    // A caller that checks several fields should take the pointer once, so that they all come from
    // the same set.
    std::lock_guard lock(g_settings_lock);
    return g_settings;
}

void set_build_settings(kirt_build_settings settings)
{
    // Sorting and allocating happen before the lock is taken, so readers wait only for the pointer
    // to be swapped.
    std::sort(settings.accepted_kirt_interface_products.begin(), settings.accepted_kirt_interface_products.end());
    auto next = std::make_shared<const kirt_build_settings>(std::move(settings));
    std::lock_guard lock(g_settings_lock);
    g_settings = std::move(next);
}

}  // namespace server
