#pragma once
// One channel between an owner (the server thread, or a port's device
// thread) and its clients: a 4096-byte block in a named mapping, an owner
// mutex whose existence tells that the owner is alive, a client mutex that
// serialises the clients, and two auto-reset events for "request ready" and
// "reply ready".
//
// Beside the block the mapping holds a small control word (sequence number
// and state).  It makes each reply belong to exactly one request: an owner's
// late reply after the client gave up is dropped instead of being read by the
// next client, and a request is never dispatched twice.
//
// The block, its client mutex ("free") and reply event ("done") form slot 0.
// Behind the control area the mapping holds further slots, each with its own
// block, control word, client mutex ("free1", ...) and reply event ("done1",
// ...).  A client takes the first free slot, so that several clients queue
// their requests at once and the owner goes from one reply straight to the
// next request instead of waiting for the next client to wake up and write.
// The owner serves the slots in turn; one "exec" event tells it that some
// slot holds a new request.  A client that knows only slot 0 still works.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "common/protocol/ipc_message.h"
#include "platform/kernel/kernel_objects.h"

namespace ipc {

using protocol::ipc_message;

// Results of ipc_channel::open.
inline constexpr int open_ok = 0;
inline constexpr int open_no_owner = 1;       // client role: nobody owns the channel
inline constexpr int open_owner_exists = 2;   // owner role: another owner is present
inline constexpr int open_failed = 100;

// Results of ipc_channel::transact.
inline constexpr int transact_ok = 0;
inline constexpr int transact_timeout = 3;
inline constexpr int transact_not_open = 4;

// The owner polls its run flag between waits of this length.
inline constexpr uint32_t owner_slice_ms = 1000;

// Request slots of a channel (slot 0 included).
inline constexpr uint32_t channel_slots = 8;

class ipc_channel {
public:
    ipc_channel() = default;
    ~ipc_channel();
    ipc_channel(const ipc_channel&) = delete;
    ipc_channel& operator=(const ipc_channel&) = delete;

    int open(bool owner, uint32_t size, std::string_view base_name);
    void close();

    // Client role: one request/reply exchange; the reply replaces `block`
    // (on a time-out `block` keeps the request as sent).
    // Owner role: the reply to the request last received.
    int transact(ipc_message& block, uint32_t timeout_ms);

    // Owner role: waits up to `timeout_ms` for the next request and copies it
    // into `block`.  False when none came.
    bool receive(ipc_message& block, uint32_t timeout_ms = owner_slice_ms);

    // Client role: does the owner still exist (its owner mutex can be opened)?
    // When it existed at open, only that same owner counts, not a successor
    // that took the channel over after it died.
    bool owner_alive() const;
    // Owner role: gives up the owner mutex early, so that clients treat the
    // owner as gone (a port closed by force).
    void close_owner_mutex();

    // Slots this handle uses: channel_slots, or 1 where the owner offers no
    // more or where the object names would be cut into those of slot 0.
    uint32_t slot_count() const { return slot_count_; }

    bool is_open() const { return open_; }
    bool is_owner() const { return owner_; }
    bool owner_alive_at_open() const { return owner_alive_; }
    const std::string& base_name() const { return base_name_; }
    uint32_t size() const { return size_; }

    // Base name + suffix, cut to protocol::object_name_max characters.
    std::string make_object_name(std::string_view suffix) const;

    // The control words behind the block (layout in the source).
    struct control_area;

private:
    struct slot {
        platform::named_mutex client_mutex;
        platform::named_event reply_event;
        std::atomic<bool> ready{false};   // objects opened (client: on first use)
        uint32_t received_sequence = 0;   // owner: the request last taken from it
    };
    control_area* control() const;
    std::atomic<uint64_t>& slot_word(uint32_t k) const;
    uint8_t* slot_block(uint32_t k) const;
    bool open_slot(uint32_t k);
    int lock_slot(uint32_t timeout_ms, uint32_t& k);
    int fail_open(int result);
    int client_transact(ipc_message& block, uint32_t timeout_ms);

    bool open_ = false;
    bool owner_ = false;
    bool owner_alive_ = false;
    std::string base_name_;
    uint32_t size_ = 0;
    uint32_t slot_count_ = 0;
    platform::named_mutex owner_mutex_;
    platform::named_event request_event_;
    platform::shared_memory mapping_;
    std::array<slot, channel_slots> slots_;
    std::mutex slot_open_lock_;       // client: opening a slot's objects
    uint32_t current_slot_ = 0;       // owner: the slot of the request being handled
    uint32_t next_scan_ = 0;          // owner: where the next look for requests starts
    uint32_t owner_generation_ = 0;   // client: the owner attached to at open
};

// "{prefix}{number:08x}": the base name of a channel.
std::string channel_base_name(std::string_view prefix, uint32_t number);

}  // namespace ipc
