/*
 * Runs PhoenixTCP against fake_plc, an HTTP peer that holds variables and records the requested
 * paths. Opening the device enters configuration mode; each frame is then written to the out-array
 * and its answer polled from the in-array. The Plc fixture opens the device for client 42, so its
 * first recorded path is the enable request. The tests swap the peer's program or set its fault
 * switches, send through transact, and compare both the result and the recorded traffic. Further
 * tests cover refused names, failed opens and the parsing of request parameters.
 */
#include "server/transports/network/phoenix_tcp.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/transports/network/network_transports.h"
#include "server/transports/network/tests/fake_plc.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using protocol::send_request;
using test_peer::fake_plc;

const std::string prefix = "DALI1.Main";
const std::string enable_path = "/cgi-bin/writeVal.exe?DALI1.Main.xEnableConfigurationMode+1";
const std::string read_in_path = "/cgi-bin/readVal.exe?DALI1.Main.arrConfigurationInData";
const std::string write_out_prefix = "/cgi-bin/writeVal.exe?DALI1.Main.arrConfigurationOutData+";

// Builds the request as a client would send it. The dtr value 0x2A is picked to be recognisable in
// preset frames, and result and pending start at -1, so a result the device never wrote differs
// from the codes and values expected here.
ipc_message send_block(uint16_t frame_type, uint32_t data, uint16_t flags = 0)
{
    send_request r{};
    r.header.length = protocol::send_request_length;
    r.client_handle = 5;
    r.frame_type = frame_type;
    r.flags = flags;
    r.data = data;
    r.dtr = 0x2A;
    r.device_type = 8;
    r.result = -1;
    r.pending = -1;
    ipc_message m;
    m.put(r);
    return m;
}

// Performs one complete send. begin_send has to come before SendBusData so that the wait belongs
// to this frame, and the result at offset 19 is copied out before end_send finishes the send. An
// unanswered wait gives nullopt, which keeps it apart from a failure the device reports itself,
// such as -4.
std::optional<int32_t> transact(TemplateDevice& device, const ipc_message& request)
{
    device.begin_send();
    device.SendBusData(request);
    const bool answered = device.wait_answer(100);
    const int32_t result = device.reply_block().get<int32_t>(19);
    device.end_send();
    if (!answered) return std::nullopt;
    return result;
}

// Splits an array value lowest byte first, so index 0 is the array's first byte: 0x0980 gives
// 0x80, 9 and six zeros.
std::array<uint8_t, 8> bytes_of(uint64_t v)
{
    std::array<uint8_t, 8> b;
    for (int k = 0; k < 8; ++k) b[k] = uint8_t(v >> (8 * k));
    return b;
}

std::vector<std::string> out_paths(const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    // rfind with position 0 matches only at the start of the path, which makes it a prefix test.
    for (const auto& p : paths)
        if (p.rfind(write_out_prefix, 0) == 0) out.push_back(p);
    return out;
}

struct Plc : ::testing::Test {
    // The peer is declared before the device because the device takes its port number, and it is
    // destroyed after the device for the same reason of order.
    fake_plc peer{prefix};
    PhoenixTCP device{"127.0.0.1", "DALI1", "Main", peer.port()};
    void SetUp() override
    {
        // The last digit makes the port id differ from the base value 0x1000000, so the device_id
        // check shows that the whole id is kept.
        uint32_t port = 0x1000003;
        int32_t type = 1;
        ASSERT_EQ(device.OpenPort(42, &port, &type), 42);
        // The opening client passes 1 and gets the interface type 15 back in the same variable.
        EXPECT_EQ(type, 15);
        EXPECT_TRUE(device.configuration_mode());
    }
};

TEST_F(Plc, OpenEntersConfigurationModeWithAByteExactRequest)
{
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "GET " + enable_path +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\nUser-Agent: Braxmoor\r\n\r\n");
    EXPECT_EQ(device.device_id(), 0x1000003);

    // A second client joins; its port id is left as it gave it.
    uint32_t port = 0x1000003;
    int32_t type = 0;
    EXPECT_EQ(device.OpenPort(43, &port, &type), 43);
    EXPECT_EQ(port, 0x1000003u);
    // Only the client that opened the device had its type rewritten; a joining client's 0 stays 0,
    // and no second connection is made.
    EXPECT_EQ(type, 0);
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(device.ClosePort(43), 0);
    EXPECT_EQ(device.ClosePort(42), 1);
}

