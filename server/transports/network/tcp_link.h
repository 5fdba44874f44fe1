#pragma once
// One persistent TCP client connection on a tcp_socket_engine, with a reader
// thread that hands received bytes to the owner and re-establishes a lost
// connection with growing pauses.  The HTTP request client and the Modbus
// link are built on it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "server/transports/network/tcp_socket_engine.h"

namespace server {

// The pause before reconnect attempt n (counted from 0 after each loss).
using reconnect_pauses = std::function<std::chrono::milliseconds(int attempt)>;
// No pause for attempts 0..20, 5 s for 21..50, 10 s for 51..100, 60 s beyond.
std::chrono::milliseconds default_reconnect_pause(int attempt);

// Connect results of the link's users.
namespace link_result {
inline constexpr int connected = 1;
inline constexpr int failed = -1;
inline constexpr int timed_out = -4;
inline constexpr int refused = -5;
}  // namespace link_result

class tcp_link {
public:
    static constexpr uint32_t wait_ms = 100;
    static constexpr int connect_cycles = 30;

    tcp_link();
    virtual ~tcp_link();
    tcp_link(const tcp_link&) = delete;
    tcp_link& operator=(const tcp_link&) = delete;

    // Replaces the reconnect pause schedule (before the first open).
    void set_reconnect_pauses(reconnect_pauses pauses);

    int socket_count() const { return engine_.socket_count(); }
    bool reader_running() const { return running_; }

    // The reader thread's handling of one batch of received bytes, without a
    // connection: the answer decoders are driven through it (fuzz targets).
    void take_received(receive_buffer& buffer) { on_received(buffer); }

protected:
    // address in network byte order; link_result codes.  thread_name names
    // the reader in the log (empty: the logger's default).
    int open_link(uint32_t address, uint16_t port, std::string thread_name);
    // Stops the reader and closes the socket.  Owners call it in their
    // destructor, before their own members go.
    void close_link();
    // The engine's SendTo on the one socket.
    int send_bytes(const void* data, size_t length);
    // Closes the connection from the owner's side; the reader then reports
    // it lost and re-establishes it as after any loss.
    void drop_connection();

    // Reader thread: bytes arrived; the owner consumes what it used.
    virtual void on_received(receive_buffer& buffer) = 0;
    // Reader thread: the connection went down / came back.
    virtual void on_lost() {}
    virtual void on_restored() {}

    uint32_t address_ = 0;  // network byte order
    uint16_t port_ = 0;

private:
    void reader_loop();
    bool reconnect();
    bool sleep_unless_stopped(std::chrono::milliseconds pause);
    // Runs up to connect_cycles waits for the connect event; 0 on success.
    int wait_for_connect(bool stoppable);

    tcp_socket_engine engine_;
    std::thread reader_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::mutex pauses_lock_;
    reconnect_pauses pauses_;
    std::string thread_name_;
};

// "a.b.c.d" of an address in network byte order.
std::string dotted_address(uint32_t network_order_address);

}  // namespace server
