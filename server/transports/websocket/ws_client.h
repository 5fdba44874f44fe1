#pragma once
// A websocket client endpoint with one connection at a time, behind an
// interface that names no websocket library type, so that the code above it
// builds in any language mode while the library's headers stay in one
// translation unit of their own.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace server {

struct ws_handlers {
    std::function<void()> opened;
    std::function<void()> failed;
    std::function<void()> closed;
    std::function<void(const std::string& text)> text_message;
};

struct ws_tls_settings {
    // The host the peer's certificate must name.
    std::string verify_host;
    // PEM trust anchors used in place of the system's roots (empty: the system's).
    std::string ca_file;
};

// Where the endpoint's own lines go (level as the server's logger counts:
// -2 error, -1 warning, 0 info).
using ws_log_sink = std::function<void(int level, const std::string& line)>;

class ws_client {
public:
    virtual ~ws_client() = default;

    // Makes the connection object for `uri` with extra handshake headers; false
    // (with the library's reason) when the address is no websocket address.
    virtual bool create_connection(const std::string& uri,
                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                   std::string& error) = 0;
    // Starts the connection made last and runs the i/o service until it has
    // no more work or is stopped.  Runs every handler on the calling thread.
    virtual void run() = 0;
    // Makes a stopped i/o service runnable again.
    virtual void restart() = 0;
    // Ends run() on its thread; safe from any thread.
    virtual void stop() = 0;
    // Forgets the connection without a closing handshake.
    virtual void drop_connection() = 0;
    virtual bool has_connection() const = 0;
    // Queues a text message or an empty ping on the current connection; false
    // when there is none or it is not open.
    virtual bool send_text(const std::string& text) = 0;
    virtual bool ping() = 0;
};

std::unique_ptr<ws_client> make_plain_ws_client(ws_handlers handlers, ws_log_sink log);
std::unique_ptr<ws_client> make_tls_ws_client(ws_handlers handlers, ws_log_sink log, ws_tls_settings tls);

}  // namespace server
