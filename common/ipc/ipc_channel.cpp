#include "common/ipc/ipc_channel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fmt/format.h>
#include <thread>

namespace ipc {

namespace {

// Control word: sequence number in the high half, state in the low half.
enum : uint32_t {
    state_idle = 0,
    state_busy = 1,       // a client's request waits for its reply
    state_replying = 2,   // the owner is copying the reply in
    state_replied = 3,
    state_abandoned = 4,  // the client gave up waiting
};

constexpr uint64_t word(uint32_t sequence, uint32_t state) { return (uint64_t(sequence) << 32) | state; }
constexpr uint32_t sequence_of(uint64_t w) { return uint32_t(w >> 32); }
constexpr uint32_t state_of(uint64_t w) { return uint32_t(w); }

// A reply that the owner has begun to write is waited for this much longer.
constexpr auto replying_grace = std::chrono::milliseconds(1000);
// How often a waiting client looks whether the owner still exists.
constexpr auto owner_check_slice = std::chrono::milliseconds(250);

}  // namespace

struct ipc_channel::control_area {
    std::atomic<uint64_t> control;
    std::atomic<uint32_t> next_sequence;
    // Counts the owners the mapping has had, so that a client attached to
    // an owner that died can tell that owner from its successor.
    std::atomic<uint32_t> owner_generation;
    uint32_t reserved[12];
};
static_assert(sizeof(std::atomic<uint64_t>) == 8 && std::atomic<uint64_t>::is_always_lock_free);

std::string channel_base_name(std::string_view prefix, uint32_t number)
{
    return fmt::format("{:s}{:08x}", prefix, number);
}

ipc_channel::~ipc_channel() { close(); }

std::string ipc_channel::make_object_name(std::string_view suffix) const
{
    std::string name = base_name_;
    name.append(suffix);
    if (name.size() > protocol::object_name_max) name.resize(protocol::object_name_max);
    return name;
}

ipc_channel::control_area* ipc_channel::control() const
{
    return reinterpret_cast<control_area*>(static_cast<uint8_t*>(mapping_.data()) + size_);
}

int ipc_channel::fail_open(int result)
{
    close();
    return result;
}

int ipc_channel::open(bool owner, uint32_t size, std::string_view base_name)
{
    close();
    base_name_ = std::string(base_name);
    size_ = size;  // control() lies behind the block
    const size_t mapped = size_t(size) + sizeof(control_area);
    if (owner) {
        bool existed = false;
        if (!mapping_.create(make_object_name("mem"), mapped, &existed)) return fail_open(open_failed);
        if (mapping_.size() < mapped) return fail_open(open_failed);
        // The mapping outlives an owner that was killed as long as one of its
        // clients still holds it. Only a live owner holds the owner mutex, so
        // when it is gone the channel is free for a successor.
        bool owner_existed = false;
        if (!owner_mutex_.create(make_object_name("_svr"), false, &owner_existed)) return fail_open(open_failed);
        if (owner_existed) return fail_open(open_owner_exists);
        owner_ = true;
        control_area* c = control();
        c->owner_generation.fetch_add(1, std::memory_order_acq_rel);
        // A request left for the dead owner is not ours to answer: its
        // client gives up on it when it sees its owner gone.
        if (existed) received_sequence_ = sequence_of(c->control.load(std::memory_order_acquire));
    } else {
        if (!mapping_.open(make_object_name("mem"))) return fail_open(open_no_owner);
        if (mapping_.size() < mapped) return fail_open(open_failed);
        if (!client_mutex_.create(make_object_name("free"))) return fail_open(open_failed);
        owner_ = false;
        platform::named_mutex probe;
        owner_alive_ = probe.open(make_object_name("_svr"));
        owner_generation_ = control()->owner_generation.load(std::memory_order_acquire);
    }
    if (!request_event_.create(make_object_name("exec"), false, false) ||
        !reply_event_.create(make_object_name("done"), false, false))
        return fail_open(open_failed);
    open_ = true;
    return open_ok;
}

void ipc_channel::close()
{
    owner_mutex_.close();
    request_event_.close();
    reply_event_.close();
    client_mutex_.close();
    mapping_.close();
    open_ = owner_ = owner_alive_ = false;
    size_ = 0;
    received_sequence_ = 0;
    owner_generation_ = 0;
}

bool ipc_channel::owner_alive() const
{
    platform::named_mutex probe;
    if (!probe.open(make_object_name("_svr"))) return false;
    // A successor of the owner we attached to is another owner: what we
    // agreed with the first one (a client handle, an open port) it does not know.
    return !open_ || owner_ || !owner_alive_ ||
           control()->owner_generation.load(std::memory_order_acquire) == owner_generation_;
}

void ipc_channel::close_owner_mutex() { owner_mutex_.close(); }

bool ipc_channel::receive(ipc_message& block, uint32_t timeout_ms)
{
    if (!open_ || !owner_) return false;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    control_area* c = control();
    for (;;) {
        const auto now = clock::now();
        const uint32_t left = now >= deadline ? 0 : uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        if (request_event_.wait(left) != platform::wait_result::signaled) return false;
        const uint64_t before = c->control.load(std::memory_order_acquire);
        // An event left from a request its client already gave up on, or one
        // that was handled already, is not a request.
        if (state_of(before) != state_busy || sequence_of(before) == received_sequence_) {
            if (clock::now() >= deadline) return false;
            continue;
        }
        std::memcpy(block.data(), mapping_.data(), protocol::ipc_block_size);
        // A client that gave up and a new one that wrote meanwhile make the
        // copy unusable; the new client's own signal follows.
        if (c->control.load(std::memory_order_acquire) != before) continue;
        received_sequence_ = sequence_of(before);
        return true;
    }
}

int ipc_channel::transact(ipc_message& block, uint32_t timeout_ms)
{
    if (!open_) return transact_not_open;
    control_area* c = control();

    if (owner_) {
        uint64_t expected = word(received_sequence_, state_busy);
        if (!c->control.compare_exchange_strong(expected, word(received_sequence_, state_replying),
                                                std::memory_order_acq_rel))
            return transact_ok;  // the client is gone: its reply is dropped
        std::memcpy(mapping_.data(), block.data(), protocol::ipc_block_size);
        c->control.store(word(received_sequence_, state_replied), std::memory_order_release);
        reply_event_.set();
        return transact_ok;
    }

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto remaining = [&](clock::time_point deadline) -> uint32_t {
        const auto now = clock::now();
        return now >= deadline ? 0 : uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    };
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);

