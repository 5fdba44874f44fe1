// The websocket devices against a gateway peer in a second process on
// 127.0.0.1: plain for the display gateway, TLS for the cloud device.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "common/ipc/ipc_channel.h"
#include "platform/logging/logger.h"
#include "platform/messages/window_messages.h"
#include "server/core/server_state.h"
#include "server/transports/websocket/dali2_iot_cloud_device.h"
#include "server/transports/websocket/dali_display_device.h"
#include "server/transports/websocket/tests/ws_test_peer.h"
#include "server/transports/websocket/ws_messages.h"
#include "server/transports/websocket/websocket_transports.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using protocol::ipc_message;

// Both ports lie inside their device's range; the tests use 0x3001000 and 0x4001000 as ports
// outside it.
constexpr uint32_t display_port = 0x3000005;
constexpr uint32_t cloud_port = 0x4000007;
constexpr int32_t client = 77;
constexpr uint64_t test_gtin = 4000000000001;
// Eight different bytes, so a swapped byte order shows in the feature answers.
constexpr uint64_t test_serial = 0x0102030405060708;

// Shared between both ends: the device gets it through test_options, the peer as the hex text made
// by constant_hex.
const std::array<uint8_t, 24> test_constant = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                               13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

std::string constant_hex()
{
    std::string out;
    char b[3];
    for (uint8_t v : test_constant) {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

ipc_message send_block(uint16_t frame_type, uint16_t flags, uint32_t data, uint8_t line_mask = 0,
                       uint8_t device_type = 0, uint8_t dtr = 0)
{
    protocol::send_request r{};
    r.client_handle = client;
    r.frame_type = frame_type;
    r.flags = flags;
    r.device_type = device_type;
    r.dtr = dtr;
    r.data = data;
    r.extra = line_mask;
    r.result = 0;
    r.pending = -1;
    ipc_message m;
    m.put(r);
    m.set_header(protocol::send_request_length, protocol::ipc_command::send_data);
    return m;
}

// What the device thread does around a send: the reply block carries the
// result and the answer signal is already set when SendBusData returns.
int32_t transact(ws_kirt_device& device, const ipc_message& request)
{
    // The device expects the send to be bracketed by begin_send and end_send. The zero timeout
    // makes wait_answer check without waiting, so a device that signals late fails here.
    device.begin_send();
    const int32_t result = device.SendBusData(request);
    EXPECT_TRUE(device.wait_answer(0));
    device.end_send();
    EXPECT_EQ(device.reply_block().get<int32_t>(19), result);
    EXPECT_EQ(device.reply_block().get<int32_t>(4), -1);
    return result;
}

// Ports for which a device asked a forced close. The device may call back from another thread, so
// additions and count() take the lock.
struct forced_closes {
    std::mutex lock;
    std::vector<uint32_t> ports;
    size_t count()
    {
        std::lock_guard l(lock);
        return ports.size();
    }
};

// The reconnect attempts the device asked a pause for.
struct pause_log {
    std::mutex lock;
    std::vector<int> attempts;
    // Hands out a copy so that the caller can examine it while the device goes on adding attempts.
    std::vector<int> copy()
    {
        std::lock_guard l(lock);
        return attempts;
    }
};

// Short timeouts and recording callbacks for a device under test. The callbacks keep the raw
// pointers, so closes and pauses must outlive the device; the tests declare them before it. With
// null pointers the events are not recorded.
ws_device_options test_options(forced_closes* closes = nullptr, pause_log* pauses = nullptr)
{
    ws_device_options options;
    // The timing checks at 390 ms rest on this value, with a little slack for the clocks.
    options.command_timeout = 400ms;
    options.accepted_gtins = {{test_gtin, 0x010E00}};
    options.auth_constant = test_constant;
    options.forced_close = [closes](uint32_t port) {
        if (!closes) return;
        std::lock_guard l(closes->lock);
        closes->ports.push_back(port);
    };
    options.reconnect_pause = [pauses](int attempt) {
        if (pauses) {
            std::lock_guard l(pauses->lock);
            pauses->attempts.push_back(attempt);
        }
        // Short but still growing: attempt 3 waits 60 ms.
        return std::chrono::milliseconds(20 * attempt);
    };
    return options;
}

std::string address_of(const ws_test::peer& peer)
{
    return "127.0.0.1:" + std::to_string(peer.port()) + "/";
}

// port and type are copies, so what OpenPort writes back is lost; tests that check it call
// OpenPort themselves.
int32_t open(TemplateDevice& device, uint32_t port, int32_t type = 1)
{
    return device.OpenPort(client, &port, &type);
}

// Polls every 10 ms for up to 10 s. The predicate can run many times, and some callers use that to
// drive the device or pump messages from inside it.
template <class Predicate>
bool eventually(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class WsDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = ws_test::make_temp_dir();
        // Keeps code that looks up this variable away from the configuration of the user running
        // the tests.
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path dir_;
};

TEST_F(WsDevice, SendsFramesAndReturnsAnswers)
{
    ws_test::peer peer({});
    dali_display_device device(address_of(peer), test_options());
    // Local variables, as OpenPort writes through both pointers: the type goes in as 1 and comes
    // back as 18.
    uint32_t port = display_port;
    int32_t type = 1;
    ASSERT_EQ(device.OpenPort(client, &port, &type), client);
    EXPECT_EQ(type, 18);
    EXPECT_EQ(device.device_id(), int32_t(display_port));
    EXPECT_EQ(device.status(), ws_status::opened);

    // QUERY STATUS to broadcast waits for an answer; the peer answers with
    // the frame's low byte, ahead of the frame result but with a later stamp.
    EXPECT_EQ(transact(device, send_block(2, 0, 0xFF90)), 0x90);
    EXPECT_EQ(transact(device, send_block(2, 0, 0xFF00)), -2);
    // Frame type 1 sends eight bits: of 0x1AB just the low byte 0xAB, which is 171, reaches the
    // line.
    EXPECT_EQ(transact(device, send_block(1, 0, 0x1AB, 0x0C)), -2);
    EXPECT_EQ(transact(device, send_block(7, 0, 0xFF00)), -4);  // no such frame type: nothing sent
    ASSERT_TRUE(peer.wait_for("daliFrame", 3));
    const auto sent = peer.lines_with("daliFrame");
    // Exactly three although four sends were made, which shows that frame type 7 sent nothing to
    // the peer.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], R"({"data":{"daliData":[255,144],"line":0,"mode":{"priority":4,"sendTwice":false,"waitForAnswer":true},"numberOfBits":16},"type":"daliFrame"})");
    EXPECT_EQ(sent[1], R"({"data":{"daliData":[255,0],"line":0,"mode":{"priority":4,"sendTwice":false,"waitForAnswer":false},"numberOfBits":16},"type":"daliFrame"})");
    EXPECT_EQ(sent[2], R"({"data":{"daliData":[171],"line":2,"mode":{"priority":4,"sendTwice":false,"waitForAnswer":false},"numberOfBits":8},"type":"daliFrame"})");
    EXPECT_EQ(device.ClosePort(client), 1);
    EXPECT_EQ(device.status(), ws_status::terminating);
}

TEST_F(WsDevice, PreFramesGoFirstWithThePriorityOnTheFirstOnly)
{
    ws_test::peer peer({});
    dali_display_device device(address_of(peer), test_options());
    ASSERT_EQ(open(device, display_port), client);
    // DTR0, store the actual level (twice), the device type, then the command
    // sent twice: command 237 answers for device type 6, with the low byte.
    EXPECT_EQ(transact(device, send_block(2, 0x0F03, 0x05EC, 0, 6, 0x11)), -2);  // 236 does not
    // 0x05ED is the address byte 5 with command 0xED, 237; the peer returns that low byte as the
    // answer.
    EXPECT_EQ(transact(device, send_block(2, 0x0F03, 0x05ED, 0, 6, 0x11)), 0xED);
    ASSERT_TRUE(peer.wait_for("daliFrame", 8));
    auto sent = peer.lines_with("daliFrame");
    ASSERT_EQ(sent.size(), 8u);
    // Each send makes four frames; the first four belong to command 236 and are dropped.
    sent.erase(sent.begin(), sent.begin() + 4);
    // 0x11 is 17, the DTR value sent with 163. This frame has priority 3 and the three after it 0.
    EXPECT_NE(sent[0].find(R"("daliData":[163,17],"line":0,"mode":{"priority":3,"sendTwice":false)"), std::string::npos);
    EXPECT_NE(sent[1].find(R"("daliData":[5,33],"line":0,"mode":{"priority":0,"sendTwice":true)"), std::string::npos);
    EXPECT_NE(sent[2].find(R"("daliData":[193,6],"line":0,"mode":{"priority":0,"sendTwice":false)"), std::string::npos);
    EXPECT_NE(sent[3].find(R"("daliData":[5,237],"line":0,"mode":{"priority":0,"sendTwice":true,"waitForAnswer":true})"),
              std::string::npos);
}

TEST_F(WsDevice, GatewayResultCodes)
{
    // A frame result of 63 must come back as -10 but an answer result of 63 as -3, so the two
    // codes have to be mapped separately.
    struct row {
        std::vector<std::string> args;
        int32_t result;
    };
    const row rows[] = {
        {{"--frame-result", "3"}, -23},
        {{"--frame-result", "63"}, -10},
        {{"--answer-result", "63"}, -3},
        {{"--answer-result", "0"}, -2},
    };
    for (const auto& r : rows) {
        ws_test::peer peer(r.args);
        dali_display_device device(address_of(peer), test_options());
        ASSERT_EQ(open(device, display_port), client);
        EXPECT_EQ(transact(device, send_block(2, 0, 0xFF90)), r.result) << r.args[0] << " " << r.args[1];
    }
}

TEST_F(WsDevice, SilentOrGarbledPeerTimesOutAndNothingIsSentTwice)
{
    for (const char* mode : {"silent", "malformed_only"}) {
        ws_test::peer peer({"--mode", mode});
        dali_display_device device(address_of(peer), test_options());
        ASSERT_EQ(open(device, display_port), client);
        const auto start = std::chrono::steady_clock::now();
        // The result is -4 after the 400 ms limit, with the connection still open. The single
        // daliFrame below shows that a timed-out command is not repeated.
        EXPECT_EQ(transact(device, send_block(2, 0, 0xFF90)), -4) << mode;
        EXPECT_GE(std::chrono::steady_clock::now() - start, 390ms);
        EXPECT_EQ(device.status(), ws_status::opened);
        EXPECT_EQ(peer.lines_with("daliFrame").size(), 1u) << mode;
    }
    // Garbage before the real results does not stop the command.
    ws_test::peer peer({"--mode", "malformed"});
    dali_display_device device(address_of(peer), test_options());
    ASSERT_EQ(open(device, display_port), client);
    // The two commands use different low bytes, so an answer left over from the first would be
    // noticed in the second.
    EXPECT_EQ(transact(device, send_block(2, 0, 0xFF91)), 0x91);
    EXPECT_EQ(transact(device, send_block(2, 0, 0xFF92)), 0x92);
    EXPECT_EQ(peer.lines_with("daliFrame").size(), 2u);
}

TEST_F(WsDevice, DeeplyNestedMessagesAreDroppedAndTheConnectionGoesOn)
{
    // This object is balanced and valid JSON, so it cannot be refused as malformed text; the 1000
    // brackets, in contrast, are not closed.
    std::string deep_object;
    for (int i = 0; i < 800; ++i) deep_object += R"({"type":)";
    deep_object += "1" + std::string(800, '}');
    ws_test::peer peer({"--info", std::string(1000, '['), "--info", deep_object});
    dali_display_device device(address_of(peer), test_options());
    ASSERT_EQ(open(device, display_port), client);
    // QUERY STATUS to broadcast: the peer answers with the frame's low byte.
    EXPECT_EQ(transact(device, send_block(2, 0, 0xFF90)), 0x90);
    EXPECT_EQ(transact(device, send_block(2, 0, 0xFF91)), 0x91);
    EXPECT_EQ(device.status(), ws_status::opened);
    EXPECT_EQ(peer.lines_with("daliFrame").size(), 2u);

    // The parser is also called directly: its message must name the nesting and not the missing
    // closing brackets.
    std::string errors;
    EXPECT_FALSE(parse_json(std::string(1000, '['), errors));
    EXPECT_NE(errors.find("nested deeper"), std::string::npos) << errors;
}

TEST_F(WsDevice, PeerClosingMidRequestEndsItAndTheDeviceReconnectsWithGrowingPauses)
{
    // Declared before the device, whose callback writes to it until the device is gone.
    pause_log log;
    auto peer = std::make_unique<ws_test::peer>(std::vector<std::string>{"--mode", "close_on_frame"});
    dali_display_device device(address_of(*peer), test_options(nullptr, &log));
    ASSERT_EQ(open(device, display_port), client);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transact(device, send_block(2, 0, 0xFF90)), -4);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 390ms);  // no wait for a result that cannot come
    // The device reconnects after the first pause.
    ASSERT_TRUE(peer->wait_for("CONNECT", 2));
    // With the gateway gone, failed attempts follow each other with growing pauses.
    peer->stop();
    // One pause comes from the first reconnect; the others belong to the failures after stop(),
    // for instance 1, 1, 2, 3.
    ASSERT_TRUE(eventually([&] { return device.status() == ws_status::reconnecting && log.copy().size() >= 4; }));
    EXPECT_EQ(device.ClosePort(client), 1);
    const std::vector<int> pauses = log.copy();
    ASSERT_GE(pauses.size(), 4u);
    EXPECT_EQ(pauses[0], 1);
    // The count may start over at 1 after the successful reconnect, so these are not compared with
    // each other.
    for (size_t i = 1; i < 4; ++i) EXPECT_GE(pauses[i], 1);
    // The newest two stem from an unbroken run of failures and must differ by exactly one.
    EXPECT_EQ(pauses[pauses.size() - 1], pauses[pauses.size() - 2] + 1);

    // Doubles from 1 s to 32 s; the seventh attempt would reach 64 s and is held at 60 s.
    const int expected_seconds[] = {1, 2, 4, 8, 16, 32, 60, 60};
    for (int attempt = 1; attempt <= 8; ++attempt)
        EXPECT_EQ(default_ws_reconnect_pause(attempt), std::chrono::seconds(expected_seconds[attempt - 1]));
}

