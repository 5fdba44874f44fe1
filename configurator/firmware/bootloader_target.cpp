/*
 * Turns a device kind into the parameters for programming it through its bootloader. A few kinds
 * have their rows fixed in the code, with at most the code byte taken from the installed firmware
 * values; the other kinds are looked up there as text and parsed. The variant table and the
 * version rules are constant and independent of that lookup. The results are copies, except for
 * the version rules, which are returned by reference.
 */
#include "configurator/firmware/bootloader_target.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/crypto/firmware_secrets.h"

// The struct's own initialisers are not all zero (class_byte 5, start 0x8000, page_size 128), so
// they are cleared one by one. kind, type_word and code_byte already start at 0. check_type
// becomes 1, unlike the struct's 0.
bootloader_target empty_bootloader_target()
{
    bootloader_target t;
    t.class_byte = 0;
    t.start = t.end = t.type_index = 0;
    t.image_kind = 0;
    t.page_size = 0;
    t.verify_erase = 1;
    t.invert_page_index = 1;
    t.protocol_mode = 0;
    t.check_type = 1;
    t.variant = 0;
    return t;
}

bootloader_target default_bootloader_target() { return bootloader_target{}; }

namespace {

// No value means that the name is not installed, which differs from an installed 0.
// find_bootloader_target folds both into 0, while variant_code_byte passes the difference on.
std::optional<uint8_t> code_byte_named(const std::string& name)
{
    const auto& bytes = installed_firmware_secrets().code_bytes;
    const auto it = bytes.find(name);
    if (it == bytes.end()) return std::nullopt;
    return it->second;
}

// Needs exactly 13 numbers, in the order of the struct's fields after kind. Text behind a number
// other than spaces refuses the row. A page size of 128 passes, 100 does not, as it is no multiple
// of 8, and 0 is allowed.
std::optional<bootloader_target> parse_row(int kind, const std::string& text)
{
    std::vector<unsigned long> v;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(item.c_str(), &end, 0);
        while (end && *end == ' ') ++end;
        if (!end || *end != 0) return std::nullopt;
        v.push_back(n);
    }
    if (v.size() != 13) return std::nullopt;
    bootloader_target t;
    t.kind = static_cast<int16_t>(kind);
    t.type_word = static_cast<uint16_t>(v[0]);
    t.code_byte = static_cast<uint8_t>(v[1]);
    t.class_byte = static_cast<uint8_t>(v[2]);
    t.start = static_cast<uint32_t>(v[3]);
    t.end = static_cast<uint32_t>(v[4]);
    t.type_index = static_cast<uint32_t>(v[5]);
    t.image_kind = static_cast<uint8_t>(v[6]);
    t.page_size = static_cast<uint32_t>(v[7]);
    t.verify_erase = static_cast<uint8_t>(v[8]);
    t.invert_page_index = static_cast<uint8_t>(v[9]);
    t.protocol_mode = static_cast<uint8_t>(v[10]);
    t.check_type = static_cast<uint8_t>(v[11]);
    t.variant = static_cast<uint8_t>(v[12]);
    // A row that could not be programmed page by page is no row.
    if (t.end > 0x10000 || t.start > t.end || (t.page_size != 0 && (t.page_size > 512 || t.page_size % 8 != 0)))
        return std::nullopt;
    return t;
}

}  // namespace

std::optional<bootloader_target> find_bootloader_target(int kind)
{
    bootloader_target t;
    t.kind = static_cast<int16_t>(kind);
    const uint8_t code = code_byte_named(std::to_string(kind)).value_or(0);
    switch (kind) {
    case target_kind::usb_hid: return bootloader_target{static_cast<int16_t>(kind), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    case target_kind::dali2_usb:
        // The values follow the struct's field order. Image kind 0x21 means cipher 2 with the
        // version rule, and the range 0 to 0xF000 is that of variant 21; the interfaces below
        // likewise share the range of variant 9.
        t = {static_cast<int16_t>(kind), 0x007E, code, 0, 0, 0xF000, 0, 0x21, 256, 1, 0, 3, 1, 21};
        return t;
    case target_kind::interface_bootloader:
    case target_kind::interface_bootloader_2:
        t = {static_cast<int16_t>(kind), 0, code, 0, 0x2000, 0x10000, 0, 0x11, 256, 1, 0, 2, 1, 9};
        return t;
    default: break;
    }
    const auto& rows = installed_firmware_secrets().target_rows;
    const auto it = rows.find(kind);
    if (it == rows.end()) {
        if (kind == target_kind::gateway) return t;  // its update uses none of the row's values
        return std::nullopt;
    }
    return parse_row(kind, it->second);
}

// Variants without a row give the default with present false. Callers must test present, because a
// start of 0 also occurs in real rows.
bootloader_variant find_bootloader_variant(int variant)
{
    struct row {
        int variant;
        uint32_t start, end;
        uint8_t bank;
    };
    static const row rows[] = {
        {1, 0x0000, 0x3800, 0xC5},  {2, 0x0000, 0x7800, 0xC5},  {3, 0x0000, 0x4000, 0xC5},
        {4, 0x0000, 0x8000, 0xC5},  {5, 0x0000, 0x3800, 0xC5},  {6, 0x0000, 0x8000, 0xC5},
        {7, 0x0000, 0x10000, 0xC5}, {8, 0x2000, 0x8000, 0xC6},  {9, 0x2000, 0x10000, 0xC6},
        {10, 0x0000, 0x10000, 0xC5}, {20, 0x0000, 0x7000, 0xC7}, {21, 0x0000, 0xF000, 0xC7},
        {22, 0x0000, 0x6000, 0xC7}, {23, 0x0000, 0xE000, 0xC7},
    };
    for (const row& r : rows)
        if (r.variant == variant) return {r.start, r.end, r.bank, true};
    return {};
}

std::optional<uint8_t> variant_code_byte(int variant) { return code_byte_named("variant" + std::to_string(variant)); }

const std::array<version_rule, 3>& version_rules()
{
    static const std::array<version_rule, 3> rules = {{{0, 0x010027, 163}, {0, 0x010027, 165}, {0, 0x010027, 166}}};
    return rules;
}
