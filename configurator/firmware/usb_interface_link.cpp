/*
 * Carries request and reply packets between the updater and an interface's bootloader over a
 * serial device. open_serial_byte_port opens and locks the node and hands back a byte port, which
 * com_port_link then owns. The link frames a payload, sends it, reads the reply in two steps and
 * repeats the whole exchange when anything is missing or damaged. A reply that arrives intact is
 * returned whatever its status byte says, so judging the status is left to the caller.
 */
#include "configurator/firmware/usb_interface_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/protocol/kirt_packet.h"
#include "platform/logging/logger.h"

namespace {

constexpr const char* log_source = "DALIDeviceProperties\\VessaLoader";

uint8_t xor_of(const uint8_t* b, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= b[i];
    return x;
}

// Owns the descriptor: the destructor gives up the exclusive mode and the lock before closing it.
class serial_byte_port : public byte_port {
public:
    explicit serial_byte_port(int fd) : fd_(fd) {}
    ~serial_byte_port() override
    {
        ::ioctl(fd_, TIOCNXCL);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

    // The descriptor does not block, so a full output buffer shows as EAGAIN and poll then waits
    // for room. The time limit covers the whole packet, not each write.
    bool write_all(const uint8_t* bytes, size_t count, unsigned timeout_ms) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(fd_, bytes + done, count - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
        return true;
    }

    // An interrupted wait counts as no bytes yet, so read_exact simply asks again with the time
    // that is left.
    int read_some(uint8_t* buffer, size_t count, unsigned timeout_ms) override
    {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(timeout_ms));
        if (r == 0) return 0;
        if (r < 0) return errno == EINTR ? 0 : -1;
        if (!(p.revents & POLLIN)) return -1;  // hung up or failed
        const ssize_t n = ::read(fd_, buffer, count);
        if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
        // Readable but without bytes means the other end is gone, which is an error and not a
        // timeout.
        if (n == 0) return -1;
        return static_cast<int>(n);
    }

    void clear_input() override { ::tcflush(fd_, TCIFLUSH); }

private:
    int fd_;
};

}  // namespace

std::vector<uint8_t> y_packet(uint8_t command, const std::vector<uint8_t>& data)
{
    return protocol::build_kirt_packet(command, std::span<const uint8_t>(data.data(), data.size()));
}

bool y_packet_valid(const uint8_t* bytes, size_t count)
{
    if (count < 4 || bytes[0] != y_protocol::start) return false;
    // Start, command, length and checksum are the four bytes around the data: a length byte of 2
    // makes a packet of 6. Bytes after the packet are ignored.
    const size_t whole = size_t(bytes[2]) + 4;
    return count >= whole && protocol::kirt_packet_valid(std::span<const uint8_t>(bytes, whole));
}

// A block of 128 bytes 0xFF XORs to 0, so its checksum is 0xA5.
uint8_t y_block_checksum(const uint8_t* block, size_t count) { return static_cast<uint8_t>(0xA5 ^ xor_of(block, count)); }

std::unique_ptr<byte_port> open_serial_byte_port(const std::string& node, std::string* error)
{
    auto fail = [&](int e) -> std::unique_ptr<byte_port> {
        if (error) *error = std::strerror(e);
        return nullptr;
    };
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    // Exclusive, as the port is the bootloader's alone while it runs.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        // Kept before close, which may change errno.
        const int e = errno;
        ::close(fd);
        return fail(e);
    }
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        // CLOCAL ignores the modem lines and CREAD lets the port receive.
        t.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return std::make_unique<serial_byte_port>(fd);
}

com_port_link::com_port_link(std::unique_ptr<byte_port> port, std::function<void(unsigned)> sleep)
    : port_(std::move(port)), sleep_(std::move(sleep))
{
}

// The time limit covers all count bytes together. On false the buffer may be partly filled.
bool com_port_link::read_exact(uint8_t* buffer, size_t count, unsigned timeout_ms)
{
    const auto begin = std::chrono::steady_clock::now();
    size_t got = 0;
    while (got < count) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        if (spent >= timeout_ms) return false;
        const int n = port_->read_some(buffer + got, count - got, static_cast<unsigned>(timeout_ms - spent));
        if (n < 0) {
            port_->clear_input();
            // An ended link sets no errno, so EIO stands in when it is 0.
            logging::error("{}: Reading error {}", log_source, std::strerror(errno ? errno : EIO));
            return false;
        }
        got += size_t(n);
    }
    return true;
}

std::optional<std::vector<uint8_t>> com_port_link::exchange(const std::vector<uint8_t>& payload, unsigned timeout_ms,
                                                            bool expect_reply)
{
    // The checksum leaves out the start byte: the payload 14 01 00 goes out as 59 14 01 00 15.
    std::vector<uint8_t> packet{y_protocol::start};
    packet.insert(packet.end(), payload.begin(), payload.end());
    packet.push_back(xor_of(payload.data(), payload.size()));
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Drops a late reply to the previous attempt, which would otherwise be read as the answer
        // to this one.
        port_->clear_input();
        if (!port_->write_all(packet.data(), packet.size(), 300)) continue;
        // Nothing is also what a failed exchange gives, so the caller cannot tell whether the
        // packet was sent.
        if (!expect_reply) return std::nullopt;
        std::vector<uint8_t> reply(3);
        if (!read_exact(reply.data(), 3, timeout_ms)) {
            sleep_(200);
            continue;
        }
        if (reply[0] != y_protocol::start) {
            sleep_(50);
            continue;
        }
        // The header's length byte tells how much follows: the data bytes and one checksum byte.
        reply.resize(3 + size_t(reply[2]) + 1);
        if (!read_exact(reply.data() + 3, reply.size() - 3, timeout_ms) || !y_packet_valid(reply.data(), reply.size())) {
            sleep_(200);
            continue;
        }
        return reply;
    }
    return std::nullopt;
}
