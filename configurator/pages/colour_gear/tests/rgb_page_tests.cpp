// The page of DALI-1 colour gear in RGB mode, offscreen, against the
// simulated RGBWAF gear (device type 8) at short address 5: the read's
// frames and what they fill, the scene table with its colours and swatches,
// scene entries in whole percent, the power-on colour entries, the maker's
// default colours, the fade rate's "not app", and a colour picked on the
// hue bar sent and followed until it settles.

#include <gtest/gtest.h>

#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

#include "configurator/catalogue/pictures.h"
#include "configurator/pages/colour_gear/rgb_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/document/presdan_document.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/tests/test_png.h"

namespace {

using namespace gear_bench_helpers;
using page_t = CDALIRGBProperties;
using rgb_bench = gear_page_bench<page_t, SimDALIRGB>;
using frame = logging_bus::frame;
using S = DALIRGB_DeviceSettings;

constexpr int rgb_type = 243;
// QUERY COLOUR VALUE (250) to the own address, with device type 8.
constexpr uint16_t colour_query = 0x0BFA;

// Gear with scene 0 at 254 in 10, 20, 30, scene 3 at 170 in 254, 0, 0, the
// power-on colour 1, 2, 3, no system-failure colour and the actual colour
// 5, 6, 7.
rgb_bench make_rgb()
{
    return rgb_bench(rgb_type, 8, [](SimDALIRGB& d) {
        d.scenes[0] = 254;
        d.scene_colour[0] = {10, 20, 30, 255, 255, 255, 0, 0};
        d.scenes[3] = 170;
        d.scene_colour[3] = {254, 0, 0, 255, 255, 255, 0, 0};
        d.power_on_colour = {1, 2, 3, 255, 255, 255, 0, 0};
        d.system_failure_colour.fill(255);
        d.actual_colour = {5, 6, 7, 255, 255, 255, 0, 0};
    });
}

// The frames to the gear's own address and the DTR0, DTR1 and DTR2 loads,
// each as often as it was sent.
std::vector<frame> colour_frames(const rgb_bench& t)
{
    std::vector<frame> out;
    for (const frame& f : t.bus->log()) {
        const int high = f.word >> 8;
        if (high == own || high == 0xA3 || high == 0xC3 || high == 0xC5) out.push_back(f);
    }
    return out;
}

class RgbPage : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

// After each QUERY SCENE LEVEL the colour type (DTR0 240) is asked once and,
// for RGBWAF (128), red, green and blue (233..235) once each. Right after
// QUERY ACTUAL LEVEL (160) come the colour type and the actual red, green
// and blue, before QUERY MAX LEVEL (161); the page shows that colour.
TEST_F(RgbPage, TheReadAsksTheColoursInTheGearsOrder)
{
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.own_frames();
    const size_t scene0 = index_of(sent, {word(own, 176), -1, -1});
    ASSERT_LT(scene0 + 5, sent.size());
    EXPECT_EQ(std::vector<frame>(sent.begin() + scene0 + 1, sent.begin() + scene0 + 5),
              (std::vector<frame>{{colour_query, 240, 8}, {colour_query, 233, 8}, {colour_query, 234, 8},
                                  {colour_query, 235, 8}}));
    const size_t actual = index_of(sent, {word(own, 160), -1, -1});
    ASSERT_LT(actual + 5, sent.size());
    EXPECT_EQ(std::vector<frame>(sent.begin() + actual + 1, sent.begin() + actual + 6),
              (std::vector<frame>{{colour_query, 240, 8}, {colour_query, 233, 8}, {colour_query, 234, 8},
                                  {colour_query, 235, 8}, {word(own, 161), -1, -1}}));
    const S& s = t.held();
    EXPECT_EQ(s.colour_type, 128);
    EXPECT_TRUE(s.validity.test(S::colour_type_bit));
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(s.validity.test(S::channel_levels_bit + i)) << i;
    EXPECT_EQ((std::array<uint8_t, 3>{s.channel_levels[0], s.channel_levels[1], s.channel_levels[2]}),
              (std::array<uint8_t, 3>{5, 6, 7}));
    EXPECT_EQ(t.page->actual_colour_edit->text(), "  5,  6,  7");
    EXPECT_TRUE(t.page->actual_swatch->fill_colour_known);
    EXPECT_EQ(t.page->actual_swatch->fill_colour, rgb(5, 6, 7));
    // The red, green and blue of the colour to set start from it.
    EXPECT_EQ(t.page->hue_edits[0]->text(), "5");
    EXPECT_EQ(t.page->hue_edits[1]->text(), "6");
    EXPECT_EQ(t.page->hue_edits[2]->text(), "7");
    EXPECT_EQ(&t.page->get_rgb_settings(), &s) << "the read filled the device's own settings";
}

// The scene colour queries go once: a gear that does not answer them is
// asked one time per query, and the scene read ends there.
TEST_F(RgbPage, SceneColourQueriesAreSentOnce)
{
    struct silent_case {
        const char* name;
        int selector;  // the DTR0 left without answer
    } cases[] = {{"colour type", 240}, {"red", 233}, {"blue", 235}};
    for (const silent_case& c : cases) {
        SCOPED_TRACE(c.name);
        rgb_bench t = make_rgb();
        t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
            if (w == colour_query && dtr == c.selector) return -2;
            return std::nullopt;
        };
        t.read();
        const std::vector<frame> sent = t.bus->log();
        const size_t scene0 = index_of(sent, {word(own, 176), -1, -1});
        const size_t scene1 = index_of(sent, {word(own, 177), -1, -1});
        EXPECT_EQ(scene1, sent.size()) << "the scene loop ends at the first failure";
        const size_t asked = static_cast<size_t>(std::count(sent.begin() + static_cast<long>(scene0), sent.end(),
                                                            frame{colour_query, c.selector, 8}));
        EXPECT_GE(asked, 1u);
        // Counted up to QUERY ACTUAL LEVEL, after which the actual colour is asked.
        const size_t actual = index_of(sent, {word(own, 160), -1, -1}, scene0);
        EXPECT_EQ(std::count(sent.begin() + static_cast<long>(scene0), sent.begin() + static_cast<long>(actual),
                             frame{colour_query, c.selector, 8}),
                  1);
        EXPECT_FALSE(t.held().validity.test(S::scenes_bit));
    }
}

