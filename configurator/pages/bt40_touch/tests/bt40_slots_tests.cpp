// The BT40 page's slot counting: tabs, pairs, free slots and numbers.

#include <gtest/gtest.h>

#include "configurator/pages/bt40_touch/bt40_slots.h"

namespace {

using S = DALITouchBT40DeviceSettings;
using namespace bt40_slots;

// Slots 0, 2, 3 and 5 used of 8; the layouts numbered 7, 9, 9 and 4, slot
// 3 the second part of the pair 9.
S paired_panel()
{
    S s;
    s.layout_slot_count = 8;
    // Bits 0, 2, 3 and 5. Only the mask makes a slot used; the loop below marks slots 1 and 4
    // loaded as well.
    s.layout_slot_mask = 0b101101;
    // The counting functions answer only from what is marked as read, so the fixture has to set
    // these marks itself.
    s.validity.set(S::slot_count_read);
    s.validity.set(S::slot_mask_read);
    s.validity.set(S::layout_headers_read);
    const int numbers[] = {7, 0, 9, 9, 0, 4};
    for (int i = 0; i < 6; ++i) {
        s.layouts[i].image[0] = 4;
        s.layouts[i].image[number_byte] = static_cast<uint8_t>(numbers[i]);
        s.layouts[i].loaded = true;
    }
    s.layouts[3].image[part_byte] = 1;
    return s;
}

}  // namespace

TEST(Bt40Slots, ASecondPartHasNoTabOnlyOnPanelsWithPairs)
{
    S s = paired_panel();
    EXPECT_EQ(visible_slot_mask(s, true), 0b100101u);
    EXPECT_EQ(visible_layout_count(s, true), 3);
    // The tabs are slots 0, 2 and 5: slot 3 is skipped as a second part, so tab 2 is slot 5 and
    // there is no tab 3.
    EXPECT_EQ(tab_to_slot(s, true, 2), 5);
    EXPECT_EQ(tab_to_slot(s, true, 3), -1);
    EXPECT_EQ(nth_used_slot(s, 2), 3);
    EXPECT_EQ(count_visible_slots_below(s, true, 5), 2);
    EXPECT_EQ(count_used_slots_below(s, 5), 3);
    // 32 is a valid bound that takes in every slot, though a 32-bit mask must not be shifted by
    // that much.
    EXPECT_EQ(count_used_slots_below(s, 32), 4);
    EXPECT_EQ(find_second_part(s, true, 2), 3);
    EXPECT_EQ(find_second_part(s, true, 0), -1);
    EXPECT_EQ(find_second_part(s, true, -1), -1);

    // Without pairs, or before the headers were read, every used slot is a tab.
    EXPECT_EQ(visible_layout_count(s, false), 4);
    EXPECT_EQ(find_second_part(s, false, 2), -1);
    s.validity.reset(S::layout_headers_read);
    EXPECT_EQ(tab_to_slot(s, true, 2), 3);
    EXPECT_EQ(find_second_part(s, true, 2), -1);
    s.validity.set(S::layout_headers_read);
    // A pair needs its first part loaded, even with the headers read.
    s.layouts[2].loaded = false;
    EXPECT_EQ(find_second_part(s, true, 2), -1);
}

TEST(Bt40Slots, FreeSlotsAndNumbers)
{
    S s = paired_panel();
    // The second argument counts free slots from 1. Here 1, 4, 6 and 7 are free, so a fifth does
    // not exist.
    EXPECT_EQ(find_free_slot(s, 1), 1);
    EXPECT_EQ(find_free_slot(s, 2), 4);
    EXPECT_EQ(find_free_slot(s, 3), 6);
    EXPECT_EQ(find_free_slot(s, 5), -1);
    EXPECT_TRUE(is_slot_used(s, 5));
    EXPECT_FALSE(is_slot_used(s, 4));
    EXPECT_FALSE(is_slot_used(s, 40));
    s.layout_slot_mask = 0xFF;
    EXPECT_EQ(find_free_slot(s, 1), -1) << "every slot used";
    s.layout_slot_mask = 0b101101;

    // The search starts at the given number and moves up past those taken.
    EXPECT_EQ(next_free_layout_number(s, 7), 8);
    EXPECT_EQ(next_free_layout_number(s, 9), 10);
    s.layouts[0].image[number_byte] = 255;
    EXPECT_EQ(next_free_layout_number(s, 255), 1) << "255 taken wraps to 1";
    // With 255 and 1 both taken, the search wraps past 0 and goes on to 2.
    s.layouts[5].image[number_byte] = 1;
    EXPECT_EQ(next_free_layout_number(s, 255), 2);

    // Nothing known yet: no answer.
    S unread;
    EXPECT_EQ(find_free_slot(unread, 1), -1);
    EXPECT_FALSE(is_slot_used(unread, 0));
    EXPECT_EQ(next_free_layout_number(unread, 1), -1);
}
