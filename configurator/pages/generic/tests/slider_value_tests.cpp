// The value rows of the generic command panel: texts and parsing per kind,
// the colour-temperature position, the colour holders' values.

#include <gtest/gtest.h>

#include "configurator/pages/generic/slider_values.h"

namespace {

using namespace generic_command;

// One row of the parsing table: the text typed into the row of a panel number, and what it must
// read as.
struct parse_case {
    int panel;
    // True reads the text in the row's shown unit, false as the raw code: on panel 196 both "3703"
    // with units and "270" without give 270.
    bool units;
    const wchar_t* text;
    // Empty means the text is refused, which is not the same as reading 0. The 64 bits keep a
    // four-channel MASK, 0xFFFFFFFF, positive.
    std::optional<int64_t> value;
};

TEST(GenericSliderValues, TextsReadAsTheRowsValues)
{
    // Kelvin becomes mirek as 1000000 / K, so 3703 gives 270, while 15 would give 66667 and is
    // refused. Fade texts take the nearest table entry (0.2 reads as code 0, 0.7 as 1), and 150
    // percent is held at 254. Colours put their first channel in the lowest byte: 255,0,16 is
    // 0x1000FF.
    const std::vector<parse_case> cases = {
        {195, true, L"50", 229},   {195, true, L"100", 254}, {195, true, L"150", 254},
        {195, true, L"0", 0},      {195, true, L"MASK", {}}, {195, false, L"255", 255},
        {199, false, L"255", {}},  {199, false, L"0", {}},   {199, true, L"0", {}},
        {195, true, L"1,5", {}},   {195, true, L"5x", {}},   {195, false, L"2.5", {}},
        {196, true, L"3703", 270}, {196, true, L"2700", 370}, {196, false, L"270", 270},
        {196, true, L"15", {}},    {196, true, L"0", {}},    {196, false, L"20000", {}},
        {203, true, L"0.2", 0},    {203, true, L"200", 15},  {203, true, L"0", 0},
        {203, true, L"-1", {}},    {203, false, L"16", {}},
        {204, true, L"358", 1},    {204, true, L"1000", 1},  {204, true, L"2", 15},
        {204, true, L"0", {}},     {204, false, L"0", {}},   {204, false, L"7", 7},
        {198, true, L"100", 254},  {198, true, L"50", 127},  {198, false, L"256", {}},
        {197, true, L"255,0,16", 0x1000FF}, {205, true, L"MASK", 0xFFFFFFFF},
        {205, true, L"1,2,3,4", 0x04030201},
        // A number is the whole text: no blanks, no exponent; rows without
        // units take decimal integers only.
        {204, false, L"7.0", {}},  {204, false, L"7e0", {}}, {204, false, L" 7", {}},
        {203, true, L"2 ", {}},    {203, true, L"2e0", {}},  {203, true, L"0.7", 1},
        {198, false, L"12.0", {}}, {196, false, L"2.7e2", {}},
    };
    for (const parse_case& c : cases) {
        // Names the failing row. Copying wide characters one by one into a narrow string works
        // because the table's texts are all ASCII.
        SCOPED_TRACE(testing::Message() << c.panel << " " << (c.units ? "units " : "raw ") << "\""
                                        << std::string(c.text, c.text + wcslen(c.text)) << "\"");
        EXPECT_EQ(parse_value_text(descriptor_of(c.panel), c.text, c.units), c.value);
    }
}

TEST(GenericSliderValues, ValuesShowAsTheirKindsTexts)
{
    struct format_case {
        int panel;
        bool units;
        int value;
        const wchar_t* text;
    };
    // Showing and parsing need not mirror each other: 229 shows as 50.53 though "50" parses to
    // 229. On panel 196, 270 mirek is 3703.7 K and shows cut to 3703, which still reads back as
    // 270.
    const std::vector<format_case> cases = {
        {195, true, 255, L"MASK"}, {195, true, 0, L"0.000"},   {195, true, 1, L"0.100"},  {195, true, 229, L"50.53"},
        {195, true, 254, L"100"},  {195, false, 17, L"17"},    {196, true, 270, L"3703"}, {196, false, 270, L"270"},
        {203, true, 0, L"0.0"},    {203, true, 15, L"90.5"},   {203, false, 15, L"15"},   {204, true, 7, L"44.7"}, {204, true, 8, L"31.6"},
        {204, true, 0, L""},       {204, true, 1, L"358.0"},   {198, true, 127, L"50.0"}, {198, true, 255, L"MASK"},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panel << " " << c.value);
        EXPECT_EQ(format_value_text(descriptor_of(c.panel), c.value, c.units), c.text);
    }
}