// The device-type-8 queries that need no answer go once to a gear that
// gives none: the features, colour status and RGBWAF control, the six
// assigned colours, the colour type after the actual level and the stored
// colour after the power-on level. The read goes on past each.
TEST_F(RgbPage, UnansweredColourFeatureQueriesAreSentOnce)
{
    rgb_bench t = make_rgb();
    const std::vector<int> silent = {247, 248, 251, 252};
    t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
        if ((w >> 8) == own && std::find(silent.begin(), silent.end(), w & 0xFF) != silent.end()) return -2;
        if (w == colour_query && dtr == 240) return -2;
        return std::nullopt;
    };
    t.read();
    const std::vector<frame> sent = t.bus->log();
    const auto count = [&](const frame& f, size_t from = 0, size_t to = SIZE_MAX) {
        const auto end = sent.begin() + static_cast<long>(std::min(to, sent.size()));
        return std::count(sent.begin() + static_cast<long>(std::min(from, sent.size())), end, f);
    };
    EXPECT_EQ(count({word(own, 247), -1, 8}), 1);
    EXPECT_EQ(count({word(own, 248), -1, 8}), 1);
    EXPECT_EQ(count({word(own, 251), -1, 8}), 1);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(count({word(own, 252), j, 8}), 1) << "assigned colour " << j;
    const size_t actual = index_of(sent, {word(own, 160), -1, -1});
    const size_t max = index_of(sent, {word(own, 161), -1, -1}, actual);
    EXPECT_EQ(count({colour_query, 240, 8}, actual, max), 1) << "the colour type after the actual level";
    const size_t power_on = index_of(sent, {word(own, 163), -1, -1});
    const size_t failure = index_of(sent, {word(own, 164), -1, -1}, power_on);
    ASSERT_LT(failure, sent.size()) << "the read goes on to the system-failure level";
    EXPECT_EQ(count({colour_query, 240, 8}, power_on, failure), 1) << "the stored colour after the power-on level";
    const S& s = t.held();
    EXPECT_FALSE(s.validity.test(S::gear_features_bit));
    EXPECT_FALSE(s.validity.test(S::assigned_colours_bit));
}

