// The page of DALI-1 colour gear in RGBW mode, offscreen, against the
// simulated RGBWAF gear (device type 8) at short address 5: the actual
// colour read with the actual level, power-on and system-failure levels
// whose colour does not answer, colour-only scenes kept through a write,
// the channel sliders and "Set", and the scene table with its defaults.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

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

#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/colour_gear/rgbw_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"

namespace {

using namespace gear_bench_helpers;
using page_t = CDALIRGBWProperties;
using rgbw_bench = gear_page_bench<page_t, SimDALIRGB>;
using frame = logging_bus::frame;
using S = DALIRGBW_DeviceSettings;

constexpr int rgbw_type = 250;
// QUERY COLOUR VALUE (250) to the own address, with device type 8.
constexpr uint16_t colour_query = 0x0BFA;

// Gear with scene 0 at 254 in 10, 20, 30, 40, scene 2 holding only a colour
// (level MASK, white 0), the power-on colour 1, 2, 3, 4, no system-failure
// colour and the actual colour 5, 6, 7, 8.
rgbw_bench make_rgbw()
{
    return rgbw_bench(rgbw_type, 8, [](SimDALIRGB& d) {
        d.scenes[0] = 254;
        d.scene_colour[0] = {10, 20, 30, 40, 255, 255, 0, 0};
        d.scenes[2] = 255;
        d.scene_colour[2] = {255, 255, 255, 0, 255, 255, 0, 0};
        d.power_on_colour = {1, 2, 3, 4, 255, 255, 0, 0};
        d.system_failure_colour.fill(255);
        d.actual_colour = {5, 6, 7, 8, 255, 255, 0, 0};
    });
}

class RgbwPage : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

// Right after QUERY ACTUAL LEVEL (160) the gear's colour type (DTR0 240)
// and red, green, blue and white (233..236), before QUERY MAX LEVEL; the
// colour type is asked nowhere else after the scenes. The page shows the
// actual colour as "%3d" per channel, the swatch its red, green, blue, and
// the channel controls take it.
TEST_F(RgbwPage, TheActualColourIsReadWithTheActualLevel)
{
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.own_frames();
    const size_t actual = index_of(sent, {word(own, 160), -1, -1});
    ASSERT_LT(actual + 6, sent.size());
    EXPECT_EQ(std::vector<frame>(sent.begin() + static_cast<long>(actual) + 1,
                                 sent.begin() + static_cast<long>(actual) + 7),
              (std::vector<frame>{{colour_query, 240, 8}, {colour_query, 233, 8}, {colour_query, 234, 8},
                                  {colour_query, 235, 8}, {colour_query, 236, 8}, {word(own, 161), -1, -1}}));
    const size_t fades = index_of(sent, {word(own, 165), -1, -1});
    ASSERT_LT(fades, sent.size());
    EXPECT_EQ(std::count(sent.begin() + static_cast<long>(fades), sent.end(), frame{colour_query, 240, 8}), 0);
    const S& s = t.held();
    EXPECT_EQ(s.colour_type, 128);
    for (size_t bit = 11; bit <= 15; ++bit) EXPECT_TRUE(s.validity.test(bit)) << bit;
    EXPECT_EQ((std::array<uint8_t, 4>{s.channel_levels[0], s.channel_levels[1], s.channel_levels[2],
                                      s.channel_levels[3]}),
              (std::array<uint8_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(t.page->actual_colour_edit->text(), "  5,  6,  7,  8");
    EXPECT_TRUE(t.page->actual_swatch->fill_colour_known);
    EXPECT_EQ(t.page->actual_swatch->fill_colour, rgb(5, 6, 7));
    const char* shown[] = {"5", "6", "7", "8"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.page->channel_edits[i]->text(), shown[i]) << i;
        EXPECT_EQ(t.page->channel_sliders[i]->value(), static_cast<int>(i) + 5) << i;
    }
}

// The actual colour counts only as type RGBWAF (128): a MASK type (255) or
// no answer leaves bits 11..15 clear and the rest of the read goes on.
TEST_F(RgbwPage, AnActualColourOfAnotherTypeIsNoColourRead)
{
    for (int answer : {255, 0x20, -2}) {
        SCOPED_TRACE(answer);
        rgbw_bench t = make_rgbw();
        uint16_t level_query = 0;
        t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
            if ((w >> 8) == own && (w & 0xFF) >= 160 && (w & 0xFF) <= 191) level_query = w;
            if (w == colour_query && dtr == 240 && level_query == word(own, 160)) return answer;
            return std::nullopt;
        };
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        const S& s = t.held();
        for (size_t bit = 11; bit <= 15; ++bit) EXPECT_FALSE(s.validity.test(bit)) << bit;
        EXPECT_TRUE(s.validity.test(S::max_bit));
        EXPECT_TRUE(t.page->actual_colour_edit->text().isEmpty());
    }
}

// QUERY ACTUAL LEVEL, MAX, MIN, POWER ON, SYSTEM FAILURE LEVEL and QUERY
// FADE must be answered: a gear silent to one of them gets its three
// attempts and the read ends there as failed; no later level query, no
// colour and no colour-feature query follows.
TEST_F(RgbwPage, AGearSilentToALevelQueryEndsTheReadThere)
{
    const std::vector<int> order = {160, 161, 162, 163, 164, 165};
    for (size_t at = 0; at < order.size(); ++at) {
        const int silent = order[at];
        SCOPED_TRACE(silent);
        rgbw_bench t = make_rgbw();
        t.bus->intercept_with_dtr = [&](uint16_t w, int) -> std::optional<int> {
            if (w == word(own, static_cast<uint8_t>(silent))) return -2;
            return std::nullopt;
        };
        t.read();
        EXPECT_EQ(t.page->operation_result, 0) << "the read failed";
        const std::vector<frame> sent = t.bus->log();
        const auto count = [&](uint16_t w) {
            return std::count_if(sent.begin(), sent.end(), [&](const frame& f) { return f.word == w; });
        };
        EXPECT_EQ(count(word(own, static_cast<uint8_t>(silent))), 3);
        for (size_t later = at + 1; later < order.size(); ++later)
            EXPECT_EQ(count(word(own, static_cast<uint8_t>(order[later]))), 0) << "query " << order[later];
        for (int opcode : {247, 248, 251, 252})
            EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                    [&](const frame& f) { return f.word == word(own, static_cast<uint8_t>(opcode)); }),
                      0)
                << "query " << opcode;
        const std::vector<frame> own_sent = t.own_frames();
        ASSERT_FALSE(own_sent.empty());
        EXPECT_EQ(own_sent.back().word, word(own, static_cast<uint8_t>(silent))) << "nothing after the silent query";
    }
}