TEST_F(WsDevice, OpenFailuresAndAttachingClients)
{
    dali_display_device outside("127.0.0.1:1/", test_options());
    // The first three are refused before any connection: a port outside the range gives -1, an
    // unusable address -12. Failures while connecting give -4 further down.
    EXPECT_EQ(open(outside, 0x3001000), -1);
    dali_display_device empty("", test_options());
    EXPECT_EQ(open(empty, display_port), -12);
    dali_display_device injected("127.0.0.1/\r\nX-Evil: 1", test_options());
    EXPECT_EQ(open(injected, display_port), -12);
    {
        // A closed port on loopback: the first attempt fails, no retry.
        ws_test::peer gone({});
        const std::string address = address_of(gone);
        // Starting and stopping a peer yields a port on which nothing listens any more.
        gone.stop();
        dali_display_device unreachable(address, test_options());
        EXPECT_EQ(open(unreachable, display_port), -4);
        EXPECT_EQ(unreachable.status(), ws_status::error_connecting);
    }
    ws_test::peer refusing({"--mode", "refuse"});
    dali_display_device refused(address_of(refusing), test_options());
    EXPECT_EQ(open(refused, display_port), -4);

    // The factory takes the address from the open request.
    ws_test::peer peer({});
    protocol::open_request request{};
    request.port = display_port;
    request.type = 18;
    const std::string address = address_of(peer);
    // The address is copied without a NUL; the zeroed request supplies it.
    std::memcpy(request.parameters, address.data(), address.size());
    register_websocket_transports();
    const char* thread_name = nullptr;
    auto device = create_interface_device(request, &thread_name);
    // Undoes the registration so that it does not carry over into other tests; the device already
    // exists and does not need it.
    clear_interface_kinds();
    ASSERT_TRUE(dynamic_cast<dali_display_device*>(device.get()));
    EXPECT_STREQ(thread_name, "WS device");
    int32_t type = 0;
    uint32_t port = display_port;
    ASSERT_EQ(device->OpenPort(client, &port, &type), client);
    EXPECT_EQ(type, 18);
    // The second client gets its own variables and attaches: the peer sees one CONNECT for both.
    uint32_t other_port = display_port;
    int32_t other_type = 18;
    EXPECT_EQ(device->OpenPort(client + 1, &other_port, &other_type), client + 1);
    ASSERT_TRUE(peer.wait_for("CONNECT"));
    EXPECT_EQ(peer.lines_with("CONNECT").size(), 1u);
    // 0 while another client remains, 1 for the last one.
    EXPECT_EQ(device->ClosePort(client + 1), 0);
    EXPECT_EQ(device->ClosePort(client), 1);
}

