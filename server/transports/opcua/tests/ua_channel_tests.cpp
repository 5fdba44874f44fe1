// The channel against a hostile or broken peer on 127.0.0.1: every bad
// answer ends the open with a clear status, never a crash or a hang.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "server/transports/opcua/ua_channel.h"

namespace opcua {
namespace {

byte_string message(const char* type, const byte_string& body, int32_t size_override = -1)
{
    writer w;
    w.raw(reinterpret_cast<const uint8_t*>(type), 4);
    w.u32(size_override >= 0 ? uint32_t(size_override) : uint32_t(8 + body.size()));
    w.raw(body);
    return w.take();
}

byte_string acknowledge()
{
    writer w;
    for (uint32_t v : {0u, 65536u, 65536u, 0u, 0u}) w.u32(v);
    return message("ACKF", w.buffer());
}

// Accepts one connection, reads the client's first message and answers
// with the scripted bytes (in turn, one per client message), then closes.
class scripted_peer {
public:
    explicit scripted_peer(std::vector<byte_string> answers) : answers_(std::move(answers))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~scripted_peer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        if (!joined_) thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
    // What the client sent, one entry per read (valid after destruction
    // of the serving thread, i.e. once the client is done).
    std::vector<byte_string> received() { thread_.join(); joined_ = true; return received_; }

private:
    void serve()
    {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        for (const byte_string& answer : answers_) {
            uint8_t buffer[8192];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received_.emplace_back(buffer, buffer + n);
            if (answer.empty()) {  // stay silent until the client gives up
                ::recv(fd, buffer, sizeof buffer, 0);
                break;
            }
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }
    std::vector<byte_string> answers_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::vector<byte_string> received_;
    bool joined_ = false;
};

TEST(UaChannel, BrokenPeersEndTheOpenWithAClearStatus)
{
    writer err;
    err.u32(0x80830000);
    err.string("endpoint url unknown");
    writer opn_body;  // an OpenSecureChannel response cut short after its header
    opn_body.u32(1);
    opn_body.string(policy_none);
    opn_body.null_string();
    opn_body.null_string();
    opn_body.u32(1);
    opn_body.u32(1);
    opn_body.raw({0x01, 0x00, 0xC1});
    struct {
        const char* name;
        std::vector<byte_string> answers;
        uint32_t status;
        const char* says;
    } cases[] = {
        {"Error message", {message("ERRF", err.buffer())}, 0x80830000, "endpoint url unknown"},
        {"oversized message", {message("ACKF", {}, 0x7FFFFFFF)}, status::bad_tcp_message_too_large, "outside"},
        {"size below the header", {message("ACKF", {}, 3)}, status::bad_tcp_message_too_large, "outside"},
        {"not an acknowledge", {message("MSGF", byte_string(20, 0))}, status::bad_communication_error, "Acknowledge"},
        {"closed at once", {}, status::bad_connection_closed, "closed"},
        {"silent", {byte_string()}, status::bad_timeout, "in time"},
        {"truncated channel response", {acknowledge(), message("OPNF", opn_body.buffer())}, status::bad_decoding_error,
         "OpenSecureChannel"},
        {"other message instead of the channel", {acknowledge(), message("MSGF", byte_string(16, 0))},
         status::bad_communication_error, "OpenSecureChannel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_peer peer(c.answers);
        secure_channel channel;
        channel_settings settings;
        settings.endpoint_url = peer.url();
        settings.connect_timeout_ms = 300;
        settings.response_timeout_ms = 300;
        std::string error;
        EXPECT_EQ(channel.open(settings, error), c.status) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_FALSE(channel.is_open());
    }
}

TEST(UaChannel, HelloAndOpenSecureChannelBytes)
{
    scripted_peer peer({acknowledge(), message("ERRF", byte_string(8, 0))});
    secure_channel channel;
    channel_settings settings;
    settings.endpoint_url = peer.url();
    settings.response_timeout_ms = 300;
    std::string error;
    channel.open(settings, error);
    const std::vector<byte_string> sent = peer.received();
    ASSERT_EQ(sent.size(), 2u);

    writer hello;  // version 0, buffers 65536, message limit 16 MiB, any chunk count
    hello.raw(reinterpret_cast<const uint8_t*>("HELF"), 4);
    hello.u32(uint32_t(28 + 4 + peer.url().size()));
    for (uint32_t v : {0u, 65536u, 65536u, 16777216u, 0u}) hello.u32(v);
    hello.string(peer.url());
    EXPECT_EQ(sent[0], hello.buffer());

    // OpenSecureChannel under None: channel 0, policy URI, no certificates,
    // sequence 1, request 1, then the request (encoding id 446) with its
    // header; after the header's time stamp the rest is fixed.
    const byte_string& opn = sent[1];
    writer start;
    start.raw(reinterpret_cast<const uint8_t*>("OPNF"), 4);
    start.u32(uint32_t(opn.size()));
    start.u32(0);
    start.string(policy_none);
    start.null_string();
    start.null_string();
    start.u32(1);
    start.u32(1);
    start.raw({0x01, 0x00, 0xBE, 0x01, 0x00, 0x00});  // type id, null token
    ASSERT_GT(opn.size(), start.size() + 8);
    EXPECT_EQ(byte_string(opn.begin(), opn.begin() + long(start.size())), start.buffer());
    writer rest;
    rest.u32(1);           // request handle
    rest.u32(0);           // no diagnostics
    rest.null_string();    // audit entry
    rest.u32(60000);       // timeout hint
    rest.extension({});    // no additional header
    rest.u32(0);           // protocol version
    rest.u32(0);           // issue
    rest.u32(1);           // mode None
    rest.null_string();    // no client nonce
    rest.u32(3600000);     // requested lifetime
    EXPECT_EQ(byte_string(opn.begin() + long(start.size()) + 8, opn.end()), rest.buffer());
}

TEST(UaChannel, RefusesWhatItCannotSecure)
{
    secure_channel channel;
    channel_settings settings;
    settings.endpoint_url = "opc.tcp://127.0.0.1:1";
    std::string error;
    settings.policy_uri = "http://opcfoundation.org/UA/SecurityPolicy#Basic128Rsa15";
    settings.mode = security_mode::sign;
    EXPECT_EQ(channel.open(settings, error), status::bad_security_policy_rejected);
    settings.policy_uri = policy_basic256sha256;
    settings.mode = security_mode::none;  // a secure policy without protection
    EXPECT_EQ(channel.open(settings, error), status::bad_security_policy_rejected);
    settings.mode = security_mode::sign_and_encrypt;  // no client identity
    EXPECT_EQ(channel.open(settings, error), status::bad_certificate_invalid);
    // Nobody listens: not connected, within the connect time-out.
    settings.policy_uri = policy_none;
    settings.mode = security_mode::none;
    EXPECT_EQ(channel.open(settings, error), status::bad_not_connected);
}

}  // namespace
}  // namespace opcua
