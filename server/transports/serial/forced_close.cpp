/*
 * Waits on a detached thread and then asks a port's device channel to close the port, unless
 * cancelled first. The ticket is the state shared by the caller and that thread:
 * schedule_forced_close creates it, cancel_forced_close sets its flag, and the thread looks at the
 * flag while waiting and again once the channel is open.
 */
#include "server/transports/serial/forced_close.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/ipc/ipc_channel.h"
#include "common/protocol/ipc_message.h"
#include "platform/logging/logger.h"

namespace server {

// Owned jointly through a shared pointer, so it lasts until both the caller and the thread have
// let go of it.
class forced_close_ticket {
public:
    explicit forced_close_ticket(uint32_t port_id) : port_id_(port_id) {}

    uint32_t port_id() const { return port_id_; }

    void cancel()
    {
        {
            // Setting the flag under the lock means a waiter cannot miss it between testing the
            // flag and going to sleep.
            std::lock_guard lock(lock_);
            cancelled_ = true;
        }
        changed_.notify_all();
    }
    bool cancelled() const
    {
        std::lock_guard lock(lock_);
        return cancelled_;
    }
    // False when cancelled before the delay ran out.
    bool wait(std::chrono::milliseconds delay)
    {
        std::unique_lock lock(lock_);
        // wait_for returns the flag's value, so a wake-up without a cancel goes on waiting, and a
        // cancel made before the wait began ends it at once.
        return !changed_.wait_for(lock, delay, [&] { return cancelled_; });
    }

private:
    const uint32_t port_id_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

namespace {

constexpr uint32_t reply_timeout_ms = 2000;

void close_port_by_force(const forced_close_ticket& ticket)
{
    const uint32_t port_id = ticket.port_id();
    ipc::ipc_channel channel;
    const std::string name = ipc::channel_base_name(protocol::device_channel_prefix, port_id);
    if (channel.open(false, uint32_t(protocol::ipc_block_size), name) != ipc::open_ok) {
        logging::info("forced close of port {}: its device channel is gone", port_id);
        return;
    }
    // The session cancels before its device thread lets go of the channel, so
    // a channel opened after the cancel may already be the next session's:
    // look again now that it is open.
    if (ticket.cancelled()) {
        logging::info("forced close of port {}: its session has ended", port_id);
        channel.close();
        return;
    }
    protocol::ipc_message m;
    protocol::force_close_port_message request{};
    request.header.length = 12;
    request.header.command = uint16_t(protocol::ipc_command::force_close_port);
    request.a = -1;
    request.result = -1;
    m.put(request);
    logging::info("closing port {} by force", port_id);
    // The reply is not looked at; the timeout merely limits how long the thread stays.
    channel.transact(m, reply_timeout_ms);
    channel.close();
}

}  // namespace

forced_close_handle schedule_forced_close(uint32_t port_id, std::chrono::milliseconds delay)
{
    auto ticket = std::make_shared<forced_close_ticket>(port_id);
    // The thread holds its own copies of the ticket and the delay, since nobody joins it and the
    // caller may be gone when it wakes.
    std::thread([ticket, delay] {
        logging::set_thread_name("forced close");
        if (!ticket->wait(delay)) {
            logging::info("forced close of port {} cancelled", ticket->port_id());
            return;
        }
        close_port_by_force(*ticket);
    }).detach();
    return ticket;
}

void cancel_forced_close(const forced_close_handle& handle)
{
    if (handle) handle->cancel();
}

}  // namespace server
