// The DALI-2 dimmer panels' rules apart from the bus: the edge cases of the
// levels, PWM lists, colour temperatures and extended scenes, the rows a
// device's facts give, the limit sliders' coupling and the scenes panel's
// extended-scenes calls.

#include <gtest/gtest.h>

#include <cmath>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"
#include "configurator/pages/dali2_gear/dimmer/extended_scenes_hooks.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/settings/dali2_dimmer_settings.h"

namespace {

// Keeps only the stored numbers, in list order, so a comparison also catches a reordered or
// duplicated entry and leaves the display texts to separate checks.
std::vector<int> values_of(const choice_list& list)
{
    std::vector<int> out;
    for (const auto& [value, text] : list) out.push_back(value);
    return out;
}

}  // namespace

TEST(Dali2DimmerEdgeCases, LevelsPwmListsAndDurations)
{
    // Percent on the logarithmic curve.
    const struct {
        // The curve covers three decades in 253 steps: level = 1 + (log10(percent) + 1) * 253 / 3.
        // For 1 % that is 85.33, rounded to 85; for 10 % it is 169.67, rounded to 170. Zero has no
        // logarithm and stands apart as level 0, off.
        double percent;
        uint8_t level;
    } levels[] = {{0.1, 1}, {1, 85}, {10, 170}, {100, 254}, {0, 0}};
    for (const auto& c : levels)
        EXPECT_EQ(dali_utilities::DALI::percent_to_arc_power(c.percent), c.level) << c.percent;

    // Bank 0 cell 177: the PWM frequency range.
    const struct {
        // Bit 7 marks the range as valid, bits 4 to 6 hold the first list index and the low nibble
        // the last. 0x96 thus gives 1 to 6, 0xB1 gives 3 to 1, and 0x87 ends at 7 while the list
        // stops at 6. An empty or unusable byte falls back to the whole list instead of an empty
        // one.
        optional_byte range;
        std::vector<int> offered;
    } ranges[] = {
        {uint8_t{0x96}, {1, 2, 3, 4, 5, 6}},     // valid, 244Hz..8kHz
        {uint8_t{0x16}, {0, 1, 2, 3, 4, 5, 6}},  // bit 7 clear: all seven
        {uint8_t{0xB1}, {0, 1, 2, 3, 4, 5, 6}},  // first above last: all seven
        {uint8_t{0x87}, {0, 1, 2, 3, 4, 5, 6}},  // last beyond the list
        {{}, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : ranges) EXPECT_EQ(values_of(pwm_frequency_choices(c.range)), c.offered);
    EXPECT_EQ(pwm_frequency_choices(uint8_t{0x96}).front().second, L"244Hz");
    EXPECT_EQ(pwm_frequency_choices(uint8_t{0x96}).back().second, L"8kHz");

    // The extended scenes' duration code.
    EXPECT_EQ(encode_scene_time(1.5), 0x0F);
    // 1.5 s is 15 steps of 0.1 s and just fits the low nibble. 1.6 s does not, so the high nibble
    // selects a coarser step: 0x18 is 8 steps of 0.2 s. In the same way 0xF3 is 3 steps of 1638.4
    // s.
    EXPECT_EQ(encode_scene_time(1.6), 0x18);
    EXPECT_NEAR(decode_scene_time(0x18), 1.6, 1e-9);
    EXPECT_NEAR(decode_scene_time(0xF3), 4915.2, 1e-9);

    // The level list shows 255 as "MASK" only where a level may be MASK.
    EXPECT_EQ(dimmer_level_choices(true).back(), (std::pair<int, std::wstring>{255, L"MASK"}));
    // Levels 0 to 254 make 255 entries, so the size alone shows that MASK was left out.
    EXPECT_EQ(dimmer_level_choices(false).size(), 255u);
}

TEST(Dali2DimmerGeneralLayout, FollowsTheDeviceFacts)
{
    // The baseline has its PWM cell read and no special feature. Each variant below copies it, or
    // an earlier variant, and changes a few facts, so a change to the baseline reaches every case.
    general_panel_facts plain;
    plain.pwm_cell = uint8_t{2};
    general_panel_facts extended = plain;
    extended.extended_model = true;
    general_panel_facts switching = plain;
    switching.switching_gear = true;
    general_panel_facts ranged = plain;
    ranged.pwm_range = true;
    ranged.pwm_range_cell = uint8_t{0x96};
    // Both facts are set although the expected layout shows neither row: a driver with a PWM range
    // hides calibration and reset behaviour.
    ranged.calibration = ranged.reset_behaviour = true;
    general_panel_facts unranged = ranged;
    // The PWM cell itself stays read here. The missing range alone must empty the list and disable
    // the row, while the row remains visible.
    unranged.pwm_range_cell.reset();
    general_panel_facts rich = plain;
    rich.calibration = rich.reset_behaviour = true;
    general_panel_facts rich_two_units = rich;
    rich_two_units.units = 2;
    general_panel_facts unread = plain;
    // Unlike an unread range, an unread PWM cell keeps the five basic entries on offer; only the
    // row is disabled.
    unread.pwm_cell.reset();

    const struct {
        const char* name;
        general_panel_facts facts;
        // The five flags are filled by position in the table, in this order, so a new flag has to
        // be added to every row at the same place.
        bool pwm, pwm_enabled, digital, calibration, reset;
        pwm_list_kind list;
        size_t entries;
    } cases[] = {
        {"extended model", extended, false, false, true, false, false, pwm_list_kind::none, 0},
        {"switching gear", switching, false, false, false, false, false, pwm_list_kind::none, 0},
        {"PWM range", ranged, true, true, false, false, false, pwm_list_kind::full, 6},
        {"PWM range not read", unranged, true, false, false, false, false, pwm_list_kind::full, 0},
        {"basic list", plain, true, true, false, false, false, pwm_list_kind::basic, 5},
        {"calibration and reset", rich, true, true, false, true, true, pwm_list_kind::basic, 5},
        {"reset only with one unit", rich_two_units, true, true, false, true, false, pwm_list_kind::basic, 5},
        {"PWM cell not read", unread, true, false, false, false, false, pwm_list_kind::basic, 5},
    };
    for (const auto& c : cases) {
        const general_panel_layout l = general_panel_layout_of(c.facts);
        EXPECT_EQ(l.pwm_shown, c.pwm) << c.name;
        EXPECT_EQ(l.pwm_enabled, c.pwm_enabled) << c.name;
        EXPECT_EQ(l.digital_dimming_shown, c.digital) << c.name;
        EXPECT_EQ(l.calibration_shown, c.calibration) << c.name;
        EXPECT_EQ(l.reset_behaviour_shown, c.reset) << c.name;
        EXPECT_EQ(l.pwm_list, c.list) << c.name;
        EXPECT_EQ(l.pwm_choices.size(), c.entries) << c.name;
    }
    general_panel_facts quality = plain;
    quality.quality_list = true;
    EXPECT_EQ(values_of(general_panel_layout_of(quality).pwm_choices), (std::vector<int>{1, 2, 3}));
    // The general panel writes its three-step list with an en dash.
    std::vector<std::wstring> texts;
    for (const auto& [data, text] : general_panel_layout_of(quality).pwm_choices) texts.push_back(text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"250 Hz \u2013 optimale Dimmung", L"500 Hz \u2013 ausgewogen",
                                                L"1 kHz \u2013 max. Qualit\u00e4t"}));
}

