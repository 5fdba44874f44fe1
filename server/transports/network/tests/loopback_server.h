#pragma once
// A TCP server on 127.0.0.1 for tests: every accepted connection runs the
// handler on a thread of its own until the handler returns or the server stops.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_peer {

class loopback_server {
public:
    using handler = std::function<void(int fd)>;

    // port 0 picks a free port.
    explicit loopback_server(handler h, uint16_t port = 0);
    ~loopback_server();
    loopback_server(const loopback_server&) = delete;
    loopback_server& operator=(const loopback_server&) = delete;

    uint16_t port() const { return port_; }
    int accepted() const { return accepted_; }
    // Closes the listening socket and every connection, and waits for the handlers.
    void stop();
    // Closes the connections but keeps listening.
    void drop_connections();

private:
    void accept_loop();

    handler handler_;
    int listen_fd_ = -1;
    int stop_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<int> open_fds_;
    std::vector<std::thread> workers_;
    bool stopped_ = false;
};

// Reads exactly n bytes; false at end of stream or on error.
bool read_exact(int fd, void* data, size_t n);
bool write_all(int fd, const void* data, size_t n);
// Bytes until "\r\n\r\n" (included); empty at end of stream.
std::string read_http_head(int fd);
// A port on 127.0.0.1 on which nothing listens (bound, then closed).
uint16_t unused_port();

}  // namespace test_peer
