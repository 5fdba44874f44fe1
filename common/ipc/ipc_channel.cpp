#include "common/ipc/ipc_channel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fmt/format.h>
#include <functional>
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
    std::atomic<uint64_t> control;  // slot 0
    std::atomic<uint32_t> next_sequence;
    // Counts the owners the mapping has had, so that a client attached to
    // an owner that died can tell that owner from its successor.
    std::atomic<uint32_t> owner_generation;
    // Slots the owner serves; 0 in a mapping of an owner that has only slot 0.
    std::atomic<uint32_t> slot_count;
    uint32_t reserved[11];
};
static_assert(sizeof(std::atomic<uint64_t>) == 8 && std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(ipc_channel::control_area) == 64);

namespace {

// Behind the control area: the control words of slots 1.., then their blocks.
struct slot_words {
    std::atomic<uint64_t> control[channel_slots - 1];
    uint64_t unused[8 - (channel_slots - 1) % 8];
};
static_assert(sizeof(slot_words) % 64 == 0);

// Slot k's objects: "free", "done" for slot 0, "free{k}", "done{k}" after it.
std::string slot_suffix(std::string_view kind, uint32_t k)
{
    return k == 0 ? std::string(kind) : fmt::format("{:s}{:d}", kind, k);
}
constexpr size_t longest_slot_suffix = 4 + (channel_slots > 10 ? 2 : 1);

size_t single_slot_size(uint32_t block) { return size_t(block) + sizeof(ipc_channel::control_area); }
size_t all_slots_size(uint32_t block)
{
    return single_slot_size(block) + sizeof(slot_words) + size_t(channel_slots - 1) * block;
}

}  // namespace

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

std::atomic<uint64_t>& ipc_channel::slot_word(uint32_t k) const
{
    if (k == 0) return control()->control;
    auto* words = reinterpret_cast<slot_words*>(reinterpret_cast<uint8_t*>(control()) + sizeof(control_area));
    return words->control[k - 1];
}

uint8_t* ipc_channel::slot_block(uint32_t k) const
{
    auto* base = static_cast<uint8_t*>(mapping_.data());
    if (k == 0) return base;
    return base + single_slot_size(size_) + sizeof(slot_words) + size_t(k - 1) * size_;
}

// Opens slot k's objects once; a client opens the slots beyond 0 only when
// it first finds the lower ones taken.
bool ipc_channel::open_slot(uint32_t k)
{
    slot& s = slots_[k];
    if (s.ready.load(std::memory_order_acquire)) return true;
    std::lock_guard guard(slot_open_lock_);
    if (s.ready.load(std::memory_order_relaxed)) return true;
    if (!owner_ && !s.client_mutex.create(make_object_name(slot_suffix("free", k)))) return false;
    if (!s.reply_event.create(make_object_name(slot_suffix("done", k)), false, false)) {
        s.client_mutex.close();
        return false;
    }
    s.ready.store(true, std::memory_order_release);
    return true;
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
    // Cut names would make every slot's objects those of slot 0.
    const bool names_fit = base_name_.size() + longest_slot_suffix <= protocol::object_name_max;
    if (owner) {
        bool existed = false;
        if (!mapping_.create(make_object_name("mem"), all_slots_size(size), &existed)) return fail_open(open_failed);
        if (mapping_.size() < single_slot_size(size)) return fail_open(open_failed);
        // The mapping outlives an owner that was killed as long as one of its
        // clients still holds it. Only a live owner holds the owner mutex, so
        // when it is gone the channel is free for a successor.
        bool owner_existed = false;
        if (!owner_mutex_.create(make_object_name("_svr"), false, &owner_existed)) return fail_open(open_failed);
        if (owner_existed) return fail_open(open_owner_exists);
        owner_ = true;
        slot_count_ = names_fit && mapping_.size() >= all_slots_size(size) ? channel_slots : 1;
        control_area* c = control();
        c->owner_generation.fetch_add(1, std::memory_order_acq_rel);
        c->slot_count.store(slot_count_, std::memory_order_release);
        for (uint32_t k = 0; k < slot_count_; ++k) {
            if (!open_slot(k)) return fail_open(open_failed);
            // A request left for the dead owner is not ours to answer: its
            // client gives up on it when it sees its owner gone.
            if (existed) slots_[k].received_sequence = sequence_of(slot_word(k).load(std::memory_order_acquire));
        }
    } else {
        if (!mapping_.open(make_object_name("mem"))) return fail_open(open_no_owner);
        if (mapping_.size() < single_slot_size(size)) return fail_open(open_failed);
        owner_ = false;
        const uint32_t offered = control()->slot_count.load(std::memory_order_acquire);
        slot_count_ = names_fit && offered >= 1 && mapping_.size() >= all_slots_size(size)
                          ? std::min(offered, channel_slots) : 1;
        if (!open_slot(0)) return fail_open(open_failed);
        platform::named_mutex probe;
        owner_alive_ = probe.open(make_object_name("_svr"));
        owner_generation_ = control()->owner_generation.load(std::memory_order_acquire);
    }
    if (!request_event_.create(make_object_name("exec"), false, false)) return fail_open(open_failed);
    open_ = true;
    return open_ok;
}

