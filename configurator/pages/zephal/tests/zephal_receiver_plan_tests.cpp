// The plan of a receiver channel write whose macros live in the table its
// group shares: new macros that fit a gap between the others' macros, none
// that fits (the whole table packed again), and 193 bytes refused.

#include <gtest/gtest.h>

#include "configurator/pages/zephal/zephal_receiver_plans.h"

using namespace zephal_receiver;

namespace {

// A sibling with a CmdX macro of n bytes at start (and no CmdY macro).
shared_sibling sibling(uint8_t channel, uint8_t start, size_t n)
{
    shared_sibling s;
    s.channel = channel;
    s.entries = {5, 1, 0x20, 0x40, 1, 0, 0, static_cast<uint8_t>(n), start};
    s.cmdx.assign(n, channel);
    return s;
}

std::array<uint8_t, 13> channel_table() { return {1, 0, 0, 0, 5, 5, 0x20, 0x20, 2, 0, 0, 0, 0}; }

}  // namespace

TEST(ZephalReceiverPlans, SharedMacroPlans)
{
    const std::vector<uint8_t> x{1, 2, 3}, y{4, 5, 6, 7};  // 7 bytes
    {
        // Channel 4 holds 0..9, channel 6 from 17, channel 7 nothing: 10..16 is a gap of 7.
        const shared_macro_plan plan =
            plan_shared_macro_write(5, channel_table(), x, y, {sibling(4, 0, 10), sibling(6, 17, 20), sibling(7, 0, 0)});
        EXPECT_EQ(plan.kind, shared_macro_plan::outcome::gap);
        ASSERT_EQ(plan.blocks.size(), 2u);
        EXPECT_EQ(plan.blocks[0], (table_block{12, 10, {1, 2, 3, 4, 5, 6, 7}}));
        EXPECT_EQ(plan.blocks[1].table, 5);
        EXPECT_EQ(plan.blocks[1].first, 0);
        ASSERT_EQ(plan.blocks[1].values.size(), 13u);
        EXPECT_EQ(plan.blocks[1].values[11], 3) << "CmdX length";
        EXPECT_EQ(plan.blocks[1].values[12], 10) << "the gap's start";
    }
    {
        // Gaps of 6 only: 0..9 used, 10..15 free, 16..185 used, 186..191 free.
        const shared_macro_plan plan = plan_shared_macro_write(
            9, channel_table(), x, y, {sibling(8, 0, 10), sibling(10, 16, 100), sibling(11, 116, 70)});
        EXPECT_EQ(plan.kind, shared_macro_plan::outcome::repack);
        ASSERT_EQ(plan.blocks.size(), 5u);
        EXPECT_EQ(plan.blocks[0].table, 9);
        EXPECT_EQ(plan.blocks[0].values[12], 10) << "behind channel 8's macro";
        EXPECT_EQ(plan.blocks[0].values[11], 3);
        EXPECT_EQ(plan.blocks[1], (table_block{8, 11, {10, 0}}));
        EXPECT_EQ(plan.blocks[2], (table_block{10, 11, {100, 17}}));
        EXPECT_EQ(plan.blocks[3], (table_block{11, 11, {70, 117}}));
        EXPECT_EQ(plan.blocks[4].table, 13);
        EXPECT_EQ(plan.blocks[4].first, 0);
        EXPECT_EQ(plan.blocks[4].values.size(), 187u);
        EXPECT_EQ(plan.blocks[4].values[10], 1);
        EXPECT_EQ(plan.blocks[4].values[17], 10);
    }
    {
        const shared_macro_plan plan = plan_shared_macro_write(
            5, channel_table(), x, y, {sibling(4, 0, 60), sibling(6, 60, 60), sibling(7, 120, 66)});
        EXPECT_EQ(plan.kind, shared_macro_plan::outcome::too_big) << "7 + 186 = 193 bytes";
        EXPECT_TRUE(plan.blocks.empty());
    }
}
