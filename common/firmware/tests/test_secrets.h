/*
 * Builds a firmware_secrets for tests by passing fixed "name = value" lines through
 * parse_firmware_secrets, so the values meet the parser's own rules.
 */
#pragma once
// Test values of the firmware values (never those of a real build).

#include "common/crypto/firmware_secrets.h"

inline firmware_secrets test_firmware_secrets()
{
    firmware_secrets s;
    const auto r = parse_firmware_secrets(
        "aes_key_basic = 009e604a6e419cd6a010ed980eea3d8a\n"
        "aes_key_other = f094df3ececc6422e0769bf7d1c7002e\n"
        "pad_key = 1111111111111111222222222222222233333333333333334444444444444444\n"
        "pad_nonce = 0102030405060708\n"
        "xtea_key = 00112233445566778899aabbccddeeff\n"
        "tag_image = 01010101010101010101010101010101\n"
        "tag_device = 03030303030303030303030303030303\n"
        "tag_interface = 04040404040404040404040404040404\n"
        "maker_name = Tavrish\n"
        "code_value_a = 0x3C\n"
        "code_value_b = 0x4D\n",
        s);
    // A text the parser refuses ends the calling test with the parser's message, instead of
    // handing back a partly filled result.
    if (!r.ok) throw std::runtime_error(r.problem);
    return s;
}
