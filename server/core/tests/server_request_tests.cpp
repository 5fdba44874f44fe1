// The server channel's requests decoded and answered block by block, without
// the server thread or its channel.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "common/protocol/ipc_message.h"
#include "server/core/server_thread.h"

namespace server {
namespace {

using protocol::ipc_message;

// A block as the library writes it: bytes 0..1 length, 2..3 command, then
// little-endian fields at the given offsets.
ipc_message block(uint16_t length, uint16_t command, std::initializer_list<std::pair<size_t, uint32_t>> fields = {})
{
    ipc_message m;
    // Cleared first, so that a field a test does not name reads as 0.
    std::memset(m.data(), 0, protocol::ipc_block_size);
    // Written byte by byte, low byte first, whatever the byte order of the machine: length 266 is
    // 0x010A and becomes 0x0A, 0x01.
    m.data()[0] = uint8_t(length);
    m.data()[1] = uint8_t(length >> 8);
    m.data()[2] = uint8_t(command);
    m.data()[3] = uint8_t(command >> 8);
    for (const auto& [offset, value] : fields)
        for (int i = 0; i < 4; ++i) m.data()[offset + i] = uint8_t(value >> (8 * i));
    return m;
}

// Assembles the value from single bytes, since fields such as the first port entry at offset 10
// are not aligned for a 32-bit read.
uint32_t read32(const ipc_message& m, size_t offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(m.data()[offset + i]) << (8 * i);
    return v;
}

// Replaces the process-wide USB interface list by one with a single interface, serial 0x12345678
// at index 0, and empties it again afterwards so that no later test sees it. Both lookups return
// nothing for any other index.
class ServerRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        usb_interface_list usb;
        usb.serial_at = [](uint32_t i) -> std::optional<uint32_t> { return i == 0 ? std::optional(0x12345678u) : std::nullopt; };
        usb.interface_serial_at = [](uint32_t i) -> std::optional<uint32_t> {
            return i == 0 ? std::optional(0x12345678u) : std::nullopt;
        };
        set_usb_interface_list(usb);
    }
    void TearDown() override { set_usb_interface_list({}); }
};

// Decoding alone settles which port is meant, with 0 for a number that names none. The rows sit on
// both sides of the range limits, such as 255 and 256 or 0x1001FFF and 0x1002000. For 1024 the
// serial 0x12345678 counts with its low 24 bits, 0x345678, giving 3430008 + 1280 = 3431288, and
// the request is marked as translated.
TEST_F(ServerRequest, OpenRequestsResolveTheirPortWithoutAThread)
{
    const struct {
        uint32_t asked;
        uint32_t port;  // 0: names no port
        bool translated;
    } rows[] = {
        {5, 5, false},
        {255, 255, false},
        {256, 0, false},
        {0, 0, false},
        {300, 0, false},
        {1024, 1280 + 0x345678, true},  // USB index 0: the serial's id
        {1025, 0, false},               // no interface at index 1
        {1280, 1280, false},
        {0xFFFFFF, 0xFFFFFF, false},
        {0x1000000, 0x1000000, false},
        {0x1001FFF, 0x1001FFF, false},
        {0x1002000, 0, false},
        {0x2000005, 0x2000005, false},
        {0x3000FFF, 0x3000FFF, false},
        {0x4000007, 0x4000007, false},
        {0x4001000, 0, false},
        {0xFFFFFFFF, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.asked);
        // Offset 4 holds the client handle, 8 the port, 12 the type and 16 the client's window.
        const ipc_message m = block(266, 1, {{4, 77}, {8, r.asked}, {12, 0}, {16, 0x1234}});
        const server_request request = decode_server_request(m);
        EXPECT_EQ(request.kind, server_request_kind::open_port);
        EXPECT_EQ(request.port, r.port);
        EXPECT_EQ(request.usb_translated, r.translated);
        EXPECT_EQ(request.open.client_handle, 77);
        EXPECT_EQ(request.open.client_window, 0x1234u);
        // The answer is written into the block it is given, so a copy is passed and the request
        // stays as it was.
        ipc_message reply = m;
        EXPECT_FALSE(answer_simple_server_request(request, reply));  // the open needs the server thread
    }
}

TEST_F(ServerRequest, ServerCommandsAnsweredAndOthersIgnored)
{
    // Version: 47 and 2.
    ipc_message version = block(12, 4);
    // The reply overwrites the request in the same block, so the request is decoded first.
    const server_request asked_version = decode_server_request(version);
    EXPECT_EQ(asked_version.kind, server_request_kind::server_version);
    ASSERT_TRUE(answer_simple_server_request(asked_version, version));
    EXPECT_EQ(read32(version, 4), 47u);
    EXPECT_EQ(read32(version, 8), 2u);

    // Port list: the one USB interface; a first index beyond the end gives an empty page from 0.
    ipc_message page = block(20, 10);
    ASSERT_TRUE(answer_simple_server_request(decode_server_request(page), page));
    EXPECT_EQ(read32(page, 4), 1u);
    // The port entries start at byte 10, after the 32-bit count at 4 and the 16-bit first index at
    // 8.
    EXPECT_EQ(read32(page, 10), 1280u + 0x345678u);
    ipc_message beyond = block(20, 10, {{8, 5}});
    const server_request asked_beyond = decode_server_request(beyond);
    EXPECT_EQ(asked_beyond.first_index, 5);
    ASSERT_TRUE(answer_simple_server_request(asked_beyond, beyond));
    EXPECT_EQ(read32(beyond, 4), 0u);
    // The shift binds tighter than the OR, so this is the 16-bit first index, which went in as 5
    // and must come back as 0.
    EXPECT_EQ(beyond.data()[8] | beyond.data()[9] << 8, 0);

    ipc_message property = block(8, 11, {{4, 60000}});
    // The property value is read from offset 4; decoding only reports it and changes no server
    // setting in this test.
    const server_request asked_property = decode_server_request(property);
    EXPECT_EQ(asked_property.kind, server_request_kind::set_server_property);
    EXPECT_EQ(asked_property.property, 60000);
    EXPECT_EQ(decode_server_request(block(28, 6)).kind, server_request_kind::end_thread);

    // Device-channel commands and unused numbers get no reply on the server channel.
    for (uint16_t command : {0, 2, 3, 5, 7, 8, 9, 12, 13, 14, 15, 0xFFFF}) {
        SCOPED_TRACE(command);
        // All blocks have the same length and empty fields, so the command number is the only
        // thing that differs between the rounds.
        ipc_message m = block(27, command);
        const server_request request = decode_server_request(m);
        EXPECT_EQ(request.kind, server_request_kind::none);
        EXPECT_FALSE(answer_simple_server_request(request, m));
    }
}

}  // namespace
}  // namespace server