// Splices the three arguments into an otherwise fixed info message. The texts "art", "pro" and
// "p1" determine the lengths that the feature checks add up.
std::string info_message(uint64_t gtin, const std::string& version, uint64_t serial)
{
    return R"({"type":"info","data":{"name":"display","version":")" + version + R"(","tier":"pro",)"
           R"("device":{"serial":)" + std::to_string(serial) + R"(,"gtin":)" + std::to_string(gtin) +
           R"(,"articleNumber":1234,"articleInfo":"art","productionYear":2024,"productionWeek":7,"pcb":"p1"},)"
           R"("descriptor":{"lines":2,"bufferSize":16,"tickResolution":100}}})";
}

TEST_F(WsDevice, GatewayIdentityAndAuthentication)
{
    {
        // Before any "info": flags 0 and the numbers with every bit set.
        dali_display_device device("x", test_options());
        ipc_message block;
        block.put<int32_t>(12, 2);
        EXPECT_EQ(device.GetDeviceFeatures(client, block, 0), 1);
        EXPECT_EQ(block.bytes[16], 0);
        block.put<int32_t>(12, 5);
        // 8+8+4+1+4+4+1: the two empty texts still write their NUL.
        EXPECT_EQ(device.GetDeviceFeatures(client, block, 0), 30);
        for (int i = 16; i < 16 + 16; ++i) EXPECT_EQ(block.bytes[i], 0xFF);
        block.put<int32_t>(12, 9);
        EXPECT_EQ(device.GetDeviceFeatures(client, block, 0), 0);
    }
    struct row {
        const char* name;
        uint64_t gtin;
        std::string version;
        bool bad_digest;
        bool authenticated;
        bool rejected;
    };
    // The third row has a wrong digest and is still not rejected, as no digest is asked for. The
    // fourth has a right one and is rejected, as GTIN 99 is not among the accepted ones.
    const row rows[] = {
        {"digest right", test_gtin, "1.14.0/r", false, true, false},
        {"digest wrong", test_gtin, "v1.14.2/r", true, false, true},
        {"old firmware asks nothing", test_gtin, "1.13.0/r", true, false, false},
        {"product not accepted", 99, "1.14.0/r", false, false, true},
    };
    for (const auto& r : rows) {
        forced_closes closes;
        std::vector<std::string> args = {"--info", info_message(r.gtin, r.version, test_serial), "--auth-constant",
                                         constant_hex(), "--serial", std::to_string(test_serial)};
        if (r.bad_digest) args.push_back("--bad-digest");
        ws_test::peer peer(args);
        dali_display_device device(address_of(peer), test_options(&closes));
        ASSERT_EQ(open(device, display_port), client) << r.name;
        ASSERT_TRUE(peer.wait_for("filtering")) << r.name;
        ASSERT_TRUE(eventually([&] { return device.info_flags() == 3; })) << r.name;
        EXPECT_EQ(device.identity().authenticated, r.authenticated) << r.name;
        ASSERT_TRUE(eventually([&] { return device.rejected() == r.rejected; })) << r.name;
        // The device marks itself rejected before it asks for the close.
        ASSERT_TRUE(eventually([&] { return closes.count() == (r.rejected ? 1u : 0u); })) << r.name;
        if (r.rejected) {
            EXPECT_EQ(closes.ports[0], display_port);
            // A rejected device turns the send down itself: -4, and the peer gets no frame.
            EXPECT_EQ(transact(device, send_block(2, 0, 0xFF90)), -4) << r.name;
            EXPECT_EQ(peer.lines_with("daliFrame").size(), 0u) << r.name;
        }
        ipc_message block;
        block.put<int32_t>(12, 5);
        const int32_t n = device.GetDeviceFeatures(client, block, 0);
        // "art" and "p1" count 4 and 3 with their NULs, which makes 35 bytes in total.
        EXPECT_EQ(n, 8 + 8 + 4 + 4 + 4 + 4 + 3) << r.name;
        EXPECT_EQ(block.bytes[16], 0x01);
        EXPECT_EQ(block.bytes[23], 0x08);
        block.put<int32_t>(12, 4);
        // "1.14.0/r" has 8 characters, so 8 + 1 plus 4 for "pro" with its NUL makes 13.
        EXPECT_EQ(device.GetDeviceFeatures(client, block, 0), int32_t(r.version.size() + 1 + 4)) << r.name;
        block.put<int32_t>(12, 6);
        EXPECT_EQ(device.GetDeviceFeatures(client, block, 0), 8);
        // The info message's 2 lines, buffer size 16 and tick resolution 100 turn up at positions
        // 0, 1 and 5.
        const uint8_t descriptor[8] = {2, 16, 0, 0, 0, 100, 1, 0};
        EXPECT_EQ(0, std::memcmp(block.data() + 16, descriptor, 8)) << r.name;
        block.put<int32_t>(12, 7);
        EXPECT_EQ(device.GetDeviceFeatures(client, block, 0), 3);
        EXPECT_EQ(block.bytes[18], r.authenticated ? 1 : 0);
    }
}

