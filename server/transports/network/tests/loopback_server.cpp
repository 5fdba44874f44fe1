/*
 * Runs a TCP server on the loopback address and supplies the blocking socket helpers its handlers
 * use. One thread accepts connections and starts a worker for each, which runs the handler and
 * then closes the socket. lock_ guards the lists of open sockets and workers, which the acceptor,
 * the workers and the stopping thread share. stop ends the acceptor first, then shuts the sockets
 * down and joins the workers, so a handler must return once its reads or writes fail.
 */
#include "server/transports/network/tests/loopback_server.h"

#include <algorithm>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_peer {

loopback_server::loopback_server(handler h, uint16_t port) : handler_(std::move(h))
{
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Lets a new server bind a port on which connections of an earlier one still linger.
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_fd_, 16) != 0)
        throw std::runtime_error("loopback_server: cannot listen");
    // With port 0 the kernel has chosen one, which is read back here.
    socklen_t len = sizeof a;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    acceptor_ = std::thread([this] { accept_loop(); });
}

loopback_server::~loopback_server() { stop(); }

void loopback_server::accept_loop()
{
    for (;;) {
        pollfd set[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (::poll(set, 2, -1) < 0) continue;
        // Tested before accepting, so a connection still in the queue is not taken once stopping
        // has begun.
        if (set[1].revents) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        // Sends small writes at once, so a reply written in parts is not held back and merged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++accepted_;
        // Held until the worker is stored; a handler that ends quickly waits for it before
        // removing its socket.
        std::lock_guard lock(lock_);
        open_fds_.push_back(fd);
        workers_.emplace_back([this, fd] {
            handler_(fd);
            std::lock_guard l(lock_);
            auto it = std::find(open_fds_.begin(), open_fds_.end(), fd);
            // Removing and closing under one lock keeps drop_connections from shutting down a
            // number the system has already reused.
            if (it != open_fds_.end()) {
                open_fds_.erase(it);
                ::close(fd);
            }
        });
    }
}

void loopback_server::drop_connections()
{
    std::lock_guard lock(lock_);
    // shutdown wakes a worker blocked in recv but leaves the descriptor to that worker to close.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
}

void loopback_server::stop()
{
    {
        std::lock_guard lock(lock_);
        if (stopped_) return;
        stopped_ = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stop_fd_, &one, sizeof one);
    // Once the acceptor has ended no new connection can appear, so the shutdown below reaches all
    // of them.
    acceptor_.join();
    ::close(listen_fd_);
    drop_connections();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(lock_);
        // Joined outside lock_, because each worker needs that lock to finish.
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    ::close(stop_fd_);
}

bool read_exact(int fd, void* data, size_t n)
{
    auto* p = static_cast<uint8_t*>(data);
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool write_all(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer show up as false instead of a SIGPIPE that ends the
        // process.
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Reads one byte at a time so that nothing after the blank line is taken from the socket. A head
// that reaches 65536 bytes without its end also gives an empty string.
std::string read_http_head(int fd)
{
    std::string head;
    char c;
    while (head.size() < 65536) {
        if (::recv(fd, &c, 1, 0) != 1) return {};
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return head;
    }
    return {};
}

uint16_t unused_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace test_peer