TEST_F(Plc, FrameTravelsThroughTheArraysAndReturnsTheAnswer)
{
    peer.set_variable(".arrConfigurationInData", 0);  // no completion counter yet
    // The program echoes the frame's low data byte plus one: 0x90 sent comes back as 0x91, which
    // proves that the answer belongs to this frame.
    peer.set_program([](const uint8_t* out) { return std::pair<uint8_t, uint8_t>(1, uint8_t(out[5] + 1)); });
    peer.busy_reads = 2;
    EXPECT_EQ(transact(device, send_block(2, 0xFF90, 0x0003)), std::optional<int32_t>(0x91));
    const auto paths = peer.paths();
    ASSERT_GE(paths.size(), 4u);
    EXPECT_EQ(paths[1], read_in_path);  // counter 0: the in-array is read first
    ASSERT_EQ(out_paths(paths).size(), 1u);
    const auto out = bytes_of(peer.out_writes()[0]);
    // Data 0xFF90 lands in bytes 4 and 5, the flags 0x0003 in byte 6, and the counter bytes 2 and
    // 3 are still 0.
    EXPECT_EQ(out, (std::array<uint8_t, 8>{0x80, 9, 0, 0, 0xFF, 0x90, 0x03, 0}));
    // The enable request, the counter read and the write are the first three paths. Two busy reads
    // and the completing one make at least three more.
    EXPECT_GE(paths.size() - 3, 3u);  // polled through the busy reads

    // The next frame: toggle flips, counter copied, 24-bit and twice flags.
    peer.set_program([](const uint8_t*) { return std::pair<uint8_t, uint8_t>(0, 0); });
    // Data 0x123456 is spread out: the top byte 0x12 goes to byte 7, while 0x34 and 0x56 use the
    // places of a 16-bit frame, bytes 4 and 5.
    EXPECT_EQ(transact(device, send_block(3, 0x123456, 0x0100)), std::optional<int32_t>(-2));
    const auto in = bytes_of(peer.variable(".arrConfigurationInData"));
    const auto out2 = bytes_of(peer.out_writes()[1]);
    EXPECT_EQ(out2[0], 0x00);
    EXPECT_EQ(out2[6], 0x80 | 0x20);
    EXPECT_EQ(out2[7], 0x12);
    EXPECT_EQ(out2[4], 0x34);
    EXPECT_EQ(out2[5], 0x56);
    // The frame carries the counter from before it was processed; completing it moved the
    // in-array's counter on, so the two must differ.
    EXPECT_NE(out2[2] | out2[3] << 8, in[2] | in[3] << 8);
}

TEST_F(Plc, AnswerKindsOfTheInArray)
{
    // All kinds come with the value 0x42. Kinds 0 and 2 must ignore it and give -2 and -3; kinds 1
    // and 3 must return it.
    const std::pair<uint8_t, int32_t> cases[] = {{0, -2}, {2, -3}, {1, 0x42}, {3, 0x42}};
    for (const auto& [kind, result] : cases) {
        // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
        const uint8_t k = kind;
        peer.set_program([k](const uint8_t*) { return std::pair<uint8_t, uint8_t>(k, 0x42); });
        EXPECT_EQ(transact(device, send_block(2, 0x0190)), std::optional<int32_t>(result)) << int(kind);
    }
}

TEST_F(Plc, PresetsGoFirstAndTheCommandFollowsWithPriorityZero)
{
    // Flag 0x0200 asks for a preset before the command, and the low bits 0x04 are the priority.
    // The preset frame takes that priority and carries the request's dtr byte 0x2A; the command
    // then goes out with 0.
    EXPECT_EQ(transact(device, send_block(2, 0x0390, 0x0204)), std::optional<int32_t>(-2));
    const auto writes = peer.out_writes();
    ASSERT_EQ(writes.size(), 2u);
    const auto dtr = bytes_of(writes[0]);
    EXPECT_EQ(dtr[4], 0xA3);
    EXPECT_EQ(dtr[5], 0x2A);
    EXPECT_EQ(dtr[6], 0x04);
    const auto command = bytes_of(writes[1]);
    EXPECT_EQ(command[4], 0x03);
    EXPECT_EQ(command[5], 0x90);
    EXPECT_EQ(command[6], 0x00);

    // A preset that gets an answer stops the send before the command.
    peer.set_program([](const uint8_t*) { return std::pair<uint8_t, uint8_t>(1, 7); });
    EXPECT_EQ(transact(device, send_block(2, 0x0390, 0x0400)), std::optional<int32_t>(7));
    // Two writes came from the first send, so a total of three means that only the preset was
    // written this time.
    EXPECT_EQ(peer.out_writes().size(), 3u);
    EXPECT_EQ(bytes_of(peer.out_writes()[2])[4], 0xC1);
}