// A colour type of MASK (255): a scene keeps MASK as its colour and counts as
// read; after QUERY POWER ON LEVEL it is no colour read, and the power-on
// level stays unknown (its row disabled), the rest of the read going on.
TEST_F(RgbPage, ColourTypeMaskIsASceneWithoutColourButNoPowerOnColour)
{
    rgb_bench t = make_rgb();
    uint16_t level_query = 0;
    t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
        if ((w >> 8) == own && (w & 0xFF) >= 160 && (w & 0xFF) <= 191) level_query = w;
        if (w == colour_query && dtr == 240 && (level_query == word(own, 176) || level_query == word(own, 163)))
            return 255;
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const S& s = t.held();
    EXPECT_TRUE(s.validity.test(S::scenes_bit));
    EXPECT_EQ(s.scenes[0].colour, (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(s.scenes[3].colour, (std::array<uint8_t, 3>{254, 0, 0}));
    EXPECT_FALSE(s.validity.test(S::power_on_bit));
    EXPECT_TRUE(s.validity.test(S::system_failure_bit));
    EXPECT_FALSE(t.page->rows[page_t::power_on_row].slider->isEnabled());
    EXPECT_TRUE(t.page->rows[page_t::system_failure_row].slider->isEnabled());
    EXPECT_TRUE(t.page->rows[page_t::fade_time_row].slider->isEnabled());
}

// A scene's colour goes out as DTR0 red, DTR1 green, DTR2 blue, SET
// TEMPORARY RGB DIMLEVEL (235) and ACTIVATE (226), both with device type
// 8, then STORE THE DTR AS SCENE with the level.
TEST_F(RgbPage, TheTemporaryColourGoesRedGreenBlueThenSetAndActivate)
{
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->scene_colour_edits[0][1]->setText("77");
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = colour_frames(t);
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(std::vector<frame>(sent.begin(), sent.begin() + 6),
              (std::vector<frame>{{0xA300 | 10, -1, -1}, {0xC300 | 77, -1, -1}, {0xC500 | 30, -1, -1},
                                  {word(own, 235), -1, 8}, {word(own, 226), -1, 8}, {word(own, 64), 254, -1}}));
    EXPECT_EQ(t.twin->scene_colour[0][1], 77);
    EXPECT_EQ(t.twin->scene_colour[0][0], 10);
}

// Scene levels are shown as whole percent and an entry is read as a whole
// number: 1 % is arc power 85, 100 % is 254, 0 % is 0; an entry that is no
// whole number is MASK (255). Arc power 170 is 10.1 %, shown as "10"; arc
// power 1 (0.1 %) as "0".
TEST_F(RgbPage, ScenesAreEnteredInWholePercent)
{
    rgb_bench t(rgb_type, 8, [](SimDALIRGB& d) {
        d.scenes[1] = 170;
        d.scenes[2] = 1;
        d.scene_colour[1] = {1, 1, 1, 255, 255, 255, 0, 0};
        d.scene_colour[2] = {1, 1, 1, 255, 255, 255, 0, 0};
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_EQ(t.page->scene_edits[1]->text(), "10");
    EXPECT_EQ(t.page->scene_edits[2]->text(), "0");
    const struct {
        const char* entry;
        int level;
    } entries[] = {{"1", 85}, {"100", 254}, {"0", 0}, {"50", 229}, {"12.5", 255}, {"abc", 255}, {"150", 254}, {"", 255}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        t.page->scene_boxes[1]->setChecked(true);
        t.page->scene_edits[1]->setText(e.entry);
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_EQ(t.twin->scene_level_copy[1], e.level);
    }
}

// The power-on and system-failure colour edits take any entry: a whole
// number 0..255 as it stands (255 is MASK), anything else as MASK; the
// write goes on.
TEST_F(RgbPage, PowerOnColourEntriesOutsideTheChannelRangeAreMask)
{
    const struct {
        const char* entry;
        int value;
    } entries[] = {{"7", 7}, {"254", 254}, {"255", 255}, {"300", 255}, {"-1", 255}, {"MASK", 255}, {"x", 255}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        rgb_bench t = make_rgb();
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        t.page->power_on_colour_edits[0]->setText(e.entry);
        t.page->system_failure_colour_edits[2]->setText(e.entry);
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_EQ(t.twin->power_on_colour[0], e.value);
        EXPECT_EQ(t.twin->power_on_colour[1], 2);
        EXPECT_EQ(t.twin->system_failure_colour[2], e.value);
    }
}

// The fade rate row runs from 0, which shows "not app" and is written as
// fade rate 1 (IEC 62386-102 knows no fade rate 0).
TEST_F(RgbPage, FadeRateZeroShowsNotApplicableAndIsWrittenAsOne)
{
    rgb_bench t = make_rgb();
    t.read();
    auto& row = t.page->rows[page_t::fade_rate_row];
    EXPECT_EQ(row.slider->minimum(), 0);
    EXPECT_EQ(row.slider->maximum(), 15);
    row.slider->setValue(0);
    EXPECT_EQ(row.edit->text(), "not app");
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.own_frames();
    EXPECT_LT(index_of(sent, {word(own, 47), 1, -1}), sent.size());
    EXPECT_EQ(t.twin->fade & 0x0F, 1);
}

// "Load Tavrish Default Values": every scene checked with "MASK" as its
// percent and the maker's colour; written, each scene holds its colour with
// level MASK.
TEST_F(RgbPage, TheDefaultValuesGiveEveryScene)
{
    const std::array<std::array<uint8_t, 3>, 16> colours{{
        {211, 0, 42}, {169, 0, 84}, {127, 0, 127}, {84, 0, 169}, {42, 0, 211}, {0, 0, 254}, {0, 50, 203},
        {0, 101, 152}, {0, 152, 101}, {0, 203, 50}, {0, 254, 0}, {50, 203, 0}, {101, 152, 0}, {152, 101, 0},
        {203, 50, 0}, {254, 0, 0},
    }};
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_EQ(t.page->load_defaults->text(), "Load Tavrish Default Values");
    t.page->load_defaults->click();
    EXPECT_TRUE(t.page->is_modified());
    for (size_t n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(t.page->scene_boxes[n]->isChecked());
        EXPECT_EQ(t.page->scene_edits[n]->text(), "MASK");
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(t.page->scene_colour_edits[n][i]->isEnabled());
            EXPECT_EQ(t.page->scene_colour_edits[n][i]->text(), QString::number(colours[n][i]));
        }
        EXPECT_TRUE(t.page->scene_swatches[n]->fill_colour_known);
        EXPECT_EQ(t.page->scene_swatches[n]->fill_colour, rgb(colours[n][0], colours[n][1], colours[n][2]));
    }
    // Scene 4 left and taken again shows MASK as its percent and colour,
    // as it stands, and is written as such: REMOVE FROM SCENE 4, no level
    // made up for it. The others' MASK percent stays as it is.
    t.page->scene_boxes[4]->click();
    t.page->scene_boxes[4]->click();
    EXPECT_EQ(t.page->scene_edits[0]->text(), "MASK");
    EXPECT_EQ(t.page->scene_edits[4]->text(), "MASK");
    EXPECT_EQ(t.page->scene_colour_edits[4][0]->text(), "MASK");
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.bus->distinct();
    EXPECT_NE(std::find(sent.begin(), sent.end(), frame{word(own, 80 + 4), -1, -1}), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), frame{word(own, 64 + 4), 254, -1}), sent.end());
    for (size_t n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(t.twin->scene_level_copy[n], 255);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.twin->scene_colour[n][i], n == 4 ? 255 : colours[n][i]);
    }
}

