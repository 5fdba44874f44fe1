/*
 * Runs TCP client connections on non-blocking sockets between one thread that waits for network
 * events and others that connect, send and close. connect() starts a handshake; ProcessEvents()
 * then polls, serves one ready socket per call and reports what it saw. SendTo() writes directly
 * and leaves what the socket does not take for ProcessEvents() to finish. mutex_ guards the
 * connections and stays held during the poll, so the other operations take it through
 * preempting_lock, which ends the wait early. Count and state are mirrored under count_lock_, so
 * reading them does not wait for a poll.
 */
#include "server/transports/network/tcp_socket_engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server {

namespace {

constexpr int state_idle = 0;
constexpr int state_connecting = 4;
constexpr int state_connected = 5;

struct errno_mapping {
    int error;
    int code;
};

constexpr errno_mapping errno_table[] = {
    {EWOULDBLOCK, socket_result::would_block},
    {EAGAIN, socket_result::would_block},
    {EINPROGRESS, socket_result::would_block},
    {EALREADY, socket_result::would_block},
    {EINTR, socket_result::interrupted},
    {EACCES, socket_result::access_denied},
    {EPERM, socket_result::access_denied},
    {EINVAL, socket_result::invalid_argument},
    {EBADF, socket_result::invalid_parameter},
    {EMFILE, socket_result::too_many_sockets},
    {ENFILE, socket_result::too_many_sockets},
    {EAFNOSUPPORT, socket_result::family_not_supported},
    {EADDRINUSE, socket_result::address_in_use},
    {EADDRNOTAVAIL, socket_result::address_not_available},
    {ENETDOWN, socket_result::network_down},
    {ENETUNREACH, socket_result::network_unreachable},
    {ECONNABORTED, socket_result::connection_aborted},
    {ECONNRESET, socket_result::connection_reset},
    {EPIPE, socket_result::connection_reset},
    {ENOBUFS, socket_result::no_buffer_space},
    {ENOMEM, socket_result::no_buffer_space},
    {EISCONN, socket_result::already_connected},
    {ENOTCONN, socket_result::not_connected},
    {ESHUTDOWN, socket_result::peer_shut_down},
    {ETIMEDOUT, socket_result::timed_out},
    {ECONNREFUSED, socket_result::refused},
    {EHOSTUNREACH, socket_result::host_unreachable},
    {EHOSTDOWN, socket_result::host_unreachable},
};

int last_socket_error() { return socket_error_from_errno(errno); }

// Reading SO_ERROR also clears it, so the outcome of a connect or a socket failure can be fetched
// only once. A failure of getsockopt itself is returned as an error too.
int pending_socket_error(int socket)
{
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return last_socket_error();
    return error == 0 ? 0 : socket_error_from_errno(error);
}

}  // namespace

// An errno missing from the table becomes network_down, so the result is nonzero for every input,
// even 0. A caller that may hold a zero error, like pending_socket_error(), has to test for it
// first.
int socket_error_from_errno(int error)
{
    for (const auto& m : errno_table)
        if (m.error == error) return m.code;
    return socket_result::network_down;
}

uint64_t engine_clock_ms()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// bytes.size() is the storage and count the filled part. When new bytes do not fit, the storage at
// least doubles: with 65536 bytes of storage, 65000 filled and 1000 arriving, 66000 are needed and
// it grows to 131072.
void receive_buffer::append(const uint8_t* data, size_t n)
{
    if (n == 0) return;  // an empty buffer has no storage to copy into
    const size_t needed = count + n;
    if (needed > bytes.size()) bytes.resize(std::max(needed, std::max<size_t>(2 * bytes.size(), 65536)));
    std::memcpy(bytes.data() + count, data, n);
    count = needed;
}

// Moves the unread rest to the front, so data() again starts at the first unconsumed byte; an n
// beyond count empties the buffer. No lock is taken here while ProcessEvents() appends to the same
// buffer, so call it on the thread that runs ProcessEvents().
void tcp_socket_engine::consume(receive_buffer& buffer, size_t n)
{
    n = std::min(n, buffer.count);
    std::memmove(buffer.bytes.data(), buffer.bytes.data() + n, buffer.count - n);
    buffer.count -= n;
}

tcp_socket_engine::preempting_lock::preempting_lock(tcp_socket_engine& engine) : engine_(engine)
{
    bool reader_in_wait;
    {
        // Counting itself and looking at the reader happen under one lock. The reader checks the
        // count and sets its flag under the same lock, so either it sees this thread and skips the
        // poll, or this thread sees the flag and wakes it.
        std::lock_guard f(engine_.free_lock_);
        ++engine_.others_waiting_;
        reader_in_wait = engine_.reader_in_wait_;
    }
    if (reader_in_wait) engine_.wake_reader();
    engine_.mutex_.lock();
    {
        std::lock_guard f(engine_.free_lock_);
        --engine_.others_waiting_;
    }
    engine_.free_signal_.notify_all();
}

tcp_socket_engine::preempting_lock::~preempting_lock() { engine_.mutex_.unlock(); }

