/*
 * Binds two datagram sockets in the constructor, then answers from one background thread until the
 * destructor stops it. That thread does the receiving and sending, while the owner's side reads
 * the port, fixed before the thread starts, and two atomic counters.
 */
#pragma once
// A gateway stand-in on loopback (127.0.0.1 unless told): answers every "discovery" datagram with
// the given datagrams, and each time also sends `foreign_answer` from
// 127.0.0.254 (an address outside the asking adapter's subnet).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class udp_responder {
public:
    explicit udp_responder(std::vector<std::string> answers, std::string foreign_answer = {},
                           const char* address = "127.0.0.1", uint16_t port = 0)
        : answers_(std::move(answers)), foreign_answer_(std::move(foreign_answer)) {
        // Both sockets are bound before the thread starts, so a datagram sent right after
        // construction waits in the socket until the thread reads it.
        socket_ = bound_socket(address, port);
        foreign_ = bound_socket("127.0.0.254", 0);
        // With port 0 the system picks a free port; getsockname is how the choice is learned.
        sockaddr_in local{};
        socklen_t size = sizeof local;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &size);
        port_ = ntohs(local.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~udp_responder() {
        // The thread must be joined before the sockets close, because it may still be polling or
        // sending on them.
        stop_ = true;
        thread_.join();
        close(socket_);
        close(foreign_);
    }
    uint16_t port() const { return port_; }
    int requests() const { return requests_; }
    int malformed_requests() const { return malformed_; }

private:
    static int bound_socket(const char* address, uint16_t port) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        inet_pton(AF_INET, address, &local.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("udp responder");
        return fd;
    }
    void serve() {
        pollfd wait{socket_, POLLIN, 0};
        while (!stop_) {
            // The 20 ms timeout bounds how long a set stop_ goes unnoticed.
            if (poll(&wait, 1, 20) <= 0) continue;
            char buffer[64];
            sockaddr_in from{};
            socklen_t from_size = sizeof from;
            const ssize_t got = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
            // The length is tested first, so the text is built only from bytes that were received.
            // A failed receive returns -1 and counts as malformed too.
            if (got != 9 || std::string(buffer, 9) != "discovery") {
                ++malformed_;
                continue;
            }
            // Counted before answering, so a client that holds an answer already finds its request
            // in the count.
            ++requests_;
            for (const std::string& answer : answers_)
                sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), from_size);
            if (!foreign_answer_.empty())
                sendto(foreign_, foreign_answer_.data(), foreign_answer_.size(), 0,
                       reinterpret_cast<const sockaddr*>(&from), from_size);
        }
    }

    std::vector<std::string> answers_;
    std::string foreign_answer_;
    int socket_ = -1;
    int foreign_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> malformed_{0};
    std::thread thread_;
};
