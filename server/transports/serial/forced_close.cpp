#include "server/transports/serial/forced_close.h"

#include <thread>

#include "common/ipc/ipc_channel.h"
#include "common/protocol/ipc_message.h"
#include "platform/logging/logger.h"

namespace server {

namespace {

constexpr uint32_t reply_timeout_ms = 2000;

void close_port_by_force(uint32_t port_id)
{
    ipc::ipc_channel channel;
    const std::string name = ipc::channel_base_name(protocol::device_channel_prefix, port_id);
    if (channel.open(false, uint32_t(protocol::ipc_block_size), name) != ipc::open_ok) {
        logging::info("forced close of port {}: its device channel is gone", port_id);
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
    channel.transact(m, reply_timeout_ms);
    channel.close();
}

}  // namespace

void schedule_forced_close(uint32_t port_id, std::chrono::milliseconds delay)
{
    std::thread([port_id, delay] {
        logging::set_thread_name("forced close");
        std::this_thread::sleep_for(delay);
        close_port_by_force(port_id);
    }).detach();
}

}  // namespace server