tcp_socket_engine::tcp_socket_engine()
{
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    connections_.reserve(max_connections);
}

tcp_socket_engine::~tcp_socket_engine()
{
    {
        std::lock_guard lock(mutex_);
        close_all_locked();
    }
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void tcp_socket_engine::wake_reader()
{
    if (wake_fd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_fd_, &one, sizeof one);
}

// One read resets the eventfd counter however many wake-ups were written, and with none written
// the non-blocking read returns at once.
void tcp_socket_engine::drain_wake()
{
    uint64_t value;
    [[maybe_unused]] const auto n = ::read(wake_fd_, &value, sizeof value);
}

int tcp_socket_engine::state() const
{
    std::lock_guard lock(count_lock_);
    return state_;
}

int tcp_socket_engine::socket_count() const
{
    std::lock_guard lock(count_lock_);
    return count_;
}

void tcp_socket_engine::publish_count()
{
    std::lock_guard lock(count_lock_);
    count_ = int(connections_.size());
    if (connections_.empty()) state_ = state_idle;
}

void tcp_socket_engine::set_state(int state)
{
    std::lock_guard lock(count_lock_);
    state_ = state;
}

// Returns 0 once the handshake has started, not when it is done; the outcome arrives as a connect
// event of ProcessEvents(). While a connection is still listed, even a closed one, the answer is
// already_connected.
int tcp_socket_engine::connect(uint32_t address, uint16_t port, uint32_t wait_ms, uint32_t idle_timeout_s)
{
    if (wake_fd_ < 0) return last_socket_error();
    preempting_lock lock(*this);
    if (scratch_.empty()) scratch_.resize(receive_chunk);
    if (!connections_.empty()) return socket_result::already_connected;

    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return last_socket_error();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
        // Taken before close(), which may overwrite errno.
        const int error = last_socket_error();
        ::close(s);
        close_all_locked();
        return error;
    }
    connection c;
    c.socket = s;
    c.peer = address;
    c.last_activity = engine_clock_ms();
    connections_.push_back(std::move(c));
    wait_ms_ = wait_ms;
    idle_timeout_s_ = idle_timeout_s;
    publish_count();
    set_state(state_connecting);
    return 0;
}

// Fills the gap with the last connection, so indices can change and references into connections_
// must not be used afterwards. Bytes still pending are dropped; the receive buffer lives on while
// someone holds it.
void tcp_socket_engine::close_connection(size_t i)
{
    connection& c = connections_[i];
    ::shutdown(c.socket, SHUT_RDWR);
    ::close(c.socket);
    if (i + 1 != connections_.size()) c = std::move(connections_.back());
    connections_.pop_back();
    publish_count();
}

void tcp_socket_engine::close_all_locked()
{
    while (!connections_.empty()) close_connection(connections_.size() - 1);
}

int tcp_socket_engine::close_all()
{
    preempting_lock lock(*this);
    if (connections_.empty()) return socket_result::not_connected;
    close_all_locked();
    return 0;
}

int tcp_socket_engine::single_socket()
{
    preempting_lock lock(*this);
    return connections_.size() == 1 ? connections_.front().socket : -1;
}

// Serves at most one socket per call, so the owner calls it in a loop. A result of 0 can come
// without event bits, and an error can come with them, as for a failed connect.
int tcp_socket_engine::ProcessEvents(engine_events& out)
{
    out = engine_events{};
    {
        std::unique_lock f(free_lock_);
        // std::mutex promises no order among waiting threads, so without this pause a looping
        // reader could take mutex_ again ahead of the sender it was woken for.
        free_signal_.wait(f, [&] { return others_waiting_ == 0; });
    }
    std::lock_guard lock(mutex_);

    const uint64_t now = engine_clock_ms();
    // Counts down because close_connection() moves the last element into the gap, and that one has
    // been checked already. With a timeout of 5 s, 5000 ms without activity keep a connection and
    // 5001 close it.
    for (size_t i = connections_.size(); i-- > 0;) {
        const auto& c = connections_[i];
        if (c.closed || (idle_timeout_s_ != 0 && now - c.last_activity > uint64_t(idle_timeout_s_) * 1000))
            close_connection(i);
    }
    if (connections_.empty()) return socket_result::not_connected;

    std::vector<pollfd> set(1 + connections_.size());
    set[0] = {wake_fd_, POLLIN, 0};
    for (size_t i = 0; i < connections_.size(); ++i) {
        const auto& c = connections_[i];
        // A connecting socket turns writable when its handshake ends. Later POLLOUT is requested
        // only while bytes are pending, since an idle socket is usually writable and poll() would
        // return at once each time.
        short events = c.connecting ? POLLOUT : short(POLLIN | (c.pending.empty() ? 0 : POLLOUT));
        set[1 + i] = {c.socket, events, 0};
    }
    // A wake-up is written only while the reader is inside the wait, and a
    // thread that wants the lock is seen before the wait begins: no sender
    // waits out a whole wait, and no stale wake-up cuts a wait short.
    drain_wake();
    {
        std::lock_guard f(free_lock_);
        if (others_waiting_ > 0) return 0;
        reader_in_wait_ = true;
    }
    const int n = ::poll(set.data(), set.size(), int(wait_ms_));
    {
        std::lock_guard f(free_lock_);
        reader_in_wait_ = false;
    }
    if (n < 0) return errno == EINTR ? 0 : last_socket_error();
    if (n == 0) return socket_result::wait_timeout;

    // Serve the first ready element after the one served last, so that a
    // busy connection cannot starve the others.
    size_t served = set.size();
    for (size_t k = 1; k <= set.size(); ++k) {
        // Slot 0 is the wake-up descriptor. With three slots and slot 1 served last, the order is
        // 2, 0, 1. The modulo also covers a poll_index_ left over from a larger set.
        const size_t e = (poll_index_ + k) % set.size();
        if (set[e].revents != 0) {
            served = e;
            break;
        }
    }
    if (served == set.size()) return 0;
    poll_index_ = served;
    if (served == 0) {
        drain_wake();
        return 0;
    }
    return handle_connection(served - 1, set[served].revents, out);
}

