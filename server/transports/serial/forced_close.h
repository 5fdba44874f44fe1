#pragma once
// Closes a port for all its clients a while later, through the port's own
// device channel, from a detached thread; the caller keeps nothing.

#include <chrono>
#include <cstdint>

namespace server {

inline constexpr std::chrono::milliseconds forced_close_delay{7000};

void schedule_forced_close(uint32_t port_id, std::chrono::milliseconds delay = forced_close_delay);

}  // namespace server