TEST_F(WsDevice, UnansweredChallengeClosesThePort)
{
    forced_closes closes;
    // A silent peer leaves the challenge unanswered.
    ws_test::peer peer({"--info", info_message(test_gtin, "1.14.0/r", test_serial), "--mode", "silent"});
    auto options = test_options(&closes);
    options.auth_answer_timeout = 50ms;
    dali_display_device device(address_of(peer), options);
    ASSERT_EQ(open(device, display_port), client);
    ASSERT_TRUE(peer.wait_for("authenticate"));
    ASSERT_TRUE(eventually([&] { return device.info_flags() == 1; }));
    // Passes the 50 ms limit. The test has no device thread, so it calls on_thread_tick itself to
    // have the limit checked.
    std::this_thread::sleep_for(60ms);
    device.on_thread_tick();
    EXPECT_TRUE(device.rejected());
    EXPECT_EQ(closes.count(), 1u);
}

// Runs twice with the same rejection: a session left open must have its forced close delivered,
// while one closed during the delay must not, since the message could hit a later session on the
// same port.
TEST_F(WsDevice, ARefusedSessionsForcedCloseEndsWithItsSession)
{
    // The real forced close, through the port's device channel.
    ipc::ipc_channel owner;
    // The test takes the owner's end of the port's channel, so the message the device sends
    // arrives here.
    ASSERT_EQ(owner.open(true, uint32_t(protocol::ipc_block_size),
                         ipc::channel_base_name(protocol::device_channel_prefix, display_port)),
              ipc::open_ok);
    ipc_message m;
    for (bool close_in_time : {false, true}) {
        SCOPED_TRACE(close_in_time ? "closed by its last client in time" : "left open");
        ws_test::peer peer({});
        auto options = test_options();
        // Without a callback the device uses its own forced close.
        options.forced_close = nullptr;
        // Long enough for ClosePort to come between the rejection and the message.
        options.forced_close_delay = 1500ms;
        options.info_timeout = 20ms;
        dali_display_device device(address_of(peer), options);
        ASSERT_EQ(open(device, display_port), client);
        // The peer sends no info, so the ticks reject the device once 20 ms have passed.
        ASSERT_TRUE(eventually([&] {
            device.on_thread_tick();
            return device.rejected();
        }));
        if (close_in_time) {
            EXPECT_EQ(device.ClosePort(client), 1);
            // 2500 ms is well beyond the 1500 ms delay, so a message still under way would have
            // arrived.
            EXPECT_FALSE(owner.receive(m, 2500)) << "the close reached the port after its session ended";
        } else {
            ASSERT_TRUE(owner.receive(m, 8000));
            EXPECT_EQ(m.command(), uint16_t(protocol::ipc_command::force_close_port));
            owner.transact(m, 1000);
            device.ClosePort(client);
        }
    }
}