TEST(Dali2DimmerTunableWhite, PositionsKelvinAndTheLimitRules)
{
    const struct {
        // Below position 90 a step is 10 K: 89 gives 100 + 890 = 990. From 90 on a step is one
        // mirek, with mirek = 1090 - position: 590 gives 500 mirek, or 2000 K. Position 1090 would
        // be 0 mirek and yields 0 instead of a division by zero.
        int position, kelvin;
    } map[] = {{0, 100}, {89, 990}, {90, 1000}, {590, 2000}, {1040, 20000}, {1090, 0}};
    for (const auto& c : map) EXPECT_EQ(tc_position_to_kelvin(c.position), c.kelvin) << c.position;
    const struct {
        // The mirek value is cut, not rounded: 6500 K is 153.8, taken as 153, so the position is
        // 1090 - 153 = 937. Values outside 100 K to 20000 K are clamped to the end positions 0 and
        // 1040.
        int kelvin, position;
    } back[] = {{50, 0}, {990, 89}, {1000, 90}, {2700, 720}, {6500, 937}, {20000, 1040}, {25000, 1040}};
    for (const auto& c : back) EXPECT_EQ(tc_kelvin_to_position(c.kelvin), c.position) << c.kelvin;
    EXPECT_EQ(kelvin_mirek(0), 0);
    EXPECT_EQ(kelvin_mirek(2700), 370);

    // Higher positions are cooler. The physical limits lie at 937 and 720, with the coolest and
    // warmest values between them; the moves below each start from this unchanged set.
    const tc_limit_positions start{tc_kelvin_to_position(6500), tc_kelvin_to_position(2700),
                                   tc_kelvin_to_position(6000), tc_kelvin_to_position(3000)};
    EXPECT_TRUE(tc_limit_error(start).empty());
    // Physical warmest dragged past the physical coolest stays one step below it.
    tc_limit_positions moved = start.physical_warmest_moved(start.physical_coolest + 30);
    EXPECT_EQ(moved.physical_warmest, start.physical_coolest - 1);
    EXPECT_EQ(moved.warmest, moved.physical_warmest) << "the warmest follows";
    // The coolest is pushed up as well, since it must stay one step above the warmest: the
    // physical warmest and the warmest end at 936, the coolest at 937.
    EXPECT_EQ(moved.coolest, moved.physical_warmest + 1);
    // Physical coolest pulled below the coolest takes the coolest along.
    moved = start.physical_coolest_moved(start.coolest - 10);
    EXPECT_EQ(moved.coolest, start.coolest - 10);
    EXPECT_EQ(moved.warmest, start.warmest);
    // ... and never goes below the physical warmest.
    moved = start.physical_coolest_moved(start.physical_warmest - 10);
    // A request for 710 stops at 721, one above the physical warmest 720. The coolest drops to 721
    // too, which leaves 720 as the only place for the warmest.
    EXPECT_EQ(moved.physical_coolest, start.physical_warmest + 1);
    EXPECT_EQ(moved.coolest, moved.physical_coolest);
    EXPECT_EQ(moved.warmest, moved.physical_coolest - 1);
    // Coolest and warmest stay inside the physical range and apart.
    EXPECT_EQ(start.coolest_moved(start.physical_coolest + 5).coolest, start.physical_coolest);
    // Between themselves these two do not push each other: the moved one stops one step short and
    // the other keeps its position.
    EXPECT_EQ(start.coolest_moved(start.warmest - 5).coolest, start.warmest + 1);
    EXPECT_EQ(start.warmest_moved(start.physical_warmest - 5).warmest, start.physical_warmest);
    EXPECT_EQ(start.warmest_moved(start.coolest + 5).warmest, start.coolest - 1);

    // The store's rules, first broken first.
    const struct {
        int pc, pw, c, w;
        // Compared as a whole, so spacing counts, including the double space in the last message.
        const wchar_t* error;
    } rules[] = {
        {6500, 2700, 7000, 3000, L"The coolest value should be smaller than the physical coolest!"},
        {2700, 6500, 3000, 3000, L"The physical coolest value should be greater than physical warmest!"},
        {6500, 2700, 3000, 4000, L"The coolest value should be greater than warmest!"},
        {6500, 2700, 6000, 2500, L"The warmest value should be greater than  physical warmest!"},
        {6500, 2700, 6000, 3000, L""},
    };
    // The order of the rows is not the order of checking. The second row also has its coolest
    // above the physical coolest, yet the message about the physical pair is expected, so that
    // pair is checked before the others.
    const auto check = dimmer_tunable_white_checks().at(1);
    for (const auto& r : rules)
        EXPECT_EQ(check({{"tc_physical_coolest", r.pc}, {"tc_physical_warmest", r.pw}, {"tc_coolest", r.c},
                         {"tc_warmest", r.w}}),
                  r.error);
}

