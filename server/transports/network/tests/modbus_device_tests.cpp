/*
 * Checks the packets ModBusDevice builds and then its behaviour on a live link to a fake_gateway.
 * The ModbusLink fixture connects the device before each of its tests and collects the callbacks
 * in log, while the test sets registers and faults on peer. A request returns its size in bytes
 * once an answer has ended the wait, 0 if it was refused or not answered, and -1 without a
 * connection. A positive result can still stand for an exception or a malformed answer, so the
 * tests also look at answer() and the number of callbacks.
 */
#include "server/transports/network/modbus_device.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/transports/network/tests/fake_gateway.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using test_peer::fake_gateway;

constexpr uint32_t loopback = INADDR_LOOPBACK;  // host order

struct answer_log {
    std::mutex lock;
    std::vector<modbus_answer> answers;
    static int record(void* context, const modbus_answer* a, int size)
    {
        EXPECT_EQ(size, 264);
        auto* self = static_cast<answer_log*>(context);
        std::lock_guard l(self->lock);
        // Stores a copy, so the log does not depend on how long the pointer stays valid.
        self->answers.push_back(*a);
        return 0;
    }
    size_t count()
    {
        std::lock_guard l(lock);
        return answers.size();
    }
};

// High byte first: {0x01, 0x02} gives 0x0102. Both at and at + 1 must lie inside the vector.
uint16_t be16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

struct ModbusLink : ::testing::Test {
    fake_gateway peer;
    answer_log log;
    // Declared last and so destroyed first, while the peer and the log its callback writes to
    // still exist.
    ModBusDevice link;
    void SetUp() override { ASSERT_EQ(link.connect(loopback, peer.port(), &log, &answer_log::record), 1); }
};

TEST(ModbusWire, RequestsSerialiseWithTheMbapHeader)
{
    uint8_t out[ModBusDevice::max_packet];
    modbus_request r;
    r.transaction_id = 0x0102;
    r.unit_id = 7;
    r.function_code = 3;
    // Counts what follows the length field: unit, function and two words make 6, and with the 6
    // bytes up to there the packet has 12.
    r.length = 6;
    r.words[0] = 20;
    r.words[1] = 32;
    ASSERT_EQ(ModBusDevice::serialise(r, out), 12u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12), (std::vector<uint8_t>{1, 2, 0, 0, 0, 6, 7, 3, 0, 20, 0, 32}));

    r.function_code = 23;
    // Leaves out the byte count that precedes the data, which serialise adds: 14 here becomes 15
    // in the header, and 6 + 15 = 21 bytes in all.
    r.length = 2 * 2 + 10;
    r.words[0] = 101;
    r.words[1] = 5;
    r.words[2] = 100;
    r.words[3] = 2;
    // Unlike words, data is copied as it lies in memory, so on a little-endian host 0x3412 goes
    // out as 0x12, 0x34.
    r.data[0] = 0x3412;  // wire order as given
    r.data[1] = 0x7856;
    ASSERT_EQ(ModBusDevice::serialise(r, out), 17u + 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 21),
              (std::vector<uint8_t>{1, 2, 0, 0, 0, 15, 7, 23, 0, 101, 0, 5, 0, 100, 0, 2, 4, 0x12, 0x34, 0x56, 0x78}));

    r.function_code = 16;
    r.length = 2 * 1 + 6;
    r.words[0] = 300;
    r.words[1] = 1;
    r.data[0] = 0xCDAB;
    ASSERT_EQ(ModBusDevice::serialise(r, out), 13u + 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 15),
              (std::vector<uint8_t>{1, 2, 0, 0, 0, 9, 7, 16, 0x01, 0x2C, 0, 1, 2, 0xAB, 0xCD}));
}

