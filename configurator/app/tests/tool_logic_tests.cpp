// The logic of the bus tools apart from their views: the scene dialog's
// frames, texts and readings, and the colour pickers' geometry.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "configurator/app/dali_commands_panel_model.h"
#include "configurator/app/scene_config.h"
#include "configurator/app/scene_set.h"
#include "configurator/ui/colour_picker_logic.h"

namespace {

// One row of an expected frame list. dtr is the value attached to the frame itself, which differs
// from a separate 0xA3xx frame that carries its data in its own low byte: such a frame is expected
// with dtr empty. dt8 says whether the frame must be marked for device type 8.
struct expected_frame {
    uint16_t word;
    std::optional<uint8_t> dtr;
    bool dt8;
};

// Compares word, attached DTR value and device type position by position, so the order of frames
// counts as much as their content. name goes into every message because the callers run whole
// tables through here.
void expect_frames(const std::vector<dali16_bit_frame>& got, const std::vector<expected_frame>& want,
                   const std::string& name)
{
    // The sizes must agree before the loop indexes got by want's length. A failed ASSERT leaves
    // only this helper, so the calling test goes on with its next row.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].frame_word, want[i].word) << name << " frame " << i;
        EXPECT_EQ(got[i].dtr, want[i].dtr) << name << " frame " << i;
        // An empty device type compares unequal to 8, so dt8 = false accepts a frame with none as
        // well as one for another type.
        EXPECT_EQ(got[i].device_type == std::optional<uint8_t>(8), want[i].dt8) << name << " frame " << i;
    }
}

// Leaves every colour field at its default, which the tests below rely on to mean "no colour
// given".
scene_values level_only(int level)
{
    scene_values v;
    v.level = level;
    return v;
}

// The low byte of a store command is 0x40 + scene and that of a remove command 0x50 + scene: scene
// 3 gives 0x43 or 0x53. Colour values must go out before the store command, which then carries the
// level as its DTR value.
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
    // Level 255 is MASK, yet this scene is still stored rather than removed, because it has
    // coordinates. The "xy none" row has neither and is removed.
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
    // Colour bytes travel through 0xA3 (DTR0), 0xC3 (DTR1) and 0xC5 (DTR2). In "rgbwaf" the first
    // three frames load 10, 20 and 30, 0xEB takes them over, and the next three load white 40 with
    // 0xFF for the two channels left unset before 0xEC. In "xy", 500 thousandths of 65535 is
    // 32767.5, cut to 0x7FFF: 0x7F in DTR1 and 0xFF attached for DTR0. The empty destination of
    // "broadcast" yields address byte 0xFF.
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

// A colour temperature in kelvin, typed into the scene table or read from a
// scene file, is stored at the gear as the nearest mirek value (10^6 / K):
// 3200 K is 312.5 and goes out as 313 (DTR1 0x01, DTR0 0x39), 6500 K
// 153.85 as 154, 7000 K 142.86 as 143.
TEST(SceneFrames, AColourTemperatureInKelvinGoesOutAsTheNearestMirek)
{
    const scene_destination a5{scene_destination::short_address, 5};
    const struct {
        const wchar_t* kelvin;
        int mirek;
    } rows[] = {{L"3200", 313}, {L"6500", 154}, {L"7000", 143}, {L"2700", 370}, {L"4000", 250}};
    // Each temperature takes both ways in, typed text and a scene file, and both must end in the
    // same three frames.
    for (const auto& r : rows) {
        const std::wstring wide(r.kelvin);
        // Narrowing character by character works because the texts are plain ASCII digits.
        const std::string name(wide.begin(), wide.end());
        // The shift binds tighter than the OR, so the high byte of the mirek value lands in the
        // DTR1 frame: 370 is 0x0172 and gives 0xC301 with 0x72 attached.
        const std::vector<expected_frame> want = {{static_cast<uint16_t>(0xC300 | r.mirek >> 8), static_cast<uint8_t>(r.mirek & 0xFF), false},
                                                  {0x0BE7, {}, true},
                                                  {0x0B42, 150, false}};
        scene_values typed = level_only(150);
        typed.tc = read_scene_tc(r.kelvin, true);
        expect_frames(scene_store_frames(scene_mode::tc, 2, typed, a5), want, "typed " + name);

        const std::string xml = "<dali-scenes-set type=\"tc\"><scene number=\"2\">150<scene-tc color-temp=\"" + name +
                                "\"/></scene></dali-scenes-set>";
        const auto imported = read_scene_set(xml, scene_set{});
        ASSERT_TRUE(imported) << name;
        expect_frames(scene_store_frames(scene_mode::tc, 2, scene_values_of(imported->values, 2), a5), want, "file " + name);
    }
}

