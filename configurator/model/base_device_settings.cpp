/*
 * Holds the state that device settings have in common and stores it in two forms: a versioned
 * binary record in Serialize and a "validity" element in export_xml and import_xml. Both readers
 * also take older layouts, chosen by a version number. The rest is helpers that turn XML text and
 * DALI address bytes into values and back. Number texts pass through parse_whole, so a
 * half-readable number counts as no number and the caller's variable keeps its old value.
 */
#include "configurator/model/base_device_settings.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include <pugixml.hpp>

#include "configurator/texts/resource_strings.h"

namespace {

// The validity element's own format number; older files hold one 32-bit mask.
constexpr int validity_xml_version = 2;

// Succeeds only if the whole text is one number that fits T; out is written only then. With base
// 10, "3a" fails because parsing stops at the a. With base 16, "100" fails for a uint8_t because
// 256 does not fit. Leading blanks, a plus sign and an "0x" prefix are refused too.
template <class T>
bool parse_whole(std::string_view text, T& out, int base)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || p != end || text.empty()) return false;
    out = value;
    return true;
}

}  // namespace

parameter_section::parameter_section(int32_t section_id, uint32_t caption_id, bool flag, int32_t group)
    : parameter_section(section_id, load_resource_string(caption_id), flag, group)
{
}

parameter_section::parameter_section(const descriptor& d)
    : parameter_section(d.id, d.caption_id, d.default_state, d.radio_group)
{
}

BaseDeviceSettings::~BaseDeviceSettings() = default;

BaseDeviceSettings::BaseDeviceSettings(const BaseDeviceSettings& other)
    : platform::CObject(other),
      validity(other.validity),
      time_stamp(other.time_stamp),
      read_required(other.read_required),
      pending_write(other.pending_write),
      sections(other.sections)
{
}

BaseDeviceSettings& BaseDeviceSettings::operator=(const BaseDeviceSettings& other)
{
    if (this == &other) return *this;
    validity = other.validity;
    time_stamp = other.time_stamp;
    read_required = other.read_required;
    pending_write = other.pending_write;
    sections = other.sections;
    return *this;
}

BaseDeviceSettings::BaseDeviceSettings(BaseDeviceSettings&& other) noexcept
    : platform::CObject(other),
      validity(other.validity),
      time_stamp(other.time_stamp),
      read_required(other.read_required),
      pending_write(other.pending_write),
      sections(std::move(other.sections))
{
    other.sections.clear();
}

BaseDeviceSettings& BaseDeviceSettings::operator=(BaseDeviceSettings&& other) noexcept
{
    // Needed for more than speed: without it a self-move would reach the clear below and empty the
    // object's own sections.
    if (this == &other) return *this;
    validity = other.validity;
    time_stamp = other.time_stamp;
    read_required = other.read_required;
    pending_write = other.pending_write;
    sections = std::move(other.sections);
    other.sections.clear();
    return *this;
}

// The sections are left out, so two objects that differ only in their chosen sections compare
// equal.
bool BaseDeviceSettings::operator==(const BaseDeviceSettings& other) const
{
    return validity == other.validity && time_stamp == other.time_stamp && read_required == other.read_required &&
           pending_write == other.pending_write;
}

// The record is version, validity, marker, 64-bit time stamp and one byte for pending_write;
// read_required and sections are not stored. Versions 0 and 1 hold just a 32-bit validity mask,
// version 2 the validity flags, version 3 adds the time stamp and version 4 the pending byte.
// Fields that an old record lacks keep their present values.
void BaseDeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        auto flags = validity;
        flags.Serialize(ar);
        // Tells a reader that a 64-bit stamp follows, because the same place can also hold a
        // 32-bit stamp.
        ar.write_u32(time_stamp_marker);
        ar.write_i64(time_stamp);
        ar.write_u8(pending_write ? 1 : 0);
        return;
    }
    // Read into copies so that a record that fails half-way changes nothing.
    const uint32_t version = ar.read_u32();
    if (version > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    validity_flags<settings_validity_bits> flags;
    if (version <= 1) {
        flags.set_bits_from_mask(ar.read_u32());
        validity = flags;
        return;
    }
    flags.Serialize(ar);
    int64_t stamp = time_stamp;
    bool pending = pending_write;
    if (version >= 3) {
        const uint32_t word = ar.read_u32();
        // Without the marker, the word just read is itself the stamp. Going through int32_t keeps
        // its sign when it is widened.
        stamp = word == time_stamp_marker ? ar.read_i64() : int64_t{static_cast<int32_t>(word)};
    }
    if (version >= 4) pending = ar.read_u8() != 0;
    // Members change only from here on, when every read has succeeded.
    validity = flags;
    time_stamp = stamp;
    pending_write = pending;
}

