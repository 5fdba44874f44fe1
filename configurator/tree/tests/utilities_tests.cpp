/*
 * Checks the tree's text formatting, parsing and colour conversions against fixed values, most of
 * them in small tables. The parsers are tested for what they store as well as for what they
 * return, because they fill channels even when they refuse a text. The text language is shared by
 * the process, so the test that needs it sets it before each group of checks. The last test runs
 * the number formatting under a locale with a decimal comma.
 */
#include <array>
// The tree's formatting and colour helpers: the cases users see in texts,
// and colour conversions that have no colour to give.
#include <gtest/gtest.h>

#include "configurator/tree/tree_texts.h"
#include "configurator/tree/tree_utilities.h"
#include "common/text/tests/decimal_comma.h"

#include <cstdio>

using namespace tree_util;

TEST(TreeUtilities, ColourTextsParseAndFormat)
{
    // readable: MASK, "#" with hexadecimal digits, or one to three numbers;
    // a token that is no number, an empty text or a fourth number is not.
    struct rgb_case {
        const wchar_t* text;
        // The expected channels hold for unreadable texts too: numbers read before the error are
        // kept, and channels without a number are 255.
        uint8_t r, g, b;
        bool readable;
    };
    // In "12, 300 x" the 12 is stored, 300 is limited to 255 and the x makes the text unreadable.
    // "a.b.c" gives 10, 11 and 12, so points separate and hexadecimal digits need no prefix.
    // "1,2,3,4" keeps its first three numbers but is refused.
    const rgb_case cases[] = {
        {L"#FF8000", 255, 128, 0, true}, {L"mask", 255, 255, 255, true}, {L"12, 300 x", 12, 255, 255, false},
        {L" 1,2,3 ", 1, 2, 3, true},     {L"#zz", 255, 255, 255, false},  {L"0x10", 16, 255, 255, true},
        {L"a.b.c", 10, 11, 12, true},    {L"", 255, 255, 255, false},     {L"red", 255, 255, 255, false},
        {L"7", 7, 255, 255, true},       {L"1,2,3,4", 1, 2, 3, false},    {L"300,1,2", 255, 1, 2, true},
    };
    for (const rgb_case& c : cases) {
        // Starting from 0 proves that a 255 was written by the parser and was not left over.
        uint8_t r = 0, g = 0, b = 0;
        EXPECT_EQ(parse_rgb_text(c.text, r, g, b), c.readable) << c.text;
        EXPECT_EQ(r, c.r) << c.text;
        EXPECT_EQ(g, c.g) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
    }
    struct rgbw_case {
        const wchar_t* text;
        uint8_t r, g, b, w;
        bool readable;
    };
    // The same rules with a fourth channel: now a fifth number is the one too many, and "#"
    // without digits is refused.
    const rgbw_case four[] = {
        {L"1,2,3,4", 1, 2, 3, 4, true},         {L"#01020304", 1, 2, 3, 4, true},
        {L"MASK", 255, 255, 255, 255, true},    {L"1,2,3,4,5", 1, 2, 3, 4, false},
        {L"dark", 255, 255, 255, 255, false},   {L"#", 255, 255, 255, 255, false},
    };
    for (const rgbw_case& c : four) {
        uint8_t r = 0, g = 0, b = 0, w = 0;
        EXPECT_EQ(parse_rgbw_text(c.text, r, g, b, w), c.readable) << c.text;
        EXPECT_EQ((std::array<uint8_t, 4>{r, g, b, w}), (std::array<uint8_t, 4>{c.r, c.g, c.b, c.w})) << c.text;
    }
    // The first channel sits in the lowest byte, so 0x04030201 reads 1,2,3,4.
    EXPECT_EQ(format_channel_values(0x04030201, 4), L"1,2,3,4");
    EXPECT_EQ(format_channel_values(0xFFFFFFFF, 4), L"MASK");
    EXPECT_EQ(format_channel_values(0x0201, 2), L"1,2");
    // A 32-bit value has room for four channels, so a count of five gives an empty text.
    EXPECT_EQ(format_channel_values(1, 5), L"");
    const uint8_t mask[3] = {255, 255, 255};
    EXPECT_EQ(format_rgb_text(mask), L"MASK");
}