// A preview sets the temporary colour, activates it with 0xE2 and then sends the level as direct
// arc power. That last frame uses the even address byte, 0x0A for short address 5, where commands
// use 0x0B.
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
    // Differs from storing: in tc mode a level without a colour temperature previews nothing,
    // while the store list for the same kind of scene still writes the level.
    EXPECT_TRUE(scene_preview_frames(scene_mode::tc, level_only(100), a5).empty());
    EXPECT_TRUE(scene_preview_frames(scene_mode::xy, level_only(255), a5).empty());
    EXPECT_EQ(scene_initialise_frame().frame_word, 0xA500);
    EXPECT_TRUE(scene_initialise_frame().send_twice);
    EXPECT_EQ(scene_terminate_frame().frame_word, 0xA100);
}

// The number sits above the lowest bit: 0x07 >> 1 is 3, and 0x85 is group 2 after the group bits
// are taken off. Bytes that fit neither an address nor a group, such as 0xA1, fall back to
// broadcast.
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
        // The command byte is the arc byte with the lowest bit set, which is what tells a command
        // from a direct level.
        EXPECT_EQ(d.command_byte(), r.arc | 1) << int(r.byte);
    }
}

// The flag chooses the units: true shows percent or kelvin, false the raw bus value or mirek. MASK
// replaces the number in either percent text, and percentages are taken of 254, so 127 reads as
// 50.00.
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
    // The two ends are treated differently. Too warm a value (99 K, or 10001 mirek) stops at 49,
    // while too cold a one (20011 K, or 48 mirek) becomes no_tc. Kelvin text that is not a number
    // lands on 49 as well.
    for (const tc_row& r : {tc_row{L"99", true, 49}, tc_row{L"20011", true, scene_set::no_tc},
                            tc_row{L"4000", true, scene_set::tc_base - 250}, tc_row{L"abc", true, 49},
                            tc_row{L"48", false, scene_set::no_tc}, tc_row{L"10001", false, 49},
                            tc_row{L"250", false, scene_set::tc_base - 250}})
        EXPECT_EQ(read_scene_tc(r.text, r.units), r.tc) << std::wstring(r.text).size() << r.units;
    // Half of 254 is 127. For a channel, both unreadable text and a raw number above the range
    // come out as 255, the MASK value, and surrounding blanks are ignored.
    EXPECT_EQ(read_scene_channel(L"50", true), 127);
    EXPECT_EQ(read_scene_channel(L"x", true), 255);
    EXPECT_EQ(read_scene_channel(L"300", false), 255);
    EXPECT_EQ(read_scene_channel(L" 12 ", false), 12);
    EXPECT_EQ(read_scene_level(L"256", false), 255);
    EXPECT_EQ(read_scene_level(L"100", true), 254);
    EXPECT_EQ(read_scene_xy(L"0.5"), 500);
    EXPECT_EQ(read_scene_xy(L"1.5"), 1000);
    EXPECT_EQ(read_scene_xy(L"x"), 255);

    // 0xFFFF from a gear means no coordinate, although 1000 thousandths is also sent as 65535, so
    // full scale does not survive a round trip.
    EXPECT_EQ(scene_word_to_thousandths(0xFFFF), scene_set::no_xy);
    EXPECT_EQ(scene_word_to_thousandths(32768), 500);
    EXPECT_EQ(scene_thousandths_to_word(1000), 65535);
    EXPECT_EQ(scene_thousandths_to_word(2000), 65535) << "out of range stays in the word";
    EXPECT_EQ(scene_mirek_to_tc(0xFFFF), scene_set::no_tc);
    EXPECT_EQ(scene_mirek_to_tc(250), scene_set::tc_base - 250);
    EXPECT_EQ(scene_mirek_to_tc(20000), 49) << "a gear's value beyond the slider stays on it";
}