// The base class offers no copy and no groups, so a caller of clone must expect null. get_groups
// returns false without writing its output, and set_groups ignores its argument.
std::unique_ptr<BaseDeviceSettings> BaseDeviceSettings::clone() const { return nullptr; }
bool BaseDeviceSettings::has_groups() const { return false; }
bool BaseDeviceSettings::get_groups(uint32_t&) const { return false; }
void BaseDeviceSettings::set_groups(uint32_t) {}
bool BaseDeviceSettings::are_groups_editable() const { return false; }
bool BaseDeviceSettings::is_read_required() const { return read_required; }
void BaseDeviceSettings::clear_read_required() { read_required = false; }
void BaseDeviceSettings::set_read_required() { read_required = true; }
bool BaseDeviceSettings::supports_default_configuration(const CDALIDevice&) const { return false; }
std::vector<parameter_section> BaseDeviceSettings::get_parameter_sections() const { return {}; }

void BaseDeviceSettings::set_parameter_sections(const std::vector<parameter_section>& chosen)
{
    if (&chosen != &sections) sections = chosen;
}

// Writes two hex digits per eight flags, lowest flag in the lowest bit, and stops after the last
// byte with a flag set. With flags 0 and 9 set, used becomes 9 / 8 + 1 = 2 and the text is "0102".
// With no flag set the element has no text but still carries its version.
void BaseDeviceSettings::export_xml(pugi::xml_node node) const
{
    std::string text;
    size_t used = 0;
    for (size_t i = 0; i < settings_validity_bits; ++i)
        if (validity.test(i)) used = i / 8 + 1;
    for (size_t k = 0; k < used; ++k) {
        unsigned byte = 0;
        for (size_t b = 0; b < 8; ++b)
            if (validity.test(8 * k + b)) byte |= 1u << b;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        text += hex;
    }
    auto element = xml_append_text_child(node, "validity", text.empty() ? nullptr : text.c_str());
    xml_append_int_attribute(element, "version", validity_xml_version);
}

// The version attribute decides how the digits are read. As version 2, "0102" means flags 0 and 9;
// without a readable version it is one 32-bit mask, 0x0102, with bits 1 and 8 set. An empty text
// is valid in the first form and clears all flags, but in the second it fails and leaves validity
// alone.
bool BaseDeviceSettings::import_xml(pugi::xml_node node)
{
    const pugi::xml_node element = node.child("validity");
    if (!element) return false;
    const std::string_view text = element.text().get();
    int version = 0;
    std::string version_text;
    if (xml_get_string_attribute(element, "version", version_text) && parse_whole(version_text, version, 10) &&
        version >= validity_xml_version) {
        // The loop only adds flags, and trailing zero bytes are not written, so old flags must go
        // first.
        validity.reset();
        // A single digit left at the end is ignored, and pairs beyond the flag set are not read,
        // which keeps 8 * k + b in range.
        for (size_t k = 0; 2 * k + 1 < text.size() && k < settings_validity_bits / 8; ++k) {
            uint8_t byte = 0;
            if (!parse_whole(text.substr(2 * k, 2), byte, 16)) continue;  // a bad pair is skipped
            for (size_t b = 0; b < 8; ++b)
                if (byte >> b & 1) validity.set(8 * k + b);
        }
        return true;
    }
    uint32_t mask = 0;
    if (!parse_whole(text, mask, 16)) return false;
    validity.set_bits_from_mask(mask);
    return true;
}

