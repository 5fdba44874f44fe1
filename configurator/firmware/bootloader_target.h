#pragma once
// Bootloader targets: what a device kind's bootloader expects (memory range,
// page size, type byte, protocol parameters), the variant table of the
// bootloaders that report a variant of their own, and the version rules.
//
// The per-kind rows are catalogue data with per-build code bytes; they come
// from the firmware values file ("target.<kind>" lines:
// type_word,code_byte,class,start,end,type_index,image_kind,page,verify,
// invert,mode,check,variant, numbers decimal or 0x-prefixed). The rows of
// the interfaces and gateways are fixed here, their code bytes again from
// the file ("code_byte.<kind>").

#include <array>
#include <cstdint>
#include <optional>

struct bootloader_target {
    int16_t kind = 0;
    uint16_t type_word = 0;  // low byte type byte; high byte 0x40 control device, 0x80 DALI-2 gear
    uint8_t code_byte = 0;
    uint8_t class_byte = 5;
    uint32_t start = 0x8000;
    uint32_t end = 0xF600;  // exclusive
    uint32_t type_index = 0xF5DA;
    uint8_t image_kind = 1;  // high nibble cipher (0x10, 0x20), low nibble 0 legacy check, 1 version rule
    uint32_t page_size = 128;
    uint8_t verify_erase = 1;
    uint8_t invert_page_index = 1;
    uint8_t protocol_mode = 0;
    uint8_t check_type = 0;
    uint8_t variant = 0;

    uint8_t type_byte() const { return static_cast<uint8_t>(type_word); }
    bool control_device() const { return (type_word & 0x4000) != 0; }
    bool dali2_gear() const { return (type_word & 0x8000) != 0; }
    int cipher() const { return image_kind >> 4; }
};

namespace target_kind {
inline constexpr int gateway = 86;
inline constexpr int dali2_usb = 87;
inline constexpr int usb_hid = 223;
inline constexpr int interface_bootloader = 230;
inline constexpr int interface_bootloader_2 = 231;
}  // namespace target_kind

// The constructor's empty target (verify-erase 1, invert-page-index 1,
// everything else 0).
bootloader_target empty_bootloader_target();
// find_target's defaults before a lookup.
bootloader_target default_bootloader_target();

// The table row of a kind (from the installed firmware values), or none.
std::optional<bootloader_target> find_bootloader_target(int kind);

struct bootloader_variant {
    uint32_t start = 0;
    uint32_t end = 0;
    uint8_t bank = 0;
    bool present = false;
};
// Rows 1..23; rows 0 and 11..19 are empty. Code bytes from
// "code_byte.variant<n>".
bootloader_variant find_bootloader_variant(int variant);
std::optional<uint8_t> variant_code_byte(int variant);

struct version_rule {
    uint32_t lowest;   // 0 = open
    uint32_t highest;  // 0 = open
    int kind;
};
const std::array<version_rule, 3>& version_rules();