// The result is empty when the mode lacks a value it needs, and otherwise has red in the lowest
// byte: 1, 2, 3 give 0x030201. In rgbwaf mode the level of 10 does not darken the colour, and
// unset white does not prevent a swatch.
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

// Positions are fractions of the picker's area, and a point outside the diagram yields an empty
// result. The left edge, x = 0, lies at 0.121, so 0.120 is already outside.
TEST(ColourPickerGeometry, DiagramAreaAndReports)
{
    using namespace colour_picker_logic;
    const auto left = xy_at(0.121, 0.5);
    ASSERT_TRUE(left);
    EXPECT_NEAR(left->x, 0.0, 1e-9);
    EXPECT_FALSE(xy_at(0.120, 0.5));
    EXPECT_FALSE(xy_at(0.5, 0.95));
    // fractions_of and xy_at must be inverses, or a marker drawn for a colour would read back as a
    // different one.
    const auto f = fractions_of(0.3127, 0.329);
    const auto back = xy_at(f.fx, f.fy);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 0.3127, 1e-9);
    EXPECT_NEAR(back->y, 0.329, 1e-9);
    // x fills the upper 16 bits and y the lower, each scaled by 65535 and cut, not rounded: 0.25
    // gives 16383.75 and thus 16383.
    EXPECT_EQ(xy_word(0.5, 0.25), (32767u << 16) | 16383u);
    EXPECT_EQ(colour_of_texts(L"254", L"0", L"0"), 254);
    EXPECT_EQ(colour_of_texts(L"1", L"2", L"3"), 0x030201);
    // 255 is refused because channel values end at 254.
    EXPECT_FALSE(colour_of_texts(L"255", L"0", L"0"));
    EXPECT_FALSE(colour_of_texts(L"a", L"0", L"0"));
    // Out of range is refused here, whereas read_scene_xy above limits the same text to 1000.
    EXPECT_FALSE(coordinate_of_text(L"1.5"));
    EXPECT_EQ(coordinate_of_text(L"0.3"), 0.3);
}

}  // namespace