void ipc_channel::close()
{
    owner_mutex_.close();
    request_event_.close();
    for (slot& s : slots_) {
        s.client_mutex.close();
        s.reply_event.close();
        s.ready.store(false, std::memory_order_relaxed);
        s.received_sequence = 0;
    }
    mapping_.close();
    open_ = owner_ = owner_alive_ = false;
    size_ = 0;
    slot_count_ = 0;
    current_slot_ = next_scan_ = 0;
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
    for (;;) {
        // Requests already waiting are taken without a wait: the "exec"
        // signals of several clients may have come as one.
        for (uint32_t i = 0; i < slot_count_; ++i) {
            const uint32_t k = (next_scan_ + i) % slot_count_;
            slot& s = slots_[k];
            std::atomic<uint64_t>& w = slot_word(k);
            const uint64_t before = w.load(std::memory_order_acquire);
            // A slot whose client gave up, or whose request was handled
            // already, holds no request.
            if (state_of(before) != state_busy || sequence_of(before) == s.received_sequence) continue;
            std::memcpy(block.data(), slot_block(k), protocol::ipc_block_size);
            // A client that gave up and a new one that wrote meanwhile make the
            // copy unusable; the new client's own signal follows.
            if (w.load(std::memory_order_acquire) != before) continue;
            s.received_sequence = sequence_of(before);
            current_slot_ = k;
            next_scan_ = (k + 1) % slot_count_;
            return true;
        }
        const auto now = clock::now();
        const uint32_t left = now >= deadline ? 0 : uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        if (request_event_.wait(left) != platform::wait_result::signaled) return false;
    }
}

// Takes a free slot: the lowest one free at once, else waits for one.
int ipc_channel::lock_slot(uint32_t timeout_ms, uint32_t& k)
{
    auto taken = [](platform::wait_result r) {
        return r == platform::wait_result::signaled || r == platform::wait_result::abandoned;
    };
    for (k = 0; k < slot_count_; ++k)
        if (open_slot(k) && taken(slots_[k].client_mutex.lock(0))) return transact_ok;
    // All taken: queue on one slot, spread over the slots by thread.
    k = uint32_t(std::hash<std::thread::id>{}(std::this_thread::get_id()) % slot_count_);
    if (!open_slot(k)) k = 0;
    return taken(slots_[k].client_mutex.lock(timeout_ms)) ? transact_ok : transact_timeout;
}

int ipc_channel::transact(ipc_message& block, uint32_t timeout_ms)
{
    if (!open_) return transact_not_open;
    if (!owner_) return client_transact(block, timeout_ms);

    slot& s = slots_[current_slot_];
    std::atomic<uint64_t>& w = slot_word(current_slot_);
    uint64_t expected = word(s.received_sequence, state_busy);
    if (!w.compare_exchange_strong(expected, word(s.received_sequence, state_replying), std::memory_order_acq_rel))
        return transact_ok;  // the client is gone: its reply is dropped
    std::memcpy(slot_block(current_slot_), block.data(), protocol::ipc_block_size);
    w.store(word(s.received_sequence, state_replied), std::memory_order_release);
    s.reply_event.set();
    return transact_ok;
}

int ipc_channel::client_transact(ipc_message& block, uint32_t timeout_ms)
{
    control_area* c = control();
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto remaining = [&](clock::time_point deadline) -> uint32_t {
        const auto now = clock::now();
        return now >= deadline ? 0 : uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    };
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);

    uint32_t k = 0;
    if (lock_slot(timeout_ms, k) != transact_ok) return transact_timeout;
    slot& s = slots_[k];
    std::atomic<uint64_t>& sw = slot_word(k);
    uint8_t* data = slot_block(k);

    // A previous holder that died may have left the owner writing a reply.
    for (auto w = sw.load(std::memory_order_acquire); state_of(w) == state_replying;
         w = sw.load(std::memory_order_acquire)) {
        if (clock::now() - start > replying_grace) break;
        std::this_thread::yield();
    }
    s.reply_event.reset();

    const uint32_t sequence = c->next_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
    sw.store(word(sequence, state_idle), std::memory_order_release);
    std::memcpy(data, block.data(), protocol::ipc_block_size);
    sw.store(word(sequence, state_busy), std::memory_order_release);
    request_event_.set();

    auto finish_with_reply = [&] {
        std::memcpy(block.data(), data, protocol::ipc_block_size);
        sw.store(word(sequence, state_idle), std::memory_order_release);
        s.client_mutex.unlock();
        return transact_ok;
    };

    // The wait goes in slices so that an owner that has gone away (its
    // thread ended between our open and this request) ends the wait early
    // instead of after the whole time-out.
    int slices_without_owner = 0;
    for (;;) {
        const auto slice_end = std::min(deadline, clock::now() + owner_check_slice);
        const auto w = s.reply_event.wait(remaining(slice_end));
        uint64_t current = sw.load(std::memory_order_acquire);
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
        if (sw.compare_exchange_strong(expected, word(sequence, state_abandoned), std::memory_order_acq_rel)) {
            s.client_mutex.unlock();
            return transact_timeout;
        }
        const auto grace = clock::now() + replying_grace;
        while (clock::now() < grace) {
            current = sw.load(std::memory_order_acquire);
            if (current == word(sequence, state_replied)) {
                s.reply_event.reset();
                return finish_with_reply();
            }
            s.reply_event.wait(10);
        }
        s.client_mutex.unlock();
        return transact_timeout;
    }
}

}  // namespace ipc
