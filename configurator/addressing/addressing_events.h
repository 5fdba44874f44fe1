#pragma once
// The events the addressing worker posts for the user-interface thread: a
// ring of 32 slots that several writers fill and a reader drains in counter
// order, without a lock. After every post the worker nudges the view (its
// notifier queues a drain on the user-interface thread).
//
// A question to the user (the tree shows a node, replace, conflict, bridge
// questions) is never dropped: the worker would otherwise wait for an answer
// that cannot come. While the ring is full a question waits until the view
// drains or the run is aborted; a plain event gives up after ten waits.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct addressing_event {
    std::wstring text;
    int32_t kind = 0;
    int32_t value = 0;
};

namespace addressing_event_kind {
inline constexpr int32_t title = 1;
inline constexpr int32_t status = 2;
inline constexpr int32_t detail = 3;
inline constexpr int32_t device_progress = 4;
inline constexpr int32_t percent = 5;
inline constexpr int32_t hint = 6;
inline constexpr int32_t show_node = 7;
inline constexpr int32_t error = 8;
inline constexpr int32_t physical_selection_begins = 9;
inline constexpr int32_t finished = 10;
inline constexpr int32_t ended_early = 11;
inline constexpr int32_t selection_list_changed = 12;
inline constexpr int32_t replace_question = 13;
inline constexpr int32_t unaddressed_bridge = 14;
inline constexpr int32_t master_conflict = 15;
inline constexpr int32_t slave_conflict = 16;
inline constexpr int32_t slave_missing = 17;
}  // namespace addressing_event_kind

// Kinds whose poster waits for the user's answer.
constexpr bool is_question_event(int32_t kind)
{
    return kind == addressing_event_kind::show_node || (kind >= addressing_event_kind::replace_question &&
                                                        kind <= addressing_event_kind::slave_missing);
}

class addressing_event_ring {
public:
    static constexpr uint32_t capacity = 32;
    static constexpr int full_waits = 10;
    static constexpr int full_wait_ms = 50;

    // Called after every post, from the posting thread; unset: nothing is
    // posted at all (there is no view to show it).
    std::function<void()> notify;
    // Polled while a question waits for room.
    std::function<bool()> aborted;

    // False when the event was dropped (no view, or a full ring for a plain
    // event, or an abort while a question waited).
    bool post(const addressing_event& event);
    // Takes one event; false when the ring is empty.
    bool take(addressing_event& out);
    // Takes every event there is and hands each to act, in order.
    int drain(const std::function<void(addressing_event&)>& act);
    uint32_t pending() const;

    // For tests of the counter wrap: both counters start at value.
    void reset_counters(uint32_t value);

private:
    enum : uint8_t { slot_free = 0, slot_writing = 1, slot_filled = 2, slot_reading = 3 };
    bool reserve(uint32_t& index);

    std::atomic<uint32_t> write_counter_{0};
    std::atomic<uint32_t> read_counter_{0};
    std::array<std::atomic<uint8_t>, capacity> slot_state_{};
    std::array<addressing_event, capacity> slots_{};
};

// The answer handshake of a question: the worker clears the flag, posts the
// question and waits; the view stores the answer and sets the flag.
class addressing_answer {
public:
    void set_ready(bool ready);
    bool is_ready() const;
    // Waits (20 ms steps) until the flag is set or aborted() holds; true
    // when the answer came.
    bool wait(const std::function<bool()>& aborted) const;
    void answer(int32_t value);
    int32_t value() const { return value_.load(); }

private:
    mutable std::mutex lock_;
    bool ready_ = false;
    std::atomic<int32_t> value_{1};
};