// The power-on and system-failure colour edits show the held colour also
// while their level is not known, disabled.
TEST_F(RgbwPage, LevelColoursShowWhileTheirLevelIsNotKnown)
{
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->page_copy.system_failure.colour = {9, 8, 7, 6};
    t.page->page_copy.validity.reset(S::power_on_bit);
    t.page->page_copy.validity.reset(S::system_failure_bit);
    t.page->refresh_page();
    const struct {
        const std::array<QLineEdit*, 4>& edits;
        std::array<const char*, 4> shown;
    } rows[] = {{t.page->power_on_colour_edits, {"1", "2", "3", "4"}},
                {t.page->system_failure_colour_edits, {"9", "8", "7", "6"}}};
    for (const auto& r : rows)
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(r.edits[i]->text(), r.shown[i]);
            EXPECT_FALSE(r.edits[i]->isEnabled());
        }
}

// A scene whose level query gets no answer is unknown afterwards: its level
// in the node's cache and its five bytes in the settings are 255, instead
// of what an earlier read found.
TEST_F(RgbwPage, AnUnansweredSceneIsNoLongerCached)
{
    rgbw_bench t = make_rgbw();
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
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s.scenes[0].colour[i], 255) << i;
}

// A power-on or system-failure colour that does not answer as RGBWAF
// leaves the level read: its row shows the level, the colour edits show
// MASK in all four channels, and the next write stores the level.
TEST_F(RgbwPage, ALevelWhoseColourDoesNotAnswerIsKeptWithMaskColour)
{
    const struct {
        const char* name;
        uint8_t level_query;
        int answer;
    } cases[] = {{"power-on, no answer", 163, -2}, {"power-on, MASK", 163, 255}, {"system failure, no answer", 164, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rgbw_bench t = make_rgbw();
        uint16_t level_query = 0;
        t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
            if ((w >> 8) == own && (w & 0xFF) >= 160 && (w & 0xFF) <= 191) level_query = w;
            if (w == colour_query && dtr == 240 && level_query == word(own, c.level_query)) return c.answer;
            return std::nullopt;
        };
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        const bool power_on = c.level_query == 163;
        const S& s = t.held();
        EXPECT_TRUE(s.validity.test(power_on ? S::power_on_bit : S::system_failure_bit));
        const auto& edits = power_on ? t.page->power_on_colour_edits : t.page->system_failure_colour_edits;
        for (QLineEdit* edit : edits) {
            EXPECT_EQ(edit->text(), "MASK");
            EXPECT_TRUE(edit->isEnabled());
        }
        const auto& row = t.page->rows[power_on ? page_t::power_on_row : page_t::system_failure_row];
        EXPECT_TRUE(row.slider->isEnabled());
        EXPECT_EQ(row.slider->value(), power_on ? 200 : 100);
        t.bus->intercept_with_dtr = nullptr;
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        const std::vector<frame> sent = t.own_frames();
        EXPECT_LT(index_of(sent, {word(own, power_on ? 45 : 44), power_on ? 200 : 100, -1}), sent.size());
    }
}