// The scene table holds the colours: its caption names them, R, G, B head
// both halves; each scene's swatch shows its colour, as known only when no
// channel is MASK; a scene unchecked gets MASK in its colour edits, which
// are then disabled.
TEST_F(RgbPage, SceneRowsShowTheirColoursAndFollowTheirBox)
{
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    auto* box = t.page->findChild<QGroupBox*>("scenes_box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title(), QString::fromUtf8("     Szenen- Lichtpegel [0..100%], MASK, Farbe RGB"));
    const char* heads[] = {"R", "G", "B", "R", "G", "B"};
    for (int i = 0; i < 6; ++i) {
        auto* head = box->findChild<QLabel*>(QString("colour_head_%1").arg(i));
        ASSERT_TRUE(head) << i;
        EXPECT_EQ(head->text(), heads[i]);
    }
    EXPECT_EQ(t.page->scene_colour_edits[0][0]->parentWidget(), box);
    EXPECT_TRUE(t.page->scene_swatches[0]->fill_colour_known);
    EXPECT_EQ(t.page->scene_swatches[0]->fill_colour, rgb(10, 20, 30));
    EXPECT_FALSE(t.page->scene_swatches[1]->fill_colour_known);
    EXPECT_TRUE(t.page->power_on_swatch->fill_colour_known);
    EXPECT_EQ(t.page->power_on_swatch->fill_colour, rgb(1, 2, 3));
    EXPECT_FALSE(t.page->system_failure_swatch->fill_colour_known);

    t.page->scene_colour_edits[3][2]->setText("MASK");
    EXPECT_FALSE(t.page->scene_swatches[3]->fill_colour_known);
    t.page->scene_boxes[0]->click();
    EXPECT_FALSE(t.page->scene_boxes[0]->isChecked());
    for (QLineEdit* edit : t.page->scene_colour_edits[0]) {
        EXPECT_EQ(edit->text(), "MASK");
        EXPECT_FALSE(edit->isEnabled());
    }
    EXPECT_FALSE(t.page->scene_swatches[0]->fill_colour_known);
}

// The hue bar: 0 % is red (254, 0, 0), 50 % green, 75 % blue. "Übernehmen"
// sends the colour (DTR0, DTR1, DTR2, 235, 226) and one more ACTIVATE, and
// the actual colour is then read (QUERY ACTUAL LEVEL, then 233..235) and
// shown until it settles.
TEST_F(RgbPage, AHueColourIsSentAndFollowed)
{
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    EXPECT_EQ(t.page->hue_slider->minimum(), 0);
    EXPECT_EQ(t.page->hue_slider->maximum(), 100);
    EXPECT_EQ(t.page->hue_slider->pageStep(), 10);
    EXPECT_EQ(t.page->hue_slider->singleStep(), 0);
    const struct {
        int position;
        std::array<const char*, 3> shown;
    } stops[] = {{75, {"0", "0", "254"}}, {0, {"254", "0", "0"}}, {50, {"0", "254", "0"}}};
    for (const auto& s : stops) {
        t.page->hue_slider->setValue(s.position);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.page->hue_edits[i]->text(), s.shown[i]) << s.position;
    }
    EXPECT_EQ(t.page->hue_swatch->fill_colour, rgb(0, 254, 0));
    t.bus->clear();
    t.page->send_colour->click();
    settle();
    const std::vector<frame> sent = colour_frames(t);
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(std::vector<frame>(sent.begin(), sent.begin() + 6),
              (std::vector<frame>{{0xA300, -1, -1}, {0xC300 | 254, -1, -1}, {0xC500, -1, -1}, {word(own, 235), -1, 8},
                                  {word(own, 226), -1, 8}, {word(own, 226), -1, 8}}));
    EXPECT_EQ(t.twin->actual_colour[1], 254);
    ASSERT_TRUE(t.page->colour_timer->isActive());
    t.bus->clear();
    t.page->poll_actual_colour();
    settle();
    const std::vector<frame> polled = colour_frames(t);
    EXPECT_EQ(polled, (std::vector<frame>{{word(own, 160), -1, -1}, {colour_query, 233, 8}, {colour_query, 234, 8},
                                          {colour_query, 235, 8}}));
    EXPECT_EQ(t.page->actual_colour_edit->text(), "  0,254,  0");
    EXPECT_EQ(t.page->actual_swatch->fill_colour, rgb(0, 254, 0));
    t.page->hide();
}

