/*
 * Tells from the bits of a 16-, 24- or 25-bit forward frame whether a backward frame should be
 * awaited, and computes a SHA-256 digest for authentication. The three frame tests are pure
 * functions: they cut a frame down to a command number or opcode and look it up in the tables at
 * the top. Most of the tables list what stays silent, so an unknown number counts as answering;
 * the device type table lists what answers. The shorter auth_digest takes the constant from the
 * build settings in force and hands over to the longer one.
 */
#include "server/transports/serial/answer_expectation.h"

#include <algorithm>
#include <initializer_list>

#include <openssl/evp.h>

#include "server/transports/serial/build_settings.h"

namespace server {

namespace {

// Both ends belong to the range; the numbers are those command_number_16 returns.
struct command_range {
    uint16_t first, last;
};

// Device-type commands that answer, per device type (IEC 62386-2xx parts).
struct device_type_answers {
    uint8_t device_type;
    std::initializer_list<command_range> answering;
};

const device_type_answers device_type_table[] = {
    {1, {{241, 253}}},
    {2, {{241, 243}, {250, 253}}},
    {3, {{240, 251}}},
    {4, {{238, 250}}},
    {5, {{238, 242}}},
    {6, {{237, 254}}},
    {7, {{240, 247}, {249, 250}}},
    {8, {{247, 252}}},
    {9, {{240, 251}}},
    {15, {{241, 241}, {244, 244}, {249, 250}}},
    {16, {{241, 241}, {247, 250}}},
    {17, {{238, 238}}},
    {20, {{249, 254}}},
    {21, {{241, 241}, {247, 250}}},
};

// Special commands (by their number 256 + index) that get no answer.
constexpr uint16_t silent_special_commands[] = {256, 257, 258, 259, 261, 262, 264, 265,
                                                266, 267, 270, 272, 273, 274, 276};

constexpr uint16_t silent_24_opcodes_direct[] = {0,  1,  2,  3,  16, 17, 32, 33, 34, 35, 36, 48, 49,
                                                 50, 51, 97, 98, 99, 100, 101, 102, 103, 104};
constexpr uint16_t silent_24_numbers[] = {256, 257, 258, 260, 261, 262, 263, 264, 289, 304, 305, 306, 307, 1792, 2304};

constexpr uint16_t silent_25_with_upper[] = {16, 17, 18, 19, 20, 32, 33, 34, 35, 80, 81, 82, 83, 84, 258, 284, 287};
constexpr uint16_t silent_25_plain[] = {48, 49, 50, 51, 52, 64, 65, 66, 67, 68, 69, 96, 97, 128, 144, 145, 146};

template <size_t N>
bool contains(const uint16_t (&table)[N], uint32_t n)
{
    return std::find(std::begin(table), std::end(table), n) != std::end(table);
}

// Folds a 16-bit frame into one number: 999 when bit 8 is clear, 256 and up for address bytes 0xA1
// to 0xCB, 900 for 0xCD to 0xFB, otherwise the low byte. For example 0xA305 has address byte 0xA3
// and gives 256 + 2 / 2 = 257, which is a silent one.
uint32_t command_number_16(uint32_t v)
{
    if ((v & 0x100) == 0) return 999;
    const uint32_t a = (v >> 8) & 0xFF;
    if (a >= 0xA1 && a <= 0xCB) return 256 + (a - 0xA1) / 2;
    if (a >= 0xCD && a <= 0xFB) return 900;
    return v & 0xFF;
}

}  // namespace

bool frame_wants_answer_16(uint32_t frame, std::optional<uint8_t> device_type)
{
    const uint32_t n = command_number_16(frame & 0xFFFF);
    // Without a device type, numbers below 130 are silent: 0xFF21 gives 33 and no wait, 0xFF90
    // gives 144 and a wait.
    if (!device_type) return n >= 130 && n != 999 && !contains(silent_special_commands, n);
    // Has to come before the table, where no range reaches 255 and a listed type would return
    // false.
    if (n == 255) return true;
    for (const auto& entry : device_type_table) {
        if (entry.device_type != *device_type) continue;
        for (const auto& r : entry.answering)
            if (n >= r.first && n <= r.last) return true;
        return false;
    }
    // A device type that has no entry is taken to answer, whatever the number.
    return true;
}

bool frame_wants_answer_24(uint32_t v)
{
    const uint32_t a = (v >> 16) & 0xFF, b = (v >> 8) & 0xFF, o = v & 0xFF;
    if ((v & 0x10000) == 0) return false;
    const bool device_address = (a & 0x80) == 0 || (a & 0xC0) == 0x80 || a == 0xFD || a == 0xFF;
    const bool device_instance = b == 0xFF || b == 0xFD || ((b & 0xE0) != 0x40 && (b & 0xE0) != 0xE0);
    if (device_address && device_instance) return !contains(silent_24_opcodes_direct, o);
    // Address bytes 0xE0 to 0xFB are silent. After this, 0xC0 to 0xDF go to the switch and the
    // remaining addresses are judged by their instance byte.
    if ((a & 0xF0) == 0xE0 || (a & 0xF8) == 0xF0 || (a & 0xFC) == 0xF8) return false;
    if ((a & 0xE0) != 0xC0) {
        if ((b & 0xE0) == 0x40 || (b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0 || (b & 0xFC) == 0xF8) return false;
        if (b != 0xFE && b != 0xFC) return false;
        return o > 33;
    }
    uint32_t n;
    // Gives these frames numbers of their own: 0xC1 with second byte 0x01 becomes 257 and is
    // silent, while 0xC5 becomes 1280, which is not listed and so answers.
    switch (a) {
    case 0xC1: n = b + 256; break;
    case 0xC5: n = 1280; break;
    case 0xC7: n = 1792; break;
    case 0xC9: n = 2304; break;
    default: return false;
    }
    return !contains(silent_24_numbers, n);
}

bool frame_wants_answer_25(uint32_t v)
{
    uint32_t key;
    const uint32_t address = (v >> 8) & 0xFF;
    if ((v & 0x100) == 0)
        key = 999;
    else if (address >= 0xA1 && address <= 0xCB)
        key = (address >> 1) + 176;
    else if (address >= 0xCD && address <= 0xFB)
        key = 900;
    else
        key = v & 0xFF;
    // The key follows the 16-bit numbering (0xA3 gives 81 + 176 = 257), but bits 16 to 23 choose
    // which list of silent keys applies.
    if ((v & 0xFF0000) != 0) return !contains(silent_25_with_upper, key);
    return !contains(silent_25_plain, key);
}

std::optional<auth_digest_bytes> auth_digest(std::span<const uint8_t, 32> random_bytes, uint64_t serial_number,
                                             std::span<const uint8_t, 24> constant)
{
    uint8_t serial[8];
    for (int i = 0; i < 8; ++i) serial[i] = uint8_t(serial_number >> (56 - 8 * i));
    auth_digest_bytes out{};
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The chain stops at the first step that fails, a null context included. The order of the
    // three updates is part of the digest, so changing it changes every result.
    const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, random_bytes.data(), random_bytes.size()) == 1 &&
                    EVP_DigestUpdate(ctx, constant.data(), constant.size()) == 1 &&
                    EVP_DigestUpdate(ctx, serial, sizeof serial) == 1 &&
                    EVP_DigestFinal_ex(ctx, out.data(), &length) == 1 && length == out.size();
    // Freeing a null context does nothing, so success and failure share this one exit.
    EVP_MD_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<auth_digest_bytes> auth_digest(std::span<const uint8_t, 32> random_bytes, uint64_t serial_number)
{
    // Holding the pointer keeps the constant alive while the span refers to it, even if the
    // settings are replaced meanwhile.
    const auto settings = current_build_settings();
    if (!settings->gateway_auth_constant) return std::nullopt;
    return auth_digest(random_bytes, serial_number, std::span<const uint8_t, 24>(*settings->gateway_auth_constant));
}

}  // namespace server