TEST(Dali2DimmerExtendedScenes, TheScenesPanelHooksWorkOnBankTen)
{
    install_dimmer_extended_scenes_hooks();
    // A reference to the shared hook table, not a copy, so the reset at the end of the test
    // empties this one too.
    const dt8_scenes_panel_hooks& hooks = dt8_scenes_hooks();
    ASSERT_TRUE(hooks.extended_scenes_state && hooks.store_extended_scenes_switch && hooks.clear_extended_function);

    DALI2DimmerDeviceSettings s;
    // The state has three values: no value while bank 10 is not fully known, otherwise whether
    // extended scenes are in use.
    EXPECT_EQ(hooks.extended_scenes_state(&s), std::nullopt) << "bank 10 not read";
    s.bank10.fill_defaults();
    EXPECT_EQ(hooks.extended_scenes_state(&s), std::optional<bool>(false));
    hooks.store_extended_scenes_switch(&s, true);
    EXPECT_EQ(s.get_parameter(DALI2DimmerDeviceSettings::extended_scenes_switch_cell), 1);
    EXPECT_EQ(hooks.extended_scenes_state(&s), std::optional<bool>(true));
    hooks.store_extended_scenes_switch(&s, false);
    EXPECT_EQ(hooks.extended_scenes_state(&s), std::optional<bool>(false));

    // The switch cell is 0 at this point, so the state turns true through the scene's function
    // byte alone.
    s.bank10.cells[DALI2DimmerExtendedScenesBank::cell(3, 0)] = uint8_t{0x5A};
    EXPECT_EQ(hooks.extended_scenes_state(&s), std::optional<bool>(true)) << "scene 3 runs a function";
    hooks.clear_extended_function(&s, 19);  // scene 19 is scene 3
    EXPECT_EQ(s.bank10.cells[DALI2DimmerExtendedScenesBank::cell(3, 0)], optional_byte(0));
    EXPECT_EQ(hooks.extended_scenes_state(&s), std::optional<bool>(false));

    // A record never read stays unknown; other settings classes are left alone.
    s.bank10.cells[DALI2DimmerExtendedScenesBank::cell(5, 0)] = uint8_t{0x40};
    // One unread cell in the record is enough: clearing leaves the function byte at 0x40, and the
    // state becomes unknown even though that byte is not zero.
    s.bank10.cells[DALI2DimmerExtendedScenesBank::cell(5, 4)].reset();
    hooks.clear_extended_function(&s, 5);
    EXPECT_EQ(s.bank10.cells[DALI2DimmerExtendedScenesBank::cell(5, 0)], optional_byte(0x40));
    EXPECT_EQ(hooks.extended_scenes_state(&s), std::nullopt);
    BaseDALI2DeviceSettings other;
    EXPECT_EQ(hooks.extended_scenes_state(&other), std::nullopt);
    hooks.store_extended_scenes_switch(&other, true);
    EXPECT_FALSE(other.has_parameters(DALI2DimmerDeviceSettings::extended_scenes_switch_cell, 1));
    // The hooks are global to the process; emptying them keeps later tests from running with the
    // dimmer's functions installed.
    dt8_scenes_hooks() = {};
}