// A scene that holds only a colour (level MASK, white 0) shows checked and
// is written with its colour and STORE THE DTR AS SCENE with DTR0 255, not
// taken out of the scene; a scene of five MASK bytes is removed.
TEST_F(RgbwPage, AColourOnlySceneIsCheckedAndKeptThroughAWrite)
{
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_TRUE(t.page->scene_boxes[2]->isChecked());
    EXPECT_EQ(t.page->scene_edits[2]->text(), "MASK");
    EXPECT_EQ(t.page->scene_colour_edits[2][3]->text(), "0");
    EXPECT_TRUE(t.page->scene_colour_edits[2][3]->isEnabled());
    EXPECT_FALSE(t.page->scene_boxes[1]->isChecked());
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.own_and_dtr0_frames();
    EXPECT_EQ(index_of(sent, {word(own, 82), -1, -1}), sent.size()) << "no REMOVE FROM SCENE 2";
    const size_t store = index_of(sent, {word(own, 66), 255, -1});
    ASSERT_LT(store, sent.size());
    ASSERT_GE(store, 8u);
    EXPECT_EQ(std::vector<frame>(sent.begin() + static_cast<long>(store) - 8, sent.begin() + static_cast<long>(store)),
              (std::vector<frame>{{0xA3FF, -1, -1}, {0xC3FF, -1, -1}, {0xC5FF, -1, -1}, {word(own, 235), -1, 8},
                                  {0xA300, -1, -1}, {0xC3FF, -1, -1}, {0xC5FF, -1, -1}, {word(own, 236), -1, 8}}));
    EXPECT_LT(index_of(sent, {word(own, 81), -1, -1}), sent.size()) << "scene 1 holds nothing";
    EXPECT_EQ(t.twin->scene_colour[2][3], 0);
    EXPECT_EQ(t.twin->scene_level_copy[2], 255);
}