// The actual-level watch after a direct command runs a second and goes on
// past it while the level still changes.
TEST_F(RgbPage, TheLevelWatchGoesOnWhileTheLevelMoves)
{
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    t.page->recall_max->click();
    settle();
    ASSERT_TRUE(t.page->poll_timer->isActive());
    ASSERT_TRUE(t.page->poll_deadline());
    EXPECT_LE(*t.page->poll_deadline() - std::chrono::steady_clock::now(), std::chrono::milliseconds(1000));
    // The ticks are the test's own from here: the timer stays armed but
    // does not fire while the test runs.
    t.page->poll_timer->setInterval(60000);
    std::this_thread::sleep_until(*t.page->poll_deadline() + std::chrono::milliseconds(10));
    // Past the deadline: an answer that differs from the last keeps the watch.
    t.page->previous_poll_answer = 17;
    t.page->poll_actual_level();
    settle();
    EXPECT_TRUE(t.page->poll_timer->isActive()) << "the level moved";
    t.page->poll_actual_level();
    settle();
    EXPECT_FALSE(t.page->poll_timer->isActive()) << "the level settled";
    t.page->hide();
}

// A scene whose level query gets no answer is unknown afterwards: its level
// in the node's cache and its four bytes in the settings are 255, instead of
// what an earlier read found.
TEST_F(RgbPage, AnUnansweredSceneIsNoLongerCached)
{
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_EQ(t.device->scene_levels[0], 254);
    t.bus->intercept_with_dtr = [](uint16_t w, int) -> std::optional<int> {
        if (w == word(own, 176)) return -2;
        return std::nullopt;
    };
    t.read();
    const S& s = t.held();
    EXPECT_FALSE(s.validity.test(S::scenes_bit));
    EXPECT_EQ(t.device->scene_levels[0], 255);
    EXPECT_EQ(s.scenes[0].level, 255);
    EXPECT_EQ(s.scenes[0].colour, (std::array<uint8_t, 3>{255, 255, 255}));
}

// A gear that falls silent during the scenes: the scene that does not
// answer gets its three QUERY SCENE LEVEL attempts and ends the scenes,
// QUERY ACTUAL LEVEL (160), which every gear must answer, gets its three
// attempts and ends the read there as failed: no MAX, MIN, power-on,
// system-failure, fade or colour-feature query follows.
TEST_F(RgbPage, AGearFallingSilentEndsTheReadAtTheActualLevel)
{
    rgb_bench t = make_rgb();
    bool silent = false;
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if (w == word(own, 176 + 4)) silent = true;  // QUERY SCENE LEVEL 4
        if (silent) return -2;
        return std::nullopt;
    };
    t.read();
    EXPECT_EQ(t.page->operation_result, 0) << "the read failed";
    const std::vector<frame> sent = t.bus->log();
    const auto count = [&](uint16_t w) {
        return std::count_if(sent.begin(), sent.end(), [&](const frame& f) { return f.word == w; });
    };
    EXPECT_EQ(count(word(own, 180)), 3);
    EXPECT_EQ(count(word(own, 181)), 0) << "the scenes end at the silent one";
    EXPECT_EQ(count(word(own, 160)), 3);
    for (int opcode : {161, 162, 163, 164, 165, 247, 248, 251, 252})
        EXPECT_EQ(count(word(own, static_cast<uint8_t>(opcode))), 0) << "query " << opcode;
    const std::vector<frame> own_sent = t.own_frames();
    ASSERT_FALSE(own_sent.empty());
    EXPECT_EQ(own_sent.back().word, word(own, 160)) << "nothing to the gear after the actual level";
    // The failed read disables the parameter frame (2056) itself with its
    // rows; the direct commands stay.
    EXPECT_FALSE(t.page->findChild<QGroupBox*>("parameters_box")->isEnabled());
    EXPECT_TRUE(t.page->recall_max->isEnabled());
    t.bus->intercept = nullptr;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_TRUE(t.page->findChild<QGroupBox*>("parameters_box")->isEnabled());
}

// A level query the gear leaves unanswered ends the watch, deadline or not.
TEST_F(RgbPage, AnUnansweredLevelQueryEndsTheLevelWatch)
{
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    t.page->recall_max->click();
    settle();
    ASSERT_TRUE(t.page->poll_timer->isActive());
    ASSERT_TRUE(t.page->poll_deadline());
    t.page->poll_timer->setInterval(60000);
    t.bus->intercept_with_dtr = [&](uint16_t w, int) -> std::optional<int> {
        if (w == word(own, 160)) return -2;
        return std::nullopt;
    };
    ASSERT_LT(std::chrono::steady_clock::now(), *t.page->poll_deadline());
    t.page->poll_actual_level();
    settle();
    EXPECT_FALSE(t.page->poll_timer->isActive()) << "no answer stops the watch before its deadline";
    t.page->hide();
}

