// The only translation unit that sees websocketpp and asio; it is compiled
// as C++17, the newest mode the packaged websocketpp headers accept.
#define ASIO_STANDALONE
#include "server/transports/websocket/ws_client.h"

#include <mutex>
#include <ostream>
#include <streambuf>

#include <openssl/ssl.h>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

namespace server {
namespace {

// Gathers the endpoint's log output and hands it on line by line.
class line_sink_buffer : public std::streambuf {
public:
    line_sink_buffer(ws_log_sink sink, int level) : sink_(std::move(sink)), level_(level) {}

protected:
    // The buffer sets up no storage area, so each character written arrives here. A newline hands
    // on the gathered line; empty lines are skipped and characters beyond 2048 are dropped. The
    // sink runs with mutex_ held, so it must not write to the same stream.
    int_type overflow(int_type ch) override
    {
        // End of file carries no character; not_eof reports success, as returning eof would mark
        // the stream as failed.
        if (ch == traits_type::eof()) return traits_type::not_eof(ch);
        std::lock_guard<std::mutex> lock(mutex_);
        if (ch == '\n') {
            if (sink_ && !line_.empty()) sink_(level_, line_);
            line_.clear();
        } else if (line_.size() < 2048) {
            line_.push_back(static_cast<char>(ch));
        }
        return ch;
    }

private:
    ws_log_sink sink_;
    int level_;
    std::mutex mutex_;
    std::string line_;
};

// 1 << 20 is 1,048,576 bytes, the limit for one incoming message.
constexpr size_t max_message_bytes = 1 << 20;

// Shared by plain and TLS connections, which differ in Config alone. The calling order is
// create_connection, then run, which blocks and invokes the handlers on its thread; restart comes
// before a further run. Other threads may send or drop the connection meanwhile, so connection_ is
// reached under connection_lock_.
template <class Config>
class ws_client_impl : public ws_client {
public:
    using endpoint_type = websocketpp::client<Config>;
    using connection_ptr = typename endpoint_type::connection_ptr;

    // Both buffers get a copy of the sink, with level 0 for connection events and -2 for errors.
    // The streams and channels are set before init_asio, which in turn has to precede creating a
    // connection or entering run.
    ws_client_impl(ws_handlers handlers, ws_log_sink log)
        : handlers_(std::move(handlers)),
          access_buffer_(log, 0),
          error_buffer_(log, -2),
          access_stream_(&access_buffer_),
          error_stream_(&error_buffer_)
    {
        // Only the connection's coming and going: the other channels carry
        // handshake headers (with credentials) and frame contents.
        endpoint_.clear_access_channels(websocketpp::log::alevel::all);
        endpoint_.set_access_channels(websocketpp::log::alevel::connect | websocketpp::log::alevel::disconnect |
                                      websocketpp::log::alevel::fail);
        endpoint_.clear_error_channels(websocketpp::log::elevel::all);
        endpoint_.set_error_channels(websocketpp::log::elevel::rerror | websocketpp::log::elevel::fatal);
        endpoint_.get_alog().set_ostream(&access_stream_);
        endpoint_.get_elog().set_ostream(&error_stream_);
        endpoint_.init_asio();
        endpoint_.set_max_message_size(max_message_bytes);
        // The handlers capture this, so the object must outlive any run() in progress. Empty
        // callbacks are allowed and skipped.
        endpoint_.set_open_handler([this](websocketpp::connection_hdl) {
            if (handlers_.opened) handlers_.opened();
        });
        endpoint_.set_fail_handler([this](websocketpp::connection_hdl) {
            if (handlers_.failed) handlers_.failed();
        });
        endpoint_.set_close_handler([this](websocketpp::connection_hdl) {
            if (handlers_.closed) handlers_.closed();
        });
        endpoint_.set_message_handler([this](websocketpp::connection_hdl, typename endpoint_type::message_ptr message) {
            // Binary messages are dropped without notice.
            if (message->get_opcode() != websocketpp::frame::opcode::text) return;
            if (handlers_.text_message) handlers_.text_message(message->get_payload());
        });
    }

    // stop() asks the loop to end but does not wait for a thread still inside run().
    ~ws_client_impl() override
    {
        endpoint_.stop();
        drop_connection();
    }

    bool create_connection(const std::string& uri, const std::vector<std::pair<std::string, std::string>>& headers,
                           std::string& error) override
    {
        websocketpp::lib::error_code ec;
        // Parses the address and prepares the connection without any network traffic yet. For TLS
        // this is also where the context handler is called.
        connection_ptr connection = endpoint_.get_connection(uri, ec);
        if (ec || !connection) {
            error = ec ? ec.message() : std::string("no connection");
            // The old connection is released on failure too, so a later run() cannot dial a
            // previous address.
            std::lock_guard<std::mutex> lock(connection_lock_);
            connection_.reset();
            return false;
        }
        // Headers belong to the opening handshake and have to be added before connect().
        for (const auto& header : headers) connection->append_header(header.first, header.second);
        std::lock_guard<std::mutex> lock(connection_lock_);
        connection_ = connection;
        return true;
    }

