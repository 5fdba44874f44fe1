/*
 * Runs TavrishTCP against fake_gateway, a register server in the style of Modbus TCP. A send
 * request is turned into a 12-byte block, written to the unit of its line, and completed by the
 * answer block that comes back. The Gateway fixture opens the device for client 77, and that open
 * already causes one request, so tests that look at traffic count their own from index 1. Block
 * building and pacing are also tested alone, without a connection.
 */
#include "server/transports/network/tavrish_tcp.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/transports/network/network_transports.h"
#include "server/transports/network/tests/fake_gateway.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using protocol::send_request;
using test_peer::answer_block;
using test_peer::fake_gateway;

// Builds a client's send request. The line number travels in the extra field and later picks the
// unit; result starts at -1, so a reply has to overwrite it to show any other value.
ipc_message send_block(uint16_t frame_type, uint32_t data, uint16_t flags = 0, uint8_t line = 0, int32_t handle = 5)
{
    send_request r{};
    r.header.length = protocol::send_request_length;
    r.header.command = uint16_t(protocol::ipc_command::send_data);
    r.client_handle = handle;
    r.frame_type = frame_type;
    r.flags = flags;
    r.data = data;
    r.dtr = 0x44;
    r.device_type = 6;
    r.extra = line;
    r.result = -1;
    r.pending = -1;
    ipc_message m;
    m.put(r);
    return m;
}

// What the device thread does around one send; the result, or nothing
// when no completion came within the wait.
std::optional<int32_t> transact(TemplateDevice& device, const ipc_message& request, uint32_t wait_ms = 1800)
{
    // The send is announced first, so an answer that arrives quickly still finds it waiting.
    device.begin_send();
    device.SendBusData(request);
    const bool answered = device.wait_answer(wait_ms);
    // The result is copied before end_send and only used if the wait was answered.
    const int32_t result = device.reply_block().get<int32_t>(19);
    device.end_send();
    if (!answered) return std::nullopt;
    return result;
}

std::vector<uint8_t> block_of(const test_peer::received_request& q)
{
    // Seven header bytes, the function code and nine bytes of register ranges and byte count
    // precede the block, which fills bytes 17 to 28.
    return std::vector<uint8_t>(q.bytes.begin() + 17, q.bytes.begin() + 29);
}

struct Gateway : ::testing::Test {
    // The peer comes first because the device is built with its port, and it outlives the device.
    fake_gateway peer;
    TavrishTCP device{INADDR_LOOPBACK, peer.port()};
    void SetUp() override
    {
        // Device information: serial 0x01020304 in registers 36..37, firmware 3.7 in 41.
        peer.set_register(0, 36, 0x0102);
        peer.set_register(0, 37, 0x0304);
        peer.set_register(0, 41, 0x0703);
        uint32_t port = 0x2000005;
        int32_t type = 1;
        ASSERT_EQ(device.OpenPort(77, &port, &type), 77);
        EXPECT_EQ(type, 16);
        EXPECT_EQ(device.device_id(), 0x2000005);
        // Waiting here puts the device information request at index 0 of the record before a test
        // starts.
        ASSERT_TRUE(peer.wait_requests(1));  // the device information read at open
    }
};