namespace {

// Command numbers up to 255 are the low byte of the frame. Larger ones are the model's own: 999 is
// a direct level, 257 loads DTR0 and 258 is INITIALISE.
TEST(DaliCommandsPanelModel, FramesAndTheirDecoding)
{
    dali_commands_panel_model m;
    m.set_frame(0xFEFE);
    EXPECT_EQ(m.command, 999);
    EXPECT_EQ(m.kind, dali_commands_panel_model::broadcast);
    EXPECT_EQ(m.data, 254);
    EXPECT_TRUE(m.control_layout().level_shown);
    EXPECT_EQ(m.level_text().back(), L'%');

    ASSERT_TRUE(m.set_frame_text(L"FF05"));
    EXPECT_EQ(m.command, 5);
    EXPECT_EQ(m.kind, dali_commands_panel_model::broadcast);
    EXPECT_FALSE(m.repeat);
    EXPECT_FALSE(m.control_layout().level_shown);
    EXPECT_FALSE(m.set_frame_text(L"zz"));
    EXPECT_EQ(m.frame, 0xFF05) << "text that does not parse keeps the frame";

    ASSERT_TRUE(m.set_frame_text(L"FD05"));
    EXPECT_EQ(m.kind, dali_commands_panel_model::broadcast_unaddressed);

    struct row {
        const char* name;
        int command;
        dali_commands_panel_model::address_choice kind;
        int number;
        int data;
        int frame;
    };
    // Group 3 at level 100 is 0x80 | 3 << 1 = 0x86, then 0x64. The DTR0 and INITIALISE rows show
    // that special commands replace the address byte, so the chosen address 7 leaves no trace in
    // 0xA342.
    for (const row& r : {row{"off to A5", 0, dali_commands_panel_model::short_address, 5, 0, 0x0B00},
                         row{"DAPC group 3", 999, dali_commands_panel_model::group, 3, 100, 0x8664},
                         row{"unaddressed", 5, dali_commands_panel_model::broadcast_unaddressed, -1, 0, 0xFD05},
                         row{"DTR0 = 0x42", 257, dali_commands_panel_model::short_address, 7, 0x42, 0xA342},
                         row{"INITIALISE", 258, dali_commands_panel_model::broadcast, -1, 0, 0xA500}}) {
        dali_commands_panel_model p;
        p.choose_address(r.kind, r.number);
        p.set_data(r.data);
        p.choose_command(r.command);
        EXPECT_EQ(p.frame, r.frame) << r.name;
        // Only the command is compared after decoding, since frames such as 0xA342 no longer hold
        // the address that was chosen.
        dali_commands_panel_model back;
        back.set_frame(p.frame);
        EXPECT_EQ(back.command, r.command) << r.name;
    }
}

// get_frames and set_frames must mirror each other: a list made from one model has to restore the
// same choices in a fresh one.
TEST(DaliCommandsPanelModel, FrameListsWithDtrAndDeviceType)
{
    dali_commands_panel_model m;
    m.choose_command(128);  // STORE DTR AS SHORT ADDRESS: parameter from DTR0, sent twice
    EXPECT_TRUE(m.repeat);
    auto layout = m.control_layout();
    EXPECT_TRUE(layout.dtr_box_shown);
    EXPECT_FALSE(layout.data_enabled);
    // The data field is of use to this command only when the model is to load DTR0 first, so
    // enabling it follows load_dtr.
    m.load_dtr = true;
    EXPECT_TRUE(m.control_layout().data_enabled);
    m.set_data(0x11);
    std::vector<int> frames;
    bool repeat = false;
    m.get_frames(frames, repeat);
    // The DTR0 load comes first and goes out once; only the command itself is doubled. Reading the
    // list back turns the doubled frame into the repeat flag.
    EXPECT_EQ(frames, (std::vector<int>{0xA311, 0xFF80, 0xFF80}));
    EXPECT_TRUE(repeat);

    dali_commands_panel_model loaded;
    loaded.set_frames(frames);
    EXPECT_EQ(loaded.command, 128);
    EXPECT_TRUE(loaded.load_dtr);
    EXPECT_EQ(loaded.data, 0x11);
    EXPECT_TRUE(loaded.repeat);

    dali_commands_panel_model colour;
    colour.choose_device_type(8);
    colour.choose_command(226);  // ACTIVATE of device type 8
    // The reused vector must be replaced, not appended to. 0xC108 enables device type 8 and has to
    // stand directly before 0xE2 (226), which belongs to that type.
    colour.get_frames(frames, repeat);
    EXPECT_EQ(frames, (std::vector<int>{0xC108, 0xFFE2}));
    dali_commands_panel_model back;
    back.set_frames(frames);
    EXPECT_EQ(back.device_type, 8);
    EXPECT_EQ(back.command, 226);

    dali_commands_panel_model eight;
    eight.set_data(0x5A);
    eight.choose_command(950);
    EXPECT_FALSE(eight.control_layout().address_enabled);
    // Command 950 has no 16-bit frame with an address. The model marks this with a negative frame
    // whose low byte still holds the data, so code using frame must check the sign first.
    EXPECT_LT(eight.frame, 0);
    EXPECT_EQ(eight.frame & 0xFF, 0x5A);

    const auto list = dali_commands_panel_model::command_list(8);
    EXPECT_EQ(list.back().number, 950);
    bool activate = false, reserved = false;
    // ACTIVATE has to appear under its number 226 for device type 8, and entries named RESERVED
    // must be left out of the list.
    for (const auto& e : list) {
        activate = activate || (e.number == 226 && e.text == L"ACTIVATE");
        reserved = reserved || e.text.find(L"RESERVED") != std::wstring::npos;
    }
    EXPECT_TRUE(activate);
    EXPECT_FALSE(reserved);
}

}  // namespace