// The device picture is the family's picture 509 until a read, and after
// every read, a failed one too, the picture of the device's node.
TEST_F(RgbPage, TheDevicePictureIsTheFamilysUntilAReadShowsTheDevicesOwn)
{
    program_pictures pictures;
    shared_picture family;
    g_picture_registry->get_picture(family, 509);
    ASSERT_TRUE(family.has_image()) << "picture 509 is in the program's picture data";

    rgb_bench t = make_rgb();
    ASSERT_TRUE(t.page->device_picture);
    EXPECT_TRUE(t.page->device_picture->has_picture_at(family, 0));
    shared_picture own;
    get_device_picture(own, *t.device, 0);
    ASSERT_TRUE(own.has_image());
    // Cleared first, so that only the read can put a picture there.
    t.page->device_picture->clear_pictures();
    t.read();
    EXPECT_TRUE(t.page->device_picture->has_picture_at(own, 0)) << "after the read";

    t.page->device_picture->clear_pictures();
    t.bus->intercept = [](uint16_t) -> std::optional<int> { return -2; };
    t.read();
    t.bus->intercept = nullptr;
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_TRUE(t.page->device_picture->has_picture_at(own, 0)) << "after a failed read";
    t.page->hide();
}

// The level to send shows the gear's actual level in whole percent with
// the fraction dropped (IEC 62386-102 curve: arc 200 is 22.9 %, 229 is
// 50.5 %, 85 is 0.99 %, 254 is 100 %); 255 leaves the slider at 0 and the
// edit empty.
TEST_F(RgbPage, TheActualLevelShowsInWholePercentWithTheFractionDropped)
{
    struct case_t {
        uint8_t actual;
        int position;
        const char* shown;
    };
    const case_t cases[] = {{200, 22, "22"}, {229, 50, "50"}, {85, 0, "0"}, {254, 100, "100"}, {255, 0, ""}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(int(c.actual));
        rgb_bench t = make_rgb();
        t.twin->actual_level = c.actual;
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_EQ(t.page->set_level_slider->value(), c.position);
        EXPECT_EQ(t.page->set_level_edit->text(), c.shown);
    }
}

// A power-on level that did not answer leaves the held power-on colour in
// its edits and swatch, the edits disabled; Write then leaves it alone.
TEST_F(RgbPage, AnUnreadPowerOnLevelStillShowsItsHeldColour)
{
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_EQ(t.page->power_on_colour_edits[0]->text(), "1");
    // The power-on level answers (now 150), but the gear reports no RGBWAF
    // colour with it (colour type MASK): the level counts as not read, and
    // the settings and the node still keep the level the gear answered.
    t.twin->power_on_level = 150;
    bool after_power_on = false;
    t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
        if (w == word(own, 163)) after_power_on = true;  // QUERY POWER ON LEVEL
        else if (w == colour_query && dtr == 240 && after_power_on) {
            after_power_on = false;
            return 255;
        }
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_FALSE(t.held().validity.test(S::power_on_bit));
    EXPECT_EQ(t.held().power_on.level, 150);
    EXPECT_EQ(t.device->level3, 150);
    const char* held[] = {"1", "2", "3"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.page->power_on_colour_edits[i]->text(), held[i]);
        EXPECT_FALSE(t.page->power_on_colour_edits[i]->isEnabled());
    }
    EXPECT_TRUE(t.page->power_on_swatch->fill_colour_known);
    EXPECT_EQ(t.page->power_on_swatch->fill_colour, rgb(1, 2, 3));
    t.bus->clear();
    t.write();
    for (const frame& f : t.bus->log()) EXPECT_NE(f.word, word(own, 45)) << "no STORE THE DTR AS POWER ON LEVEL";
}

