// The BT40 layout's button model: adding moves the macro area up, deleting
// packs the remaining macros with new offsets, a two-part layout shares its
// buttons between the parts by even and odd numbers.

#include <gtest/gtest.h>

#include "configurator/pages/bt40_touch/bt40_layout.h"

namespace {

using namespace bt40_layout;

// Macros in these tests: the list of macro n is n bytes long.
const macro_length_rule length_by_number = [](uint8_t n, std::span<const uint8_t> from) -> std::optional<size_t> {
    if (n == 0 || n > from.size()) return std::nullopt;
    return n;
};

layout_record empty_layout()
{
    layout_record r;
    r.image.fill(0xFF);
    r.image[0] = 4;
    r.image[1] = 1;
    r.image[2] = 0;
    r.image[3] = 0xFF;
    return r;
}

// Marks button k of the record with its number in `top` and gives it macro
// X of `macro` bytes (0: none), appended to the macro area.
void mark(layout_record& r, size_t k, uint8_t tag, uint8_t macro = 0)
{
    uint8_t* b = r.image.data() + header_size + k * button_size;
    b[button_byte::top] = tag;
    if (!macro) return;
    b[button_byte::command_x] = macro;
    b[button_byte::flags_x] = macro_flag;
    const size_t at = r.image[0];
    b[button_byte::macro_offset_x] = static_cast<uint8_t>(at - macro_area_start(r));
    for (size_t i = 0; i < macro; ++i) r.image[at + i] = static_cast<uint8_t>(tag * 16 + i);
    r.image[0] = static_cast<uint8_t>(at + macro);
}

uint8_t tag_of(const layout_record& r, size_t k) { return r.image[header_size + k * button_size + button_byte::top]; }

}  // namespace

TEST(Bt40Layout, AddingMovesTheMacroAreaAndStopsAtTheLimits)
{
    layout_record r = empty_layout();
    ASSERT_EQ(add_button(r, nullptr), add_result::added);
    EXPECT_EQ(r.image[0], 20);
    EXPECT_EQ(r.image[2], 1);
    mark(r, 0, 1, 3);
    ASSERT_EQ(add_button(r, nullptr), add_result::added);
    EXPECT_EQ(r.image[0], 20 + 16 + 3);
    // Button 0's macro now starts 16 bytes later, at the same offset.
    EXPECT_EQ(r.image[header_size + 2 * button_size], 0x10);
    EXPECT_EQ(r.image[header_size + button_size + button_byte::top], 0) << "the new button is all zero";
    for (int i = 2; i < 12; ++i) ASSERT_EQ(add_button(r, nullptr), add_result::added) << i;
    EXPECT_EQ(add_button(r, nullptr), add_result::full) << "a thirteenth button";

    layout_record tight = empty_layout();
    tight.image[0] = 225;
    EXPECT_EQ(add_button(tight, nullptr), add_result::no_space);
    EXPECT_EQ(tight.image[0], 225);
}

TEST(Bt40Layout, DeletingPacksTheRemainingMacros)
{
    layout_record r = empty_layout();
    for (int k = 0; k < 3; ++k) ASSERT_EQ(add_button(r, nullptr), add_result::added);
    mark(r, 0, 1, 2);
    mark(r, 1, 2, 3);
    mark(r, 2, 3, 1);
    ASSERT_TRUE(delete_button(r, nullptr, 0, length_by_number));
    EXPECT_EQ(r.image[2], 2);
    EXPECT_EQ(tag_of(r, 0), 2);
    EXPECT_EQ(tag_of(r, 1), 3);
    const size_t area = macro_area_start(r);
    EXPECT_EQ(r.image[0], area + 3 + 1);
    EXPECT_EQ(r.image[header_size + button_byte::macro_offset_x], 0);
    EXPECT_EQ(r.image[header_size + button_size + button_byte::macro_offset_x], 3);
    EXPECT_EQ(r.image[area], 0x20);
    EXPECT_EQ(r.image[area + 3], 0x30);

    // A macro whose list runs past the bytes in use changes nothing.
    layout_record broken = r;
    broken.image[header_size + button_byte::command_x] = 200;
    const layout_record before = broken;
    EXPECT_FALSE(delete_button(broken, nullptr, 1, length_by_number));
    EXPECT_EQ(broken, before);
    EXPECT_FALSE(delete_button(r, nullptr, 2, length_by_number)) << "no third button";
}

TEST(Bt40Layout, TwoPartLayoutsShareTheirButtonsByEvenAndOdd)
{
    layout_record main = empty_layout(), second = empty_layout();
    second.image[3] = 1;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(add_button(main, &second), add_result::added);
    ASSERT_EQ(main.image[2], 2);
    ASSERT_EQ(second.image[2], 2);
    mark(main, 0, 10, 2);  // button 0
    mark(second, 0, 11);   // button 1
    mark(main, 1, 12);     // button 2
    mark(second, 1, 13, 1);  // button 3
    ASSERT_TRUE(delete_button(main, &second, 1, length_by_number));
    EXPECT_EQ(main.image[2], 2);
    EXPECT_EQ(tag_of(main, 0), 10);
    EXPECT_EQ(tag_of(main, 1), 13) << "old 3 is the new button 2";
    EXPECT_EQ(second.image[2], 1);
    EXPECT_EQ(tag_of(second, 0), 12) << "old 2 is the new button 1";
    EXPECT_EQ(main.image[0], macro_area_start(main) + 2 + 1) << "both macros went with their buttons";
    EXPECT_EQ(main.image[macro_area_start(main) + 2], 13 * 16);
    EXPECT_EQ(second.image[0], macro_area_start(second));
    for (int i = 0; i < 21; ++i) ASSERT_EQ(add_button(main, &second), add_result::added) << i;
    EXPECT_EQ(add_button(main, &second), add_result::full) << "24 buttons";
}