bool BaseDeviceSettings::is_complete() const { return true; }

bool BaseDeviceSettings::make_csv_data(CommonCSVData*&, const uint32_t&) const { return false; }

// XML value functions.

pugi::xml_node xml_append_text_child(pugi::xml_node parent, const char* name, const char* text)
{
    pugi::xml_node child = parent.append_child(name);
    if (text) child.append_child(pugi::node_pcdata).set_value(text);
    return child;
}

pugi::xml_node xml_append_int_child(pugi::xml_node parent, const char* name, const int& value)
{
    return xml_append_text_child(parent, name, std::to_string(value).c_str());
}

pugi::xml_node xml_append_uint_child(pugi::xml_node parent, const char* name, const unsigned& value)
{
    return xml_append_text_child(parent, name, std::to_string(value).c_str());
}

// Bytes 10 and 255 become "0a,ff". An empty list gives an element without text, for which
// xml_get_hex_bytes_child returns false.
pugi::xml_node xml_append_hex_bytes_child(pugi::xml_node parent, const char* name, const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", b);
        if (!text.empty()) text += ',';
        text += hex;
    }
    return xml_append_text_child(parent, name, text.empty() ? nullptr : text.c_str());
}

void xml_append_string_attribute(pugi::xml_node node, const char* name, const char* value)
{
    pugi::xml_attribute a = node.append_attribute(name);
    if (value) a.set_value(value);
}

void xml_append_int_attribute(pugi::xml_node node, const char* name, const int& value)
{
    xml_append_string_attribute(node, name, std::to_string(value).c_str());
}

void xml_append_uint_attribute(pugi::xml_node node, const char* name, const unsigned& value)
{
    xml_append_string_attribute(node, name, std::to_string(value).c_str());
}

// A child that exists but has no text counts as found and gives an empty string; only a missing
// child returns false.
bool xml_get_child_text(pugi::xml_node node, const char* name, std::string& out)
{
    const pugi::xml_node child = node.child(name);
    if (!child) return false;
    out = child.text().get();
    return true;
}

bool xml_get_child_int(pugi::xml_node node, const char* name, int& out)
{
    std::string text;
    return xml_get_child_text(node, name, text) && parse_whole(text, out, 10);
}

bool xml_get_child_hex(pugi::xml_node node, const char* name, int& out)
{
    std::string text;
    return xml_get_child_text(node, name, text) && parse_whole(text, out, 16);
}

// Bytes are added behind whatever out already holds. When a later piece is bad, the bytes before
// it have already been added, so out is meaningful only if the result is true.
bool xml_get_hex_bytes_child(pugi::xml_node node, const char* name, std::vector<uint8_t>& out)
{
    std::string text;
    if (!xml_get_child_text(node, name, text) || text.empty()) return false;
    std::string_view rest = text;
    for (;;) {
        const size_t comma = rest.find(',');
        uint8_t byte = 0;
        // Without a further comma, substr takes the whole remainder, so the last piece needs no
        // special case. A trailing comma leaves an empty piece, which is refused.
        if (!parse_whole(rest.substr(0, comma), byte, 16)) return false;
        out.push_back(byte);
        if (comma == std::string_view::npos) return true;
        rest.remove_prefix(comma + 1);
    }
}

bool xml_get_string_attribute(pugi::xml_node node, const char* name, std::string& out)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return false;
    out = a.value();
    return true;
}

bool xml_get_int_attribute(pugi::xml_node node, const char* name, int& out)
{
    std::string text;
    return xml_get_string_attribute(node, name, text) && parse_whole(text, out, 10);
}

bool wide_text_to_int(const std::wstring& text, int& out, int base)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) narrow += static_cast<char>(static_cast<unsigned>(c) & 0xFF);
    return parse_whole(narrow, out, base);
}