// A read whose scenes end at one that fails (its colour type is 32, no
// RGBWAF colour) still counts. Only the scene rows are then unticked,
// emptied and disabled; the groups, the level and fade rows and the
// power-on colour show what the gear answered, in use.
TEST_F(RgbPage, ScenesNotReadLeaveTheOtherRowsInUse)
{
    rgb_bench t = make_rgb();
    uint16_t level_query = 0;
    t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
        if ((w >> 8) == own && (w & 0xFF) >= 160 && (w & 0xFF) <= 191) level_query = w;
        if (w == colour_query && dtr == 240 && level_query == word(own, 176 + 3)) return 32;
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_FALSE(t.held().validity.test(S::scenes_bit));
    EXPECT_TRUE(t.page->findChild<QGroupBox*>("parameters_box")->isEnabled());
    // The gear's values of the bench: MAX 240, MIN 20, power on 200, fade
    // time 3, fade rate 7.
    const std::pair<int, int> rows[] = {{page_t::max_row, 240},
                                        {page_t::min_row, 20},
                                        {page_t::power_on_row, 200},
                                        {page_t::fade_time_row, 3},
                                        {page_t::fade_rate_row, 7}};
    for (const auto& [row, value] : rows) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(t.page->rows[static_cast<size_t>(row)].slider->isEnabled());
        EXPECT_EQ(t.page->rows[static_cast<size_t>(row)].slider->value(), value);
        EXPECT_FALSE(t.page->rows[static_cast<size_t>(row)].edit->text().isEmpty());
    }
    const char* power_on[] = {"1", "2", "3"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(t.page->power_on_colour_edits[i]->isEnabled()) << i;
        EXPECT_EQ(t.page->power_on_colour_edits[i]->text(), power_on[i]) << i;
    }
    EXPECT_TRUE(t.page->group_boxes[0]->isEnabled());
    EXPECT_TRUE(t.page->group_boxes[0]->isChecked());
    for (size_t n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(t.page->scene_boxes[n]->isEnabled());
        EXPECT_FALSE(t.page->scene_boxes[n]->isChecked());
        EXPECT_TRUE(t.page->scene_edits[n]->text().isEmpty());
        for (QLineEdit* edit : t.page->scene_colour_edits[n]) {
            EXPECT_FALSE(edit->isEnabled());
            EXPECT_TRUE(edit->text().isEmpty());
        }
    }
}

// A read that fails leaves every row as it stands, disabled: the ticked
// scenes keep their tick, level and colour. When the properties bar binds
// the page to another gear of the kind that does not answer, no row of
// the gear shown before comes back in use.
TEST_F(RgbPage, AFailedReadLeavesTheRowsDisabledAsTheyStand)
{
    rgb_bench t = make_rgb();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.bus->intercept = [](uint16_t) -> std::optional<int> { return -2; };
    t.read();
    ASSERT_EQ(t.page->operation_result, 0);
    // Scene 0 at arc 254 (100 %) in 10, 20, 30; scene 3 at arc 170 (10 %).
    const std::pair<size_t, const char*> scenes[] = {{0, "100"}, {3, "10"}};
    for (const auto& [n, percent] : scenes) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(t.page->scene_boxes[n]->isChecked());
        EXPECT_FALSE(t.page->scene_boxes[n]->isEnabled());
        EXPECT_EQ(t.page->scene_edits[n]->text(), percent);
        EXPECT_FALSE(t.page->scene_edits[n]->isEnabled());
    }
    EXPECT_EQ(t.page->scene_colour_edits[0][1]->text(), "20");
    EXPECT_FALSE(t.page->scene_colour_edits[0][1]->isEnabled());

    t.bus->intercept = nullptr;
    device_ptr silent = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    silent->short_address = 6;
    silent->type = rgb_type;
    silent->set_device_type_list({8});
    silent->settings = std::make_shared<S>();
    // The properties bar's page for a selection, read once it is shown.
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    const auto select = [&](const device_ptr& d) {
        std::unique_ptr<property_page> frame(
            make_device_page({tree_item_kind::device, t.network->id, d->id}, doc, view, nullptr));
        QCoreApplication::processEvents();
        return frame ? dynamic_cast<page_t*>(shown_device_page(frame.get())) : nullptr;
    };
    page_t* page = select(t.device);
    ASSERT_TRUE(page);
    ASSERT_NE(page->operation_result, 0) << text_of(page->status_text);
    ASSERT_TRUE(page->rows[page_t::max_row].slider->isEnabled());
    ASSERT_EQ(select(silent), page) << "one page for the kind";
    ASSERT_EQ(page->operation_result, 0) << "the gear at 6 does not answer";
    for (int row = 0; row < page_t::row_count; ++row)
        EXPECT_FALSE(page->rows[static_cast<size_t>(row)].slider->isEnabled()) << row;
    for (size_t n = 0; n < 16; ++n) {
        EXPECT_FALSE(page->group_boxes[n]->isEnabled()) << n;
        EXPECT_FALSE(page->scene_boxes[n]->isEnabled()) << n;
    }
    EXPECT_FALSE(page->power_on_colour_edits[0]->isEnabled());
}

// Both watches after a level or a colour is sent run a second plus the
// fade time rounded up to whole seconds, the fade time taken from the DALI
// table of rounded seconds: fade time 7 is 5.6 s, 9 is 11.0 s, 13 is 45.0 s
// and 15 is 90.0 s.
TEST_F(RgbPage, TheWatchesRunASecondPlusTheFadeTime)
{
    using std::chrono::milliseconds;
    const std::pair<uint8_t, milliseconds> cases[] = {
        {7, milliseconds(7000)}, {9, milliseconds(12000)}, {13, milliseconds(46000)}, {15, milliseconds(91000)}};
    for (const auto& [fade_time, span] : cases) {
        SCOPED_TRACE(int(fade_time));
        rgb_bench t = make_rgb();
        t.twin->fade = static_cast<uint8_t>(fade_time << 4 | 7);
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        t.page->show();
        t.page->set_level->click();
        settle();
        ASSERT_TRUE(t.page->poll_deadline());
        const auto level_left = *t.page->poll_deadline() - std::chrono::steady_clock::now();
        EXPECT_LE(level_left, span);
        EXPECT_GT(level_left, span - milliseconds(500));
        t.page->send_colour->click();
        settle();
        const auto colour_left = t.page->colour_deadline - std::chrono::steady_clock::now();
        EXPECT_LE(colour_left, span);
        EXPECT_GT(colour_left, span - milliseconds(500));
        t.page->hide();
    }
}

}  // namespace

