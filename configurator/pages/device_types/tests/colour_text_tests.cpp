// The colour values of the scene rows as the user types them: kelvin to
// mirek with its limits, and xy coordinates as 16-bit words that never
// become the MASK word.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "configurator/pages/framework/dt8_scenes_panel.h"

namespace {

TEST(ColourText, KelvinAndCoordinatesBecomeDeviceWordsWithinTheirRange)
{
    struct kelvin_case {
        const wchar_t* text;
        std::optional<uint16_t> mirek;
    };
    const kelvin_case kelvins[] = {
        {L"2700", 370}, {L"6500", 154} /* 153.85: the nearest */, {L"16", 62500}, {L"15", std::nullopt}, {L"1", std::nullopt},
        {L"0", 0},      {L"MASK", 0xFFFF}, {L"abc", std::nullopt},
    };
    for (const kelvin_case& c : kelvins)
        EXPECT_EQ(dt8_kelvin_text_to_mirek(c.text), c.mirek) << std::string(c.text, c.text + std::wcslen(c.text));

    struct xy_case {
        double coordinate;
        uint16_t word;
    };
    const xy_case coordinates[] = {
        {0.3127, 20493}, {0.329, 21561}, {0.0, 0}, {1.0, 65534}, {65535.0 / 65536.0, 65534}, {0.99999, 65534},
    };
    for (const xy_case& c : coordinates) EXPECT_EQ(dt8_xy_to_word(c.coordinate), c.word) << c.coordinate;
}

}  // namespace
