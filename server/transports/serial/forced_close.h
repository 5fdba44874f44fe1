#pragma once
// Closes a port for all its clients a while later, through the port's own
// device channel, from a detached thread.
//
// The close belongs to the session that asked for it: the caller keeps the
// handle and cancels it when that session ends, so that a later session on
// the same port (the same device channel) is never closed by it.

#include <chrono>
#include <cstdint>
#include <memory>

namespace server {

inline constexpr std::chrono::milliseconds forced_close_delay{7000};

class forced_close_ticket;
using forced_close_handle = std::shared_ptr<forced_close_ticket>;

forced_close_handle schedule_forced_close(uint32_t port_id, std::chrono::milliseconds delay = forced_close_delay);
// Nothing is sent once this returned (a close already on its way was for the
// session that is ending anyway).  An empty handle is ignored.
void cancel_forced_close(const forced_close_handle& handle);

}  // namespace server
