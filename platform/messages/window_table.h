#pragma once
// The machine-wide table of live windows of the user: which process and
// thread own a handle. Shared by all processes through a named mapping.

#include <cstdint>

#include "platform/messages/window_messages.h"

namespace platform::detail {

struct window_owner {
    uint32_t pid = 0;
    uint32_t tid = 0;
    uint64_t start_time = 0;
};

// A handle is (generation << 16) | slot. Slots are handed out round-robin and
// a slot's generation grows with every use, so a handle comes back only after
// about 2^32 windows have been made.
inline constexpr uint32_t window_slot_count = 65536;

bool window_table_open();
// 0 when the table cannot be opened or every slot is held by a live process.
HWND window_table_allocate(const window_owner& owner);
void window_table_release(HWND hwnd);
// The owner of a live handle; false when the handle is not (or no longer) in
// the table. Does not check that the owner process still runs.
bool window_table_lookup(HWND hwnd, window_owner* owner);
// Whether the process (pid, start_time) still runs.
bool process_alive(uint32_t pid, uint64_t start_time);

}  // namespace platform::detail
