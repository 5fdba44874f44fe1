/*
 * Runs HttpRequestClient over real loopback sockets and checks its request text, its reading of
 * replies, its recovery after faults and its reconnecting. A scripted_server hands out prepared
 * replies and keeps the request heads, while callback_log keeps what the client reports. In these
 * tests send_request gives the number of bytes sent once a reply has come, 0 when none was
 * completed and -1 without a connection. Several tests depend on real time, so their delays are
 * chosen around the client's reply wait and reconnect pauses.
 */
#include "server/transports/network/http_request_client.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/transports/network/tests/loopback_server.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using test_peer::loopback_server;

// A web server that answers every request with the next scripted reply
// (the last one again when they run out), in the segments it is split into.
struct scripted_server {
    std::mutex lock;
    std::vector<std::vector<std::string>> replies;
    std::vector<std::string> heads;
    // Shared by all connections, so a client that reconnects carries on with the script where it
    // stopped. With two replies, requests 0, 1 and 2 get replies 0, 1 and 1.
    size_t next = 0;
    std::atomic<int> delay_ms{0};
    // Declared last because its threads use the members above. It is therefore built after them
    // and destroyed first, which joins the handlers while lock and heads still exist.
    loopback_server server{[this](int fd) { serve(fd); }};

    void serve(int fd)
    {
        for (;;) {
            const std::string head = test_peer::read_http_head(fd);
            if (head.empty()) return;
            std::vector<std::string> reply;
            {
                std::lock_guard l(lock);
                heads.push_back(head);
                // Without a script the request is logged and left unanswered, and the connection
                // stays open.
                if (replies.empty()) continue;
                reply = replies[std::min(next++, replies.size() - 1)];
            }
            if (delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            for (const auto& part : reply) {
                if (part == "<close>") return;
                if (part == "<none>") break;
                test_peer::write_all(fd, part.data(), part.size());
                // The gap lets the parts arrive as separate reads instead of merging into one.
                std::this_thread::sleep_for(15ms);
            }
        }
    }
    std::vector<std::string> received()
    {
        std::lock_guard l(lock);
        return heads;
    }
};

std::string ok_reply(const std::string& body, const std::string& length_header = "Content-Length")
{
    return "HTTP/1.1 200 OK\r\n" + length_header + ": " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct callback_log {
    std::mutex lock;
    std::vector<std::pair<std::string, int>> calls;  // body ("<null>" for none), length
    // A plain function whose user pointer must be the callback_log given to connect. The log has
    // to outlive the client, so tests declare it first. The length is stored as reported, because
    // it can differ from the length of the text.
    static int record(void* user, const char* body, int length)
    {
        auto* self = static_cast<callback_log*>(user);
        std::lock_guard l(self->lock);
        self->calls.emplace_back(body ? body : "<null>", length);
        return 0;
    }
};

TEST(HttpRequestClient, RequestTextIsByteExact)
{
    EXPECT_EQ(HttpRequestClient::build_request("/cgi-bin/readVal.exe?A.B.x", 0x101, "10.0.0.7"),
              "GET /cgi-bin/readVal.exe?A.B.x HTTP/1.1\r\nHost: 10.0.0.7\r\nConnection: Keep-Alive\r\n"
              "User-Agent: Braxmoor\r\n\r\n");
    // A null path leaves the target empty, hence the two spaces after GET.
    EXPECT_EQ(HttpRequestClient::build_request(nullptr, 0x1, "h"),
              "GET  HTTP/1.1\r\nHost: h\r\nConnection: Keep-Alive\r\nUser-Agent: Braxmoor\r\n\r\n");
    // Flags of 0 select PUT, while 0x1 and 0x101 both give GET.
    EXPECT_EQ(HttpRequestClient::build_request("/p", 0, "h").substr(0, 7), "PUT /p ");

    scripted_server peer;
    peer.replies = {{ok_reply("1")}};
    HttpRequestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", peer.server.port(), nullptr, nullptr), 1);
    // Built with 0x1 but sent with 0x101: the higher bit must not change the bytes on the wire.
    const std::string expected = HttpRequestClient::build_request("/x", 0x1, "127.0.0.1");
    EXPECT_EQ(client.send_request("/x", 0x101), int(expected.size()));
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(peer.received()[0], expected);
}

TEST(HttpRequestClient, RepliesAreJudgedByStatusLineAndContentLength)
{
    const std::string body99(99, '7'), body100(100, '7');
    // kept is what get_reply_body must return, and the callback fields are what record must
    // receive. The two part ways at the size limit: a 99-byte body is kept, while one of 100 bytes
    // reaches the callback alone. Of a body with several lines the last is passed on, yet the
    // length counts all of it: 6 + 7 + 2 = 15 for "first\nsecond\n42". A reply without a valid 200
    // status line goes to the callback whole with length 0, and a 200 without Content-Length gives
    // a null body.
    struct reply_case {
        std::string reply;
        std::string kept;
        std::string callback_body;
        int callback_length;
    } cases[] = {
        {ok_reply("1234"), "1234", "1234", 4},
        {ok_reply("12", "content-LENGTH"), "12", "12", 2},
        {ok_reply(body99), body99, body99, 99},
        {ok_reply(body100), "", body100, 100},
        {ok_reply("first\nsecond\n42"), "42", "42", 15},
        {" " + ok_reply("5"), "", " " + ok_reply("5"), 0},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\n1", "", "HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\n1", 0},
        {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", "", "<null>", 0},
    };
    // A new server and client for each case keep an earlier body from passing as this one's.
    for (const auto& c : cases) {
        scripted_server peer;
        peer.replies = {{c.reply}};
        callback_log log;
        HttpRequestClient client;
        ASSERT_EQ(client.connect("127.0.0.1", peer.server.port(), &log, &callback_log::record), 1);
        // Positive even for the 404: the result says that a reply came, not that it was a good
        // one.
        EXPECT_GT(client.send_request("/v", 0x101), 0) << c.reply;
        EXPECT_EQ(client.get_reply_body(), c.kept) << c.reply;
        std::lock_guard l(log.lock);
        ASSERT_EQ(log.calls.size(), 1u) << c.reply;
        EXPECT_EQ(log.calls[0].first, c.callback_body);
        EXPECT_EQ(log.calls[0].second, c.callback_length);
    }
}

TEST(HttpRequestClient, ReplySplitOverSegmentsIsReadUpToItsContentLength)
{
    scripted_server peer;
    const std::string reply = ok_reply("987654");
    // The cuts fall after "HTTP/1.1 " and inside the header name, so the third part starts with
    // "th: 6". Neither the status line nor the length can be read from a single part.
    peer.replies = {{reply.substr(0, 9), reply.substr(9, 20), reply.substr(29)}};
    HttpRequestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", peer.server.port(), nullptr, nullptr), 1);
    EXPECT_GT(client.send_request("/v", 0x101), 0);
    EXPECT_EQ(client.get_reply_body(), "987654");
}

TEST(HttpRequestClient, LateReplyNeverAnswersTheNextRequest)
{
    scripted_server peer;
    peer.replies = {{ok_reply("111")}, {ok_reply("222")}};
    peer.delay_ms = 1700;  // beyond the reply wait
    HttpRequestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", peer.server.port(), nullptr, nullptr), 1);
    EXPECT_EQ(client.send_request("/first", 0x101), 0);
    // The server thread is already in its 1700 ms sleep, so this speeds up the second reply and
    // leaves the first one late.
    peer.delay_ms = 0;
    std::this_thread::sleep_for(300ms);  // the first reply arrives meanwhile
    EXPECT_GT(client.send_request("/second", 0x101), 0);
    // "111" here would mean that the stale reply had been taken for the answer to /second.
    EXPECT_EQ(client.get_reply_body(), "222");
}

TEST(HttpRequestClient, LostOrGarbledReplyCostsOneRequestOnly)
{
    const std::vector<std::string> faults = {
        "<none>",                                                  // lost
        "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n12",        // promises more than it holds
        "HTTP/1.1 200 OK\r\nContent-Le",                            // cut in its header
    };
    for (const std::string& fault : faults) {
        SCOPED_TRACE(fault);
        scripted_server peer;
        // The fault is the second reply, between good ones, so the client has a working connection
        // before it and must have one after it.
        peer.replies = {{ok_reply("10")}, {fault}, {ok_reply("30")}, {ok_reply("40")}, {ok_reply("50")}};
        HttpRequestClient client;
        ASSERT_EQ(client.connect("127.0.0.1", peer.server.port(), nullptr, nullptr), 1);
        EXPECT_GT(client.send_request("/a", 0x101), 0);
        EXPECT_EQ(client.get_reply_body(), "10");
        EXPECT_EQ(client.send_request("/b", 0x101), 0);
        // Three more requests show that replies have not slipped by one place. A client still
        // waiting for the 38 missing body bytes of the second fault would swallow the reply
        // carrying "30".
        for (const char* body : {"30", "40", "50"}) {
            EXPECT_GT(client.send_request("/c", 0x101), 0);
            EXPECT_EQ(client.get_reply_body(), body);
        }
    }
}

TEST(HttpRequestClient, BytesBeyondAReplyNeverStartTheNextOne)
{
    scripted_server peer;
    // Content-Length covers the "1" alone, so "junk" is left over. If it stayed buffered, it would
    // stand in front of the next status line and spoil that reply.
    peer.replies = {{ok_reply("1") + "junk"}, {ok_reply("22")}};
    HttpRequestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", peer.server.port(), nullptr, nullptr), 1);
    EXPECT_GT(client.send_request("/a", 0x101), 0);
    EXPECT_EQ(client.get_reply_body(), "1");
    EXPECT_GT(client.send_request("/b", 0x101), 0);
    EXPECT_EQ(client.get_reply_body(), "22");
}

TEST(HttpRequestClient, ConnectResults)
{
    HttpRequestClient client;
    // The host is copied into the Host line, so a line break in it would add a header of its own.
    // Such a host is refused with 0.
    EXPECT_EQ(client.connect("127.0.0.1\r\nX-Injected: 1", 80, nullptr, nullptr), 0);
    // A refused connection gives -5 and leaves no reader behind; sending afterwards gives -1.
    EXPECT_EQ(client.connect("127.0.0.1", test_peer::unused_port(), nullptr, nullptr), -5);
    EXPECT_EQ(client.send_request("/x", 0x101), -1);
    EXPECT_FALSE(client.reader_running());
}

TEST(HttpRequestClient, PeerClosingInTheMiddleOfARequestFailsItAndTheClientReconnects)
{
    scripted_server peer;
    // The first reply breaks off in its header and the connection closes. The second is served on
    // the new connection, since the script position is shared.
    peer.replies = {{"HTTP/1.1 200 OK\r\nContent-Le", "<close>"}, {ok_reply("77")}};
    HttpRequestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", peer.server.port(), nullptr, nullptr), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.send_request("/v", 0x101), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);  // not the whole reply wait
    // Polling against a deadline turns a reconnect that never comes into a failed assertion
    // instead of a hang.
    const auto bound = std::chrono::steady_clock::now() + 3s;
    while (!client.connected() && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(client.connected());
    EXPECT_GT(client.send_request("/v", 0x101), 0);
    EXPECT_EQ(client.get_reply_body(), "77");
    // The first connection and exactly one reconnect.
    EXPECT_EQ(peer.server.accepted(), 2);
}

TEST(HttpRequestClient, ReconnectAttemptsFollowThePauseTable)
{
    auto peer = std::make_unique<scripted_server>();
    peer->replies = {{ok_reply("5")}};
    // Saved now because the peer is destroyed before the port is needed again.
    const uint16_t port = peer->server.port();
    // The pause callback runs on a thread of the client, so the lock and the list are declared
    // before the client and outlive it.
    std::mutex lock;
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> attempts;
    HttpRequestClient client;
    // Attempts 0 and 1 come without a pause and later ones after 120 ms, short enough to watch
    // five of them.
    client.set_reconnect_pauses([&](int attempt) {
        std::lock_guard l(lock);
        attempts.emplace_back(attempt, std::chrono::steady_clock::now());
        return attempt < 2 ? 0ms : 120ms;
    });
    ASSERT_EQ(client.connect("127.0.0.1", port, nullptr, nullptr), 1);
    peer.reset();  // the server goes away: refused attempts follow
    auto count = [&] {
        std::lock_guard l(lock);
        return attempts.size();
    };
    const auto bound = std::chrono::steady_clock::now() + 5s;
    while (count() < 5 && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(client.send_request("/v", 0x101), -1);
    {
        std::lock_guard l(lock);
        ASSERT_GE(attempts.size(), 5u);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(attempts[i].first, int(i));
        // Attempt n starts after the pause before it: the gap between the
        // calls for n and n + 1 covers the pause before n.
        EXPECT_GE(attempts[3].second - attempts[2].second, 115ms);
        EXPECT_GE(attempts[4].second - attempts[3].second, 115ms);
        // Calls 0 to 2 are separated by the two zero pauses alone, so they follow each other
        // almost at once.
        EXPECT_LT(attempts[2].second - attempts[0].second, 100ms);
    }
    // Takes over the same port, so the client's running attempts succeed without a new call to
    // connect.
    loopback_server again([](int fd) {
        while (!test_peer::read_http_head(fd).empty()) {
            const std::string r = ok_reply("9");
            test_peer::write_all(fd, r.data(), r.size());
        }
    }, port);
    const auto bound2 = std::chrono::steady_clock::now() + 3s;
    while (!client.connected() && std::chrono::steady_clock::now() < bound2) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(client.connected());
    EXPECT_GT(client.send_request("/v", 0x101), 0);
    EXPECT_EQ(client.get_reply_body(), "9");
}

TEST(HttpRequestClient, DefaultReconnectPausesGrowWithTheAttempts)
{
    // The pairs sit on both sides of each step, 20/21, 50/51 and 100/101, and 5000 shows that the
    // pause stops growing at one minute.
    const std::pair<int, std::chrono::milliseconds> cases[] = {
        {0, 0ms}, {20, 0ms}, {21, 5000ms}, {50, 5000ms}, {51, 10000ms}, {100, 10000ms}, {101, 60000ms}, {5000, 60000ms},
    };
    for (const auto& [attempt, pause] : cases) EXPECT_EQ(default_reconnect_pause(attempt), pause) << attempt;
}

TEST(HttpRequestClient, DisconnectDuringAPauseReturnsPromptly)
{
    auto peer = std::make_unique<scripted_server>();
    HttpRequestClient client;
    std::atomic<bool> pausing{false};
    client.set_reconnect_pauses([&](int) {
        // Set just before the pause starts, so the test calls disconnect while the client is
        // waiting or about to wait.
        pausing = true;
        return 60000ms;
    });
    ASSERT_EQ(client.connect("127.0.0.1", peer->server.port(), nullptr, nullptr), 1);
    peer.reset();
    const auto bound = std::chrono::steady_clock::now() + 3s;
    while (!pausing && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(pausing);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.disconnect(), 0);
    // Far below the 60 s pause: disconnect has to interrupt the wait, not sit it out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_FALSE(client.reader_running());
}

}  // namespace
}  // namespace server