// After a fault the stream of replies must be in step again. Were a late reply taken for the next
// request, the frame with 0x40 would return 0x31 instead of 0x41, and the shift would carry on
// through all five follow-up frames.
TEST_F(Plc, LostOrGarbledReplyCostsOneFrameOnly)
{
    peer.set_program([](const uint8_t* out) { return std::pair<uint8_t, uint8_t>(1, uint8_t(out[5] + 1)); });
    ASSERT_EQ(transact(device, send_block(2, 0xFF10)), std::optional<int32_t>(0x11));
    for (int fault = 0; fault < 2; ++fault) {
        SCOPED_TRACE(fault == 0 ? "lost reply" : "garbled reply");
        if (fault == 0) peer.lose_replies = 1;  // the out-array write is never answered
        else peer.garble_next_reply = true;
        // The frame itself is given up with -4 and not repeated as a success.
        EXPECT_EQ(transact(device, send_block(2, 0xFF20)), std::optional<int32_t>(-4));
        for (uint8_t data = 0x30; data < 0x80; data += 0x10)
            EXPECT_EQ(transact(device, send_block(2, 0xFF00u | data)), std::optional<int32_t>(data + 1)) << int(data);
    }
}

TEST_F(Plc, UnprocessedFrameIsAFailureNotAnAnswer)
{
    peer.never_complete = true;
    EXPECT_EQ(transact(device, send_block(2, 0xFF90)), std::optional<int32_t>(-4));
    const auto paths = peer.paths();
    size_t polls = 0;
    bool written = false;
    for (const auto& p : paths) {
        written = written || p.rfind(write_out_prefix, 0) == 0;
        // Reads before the write only fetch the counter, so polls are counted from the first
        // out-array write onwards. A frame that is never completed is polled 20 times and then
        // fails.
        polls += written && p == read_in_path;
    }
    EXPECT_EQ(polls, 20u);
    EXPECT_EQ(paths.back(), enable_path);  // configuration mode is entered again
}

TEST_F(Plc, BackwardFrameIsRefusedWithoutTraffic)
{
    const size_t before = peer.paths().size();
    // Frame type 1 is turned down before anything is sent, so the number of recorded paths stays
    // the same.
    EXPECT_EQ(transact(device, send_block(1, 0x12)), std::optional<int32_t>(-4));
    EXPECT_EQ(peer.paths().size(), before);
}

TEST_F(Plc, HeartbeatKeepsTheModeAndARefusedOneEntersItAgain)
{
    device.set_heartbeat_period(20ms);
    // The sleep is longer than the period, so the next tick finds a heartbeat due.
    std::this_thread::sleep_for(30ms);
    device.on_thread_tick();
    EXPECT_TRUE(device.configuration_mode());
    EXPECT_EQ(peer.paths().back(), "/cgi-bin/writeVal.exe?DALI1.Main.xConfigurationHeartBeat+1");

    peer.heartbeat_refused = true;
    std::this_thread::sleep_for(30ms);
    device.on_thread_tick();
    EXPECT_FALSE(device.configuration_mode());
    // The refused heartbeat only drops the mode; entering it again is left to the following tick,
    // which needs no further waiting.
    device.on_thread_tick();
    EXPECT_EQ(peer.paths().back(), enable_path);
    EXPECT_TRUE(device.configuration_mode());
}