    const auto locked = client_mutex_.lock(timeout_ms);
    if (locked != platform::wait_result::signaled && locked != platform::wait_result::abandoned)
        return transact_timeout;

    // A previous holder that died may have left the owner writing a reply.
    for (auto w = c->control.load(std::memory_order_acquire); state_of(w) == state_replying;
         w = c->control.load(std::memory_order_acquire)) {
        if (clock::now() - start > replying_grace) break;
        std::this_thread::yield();
    }
    reply_event_.reset();

    const uint32_t sequence = c->next_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
    c->control.store(word(sequence, state_idle), std::memory_order_release);
    std::memcpy(mapping_.data(), block.data(), protocol::ipc_block_size);
    c->control.store(word(sequence, state_busy), std::memory_order_release);
    request_event_.set();

    auto finish_with_reply = [&] {
        std::memcpy(block.data(), mapping_.data(), protocol::ipc_block_size);
        c->control.store(word(sequence, state_idle), std::memory_order_release);
        client_mutex_.unlock();
        return transact_ok;
    };

    // The wait goes in slices so that an owner that has gone away (its
    // thread ended between our open and this request) ends the wait early
    // instead of after the whole time-out.
    int slices_without_owner = 0;
    for (;;) {
        const auto slice_end = std::min(deadline, clock::now() + owner_check_slice);
        const auto w = reply_event_.wait(remaining(slice_end));
        uint64_t current = c->control.load(std::memory_order_acquire);
        if (w == platform::wait_result::signaled) {
            if (current == word(sequence, state_replied)) return finish_with_reply();
            continue;  // not ours
        }
        if (clock::now() < deadline) {
            slices_without_owner = owner_alive() ? 0 : slices_without_owner + 1;
            if (slices_without_owner < 2) continue;
        }
        // Time-out: give up unless the owner has begun to reply.
        uint64_t expected = word(sequence, state_busy);
        if (c->control.compare_exchange_strong(expected, word(sequence, state_abandoned), std::memory_order_acq_rel)) {
            client_mutex_.unlock();
            return transact_timeout;
        }
        const auto grace = clock::now() + replying_grace;
        while (clock::now() < grace) {
            current = c->control.load(std::memory_order_acquire);
            if (current == word(sequence, state_replied)) {
                reply_event_.reset();
                return finish_with_reply();
            }
            reply_event_.wait(10);
        }
        client_mutex_.unlock();
        return transact_timeout;
    }
}

}  // namespace ipc