TEST(TreeUtilities, DurationsSizesAndNumbers)
{
    // 90061005 ms is 86400000 + 3600000 + 60000 + 1005: a day, an hour, a minute and 1.005
    // seconds.
    EXPECT_EQ(format_duration(90061005), L"1d 1h 1m 1.005s");
    EXPECT_EQ(format_duration(5), L"5ms");
    EXPECT_EQ(format_duration(60000), L"1m");
    EXPECT_EQ(format_duration(0), L"0");
    EXPECT_EQ(parse_duration(L"1.5h"), 5400000);
    EXPECT_EQ(parse_duration(L"2m30s"), 150000);
    EXPECT_EQ(parse_duration(L"250ms"), 250);
    // A repeated unit counts once, so this is one hour and not two.
    EXPECT_EQ(parse_duration(L"1h1h"), 3600000);
    // A number without a unit is taken as milliseconds.
    EXPECT_EQ(parse_duration(L"42"), 42);
    EXPECT_EQ(format_byte_size(1536), L"1.5 KB");
    EXPECT_EQ(format_byte_size(1024), L"1 KB");
    EXPECT_EQ(format_byte_size(1023), L"1023 B");
    EXPECT_EQ(format_byte_size(5u * 1024 * 1024), L"5 MB");
    EXPECT_EQ(format_double_compact(1.5, 1e-6), L"1.5");
    EXPECT_EQ(format_double_compact(2.0, 1e-6), L"2");
    // The tolerance decides how many digits are written: 0.2 is only 0.0000001 away from the
    // value, within the 0.000001 allowed.
    EXPECT_EQ(format_double_compact(0.1999999, 0.000001), L"0.2");
    EXPECT_EQ(format_elapsed_text(999), L"999ms");
    EXPECT_EQ(format_elapsed_text(1250), L"1.3s");
    // The LL is needed because 31 days are 2678400000 ms, more than a 32-bit int holds.
    EXPECT_EQ(format_elapsed_text(31LL * 86400000), L">30days");
    // These bytes have the last part of the address first, while the number two lines below has
    // the first part, 192 or 0xC0, in its top byte.
    const uint8_t address[4] = {1, 0, 168, 192};
    EXPECT_EQ(format_ipv4_dotted(address), L"192.168.0.1");
    EXPECT_EQ(format_ipv4_text(0xC0A80001), "192.168.0.1");
    EXPECT_EQ(format_file_time(0), L"");
    // The text depends on locale and time zone, so only its presence can be checked.
    EXPECT_FALSE(format_file_time(133000000000000000ull).empty());
    // The words are read low byte first, and the odd last byte counts as a word of its own,
    // 0x0003.
    const uint8_t words[] = {0x01, 0x00, 0xFF, 0xFF, 0x03};
    EXPECT_EQ(ones_complement_sum16(words, sizeof words), 0x0004);  // 1 + 0xFFFF folds to 1, + 3
    EXPECT_EQ(format_rgb_values(1, 2, 3), L"1,2,3");
    EXPECT_EQ(format_rgbw_values(255, 255, 255, 255), L"MASK");
    EXPECT_FALSE(format_date_by_locale(1700000000).empty());
    EXPECT_FALSE(format_time_by_locale(1700000000).empty());

    // Durations in words: units with a count, at most the parts asked for,
    // "and" before the last one written.
    tree_text_language() = 1;
    struct words_case {
        uint32_t seconds;
        int parts;
        const wchar_t* text;
    };
    // Units with a count of zero are left out: 31536000 is 365 days and 604800 a week, so year and
    // week are followed directly by the minutes. A remainder under a minute is dropped, as in
    // 86400 + 59.
    const words_case words_cases[] = {
        {59, 3, L"< minute"},
        {60, 3, L"1 minute"},
        {2 * 86400 + 3 * 3600 + 60, 3, L"2 days, 3 hours and 1 minute"},
        {2 * 86400 + 3 * 3600 + 60, 2, L"2 days and 3 hours"},
        {31536000 + 604800 + 120, 4, L"1 year, 1 week and 2 minutes"},
        {86400 + 59, 2, L"1 day"},
    };
    for (const words_case& c : words_cases) EXPECT_EQ(format_duration_words(c.seconds, c.parts), c.text) << c.seconds;
    tree_text_language() = 0;
    EXPECT_EQ(format_duration_words(7200, 2), L"2 Stunden");

    EXPECT_DOUBLE_EQ(text_similarity(L"abc", L"abc", 3), 1.0);
    EXPECT_LT(text_similarity(L"abc", L"xyz", 3), 0.5);
}