TEST_F(Plc, PeerClosingInTheMiddleOfARequestFailsTheFrame)
{
    peer.close_on_request = true;
    const auto start = std::chrono::steady_clock::now();
    const auto result = transact(device, send_block(2, 0xFF90));
    EXPECT_EQ(result, std::optional<int32_t>(-4));
    // The bound shows that the close itself ends the frame, without a long timeout running out
    // first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    // The switch has to be off before the device reconnects, or the requests on the new connection
    // would be cut off as well.
    peer.close_on_request = false;
    const auto bound = std::chrono::steady_clock::now() + 3s;
    while (!device.http().connected() && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(device.http().connected());
    peer.set_program([](const uint8_t*) { return std::pair<uint8_t, uint8_t>(1, 0x33); });
    EXPECT_EQ(transact(device, send_block(2, 0xFF90)), std::optional<int32_t>(0x33));
}

TEST_F(Plc, SplitRepliesAreStillRead)
{
    peer.split_replies = true;
    peer.set_program([](const uint8_t*) { return std::pair<uint8_t, uint8_t>(1, 0x21); });
    EXPECT_EQ(transact(device, send_block(2, 0xFF90)), std::optional<int32_t>(0x21));
}

TEST_F(Plc, FeaturesListHostTaskAndFunction)
{
    ipc_message block;
    block.put<int32_t>(12, 1);
    block.bytes[4000] = 0xEE;
    // Each of the three texts is followed by a zero byte: 9 + 5 + 4 + 3 = 21.
    ASSERT_EQ(device.GetDeviceFeatures(42, block, 0), int32_t(std::strlen("127.0.0.1DALI1Main") + 3));
    EXPECT_EQ(std::memcmp(block.data() + 16, "127.0.0.1\0DALI1\0Main\0", 21), 0);
    // The marker planted at byte 4000 must be gone, so the reply area is cleared far beyond the 21
    // bytes in use.
    EXPECT_EQ(block.bytes[4000], 0);
    block.put<int32_t>(12, 3);
    EXPECT_EQ(device.GetDeviceFeatures(42, block, 0), 0);
}

// Task and function names become part of the request path. A space, line break, question mark,
// slash or percent sign would change that request, so OpenPort answers -1 before it connects; an
// empty name is refused too.
TEST(PlcNames, NamesThatAreNoIdentifiersAreRefusedBeforeAnyTraffic)
{
    fake_plc peer{prefix};
    const std::pair<std::string, std::string> names[] = {
        {"DALI1\r\nX-Injected: 1", "Main"}, {"DALI1", "Main?x=1"}, {"DALI1", "../Main"},
        {"DALI 1", "Main"},                 {"", "Main"},          {"DALI1", "Ma%0Ain"},
    };
    for (const auto& [task, function] : names) {
        PhoenixTCP device("127.0.0.1", task, function, peer.port());
        uint32_t port = 0x1000000;
        int32_t type = 1;
        EXPECT_EQ(device.OpenPort(1, &port, &type), -1) << task << "." << function;
    }
    EXPECT_EQ(peer.connections(), 0);
    // Letters, digits and the marks _ - . ~ pass unchanged; other bytes here, the slash included,
    // become a percent sign with two uppercase hex digits.
    EXPECT_EQ(percent_encode("a b\r\n?/_-.~9"), "a%20b%0D%0A%3F%2F_-.~9");
}

TEST(PlcOpen, FailuresOfTheOpen)
{
    fake_plc peer{prefix};
    peer.enable_refused = true;
    PhoenixTCP refused_mode("127.0.0.1", "DALI1", "Main", peer.port());
    uint32_t port = 0x1000000;
    int32_t type = 1;
    // The peer is reachable but refuses configuration mode. The open fails with -2, like an
    // unreachable peer, and must not leave the reader running.
    EXPECT_EQ(refused_mode.OpenPort(1, &port, &type), -2);
    EXPECT_FALSE(refused_mode.http().reader_running());

    PhoenixTCP unreachable("127.0.0.1", "DALI1", "Main", test_peer::unused_port());
    EXPECT_EQ(unreachable.OpenPort(1, &port, &type), -2);
    PhoenixTCP bad_host("host name", "DALI1", "Main", peer.port());
    EXPECT_EQ(bad_host.OpenPort(1, &port, &type), -1);
    port = 0x1001000;
    // This device gave -2 for a valid port id. Getting -1 now shows that the id 0x1001000 is
    // rejected before a connection is tried.
    EXPECT_EQ(unreachable.OpenPort(1, &port, &type), -1);
}

TEST(PlcOpen, ParametersOfTheOpenRequest)
{
    protocol::open_request request{};
    const char texts[] = "10.1.2.3\0TaskA\0FB_1";
    std::memcpy(request.parameters, texts, sizeof texts);
    auto p = read_plc_parameters(request);
    EXPECT_EQ(p.host, "10.1.2.3");
    EXPECT_EQ(p.task_name, "TaskA");
    EXPECT_EQ(p.function_name, "FB_1");

    // A text that runs past the parameter bytes is not taken.
    std::memset(request.parameters, 'a', sizeof request.parameters);
    // The zero at index 5 ends the host after five letters. The second text then has no terminator
    // up to the end of the array, so it is read as empty.
    request.parameters[5] = 0;
    p = read_plc_parameters(request);
    EXPECT_EQ(p.host, "aaaaa");
    EXPECT_EQ(p.task_name, "");
}

}  // namespace
}  // namespace server
