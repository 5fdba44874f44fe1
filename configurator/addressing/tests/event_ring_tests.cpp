// The event ring between the addressing worker and the view.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "configurator/addressing/addressing_events.h"

namespace {

TEST(AddressingEvents, FullRingDropsAPlainEventButNeverAQuestion)
{
    addressing_event_ring ring;
    int nudges = 0;
    ring.notify = [&] { ++nudges; };
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(ring.post({L"", addressing_event_kind::status, i}));
    // With 32 events held and nobody draining, a plain post waits at least 400 ms for room before
    // it gives up. Its value 32 is lost and must not turn up in the drained events.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(ring.post({L"", addressing_event_kind::status, 32}));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(400));

    // A question waits for room; the view drains after a while.
    bool posted = false;
    std::thread worker([&] { posted = ring.post({L"", addressing_event_kind::replace_question, 5}); });
    // Longer than the 400 ms checked above, so the question is still waiting when room appears.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::vector<addressing_event> seen;
    const auto drain = [&] { ring.drain([&](addressing_event& e) { seen.push_back(e); }); };
    drain();
    worker.join();
    // The question may be stored only after the first drain has finished, so a second one follows
    // the join: 32 + 1 = 33 events.
    drain();
    EXPECT_TRUE(posted);
    ASSERT_EQ(seen.size(), 33u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)].value, i);
    EXPECT_EQ(seen.back().kind, addressing_event_kind::replace_question);
    EXPECT_GT(nudges, 32);
}

TEST(AddressingEvents, QuestionWaitingForRoomEndsOnAbort)
{
    addressing_event_ring ring;
    ring.notify = [] {};
    std::atomic<bool> abort{false};
    ring.aborted = [&] { return abort.load(); };
    for (int i = 0; i < 32; ++i) ring.post({L"", addressing_event_kind::detail, i});
    // Nobody drains here, so the abort is the only way out of this post; if it were not noticed,
    // the join would hang.
    std::thread worker([&] { EXPECT_FALSE(ring.post({L"", addressing_event_kind::slave_missing, 1})); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    abort = true;
    worker.join();
}

TEST(AddressingEvents, CountersThatWrapKeepTheOrder)
{
    addressing_event_ring ring;
    ring.notify = [] {};
    // The counters start 16 below the 32-bit limit and pass zero within the 40 rounds.
    ring.reset_counters(0xFFFFFFF0u);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(ring.post({std::to_wstring(i), addressing_event_kind::status, i}));
        addressing_event e;
        ASSERT_TRUE(ring.take(e));
        EXPECT_EQ(e.value, i);
        EXPECT_EQ(e.text, std::to_wstring(i));
    }
    addressing_event e;
    EXPECT_FALSE(ring.take(e));
}

TEST(AddressingEvents, WithoutAViewNothingIsPosted)
{
    // No notify is set, so the post is refused although the ring is empty.
    addressing_event_ring ring;
    EXPECT_FALSE(ring.post({L"x", addressing_event_kind::title, 0}));
    EXPECT_EQ(ring.pending(), 0u);
}

TEST(AddressingEvents, AnswerHandshake)
{
    addressing_answer answer;
    // Cleared before the thread starts, or it could wipe out an answer already given.
    answer.set_ready(false);
    std::thread view([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        answer.answer(0);
    });
    EXPECT_TRUE(answer.wait([] { return false; }));
    EXPECT_EQ(answer.value(), 0);
    view.join();
    // Cleared again so that the earlier answer cannot satisfy this wait, which the abort check
    // then ends with false.
    answer.set_ready(false);
    EXPECT_FALSE(answer.wait([] { return true; }));
}

}  // namespace