    void run() override
    {
        connection_ptr connection = current();
        // connect() just queues the work; name lookup, handshake and all callbacks happen inside
        // run() below. Without a connection there is nothing queued and run() returns.
        if (connection) endpoint_.connect(connection);
        endpoint_.run();
    }

    // After a stop or a finished run, asio returns from run() at once until it has been reset.
    void restart() override { endpoint_.reset(); }
    void stop() override { endpoint_.stop(); }

    // Releases this object's reference without sending a close frame; the endpoint may still hold
    // the connection.
    void drop_connection() override
    {
        std::lock_guard<std::mutex> lock(connection_lock_);
        connection_.reset();
    }

    bool has_connection() const override
    {
        std::lock_guard<std::mutex> lock(connection_lock_);
        return connection_ != nullptr;
    }

    // True means the text was queued, not that the peer has it. The send call returns an error
    // code, so its negation is success.
    bool send_text(const std::string& text) override
    {
        connection_ptr connection = current();
        if (!connection || connection->get_state() != websocketpp::session::state::open) return false;
        return !connection->send(text, websocketpp::frame::opcode::text);
    }

    bool ping() override
    {
        connection_ptr connection = current();
        if (!connection || connection->get_state() != websocketpp::session::state::open) return false;
        websocketpp::lib::error_code ec;
        // The overload with an error code is used so that a failure becomes false and not an
        // exception. No pong handler is set, so true says nothing about a reply.
        connection->ping(std::string(), ec);
        return !ec;
    }

    endpoint_type& endpoint() { return endpoint_; }

private:
    // Hands out a copy of the shared pointer, so the connection survives a drop_connection() on
    // another thread while the caller uses it, and the lock is not held during network calls.
    connection_ptr current() const
    {
        std::lock_guard<std::mutex> lock(connection_lock_);
        return connection_;
    }

    ws_handlers handlers_;
    line_sink_buffer access_buffer_;
    line_sink_buffer error_buffer_;
    std::ostream access_stream_;
    std::ostream error_stream_;
    // Declared after the streams and buffers so that it is destroyed before them; it holds
    // pointers to the streams and may still log while going down.
    endpoint_type endpoint_;
    mutable std::mutex connection_lock_;
    connection_ptr connection_;
};

using tls_context_ptr = std::shared_ptr<asio::ssl::context>;

// A fresh context for every connection: TLS 1.2 or later, the peer's chain
// checked against the trust anchors and its certificate against the host.
tls_context_ptr make_tls_context(const ws_tls_settings& tls, const ws_log_sink& log)
{
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1 | asio::ssl::context::no_compression |
                         asio::ssl::context::single_dh_use);
    // Sets the lower bound in OpenSSL itself, in addition to the option bits that switch off the
    // older protocols.
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    // An empty ca_file selects the system's default trust store, otherwise the given file supplies
    // the anchors.
    asio::error_code ec;
    if (tls.ca_file.empty())
        context->set_default_verify_paths(ec);
    else
        context->load_verify_file(tls.ca_file, ec);
    // A loading error is logged and the context still returned. Peer verification stays on, so
    // without a matching anchor the handshake fails.
    if (ec && log) log(-2, "websocket TLS: trust anchors not loaded: " + ec.message());
    context->set_verify_mode(asio::ssl::verify_peer);
    // The callback keeps a failed chain check as a failure and compares the host name at the
    // peer's own certificate.
    context->set_verify_callback(asio::ssl::host_name_verification(tls.verify_host));
    return context;
}

}  // namespace

std::unique_ptr<ws_client> make_plain_ws_client(ws_handlers handlers, ws_log_sink log)
{
    return std::make_unique<ws_client_impl<websocketpp::config::asio_client>>(std::move(handlers), std::move(log));
}

std::unique_ptr<ws_client> make_tls_ws_client(ws_handlers handlers, ws_log_sink log, ws_tls_settings tls)
{
    // The log is copied here, not moved, because the handler below needs it too.
    auto client =
        std::make_unique<ws_client_impl<websocketpp::config::asio_tls_client>>(std::move(handlers), log);
    // Must be set before the first create_connection, which calls it. Settings and sink are
    // captured by value, as the handler runs long after this function has returned.
    client->endpoint().set_tls_init_handler(
        [tls, log](websocketpp::connection_hdl) { return make_tls_context(tls, log); });
    return client;
}

}  // namespace server
