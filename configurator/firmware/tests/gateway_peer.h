/*
 * Listens on loopback and serves one client on its own thread, so an uploader can run against it
 * in the same process. The constructor binds, reads back the real port and starts serve(), which
 * answers packets until the client closes or a read fails. The refuse fields are set by a test
 * before it uploads, and the recorded vectors are read after the upload has returned. The
 * destructor joins the thread.
 */
#pragma once
// A stand-in for the gateway's bootloader: one TCP connection on 127.0.0.1,
// 8-byte commands answered with 8 bytes, 520-byte blocks recorded.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace test_peer {

class gateway_peer {
public:
    // port 0: any free port.
    explicit gateway_peer(uint16_t wanted = 0)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(wanted);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        bound = ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        ::listen(listener_, 1);
        thread_ = std::thread([this] { serve(); });
    }
    ~gateway_peer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    uint16_t port = 0;
    bool bound = false;
    int refuse_block = -1;  // index of a block refused every time
    bool refuse_erase = false;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint8_t> commands;
    std::atomic<int> connections{0};

private:
    // A TCP recv may return part of a packet, so this loops until n bytes are in. It gives false
    // when the client has closed or on an error.
    bool read_exact(int fd, uint8_t* p, size_t n)
    {
        while (n) {
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    void serve()
    {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        ++connections;
        uint8_t head[8];
        while (read_exact(fd, head, 8)) {
            // The reply echoes the first two command bytes; byte 5 is 1 for accepted and 0 for
            // refused.
            uint8_t reply[8] = {head[0], head[1], 0, 0, 0, 1, 0, 0};
            if (head[1] == 0x02) {
                std::vector<uint8_t> block(head, head + 8);
                block.resize(520);
                if (!read_exact(fd, block.data() + 8, 512)) break;
                // The block index is little-endian in bytes 3 and 4: 05 00 is block 5.
                const int index = block[3] | block[4] << 8;
                if (index == refuse_block) {
                    reply[5] = 0;
                } else {
                    blocks.push_back(block);
                }
            } else {
                // Block packets (0x02) are not listed here, so commands shows just the steps
                // around them.
                commands.push_back(head[1]);
                if (head[1] == 0x01 && refuse_erase) reply[5] = 0;
            }
            ::send(fd, reply, 8, MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    int listener_ = -1;
    std::thread thread_;
};

}  // namespace test_peer
