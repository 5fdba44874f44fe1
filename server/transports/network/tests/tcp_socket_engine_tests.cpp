/*
 * Tests the socket engine alone against small loopback servers, each running a lambda for its
 * connection. connect only starts the attempt; ProcessEvents then waits for at most the given time
 * and reports connect, read, write and close events, which is why most tests first call
 * wait_connected. SendTo may keep part of a block back, and later ProcessEvents calls send the
 * rest. The last test lets one thread wait for events while another sends.
 */
#include "server/transports/network/tcp_socket_engine.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/transports/network/tests/loopback_server.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using test_peer::loopback_server;

// The engine takes the address in network byte order.
const uint32_t loopback = htonl(INADDR_LOOPBACK);

// Runs ProcessEvents until the connect event (or an error) arrives.
int wait_connected(tcp_socket_engine& engine)
{
    // A wait that times out is normal while the connection is being set up, so it only uses up one
    // of the 30 rounds; any other code is passed on. The -1 at the end means that no event came.
    for (int i = 0; i < 30; ++i) {
        engine_events ev;
        const int code = engine.ProcessEvents(ev);
        if (code == 0 && (ev.events & network_event::connect)) return 0;
        if (code != 0 && code != socket_result::wait_timeout) return code;
    }
    return -1;
}

// The codes are the Windows Sockets error numbers. EPIPE shares 10054 with ECONNRESET, since both
// mean that the peer is gone.
TEST(TcpSocketEngine, ErrnoValuesMapOntoTheResultCodes)
{
    const std::pair<int, int> cases[] = {
        {EWOULDBLOCK, 10035}, {ECONNABORTED, 10053}, {ECONNRESET, 10054}, {EPIPE, 10054},  {EISCONN, 10056},
        {ENOTCONN, 10057},    {ESHUTDOWN, 10058},    {ETIMEDOUT, 10060},  {ECONNREFUSED, 10061},
    };
    for (const auto& [error, code] : cases) EXPECT_EQ(socket_error_from_errno(error), code) << error;
}

TEST(TcpSocketEngine, WithoutConnectionOrTrafficTheWaitReportsItsCodes)
{
    // The server reads until the client closes, so it neither sends nor ends the connection, and
    // the timed wait below stays undisturbed.
    loopback_server peer([](int fd) { char c; while (::recv(fd, &c, 1, 0) > 0) {} });
    tcp_socket_engine engine;
    engine_events ev;
    EXPECT_EQ(engine.ProcessEvents(ev), socket_result::not_connected);
    EXPECT_EQ(engine.SendTo(3, "x", 1), socket_result::not_connected);
    EXPECT_EQ(engine.close_all(), socket_result::not_connected);

    ASSERT_EQ(engine.connect(loopback, peer.port(), 100, 0), 0);
    // State 4 means that the attempt is running; it becomes 5 once the connect event has been
    // delivered.
    EXPECT_EQ(engine.state(), 4);
    const int socket = engine.single_socket();
    EXPECT_EQ(engine.connect(loopback, peer.port(), 100, 0), socket_result::already_connected);
    // The refused second connect must leave the first socket in place.
    EXPECT_EQ(engine.single_socket(), socket);
    ASSERT_EQ(wait_connected(engine), 0);
    EXPECT_EQ(engine.state(), 5);
    EXPECT_EQ(engine.socket_count(), 1);
    EXPECT_EQ(engine.SendTo(socket + 1000, "x", 1), socket_result::invalid_parameter);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.ProcessEvents(ev), socket_result::wait_timeout);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The wait was set to 100 ms; the lower bound leaves a little room for timer rounding.
    EXPECT_GE(waited, 90ms);
    EXPECT_LT(waited, 1000ms);
}

TEST(TcpSocketEngine, RefusedConnectionIsReportedWithItsCode)
{
    tcp_socket_engine engine;
    int code = engine.connect(loopback, test_peer::unused_port(), 100, 0);
    // A refusal on loopback can come from connect itself or from a later event; both ways must
    // give the same code and leave no socket behind.
    if (code == 0) code = wait_connected(engine);
    EXPECT_EQ(code, socket_result::refused);
    EXPECT_EQ(engine.socket_count(), 0);
    EXPECT_EQ(engine.state(), 0);
}

