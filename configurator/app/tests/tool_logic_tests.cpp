// The logic of the bus tools apart from their views: the scene dialog's
// frames, texts and readings, and the colour pickers' geometry.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "configurator/app/colour_picker_logic.h"
#include "configurator/app/scene_config.h"

namespace {

struct expected_frame {
    uint16_t word;
    std::optional<uint8_t> dtr;
    bool dt8;
};

void expect_frames(const std::vector<dali16_bit_frame>& got, const std::vector<expected_frame>& want,
                   const std::string& name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].frame_word, want[i].word) << name << " frame " << i;
        EXPECT_EQ(got[i].dtr, want[i].dtr) << name << " frame " << i;
        EXPECT_EQ(got[i].device_type == std::optional<uint8_t>(8), want[i].dt8) << name << " frame " << i;
    }
}

scene_values level_only(int level)
{
    scene_values v;
    v.level = level;
    return v;
}

TEST(SceneFrames, StoreFramesByModeAndDestination)
{
    const scene_destination a5{scene_destination::short_address, 5};  // command byte 0x0B
    scene_values rgb = level_only(200);
    rgb.red = 10;
    rgb.green = 20;
    rgb.blue = 30;
    rgb.white = 40;
    scene_values tc = level_only(150);
    tc.tc = scene_set::tc_base - 250;  // 250 mirek = 0x00FA
    scene_values no_tc = level_only(150);
    scene_values xy = level_only(255);
    xy.x = 500;
    xy.y = 1000;
    struct row {
        const char* name;
        scene_mode mode;
        int scene;
        scene_values values;
        scene_destination destination;
        std::vector<expected_frame> frames;
    };
    const std::vector<row> rows = {
        {"level", scene_mode::level_only, 3, level_only(200), a5, {{0x0B43, 200, false}}},
        {"level MASK", scene_mode::level_only, 3, level_only(255), a5, {{0x0B53, {}, false}}},
        {"group", scene_mode::level_only, 0, level_only(1), {scene_destination::group, 2}, {{0x8540, 1, false}}},
        {"broadcast", scene_mode::level_only, 15, level_only(1), {}, {{0xFF4F, 1, false}}},
        {"rgbwaf",
         scene_mode::rgbwaf,
         1,
         rgb,
         a5,
         {{0xA30A, {}, false},
          {0xC314, {}, false},
          {0xC51E, {}, false},
          {0x0BEB, {}, true},
          {0xA328, {}, false},
          {0xC3FF, {}, false},
          {0xC5FF, {}, false},
          {0x0BEC, {}, true},
          {0x0B41, 200, false}}},
        {"rgbwaf all MASK", scene_mode::rgbwaf, 1, level_only(255), a5, {{0x0B51, {}, false}}},
        {"tc", scene_mode::tc, 2, tc, a5, {{0xC300, 0xFA, false}, {0x0BE7, {}, true}, {0x0B42, 150, false}}},
        // Without a colour temperature the scene is removed, then stored with its level.
        {"no tc", scene_mode::tc, 2, no_tc, a5, {{0x0B52, {}, false}, {0x0B42, 150, false}}},
        {"xy",
         scene_mode::xy,
         4,
         xy,
         a5,
         {{0xC37F, 0xFF, false}, {0x0BE0, {}, true}, {0xC3FF, 0xFF, false}, {0x0BE1, {}, true}, {0x0B44, 255, false}}},
        {"xy none", scene_mode::xy, 4, level_only(255), a5, {{0x0B54, {}, false}}},
    };
    for (const row& r : rows) expect_frames(scene_store_frames(r.mode, r.scene, r.values, r.destination), r.frames, r.name);
}

TEST(SceneFrames, PreviewFramesEndWithTheLevelAndSkipEmptyScenes)
{
    const scene_destination a5{scene_destination::short_address, 5};
    scene_values tc = level_only(100);
    tc.tc = scene_set::tc_base - 250;
    expect_frames(scene_preview_frames(scene_mode::level_only, level_only(100), {}), {{0xFE64, {}, false}}, "level");
    expect_frames(scene_preview_frames(scene_mode::tc, tc, a5),
                  {{0xC300, 0xFA, false}, {0x0BE7, {}, true}, {0x0BE2, {}, true}, {0x0A64, {}, false}}, "tc");
    scene_values tc_only = tc;
    tc_only.level = 255;
    EXPECT_EQ(scene_preview_frames(scene_mode::tc, tc_only, a5).back().frame_word, 0x0BE2) << "no level: no DAPC";
    EXPECT_TRUE(scene_preview_frames(scene_mode::level_only, level_only(255), a5).empty());
    EXPECT_TRUE(scene_preview_frames(scene_mode::rgbwaf, level_only(255), a5).empty());
    EXPECT_TRUE(scene_preview_frames(scene_mode::tc, level_only(100), a5).empty());
    EXPECT_TRUE(scene_preview_frames(scene_mode::xy, level_only(255), a5).empty());
    EXPECT_EQ(scene_initialise_frame().frame_word, 0xA500);
    EXPECT_TRUE(scene_initialise_frame().send_twice);
    EXPECT_EQ(scene_terminate_frame().frame_word, 0xA100);
}

