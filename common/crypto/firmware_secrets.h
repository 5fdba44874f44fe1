#pragma once
// The values the maker's devices and packages expect and which must not be
// part of the source tree: cipher keys, package kind tags, the bootloader
// code values and bytes, the USB ids of the bootloaders. They are read from
// a file outside the repository (tests write one with test values) and are
// never logged or shown; a value the file does not give stays unset, and the
// operations that need it refuse.
//
// File: one "name = value" a line, '#' starts a comment. Byte values are hex
// digits (spaces allowed), numbers decimal or 0x-prefixed, texts as they
// stand. Names:
//   aes_key_basic, aes_key_other        16 bytes each (package image blocks)
//   pad_key (32 bytes), pad_nonce (8)   image cipher 1
//   xtea_key                            16 bytes, image cipher 2
//   tag_image, tag_device, tag_interface  16 bytes each (package kinds 1, 3, 4)
//   maker_name                          text written into packages
//   code_value_a, code_value_b          DTR2 values of the bootloader entry
//   code_byte.<kind>                    bootloader code byte of a device kind
//   code_byte.<name>                    of a special layout (see the loader)
//   usb_vendor_id, usb_bootloader_product_id, hid_bootloader_product_id
//   target.<kind>                       a bootloader target row (see the loader)

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct firmware_secrets {
    std::optional<std::array<uint8_t, 16>> aes_key_basic, aes_key_other;
    std::optional<std::array<uint8_t, 32>> pad_key;
    std::optional<std::array<uint8_t, 8>> pad_nonce;
    std::optional<std::array<uint8_t, 16>> xtea_key;
    std::optional<std::array<uint8_t, 16>> tag_image, tag_device, tag_interface;
    std::string maker_name = "Tavrish";
    std::optional<uint8_t> code_value_a, code_value_b;
    std::map<std::string, uint8_t> code_bytes;
    std::optional<uint16_t> usb_vendor_id, usb_bootloader_product_id, hid_bootloader_product_id;
    // Raw target rows by kind, for the loader's table.
    std::map<int, std::string> target_rows;
};

struct secrets_load_result {
    bool ok = false;
    std::string problem;  // names the line, never a value
};

// Parses the text of a secrets file into out.
secrets_load_result parse_firmware_secrets(const std::string& text, firmware_secrets& out);
secrets_load_result load_firmware_secrets(const std::filesystem::path& path, firmware_secrets& out);

// Where the program looks: $DALI_FIRMWARE_SECRETS, else
// $XDG_CONFIG_HOME/tavrish/firmware-secrets (~/.config/...).
std::filesystem::path default_firmware_secrets_path();

// The process-wide values that the ciphers and packages use; installed once
// at start-up (and by tests).
void install_firmware_secrets(firmware_secrets secrets);
const firmware_secrets& installed_firmware_secrets();
