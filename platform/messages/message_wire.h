#pragma once
// The datagram that carries one posted message between processes, and where
// a process receives them. Both ends are this layer; the layout is kept
// fixed so that processes built at different times still agree.

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>

namespace platform::wire {

inline constexpr uint32_t post_magic = 0x544D5347u;  // "GSMT"

enum class target_kind : uint32_t {
    window = 1,  // target is a window handle
    thread = 2,  // target is a thread id
};

// A datagram carries 1..max_batch of these back to back.
inline constexpr size_t max_batch = 256;

// Native byte order: both ends are on the same machine.
struct posted_message {
    uint32_t magic;
    uint32_t kind;         // target_kind
    uint32_t target;
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
    uint32_t time;
    uint32_t sender_tid;
};
static_assert(sizeof(posted_message) == 40);
static_assert(offsetof(posted_message, wparam) == 16);
static_assert(offsetof(posted_message, lparam) == 24);
static_assert(offsetof(posted_message, time) == 32);

// The abstract socket address on which process (pid, start_time) receives,
// for the current user and TAVRISH_NAMESPACE. Returns the length to pass to
// sendto/bind.
socklen_t receiver_address(uint32_t pid, uint64_t start_time, sockaddr_un* address);

// The start time of a process in clock ticks since boot (from /proc), 0 when
// the process does not exist.
uint64_t process_start_time(uint32_t pid);

}  // namespace platform::wire
