// Answer expectation of 16-, 24- and 25-bit frames, the authentication
// digest against the openssl tool, and the build settings from the registry.

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/text/text.h"
#include "platform/registry/registry.h"
#include "server/transports/serial/answer_expectation.h"
#include "server/transports/serial/build_settings.h"
#include "server/transports/serial/tests/pty_peer.h"

namespace server {
namespace {

// The high byte of a frame is the address and the low byte the opcode. When the lowest address bit
// is clear, as in 0x02FE, the low byte is a power level and not a command.
TEST(AnswerExpectation, SixteenBitFrames)
{
    struct row {
        uint32_t frame;
        std::optional<uint8_t> device_type;
        bool answer;
    };
    // Neighbouring opcodes mark where the expectation changes: 0x81 (129) is silent and 0x82 (130)
    // waits; for device type 6, 0xEC (236) is silent and 0xED (237) waits. Special commands count
    // from address byte 0xA1 as 256 in steps of two, so 0xBB gives 256 + 26 / 2 = 269.
    const row rows[] = {
        {0xFF90, std::nullopt, true},   // QUERY STATUS, broadcast
        {0xA500, std::nullopt, false},  // INITIALISE
        {0xA5FF, std::nullopt, false},
        {0xA700, std::nullopt, false},  // RANDOMISE
        {0xBB00, std::nullopt, true},   // QUERY SHORT ADDRESS (special command 269)
        {0xFF05, std::nullopt, false},  // RECALL MAX LEVEL
        {0xFF81, std::nullopt, false},  // command 129
        {0xFF82, std::nullopt, true},   // command 130
        {0x02FE, std::nullopt, false},  // direct arc power
        {0x02FE, 6, false},
        {0x02FE, 10, true},             // a device type without a list: every frame waits
        {0x03ED, 6, true},              // DT6 command 237
        {0x03EC, 6, false},             // DT6 command 236
        {0x03FF, 17, true},             // 255 waits for every device type
        {0x03EE, 17, true},
        {0x03EF, 17, false},
        {0x03F1, 2, true},
        {0x03F4, 2, false},
    };
    // All rows share this one assertion, so the message has to name the frame and device type; -1
    // stands for no device type. A failed row does not stop the rest.
    for (const auto& r : rows)
        EXPECT_EQ(frame_wants_answer_16(r.frame, r.device_type), r.answer)
            << std::hex << r.frame << " DT " << (r.device_type ? int(*r.device_type) : -1);
}

// A 24-bit frame holds an address, an instance and an opcode byte, from high to low. Each pair of
// checks changes as little as possible, to show which part decides.
TEST(AnswerExpectation, TwentyFourAndTwentyFiveBitFrames)
{
    EXPECT_FALSE(frame_wants_answer_24(0x02FE30));  // bit 16 clear never waits
    // Address byte 0x01 has bit 16 set, unlike 0x02 above; the other two bytes are the same.
    EXPECT_TRUE(frame_wants_answer_24(0x01FE30));
    EXPECT_FALSE(frame_wants_answer_24(0x03FE00));  // IDENTIFY DEVICE-style opcode 0
    EXPECT_TRUE(frame_wants_answer_24(0xFFFE30));   // broadcast device query
    EXPECT_FALSE(frame_wants_answer_24(0xE1FE30));  // reserved address range
    // For address byte 0xC1 the middle byte picks the command: 0xFF gives 255 + 256 = 511, and
    // 0x00 below gives 256.
    EXPECT_TRUE(frame_wants_answer_24(0xC1FF00));   // special command 255 + 256
    EXPECT_FALSE(frame_wants_answer_24(0xC10000));  // 256 is silent
    EXPECT_FALSE(frame_wants_answer_24(0xC70000));
    EXPECT_FALSE(frame_wants_answer_24(0xC30000));

    EXPECT_TRUE(frame_wants_answer_25(0x0000FE));   // key 999 is not a silent one
    EXPECT_TRUE(frame_wants_answer_25(0x0001A0));
    EXPECT_FALSE(frame_wants_answer_25(0x000190));
    EXPECT_FALSE(frame_wants_answer_25(0x000130));
    EXPECT_FALSE(frame_wants_answer_25(0x010110));
    // Differs from the silent 0x000130 only in bit 16, so the low 16 bits alone do not settle the
    // answer.
    EXPECT_TRUE(frame_wants_answer_25(0x010130));
}

std::string hex_of(const auth_digest_bytes& d) { return bytes_to_hex(d.data(), d.size()); }

// Checks the digest against an independent SHA-256 over the same 64 bytes: random, constant, then
// serial number. The openssl tool must be on the path.
TEST(AuthDigest, MatchesTheOpensslTool)
{
    std::array<uint8_t, 32> random{};
    std::array<uint8_t, 24> constant{};
    // Runs 1, 8, 15 up to 218 without wrapping, so no two bytes are equal and a swapped or skipped
    // one changes the digest.
    for (size_t i = 0; i < random.size(); ++i) random[i] = uint8_t(i * 7 + 1);
    for (size_t i = 0; i < constant.size(); ++i) constant[i] = uint8_t(0xA0 + i);
    const uint64_t serial = 0x0102030405060708;
    const auto digest = auth_digest(random, serial, constant);
    ASSERT_TRUE(digest);

    // A writable array, because mkstemp puts the final name in place of the X characters.
    char name[] = "/tmp/serial-digest-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; the stream below opens the file again.
    close(fd);
    {
        // The block closes the stream, so all bytes are in the file before openssl reads it.
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(random.data()), 32);
        out.write(reinterpret_cast<const char*>(constant.data()), 24);
        // The serial number goes in with its highest byte first: 0x0102030405060708 becomes 1 to
        // 8.
        const char serial_be[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        out.write(serial_be, 8);
    }
    // With -r the digest comes first on the line and the file name after it.
    const std::string command = std::string("openssl dgst -sha256 -r ") + name;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    pclose(p);
    std::remove(name);
    // SHA-256 has 32 bytes, hence 64 hex digits.
    std::string expected(line, 64);
    // openssl prints lower-case digits, while the comparison expects upper case from bytes_to_hex.
    for (auto& c : expected) c = char(toupper(c));
    EXPECT_EQ(hex_of(*digest), expected);

    // Every input takes part.
    auto other = random;
    // Flips a single bit in the last byte, which a hash that stopped short of the full array would
    // miss.
    other[31] ^= 1;
    EXPECT_NE(hex_of(*auth_digest(other, serial, constant)), expected);
    EXPECT_NE(hex_of(*auth_digest(random, serial + 1, constant)), expected);
}

TEST(BuildSettings, LoadedFromTheRegistry)
{
    // Has to come before the first registry call, so that the key is created in the private
    // registry.
    serial_test::use_private_registry();
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, build_settings_key, 0, nullptr, 0,
                                        platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    auto set = [&](const char* name, const std::string& text) {
        // The length includes the terminating zero, as is usual for REG_SZ values.
        platform::RegSetValueExA(key, name, 0, platform::REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                                 uint32_t(text.size() + 1));
    };
    set("KirtUsbKindCodes", "0x21, 0x22");
    set("KirtRs232KindCodes", "17 18");
    set("KirtAcceptedProducts", "0xAABBCCDD,5,0x10");
    set("KirtAuthMinFirmware", "0x21:0x010000, 18:7");
    set("GatewayAuthConstant", std::string(48, 'a'));
    platform::RegCloseKey(key);

    const auto s = load_kirt_build_settings();
    // The lists take hexadecimal and decimal numbers, separated by commas or blanks.
    EXPECT_EQ(s.usb_interface_kinds, (std::vector<uint8_t>{0x21, 0x22}));
    EXPECT_EQ(s.rs232_interface_kinds, (std::vector<uint8_t>{17, 18}));
    // The products come back in ascending order: 0xAABBCCDD was written first and is expected
    // last.
    EXPECT_EQ(s.accepted_kirt_interface_products, (std::vector<uint64_t>{5, 0x10, 0xAABBCCDD}));
    EXPECT_TRUE(s.product_accepted(0x10));
    EXPECT_FALSE(s.product_accepted(0x11));
    EXPECT_EQ(s.auth_min_firmware(0x21), 0x010000u);
    EXPECT_EQ(s.auth_min_firmware(18), 7u);
    // A kind without a kind:version pair has no minimum, which differs from a minimum of 0.
    EXPECT_FALSE(s.auth_min_firmware(19));
    ASSERT_TRUE(s.gateway_auth_constant);
    // 48 hex digits make 24 bytes of 0xAA; index 23 is the last.
    EXPECT_EQ((*s.gateway_auth_constant)[23], 0xAA);

    std::vector<uint64_t> numbers;
    // One bad item refuses the whole list, even after a good one.
    EXPECT_FALSE(parse_number_list("1, x2", numbers));
    EXPECT_FALSE(parse_number_list("-1", numbers));
    EXPECT_TRUE(parse_number_list("", numbers));
    EXPECT_TRUE(numbers.empty());
}

}  // namespace
}  // namespace server
