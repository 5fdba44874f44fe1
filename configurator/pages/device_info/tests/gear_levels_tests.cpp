// The row texts and the level entry of the gear pages.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "configurator/pages/device_info/gear_levels.h"

namespace {

using namespace gear_levels;

TEST(GearLevelTexts, LevelRatioFadeAndDelayTexts)
{
    struct text_case {
        std::wstring got;
        std::wstring expected;
    };
    // delay_text writes its unit through the last argument. Each call gets a string of its own, so
    // all three can still be compared after the table is built.
    std::wstring unit_fine, unit_coarse, unit_coarse_min;
    // 255 is MASK in both modes. A ratio is linear, 127 of 254 giving 50.0, while a plain level is
    // logarithmic, from 0.100 at 1 to 100.00 at 254. Coarse delay 6 is 60 s, but 7 is given as 2
    // min.
    const text_case cases[] = {
        {level_text(255, false), L"MASK"},
        {level_text(255, true), L"MASK"},
        {level_text(127, true), L"50.0 / 50.0"},
        {level_text(0, true), L"100.0 / 0.0"},
        {level_text(254, false), L"100.00"},
        {level_text(1, false), L"0.100"},
        {fade_time_text(0), L"no fade"},
        {fade_time_text(1), L"0.7"},
        {fade_rate_text(0), L"not app"},
        {delay_text(3, true, unit_fine), L"1.4"},
        {delay_text(6, false, unit_coarse), L"60"},
        {delay_text(7, false, unit_coarse_min), L"2"},
    };
    for (const text_case& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(unit_fine, L"s");
    EXPECT_EQ(unit_coarse, L"s");
    EXPECT_EQ(unit_coarse_min, L"min");
}

TEST(GearLevelTexts, ALevelEntryIsTheWholeTextAsANumber)
{
    struct entry_case {
        const wchar_t* text;
        bool ratio;
        std::optional<int> position;
    };
    // The whole text must parse, so a decimal comma or a trailing percent sign gives no position,
    // and neither does a ratio above 100. "1e2" is a valid number, 100, hence 254.
    const entry_case cases[] = {
        {L"0", false, 0},
        {L"100", false, 254},
        {L"1e2", false, 254},
        {L"0.1", false, 1},
        {L"50", true, 127},
        {L"100", true, 254},
        {L"12,5", false, std::nullopt},
        {L"50%", false, std::nullopt},
        {L"", false, std::nullopt},
        {L"abc", false, std::nullopt},
        {L"101", true, std::nullopt},
    };
    // Narrows character by character, which is enough for these ASCII texts.
    for (const entry_case& c : cases)
        EXPECT_EQ(level_entry_position(c.text, c.ratio), c.position) << std::string(c.text, c.text + wcslen(c.text));
}

TEST(GearLevelTexts, ALevelEntryOfAPairIsAShareOrTheLevelItself)
{
    struct entry_case {
        const wchar_t* text;
        level_entry_kind kind;
        std::optional<int> position;
    };
    // The kind decides what the same text means: "50" as a share is 254 * 50 / 100 = 127, as a
    // level 50 itself. A share of 25 gives 63.5, rounded up to 64. A level ends at 254, as 255 is
    // MASK.
    const entry_case cases[] = {
        {L"50", level_entry_kind::share, 127},
        {L"25", level_entry_kind::share, 64},
        {L"50", level_entry_kind::level, 50},
        {L"0", level_entry_kind::level, 0},
        {L"254", level_entry_kind::level, 254},
        {L"255", level_entry_kind::level, std::nullopt},
        {L"-1", level_entry_kind::level, std::nullopt},
        {L"abc", level_entry_kind::level, std::nullopt},
        {L"100", level_entry_kind::percent, 254},
    };
    for (const entry_case& c : cases)
        EXPECT_EQ(level_entry_position(c.text, c.kind), c.position) << std::string(c.text, c.text + wcslen(c.text));
}

TEST(GearLevelTexts, AFadeRateGoesOutAsARateTheGearTakes)
{
    // Rate 0, shown as "not app", goes out as 1, and anything above 15 as 15; rates between pass
    // unchanged.
    EXPECT_EQ(fade_rate_to_store(0), 1);
    EXPECT_EQ(fade_rate_to_store(7), 7);
    EXPECT_EQ(fade_rate_to_store(15), 15);
    EXPECT_EQ(fade_rate_to_store(200), 15);
}

}  // namespace