// "Set": DTR1 green, DTR2 blue, SET TEMPORARY RGB DIMLEVEL with red, DTR1
// and DTR2 MASK, SET TEMPORARY WAF DIMLEVEL with white, one ACTIVATE, all
// with device type 8; then the watch reads QUERY ACTUAL LEVEL and the four
// channels and shows them.
TEST_F(RgbwPage, SetSendsTheChannelsWithOneActivateAndFollowsTheColour)
{
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    const int values[] = {100, 50, 25, 200};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.page->channel_sliders[i]->maximum(), 254);
        EXPECT_EQ(t.page->channel_sliders[i]->pageStep(), 10);
        t.page->channel_sliders[i]->setValue(values[i]);
        EXPECT_EQ(t.page->channel_edits[i]->text(), QString::number(values[i]));
    }
    EXPECT_EQ(t.page->channel_swatch->fill_colour, rgb(100, 50, 25));
    t.bus->clear();
    t.page->set_colour->click();
    settle();
    EXPECT_EQ(t.page->set_colour->text(), "Set");
    // DTR0 red, DTR1 green, DTR2 blue, SET TEMPORARY RGB DIMLEVEL; DTR0
    // white, DTR1 and DTR2 255, SET TEMPORARY WAF DIMLEVEL; one ACTIVATE.
    const std::vector<frame> sent = t.bus->log();
    EXPECT_EQ(sent, (std::vector<frame>{{0xA300 | 100, -1, -1}, {0xC300 | 50, -1, -1}, {0xC500 | 25, -1, -1},
                                        {word(own, 235), -1, 8}, {0xA300 | 200, -1, -1}, {0xC3FF, -1, -1},
                                        {0xC5FF, -1, -1}, {word(own, 236), -1, 8}, {word(own, 226), -1, 8}}));
    EXPECT_EQ((std::array<uint8_t, 4>{t.twin->actual_colour[0], t.twin->actual_colour[1], t.twin->actual_colour[2],
                                      t.twin->actual_colour[3]}),
              (std::array<uint8_t, 4>{100, 50, 25, 200}));
    ASSERT_TRUE(t.page->colour_timer->isActive());
    t.bus->clear();
    t.page->poll_actual_colour();
    settle();
    EXPECT_EQ(t.bus->log(), (std::vector<frame>{{word(own, 160), -1, -1}, {colour_query, 233, 8}, {colour_query, 234, 8},
                                                {colour_query, 235, 8}, {colour_query, 236, 8}}));
    EXPECT_EQ(t.page->actual_colour_edit->text(), "100, 50, 25,200");
    EXPECT_EQ(t.page->actual_swatch->fill_colour, rgb(100, 50, 25));
    t.page->hide();
}

// The channel edits: above 254 becomes 254 with the slider there, a
// negative entry is left as it stands, an actual white of 255 shows 254.
TEST_F(RgbwPage, ChannelEntriesAreLimitedToTheChannelRange)
{
    rgbw_bench t = make_rgbw();
    t.twin->actual_colour = {5, 6, 7, 255, 255, 255, 0, 0};
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_EQ(t.page->channel_edits[3]->text(), "254");
    EXPECT_EQ(t.page->channel_sliders[3]->value(), 254);
    t.page->channel_edits[1]->setText("300");
    EXPECT_EQ(t.page->channel_edits[1]->text(), "254");
    EXPECT_EQ(t.page->channel_sliders[1]->value(), 254);
    t.page->channel_edits[0]->setText("-3");
    EXPECT_EQ(t.page->channel_edits[0]->text(), "-3");
    EXPECT_EQ(t.page->channel_sliders[0]->value(), 5);
}