TEST(GenericSliderValues, ColourTemperaturePositionMapsThroughMirek)
{
    EXPECT_EQ(tc_position_to_mirek(8894), 270);
    EXPECT_EQ(format_tc_text(tc_position_to_mirek(descriptor_of(196).initial_position), true), L"3703");
    // The scale runs backwards: the lowest position, 50, is the highest mirek, 10000, and the
    // other way round.
    EXPECT_EQ(tc_position_to_mirek(50), 10000);
    EXPECT_EQ(tc_position_to_mirek(10000), 50);
    EXPECT_EQ(mirek_to_tc_position(10000), 50);
    EXPECT_EQ(mirek_to_tc_position(50), 10000);
    // Mirek are whole numbers, so a round trip may miss the starting position. The integer
    // division allows 1 at position 50, 7 at 1234 and 45 at 8894.
    for (int p : {50, 100, 1234, 8894, 9999})
        EXPECT_NEAR(mirek_to_tc_position(tc_position_to_mirek(p)), p, p / 200 + 1) << p;
}

TEST(GenericSliderValues, ColourHolderValuesFitTheirBytes)
{
    EXPECT_EQ(colour_holder_value(1, L"3703", true), 270u);
    EXPECT_EQ(colour_holder_value(1, L"270", false), 270u);
    // Below 16 K the mirek would not fit 16 bits: unreadable, MASK bytes.
    EXPECT_EQ(colour_holder_value(1, L"15", true), 0xFFFFFFFFu);
    // The lowest kelvin that fits: 1000000 / 16 = 62500, below 65535.
    EXPECT_EQ(colour_holder_value(1, L"16", true), 62500u);
    // Zero stays zero here, whereas parsing "0" for panel 196 gives no value.
    EXPECT_EQ(colour_holder_value(1, L"0", true), 0u);
    EXPECT_EQ(colour_holder_value(1, L"70000", false), 0xFFFFFFFFu);
    EXPECT_EQ(colour_holder_value(1, L"abc", true), 0xFFFFFFFFu);
    // Only a decimal integer as the whole text is a colour temperature.
    for (const wchar_t* text : {L"3703.0", L" 3703", L"3703 ", L"37e2"})
        EXPECT_EQ(colour_holder_value(1, text, true), 0xFFFFFFFFu) << text;
    // The fourth channel takes the top byte and the first three follow in reading order, unlike
    // panel 205's 0x04030201 for the same text.
    EXPECT_EQ(colour_holder_value(2, L"1,2,3,4", true), 0x04010203u);
    // Four full channels equal the unreadable result, so a caller cannot tell them apart by the
    // value.
    EXPECT_EQ(colour_holder_value(2, L"255,255,255,255", true), 0xFFFFFFFFu);
    EXPECT_EQ(colour_holder_value(0, L"1,2,3,4", true), 0xFFFFFFFFu);
    EXPECT_EQ(colour_holder_value(2, L"1,2,3,4,5", true), 0xFFFFFFFFu);
    // Kelvin into mirek rounds to the nearest (6500 K is 153.85 mirek).
    EXPECT_EQ(colour_holder_value(1, L"6500", true), 154u);
    EXPECT_EQ(colour_holder_value(1, L"2700", true), 370u);
}

// A colour text that cannot be read stands for no colour, where MASK is a
// colour (all channels 255).
TEST(GenericSliderValues, UnreadableColourTextsGiveNoValue)
{
    const slider_panel_descriptor& rgb = descriptor_of(197);
    const slider_panel_descriptor& holder = descriptor_of(205);
    for (const wchar_t* text : {L"red", L"", L"#xyz", L"1,2,x"}) {
        EXPECT_FALSE(parse_value_text(rgb, text, true)) << text;
        EXPECT_FALSE(parse_value_text(holder, text, true)) << text;
    }
    // One channel too many refuses the whole text; it is not cut to the first three.
    EXPECT_FALSE(parse_value_text(rgb, L"1,2,3,4", true));
    EXPECT_FALSE(parse_value_text(holder, L"1,2,3,4,5", true));
    EXPECT_EQ(parse_value_text(rgb, L"10,20,30", true), 10 | 20 << 8 | 30 << 16);
    // MASK fills just the row's own channels: 24 bits here, 32 for panel 205.
    EXPECT_EQ(parse_value_text(rgb, L"MASK", true), 0xFFFFFF);
    EXPECT_EQ(parse_value_text(holder, L"10,20,30,40", true), int64_t{10} | 20 << 8 | 30 << 16 | int64_t{40} << 24);
    // With units the typed kelvin gives the nearest mirek.
    EXPECT_EQ(parse_value_text(descriptor_of(196), L"6500", true), 154);
}

TEST(GenericSliderValues, CompletionListsByKind)
{
    EXPECT_EQ(completion_texts(descriptor_of(199), true).size(), 254u);
    EXPECT_EQ(completion_texts(descriptor_of(203), true).size(), 16u);
    // One fewer than panel 203's 16, as code 0 is no value for this row.
    EXPECT_EQ(completion_texts(descriptor_of(204), false).size(), 15u);
    const auto tc = completion_texts(descriptor_of(196), true);
    // Stops the test on an empty list, where front() and back() would be undefined.
    ASSERT_FALSE(tc.empty());
    EXPECT_EQ(tc.front(), L"20000");
    EXPECT_EQ(tc.back(), L"100");
    EXPECT_TRUE(completion_texts(descriptor_of(205), true).empty());
}

}  // namespace