TEST_F(WsDevice, GatewayThatNeverSaysWhoItIsIsClosed)
{
    forced_closes closes;
    ws_test::peer peer({});
    auto options = test_options(&closes);
    options.info_timeout = 50ms;
    dali_display_device device(address_of(peer), options);
    ASSERT_EQ(open(device, display_port), client);
    // The first tick falls inside the 50 ms limit and the second after it: the device must not be
    // rejected before the limit is reached.
    device.on_thread_tick();
    EXPECT_FALSE(device.rejected());
    std::this_thread::sleep_for(60ms);
    device.on_thread_tick();
    EXPECT_TRUE(device.rejected());
    EXPECT_EQ(closes.count(), 1u);
    EXPECT_EQ(transact(device, send_block(2, 0, 0xFF90)), -4);
}

TEST_F(WsDevice, LineFramesAndBusStatusReachTheClientWindows)
{
    register_messages();
    // Two line frames and two bus states, of which the unknown status 2 must produce no message.
    ws_test::peer peer({"--info", R"({"type":"daliPelnaro","data":{"line":2,"framingError":false,"bits":16,"data":[255,144]}})",
                        "--info", R"({"type":"daliStatus","data":{"line":1,"status":1}})",
                        "--info", R"({"type":"daliStatus","data":{"line":1,"status":2}})",
                        "--info", R"({"type":"daliPelnaro","data":{"line":0,"bits":20,"data":[1]}})"});
    std::vector<std::pair<platform::WPARAM, platform::LPARAM>> seen;
    const platform::UINT data_message = state().dali_data_message;
    const platform::HWND window = platform::CreateWindow(
        [&](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
            if (msg == data_message) seen.emplace_back(w, l);
            return 0;
        });
    dali_display_device device(address_of(peer), test_options());
    // Registered before the open, as the peer's messages can arrive as soon as the connection
    // stands.
    device.register_client(client, window);
    ASSERT_EQ(open(device, display_port), client);
    ASSERT_TRUE(eventually([&] {
        platform::MSG msg;
        while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
        return seen.size() >= 3;
    }));
    ASSERT_EQ(seen.size(), 3u);  // the unknown status is dropped
    // The line is in the upper half of WPARAM; the data bytes 255 and 144 form 0xFF90.
    EXPECT_EQ(seen[0].first, platform::WPARAM((2 << 16) | 2));
    EXPECT_EQ(int32_t(seen[0].second), 0xFF90);
    EXPECT_EQ(seen[1].first, platform::WPARAM((1 << 16) | 1));
    EXPECT_EQ(int32_t(seen[1].second), -5);
    EXPECT_EQ(seen[2].first, platform::WPARAM(1));
    // 20 bits were announced with a single data byte; the client gets the code -3 instead of data.
    EXPECT_EQ(int32_t(seen[2].second), -3);
    // The device is closed before the window that receives its messages goes away.
    device.ClosePort(client);
    platform::DestroyWindow(window);
}