// The scene table: its caption names the colour, a scene unchecked gets
// MASK in its percent and its four colour edits, which are then disabled;
// the actual level shows as a number; the defaults give every scene MASK
// as percent and the maker's colour.
TEST_F(RgbwPage, SceneTableCaptionCheckBoxesAndDefaults)
{
    const std::array<std::array<uint8_t, 4>, 16> colours{{
        {0, 0, 0, 254}, {84, 42, 0, 127}, {127, 63, 0, 63}, {170, 73, 0, 12}, {210, 44, 0, 0}, {254, 0, 0, 0},
        {220, 0, 26, 0}, {182, 0, 71, 0}, {0, 0, 254, 0}, {0, 20, 235, 0}, {0, 70, 180, 0}, {0, 120, 120, 15},
        {0, 250, 10, 0}, {0, 254, 0, 0}, {70, 170, 0, 0}, {112, 112, 0, 30},
    }};
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    // The actual level no longer known: the edit still shows a number.
    t.device->validity.clear_bits_from_mask(device_valid::actual_level);
    t.page->refresh_page();
    auto* box = t.page->findChild<QGroupBox*>("scenes_box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title(), QString::fromUtf8("     Szenen- Lichtpegel [0..100%], MASK, Farbe RGBW"));
    EXPECT_EQ(t.page->scene_colour_edits[0][3]->parentWidget(), box);
    EXPECT_TRUE(t.page->findChild<QGroupBox*>("colour_box")->isHidden());
    EXPECT_EQ(t.page->actual_level->text(), QString::number(t.device->actual_level));
    t.page->scene_boxes[0]->click();
    EXPECT_EQ(t.page->scene_edits[0]->text(), "MASK");
    for (QLineEdit* edit : t.page->scene_colour_edits[0]) {
        EXPECT_EQ(edit->text(), "MASK");
        EXPECT_FALSE(edit->isEnabled());
    }
    t.page->load_defaults->click();
    for (size_t n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(t.page->scene_boxes[n]->isChecked());
        EXPECT_EQ(t.page->scene_edits[n]->text(), "MASK");
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t.page->scene_colour_edits[n][i]->text(), QString::number(colours[n][i]));
    }
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    for (size_t n = 0; n < 16; ++n)
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t.twin->scene_colour[n][i], colours[n][i]) << n << "," << i;
}

// The level watch after a direct command runs a second, and on past it
// while the level still changes.
TEST_F(RgbwPage, TheLevelWatchRunsToItsDeadlineAndOnWhileTheLevelMoves)
{
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    t.page->recall_max->click();
    settle();
    ASSERT_TRUE(t.page->poll_timer->isActive());
    ASSERT_TRUE(t.page->poll_deadline());
    EXPECT_LE(*t.page->poll_deadline() - std::chrono::steady_clock::now(), std::chrono::milliseconds(1000));
    EXPECT_GT(*t.page->poll_deadline() - std::chrono::steady_clock::now(), std::chrono::milliseconds(500));
    // The ticks are the test's own from here.
    t.page->poll_timer->setInterval(60000);
    // Before the deadline a level that agrees with the last keeps the watch.
    t.page->poll_actual_level();
    settle();
    t.page->poll_actual_level();
    settle();
    EXPECT_TRUE(t.page->poll_timer->isActive()) << "before the deadline";
    std::this_thread::sleep_until(*t.page->poll_deadline() + std::chrono::milliseconds(10));
    t.page->previous_poll_answer = 17;
    t.page->poll_actual_level();
    settle();
    EXPECT_TRUE(t.page->poll_timer->isActive()) << "the level moved";
    t.page->poll_actual_level();
    settle();
    EXPECT_FALSE(t.page->poll_timer->isActive()) << "the level settled";
    t.page->hide();
}