TEST(TcpSocketEngine, ReceivedBytesAccumulateUntilConsumed)
{
    loopback_server peer([](int fd) {
        test_peer::write_all(fd, "hello ", 6);
        // The pause makes it likely that the text arrives in two pieces, which the buffer has to
        // join.
        std::this_thread::sleep_for(30ms);
        test_peer::write_all(fd, "world", 5);
        char c;
        while (::recv(fd, &c, 1, 0) > 0) {}
    });
    tcp_socket_engine engine;
    ASSERT_EQ(engine.connect(loopback, peer.port(), 100, 0), 0);
    ASSERT_EQ(wait_connected(engine), 0);
    std::shared_ptr<receive_buffer> buffer;
    // Eleven bytes are the 6 of the first write and the 5 of the second; until then the buffer is
    // left unconsumed.
    for (int i = 0; i < 50 && (!buffer || buffer->count < 11); ++i) {
        engine_events ev;
        ASSERT_TRUE(engine.ProcessEvents(ev) == 0 || ev.events == 0);
        if (ev.events & network_event::read) {
            buffer = ev.buffer;
            EXPECT_EQ(ev.peer_address, loopback);
        }
    }
    ASSERT_TRUE(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data()), buffer->count), "hello world");
    // Taking 6 bytes moves the rest to the front, so data() then points at "world".
    tcp_socket_engine::consume(*buffer, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data()), buffer->count), "world");
    // Asking for more than the 5 bytes left empties the buffer and does not wrap the count below
    // zero.
    tcp_socket_engine::consume(*buffer, 100);
    EXPECT_EQ(buffer->count, 0u);
}

TEST(TcpSocketEngine, PeerCloseIsReportedOnceThenTheConnectionIsGone)
{
    loopback_server peer([](int) {});  // closes at once
    tcp_socket_engine engine;
    ASSERT_EQ(engine.connect(loopback, peer.port(), 100, 0), 0);
    ASSERT_EQ(wait_connected(engine), 0);
    const int socket = engine.single_socket();
    engine_events ev;
    int code = socket_result::wait_timeout;
    for (int i = 0; i < 30 && !(ev.events & network_event::close); ++i) code = engine.ProcessEvents(ev);
    ASSERT_TRUE(ev.events & network_event::close);
    EXPECT_EQ(code, 0);
    // Between the close event and the next ProcessEvents the socket is still known, so a send
    // reports the shutdown. The next call finds the connection gone.
    EXPECT_EQ(engine.SendTo(socket, "x", 1), socket_result::peer_shut_down);
    EXPECT_EQ(engine.ProcessEvents(ev), socket_result::not_connected);
    EXPECT_EQ(engine.socket_count(), 0);
}

TEST(TcpSocketEngine, PartlyTakenSendIsQueuedAndFinishedByTheWriteEvent)
{
    // The server's lambda uses both values by reference, so they are declared before it and
    // outlive it.
    std::atomic<bool> start_reading{false};
    std::atomic<size_t> read_total{0};
    loopback_server peer([&](int fd) {
        while (!start_reading) std::this_thread::sleep_for(5ms);
        char chunk[65536];
        ssize_t n;
        while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) read_total += size_t(n);
    });
    tcp_socket_engine engine;
    ASSERT_EQ(engine.connect(loopback, peer.port(), 100, 0), 0);
    ASSERT_EQ(wait_connected(engine), 0);
    const int socket = engine.single_socket();
    std::vector<uint8_t> block(1 << 20, 0x5A);
    size_t accepted = 0;
    int code = 0;
    // The peer does not read yet, so the socket buffers fill up until one block is taken only in
    // part.
    for (int i = 0; i < 200 && code == 0; ++i) {
        code = engine.SendTo(socket, block.data(), block.size());
        // The block that ends the loop counts in full, because the engine keeps its unsent rest.
        accepted += block.size();
    }
    ASSERT_EQ(code, socket_result::would_block);
    // While a rest is queued, further data is turned away and not added to the queue.
    EXPECT_EQ(engine.SendTo(socket, "x", 1), socket_result::io_pending);

    start_reading = true;
    size_t sent_later = 0;
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The attempt to send "x" doubles as the test for an empty queue. The call that ends the loop
    // has sent the byte, which is the extra 1 in the totals below.
    while (engine.SendTo(socket, "x", 1) == socket_result::io_pending && std::chrono::steady_clock::now() < end) {
        engine_events ev;
        engine.ProcessEvents(ev);
        sent_later += ev.sent;
    }
    EXPECT_GT(sent_later, 0u);
    const auto bound = std::chrono::steady_clock::now() + 10s;
    while (read_total < accepted + 1 && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(read_total.load(), accepted + 1);
}

TEST(TcpSocketEngine, SenderBreaksIntoALongReaderWait)
{
    std::atomic<int> got{0};
    loopback_server peer([&](int fd) {
        char c;
        while (::recv(fd, &c, 1, 0) > 0) ++got;
    });
    tcp_socket_engine engine;
    ASSERT_EQ(engine.connect(loopback, peer.port(), 5000, 0), 0);
    ASSERT_EQ(wait_connected(engine), 0);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            engine_events ev;
            engine.ProcessEvents(ev);
        }
    });
    // Gives the reader time to enter its wait of up to five seconds.
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.SendTo(engine.single_socket(), "abc", 3), 0);
    // A sender that had to sit out the reader's wait would need far longer than a second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    // The flag is set before close_all, so the reader leaves its loop as soon as its current
    // ProcessEvents call returns.
    stop = true;
    engine.close_all();
    reader.join();
}

}  // namespace
}  // namespace server
