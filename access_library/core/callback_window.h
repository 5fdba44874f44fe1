#pragma once
// Hidden windows, each on a thread of its own, that turn a port's frame
// notifications into calls of a client's callback (OpenPortCB).

#include <cstdint>

namespace ostrevan {

using frame_callback = void (*)(uint32_t wparam, uint32_t lparam, uint32_t user);

// Private message that makes a callback window destroy itself.
inline constexpr uint32_t close_callback_window_message = 11023;

int32_t open_port_with_callback(uint32_t* port_id, void* setup_block, frame_callback callback, uint32_t user);

// Ends the callback windows bound to `client_handle` and waits up to
// `timeout_ms` for their threads.
void end_callback_windows_of(int32_t client_handle, uint32_t timeout_ms);
// Ends every callback window and waits up to `timeout_ms` for all threads.
void end_all_callback_windows(uint32_t timeout_ms);

}  // namespace ostrevan
