/*
 * Hands events from posting threads to a draining one, and answers back through a flag. A writer
 * claims an index with the write counter, then takes that slot from free through writing to
 * filled; a reader claims with the read counter and takes it from filled through reading to free.
 * Claims come before the slot is touched, so each side must still wait for its state.
 */
#include "configurator/addressing/addressing_events.h"

#include <chrono>
#include <thread>

bool addressing_event_ring::reserve(uint32_t& index)
{
    uint32_t w = write_counter_.load();
    for (;;) {
        const uint32_t r = read_counter_.load();
        // Differences of the wrapping counters: the ring is full at 32.
        if (w - r >= capacity) return false;
        if (write_counter_.compare_exchange_weak(w, w + 1)) {
            // 32 divides 2^32, so the slot order survives the wrap: counter 0xFFFFFFFF gives 31,
            // the next one, 0, gives 0.
            index = w % capacity;
            return true;
        }
    }
}

bool addressing_event_ring::post(const addressing_event& event)
{
    if (!notify) return false;
    const bool question = is_question_event(event.kind);
    uint32_t index = 0;
    for (int waits = 0; !reserve(index); ++waits) {
        // Waits 0 to 9 sleep 50 ms each, so a plain event is given up after about 500 ms.
        if (!question && waits >= full_waits) {
            notify();
            return false;
        }
        if (question && aborted && aborted()) return false;
        notify();
        std::this_thread::sleep_for(std::chrono::milliseconds(full_wait_ms));
    }
    uint8_t expected = slot_free;
    while (!slot_state_[index].compare_exchange_weak(expected, slot_writing)) {
        // A failed exchange puts the state it found into expected; without the reset the next try
        // could match slot_reading and overwrite an event being taken.
        expected = slot_free;
        std::this_thread::yield();
    }
    slots_[index] = event;
    slot_state_[index].store(slot_filled, std::memory_order_release);
    notify();
    return true;
}

bool addressing_event_ring::take(addressing_event& out)
{
    uint32_t r = read_counter_.load();
    for (;;) {
        if (static_cast<int32_t>(write_counter_.load() - r) < 1) return false;
        if (read_counter_.compare_exchange_weak(r, r + 1)) break;
    }
    const uint32_t index = r % capacity;
    uint8_t expected = slot_filled;
    while (!slot_state_[index].compare_exchange_weak(expected, slot_reading, std::memory_order_acquire)) {
        expected = slot_filled;
        std::this_thread::yield();
    }
    out = std::move(slots_[index]);
    slots_[index].text.clear();
    slot_state_[index].store(slot_free, std::memory_order_release);
    return true;
}

int addressing_event_ring::drain(const std::function<void(addressing_event&)>& act)
{
    int count = 0;
    addressing_event event;
    while (take(event)) {
        ++count;
        if (act) act(event);
    }
    return count;
}

uint32_t addressing_event_ring::pending() const { return write_counter_.load() - read_counter_.load(); }

// Slot states stay as they are, so the ring must be empty and idle here.
void addressing_event_ring::reset_counters(uint32_t value)
{
    write_counter_ = value;
    read_counter_ = value;
}

void addressing_answer::set_ready(bool ready)
{
    std::lock_guard guard(lock_);
    ready_ = ready;
}

bool addressing_answer::is_ready() const
{
    std::lock_guard guard(lock_);
    return ready_;
}

bool addressing_answer::wait(const std::function<bool()>& aborted) const
{
    for (;;) {
        if (is_ready()) return true;
        if (aborted && aborted()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void addressing_answer::answer(int32_t value)
{
    // Stored before the flag, so a waiter that sees the flag reads this value.
    value_ = value;
    set_ready(true);
}