TEST_F(ModbusLink, ReadsAndWritesReachTheRegisterMapWithConsecutiveIds)
{
    peer.set_register(2, 500, 0xBEEF);
    // Shows the id the next request will carry without using it up; the first request below must
    // have exactly this one.
    const uint16_t first = link.next_transaction_id();
    EXPECT_EQ(link.read_holding_registers(2, 500, 1, true), 12);
    modbus_answer a = link.answer();
    EXPECT_EQ(a.function_code, 3);
    EXPECT_EQ(a.unit_id, 2);
    EXPECT_EQ(a.data[0], 0xBE);
    EXPECT_EQ(a.data[1], 0xEF);

    // Converted by the caller, because register values are sent as they lie in memory.
    // write_single_register below takes its value in host order instead.
    const uint16_t values[2] = {htons(0x1111), htons(0x2222)};
    EXPECT_EQ(link.write_multiple_registers(2, 600, 2, values, true), 13 + 4);
    a = link.answer();
    EXPECT_EQ(a.function_code, 16);
    // The answer to a write holds the start address and the count, already in host order, unlike
    // the register bytes of a read.
    uint16_t words[2];
    std::memcpy(words, a.data, 4);
    EXPECT_EQ(words[0], 600);
    EXPECT_EQ(words[1], 2);
    EXPECT_EQ(peer.get_register(2, 601), 0x2222);

    EXPECT_EQ(link.write_single_register(2, 700, 0x0A0B, true), 12);
    EXPECT_EQ(peer.get_register(2, 700), 0x0A0B);

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The cast keeps the comparison right when the ids wrap from 65535 to 0.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(be16(requests[i].bytes, 0), uint16_t(first + i));
    EXPECT_EQ(log.count(), 3u);
}

TEST_F(ModbusLink, QuantitiesBeyondTheProtocolLimitsAreRefusedUnsent)
{
    std::vector<uint16_t> values(125, 0);
    // The largest quantities still accepted; both packets come to 259 bytes.
    EXPECT_EQ(link.write_multiple_registers(1, 0, 123, values.data(), true), 13 + 2 * 123);
    EXPECT_EQ(link.read_write_multiple_registers(1, 0, 125, 200, 121, values.data(), true), 17 + 2 * 121);
    // Taken after the accepted requests. If the count is unchanged after the pause below, the
    // refused ones never reached the wire.
    const size_t sent = peer.request_count();
    EXPECT_EQ(link.write_multiple_registers(1, 0, 124, values.data(), true), 0);
    EXPECT_EQ(link.write_multiple_registers(1, 0, 125, values.data(), true), 0);
    EXPECT_EQ(link.read_write_multiple_registers(1, 0, 5, 200, 122, values.data(), true), 0);
    EXPECT_EQ(link.read_write_multiple_registers(1, 0, 126, 200, 1, values.data(), true), 0);
    EXPECT_EQ(link.read_holding_registers(1, 0, 126, true), 0);
    EXPECT_EQ(link.read_holding_registers(1, 0, 0, true), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(peer.request_count(), sent);
}

TEST_F(ModbusLink, AnswerWithAWrongTransactionIdIsIgnored)
{
    peer.wrong_id = 7;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.read_holding_registers(1, 0, 2, true), 0);
    // The foreign answer must not end the wait, so the call lasts the full reply time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(link.answer().function_code, 0);
    EXPECT_EQ(peer.request_count(), 1u);  // nothing was sent twice

    peer.wrong_id = 0;
    // Now a foreign answer comes ahead of the right one; the first must be skipped and the second
    // still accepted.
    peer.wrong_id_then_right = true;
    peer.set_register(1, 9, 0x0102);
    EXPECT_EQ(link.read_holding_registers(1, 9, 1, true), 12);
    EXPECT_EQ(link.answer().data[1], 0x02);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_EQ(peer.request_count(), 2u);
}

