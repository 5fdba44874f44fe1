/*
 * Holds the one shared state object behind state() and small helpers over it: the registered
 * message numbers, a locked count of open ports and a post to the server window.
 */
#include "server/core/server_state.h"

#include "common/protocol/window_messages.h"

namespace server {

server_state& state()
{
    static server_state* s = new server_state;  // device threads may outlive main's statics
    return *s;
}

void register_messages()
{
    auto& s = state();
    s.dali_data_message = platform::RegisterWindowMessage(protocol::dali_data_message_name);
    s.dali_notification_message = platform::RegisterWindowMessage(protocol::dali_notification_message_name);
    s.dali_ex_data_message = platform::RegisterWindowMessage(protocol::dali_ex_data_message_name);
    s.kirt_event_message = platform::RegisterWindowMessage(protocol::kirt_event_message_name);
}

int open_port_count()
{
    std::lock_guard lock(state().open_port_lock);
    return static_cast<int>(state().open_ports.size());
}

void post_idle_timer(uint32_t command, int32_t value)
{
    // Loaded once, so the window tested is the window posted to even if another thread clears the
    // handle in between.
    if (const auto window = state().server_window.load())
        platform::PostMessage(window, protocol::idle_timer_message, command, value);
}

}  // namespace server