class WsCloudDevice : public WsDevice {
protected:
    void SetUp() override
    {
        WsDevice::SetUp();
        ca_ = ws_test::make_ca(dir_);
        ws_test::make_server_cert(dir_, "good", "IP:127.0.0.1");
    }
    cloud_endpoint_settings endpoint(const ws_test::peer& peer) const
    {
        // The certificate "good" is issued for this IP address, and ca_ takes the place of the
        // system's roots.
        return {"127.0.0.1", uint16_t(peer.port()), ca_};
    }
    std::vector<std::string> tls(const std::string& name) const
    {
        return {"--cert", (dir_ / (name + ".pem")).string(), "--key", (dir_ / (name + ".key")).string()};
    }
    static std::vector<uint8_t> payload(const std::string& id, const std::string& token)
    {
        std::vector<uint8_t> p(id.begin(), id.end());
        p.push_back(0);
        p.insert(p.end(), token.begin(), token.end());
        p.push_back(0);
        return p;
    }
    std::string ca_;
};

TEST_F(WsCloudDevice, OpensOverVerifiedTlsWithBearerTokenAndEncodedId)
{
    const std::filesystem::path log_file = dir_ / "server.log";
    // Added before the device is built, so that the constructor's lines are covered too, and at
    // the highest verbosity, so that a token logged at a detailed level would show.
    ASSERT_TRUE(logging::add_log_file(log_file, false, logging::verbosity_max));
    ws_test::peer peer(tls("good"));
    const auto p = payload("dev 1/../x", "secret-token-123");
    auto options = test_options();
    dali2_iot_cloud_device device(p.data(), p.size(), endpoint(peer), options);
    uint32_t port = cloud_port;
    int32_t type = 0;
    ASSERT_EQ(device.OpenPort(client, &port, &type), client);
    EXPECT_EQ(type, 21);
    EXPECT_EQ(device.device_id(), int32_t(cloud_port));
    ASSERT_TRUE(peer.wait_for(R"({"type": "info"})"));
    const auto connects = peer.lines_with("CONNECT");
    ASSERT_EQ(connects.size(), 1u);
    // The space becomes "%20" and both slashes "%2F", so the id stays a single path segment and
    // the ".." inside it is no path step.
    EXPECT_EQ(connects[0], "CONNECT /websockets/device/dev%201%2F..%2Fx Bearer secret-token-123");
    EXPECT_EQ(transact(device, send_block(2, 0, 0xFF90)), 0x90);

    ipc_message block;
    block.put<int32_t>(12, 1);
    EXPECT_EQ(device.GetDeviceFeatures(client, block, 0), 11);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 16), "dev 1/../x");
    EXPECT_EQ(device.ClosePort(client), 1);

    // The file is flushed and released before it is read back. The check for OpenPort supports the
    // two after it, which would also hold for an empty log.
    logging::flush();
    logging::remove_log_files();
    std::ifstream in(log_file);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("dali2_iot_cloud_device: OpenPort"), std::string::npos);  // the file was written
    EXPECT_EQ(log.find("secret-token-123"), std::string::npos);
    EXPECT_EQ(log.find("Authorization"), std::string::npos);
}