TEST(Bt40Layout, WidgetsAreNumberedOverBothParts)
{
    layout_record main = empty_layout(), second = empty_layout();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(add_button(main, &second), add_result::added);
    const auto set_function = [](layout_record& r, size_t k, uint8_t f) {
        r.image[header_size + k * button_size + button_byte::function] = f;
        r.image[header_size + k * button_size + button_byte::command_x] = 77;
    };
    set_function(main, 0, 20);    // button 0: widget
    set_function(second, 0, 1);   // button 1: a push button keeps its command
    set_function(main, 1, 24);    // button 2: widget
    set_function(second, 1, 29);  // button 3: widget
    renumber_widgets(main, &second);
    EXPECT_EQ(main.image[header_size + button_byte::command_x], 0);
    EXPECT_EQ(second.image[header_size + button_byte::command_x], 77);
    EXPECT_EQ(main.image[header_size + button_size + button_byte::command_x], 1);
    EXPECT_EQ(second.image[header_size + button_size + button_byte::command_x], 2);
    for (uint8_t f : {0, 20, 25, 29}) EXPECT_FALSE(button_function_uses_command_x(f)) << int(f);
    EXPECT_TRUE(button_function_uses_command_x(1));
    EXPECT_FALSE(button_function_uses_command_y(1));
    EXPECT_TRUE(button_function_uses_command_y(2));
}

TEST(Bt40Layout, SplitGivesOddButtonsToTheSecondPart)
{
    layout_record main = empty_layout(), second;
    main.image[1] = 7;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(add_button(main, nullptr), add_result::added);
    mark(main, 0, 1, 2);
    mark(main, 1, 2, 3);
    mark(main, 2, 3);
    ASSERT_TRUE(split_layout(main, second, length_by_number));
    EXPECT_EQ(main.image[2], 2);
    EXPECT_EQ(main.image[3], 0);
    EXPECT_EQ(main.image[1], 0) << "the caller numbers the pair";
    EXPECT_EQ(tag_of(main, 0), 1);
    EXPECT_EQ(tag_of(main, 1), 3);
    EXPECT_EQ(main.image[0], 4 + 32 + 2);
    EXPECT_EQ(second.image[1], 7);
    EXPECT_EQ(second.image[2], 1);
    EXPECT_EQ(second.image[3], 1);
    EXPECT_EQ(tag_of(second, 0), 2);
    EXPECT_EQ(second.image[0], 4 + 16 + 3);
    EXPECT_EQ(second.image[header_size + button_byte::macro_offset_x], 0);
    EXPECT_EQ(second.image[header_size + 16], 0x20) << "button 1's macro went with it";
}

// A slider keeps its own flags where commands keep theirs: its "show value"
// bit is no macro, so deleting and splitting leave it and its bytes alone.
TEST(Bt40Layout, ASlidersShowValueBitIsNoMacro)
{
    layout_record r = empty_layout();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(add_button(r, nullptr), add_result::added);
    mark(r, 0, 1);
    uint8_t* slider = r.image.data() + header_size + button_size;
    slider[button_byte::top] = 2;
    slider[button_byte::function] = 20;
    slider[button_byte::command_x] = 9;  // would be a 9-byte macro
    slider[button_byte::flags_x] = 0x20 | 0x04;
    mark(r, 2, 3, 2);
    ASSERT_TRUE(delete_button(r, nullptr, 0, length_by_number));
    EXPECT_EQ(tag_of(r, 0), 2);
    EXPECT_EQ(r.image[header_size + button_byte::flags_x], 0x24);
    EXPECT_EQ(r.image[0], header_size + 2 * button_size + 2) << "only the real macro is kept";
    EXPECT_EQ(r.image[header_size + 2 * button_size], 3 * 16) << "button 2's macro bytes packed first";
}

// The information texts' types: feature 63 offers 1..7, feature 61 alone
// 0..6, neither type 0 alone; an unlisted type has no entry (99), an
// unlisted combo value is type 0. Sources: sensor for 1, 2, a device's
// address for 3..7; a refresh period for 1, 2, 3 and 7.
TEST(Bt40Layout, InformationTypesByTheirFeatures)
{
    struct test_case {
        bool f63, f61;
        int first, last;
    };
    for (const test_case& c : {test_case{true, false, 1, 7}, test_case{true, true, 1, 7},
                               test_case{false, true, 0, 6}, test_case{false, false, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "feature 63 " << c.f63 << ", 61 " << c.f61);
        for (int t = -1; t <= 16; ++t) {
            const bool listed = t >= c.first && t <= c.last;
            EXPECT_EQ(info_type_to_index(t, c.f63, c.f61), listed ? t : 99) << t;
            EXPECT_EQ(index_to_info_type(t, c.f63, c.f61), listed ? t : 0) << t;
        }
    }
    for (int t = 0; t <= 8; ++t) {
        EXPECT_EQ(info_type_needs_sensor(t), t == 1 || t == 2) << t;
        EXPECT_EQ(info_type_needs_device_address(t), t >= 3 && t <= 7) << t;
        EXPECT_EQ(info_type_has_refresh_period(t), t == 1 || t == 2 || t == 3 || t == 7) << t;
    }
}
