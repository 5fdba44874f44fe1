/*
 * Turns "name = value" text into a firmware_secrets struct and holds one process-wide copy of such
 * a struct. load_firmware_secrets reads a file in one go and hands its text to
 * parse_firmware_secrets, which fills the caller's struct line by line and stops at the first bad
 * line, leaving the fields set before it filled. Neither makes the values current: the caller
 * passes the struct to install_firmware_secrets, after which installed_firmware_secrets returns
 * it. A mutex guards the swap, and replaced structs are kept so that references handed out earlier
 * stay valid.
 */
#include "common/crypto/firmware_secrets.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

// Stripping '\r' lets files with CRLF line ends parse; '\n' is absent from the set because getline
// has already removed it.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// hi holds the first digit of a byte until its second arrives, and is -1 in between. Separators
// are skipped even inside a pair, so "a1:0 F" gives A1 0F. An odd digit count such as "abc" leaves
// hi set and fails. Empty text succeeds with no bytes, so the length check is left to set_bytes.
bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    int hi = -1;
    for (char c : text) {
        if (c == ' ' || c == ':') continue;
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return hi < 0;
}

// N comes from the field's own type, which ties the required length to the declaration. The field
// is assigned after both checks, so a bad value leaves it as it was.
template <size_t N>
bool set_bytes(const std::string& value, std::optional<std::array<uint8_t, N>>& field)
{
    std::vector<uint8_t> bytes;
    if (!parse_hex_bytes(value, bytes) || bytes.size() != N) return false;
    std::array<uint8_t, N> a{};
    std::copy(bytes.begin(), bytes.end(), a.begin());
    field = a;
    return true;
}

std::optional<unsigned long> parse_number(const std::string& value, unsigned long max)
{
    if (value.empty()) return std::nullopt;
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: 0x1F reads as 31, 010 as 8. A number too big for
    // the type comes back as ULONG_MAX and fails the max test.
    const unsigned long v = std::strtoul(value.c_str(), &end, 0);
    // end must have reached the terminator, otherwise "12x" would pass as 12.
    if (*end != 0 || v > max) return std::nullopt;
    return v;
}

// Guards both secrets_in_use and replaced_secrets.
std::mutex secrets_mutex;
// Starts as a default struct, so a reader that comes before the first install gets unset fields
// and not a null pointer.
std::shared_ptr<const firmware_secrets> secrets_in_use = std::make_shared<firmware_secrets>();
// Replaced values stay alive: callers hold references to them.
std::vector<std::shared_ptr<const firmware_secrets>> replaced_secrets;

}  // namespace

secrets_load_result parse_firmware_secrets(const std::string& text, firmware_secrets& out)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const auto hash = line.find('#');
        // The cut is made wherever '#' stands, so a value cannot contain one.
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        // The split is at the first '=', so a text value may contain further ones.
        const auto eq = line.find('=');
        if (eq == std::string::npos) return {false, "line " + std::to_string(number) + ": no '='"};
        const std::string name = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        bool ok = true;
        if (name == "aes_key_basic")
            ok = set_bytes(value, out.aes_key_basic);
        else if (name == "aes_key_other")
            ok = set_bytes(value, out.aes_key_other);
        else if (name == "pad_key")
            ok = set_bytes(value, out.pad_key);
        else if (name == "pad_nonce")
            ok = set_bytes(value, out.pad_nonce);
        else if (name == "xtea_key")
            ok = set_bytes(value, out.xtea_key);
        else if (name == "tag_image")
            ok = set_bytes(value, out.tag_image);
        else if (name == "tag_device")
            ok = set_bytes(value, out.tag_device);
        else if (name == "tag_interface")
            ok = set_bytes(value, out.tag_interface);
        else if (name == "maker_name")
            out.maker_name = value;
        else if (name == "code_value_a" || name == "code_value_b") {
            const auto v = parse_number(value, 0xFF);
            ok = v.has_value();
            if (ok) (name == "code_value_a" ? out.code_value_a : out.code_value_b) = static_cast<uint8_t>(*v);
        } else if (name.rfind("code_byte.", 0) == 0) {
            const auto v = parse_number(value, 0xFF);
            // "code_byte." is 10 characters long; a name with nothing after the dot is refused.
            // The rest of the name is the map key as text, and a repeated name overwrites the
            // earlier value.
            ok = v.has_value() && name.size() > 10;
            if (ok) out.code_bytes[name.substr(10)] = static_cast<uint8_t>(*v);
        } else if (name == "usb_vendor_id" || name == "usb_bootloader_product_id" ||
                   name == "hid_bootloader_product_id") {
            const auto v = parse_number(value, 0xFFFF);
            ok = v.has_value();
            if (ok) {
                auto& field = name == "usb_vendor_id"               ? out.usb_vendor_id
                              : name == "usb_bootloader_product_id" ? out.usb_bootloader_product_id
                                                                    : out.hid_bootloader_product_id;
                field = static_cast<uint16_t>(*v);
            }
        } else if (name.rfind("target.", 0) == 0) {
            // The part after "target." must itself be a number up to 0x7FFF; the row is stored
            // unparsed.
            const auto kind = parse_number(name.substr(7), 0x7FFF);
            ok = kind.has_value();
            if (ok) out.target_rows[static_cast<int>(*kind)] = value;
        } else {
            return {false, "line " + std::to_string(number) + ": unknown name \"" + name + "\""};
        }
        if (!ok) return {false, "line " + std::to_string(number) + ": malformed value of \"" + name + "\""};
    }
    return {true, {}};
}

secrets_load_result load_firmware_secrets(const std::filesystem::path& path, firmware_secrets& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {false, "cannot read " + path.string()};
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return parse_firmware_secrets(text, out);
}

std::filesystem::path default_firmware_secrets_path()
{
    // A variable that is set but empty counts as unset, here and for the next one.
    if (const char* p = std::getenv("DALI_FIRMWARE_SECRETS"); p && *p) return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::filesystem::path(x) / "tavrish" / "firmware-secrets";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config" / "tavrish" / "firmware-secrets";
}

void install_firmware_secrets(firmware_secrets secrets)
{
    auto next = std::make_shared<const firmware_secrets>(std::move(secrets));
    std::lock_guard guard(secrets_mutex);
    // The old struct is stored before the pointer moves on. Each install adds one entry, and none
    // is removed.
    replaced_secrets.push_back(secrets_in_use);
    secrets_in_use = std::move(next);
}

const firmware_secrets& installed_firmware_secrets()
{
    std::lock_guard guard(secrets_mutex);
    // The reference outlives the lock, which works because the struct is const and its owner is
    // kept in one of the two variables.
    return *secrets_in_use;
}
