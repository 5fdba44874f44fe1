// The LED drivers' rules apart from any widget: the panel lists of the
// three tabs, and what the panels derive from a cell.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/led_driver/led_driver_pages.h"
#include "configurator/pages/led_driver/led_driver_panel_lists.h"

namespace {

using entries = std::vector<std::pair<int, int>>;

// Flattens a panel list to (id, flags) pairs so that one vector comparison checks contents and
// order together: the same panels in another order fail the test. The second number need not rise
// along the list, as {5, 5} before {9, 4} shows.
entries as_pairs(const std::vector<panel_entry>& list)
{
    entries out;
    for (const panel_entry& e : list) out.emplace_back(e.id, static_cast<int>(e.flags));
    return out;
}

// Starting point for the tables below: a present device with dimmer settings, where only type,
// mode, features and parts vary. The failure flags, the channel count and the colour facts keep
// their defaults, so a test that depends on one sets it on the returned copy.
led_driver::device_facts driver(int type, uint8_t mode, std::set<int> features = {},
                                std::vector<led_driver::part_facts> parts = {})
{
    led_driver::device_facts d;
    d.has_device = true;
    d.dimmer_settings = true;
    d.type = type;
    d.mode = mode;
    d.features = std::move(features);
    d.parts = std::move(parts);
    return d;
}

}  // namespace

