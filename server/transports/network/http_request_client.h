#pragma once
// A minimal HTTP/1.1 client over one persistent connection: a request line
// and four fixed header lines, no body; each reply is judged by its status
// line and Content-Length only.  Replies are framed by their header end and
// Content-Length, and each request waits for its own reply (replies come in
// request order on one connection).  A request whose reply does not come in
// time has the connection replaced, so a late reply never answers a later
// request and a lost one costs that request only.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/transports/network/tcp_link.h"

namespace server {

// (user, body text or null, content length); the result is ignored.
using http_reply_callback = int (*)(void* user, const char* body, int content_length);

class HttpRequestClient final : public tcp_link {
public:
    static constexpr uint32_t flag_get = 0x1;
    static constexpr uint32_t flag_wait = 0x100;
    static constexpr uint32_t reply_timeout_ms = 1500;
    // Larger header sections are not HTTP replies this client can use.
    static constexpr size_t max_header_bytes = 16384;

    HttpRequestClient();
    ~HttpRequestClient() override;

    // 1 connected; 0 host not resolvable (or not a host name); -4 time-out;
    // -5 refused; -1 other failure.
    int connect(const std::string& host, uint16_t port, void* user, http_reply_callback callback);
    int disconnect();
    // -1 not connected; 0 send failed or no reply in time; else the bytes sent.
    int send_request(const char* path, uint32_t flags);
    std::string get_reply_body() const;
    bool connected() const { return connected_; }

    // The request text exactly as send_request puts it on the wire.
    static std::string build_request(const char* path, uint32_t flags, const std::string& host);
    // True for host names and dotted addresses (letters, digits, '.', '-', '_').
    static bool valid_host_text(const std::string& host);

private:
    void on_received(receive_buffer& buffer) override;
    void on_lost() override;
    void on_restored() override;
    // Judges one complete reply and hands it to the callback; returns the body kept.
    std::string judge_reply(const std::string& header, const std::string& body, bool has_length, long length);

    std::string host_;
    http_reply_callback callback_ = nullptr;
    void* user_ = nullptr;
    std::atomic<int> connected_{0};

    mutable std::mutex lock_;
    std::condition_variable answer_signal_;
    std::string reply_body_;
    uint64_t requests_sent_ = 0;      // on this connection
    uint64_t replies_received_ = 0;
    uint64_t connection_generation_ = 0;
    size_t discard_remaining_ = 0;    // body bytes of a reply too large to keep
    bool resyncing_ = false;          // the connection was dropped after a lost reply
};

}  // namespace server