TEST_F(WsCloudDevice, RefusesPeersWithoutTheRightCertificate)
{
    // The first certificate names another host; the second has the right address, so it has to
    // fail on trust alone.
    ws_test::make_server_cert(dir_, "wrong-host", "DNS:wrong.example");
    ws_test::make_server_cert(dir_, "self", "IP:127.0.0.1", true);
    for (const char* name : {"wrong-host", "self"}) {
        ws_test::peer peer(tls(name));
        const auto p = payload("dev1", "token");
        dali2_iot_cloud_device device(p.data(), p.size(), endpoint(peer), test_options());
        EXPECT_EQ(open(device, cloud_port), -4) << name;
        EXPECT_EQ(device.status(), ws_status::error_connecting) << name;
        // No CONNECT line means that the attempt ended before the request, so the bearer token did
        // not reach the peer.
        EXPECT_TRUE(peer.lines_with("CONNECT").empty()) << name;
    }
}

TEST_F(WsCloudDevice, PayloadAndAddressChecks)
{
    ws_test::peer peer(tls("good"));
    struct row {
        std::vector<uint8_t> payload;
        uint32_t port;
        int32_t result;
    };
    std::vector<uint8_t> no_nul(protocol::ipc_block_size - 28, 'a');
    // The first row fails on the port, before the payload is looked at; the others are refused by
    // connection_target, which gives -12.
    const row rows[] = {
        {payload("dev1", "token"), 0x4001000, -1},
        {payload("", "token"), cloud_port, -12},
        {payload("dev1", "tok\r\nX-Evil: 1"), cloud_port, -12},
        {no_nul, cloud_port, -12},  // an id of 4068 characters is no id
    };
    for (const auto& r : rows) {
        dali2_iot_cloud_device device(r.payload.data(), r.payload.size(), endpoint(peer), test_options());
        EXPECT_EQ(open(device, r.port), r.result);
    }
    // Without a NUL the id takes the whole payload and the token stays empty; the constructor
    // keeps it, and OpenPort does the refusing.
    dali2_iot_cloud_device whole(no_nul.data(), no_nul.size(), endpoint(peer), test_options());
    EXPECT_EQ(whole.cloud_device_id().size(), no_nul.size());
    EXPECT_TRUE(peer.lines_with("CONNECT").empty());
    // No host configured: nothing to connect to.
    const auto p = payload("dev1", "token");
    dali2_iot_cloud_device unset(p.data(), p.size(), cloud_endpoint_settings{"", 8443, ""}, test_options());
    EXPECT_EQ(open(unset, cloud_port), -12);
}

}  // namespace
}  // namespace server