TEST(GatewayBlock, SendRequestsBecomeDaliBlocks)
{
    // The table pairs a request with its expected block. Data is cut to the width of the frame
    // type: 0x1234 as type 1 leaves 0x34, 0xAB12345 as type 3 leaves B1 23 45, 0x3FFFF as type 8
    // keeps 17 bits and 0xFFFFFF as type 12 keeps 20. The sequence number 9 stands in byte 1,
    // except for type 13, which has a layout of its own.
    struct block_case {
        uint16_t frame_type;
        uint32_t data;
        uint16_t flags;
        std::vector<uint8_t> block;
        // The number of bus frames the block causes, which the pacing needs: flags 0x0300 make it
        // 3 and 0x0F00 make it 6.
        int frames;
    } cases[] = {
        {1, 0x1234, 0, {0x12, 9, 0, 2, 0, 0, 0, 0x34, 0x44, 0, 6, 0}, 1},
        {2, 0x12FF05, 0x0002, {0x12, 9, 0, 3, 0, 0, 0xFF, 0x05, 0x44, 2, 6, 0}, 1},
        {3, 0xAB12345, 0, {0x12, 9, 0, 4, 0, 0xB1, 0x23, 0x45, 0x44, 0, 6, 0}, 1},
        {4, 0x1FF, 0, {0x12, 9, 0, 0, 0, 0, 0, 0xFF, 0x44, 0, 6, 0}, 1},
        {8, 0x3FFFF, 0, {0x12, 9, 0, 8, 0, 0x01, 0xFF, 0xFF, 0x44, 0, 6, 0}, 1},
        {12, 0xFFFFFF, 0, {0x12, 9, 0, 12, 0, 0x0F, 0xFF, 0xFF, 0x44, 0, 6, 0}, 1},
        {2, 0xFF00, 0x0F00, {0x12, 9, 0x3C, 3, 0, 0, 0xFF, 0, 0x44, 0, 6, 0}, 6},
        {2, 0xFF00, 0x0300, {0x12, 9, 0x30, 3, 0, 0, 0xFF, 0, 0x44, 0, 6, 0}, 3},
        {13, 0x1A7, 0, {0xA7, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        uint8_t block[12];
        int frames = 0;
        ASSERT_TRUE(build_dali_block(send_block(c.frame_type, c.data, c.flags).get<send_request>(), 9, block, frames))
            << c.frame_type;
        EXPECT_EQ(std::vector<uint8_t>(block, block + 12), c.block) << c.frame_type;
        EXPECT_EQ(frames, c.frames) << c.frame_type;
    }
    for (uint16_t refused : {0, 7, 9, 10, 11, 14}) {
        uint8_t block[12];
        int frames;
        // A refused type only yields false; the block and the frame count are not looked at.
        EXPECT_FALSE(build_dali_block(send_block(refused, 1).get<send_request>(), 1, block, frames)) << refused;
    }
}

TEST(GatewayPacing, NextBlockWaitsThirtyOneMillisecondsPerFrameOfThePreviousOne)
{
    gateway_pacing pacing;
    pacing.pace(1);
    // This call waits for the single frame before it, so the clock is started only once it has
    // returned.
    pacing.pace(6);
    const auto start = std::chrono::steady_clock::now();
    pacing.pace(1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Six frames of 31 ms are 186 ms. The frame count passed to a call delays the next call, not
    // the call itself.
    EXPECT_GE(waited, 186ms);
    EXPECT_LT(waited, 400ms);
    // The last block's own frame is still running, so a pause is due again.
    EXPECT_GT(pacing.pause_due(), 0);
}

TEST_F(Gateway, AnswersOfTheLineCompleteTheSend)
{
    // Kind 2 carries an answer whose low byte counts: 0x1FE gives 0xFE. Kind 7 turns its status
    // into an error code, and the unknown kind 9 ends as -3.
    struct answer_case {
        uint8_t kind;
        uint32_t value;
        int32_t result;
    } cases[] = {
        {0, 0, -1},   {1, 0, -2},     {2, 0x1FE, 0xFE}, {7, 1, -4}, {7, 2, -5}, {7, 4, -6},
        {7, 5, -8},   {7, 6, -1},     {7, 3, -3},       {9, 0, -3}, {3, 0x1234, -2},
    };
    // Answer kind 7 with status 6 reports -7, which the frame report turns
    // into -1; a forward frame (kind 3) completes the send as "no answer".
    for (const auto& c : cases) {
        peer.set_dali_line([&](const uint8_t*, uint8_t) { return answer_block(c.kind, c.value); });
        EXPECT_EQ(transact(device, send_block(2, 0xFF90)), std::optional<int32_t>(c.result))
            << int(c.kind) << " " << c.value;
    }
}

TEST_F(Gateway, BlocksGoToTheLineUnitWithIncreasingSequence)
{
    peer.set_dali_line([](const uint8_t* block, uint8_t unit) {
        return answer_block(2, uint32_t(block[7] + unit));
    });
    EXPECT_EQ(transact(device, send_block(2, 0xFF10, 0, 3)), std::optional<int32_t>(0x13));
    EXPECT_EQ(transact(device, send_block(2, 0xFF20, 0, 4)), std::optional<int32_t>(0x24));
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        const auto& q = requests[i].bytes;
        EXPECT_EQ(q[6], uint8_t(2 + i));  // unit = the request's line
        // Function 23 writes and reads registers in one exchange: read 5 from 101, write 6 from
        // 100, with 12 bytes following.
        EXPECT_EQ(q[7], 23);
        EXPECT_EQ((std::vector<uint8_t>(q.begin() + 8, q.begin() + 17)),
                  (std::vector<uint8_t>{0, 101, 0, 5, 0, 100, 0, 6, 12}));
        // The sequence number runs across lines, so the second block has 2 although it goes to
        // another unit.
        EXPECT_EQ(block_of(requests[i])[1], uint8_t(i));  // sequence 1, 2
    }
}

TEST_F(Gateway, BlockAfterSixFramesWaitsForThePacing)
{
    // Flags 0x0F00 stand for six bus frames, which puts the next block 186 ms behind this one.
    EXPECT_TRUE(transact(device, send_block(2, 0xFF00, 0x0F00)).has_value());
    EXPECT_TRUE(transact(device, send_block(2, 0xFF00)).has_value());
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Measured where the peer receives, so a little of the first block's
    // delivery time falls into the gap.
    EXPECT_GE(requests[2].at - requests[1].at, 175ms);
    EXPECT_LT(requests[2].at - requests[1].at, 600ms);
}

TEST_F(Gateway, WrongTransactionIdNeverCompletesASend)
{
    peer.wrong_id = 1;
    EXPECT_EQ(transact(device, send_block(2, 0xFF00), 400), std::nullopt);
    // The device information and one block make two requests: the unmatched reply is dropped and
    // the block is not repeated.
    EXPECT_EQ(peer.request_count(), 2u);  // the block went out once
    peer.wrong_id = 0;
    peer.set_dali_line([](const uint8_t*, uint8_t) { return answer_block(2, 0x55); });
    // The same device must still work after the abandoned send, with no trace of the earlier block
    // in the result.
    EXPECT_EQ(transact(device, send_block(2, 0xFF00)), std::optional<int32_t>(0x55));
}

TEST_F(Gateway, SilentGatewayLeavesTheSendToTheDeviceThreadTimeout)
{
    peer.silent = true;
    // The device reports nothing by itself here; the caller's wait runs out, hence nullopt instead
    // of an error code.
    EXPECT_EQ(transact(device, send_block(2, 0xFF00), 300), std::nullopt);
}

TEST_F(Gateway, RefusedFrameTypeCompletesAtOnceWithoutTraffic)
{
    EXPECT_EQ(transact(device, send_block(7, 0xFF00), 300), std::optional<int32_t>(-4));
    // A block sent by mistake would need a moment to arrive, so the count is taken after a short
    // pause. The one request is the device information.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(peer.request_count(), 1u);
}

TEST_F(Gateway, SecondClientAttachesWithoutANewConnection)
{
    uint32_t port = 0x2000005;
    int32_t type = 0;
    EXPECT_EQ(device.OpenPort(78, &port, &type), 78);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(port, 0x2000005u);
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(device.ClosePort(78), 0);
    // The last client takes the connection down with it; the close before that returned 0 and left
    // it alone.
    EXPECT_EQ(device.ClosePort(77), 1);
    EXPECT_FALSE(device.link().connected());
}

// The payload starts with four 16-bit fields in host order: unit, function, first register and
// count. Register contents follow from byte 8 in network order. SendGenericData returns the length
// of the reply, or 0 when it refuses the request.
TEST_F(Gateway, GenericRegisterAccessAndFeatures)
{
    uint8_t payload[4096 - 12]{};
    const uint16_t read[4] = {0, 3, 20, 32};
    std::memcpy(payload, read, sizeof read);
    // 32 registers take 64 bytes, plus 8 for the fields. Reading starts at register 20, so
    // register 36 lies at 8 + 2 * 16 = 40.
    ASSERT_EQ(device.SendGenericData(payload, sizeof payload), 72);
    EXPECT_EQ((std::vector<uint8_t>(payload + 8 + 32, payload + 8 + 36)), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(payload[8 + 42], 0x07);  // minor
    EXPECT_EQ(payload[8 + 43], 0x03);  // major

    // The stated length sizes the request only: the reply block has room
    // for all registers of the answer.
    for (int32_t stated : {8, 12, 4084}) {
        SCOPED_TRACE(stated);
        std::memset(payload, 0, sizeof payload);
        const uint16_t many[4] = {0, 3, 20, 125};
        std::memcpy(payload, many, sizeof many);
        ASSERT_EQ(device.SendGenericData(payload, stated), 8 + 2 * 125);
        uint16_t count;
        std::memcpy(&count, payload + 6, 2);
        EXPECT_EQ(count, 125);
        EXPECT_EQ(payload[8 + 2 * 21], 0x07);  // register 41, high byte
    }

    // Only the register value is swapped with htons; the four fields before it stay in host order.
    const uint16_t write[5] = {4, 16, 900, 1, htons(0x1234)};
    std::memcpy(payload, write, sizeof write);
    // The reply to a write consists of the four fields alone, without data.
    ASSERT_EQ(device.SendGenericData(payload, sizeof payload), 8);
    EXPECT_EQ(peer.get_register(4, 900), 0x1234);
    uint16_t answered[4];
    std::memcpy(answered, payload, sizeof answered);
    EXPECT_EQ(answered[0], 4);
    EXPECT_EQ(answered[1], 16);
    EXPECT_EQ(answered[2], 900);
    EXPECT_EQ(answered[3], 1);

    // Modbus allows at most 123 registers in one write, so 124 is the first count to be refused.
    const uint16_t too_many[4] = {4, 16, 900, 124};
    std::memcpy(payload, too_many, sizeof too_many);
    EXPECT_EQ(device.SendGenericData(payload, sizeof payload), 0);
    // Function 6 is a valid Modbus function but is not offered through this call.
    const uint16_t other[4] = {4, 6, 900, 1};
    std::memcpy(payload, other, sizeof other);
    EXPECT_EQ(device.SendGenericData(payload, sizeof payload), 0);

    ipc_message block;
    block.put<int32_t>(12, 1);
    // The list covers bytes 16 to 117: the address text at its start and the port in its last two
    // bytes, at 116.
    ASSERT_EQ(device.GetDeviceFeatures(77, block, 0), 102);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 16), "127.0.0.1");
    EXPECT_EQ(block.get<uint16_t>(116), peer.port());
    block.put<int32_t>(12, 2);
    EXPECT_EQ(device.GetDeviceFeatures(77, block, 0), 0);
}

TEST(GatewayOpen, RefusalsAndTheAddressOfTheOpenRequest)
{
    TavrishTCP refused(INADDR_LOOPBACK, test_peer::unused_port());
    uint32_t port = 0x2000000;
    int32_t type = 1;
    EXPECT_EQ(refused.OpenPort(1, &port, &type), -5);
    port = 0x2001000;
    // The same unreachable device now gives -1 instead of -5, so the port id is checked before
    // connecting.
    EXPECT_EQ(refused.OpenPort(1, &port, &type), -1);

    protocol::open_request request{};
    request.type = 16;
    // The address is given as four bytes in reading order; those not set are zero, which makes
    // 127.0.0.1.
    request.parameters[0] = 127;
    request.parameters[3] = 1;
    auto device = make_tavrish_tcp(request);
    ASSERT_TRUE(device);
    EXPECT_EQ(static_cast<TavrishTCP&>(*device).address(), INADDR_LOOPBACK);
    EXPECT_EQ(device->interface_type(), 16);
}

}  // namespace
}  // namespace server