int tcp_socket_engine::handle_connection(size_t i, short revents, engine_events& out)
{
    connection& c = connections_[i];
    out.socket = c.socket;
    out.peer_address = c.peer;

    if (c.connecting) {
        out.events |= network_event::connect;
        // Writability alone does not tell a finished handshake from a failed one; SO_ERROR does.
        const int error = pending_socket_error(c.socket);
        if (error != 0) {
            close_connection(i);
            return error;
        }
        c.connecting = false;
        c.last_activity = engine_clock_ms();
        set_state(state_connected);
        return 0;
    }

    // Reading goes first, so bytes that arrived before a hang-up are delivered before the close is
    // reported.
    if (revents & POLLIN) {
        const ssize_t n = ::recv(c.socket, scratch_.data(), scratch_.size(), 0);
        if (n > 0) {
            if (!c.buffer) {
                c.buffer = std::make_shared<receive_buffer>();
                c.buffer->bytes.resize(receive_chunk);
            }
            c.buffer->append(scratch_.data(), size_t(n));
            c.last_activity = engine_clock_ms();
            out.events |= network_event::read;
            // Holds all unconsumed bytes, not just this batch: with 3 left over and 10 received,
            // count is 13 and out.received is 10.
            out.buffer = c.buffer;
            out.received = size_t(n);
        } else if (n == 0) {
            out.events |= network_event::close;
            // The entry stays until the next ProcessEvents() removes it, and SendTo() answers
            // peer_shut_down meanwhile.
            c.closed = true;
            return 0;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            const int error = last_socket_error();
            close_connection(i);
            return error;
        }
    } else if (revents & (POLLERR | POLLHUP)) {
        const int error = pending_socket_error(c.socket);
        if (error != 0) {
            close_connection(i);
            return error;
        }
        out.events |= network_event::close;
        c.closed = true;
        return 0;
    }

    // Goes on after what earlier calls sent and stops when the socket is full again; pending_sent
    // marks where the next call continues.
    if ((revents & POLLOUT) && !c.pending.empty()) {
        out.events |= network_event::write;
        while (c.pending_sent < c.pending.size()) {
            const ssize_t n = ::send(c.socket, c.pending.data() + c.pending_sent, c.pending.size() - c.pending_sent,
                                     MSG_NOSIGNAL);
            if (n > 0) {
                c.pending_sent += size_t(n);
                out.sent += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            const int error = last_socket_error();
            close_connection(i);
            return error;
        }
        if (c.pending_sent == c.pending.size()) {
            c.pending.clear();
            c.pending.shrink_to_fit();
            c.pending_sent = 0;
        }
        c.last_activity = engine_clock_ms();
    }
    return 0;
}

// would_block means the rest has been copied and queued, so the caller must not send it again.
// io_pending means nothing was taken, because new bytes would overtake the queued ones.
int tcp_socket_engine::SendTo(int socket, const void* data, size_t length)
{
    preempting_lock lock(*this);
    if (connections_.empty()) return socket_result::not_connected;
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const connection& c) { return c.socket == socket; });
    if (it == connections_.end()) return socket_result::invalid_parameter;
    connection& c = *it;
    if (c.closed) return socket_result::peer_shut_down;
    if (c.connecting) return socket_result::not_connected;
    c.last_activity = engine_clock_ms();
    if (!c.pending.empty()) return socket_result::io_pending;

    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        // MSG_NOSIGNAL makes a send on a broken connection fail with EPIPE instead of raising
        // SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(c.socket, bytes + done, length - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The reader sends the rest once the socket reports room again.
            c.pending.assign(bytes + done, bytes + length);
            c.pending_sent = 0;
            return socket_result::would_block;
        }
        const int error = last_socket_error();
        close_connection(size_t(it - connections_.begin()));
        return error;
    }
    return 0;
}

}  // namespace server