TEST(LedDriverPanelLists, DeviceTab)
{
    using led_driver::part_facts;
    // A part is written as {channel, channel count, type}. Thus {2, 2, 366} is the second channel
    // of a two-channel part, while {2, 1, 999} lies past its count and yields no slider.
    struct row {
        const char* what;
        led_driver::device_facts facts;
        entries expected;
    };
    auto extended = driver(360, 144, {6, 10});
    extended.extended_model = true;
    // Has the same type, mode, features and part as the "group B, mode 144" row, which expects six
    // entries. Only the settings flag differs, so the empty list expected here can come from
    // nothing else.
    auto other_class = driver(361, 144, {1, 6}, {{1, 1, 361}});
    other_class.dimmer_settings = false;
    led_driver::device_facts no_device;
    // A failing feature query ends the list where it was asked: nothing
    // after it, not even the channel sliders.
    auto feature_6_failed = driver(361, 144, {1}, {{1, 1, 361}});
    // Feature 1 is supported and asked first, so {4, 4} is already in the list when the query for
    // 6 fails. The entry for feature 6 and the slider {10, ...} are then missing.
    feature_6_failed.failed_features = {6};
    auto feature_1_failed = driver(361, 144, {6}, {{1, 1, 361}});
    // Feature 6 is supported here, yet panel 9 must not appear: the failure at feature 1 comes
    // earlier and stops the list after the three leading entries.
    feature_1_failed.failed_features = {1};
    auto extended_unknown = driver(360, 144, {6}, {{1, 1, 360}});
    // The model decides between panels 1 and 5 and is asked before anything is added, so this
    // failure leaves an empty list, without even {0, 1} and {110, 3}.
    extended_unknown.extended_model_failed = true;
    // The parts gathered before a part whose facts failed keep their sliders.
    auto second_part_failed = driver(361, 144, {}, {{1, 1, 361}});
    second_part_failed.parts_failed = true;
    // For types 360 to 471 the second number of optional entries depends on what came before: the
    // slider 10 gets 6 after panels 4 and 9, but 4 when both are absent. Type 999 belongs to none
    // of the groups, so its rows show the sliders alone, numbered from 10 in the order they are
    // added.
    const row rows[] = {
        {"group B, feature 6 query failed", feature_6_failed, {{0, 1}, {110, 3}, {1, 2}, {4, 4}}},
        {"group B, feature 1 query failed", feature_1_failed, {{0, 1}, {110, 3}, {1, 2}}},
        {"group A, model query failed", extended_unknown, {}},
        {"a later part failed", second_part_failed, {{0, 1}, {110, 3}, {1, 2}, {10, 4}}},
        {"group B, mode 144, one part on channel 1", driver(361, 144, {1, 6}, {{1, 1, 361}}),
         {{0, 1}, {110, 3}, {1, 2}, {4, 4}, {9, 5}, {10, 6}}},
        {"group C in phase cut: edge and calibration, no PWM", driver(362, 150),
         {{0, 1}, {110, 3}, {3, 5}, {2, 6}}},
        {"group C type 471 in mode 145", driver(471, 145), {{110, 3}, {0, 1}}},
        {"group C type 362 in mode 145", driver(362, 145, {1}), {{110, 3}, {4, 4}}},
        {"group A extended model", extended, {{0, 1}, {110, 3}, {5, 5}, {9, 4}}},
        {"group A plain model", driver(460, 146, {6}), {{0, 1}, {110, 3}, {1, 2}, {9, 4}}},
        {"mode 146, two-channel part on channel 2", driver(366, 146, {}, {{2, 2, 366}}),
         {{0, 1}, {110, 3}, {1, 2}, {11, 4}, {15, 5}}},
        {"a part without a channel number adds nothing", driver(361, 144, {}, {{0, 1, 361}}),
         {{0, 1}, {110, 3}, {1, 2}}},
        {"mode 144: channels past the part's count add nothing", driver(999, 144, {}, {{1, 1, 999}, {2, 1, 999}}),
         {{10, 10}}},
        {"mode 146, four channels of type 460", driver(999, 146, {}, {{1, 4, 460}, {2, 4, 460}}),
         {{10, 10}, {14, 11}, {11, 12}, {15, 13}}},
        {"mode 146, four channels of another type", driver(999, 146, {}, {{1, 4, 361}}),
         {{10, 10}, {16, 11}, {17, 12}}},
        {"mode 146, three channels", driver(999, 146, {}, {{1, 3, 361}}), {{10, 10}, {16, 11}}},
        {"mode 147", driver(999, 147, {}, {{1, 2, 1}, {2, 2, 1}, {3, 2, 1}}), {{10, 10}, {22, 11}}},
        {"mode 148", driver(999, 148, {}, {{1, 4, 1}, {2, 4, 1}, {3, 4, 1}, {4, 4, 1}}),
         {{10, 10}, {20, 11}, {12, 12}, {21, 13}}},
        {"mode 149", driver(999, 149, {}, {{1, 2, 1}, {2, 2, 1}}), {{24, 10}, {18, 11}, {19, 12}}},
        {"an unknown mode", driver(999, 151, {}, {{1, 2, 1}}), {}},
        {"settings of another class", other_class, {}},
        {"no device", no_device, {}},
    };
    // A failed row does not stop the loop, and all rows share this one assertion, so the row's
    // text is what tells them apart in the output.
    for (const row& r : rows) EXPECT_EQ(as_pairs(led_driver::device_panel_list(r.facts)), r.expected) << r.what;
}