// While a firmware download runs, a tick of either watch ends both watches
// and asks the gear nothing.
TEST_F(RgbwPage, AWatchTickDuringAFirmwareDownloadEndsBothWatches)
{
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    for (const bool level_tick : {true, false}) {
        t.page->poll_timer->start();
        t.page->colour_timer->start();
        firmware_download_model dialog(0);
        ASSERT_TRUE(firmware_dialog_open());
        t.bus->clear();
        if (level_tick) t.page->poll_actual_level();
        else t.page->poll_actual_colour();
        settle();
        EXPECT_FALSE(t.page->poll_timer->isActive()) << level_tick;
        EXPECT_FALSE(t.page->colour_timer->isActive()) << level_tick;
        EXPECT_TRUE(t.bus->log().empty()) << level_tick;
    }
    t.page->hide();
}

}  // namespace

// The controls of dialog 223 carry their dialog item ids: the shared gear
// rows as on the RGB page, the white column, the four-channel level colours
// and the channel sliders with their edits.
TEST_F(RgbwPage, ThePageControlsCarryTheirIds)
{
    CDALIRGBWProperties page;
    EXPECT_EQ(get_dialog_template_id(&page), 223);
    std::vector<std::pair<int, QWidget*>> items = {
        {1205, page.device_picture}, {1599, page.load_defaults},
        {1017, page.findChild<QGroupBox*>("scenes_box")},
        {1478, page.power_on_colour_edits[0]}, {1479, page.power_on_colour_edits[1]},
        {1480, page.power_on_colour_edits[2]}, {1484, page.power_on_colour_edits[3]},
        {1481, page.system_failure_colour_edits[0]}, {1482, page.system_failure_colour_edits[1]},
        {1483, page.system_failure_colour_edits[2]}, {1485, page.system_failure_colour_edits[3]},
        {1066, page.actual_level}, {1402, page.actual_colour_edit}, {1340, page.actual_swatch},
        {1258, page.set_level_slider}, {1259, page.set_level_edit}, {1004, page.set_level},
        {1400, page.channel_sliders[0]}, {1404, page.channel_sliders[1]},
        {1406, page.channel_sliders[2]}, {1457, page.channel_sliders[3]},
        {1401, page.channel_edits[0]}, {1405, page.channel_edits[1]},
        {1407, page.channel_edits[2]}, {1459, page.channel_edits[3]},
        {1338, page.channel_swatch}, {1403, page.set_colour},
        {1014, page.recall_max}, {1007, page.recall_min}, {1005, page.off}};
    for (int n = 0; n < 16; ++n) {
        const size_t i = static_cast<size_t>(n);
        items.push_back({2040 + n, page.group_boxes[i]});
        items.push_back({1018 + 3 * n, page.scene_boxes[i]});
        items.push_back({1408 + n, page.scene_colour_edits[i][0]});
        items.push_back({1424 + n, page.scene_colour_edits[i][1]});
        items.push_back({1440 + n, page.scene_colour_edits[i][2]});
        items.push_back({n == 0 ? 1458 : 1459 + n, page.scene_colour_edits[i][3]});
    }
    for (const auto& [id, widget] : items) {
        SCOPED_TRACE(id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(find_dlg_item(&page, id), widget);
    }
    const std::pair<int, const char*> labels[] = {
        {2057, "R"}, {2058, "G"}, {2059, "B"}, {1475, "W"}, {2060, "R"}, {2061, "G"}, {2062, "B"}, {1476, "W"},
        {1078, "Power On Colour"}, {2066, "R"}, {2067, "G"}, {2068, "B"}, {2078, "W"},
        {1082, "System Fail Colour"}, {2069, "R"}, {2076, "G"}, {2077, "B"}, {2079, "W"},
        {2063, "R"}, {2064, "G"}, {2065, "B"}, {1477, "W"}};
    for (const auto& [id, text] : labels) {
        SCOPED_TRACE(id);
        auto* label = qobject_cast<QLabel*>(find_dlg_item(&page, id));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
    }    // Both buttons of dialog 223 read "Set": the level's and the colour's.
    for (int id : {1004, 1403}) {
        auto* button = qobject_cast<QPushButton*>(find_dlg_item(&page, id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->text(), "Set") << id;
    }
}