TEST_F(ModbusLink, ExceptionAndMalformedAnswersEndTheWaitWithoutACallback)
{
    peer.exception_code = 2;
    EXPECT_EQ(link.read_holding_registers(1, 0, 1, true), 12);
    // An exception sets the top bit of the function code: 0x03 | 0x80 = 0x83. The call still
    // returns 12, because an answer did arrive.
    EXPECT_EQ(link.answer().function_code, 0x83);
    peer.exception_code = 0;
    peer.bad_byte_count = true;
    EXPECT_EQ(link.read_holding_registers(1, 0, 2, true), 12);
    // A wrong byte count also ends the wait with 12 and function code 3; the sign of it here is
    // that no callback comes.
    EXPECT_EQ(link.answer().function_code, 3);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(ModbusLink, AnswerSplitOverSegmentsIsFramedByItsLength)
{
    peer.split_answers = true;
    peer.set_register(3, 40, 0x4142);
    peer.set_register(3, 41, 0x4344);
    EXPECT_EQ(link.read_holding_registers(3, 40, 2, true), 12);
    const modbus_answer a = link.answer();
    EXPECT_EQ(std::vector<uint8_t>(a.data, a.data + 4), (std::vector<uint8_t>{0x41, 0x42, 0x43, 0x44}));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(log.count(), 1u);
}

TEST_F(ModbusLink, IncompleteAnswerCostsOnlyItsOwnRequest)
{
    peer.set_register(1, 10, 0x1111);
    peer.set_register(1, 11, 0x2222);
    // 5 bytes: not even a whole header; 11 of 13: the header promises more.
    for (int cut : {5, -2}) {
        SCOPED_TRACE(cut);
        // A positive cut is the number of bytes sent, a negative one the number left off the end:
        // -2 sends 11 of the 13 bytes.
        peer.cut_next_answer = cut;
        EXPECT_EQ(link.read_holding_registers(1, 10, 2, true), 0);
        // Repeated because leftover bytes of the cut answer would shift the framing of those that
        // follow.
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(link.read_holding_registers(1, 10, 2, true), 12);
            const modbus_answer a = link.answer();
            EXPECT_EQ(a.function_code, 3);
            EXPECT_EQ(std::vector<uint8_t>(a.data, a.data + 4), (std::vector<uint8_t>{0x11, 0x11, 0x22, 0x22}));
        }
    }
    std::this_thread::sleep_for(30ms);
    // Two cuts with three good rounds each; the cut answers themselves cause no callback.
    EXPECT_EQ(log.count(), 6u);
    EXPECT_EQ(peer.connections(), 1);  // no reconnect was needed
}

TEST_F(ModbusLink, PeerClosingInTheMiddleOfAnAnswerFailsTheRequestAndTheLinkComesBack)
{
    peer.close_mid_answer = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.read_holding_registers(1, 0, 4, true), 0);
    // The lost connection ends the wait early instead of letting it run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);
    EXPECT_TRUE(link.connected());  // the flag stays while the link re-establishes itself
    peer.close_mid_answer = false;
    const auto bound = std::chrono::steady_clock::now() + 3s;
    while (peer.connections() < 2 && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(5ms);
    // The peer may have accepted the new connection before the link is ready to send, so the
    // request is tried up to 50 times, 10 ms apart.
    int result = 0;
    for (int i = 0; i < 50 && result <= 0; ++i) {
        result = link.read_holding_registers(1, 0, 4, true);
        if (result <= 0) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(result, 12);
    EXPECT_EQ(log.count(), 1u);
}

TEST(ModbusLinkConnect, ResultsAndAddressText)
{
    ModBusDevice link;
    // Before any connect the port reads as 0.
    EXPECT_EQ(link.get_address_text().first, 0);
    EXPECT_EQ(link.connect(loopback, test_peer::unused_port(), nullptr, nullptr), -5);
    EXPECT_EQ(link.read_holding_registers(1, 0, 1, true), -1);
    fake_gateway peer;
    // The failed attempt above leaves the device usable, while a second connect on a live link
    // gives -1.
    ASSERT_EQ(link.connect(loopback, peer.port(), nullptr, nullptr), 1);
    EXPECT_EQ(link.connect(loopback, peer.port(), nullptr, nullptr), -1);
    const auto [port, text] = link.get_address_text();
    EXPECT_EQ(port, peer.port());
    EXPECT_EQ(text, "127.0.0.1");
    EXPECT_EQ(link.disconnect(), 0);
    EXPECT_FALSE(link.connected());
    // After disconnect a request fails at once with -1, as it did before the first connection.
    EXPECT_EQ(link.read_holding_registers(1, 0, 1, true), -1);
}

}  // namespace
}  // namespace server