TEST(SceneFrames, DestinationOfTheSelectorByte)
{
    struct row {
        uint8_t byte;
        scene_destination::kind_t kind;
        int number;
        uint8_t arc;
    };
    for (const row& r : {row{0x07, scene_destination::short_address, 3, 0x06},
                         row{0x7F, scene_destination::short_address, 63, 0x7E},
                         row{0x85, scene_destination::group, 2, 0x84}, row{0x9F, scene_destination::group, 15, 0x9E},
                         row{0xFF, scene_destination::broadcast, 0, 0xFE},
                         row{0xA1, scene_destination::broadcast, 0, 0xFE}}) {
        const auto d = scene_destination::from_selector_byte(r.byte);
        EXPECT_EQ(d.kind, r.kind) << int(r.byte);
        EXPECT_EQ(d.number, r.number) << int(r.byte);
        EXPECT_EQ(d.arc_byte(), r.arc) << int(r.byte);
        EXPECT_EQ(d.command_byte(), r.arc | 1) << int(r.byte);
    }
}

TEST(SceneTexts, EditTextsAndReadings)
{
    EXPECT_EQ(scene_level_text(255, true), L"MASK");
    EXPECT_EQ(scene_level_text(254, true), L"100");
    EXPECT_EQ(scene_level_text(123, false), L"123");
    EXPECT_EQ(scene_channel_text(127, true), L"50.00");
    EXPECT_EQ(scene_channel_text(255, true), L"MASK");
    EXPECT_EQ(scene_channel_text(300, false), L"255");
    EXPECT_EQ(scene_tc_text(scene_set::no_tc, true), L"MASK");
    EXPECT_EQ(scene_tc_text(scene_set::tc_base - 250, true), L"4000");
    EXPECT_EQ(scene_tc_text(scene_set::tc_base - 250, false), L"250");
    EXPECT_EQ(scene_xy_text(313), L"0.313");
    EXPECT_EQ(scene_xy_text(1000), L"1");
    EXPECT_EQ(scene_xy_text(1500), L"1");

    struct tc_row {
        const wchar_t* text;
        bool units;
        int tc;
    };
    for (const tc_row& r : {tc_row{L"99", true, 49}, tc_row{L"20011", true, scene_set::no_tc},
                            tc_row{L"4000", true, scene_set::tc_base - 250}, tc_row{L"abc", true, 49},
                            tc_row{L"48", false, scene_set::no_tc}, tc_row{L"10001", false, 49},
                            tc_row{L"250", false, scene_set::tc_base - 250}})
        EXPECT_EQ(read_scene_tc(r.text, r.units), r.tc) << std::wstring(r.text).size() << r.units;
    EXPECT_EQ(read_scene_channel(L"50", true), 127);
    EXPECT_EQ(read_scene_channel(L"x", true), 255);
    EXPECT_EQ(read_scene_channel(L"300", false), 255);
    EXPECT_EQ(read_scene_channel(L" 12 ", false), 12);
    EXPECT_EQ(read_scene_level(L"256", false), 255);
    EXPECT_EQ(read_scene_level(L"100", true), 254);
    EXPECT_EQ(read_scene_xy(L"0.5"), 500);
    EXPECT_EQ(read_scene_xy(L"1.5"), 1000);
    EXPECT_EQ(read_scene_xy(L"x"), 255);

    EXPECT_EQ(scene_word_to_thousandths(0xFFFF), scene_set::no_xy);
    EXPECT_EQ(scene_word_to_thousandths(32768), 500);
    EXPECT_EQ(scene_thousandths_to_word(1000), 65535);
    EXPECT_EQ(scene_thousandths_to_word(2000), 65535) << "out of range stays in the word";
    EXPECT_EQ(scene_mirek_to_tc(0xFFFF), scene_set::no_tc);
    EXPECT_EQ(scene_mirek_to_tc(250), scene_set::tc_base - 250);
    EXPECT_EQ(scene_mirek_to_tc(20000), 49) << "a gear's value beyond the slider stays on it";
}

TEST(SceneSwatches, LevelGreyAndRgbNeedNoConversions)
{
    EXPECT_FALSE(scene_swatch_colour(scene_mode::level_only, level_only(255)));
    EXPECT_EQ(scene_swatch_colour(scene_mode::level_only, level_only(254)), 0xFFFFFFu);
    scene_values v = level_only(10);
    v.red = 1;
    v.green = 2;
    EXPECT_FALSE(scene_swatch_colour(scene_mode::rgbwaf, v)) << "blue MASK";
    v.blue = 3;
    EXPECT_EQ(scene_swatch_colour(scene_mode::rgbwaf, v), 0x030201u);
}

TEST(ColourPickerGeometry, DiagramAreaAndReports)
{
    using namespace colour_picker_logic;
    const auto left = xy_at(0.121, 0.5);
    ASSERT_TRUE(left);
    EXPECT_NEAR(left->x, 0.0, 1e-9);
    EXPECT_FALSE(xy_at(0.120, 0.5));
    EXPECT_FALSE(xy_at(0.5, 0.95));
    const auto f = fractions_of(0.3127, 0.329);
    const auto back = xy_at(f.fx, f.fy);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 0.3127, 1e-9);
    EXPECT_NEAR(back->y, 0.329, 1e-9);
    EXPECT_EQ(xy_word(0.5, 0.25), (32767u << 16) | 16383u);
    EXPECT_EQ(colour_of_texts(L"254", L"0", L"0"), 254);
    EXPECT_EQ(colour_of_texts(L"1", L"2", L"3"), 0x030201);
    EXPECT_FALSE(colour_of_texts(L"255", L"0", L"0"));
    EXPECT_FALSE(colour_of_texts(L"a", L"0", L"0"));
    EXPECT_FALSE(coordinate_of_text(L"1.5"));
    EXPECT_EQ(coordinate_of_text(L"0.3"), 0.3);
}

}  // namespace