TEST(LedDriverPanelLists, ParameterAndSceneTabs)
{
    struct row {
        const char* what;
        led_driver::device_facts facts;
        entries expected;
    };
    const entries fixed{{7, 1}, {8, 2}, {23, 4}};
    // Appends the fixed entries behind the given ones, because the parameter list puts them last
    // although their second numbers are the lowest. Rows that expect a cut-off list are written
    // without this helper.
    const auto with = [&](entries e) {
        e.insert(e.end(), fixed.begin(), fixed.end());
        return e;
    };
    auto one_extended = driver(470, 144);
    one_extended.channel_count = 1;
    one_extended.extended_model = true;
    auto one_extended_analogue = one_extended;
    one_extended_analogue.features = {10, 6};
    auto one_plain = driver(360, 144, {6});
    one_plain.channel_count = 1;
    // With two channels and a colour part, panel 65 is expected either way. Complete Tc limits add
    // panel 64 in front of it, which the copy below checks by changing that single fact.
    auto two_tw = driver(366, 146);
    two_tw.channel_count = 2;
    two_tw.has_dt8_part = true;
    auto two_tw_limits = two_tw;
    two_tw_limits.has_all_tc_limits = true;
    auto four_460 = driver(460, 146);
    four_460.channel_count = 4;
    four_460.has_dt8_part = true;
    auto four_no_dt8 = four_460;
    four_no_dt8.has_dt8_part = false;
    auto dt6 = driver(415, 144, {97, 98});
    // Unsupported and failed are different cases. Without feature 98 only {165, 14} is missing and
    // the fixed entries still follow; when its query fails, the list stops after {151, 13} and the
    // fixed entries are missing too.
    auto dt6_no_98 = driver(415, 144, {97});
    led_driver::device_facts no_device;
    // A fact whose query failed ends the list where it is asked: what was
    // added before stays, nothing after it is added, not even the fixed
    // entries.
    auto count_failed = one_plain;
    count_failed.channel_count_failed = true;
    auto model_failed = one_plain;
    model_failed.extended_model_failed = true;
    auto feature_6_failed = one_plain;
    // Panel 1 is added before feature 6 is asked, so {1, 10} stays. The count and model failures
    // above come before that point and leave nothing.
    feature_6_failed.failed_features = {6};
    auto colour_failed = two_tw_limits;
    colour_failed.dt8_failed = true;
    auto feature_98_failed = dt6;
    feature_98_failed.failed_features = {98};
    const row rows[] = {
        {"channel count query failed", count_failed, {}},
        {"model query failed", model_failed, {}},
        {"feature 6 query failed", feature_6_failed, {{1, 10}}},
        {"colour part failed", colour_failed, {}},
        {"feature 98 query failed", feature_98_failed, {{9, 11}, {110, 12}, {151, 13}}},
        {"one-channel extended model without feature 10", one_extended, with({{110, 12}})},
        {"one-channel extended model with features 10 and 6", one_extended_analogue,
         with({{5, 10}, {9, 11}, {110, 12}})},
        {"one-channel plain model", one_plain, with({{1, 10}, {9, 11}, {110, 12}})},
        {"two channels, incomplete Tc limits", two_tw, with({{65, 6}})},
        {"two channels, all Tc limits", two_tw_limits, with({{64, 5}, {65, 6}})},
        {"type 460 with four channels", four_460, with({{65, 6}})},
        {"no colour part", four_no_dt8, fixed},
        {"dim-to-warm converter", dt6, with({{9, 11}, {110, 12}, {151, 13}, {165, 14}})},
        {"dim-to-warm converter without feature 98", dt6_no_98, with({{9, 11}, {110, 12}, {151, 13}})},
        {"no device: not even the fixed entries", no_device, {}},
    };
    for (const row& r : rows) EXPECT_EQ(as_pairs(led_driver::parameters_panel_list(r.facts)), r.expected) << r.what;
    // The scene list takes no device facts, so it has a single expected result: the last of the
    // fixed entries above.
    EXPECT_EQ(as_pairs(led_driver::enhanced_scenes_panel_list()), (entries{{23, 4}}));
}

