/*
 * Keeps one TCP connection alive with a reader thread that hands received data to on_received and
 * re-establishes a lost connection until it is stopped. open_link connects in the caller's thread
 * and then starts the reader; close_link sets stop_, closes the sockets and joins the reader.
 * After a loss the reader calls on_lost, retries in reconnect with growing pauses, and calls
 * on_restored once connected. A link has to go through close_link before it can be opened again.
 */
#include "server/transports/network/tcp_link.h"

#include <fmt/format.h>

#include "platform/logging/logger.h"

namespace server {

using namespace std::chrono_literals;

// Attempts count from 0, so the first 21 follow without a pause, the next 30 after 5 s each.
std::chrono::milliseconds default_reconnect_pause(int attempt)
{
    if (attempt <= 20) return 0ms;
    if (attempt <= 50) return 5000ms;
    if (attempt <= 100) return 10000ms;
    return 60000ms;
}

std::string dotted_address(uint32_t a)
{
    // Prints the bytes as they lie in memory, so the address has to be in network order.
    const auto* b = reinterpret_cast<const uint8_t*>(&a);
    return fmt::format("{}.{}.{}.{}", b[0], b[1], b[2], b[3]);
}

tcp_link::tcp_link() : pauses_(default_reconnect_pause) {}

// Destroying a std::thread that is still joinable would end the program.
tcp_link::~tcp_link() { close_link(); }

void tcp_link::set_reconnect_pauses(reconnect_pauses pauses)
{
    std::lock_guard lock(pauses_lock_);
    // An empty function brings back the default. A change counts from the next attempt on, not for
    // a pause already running.
    pauses_ = pauses ? std::move(pauses) : reconnect_pauses(default_reconnect_pause);
}

// Returns 0 once the connect event arrives. Timeouts use up one of connect_cycles; other errors
// end the wait at once.
int tcp_link::wait_for_connect(bool stoppable)
{
    int code = 0;
    for (int cycle = 0; cycle < connect_cycles; ++cycle) {
        if (stoppable && stop_) return socket_result::not_connected;
        engine_events ev;
        code = engine_.ProcessEvents(ev);
        if (code == 0 && (ev.events & network_event::connect)) return 0;
        if (code != 0 && code != socket_result::wait_timeout) return code;
    }
    // The last cycle may have succeeded without a connect event, which must not look like a
    // connection.
    return code == 0 ? socket_result::not_connected : code;
}

int tcp_link::open_link(uint32_t address, uint16_t port, std::string thread_name)
{
    // A reader that is still re-establishing an earlier connection keeps
    // the engine; a second one must never start beside it.
    if (engine_.socket_count() != 0 || running_ || reader_.joinable()) return link_result::failed;
    int code = engine_.connect(address, port, wait_ms, 0);
    if (code != 0) {
        if (engine_.socket_count() != 0) engine_.close_all();
        return code == socket_result::timed_out ? link_result::timed_out
               : code == socket_result::refused ? link_result::refused
                                                : link_result::failed;
    }
    code = wait_for_connect(false);
    if (code != 0) {
        if (engine_.socket_count() != 0) engine_.close_all();
        return (code == socket_result::wait_timeout || code == socket_result::timed_out) ? link_result::timed_out
               : code == socket_result::refused                                          ? link_result::refused
                                                                                          : link_result::failed;
    }
    // Stored before the reader starts, because reconnect uses them in that thread.
    address_ = address;
    port_ = port;
    thread_name_ = std::move(thread_name);
    stop_ = false;
    // Set before the thread exists; set afterwards, it could overwrite the false of a reader that
    // has already ended.
    running_ = true;
    try {
        reader_ = std::thread([this] {
            if (!thread_name_.empty()) logging::set_thread_name(thread_name_);
            reader_loop();
            running_ = false;
        });
    } catch (const std::system_error&) {
        running_ = false;
        engine_.close_all();
        return link_result::failed;
    }
    return link_result::connected;
}

// Must not be called from the reader thread, which would then join itself.
void tcp_link::close_link()
{
    // Set before the sockets are closed, so that the reader takes the closing as a stop and not as
    // a loss.
    stop_ = true;
    if (engine_.socket_count() != 0) engine_.close_all();
    if (reader_.joinable()) reader_.join();
    // The reader may have opened a new socket in reconnect between the first closing and its end.
    if (engine_.socket_count() != 0) engine_.close_all();
    stop_ = false;
}

int tcp_link::send_bytes(const void* data, size_t length)
{
    return engine_.SendTo(engine_.single_socket(), data, length);
}

void tcp_link::drop_connection()
{
    // stop_ stays false, so unlike close_link this does not end the reader.
    if (engine_.socket_count() != 0) engine_.close_all();
}

bool tcp_link::sleep_unless_stopped(std::chrono::milliseconds pause)
{
    const auto end = std::chrono::steady_clock::now() + pause;
    while (!stop_) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        // Sleeps in slices of at most 100 ms so that a stop is noticed soon even in a 60 s pause.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(100ms, end - now));
    }
    return false;
}

void tcp_link::reader_loop()
{
    for (;;) {
        engine_events ev;
        const int code = engine_.ProcessEvents(ev);
        if (stop_) {
            if (engine_.socket_count() != 0) engine_.close_all();
            return;
        }
        if (code == socket_result::wait_timeout) continue;
        // Handled before the code is judged, so data that comes along with an error is still
        // delivered.
        if ((ev.events & network_event::read) && ev.buffer) on_received(*ev.buffer);
        // These codes do not start a reconnect themselves; the engine is asked again, and a code
        // outside this list does.
        if (code == 0 || code == socket_result::connection_aborted || code == socket_result::connection_reset ||
            code == socket_result::peer_shut_down || code == socket_result::refused)
            continue;
        on_lost();
        if (!reconnect()) {
            if (engine_.socket_count() != 0) engine_.close_all();
            return;
        }
        on_restored();
    }
}

bool tcp_link::reconnect()
{
    // Retries without limit until stopped; the count, and with it the pause, starts over after
    // each loss.
    for (int attempt = 0;; ++attempt) {
        std::chrono::milliseconds pause;
        {
            // Held just to work out the pause, so set_reconnect_pauses need not wait for the
            // sleep.
            std::lock_guard lock(pauses_lock_);
            pause = pauses_(attempt);
        }
        if (!sleep_unless_stopped(pause)) return false;
        const int code = engine_.connect(address_, port_, wait_ms, 0);
        if (code == socket_result::already_connected) {
            engine_.close_all();
            continue;
        }
        if (code != 0) continue;
        if (wait_for_connect(true) == 0) return true;
        if (stop_) return false;
        // An attempt that never completed leaves its socket; drop it now so
        // that the next attempt starts clean.
        if (engine_.socket_count() != 0) engine_.close_all();
    }
}

}  // namespace server
