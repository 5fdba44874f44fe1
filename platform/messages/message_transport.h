#pragma once
// The process's datagram socket for messages between processes and the
// thread that reads it.

#include <cstddef>
#include <cstdint>

#include "platform/messages/message_wire.h"

namespace platform::detail {

struct received_message {
    wire::posted_message body;
    uint32_t sender_pid;
};

// Called on the receiver thread with a batch of accepted messages, in the
// order they arrived.
using deliver_function = void (*)(const received_message* messages, size_t count);

// Binds this process's socket and starts the receiver; false on failure.
// Safe to call more than once.
bool transport_start(deliver_function deliver);
// Sends to process (pid, start_time). While the receiver is full, messages
// are held in order and sent as soon as it has room (also at normal process
// exit, for a bounded time); a post waits, at most a short bound, only when
// very many are held. False when the receiver is gone or stayed full.
bool transport_send(uint32_t pid, uint64_t start_time, const wire::posted_message& message);
// Forgets the socket and receiver inherited over fork (the child makes its own).
void transport_forget_after_fork();

uint64_t own_start_time();

}  // namespace platform::detail