// The controls of dialog 222 carry their dialog item ids.
TEST_F(RgbPage, ThePageControlsCarryTheirIds)
{
    CDALIRGBProperties page;
    EXPECT_EQ(get_dialog_template_id(&page), 222);
    using P = CDALIRGBProperties;
    std::vector<std::pair<int, QWidget*>> items = {
        {1205, page.device_picture}, {1000, page.findChild<QGroupBox*>("groups_box")},
        {1017, page.findChild<QGroupBox*>("scenes_box")}, {2056, page.findChild<QGroupBox*>("parameters_box")},
        {1599, page.load_defaults},
        {1074, page.rows[P::min_row].label}, {2070, page.rows[P::min_row].slider},
        {1212, page.rows[P::min_row].edit},  {1492, page.rows[P::min_row].unit},
        {1071, page.rows[P::max_row].label}, {2071, page.rows[P::max_row].slider},
        {1069, page.rows[P::max_row].edit},  {1493, page.rows[P::max_row].unit},
        {1077, page.rows[P::power_on_row].label}, {2072, page.rows[P::power_on_row].slider},
        {1075, page.rows[P::power_on_row].edit},  {1494, page.rows[P::power_on_row].unit},
        {1081, page.rows[P::system_failure_row].label}, {2073, page.rows[P::system_failure_row].slider},
        {1079, page.rows[P::system_failure_row].edit},  {1495, page.rows[P::system_failure_row].unit},
        {1084, page.rows[P::fade_time_row].label}, {2074, page.rows[P::fade_time_row].slider},
        {1080, page.rows[P::fade_time_row].edit},  {1490, page.rows[P::fade_time_row].unit},
        {1086, page.rows[P::fade_rate_row].label}, {2075, page.rows[P::fade_rate_row].slider},
        {1083, page.rows[P::fade_rate_row].edit},  {1491, page.rows[P::fade_rate_row].unit},
        {1459, page.power_on_colour_edits[0]}, {1460, page.power_on_colour_edits[1]},
        {1461, page.power_on_colour_edits[2]}, {2120, page.power_on_swatch},
        {1462, page.system_failure_colour_edits[0]}, {1463, page.system_failure_colour_edits[1]},
        {1464, page.system_failure_colour_edits[2]}, {2121, page.system_failure_swatch},
        {1014, page.recall_max}, {1007, page.recall_min}, {1005, page.off},
        {1066, page.actual_level}, {1402, page.actual_colour_edit}, {1340, page.actual_swatch},
        {1258, page.set_level_slider}, {1259, page.set_level_edit}, {1004, page.set_level},
        {2103, page.hue_slider}, {1401, page.hue_edits[0]}, {1405, page.hue_edits[1]},
        {1407, page.hue_edits[2]}, {1338, page.hue_swatch}, {1403, page.send_colour}};
    for (int n = 0; n < 16; ++n) {
        const size_t i = static_cast<size_t>(n);
        items.push_back({2040 + n, page.group_boxes[i]});
        items.push_back({1018 + 3 * n, page.scene_boxes[i]});
        items.push_back({1019 + 3 * n, page.scene_edits[i]});
        items.push_back({1020 + 3 * n, page.scene_units[i]});
        items.push_back({1408 + n, page.scene_colour_edits[i][0]});
        items.push_back({1424 + n, page.scene_colour_edits[i][1]});
        items.push_back({1440 + n, page.scene_colour_edits[i][2]});
        items.push_back({2104 + n, page.scene_swatches[i]});
    }
    for (const auto& [id, widget] : items) {
        SCOPED_TRACE(id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(find_dlg_item(&page, id), widget);
    }
    // The captions: the column heads R, G, B twice and the two colour rows.
    const std::pair<int, const char*> labels[] = {{2057, "R"}, {2058, "G"}, {2059, "B"}, {2060, "R"},
                                                  {2061, "G"}, {2062, "B"}, {1068, "Actual Level:"},
                                                  {1078, "Power On Colour"}, {1082, "System Fail Colour"},
                                                  {2063, "R"}, {2064, "G"}, {2065, "B"},
                                                  {2066, "R"}, {2067, "G"}, {2068, "B"}};
    for (const auto& [id, text] : labels) {
        SCOPED_TRACE(id);
        auto* label = qobject_cast<QLabel*>(find_dlg_item(&page, id));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
    }
}
