#pragma once
// Event-driven TCP client connections on non-blocking sockets.  One reader
// thread runs ProcessEvents in a loop while another thread sends; the
// results are the socket error numbers listed in `socket_result`, whatever
// the system's own errno says.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace server {

// Result codes of the engine and of its users.
namespace socket_result {
inline constexpr int ok = 0;
inline constexpr int invalid_parameter = 87;   // no connection with that socket
inline constexpr int io_pending = 997;         // an earlier send is still queued
inline constexpr int wait_timeout = 1460;      // nothing happened within the wait time
inline constexpr int interrupted = 10004;
inline constexpr int access_denied = 10013;
inline constexpr int invalid_argument = 10022;
inline constexpr int too_many_sockets = 10024;
inline constexpr int would_block = 10035;      // part of the send was queued
inline constexpr int family_not_supported = 10047;
inline constexpr int address_in_use = 10048;
inline constexpr int address_not_available = 10049;
inline constexpr int network_down = 10050;
inline constexpr int network_unreachable = 10051;
inline constexpr int connection_aborted = 10053;
inline constexpr int connection_reset = 10054;
inline constexpr int no_buffer_space = 10055;
inline constexpr int already_connected = 10056;
inline constexpr int not_connected = 10057;
inline constexpr int peer_shut_down = 10058;
inline constexpr int timed_out = 10060;
inline constexpr int refused = 10061;
inline constexpr int host_unreachable = 10065;
}  // namespace socket_result

// The system's errno as one of the codes above.
int socket_error_from_errno(int error);

// Network event bits that ProcessEvents reports.
namespace network_event {
inline constexpr uint32_t read = 0x01;
inline constexpr uint32_t write = 0x02;
inline constexpr uint32_t connect = 0x10;
inline constexpr uint32_t close = 0x20;
}  // namespace network_event

// Bytes received on one connection and not consumed yet.
struct receive_buffer {
    std::vector<uint8_t> bytes;  // capacity is what was reserved
    size_t count = 0;

    const uint8_t* data() const { return bytes.data(); }
    void append(const uint8_t* data, size_t n);
};

// What one ProcessEvents call saw.  The buffer stays valid while it is held,
// even when the connection is closed meanwhile.
struct engine_events {
    uint32_t events = 0;
    uint32_t peer_address = 0;  // IPv4, network byte order
    int socket = -1;
    std::shared_ptr<receive_buffer> buffer;
    size_t received = 0;
    size_t sent = 0;
};

class tcp_socket_engine {
public:
    static constexpr int max_connections = 63;
    static constexpr size_t receive_chunk = 65536;

    tcp_socket_engine();
    ~tcp_socket_engine();
    tcp_socket_engine(const tcp_socket_engine&) = delete;
    tcp_socket_engine& operator=(const tcp_socket_engine&) = delete;

    // address in network byte order; idle_timeout_s 0 keeps idle connections.
    int connect(uint32_t address, uint16_t port, uint32_t wait_ms, uint32_t idle_timeout_s);
    int ProcessEvents(engine_events& out);
    int SendTo(int socket, const void* data, size_t length);
    int close_all();
    int socket_count() const;
    int single_socket();
    static void consume(receive_buffer& buffer, size_t n);

    // 0 no connection, 4 connecting, 5 connected.
    int state() const;

private:
    struct connection {
        int socket = -1;
        uint32_t peer = 0;
        std::vector<uint8_t> pending;
        size_t pending_sent = 0;
        uint64_t last_activity = 0;
        bool connecting = true;
        bool closed = false;
        std::shared_ptr<receive_buffer> buffer;
    };

    // The lock of every operation but ProcessEvents: breaks into a reader
    // that holds the lock inside its wait, and keeps it from taking the
    // lock back before this thread got it.
    class preempting_lock {
    public:
        explicit preempting_lock(tcp_socket_engine& engine);
        ~preempting_lock();
    private:
        tcp_socket_engine& engine_;
    };

    void wake_reader();
    void drain_wake();
    void close_connection(size_t i);
    void publish_count();
    void set_state(int state);
    void close_all_locked();
    int handle_connection(size_t i, short revents, engine_events& out);

    mutable std::mutex mutex_;
    std::mutex free_lock_;
    std::condition_variable free_signal_;
    int others_waiting_ = 0;  // guarded by free_lock_
    bool reader_in_wait_ = false;  // guarded by free_lock_
    int wake_fd_ = -1;

    std::vector<connection> connections_;  // guarded by mutex_
    std::vector<uint8_t> scratch_;
    size_t poll_index_ = 0;
    uint32_t wait_ms_ = 100;
    uint32_t idle_timeout_s_ = 0;

    // Mirrors of the connection count and state, readable without waiting
    // for a reader inside its wait.
    mutable std::mutex count_lock_;
    int count_ = 0;
    int state_ = 0;
};

// Milliseconds of a monotonic clock.
uint64_t engine_clock_ms();

}  // namespace server