TEST(LedDriverPanelRules, PwmFrequencyLists)
{
    using choices = std::vector<std::pair<int, std::wstring>>;
    const choices list2{{0, L"122Hz"}, {1, L"244Hz"}, {2, L"488Hz"}, {3, L"976Hz"},
                        {4, L"2kHz"},  {5, L"4kHz"},  {6, L"8kHz"}};
    struct row {
        const char* what;
        bool f5, f2;
        std::optional<uint8_t> range;
        choices expected;
    };
    // In the range byte bit 7 marks it valid, the three bits below it hold the first choice and
    // the low bits the last. 0x92 gives 1 to 2, 0xE6 gives 6 to 6, 0xA1 gives 2 to 1, and 0x12
    // lacks bit 7. An unusable range falls back to the whole list rather than an empty one.
    // Feature 5 takes precedence over feature 2 and ignores the range.
    const row rows[] = {
        {"feature 5", true, true, 0x92, {{0, L"122Hz"}, {1, L"250Hz"}, {2, L"500Hz"}, {3, L"1kHz"}}},
        {"feature 2, range 1..2", false, true, 0x92, {{1, L"244Hz"}, {2, L"488Hz"}}},
        {"feature 2, range 6..6", false, true, 0xE6, {{6, L"8kHz"}}},
        {"feature 2, first above last", false, true, 0xA1, list2},
        {"feature 2, range not valid", false, true, 0x12, list2},
        {"feature 2, last past 6", false, true, 0x87, list2},
        {"feature 2, range not read", false, true, std::nullopt, list2},
        {"neither", false, false, 0x92, {{255, L"Auto"}, {0, L"122Hz"}, {1, L"244Hz"}, {2, L"488Hz"}, {3, L"976Hz"}}},
    };
    for (const row& r : rows) EXPECT_EQ(led_driver::pwm_frequency_choices(r.f5, r.f2, r.range), r.expected) << r.what;
}

TEST(LedDriverPanelRules, EdgeOutputModeAndStepSizeTexts)
{
    // The German texts name leading-edge and trailing-edge phase cut, then an invalid operating
    // mode. 0x80 has the top bit set but neither 1 nor 2 below it, so it counts as invalid.
    EXPECT_EQ(led_driver::edge_mode_text(0x81), L"Phasenanschnitt");
    EXPECT_EQ(led_driver::edge_mode_text(0x82), L"Phasenabschnitt");
    EXPECT_EQ(led_driver::edge_mode_text(0x80), L"Ungültiger Betriebsmodus");
    EXPECT_EQ(led_driver::edge_mode_text(0x03), L"Ungültiger Betriebsmodus");

    struct view_row {
        std::optional<uint8_t> mode;
        int channels;
        std::wstring text;
        std::optional<bool> button;
    };
    // The same mode reads differently by channel count: 1 restricts all channels of three, but
    // leaves W free with four. An empty button value is a third state beside true and false. With
    // four channels an unknown mode 9 still gives true, whereas a mode that was not read gives no
    // value.
    const view_row views[] = {
        {0, 3, L"All Channels Normalized", false},
        {1, 3, L"All Channels Normalized", false},
        {2, 3, L"All Channels not restricted", true},
        {7, 3, L"Unknown mode.", std::nullopt},
        {1, 4, L"RGB Channels Normalized,\nW channel not restricted", true},
        {9, 4, L"Unknown mode.", true},
        {0, 2, L"", std::nullopt},
        {std::nullopt, 4, L"Unknown mode.", std::nullopt},
    };
    for (const view_row& v : views) {
        const led_driver::output_mode_view got = led_driver::output_mode_view_of(v.mode, v.channels);
        // The cast makes the mode print as a number instead of a character, and 255 stands for a
        // mode that was not read.
        EXPECT_EQ(got.text, v.text) << v.channels << " " << int(v.mode.value_or(255));
        EXPECT_EQ(got.button, v.button) << v.channels << " " << int(v.mode.value_or(255));
    }

    // Numbers outside 1 to 255 are pulled to the nearer limit, so -5 becomes 1 and 300 becomes
    // 255. Text that is not wholly a number gives no value, and neither does 99999999999, which
    // exceeds 32 bits and is not clamped like 300.
    const std::pair<std::wstring, std::optional<uint8_t>> steps[] = {
        {L"0", 1}, {L"-5", 1}, {L"300", 255}, {L"12", 12}, {L"255", 255}, {L"12a", std::nullopt}, {L"", std::nullopt},
        {L"99999999999", std::nullopt},
    };
    for (const auto& [text, value] : steps) {
        EXPECT_EQ(led_driver::tc_step_size_of_text(text), value) << std::string(text.begin(), text.end());
    }
}
