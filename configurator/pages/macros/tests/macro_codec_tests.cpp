// The byte layouts shared by the macro step pages, checked against the
// known answers of the step formats: delay codes, both command-record
// forms, the stop byte, the dynamic scene list and the delay-time lists.

#include <gtest/gtest.h>

#include "configurator/pages/macros/macro_codecs.h"

namespace {

using bytes = std::vector<uint8_t>;

// Builds an option set from bit numbers, starting with every bit clear, so a test can name the
// options it switches on.
macro_options bits(std::initializer_list<int> list)
{
    macro_options o;
    for (int b : list) o.set(b);
    return o;
}

TEST(MacroDelayCode, KnownCodesAndSeconds)
{
    struct row {
        int code, seconds;
    };
    // The rows sit on the edges where the step of the code changes: 1 s up to code 10, 5 s up to
    // 20 (60 s), 10 s up to 73 (590 s), then 60 s, so 255 is 600 + 181 * 60 = 11460 s.
    for (const row& r : {row{0, 0}, row{10, 10}, row{11, 15}, row{20, 60}, row{21, 70}, row{73, 590}, row{74, 600},
                         row{244, 10800}, row{255, 11460}})
        EXPECT_EQ(macro_delay_code_to_seconds(static_cast<uint8_t>(r.code)), r.seconds) << r.code;
    struct back {
        int seconds, code;
    };
    // Seconds between two codes do not round one way: 12 and 65 rise to 15 s and 70 s, the first
    // values of the next range, while 95 and 599 fall to 90 s and 590 s. Values past either end
    // clamp to 0 or 255.
    for (const back& b : {back{12, 11}, back{14, 11}, back{65, 21}, back{95, 23}, back{599, 73}, back{600, 74},
                          back{7320, 186}, back{11460, 255}, back{20000, 255}, back{-5, 0}})
        EXPECT_EQ(seconds_to_macro_delay_code(b.seconds), b.code) << b.seconds;
}

TEST(MacroOptions, BitsOfSixtyFourAndAboveAreIgnored)
{
    EXPECT_FALSE(has_any_option(macro_options().set(63), {64, 65, 200}));
    // An ignored number does not end the search: 64 is passed over and 63 behind it still matches.
    EXPECT_TRUE(has_any_option(macro_options().set(63), {64, 63}));
    EXPECT_FALSE(has_any_option(macro_options(), {1, 2, 3, 4}));
}

// Type 8: entries of 4 or 5 bytes and the end byte.
TEST(MacroCommandEntries, KnownAnswers)
{
    // The head byte carries the kind (0x03 for 2, 0x23 for 6, 0x43 for 3) and the frame follows
    // with its high byte first. The first flag adds a delay byte, the second sets bit 0 of the end
    // byte for repeat.
    EXPECT_EQ(encode_command_entries({{2, 0x01FE, 0}}, false, false), (bytes{0x03, 0x00, 0x01, 0xFE, 0x80}));
    // The delay byte counts 100 ms: 2500 ms is 25, or 0x19. The 30000 ms below would be 300 and is
    // capped at 0xFF.
    EXPECT_EQ(encode_command_entries({{6, 0x83FE10, 2500}}, true, false), (bytes{0x23, 0x83, 0xFE, 0x10, 0x19, 0x80}));
    EXPECT_EQ(encode_command_entries({{6, 0x83FE10, 30000}}, true, false)[4], 0xFF);
    EXPECT_EQ(encode_command_entries({{3, 0x0501FE, 0}}, false, true), (bytes{0x43, 0x05, 0x01, 0xFE, 0x81}));
    EXPECT_EQ(encode_command_entries({}, false, false), (bytes{0x80}));

    const command_entry_list read = decode_command_entries({0x23, 0x83, 0xFE, 0x10, 0x19, 0x81}, true);
    ASSERT_EQ(read.commands.size(), 1u);
    EXPECT_EQ(read.commands[0], (macro_command{6, 0x83FE10, 2500}));
    EXPECT_TRUE(read.repeat);
    // An entry is read only when a byte follows it.
    EXPECT_TRUE(decode_command_entries({0x03, 0x00, 0x01, 0xFE}, false).commands.empty());
}

// A frame the device would run differently (a DSI or 32-bit command, or a
// record of head bits 11) is never written as a 16-bit command.
TEST(MacroCommandEntries, OnlyKindsTheDeviceRunsAreKept)
{
    EXPECT_EQ(encode_command_entries({{2, 0x01FE, 0}, {0, 0x12345678, 0}, {9, 0xABCD, 0}}, false, false),
              (bytes{0x03, 0x00, 0x01, 0xFE, 0x80}));
    // Head 0x63 has bits 5 and 6 both set. The decoder skips that entry's four bytes and goes on
    // with the next one.
    const command_entry_list read = decode_command_entries({0x63, 0x12, 0x34, 0x56, 0x03, 0x00, 0x01, 0xFE, 0x80}, false);
    ASSERT_EQ(read.commands.size(), 1u);
    EXPECT_EQ(read.commands[0].frame, 0x01FEu);
    // With no command left and no options, type 25 writes nothing at all, whereas type 8 still
    // writes its end byte.
    EXPECT_EQ(encode_command_records({{0, 0x123456, 0}}, {}, false, 0), bytes{});
    EXPECT_TRUE(decode_command_records({0xE3, 0x12, 0x34, 0x56, 0x00}, {}).commands.empty());
}

TEST(MacroCommandEntries, WordsFillTheMemoryOrReportTheOverflow)
{
    std::vector<macro_command> commands(24, {2, 0x01FE, 0});
    // The -1 filling shows which words a store has touched.
    std::vector<int32_t> words(120, -1);
    // 24 commands fill words 3..98 exactly: no end byte.
    EXPECT_EQ(store_command_entry_words(words, 0, 96, commands, false, false), 96);
    EXPECT_EQ(words[3], 0x03);
    EXPECT_EQ(words[98], 0xFE);
    EXPECT_EQ(words[99], -1);
    commands.push_back({2, 0x01FE, 0});
    std::vector<int32_t> untouched(120, -1);
    // 25 commands need 25 * 4 bytes and the end byte, 101 in all. A result above the capacity of
    // 96 reports the overflow, and no word has been written by then.
    EXPECT_EQ(store_command_entry_words(untouched, 0, 96, commands, false, false), 101);
    EXPECT_EQ(untouched, std::vector<int32_t>(120, -1));
}

// Type 25: 5-byte records, the last flagged, then the stop byte.
TEST(MacroCommandRecords, KnownAnswers)
{
    EXPECT_EQ(encode_command_records({{2, 0xFF05, 2000}}, {}, false, 0), (bytes{0x83, 0x00, 0xFF, 0x05, 0x14}));
    // Option bit 0 turns the delay byte from 100 ms units into a delay code, so 2 s is stored as 2
    // and not as 0x14.
    EXPECT_EQ(encode_command_records({{2, 0xFF05, 2000}}, bits({0}), false, 0)[4], 2);
    EXPECT_EQ(encode_command_records({{2, 0xFF05, 95000}}, bits({0}), false, 0)[4], 23);
    // This gives the delay that survives storing: 95 s becomes code 23, which stands for 90 s.
    EXPECT_EQ(stored_command_delay_ms(95000, bits({0})), 90000);
    EXPECT_EQ(encode_command_records({{2, 0xFF05, 30000}}, {}, false, 0)[4], 255);
    EXPECT_EQ(stored_command_delay_ms(30000, {}), 25500);

    const bytes two = encode_command_records({{6, 0x01FE10, 0}, {6, 0x01FE11, 0}}, bits({1, 5}), true, 0x02);
    ASSERT_EQ(two.size(), 11u);
    EXPECT_EQ(two[0], 0x23);
    // The last head joins three things: 0x23 for kind 6, 0x80 for the last record and 0x10 for
    // repeat. The first head carries neither flag.
    EXPECT_EQ(two[5], 0xB3);
    EXPECT_EQ(two[10], 0x02);
    const command_record_list read = decode_command_records(two, bits({1, 5}));
    EXPECT_EQ(read.commands.size(), 2u);
    EXPECT_TRUE(read.repeat);
    EXPECT_EQ(read.stop_byte, 0x02);

    // With option 2 set the stop byte is written even for an empty list and even when it is 0.
    EXPECT_EQ(encode_command_records({}, bits({2}), false, 0x00), (bytes{0x00}));
    EXPECT_EQ(encode_command_records({}, bits({2}), false, 0x04), (bytes{0x04}));
    // A record flagged last ends the list.
    EXPECT_EQ(decode_command_records({0x83, 0, 1, 2, 0, 0x03, 0, 1, 3, 0}, {}).commands.size(), 1u);
}

TEST(MacroStopConditions, BitsAndCaptionsByOption)
{
    const auto record = record_stop_conditions(bits({1, 4}));
    ASSERT_EQ(record.size(), 2u);
    // The stop bit is 1 shifted by the option number: option 4 gives 0x10, and option 3 below
    // gives 0x08.
    EXPECT_EQ(record[1].stop_bit, 0x10);
    EXPECT_EQ(record[1].caption, L"stop on command Y");
    const auto off = delayed_off_stop_conditions(bits({1, 3}), false);
    ASSERT_EQ(off.size(), 2u);
    EXPECT_EQ(off[1].stop_bit, 0x08);
    EXPECT_EQ(off[1].caption, L"Stopp bei Command Y");
    // The flag selects the English captions. The two functions spell "command" with different
    // capitals, and the comparison is exact.
    EXPECT_EQ(delayed_off_stop_conditions(bits({2, 3}), true)[0].caption, L"stop on Command X");
}

// Type 26.
TEST(DynamicSceneList, UsedStepsMoveToTheFront)
{
    bytes image(33, 0xFF);
    image[32] = 0;
    // Each step is a pair of bytes, so these are steps 0, 3 and 7, and a pair of 0xFF is unused.
    image[0] = 1, image[1] = 0x01;
    image[6] = 3, image[7] = 0x03;
    image[14] = 7, image[15] = 0x07;
    dynamic_scene_list list;
    list.load(image);
    EXPECT_EQ(list.used_steps(), 3);
    const bytes stored = list.store(0);
    ASSERT_EQ(stored.size(), 33u);
    // The trailing 0xFF shows that the unused steps begin right behind the three packed ones.
    EXPECT_EQ((bytes{stored.begin(), stored.begin() + 7}), (bytes{1, 0x01, 3, 0x03, 7, 0x07, 0xFF}));
    // Too short: every step unused.
    list.load(bytes(32, 1));
    EXPECT_EQ(list.used_steps(), 0);
}

TEST(DynamicSceneList, StepsKeepTheirSecondsAcrossUnits)
{
    dynamic_scene_list list;
    ASSERT_TRUE(list.add_step(3, 0x01));
    ASSERT_TRUE(list.add_step(7, 0x02));
    ASSERT_TRUE(list.move_up({1}));
    EXPECT_EQ(list.delay(0), 7);
    list.set_unit_index(3);  // 10 s
    // 7 s is less than one unit of 10 s and reads as 0, but the list keeps the seconds, so going
    // back to unit 0 gives 7 again.
    EXPECT_EQ(list.delay(0), 0);
    list.set_unit_index(0);
    EXPECT_EQ(list.delay(0), 7);
    EXPECT_EQ(list.delay_text(0), L"7s");
    list.set_unit_index(2);
    EXPECT_EQ(list.delay_text(0), L"5s");
    list.remove_steps({0});
    EXPECT_EQ(list.used_steps(), 1);
    EXPECT_EQ(list.fade_scene(0), 0x01);
    // One step is left, so fifteen more reach the limit of 16 and the next is refused.
    for (int n = 1; n < 16; ++n) ASSERT_TRUE(list.add_step(1, 0));
    EXPECT_FALSE(list.add_step(1, 0));
}

TEST(DynamicSceneList, DelayCodesAndTheStopByte)
{
    dynamic_scene_list list;
    list.set_options(bits({0}));
    list.add_step(74, 0x00);
    // With option 0 the delay is a code: 74 is 600 s.
    EXPECT_EQ(list.delay_text(0), L"00:10:00");
    // Without a stop option the stop byte passed in is left out; with option 3 it follows as byte
    // 33.
    EXPECT_EQ(list.store(0x08).size(), 33u);
    list.set_options(bits({3}));
    const bytes with_stop = list.store(0x08);
    ASSERT_EQ(with_stop.size(), 34u);
    EXPECT_EQ(with_stop[33], 0x08);
}

TEST(DelayTimeLists, OfferWhatTheCodeHolds)
{
    const delay_time_lists two_minutes = make_delay_time_lists(120);
    EXPECT_EQ(two_minutes.hour, 0);
    EXPECT_EQ(two_minutes.minute, 2);
    EXPECT_EQ(two_minutes.second, 0);
    EXPECT_EQ(two_minutes.seconds.size(), 6u);
    // Below a minute the list has 0 to 10 in single seconds and 15 to 55 in fives, 11 + 9 entries.
    EXPECT_EQ(make_delay_time_lists(55).seconds.size(), 20u);
    EXPECT_EQ(make_delay_time_lists(53).second, 55);  // the nearer entry
    EXPECT_EQ(make_delay_time_lists(52).second, 50);
    const delay_time_lists long_one = make_delay_time_lists(7320);
    // 7320 s lies in the range of 60 s steps, so every minute is offered but just one entry for
    // the seconds.
    EXPECT_EQ(long_one.minutes.size(), 60u);
    EXPECT_EQ(long_one.seconds.size(), 1u);
    EXPECT_EQ(long_one.hour, 2);
    EXPECT_EQ(long_one.minute, 2);
    const delay_time_lists three_hours = make_delay_time_lists(10920);
    EXPECT_EQ(three_hours.minutes.size(), 1u);
    EXPECT_EQ(three_hours.minutes[0].text, L"0min");
    EXPECT_EQ(three_hours.hour, 3);
}

}  // namespace
