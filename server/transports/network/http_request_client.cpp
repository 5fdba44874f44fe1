#include "server/transports/network/http_request_client.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "common/text/text.h"
#include "platform/logging/logger.h"

namespace server {

namespace {

constexpr char status_ok[] = "HTTP/1.1 200 OK";
constexpr char length_header[] = "content-length:";
// A body beyond this is skipped without being stored.
constexpr long max_body_bytes = 1 << 20;

bool resolve_ipv4(const std::string& host, uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    if (found->ai_family == AF_INET) {
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        ok = true;
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace

HttpRequestClient::HttpRequestClient() = default;

HttpRequestClient::~HttpRequestClient() { disconnect(); }

bool HttpRequestClient::valid_host_text(const std::string& host)
{
    if (host.empty() || host.size() > 253) return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

int HttpRequestClient::connect(const std::string& host, uint16_t port, void* user, http_reply_callback callback)
{
    if (socket_count() != 0) return link_result::failed;
    // The host text goes into the Host header: anything that is not a host
    // name could add header lines.
    uint32_t address = 0;
    if (!valid_host_text(host) || !resolve_ipv4(host, address)) return 0;
    callback_ = callback;
    user_ = user;
    {
        std::lock_guard lock(lock_);
        requests_sent_ = replies_received_ = 0;
        discard_remaining_ = 0;
        resyncing_ = false;
        reply_body_.clear();
    }
    const int result = open_link(address, port, "");
    if (result != link_result::connected) return result;
    host_ = host;
    connected_ = 1;
    return 1;
}

int HttpRequestClient::disconnect()
{
    close_link();
    {
        std::lock_guard lock(lock_);
        connected_ = 0;
        resyncing_ = false;
    }
    answer_signal_.notify_all();
    return 0;
}

std::string HttpRequestClient::build_request(const char* path, uint32_t flags, const std::string& host)
{
    std::string text = (flags & flag_get) ? "GET " : "PUT ";
    if (path) text += path;
    text += " HTTP/1.1\r\nHost: ";
    text += host;
    text += "\r\nConnection: Keep-Alive\r\nUser-Agent: Braxmoor\r\n\r\n";
    return text;
}

int HttpRequestClient::send_request(const char* path, uint32_t flags)
{
    if (!connected_) {
        // A connection this client dropped itself to get back in step is
        // being replaced right now: wait for it rather than fail this
        // request as well.
        std::unique_lock lock(lock_);
        if (!resyncing_) return -1;
        answer_signal_.wait_for(lock, std::chrono::milliseconds(reply_timeout_ms),
                                [&] { return connected_ || !resyncing_; });
        if (!connected_) {
            // Not back in time: a lost connection like any other from now on.
            resyncing_ = false;
            return -1;
        }
    }
    const std::string text = build_request(path, flags, host_);
    uint64_t number;
    uint64_t generation;
    {
        std::lock_guard lock(lock_);
        reply_body_.clear();
        number = ++requests_sent_;
        generation = connection_generation_;
    }
    const int code = send_bytes(text.data(), text.size());
    // 10035: the rest is queued and goes out when the socket has room, so
    // a reply will come for it.
    if (code != 0 && code != socket_result::would_block) {
        std::lock_guard lock(lock_);
        if (generation == connection_generation_ && requests_sent_ == number) --requests_sent_;
        return 0;
    }
    if (!(flags & flag_wait)) return int(text.size());
    std::unique_lock lock(lock_);
    const bool answered = answer_signal_.wait_for(lock, std::chrono::milliseconds(reply_timeout_ms), [&] {
        return generation != connection_generation_ || replies_received_ >= number;
    });
    if (generation != connection_generation_) return 0;
    if (!answered) {
        // The reply is lost, or stuck half-way: on this connection every
        // later reply would be taken for the one before it.  A new
        // connection brings the two sides back in step, and a late reply
        // to this request can no longer arrive.
        resyncing_ = true;
        connected_ = 0;  // until the reader has the new connection up
        lock.unlock();
        logging::warning("HTTP {}: no reply within {} ms; the connection is replaced", host_, reply_timeout_ms);
        drop_connection();
        return 0;
    }
    return int(text.size());
}

std::string HttpRequestClient::get_reply_body() const
{
    std::lock_guard lock(lock_);
    return reply_body_;
}

std::string HttpRequestClient::judge_reply(const std::string& header, const std::string& body, bool has_length,
                                           long length)
{
    if (header.compare(0, sizeof status_ok - 1, status_ok) != 0) {
        const std::string whole = header + body;
        if (callback_) callback_(user_, whole.c_str(), 0);
        return {};
    }
    if (!has_length) {
        if (callback_) callback_(user_, nullptr, 0);
        return {};
    }
    // Of a body of several lines only the last line is the value.
    const auto lf = body.rfind('\n');
    const std::string value = lf == std::string::npos ? body : body.substr(lf + 1);
    const int n = int(length);
    if (callback_) callback_(user_, value.c_str(), n);
    return (n >= 1 && n <= 99) ? value : std::string();
}

void HttpRequestClient::on_received(receive_buffer& buffer)
{
    for (;;) {
        if (discard_remaining_ != 0) {
            const size_t n = std::min(discard_remaining_, buffer.count);
            tcp_socket_engine::consume(buffer, n);
            discard_remaining_ -= n;
            if (discard_remaining_ != 0) return;
        }
        if (buffer.count == 0) return;
        const char* text = reinterpret_cast<const char*>(buffer.data());
        const std::string_view view(text, buffer.count);
        const auto end = view.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            if (buffer.count > max_header_bytes) tcp_socket_engine::consume(buffer, buffer.count);
            return;
        }
        const std::string header(view.substr(0, end + 4));
        const char* name = find_no_case(header.c_str(), length_header);
        long length = 0;
        if (name) length = std::strtol(name + sizeof length_header - 1, nullptr, 10);
        const size_t body_bytes = length > 0 ? size_t(std::min(length, max_body_bytes)) : 0;
        std::string body;
        if (length > max_body_bytes) {
            tcp_socket_engine::consume(buffer, header.size());
            discard_remaining_ = size_t(length);
        } else {
            if (buffer.count < header.size() + body_bytes) return;  // the rest is still on its way
            body.assign(text + header.size(), body_bytes);
            tcp_socket_engine::consume(buffer, header.size() + body_bytes);
        }
        std::string kept = judge_reply(header, body, name != nullptr, length);
        bool in_step;
        bool answered_every_request = false;
        {
            std::lock_guard lock(lock_);
            in_step = replies_received_ < requests_sent_;
            if (in_step) {
                ++replies_received_;
                answered_every_request = replies_received_ == requests_sent_;
                if (answered_every_request) reply_body_ = std::move(kept);
            }
        }
        if (!in_step) {
            logging::warning("HTTP {}: a reply no request waits for was dropped", host_);
            continue;
        }
        // With every request answered, bytes beyond the reply belong to no
        // reply: they must not become the front of the next one. This is
        // decided with the count taken above, before the waiting sender is
        // woken: once woken it may send its next request at once, and the
        // bytes would then be taken for the start of that reply.
        if (answered_every_request && buffer.count != 0 && discard_remaining_ == 0) {
            logging::warning("HTTP {}: {} bytes after the reply dropped", host_, buffer.count);
            tcp_socket_engine::consume(buffer, buffer.count);
        }
        answer_signal_.notify_all();
    }
}

void HttpRequestClient::on_lost()
{
    connected_ = 0;
    {
        std::lock_guard lock(lock_);
        // Requests of the lost connection are never answered.
        ++connection_generation_;
        requests_sent_ = replies_received_ = 0;
        discard_remaining_ = 0;
    }
    answer_signal_.notify_all();
}

void HttpRequestClient::on_restored()
{
    {
        std::lock_guard lock(lock_);
        connected_ = 1;
        resyncing_ = false;
    }
    answer_signal_.notify_all();
}

}  // namespace server
