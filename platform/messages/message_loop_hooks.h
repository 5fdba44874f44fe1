#pragma once
// For event loops of GUI toolkits that take over dispatching for a thread.

#include <cstdint>
#include <functional>

namespace platform {

// Installs (or with an empty function removes) the notifier of the calling
// thread's queue. It is called from any thread, without locks held, when a
// message arrives in an empty queue, when a quit is posted, and when the
// thread's timers change. It must be cheap and must not call into this layer;
// the usual answer is to post an event to the loop, which then drains the
// queue with PeekMessage + DispatchMessage until it is empty.
void set_queue_notifier(std::function<void()> notifier);

// Milliseconds until the calling thread's next timer is due (0: due now),
// -1 when it has no timers.
int64_t next_timer_delay_ms();

}  // namespace platform