// The identity is valid only with a type and both version numbers; the article number and info
// text are optional and are read even if the versions are missing.
device_identity read_device_identity(pugi::xml_node device)
{
    device_identity id;
    const bool has_type = xml_get_child_int(device, "type", id.type);
    const pugi::xml_node production = device.first_element_by_path("properties/production-info");
    int firmware = 0;
    int build = 0;
    const bool has_versions =
        production && xml_get_child_hex(production, "firmware", firmware) && xml_get_child_hex(production, "build", build);
    // Both numbers are hex text. Firmware "0102" and build "03" combine to 0x010203, so the build
    // takes the lowest byte.
    if (has_versions) id.firmware_build = static_cast<uint32_t>(firmware & 0xFFFF) << 8 | static_cast<uint32_t>(build & 0xFF);
    if (production) {
        int article = -1;
        id.article_number = xml_get_child_int(production, "article-number", article) ? article : -1;
        xml_get_child_text(production, "info", id.info);
    }
    id.valid = has_type && has_versions;
    return id;
}

device_identity read_exported_device_info(pugi::xml_node device) { return read_device_identity(device); }
device_identity read_xml_device_identity(pugi::xml_node device) { return read_device_identity(device); }

pugi::xml_node exported_device_element(pugi::xml_node settings)
{
    // Both forms are read: the identity the program writes around the
    // settings would otherwise be missed and every feature-gated cell of its
    // own files dropped on import.
    const pugi::xml_node parent = settings.parent();
    // If neither form is present this is a null node, from which read_device_identity yields an
    // identity that is not valid.
    return std::string_view(parent.name()) == "device" ? parent : settings.child("device");
}

// The number sits in bits 1 to 6. Byte 0x05 is short address 2 and 0x85 is group 2, and both give
// 2, so the caller must tell them apart by the top bit. Bytes with the top bit set and a number
// from 16 up, such as 0xFF, come back unchanged.
int dali_address_number(uint8_t address_byte)
{
    const int number = address_byte >> 1 & 0x3F;
    if ((address_byte & 0x80) && number >= 16) return address_byte;
    return number;
}

std::string dali_address_to_text(uint8_t address_byte)
{
    const int number = address_byte >> 1 & 0x3F;
    // Tested before the group form, because the number in these two bytes is 63 and would
    // otherwise give an empty text.
    if (address_byte == 0xFE || address_byte == 0xFF) return "B";
    if (address_byte & 0x80) return number < 16 ? "G" + std::to_string(number) : std::string();
    if (address_byte != 0) return "A" + std::to_string(number);
    return {};
}

// Inverse of dali_address_to_text for bytes with the lowest bit set: "A3" gives 2 * 3 + 1 = 7,
// "G2" gives 0x85 and "B" gives 255. The result 0 stands for no address, and "A0" stays distinct
// from it as 1.
uint8_t dali_address_from_text(const std::string& text)
{
    if (text == "B") return 255;
    if (text.size() < 2 || (text[0] != 'G' && text[0] != 'A')) return 0;
    if (text[0] == 'G') {
        // Any decimal group number counts by its remainder of 16, however
        // long its text: only digits are a number.
        unsigned group = 0;
        for (const char c : std::string_view(text).substr(1)) {
            if (c < '0' || c > '9') return 0;
            // Taking the remainder at each digit gives the same group as taking it once at the
            // end, but the value cannot overflow. For "G18" it goes 1, then 18 % 16 = 2.
            group = (group * 10 + static_cast<unsigned>(c - '0')) % 16;
        }
        return static_cast<uint8_t>(0x81 + 2 * group);
    }
    int number = 0;
    if (!parse_whole(std::string_view(text).substr(1), number, 10) || number < 0 || number > 255) return 0;
    // A short address above 63 names no device: it gives 0 like any other
    // text that names none, never the broadcast byte.
    return number <= 63 ? static_cast<uint8_t>(2 * number + 1) : uint8_t{0};
}

bool xml_remove_child(pugi::xml_node node, const char* name) { return node.remove_child(name); }