TEST(TreeUtilities, ColourConversionsWithoutAColourSayNo)
{
    // A recognisable start value, so a refused conversion that stored something would be noticed.
    packed_colour c = 0x123456;
    // MASK, zero and the values whose kelvin/100 is zero would divide by zero
    // or take the logarithm of zero.
    EXPECT_FALSE(mirek_to_rgb(0xFFFF, c));
    EXPECT_FALSE(mirek_to_rgb(0, c));
    // 1000000 / 20000 is 50 K, and 50 / 100 is 0 in whole numbers.
    EXPECT_FALSE(mirek_to_rgb(20000, c));
    EXPECT_EQ(c, 0x123456u) << "nothing stored";
    ASSERT_TRUE(mirek_to_rgb(370, c));  // 2700 K: warm white
    // Red is in the lowest byte and blue in bits 16 to 23. Warm white has full red and reduced
    // blue.
    EXPECT_EQ(c & 0xFF, 255u);
    EXPECT_LT((c >> 16) & 0xFF, 200u);
    ASSERT_TRUE(mirek_to_rgb(153, c));  // 6500 K: about white
    EXPECT_GT((c >> 16) & 0xFF, 240u);

    // A point outside the polygon, and the white point inside it.
    EXPECT_FALSE(cie_xy_to_rgb(0x0000FFFF, c));
    EXPECT_FALSE(cie_xy_to_rgb(0, c));
    // x goes in the upper 16 bits and y in the lower, each scaled by 65536: 0.3127 becomes 20493
    // and 0.3290 becomes 21561.
    ASSERT_TRUE(cie_xy_to_rgb((uint32_t(0.3127 * 65536) << 16) | uint32_t(0.3290 * 65536), c));
    EXPECT_GT(c & 0xFF, 240u);
    EXPECT_GT((c >> 8) & 0xFF, 240u);

    // Full brightness is 254 per channel, which leaves 255 for MASK.
    EXPECT_EQ(hsv_to_rgb(0, 0, 1), pack_rgb(254, 254, 254));
    EXPECT_EQ(hsv_to_rgb(0, 1, 1), pack_rgb(254, 0, 0));
    EXPECT_EQ(hsv_to_rgb(360, 1, 1), pack_rgb(254, 0, 0));
    EXPECT_EQ(hsv_to_rgb(120, 1, 1), pack_rgb(0, 254, 0));
    // Here the hue runs from 0 to 1, so 2/3 is 240 degrees, blue. hsv_to_rgb above takes degrees.
    EXPECT_EQ(hsl_to_rgb(2.0 / 3, 1, 0.5), pack_rgb(0, 0, 254));
    double h = 0, s = 0, v = 0;
    rgb_to_hsv(254, 127, 0, h, s, v);
    // Green is half of red, which puts the hue halfway between red (0) and yellow (60).
    EXPECT_NEAR(h, 30, 0.5);
    EXPECT_DOUBLE_EQ(s, 1);
    rgb_to_hsv(0, 0, 0, h, s, v);
    // Black has no hue, which is reported as -1.
    EXPECT_EQ(h, -1);
    EXPECT_EQ(s, 0);
}

// Under a decimal-comma desktop the texts keep their point: what the
// program writes, its own parsers read back.
TEST(TreeUtilities, CompactNumbersKeepThePointUnderADecimalCommaLocale)
{
    decimal_comma_numbers comma;
    SKIP_WITHOUT_DECIMAL_COMMA(comma);
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Proves that the C library really writes a comma now. Otherwise the rows below would pass
    // without testing anything.
    ASSERT_STREQ(probe, "1,5") << "the locale " << comma.name() << " is in force";
    struct row {
        double value, tolerance;
        const wchar_t* text;
    };
    for (const row& r : {row{24.0, 0.01, L"24"}, row{1.5, 1e-6, L"1.5"}, row{0.1999999, 1e-6, L"0.2"},
                         row{2.4, 0.01, L"2.4"}, row{-47.123456, 1e-7, L"-47.123456"}})
        EXPECT_EQ(format_double_compact(r.value, r.tolerance), r.text) << r.value;
}
