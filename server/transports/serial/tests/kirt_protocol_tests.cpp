// Packets, checksums, completion of commands by the interface's reports,
// report classification and the frame packets of send requests.

#include <gtest/gtest.h>

#include "common/protocol/ipc_message.h"
#include "common/text/text.h"
#include "server/transports/serial/kirt_completion.h"
#include "server/transports/serial/kirt_device.h"
#include "server/transports/serial/kirt_packet.h"
#include "server/transports/serial/kirt_port.h"
#include "server/transports/serial/tests/scripted_interfaces.h"

namespace server {
namespace {

using bytes = std::vector<uint8_t>;
using serial_test::kirt_peer;

TEST(KirtPacket, KnownPacketsAndChecksums)
{
    struct row {
        bytes packet;
        bool valid;
    };
    const row rows[] = {
        {{0x59, 0x01, 0x00, 0x01}, true},
        {{0x59, 0x01, 0x00, 0x00}, false},           // wrong checksum
        {{0x59, 0x0C, 0x00, 0x0C}, true},
        {{0x58, 0x01, 0x00, 0x01}, false},           // no start byte
        {{0x59, 0x01, 0x02, 0x00, 0x00}, false},     // shorter than its length byte says
        {{0x59, 0x01, 0x00}, false},
        {{0x59, 0x01, 0x00, 0x01, 0xEE, 0xEE}, true},  // bytes after the checksum do not count
    };
    for (const auto& r : rows) EXPECT_EQ(kirt_packet_valid(r.packet), r.valid) << bytes_to_hex(r.packet.data(), r.packet.size());

    EXPECT_EQ(build_kirt_packet(1), (bytes{0x59, 0x01, 0x00, 0x01}));
    EXPECT_EQ(build_kirt_packet(12), (bytes{0x59, 0x0C, 0x00, 0x0C}));
    EXPECT_EQ(build_frame_packet(kirt_frame_16(0x43, 0x01A5)), (bytes{0x59, 0x34, 0x05, 0x00, 0x43, 0x01, 0xA5, 0x00, 0xD6}));
    const bytes full = build_kirt_packet(7, bytes(255, 0xAB));
    EXPECT_EQ(full.size(), 259u);
    EXPECT_TRUE(kirt_packet_valid(full));
}

TEST(KirtPacket, FrameLayoutsAndAppending)
{
    EXPECT_EQ(kirt_frame_6(8, 3, 0x1234AB).bytes, (bytes{8, 3, 0xAB, 0, 0, 0}));
    EXPECT_EQ(kirt_frame_6(17, 3, 0x1ABCD).bytes, (bytes{17, 3, 0x01, 0xAB, 0xCD, 0}));
    EXPECT_EQ(kirt_frame_6(25, 3, 0x123457).bytes, (bytes{25, 3, 0x12, 0x34, 0xAB, 0x80}));
    EXPECT_EQ(kirt_frame_6(32, 3, 0x12345678).bytes, (bytes{32, 3, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(kirt_frame_24(0x43, 0x123456).bytes, (bytes{0x43, 0x12, 0x34, 0x56}));

    // The pad of a single 16-bit frame gives way to the appended frame.
    auto p = build_frame_packet(kirt_frame_16(0x03, 0xA3FE));
    ASSERT_TRUE(append_kirt_frame(p, kirt_frame_16(0x40, 0x01A5)));
    EXPECT_EQ(p, build_kirt_packet(52, bytes{0, 0x03, 0xA3, 0xFE, 0x40, 0x01, 0xA5}));
    EXPECT_EQ(kirt_frame_count(p), 2u);
    EXPECT_EQ(kirt_frame_control(p, 1), 0x40);
    // Another type or a damaged packet stays as it is.
    const auto before = p;
    EXPECT_FALSE(append_kirt_frame(p, kirt_frame_24(0, 1)));
    p.back() ^= 1;
    EXPECT_FALSE(append_kirt_frame(p, kirt_frame_16(0, 1)));
    p.back() ^= 1;
    EXPECT_EQ(p, before);
}

TEST(KirtPacket, SendRequestsBecomeFramePackets)
{
    protocol::send_request r{};
    r.frame_type = 2;
    r.flags = 0x200 | 0x800 | 0x400;
    r.dtr = 0x10;
    r.device_type = 6;
    r.data = 0x03F0;  // a device-type 6 query (240) to address 1
    auto packets = kirt_send_packets(r, 0);
    ASSERT_TRUE(packets);
    ASSERT_EQ(packets->size(), 1u);
    const auto& p = packets->front();
    ASSERT_EQ(kirt_frame_count(p), 4u);
    EXPECT_EQ(kirt_frame_control(p, 0), 0x03);
    EXPECT_EQ(kirt_frame_control(p, 1), 0x80);
    EXPECT_EQ(kirt_frame_control(p, 2), 0x00);
    EXPECT_EQ(kirt_frame_control(p, 3), 0x40);
    EXPECT_EQ(bytes(p.begin() + 4, p.end() - 1),
              (bytes{0x03, 0xA3, 0x10, 0x80, 0x03, 0x21, 0x00, 0xC1, 0x06, 0x40, 0x03, 0xF0}));
    r.flags |= 0x100;
    EXPECT_EQ(kirt_frame_control(kirt_send_packets(r, 0)->front(), 3), 0xC0);

    // 25-bit, twice and answering: a plain frame first, then the answering one.
    r = {};
    r.frame_type = 3;
    r.flags = 0x100 | 0x200;
    r.data = 0xFF000100;  // bits 31..24 are dropped
    packets = kirt_send_packets(r, 0);
    ASSERT_EQ(packets->size(), 3u);
    EXPECT_EQ((*packets)[0][1], 52);
    EXPECT_EQ(kirt_frame_control((*packets)[1], 0), 0x01);
    EXPECT_EQ(kirt_frame_control((*packets)[2], 0), 0x41);
    EXPECT_EQ((*packets)[2][6], 0x00);

    r = {};
    r.frame_type = 7;
    EXPECT_FALSE(kirt_send_packets(r, 0));
}

// Report packet: tick, status (class << 6 | code), sequence, data.
bytes report(uint16_t tick, uint8_t status, uint8_t sequence, bytes data = {})
{
    bytes payload{uint8_t(tick), uint8_t(tick >> 8), 0, status, sequence};
    payload.insert(payload.end(), data.begin(), data.end());
    return build_kirt_packet(49, payload);
}

TEST(KirtCompletion, TableOfRequestsAndReports)
{
    const auto query = build_frame_packet(kirt_frame_16(0x43, 0x01A5));
    const auto query_twice = build_frame_packet(kirt_frame_16(0xC3, 0x01A5));
    const auto command = build_frame_packet(kirt_frame_16(0x03, 0x0105));
    auto two = build_frame_packet(kirt_frame_16(0x03, 0xA310));
    append_kirt_frame(two, kirt_frame_16(0x40, 0x0190));
    const bytes ack = build_kirt_packet(53, {5, 1});
    struct row {
        const char* what;
        bytes request;
        std::vector<bytes> received;
        std::optional<int32_t> result;
    };
    const std::vector<row> rows = {
        {"device information", build_kirt_packet(1), {build_kirt_packet(2, {1, 2, 3, 4})}, 0},
        {"other answer type", build_kirt_packet(1), {build_kirt_packet(33, {1})}, std::nullopt},
        {"generic takes any packet", build_kirt_packet(13, {1}), {build_kirt_packet(99)}, 0},
        {"error byte 3", query, {build_kirt_packet(53, {3})}, -23},
        {"error byte 9", query, {build_kirt_packet(53, {9})}, -4},
        {"wrong frame count", two, {build_kirt_packet(53, {5, 3})}, -4},
        {"ack only", query, {ack}, std::nullopt},
        {"sent, waiting for the answer", query, {ack, report(10, 16, 5, {1, 0xA5})}, std::nullopt},
        {"answer", query, {ack, report(10, 16, 5, {1, 0xA5}), report(12, 0x48, 5, {0x7F})}, 0x7F},
        {"answer code 63", query, {ack, report(10, 16, 5), report(12, 0x40 | 63, 5, {0x11})}, 0x11},
        {"no backward frame", query, {ack, report(10, 16, 5), report(12, 0x41, 5)}, -2},
        {"garbled backward frame", query, {ack, report(10, 16, 5), report(12, 0x40 | 7, 5)}, -3},
        {"other sequence", query, {ack, report(10, 16, 6), report(12, 0x48, 6, {1})}, std::nullopt},
        {"answer of another frame beside the own transmission", query,
         {ack, report(10, 16, 5), report(12, 0x48, 4, {1}), report(13, 0x48, 6, {2})}, std::nullopt},
        {"twice: answers of another frame", query_twice,
         {ack, report(10, 16, 5), report(20, 16, 5), report(21, 0x48, 4, {9}), report(30, 0x48, 6, {8})}, std::nullopt},
        {"own answer after another frame's", query,
         {ack, report(10, 16, 5), report(12, 0x48, 6, {1}), report(13, 0x48, 5, {0x33})}, 0x33},
        {"command without answer", command, {ack, report(10, 16, 5)}, -2},
        {"transmission code 61", query, {ack, report(10, 61, 5)}, -10},
        {"transmission code 62", command, {ack, report(10, 62, 5)}, -5},
        {"twice: two of each", query_twice,
         {ack, report(10, 16, 5), report(20, 16, 5), report(21, 0x48, 5, {9}), report(30, 0x48, 5, {8})}, 8},
        {"twice: second answer before second send", query_twice,
         {ack, report(10, 16, 5), report(11, 0x48, 5, {9}), report(12, 0x48, 5, {8}), report(20, 16, 5)}, -4},
        {"twice: one answer within the tick window", query_twice,
         {ack, report(10, 16, 5), report(20, 16, 5), report(8000, 0x48, 5, {4})}, 4},
        {"twice: one answer too late", query_twice,
         {ack, report(10, 16, 5), report(20, 16, 5), report(9000, 0x48, 5, {4})}, std::nullopt},
        {"two frames", two,
         {build_kirt_packet(53, {5, 2}), report(1, 16, 5), report(2, 16, 6), report(3, 0x48, 6, {0x55})}, 0x55},
        {"short report is skipped", query, {ack, build_kirt_packet(49, {1, 2, 3})}, std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(kirt_command_result(r.request, r.received), r.result) << r.what;
}

TEST(KirtReports, Classification)
{
    struct row {
        bytes packet;
        std::optional<reported_frame> frame;
    };
    auto eq = [](const std::optional<reported_frame>& a, const std::optional<reported_frame>& b) {
        return a.has_value() == b.has_value() && (!a || (a->kind == b->kind && a->value == b->value));
    };
    const row rows[] = {
        {report(1, 0x80 | 16, 0x01, {0xA5}), reported_frame{2, 0x01A5}},  // bus frame: data from byte 7
        {report(1, 16, 5, {0x01, 0xA5}), reported_frame{2, 0x01A5}},      // own frame: data from byte 8
        {report(1, 0x80 | 8, 0x33), reported_frame{1, 0x33}},
        {report(1, 0x80 | 7, 0), reported_frame{1, -3}},
        {report(1, 0x80 | 24, 0x12, {0x34, 0x56}), reported_frame{6, 0x123456}},
        {report(1, 0x80 | 25, 0x12, {0x34, 0xAB, 0x80}), reported_frame{3, 0x123457}},
        {report(1, 0x80 | 32, 0x12, {0x34, 0x56, 0x78}), reported_frame{14, 0x12345678}},
        {report(1, 61, 5), reported_frame{1, -10}},
        {report(1, 0x80 | 62, 5), reported_frame{1, -11}},
        {report(1, 0x80 | 63, 5), reported_frame{1, -3}},
        {report(1, 63, 5), std::nullopt},
        {report(1, 0xC1, 0), reported_frame{1, -5}},
        {report(1, 0xC2, 0), reported_frame{1, -6}},
        {report(1, 0x48, 5, {1}), std::nullopt},           // answers are completions, not notifications
        {report(1, 0x80 | 32, 0x12, {0x34}), std::nullopt},  // too short for its code
        {build_kirt_packet(49, {1, 2}), std::nullopt},
    };
    for (const auto& r : rows) EXPECT_TRUE(eq(classify_report(r.packet), r.frame)) << bytes_to_hex(r.packet.data(), r.packet.size());
}

TEST(KirtRecords, EventRecordSizesAndParts)
{
    const auto five = kirt_event_record(build_kirt_packet(49, {1, 2, 3, 4, 5}));
    EXPECT_EQ(five, (bytes{5, 1, 2, 3, 4, 5, 0, 0}));
    EXPECT_EQ(kirt_event_record(build_kirt_packet(49, {1, 2, 3})), (bytes{3, 1, 2, 3}));
    EXPECT_EQ(kirt_event_record(build_kirt_packet(49, {1, 2, 3, 4})).size(), 8u);
    EXPECT_EQ(record_parts(five.data(), five.size()), (std::vector<uint32_t>{0x03020105, 0x00000504}));
    protocol::extended_frame_record r{2, 0x01A5, 0x0102030405060708, 0xBEEF, {1, 2, 3, 4}, 0};
    const auto parts = record_parts(reinterpret_cast<const uint8_t*>(&r), sizeof r);
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0], 2u);
    EXPECT_EQ(parts[1], 0x01A5u);
    EXPECT_EQ(parts[2], 0x05060708u);
    EXPECT_EQ(parts[3], 0x01020304u);
    EXPECT_EQ(parts[4], 0x0201BEEFu);
    EXPECT_EQ(parts[5], 0x00000403u);
}

struct collecting_sink final : kirt_packet_sink {
    std::vector<kirt_packet> packets;
    void on_kirt_packet(const kirt_packet& p) override { packets.push_back(p); }
};

TEST(KirtPacket, ReceiveMachineDropsNoiseAndBadPackets)
{
    collecting_sink sink;
    Serial_KIRT_Port port(1, &sink);
    bytes stream{0x00, 0xFF, 0x12};                     // noise before the start byte
    auto append = [&](const bytes& b) { stream.insert(stream.end(), b.begin(), b.end()); };
    append({0x59, 0x01, 0x00, 0x00});                   // wrong checksum
    append(build_kirt_packet(2, {0x59, 0x59}));          // a start byte inside is data
    append(build_kirt_packet(7, bytes(255, 1)));
    append({0x59, 0x33});                               // half a packet stays pending
    for (auto b : stream) port.receive_byte(b);
    ASSERT_EQ(sink.packets.size(), 2u);
    EXPECT_EQ(sink.packets[0], build_kirt_packet(2, {0x59, 0x59}));
    EXPECT_EQ(sink.packets[1].size(), 259u);
}

}  // namespace
}  // namespace server
