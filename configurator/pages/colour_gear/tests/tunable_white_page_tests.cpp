// The tunable-white page against the simulated tunable-white gear on the
// virtual bus: how a scene without colour temperature is written, what a
// failed scene still sends, the order and attempts of the read's colour
// queries, the colour temperature sent from the page with the polls after
// it, the read that is skipped, and what the DALI parameter tab shows.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/colour_gear/tunable_white/cwww_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/tests/test_png.h"

namespace {

using gear_bench_helpers::settle;
using gear_bench_helpers::text_of;
using frame = logging_bus::frame;
using S = DALICWWW_DeviceSettings;
using cwww_bench = gear_page_bench<CDALICWWWProperties, SimDALICWWW>;
constexpr int cwww_type = 242;
constexpr uint8_t query_colour_value = 250;
constexpr int dt8 = 8;

class TunableWhiteGearPage : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

size_t count_of(const std::vector<frame>& frames, uint16_t w)
{
    return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [w](const frame& f) { return f.word == w; }));
}

size_t index_of(const std::vector<frame>& frames, uint16_t w, size_t from = 0)
{
    for (size_t i = from; i < frames.size(); ++i)
        if (frames[i].word == w) return i;
    return frames.size();
}

// The kelvin the pages show for a mirek value: 10^6 / mirek with the
// fraction dropped, 0 for 0; the texts show none for MASK (0xFFFF).
TEST(TunableWhiteKelvin, ThePagesShowTheSameKelvinOfAMirek)
{
    const std::pair<uint16_t, unsigned> cases[] = {{0, 0},       {1, 1000000}, {50, 20000}, {153, 6535},
                                                   {370, 2702},  {1000, 1000}, {0xFFFE, 15}};
    for (const auto& [mirek, kelvin] : cases) {
        SCOPED_TRACE(mirek);
        EXPECT_EQ(tc_scale::kelvin_of_mirek(mirek), kelvin);
        EXPECT_EQ(colour_text::kelvin_of_mirek(mirek), std::optional<unsigned>(kelvin));
    }
    EXPECT_EQ(colour_text::kelvin_of_mirek(0xFFFF), std::nullopt);
}

// A scene in which the gear keeps a level but no colour temperature is
// taken out of the scene (REMOVE FROM SCENE 3, 0x53) and then stored with
// its level (STORE THE DTR AS SCENE 3, 0x43, DTR0 229): no temporary colour
// of 0xFFFF goes before it. A Tc entry that is no number is refused with
// no frame sent (a typo would otherwise remove the colour).
TEST_F(TunableWhiteGearPage, ASceneWithoutColourIsRemovedThenStoredWithItsLevel)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[3] = 229;
        d.scene_colour_temperature[3] = 0xFFFF;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_TRUE(t.page->scene_boxes[3]->isChecked());
    EXPECT_EQ(t.page->scene_colour_edits[3][0]->text(), "MASK");
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.own_frames();
    const size_t store = index_of(sent, word(own, 0x43));
    ASSERT_LT(store, sent.size());
    ASSERT_GE(store, 1u);
    EXPECT_EQ(sent[store], (frame{word(own, 0x43), 229, -1}));
    EXPECT_EQ(sent[store - 1], (frame{word(own, 0x53), -1, -1}));
    const std::vector<frame> scenes(sent.begin(), sent.begin() + static_cast<long>(index_of(sent, word(own, 42))));
    EXPECT_EQ(count_of(scenes, 0xC3FF), 0u) << "no DTR1 of a MASK temporary colour among the scenes";
    EXPECT_EQ(count_of(scenes, word(own, 231)), 0u) << "no temporary colour among the scenes";
    EXPECT_EQ(t.twin->scenes[3], 229);

    // Kept: a Tc entry that is no number stops the write before any frame.
    t.page->scene_colour_edits[3][0]->setText("27x0");
    t.bus->clear();
    t.write();
    EXPECT_TRUE(t.bus->log().empty());
    EXPECT_EQ(t.twin->scenes[3], 229);
}

// A scene with a colour temperature: DTR1 takes the high byte with DTR0
// loaded with the low byte before it, SET TEMPORARY COLOUR TEMPERATURE
// (231, device type 8) follows with the same DTR0, then STORE THE DTR AS
// SCENE 2 (0x42) with the level in DTR0. The power-on colour temperature
// goes as DTR1 alone, then 231 with DTR0 the low byte, then STORE THE DTR
// AS POWER ON LEVEL (45). 370 mirek is 0x0172, 250 mirek 0x00FA.
TEST_F(TunableWhiteGearPage, AScenesColourTemperatureGoesWithDtr0LoadedFirst)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[2] = 229;
        d.scene_colour_temperature[2] = 370;
        d.power_on_colour_temperature = 250;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.own_frames();
    const struct {
        uint16_t store;
        int level;
        std::vector<frame> before;
    } cases[] = {
        {word(own, 0x42), 229, {{0xC301, 0x72, -1}, {word(own, 231), 0x72, dt8}}},
        {word(own, 45), 200, {{0xC300, -1, -1}, {word(own, 231), 0xFA, dt8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        const size_t store = index_of(sent, c.store);
        ASSERT_LT(store, sent.size());
        ASSERT_GE(store, c.before.size());
        EXPECT_EQ(sent[store], (frame{c.store, c.level, -1}));
        EXPECT_EQ(std::vector<frame>(sent.begin() + static_cast<long>(store - c.before.size()),
                                     sent.begin() + static_cast<long>(store)),
                  c.before);
    }
    EXPECT_EQ(t.twin->scene_colour_temperature[2], 370);
}

// Ticking the box of a scene that shows MASK (level 255, no colour
// temperature) leaves its level text MASK: the write takes the scene out
// (REMOVE FROM SCENE 4, 0x54) and stores no level for it (no STORE THE
// DTR AS SCENE 4, 0x44, with 254).
TEST_F(TunableWhiteGearPage, TickingAMaskedSceneKeepsItMasked)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[4] = 255;
        d.scene_colour_temperature[4] = 0xFFFF;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_FALSE(t.page->scene_boxes[4]->isChecked());
    t.page->scene_boxes[4]->click();
    ASSERT_TRUE(t.page->scene_boxes[4]->isChecked());
    EXPECT_EQ(t.page->scene_edits[4]->text(), "MASK");
    EXPECT_TRUE(t.page->scene_edits[4]->isEnabled());
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.own_frames();
    EXPECT_GE(count_of(sent, word(own, 0x54)), 1u) << "REMOVE FROM SCENE 4";
    EXPECT_EQ(count_of(sent, word(own, 0x44)), 0u) << "no STORE THE DTR AS SCENE 4";
    EXPECT_EQ(t.twin->scenes[4], 255);
}

// A scene that holds a colour temperature with a MASK level (250 mirek,
// 4000 K) shows that Tc ticked and enabled beside its MASK level, and a
// write keeps the colour in the scene on the gear.
TEST_F(TunableWhiteGearPage, ASceneWithAColourAloneShowsAndKeepsItsTc)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[6] = 255;
        d.scene_colour_temperature[6] = 250;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_TRUE(t.page->scene_boxes[6]->isChecked());
    EXPECT_EQ(t.page->scene_edits[6]->text(), "MASK");
    EXPECT_EQ(t.page->scene_colour_edits[6][0]->text(), "4000");
    EXPECT_TRUE(t.page->scene_colour_edits[6][0]->isEnabled());
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_EQ(t.page->page_copy.scenes[6].colour_temperature, 250);
    EXPECT_EQ(t.twin->scene_colour_temperature[6], 250);
    EXPECT_EQ(t.twin->scenes[6], 255);
}

// STORE THE DTR AS SCENE 5 fails: the levels and fades are not written,
// the four Tc limits (STORE COLOUR TEMPERATURE LIMIT, 242) and the bank-4
// option the feature bytes offer (cell 3) still go, and the write reports
// the scene programming text.
TEST_F(TunableWhiteGearPage, AFailedSceneStillWritesTheLimitsAndBankFour)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[5] = 200;
        d.scene_colour_temperature[5] = 250;
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank3[8] = 0x10;  // f1: the broadcast option
        bank4[0] = 12;
        bank4[3] = 0x10;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.bus->intercept = [](uint16_t w) -> std::optional<int> {
        if (w == word(own, 64 + 5)) return -5;
        return std::nullopt;
    };
    t.page->extensions_tab->broadcast_box->setChecked(false);
    t.bus->clear();
    t.write();
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(t.page->status_text.rfind(L"Szenen- Programmierung fehlgeschlagen!", 0), 0u) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.own_frames();
    for (uint8_t opcode : {42, 43, 44, 45, 46, 47}) EXPECT_EQ(count_of(sent, word(own, opcode)), 0u) << int(opcode);
    EXPECT_EQ(count_of(sent, word(own, 242)), 4u) << "the four Tc limits";
    const auto writes = memory_writes(t.bus->distinct());
    const auto cell3 = writes.find({4, 3});
    ASSERT_NE(cell3, writes.end()) << "bank 4 cell 3 written";
    EXPECT_EQ(cell3->second, 0x00);
}

// A read whose memory-bank reads get no answer (READ MEMORY LOCATION, 197)
// no longer counts the maker's feature bytes (bank 3 cells 7..10), the
// bank-4 options and, on the self-calibrating type (339), the calibration
// options as known, even when a read before it had them: the Write that
// follows sends no bank-4 cell (WRITE MEMORY LOCATION, 0xC7).
TEST_F(TunableWhiteGearPage, ABankReadWithoutAnswerForgetsWhatAReadBeforeHad)
{
    cwww_bench t(339, 8, [](SimDALICWWW& d) {
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank3[8] = 0x10;  // f1: the broadcast option
        bank4[0] = 12;
        bank4[3] = 0x10;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_TRUE(t.held().validity.test(11)) << "feature bytes read";
    ASSERT_TRUE(t.held().validity.test(12)) << "bank 4 read";
    ASSERT_TRUE(t.held().validity.test(10)) << "calibration options read";

    t.bus->intercept = [](uint16_t w) -> std::optional<int> {
        if (w == word(own, 197)) return -2;
        return std::nullopt;
    };
    t.read();
    EXPECT_FALSE(t.held().validity.test(11));
    EXPECT_FALSE(t.held().validity.test(12));
    EXPECT_FALSE(t.held().validity.test(10));

    t.bus->intercept = nullptr;
    t.bus->clear();
    t.write();
    size_t bank_writes = 0;
    for (const frame& f : t.bus->log())
        if ((f.word >> 8) == 0xC7) ++bank_writes;
    EXPECT_EQ(bank_writes, 0u) << "no bank-4 cell from a bank that was not read";
}

// After QUERY ACTUAL LEVEL the read asks the colour type (QUERY COLOUR
// VALUE with DTR0 240, kept under bit 15) and the actual colour
// temperature (DTR0 2), then the levels; no QUERY COLOUR TYPE FEATURES
// (249). The Tc limits are asked physical coolest (129), physical warmest
// (131), coolest (128), warmest (130); each that answers is kept, one that
// does not leaves the limits unknown. GEAR FEATURES/STATUS (247) and
// COLOUR STATUS (248) are asked once. An actual colour temperature of 0 is
// none.
TEST_F(TunableWhiteGearPage, TheReadAsksTheColourValuesInTheGearsOrder)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.colour_temperature = 250;
        d.tc_physical_coolest = 150;
        d.tc_coolest = 160;
        d.tc_warmest = 350;
        d.tc_physical_warmest = 400;
    });
    t.bus->intercept_with_dtr = [](uint16_t w, int dtr) -> std::optional<int> {
        if (w == word(own, query_colour_value) && dtr == 130) return -2;
        if (w == word(own, 247) || w == word(own, 248)) return -2;
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> log = t.bus->log();
    EXPECT_EQ(count_of(log, word(own, 247)), 1u);
    EXPECT_EQ(count_of(log, word(own, 248)), 1u);
    EXPECT_EQ(count_of(log, word(own, 249)), 0u);

    const std::vector<frame> sent = t.own_frames();
    const size_t actual = index_of(sent, word(own, 160));
    ASSERT_LT(actual + 4, sent.size());
    EXPECT_EQ(sent[actual + 1], (frame{word(own, query_colour_value), 240, dt8}));
    EXPECT_EQ(sent[actual + 2], (frame{word(own, query_colour_value), 2, dt8}));
    EXPECT_EQ(sent[actual + 3].word, word(own, 152)) << "QUERY CONTENT DTR0: the low byte";
    EXPECT_EQ(sent[actual + 4].word, word(own, 161)) << "then QUERY MAX LEVEL";

    std::vector<int> selectors;
    for (size_t i = index_of(sent, word(own, 165)); i < sent.size(); ++i)
        if (sent[i].word == word(own, query_colour_value)) selectors.push_back(sent[i].dtr);
    ASSERT_GE(selectors.size(), 4u);
    EXPECT_EQ(std::vector<int>(selectors.begin(), selectors.begin() + 4), (std::vector<int>{129, 131, 128, 130}));

    const S& s = t.held();
    EXPECT_TRUE(s.validity.test(S::colour_type_features_bit));
    EXPECT_EQ(s.colour_type_features, 0x20) << "the colour type: colour temperature";
    EXPECT_TRUE(s.validity.test(S::actual_tc_bit));
    EXPECT_EQ(s.actual_tc, 250);
    EXPECT_FALSE(s.validity.test(S::tc_limits_bit));
    EXPECT_EQ(s.tc_physical_coolest, 150);
    EXPECT_EQ(s.tc_physical_warmest, 400);
    EXPECT_EQ(s.tc_coolest, 160);

    cwww_bench none(cwww_type, 8, [](SimDALICWWW& d) { d.colour_temperature = 0; });
    none.read();
    ASSERT_NE(none.page->operation_result, 0);
    EXPECT_FALSE(none.held().validity.test(S::actual_tc_bit)) << "0 mirek is no colour temperature";
    EXPECT_EQ(none.page->actual_tc->text(), "-");
}

// "Übernehmen" of the colour temperature: DTR1 the high byte, SET
// TEMPORARY COLOUR TEMPERATURE (231) with DTR0 the low byte, ACTIVATE
// (226), both device type 8, one attempt each; 4000 K is 250 mirek. The
// actual colour temperature is then read until one second plus the fade
// time (code 3: 1.4 s, so 2 s) has passed. The slider's range is the
// physical limits; an entry above it becomes the range's end.
TEST_F(TunableWhiteGearPage, TheColourTemperatureIsSentActivatedAndPolled)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.tc_physical_coolest = 153;  // 6535 K
        d.tc_physical_warmest = 370;  // 2702 K
        d.colour_temperature = 200;   // 5000 K
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    EXPECT_EQ(t.page->tc_slider->minimum(), 2702);
    EXPECT_EQ(t.page->tc_slider->maximum(), 6535);
    EXPECT_EQ(t.page->actual_tc->text(), "5000");
    EXPECT_EQ(t.page->tc_edit->text(), "5000");
    EXPECT_EQ(t.page->tc_slider->value(), 5000);

    t.page->tc_edit->setText("4000");
    t.bus->clear();
    const auto before = std::chrono::steady_clock::now();
    t.page->tc_send->click();
    settle();
    EXPECT_EQ(t.own_frames(), (std::vector<frame>{{0xC300, -1, -1},
                                                  {word(own, 231), 0xFA, dt8},
                                                  {word(own, 226), -1, dt8}}));
    EXPECT_EQ(t.held().actual_tc, 250);
    EXPECT_EQ(t.twin->colour_temperature, 250);
    EXPECT_TRUE(t.page->tc_poll_timer->isActive());
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(t.page->tc_poll_deadline() - before);
    EXPECT_GE(span.count(), 3000);
    EXPECT_LT(span.count(), 3500);

    t.page->actual_tc->setText("?");
    t.page->poll_actual_tc();
    settle();
    EXPECT_EQ(t.page->actual_tc->text(), "4000");
    EXPECT_TRUE(t.page->tc_poll_timer->isActive()) << "before the deadline";

    t.page->tc_edit->setText("25000");
    EXPECT_TRUE(t.page->tc_entry_timer->isActive());
    EXPECT_EQ(t.page->tc_entry_timer->interval(), 1500);
    t.page->take_tc_entry();
    EXPECT_EQ(t.page->tc_edit->text(), "6535");

    // One attempt: a SET TEMPORARY COLOUR TEMPERATURE the interface fails is
    // not repeated, and nothing is activated.
    t.bus->intercept = [](uint16_t w) -> std::optional<int> {
        if (w == word(own, 231)) return -5;
        return std::nullopt;
    };
    t.page->tc_edit->setText("4000");
    t.bus->clear();
    t.page->tc_send->click();
    settle();
    EXPECT_EQ(count_of(t.bus->log(), word(own, 231)), 1u);
    EXPECT_EQ(count_of(t.bus->log(), word(own, 226)), 0u);
}

// "Übernehmen" sends the colour temperature as typed: mirek = 1000000 / k
// (IEC 62386-209 holds Tc in mirek), even outside the slider's range.
// 3000 K is 333 mirek (0x014D), 25000 K is 40 and 2000 K is 500 (0x01F4).
TEST_F(TunableWhiteGearPage, TheColourTemperatureTypedIsSentAsTyped)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.tc_physical_coolest = 153;  // 6535 K
        d.tc_physical_warmest = 370;  // 2702 K
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    const struct {
        const char* typed;
        uint16_t dtr1;
        int dtr0;
    } cases[] = {{"3000", 0xC301, 0x4D}, {"25000", 0xC300, 40}, {"2000", 0xC301, 0xF4}};
    for (const auto& c : cases) {
        t.page->tc_edit->setText(c.typed);
        t.page->tc_entry_timer->stop();
        t.bus->clear();
        t.page->tc_send->click();
        settle();
        EXPECT_EQ(t.own_frames(), (std::vector<frame>{{c.dtr1, -1, -1},
                                                      {word(own, 231), c.dtr0, dt8},
                                                      {word(own, 226), -1, dt8}}))
            << c.typed;
    }
}

// Read on a gear that no longer answers: the page is shown again (the
// actual level the node keeps is in 1066) and its controls then go off,
// the values of the earlier read no longer editable.
TEST_F(TunableWhiteGearPage, AFailedReadShowsThePageAgainWithItsControlsOff)
{
    cwww_bench t(cwww_type, 8);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_TRUE(t.page->rows[gear_levels_page::max_row].slider->isEnabled());
    t.twin->short_address = 9;
    t.device->actual_level = 77;
    t.device->validity.set_bits_from_mask(device_valid::actual_level);
    t.read();
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(t.page->actual_level->text(), "77");
    EXPECT_FALSE(t.page->rows[gear_levels_page::max_row].slider->isEnabled());
    EXPECT_FALSE(t.page->group_boxes[0]->isEnabled());
    EXPECT_FALSE(t.page->scene_boxes[0]->isEnabled());
}

// The colour-temperature slider shows picture 186 along its channel and
// spans 100..20000 K, moving by pages of 100 K and by no line steps.
TEST_F(TunableWhiteGearPage, TheColourTemperatureSliderShowsItsPictureAndMovesByPages)
{
    stand_in_picture_library library(186, 24, 0xFF808080);
    CDALICWWWProperties page;
    auto* slider = dynamic_cast<CMySliderControl*>(page.tc_slider);
    ASSERT_TRUE(slider);
    ASSERT_TRUE(slider->channel_picture().has_image());
    EXPECT_EQ(slider->channel_picture().key, library.registry->get_cached_bitmap(186).key);
    EXPECT_EQ(slider->minimum(), 100);
    EXPECT_EQ(slider->maximum(), 20000);
    EXPECT_EQ(slider->pageStep(), 100);
    EXPECT_EQ(slider->singleStep(), 0);
}

// Without Tc limits the range is 100..20000 K: 25000 K becomes 20000.
TEST_F(TunableWhiteGearPage, WithoutLimitsAnEntryIsBroughtIntoTheDefaultRange)
{
    cwww_bench t(cwww_type, 8);
    t.bus->intercept_with_dtr = [](uint16_t w, int dtr) -> std::optional<int> {
        if (w == word(own, query_colour_value) && dtr == 129) return -2;
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    EXPECT_EQ(t.page->tc_slider->minimum(), 100);
    EXPECT_EQ(t.page->tc_slider->maximum(), 20000);
    t.page->tc_edit->setText("25000");
    t.page->take_tc_entry();
    EXPECT_EQ(t.page->tc_edit->text(), "20000");
    t.page->take_tc_entry();
    EXPECT_EQ(t.page->tc_slider->value(), 20000);
}

// The level poll after MAX runs one second; after "Übernehmen" of the
// level one second plus the fade time (code 3: 1.4 s, 2 s). While the
// firmware update dialog is open the polls stop.
TEST_F(TunableWhiteGearPage, TheLevelPollEndsAtItsDeadlineAndStopsForTheFirmwareDialog)
{
    cwww_bench t(cwww_type, 8);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_EQ(t.device->fade_time, 3) << "the node keeps the fade time read";
    t.page->show();
    const auto span_of = [&t](QPushButton* button) {
        const auto before = std::chrono::steady_clock::now();
        button->click();
        settle();
        const auto deadline = t.page->poll_deadline();
        return deadline ? std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - before).count() : -1L;
    };
    const long after_max = span_of(t.page->recall_max);
    EXPECT_GE(after_max, 1000);
    EXPECT_LT(after_max, 1500);
    const long after_level = span_of(t.page->set_level);
    EXPECT_GE(after_level, 3000);
    EXPECT_LT(after_level, 3500);
    EXPECT_TRUE(t.page->poll_timer->isActive());
    // The fade time in whole seconds from the fade-time table (5.6, 11.0,
    // 45.0, 90.0 s for codes 7, 9, 13, 15), rounded up; the fade time is the
    // one the device's settings hold.
    for (const auto& [code, span] : {std::pair{7, 7000L}, {9, 12000L}, {13, 46000L}, {15, 91000L}}) {
        t.held().fade_time = static_cast<uint8_t>(code);
        const long after = span_of(t.page->set_level);
        EXPECT_GE(after, span) << "fade time " << code;
        EXPECT_LT(after, span + 500) << "fade time " << code;
    }

    t.page->tc_edit->setText("3000");
    t.page->tc_send->click();
    settle();
    ASSERT_TRUE(t.page->tc_poll_timer->isActive());
    {
        firmware_download_model dialog(0);
        ASSERT_TRUE(firmware_dialog_open());
        t.bus->clear();
        t.page->poll_actual_level();
        t.page->poll_actual_tc();
        settle();
        EXPECT_FALSE(t.page->poll_timer->isActive());
        EXPECT_FALSE(t.page->tc_poll_timer->isActive());
        EXPECT_FALSE(t.page->tc_entry_timer->isActive());
        EXPECT_TRUE(t.bus->log().empty());
    }
}

// A fade time just written counts for the watches at once: read with fade
// time 0, then 15 written (0.5 x sqrt(2^15) s, 90.5 s), a level and a
// colour temperature sent are each followed until the gear's fade has
// ended, not for the one second of no fade.
TEST_F(TunableWhiteGearPage, TheWatchesFollowAFadeTimeJustWritten)
{
    using std::chrono::milliseconds;
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) { d.fade = 0x07; });  // fade time 0, fade rate 7
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_EQ(t.held().fade_time, 0);
    t.page->show();
    t.page->rows[CDALICWWWProperties::fade_time_row].slider->setValue(15);
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_EQ(t.twin->fade >> 4, 15) << "the gear took fade time 15";

    const milliseconds fade(static_cast<long>(std::ceil(500.0 * std::sqrt(std::pow(2.0, 15)))));
    auto before = std::chrono::steady_clock::now();
    t.page->set_level->click();
    settle();
    ASSERT_TRUE(t.page->poll_deadline());
    const auto level_span = std::chrono::duration_cast<milliseconds>(*t.page->poll_deadline() - before);
    EXPECT_GT(level_span, milliseconds(1000));
    EXPECT_GE(level_span, fade) << "the level watch lasts the whole fade";
    EXPECT_LT(level_span, fade + milliseconds(2000));

    t.page->tc_edit->setText("4000");
    before = std::chrono::steady_clock::now();
    t.page->tc_send->click();
    settle();
    ASSERT_TRUE(t.page->tc_poll_timer->isActive());
    const auto tc_span = std::chrono::duration_cast<milliseconds>(t.page->tc_poll_deadline() - before);
    EXPECT_GT(tc_span, milliseconds(1000));
    EXPECT_GE(tc_span, fade) << "the colour temperature watch lasts the whole fade";
    EXPECT_LT(tc_span, fade + milliseconds(2000));
    t.page->hide();
}

// The actual level is polled every 500 ms until a second after RECALL MAX
// LEVEL has passed: a QUERY ACTUAL LEVEL the gear leaves unanswered at
// 0.5 s is asked again at 1.0 s, and the poll still ends at its deadline.
TEST_F(TunableWhiteGearPage, AnUnansweredLevelPollGoesOnToItsDeadline)
{
    cwww_bench t(cwww_type, 8);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    int asked = 0;
    t.bus->intercept = [&asked](uint16_t w) -> std::optional<int> {
        if (w == word(own, 160) && ++asked == 1) return -2;  // no answer
        return std::nullopt;
    };
    t.page->recall_max->click();
    settle();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        settle();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    settle();
    EXPECT_GE(asked, 2) << "the poll goes on after a query without answer";
    EXPECT_LE(asked, 3);
    EXPECT_FALSE(t.page->poll_timer->isActive()) << "the poll ends at its deadline";
}

// The identification counts as known after a read only for a device that
// carries either of its two identification flags (variant bits 0 and 1).
TEST_F(TunableWhiteGearPage, IdentificationIsKnownOnlyForAFlaggedDevice)
{
    const struct {
        uint32_t flags;
        bool known;
    } rows[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << r.flags);
        cwww_bench t(cwww_type, 8);
        t.device->variant_word = r.flags;
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_EQ(t.held().validity.test(0), r.known);
    }
}

// The page shows the gear's device picture (509), before and after a read.
TEST_F(TunableWhiteGearPage, TheDevicePictureIsShown)
{
    // A picture library that has picture 509 only.
    stand_in_picture_library library(509, 24, 0xFF808080);
    cwww_bench t(cwww_type, 8);
    shared_picture expected;
    library.registry->get_picture(expected, 509, true);
    const auto shows_509 = [&t, &expected] {
        const CPictureCtrl* picture = t.page->findChild<CPictureCtrl*>("device_picture");
        if (!picture || !picture->picture_at(0)) return false;
        return picture->picture_at(0)->key == expected.key;
    };
    EXPECT_TRUE(shows_509());
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_TRUE(shows_509());
}

// A read answers into the node too; a read that is skipped fills what is
// unknown from the node, keeps the scene colours, gives Tc limits of 1 and
// 0xFFFF mirek and device type 8 to gear whose types were never asked. A
// Write then leaves the gear's limits alone until a limit slider moves.
TEST_F(TunableWhiteGearPage, ASkippedReadKeepsTheColoursAndFillsTheLimits)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) { d.scenes[2] = 229; });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_EQ(t.device->scene_levels[2], 229);
    EXPECT_EQ(t.device->max_level, 240);
    EXPECT_EQ(t.device->min_level, 20);
    EXPECT_EQ(t.device->level3, 200);
    EXPECT_EQ(t.device->level2, 100);
    EXPECT_EQ(t.device->fade_rate, 7);

    S& s = t.held();
    s.validity.reset(S::scenes_bit);
    s.validity.reset(S::tc_limits_bit);
    s.scenes[2].level = 0;
    s.scenes[2].colour_temperature = 300;
    s.power_on_tc = 280;
    t.device->clear_device_type_list();
    t.device->validity.clear_bits_from_mask(device_valid::device_types);
    t.page->on_read_skipped();
    EXPECT_EQ(s.scenes[2].level, 229);
    EXPECT_EQ(s.scenes[2].colour_temperature, 300) << "the scene colours stay";
    EXPECT_EQ(s.power_on_tc, 280);
    EXPECT_TRUE(s.validity.test(S::tc_limits_bit));
    EXPECT_EQ(s.tc_coolest, 1);
    EXPECT_EQ(s.tc_physical_coolest, 1);
    EXPECT_EQ(s.tc_warmest, 0xFFFF);
    EXPECT_EQ(s.tc_physical_warmest, 0xFFFF);
    std::vector<uint8_t> types;
    t.device->get_device_type_list(types);
    EXPECT_EQ(types, std::vector<uint8_t>{8});

    t.page->refresh_page();
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_EQ(count_of(t.own_frames(), word(own, 242)), 0u) << "placeholder limits are not written";
}

// A query with three attempts that the gear leaves unanswered ends the
// read at that step; what was read before it still makes a read (any of
// the groups, scenes, levels, fades or Tc limits), the steps after it are
// not asked. A scene level that answered is kept even when the colour the
// gear reports for it does not. The group mask is 0 until QUERY GROUPS
// answers. Each case follows a read that found everything.
TEST_F(TunableWhiteGearPage, TheReadEndsAtTheFirstQueryLeftUnanswered)
{
    constexpr uint8_t scene_2 = 0xB2, scene_3 = 0xB3, scene_4 = 0xB4, actual_level = 160, max_level = 161,
                      min_level = 162, fades = 165, groups_low = 192, groups_high = 193;
    constexpr int report_colour_type = 240;
    struct asked {
        uint8_t opcode;
        int dtr;  // -1: any
    };
    struct case_t {
        const char* name;
        // Whether the gear stays silent to this frame (the scene query
        // before it, -1 for none).
        std::function<bool(uint8_t opcode, int dtr, int scene)> silent;
        bool read;
        std::vector<size_t> read_bits, unread_bits;
        std::vector<asked> not_asked;
        std::optional<uint8_t> three_times;  // the silent query, asked with its three attempts
    };
    const case_t cases[] = {
        {"QUERY GROUPS", [](uint8_t op, int, int) { return op == groups_low || op == groups_high; }, true,
         {S::scenes_bit, S::max_bit, S::tc_limits_bit}, {S::groups_bit}, {}, {}},
        {"QUERY SCENE LEVEL 3", [](uint8_t op, int, int) { return op == scene_3; }, true, {S::groups_bit},
         {S::scenes_bit, S::max_bit, S::tc_limits_bit}, {{scene_4, -1}, {actual_level, -1}}, scene_3},
        {"the colour type of scene 2",
         [](uint8_t op, int dtr, int scene) {
             return op == query_colour_value && dtr == report_colour_type && scene == scene_2;
         },
         true, {S::groups_bit}, {S::scenes_bit, S::max_bit}, {{scene_3, -1}, {actual_level, -1}}, std::nullopt},
        {"QUERY MAX LEVEL", [](uint8_t op, int, int) { return op == max_level; }, true,
         {S::groups_bit, S::scenes_bit, S::actual_tc_bit}, {S::max_bit, S::min_bit, S::tc_limits_bit},
         {{min_level, -1}, {fades, -1}, {query_colour_value, 128}}, max_level},
        {"everything but the Tc limits",
         [](uint8_t op, int dtr, int) { return !(op == query_colour_value && dtr >= 128 && dtr <= 131) && op != 152; },
         false, {}, {}, {{query_colour_value, 128}, {query_colour_value, 131}}, std::nullopt},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
            d.scenes[2] = 200;
            d.scene_colour_temperature[2] = 250;
        });
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        ASSERT_EQ(t.held().groups, 0x0009);
        t.held().scenes[2].level = 0;
        int scene = -1;
        t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
            if ((w >> 8) != own) return std::nullopt;
            const uint8_t op = w & 0xFF;
            if (op >= 176 && op <= 191)
                scene = op;
            else if (op != query_colour_value && op != 152)
                scene = -1;
            if (c.silent(op, dtr, scene)) return -2;
            return std::nullopt;
        };
        t.bus->clear();
        t.read();
        EXPECT_EQ(t.page->operation_result != 0, c.read) << text_of(t.page->status_text);
        for (size_t bit : c.read_bits) EXPECT_TRUE(t.held().validity.test(bit)) << "bit " << bit;
        for (size_t bit : c.unread_bits) EXPECT_FALSE(t.held().validity.test(bit)) << "bit " << bit;
        const std::vector<frame> sent = t.bus->log();
        for (const asked& a : c.not_asked)
            EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [&](const frame& f) {
                return f.word == word(own, a.opcode) && (a.dtr < 0 || f.dtr == a.dtr);
            })) << "asked " << int(a.opcode) << " / " << a.dtr;
        if (c.three_times) EXPECT_EQ(count_of(sent, word(own, *c.three_times)), 3u);
        if (c.read && !t.held().validity.test(S::groups_bit)) EXPECT_EQ(t.held().groups, 0) << "no mask of the earlier read";
        if (c.read && t.held().validity.test(S::groups_bit)) EXPECT_EQ(t.held().scenes[2].level, 200) << "scene 2's level";
    }
}

// A Tc limit chosen on its slider reaches the gear as the nearest mirek
// value: below 1000 K the positions are whole tens of kelvin (150 K is
// 6666.67 mirek, stored as 6667; 600 K as 1667), above they are mirek
// values and go out as such. Read back, each limit returns to the position
// it was written from, and a second write leaves the gear as it is.
TEST_F(TunableWhiteGearPage, ATcLimitReachesTheGearAsTheNearestMirek)
{
    const struct {
        int position;
        uint16_t mirek;
    } rows[] = {{5, 6667}, {50, 1667}, {0, 10000}, {129, 961}, {690, 400}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.position);
        cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
            d.tc_coolest = 153;
            d.tc_physical_coolest = 150;
            d.tc_warmest = 370;
            d.tc_physical_warmest = 400;
        });
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        QSlider* warmest = t.page->limit_sliders[CDALICWWWProperties::physical_warmest];
        warmest->setValue(r.position);
        ASSERT_EQ(warmest->value(), r.position);
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_EQ(t.twin->tc_physical_warmest, r.mirek);
        EXPECT_EQ(t.twin->tc_warmest, 370) << "the limits not moved stay";
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_EQ(warmest->value(), r.position) << "read back at the position written from";
        t.write();
        EXPECT_EQ(t.twin->tc_physical_warmest, r.mirek) << "a second write changes nothing";
    }
}

// The DALI parameter tab: the limits box and its captions, the Tc of a
// switched-on level whose value is MASK, and typing in a scene's Tc or its
// level marks the page (leaving it then asks).
TEST_F(TunableWhiteGearPage, TheParameterTabShowsTheLimitsAndTheLevelTc)
{
    cwww_bench t(cwww_type, 8);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_EQ(t.page->limits_box->title(), "Tc Limits");
    QStringList captions;
    for (QLabel* label : t.page->limits_box->findChildren<QLabel*>()) captions << label->text();
    for (const char* caption : {"Physical Warmest:", "Physical Coolest:", "Tc Warmest:", "Tc Coolest:"})
        EXPECT_TRUE(captions.contains(caption)) << caption;
    // Each caption (1776..1779) and "K" (1256, 1257, 1261, 1262) with its
    // limit: physical coolest, physical warmest, coolest, warmest.
    const struct {
        int caption, unit;
        const char* text;
    } limit_labels[] = {{1776, 1256, "Physical Coolest:"}, {1777, 1257, "Physical Warmest:"},
                        {1778, 1261, "Tc Coolest:"},       {1779, 1262, "Tc Warmest:"}};
    for (const auto& l : limit_labels) {
        auto* caption = qobject_cast<QLabel*>(find_dlg_item(t.page.get(), l.caption));
        auto* unit = qobject_cast<QLabel*>(find_dlg_item(t.page.get(), l.unit));
        ASSERT_TRUE(caption && unit) << l.text;
        EXPECT_EQ(caption->text(), l.text);
        EXPECT_EQ(unit->text(), "K") << l.text;
    }

    ASSERT_FALSE(t.page->power_on_tc_box->isChecked()) << "the twin keeps no power-on Tc";
    t.page->power_on_tc_box->click();
    EXPECT_EQ(t.page->power_on_colour_edits[0]->text(), "15") << "1000000 / 0xFFFF in whole kelvin";

    cwww_bench u(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[2] = 229;
        d.scene_colour_temperature[2] = 370;
    });
    u.read();
    for (QLineEdit* edit : {u.page->scene_colour_edits[2][0], u.page->scene_edits[2]}) {
        u.read();
        ASSERT_FALSE(u.page->is_modified());
        edit->textEdited("3000");
        EXPECT_TRUE(u.page->is_modified()) << edit->objectName().toStdString();
    }
}

// The DALI parameter tab's rows: each scene's Tc (1222..1236, 1238) and its
// "K" (1240..1255) stand in the scene group 1017, in the row of the scene's
// box; the power-on Tc (box 1579, edit 1569) and the system-failure Tc (box
// 1586, edit 1570) in the parameter group 2056, in the rows of their levels.
// Each "K" is enabled with its edit.
TEST_F(TunableWhiteGearPage, EachTcStandsInTheRowOfItsLevel)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[8] = 229;
        d.scene_colour_temperature[8] = 370;
        d.power_on_colour_temperature = 250;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->resize(900, 1400);
    t.page->show();
    QCoreApplication::processEvents();
    QWidget* page = t.page.get();
    const auto item = [page](int id) { return find_dlg_item(page, id); };
    const auto middle = [page](QWidget* w) { return w->mapTo(page, QPoint(0, w->height() / 2)).y(); };
    const auto same_row = [&](QWidget* a, QWidget* b) {
        const int top = a->mapTo(page, QPoint(0, 0)).y();
        return middle(b) >= top && middle(b) < top + a->height();
    };
    QWidget* scenes = item(1017);
    ASSERT_TRUE(scenes);
    for (int n : {0, 7, 8, 15}) {
        SCOPED_TRACE(n);
        QWidget* box = item(1018 + 3 * n);
        QWidget* tc = item(n < 15 ? 1222 + n : 1238);
        auto* unit = qobject_cast<QLabel*>(item(1240 + n));
        ASSERT_TRUE(box && tc && unit);
        EXPECT_TRUE(scenes->isAncestorOf(tc));
        EXPECT_TRUE(scenes->isAncestorOf(unit));
        EXPECT_EQ(unit->text(), "K");
        EXPECT_TRUE(same_row(box, tc));
        EXPECT_TRUE(same_row(box, unit));
        EXPECT_GT(tc->mapTo(page, QPoint(0, 0)).x(), item(1019 + 3 * n)->mapTo(page, QPoint(0, 0)).x()) << "after the level";
        EXPECT_EQ(unit->isEnabled(), n == 8) << "the K follows its scene";
    }
    QWidget* parameters = item(2056);
    ASSERT_TRUE(parameters);
    const struct {
        int box, edit;
        QWidget* level;
        bool on;
    } level_tcs[] = {{1579, 1569, t.page->rows[CDALICWWWProperties::power_on_row].slider, true},
                     {1586, 1570, t.page->rows[CDALICWWWProperties::system_failure_row].slider, false}};
    for (const auto& l : level_tcs) {
        SCOPED_TRACE(l.box);
        QWidget* box = item(l.box);
        QWidget* edit = item(l.edit);
        ASSERT_TRUE(box && edit);
        EXPECT_TRUE(parameters->isAncestorOf(box));
        EXPECT_TRUE(parameters->isAncestorOf(edit));
        EXPECT_TRUE(same_row(l.level, box));
        EXPECT_TRUE(same_row(l.level, edit));
        EXPECT_EQ(edit->isEnabled(), l.on);
    }
    for (QGroupBox* group : page->findChildren<QGroupBox*>())
        if (group->isVisible()) EXPECT_FALSE(group->title().contains("Pegelfarbe")) << "no group of its own for the colours";
}

// A read that fails disables the scene rows and leaves them as they were:
// scene 2 stays ticked with its level and its Tc, greyed.
TEST_F(TunableWhiteGearPage, AFailedReadDisablesTheScenesAsTheyStand)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[2] = 229;
        d.scene_colour_temperature[2] = 370;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const QString level = t.page->scene_edits[2]->text(), tc = t.page->scene_colour_edits[2][0]->text();
    ASSERT_EQ(tc, "2702");
    t.twin->short_address = 9;  // no gear answers at the page's address now
    t.read();
    ASSERT_EQ(t.page->operation_result, 0);
    EXPECT_TRUE(t.page->scene_boxes[2]->isChecked());
    EXPECT_EQ(t.page->scene_edits[2]->text(), level);
    EXPECT_EQ(t.page->scene_colour_edits[2][0]->text(), tc);
    for (QWidget* w : {static_cast<QWidget*>(t.page->scene_boxes[2]), static_cast<QWidget*>(t.page->scene_edits[2]),
                       static_cast<QWidget*>(t.page->scene_colour_edits[2][0]),
                       static_cast<QWidget*>(t.page->power_on_tc_box)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

// A colour temperature of mirek 0 shows as 0 K (1 000 000 / mirek, 0 giving
// 0) and a Write takes it back as mirek 0, in a scene as in the power-on Tc.
TEST_F(TunableWhiteGearPage, MirekZeroShowsAsZeroKelvinAndIsTakenBack)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[6] = 229;
        d.scene_colour_temperature[6] = 0;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_EQ(t.page->scene_colour_edits[6][0]->text(), "0");
    t.page->power_on_tc_box->click();
    t.page->power_on_colour_edits[0]->setText("0");
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_FALSE(t.bus->log().empty());
    EXPECT_EQ(t.twin->scene_colour_temperature[6], 0);
    EXPECT_EQ(t.twin->power_on_colour_temperature, 0);
}

// Without an actual colour temperature (the gear answers 0 mirek) the entry
// shows 0 K, 1 000 000 / 0 taken as 0, in place of what it held before the
// read; 1.5 s later that entry is brought to the slider's lower end, here
// 10^6 / 400 mirek (physical warmest) = 2500 K.
TEST_F(TunableWhiteGearPage, WithoutAnActualTcTheEntryShowsZeroThenTheRangesEnd)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.colour_temperature = 0;
        d.tc_physical_coolest = 200;
        d.tc_physical_warmest = 400;
    });
    t.page->tc_edit->setText("7000");
    t.read();
    t.page->show();
    EXPECT_EQ(t.page->actual_tc->text(), "-");
    EXPECT_EQ(t.page->tc_slider->minimum(), 2500);
    EXPECT_EQ(t.page->tc_slider->maximum(), 5000);
    EXPECT_EQ(t.page->tc_edit->text(), "0");
    EXPECT_TRUE(t.page->tc_entry_timer->isActive());
    t.page->take_tc_entry();
    EXPECT_EQ(t.page->tc_edit->text(), "2500");
}

// The fade rate row runs from 0, which shows "not app" and is written as
// fade rate 1 (STORE THE DTR AS FADE RATE, 47, DTR0 1: IEC 62386-102 knows
// no fade rate 0).
TEST_F(TunableWhiteGearPage, FadeRateZeroShowsNotApplicableAndIsWrittenAsOne)
{
    cwww_bench t(cwww_type, 8);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    auto& row = t.page->rows[CDALICWWWProperties::fade_rate_row];
    EXPECT_EQ(row.slider->minimum(), 0);
    EXPECT_EQ(row.slider->maximum(), 15);
    row.slider->setValue(0);
    EXPECT_EQ(row.edit->text(), "not app");
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const std::vector<frame> sent = t.own_frames();
    const size_t store = index_of(sent, word(own, 47));
    ASSERT_LT(store, sent.size());
    EXPECT_EQ(sent[store].dtr, 1);
    EXPECT_EQ(t.twin->fade & 0x0F, 1);
}

// The level to send is chosen in whole percent: the slider runs 0..100 and
// starts at the gear's actual level (arc 170 is 10.1 %, shown as 10); an
// entry moves the slider, one above 100 becomes 100, a negative one is left
// alone; "Übernehmen" sends the arc power level of the percentage
// (IEC 62386-102 curve: 1 % is 85, 50 % is 229, 100 % is 254).
TEST_F(TunableWhiteGearPage, TheLevelToSendIsChosenInWholePercent)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) { d.actual_level = 170; });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->show();
    EXPECT_EQ(t.page->set_level_slider->minimum(), 0);
    EXPECT_EQ(t.page->set_level_slider->maximum(), 100);
    EXPECT_EQ(t.page->set_level_slider->value(), 10);
    EXPECT_EQ(t.page->set_level_edit->text(), "10");

    struct entry {
        const char* typed;
        int position;
        const char* shown;
    };
    for (const entry& e : {entry{"75", 75, "75"}, entry{"150", 100, "100"}, entry{"-5", 100, "-5"}, entry{"0", 0, "0"}}) {
        t.page->set_level_edit->setText(e.typed);
        emit t.page->set_level_edit->textEdited(e.typed);
        EXPECT_EQ(t.page->set_level_slider->value(), e.position) << e.typed;
        EXPECT_EQ(t.page->set_level_edit->text(), e.shown) << e.typed;
    }
    t.page->set_level_slider->setValue(30);
    EXPECT_EQ(t.page->set_level_edit->text(), "30");

    for (const auto& [typed, arc] : {std::pair{"1", 85}, {"50", 229}, {"100", 254}, {"0", 0}}) {
        t.page->set_level_edit->setText(typed);
        t.bus->clear();
        t.page->set_level->click();
        settle();
        EXPECT_EQ(t.twin->actual_level, arc) << typed;
    }

    // A text that is no whole number is refused: no DIRECT ARC POWER
    // (address byte 0x0A, short address 5) goes out, the lamp stays.
    t.page->set_level_edit->setText("50");
    t.page->set_level->click();
    settle();
    for (const char* typed : {"abc", "", "50.5"}) {
        t.page->set_level_edit->setText(typed);
        t.bus->clear();
        t.page->set_level->click();
        settle();
        const std::vector<frame> sent = t.bus->log();
        EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [](const frame& f) { return (f.word >> 8) == 0x0A; }))
            << typed;
        EXPECT_EQ(t.twin->actual_level, 229) << typed;
    }
}

}  // namespace

// The "DALI Parameters" tab is dialog 347 in Tahoma 8 on the wizard tab's
// themed background.
TEST_F(TunableWhiteGearPage, TheParameterTabTakesItsTemplateAndThemedBackground)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW&) {});
    ASSERT_TRUE(t.page->dali_parameters_tab);
    ASSERT_TRUE(t.page->extensions_tab);
    const std::pair<QWidget*, int> tabs[] = {{t.page->dali_parameters_tab, 347}, {t.page->extensions_tab, 349}};
    for (const auto& [tab, id] : tabs) {
        EXPECT_EQ(get_dialog_template_id(tab), id);
        EXPECT_EQ(QFontInfo(tab->font()).pointSize(), 8) << id;
        EXPECT_EQ(get_theme_dialog_texture(tab), 10u) << id;
    }
    // The Tc limit sliders: physical coolest, physical warmest, coolest, warmest.
    for (int id : {2076, 2077, 2078, 2079}) {
        QWidget* slider = find_dlg_item(t.page.get(), id);
        ASSERT_TRUE(slider) << id;
        EXPECT_TRUE(slider->inherits("CEnhancedSliderCtrl")) << id;
    }
}

// The calibration status is polled once a second while the extension tab
// is shown; a tick that finds the tab hidden (the "DALI Parameters" tab
// selected) stops the poll and reads nothing from the gear.
TEST_F(TunableWhiteGearPage, TheCalibrationPollStopsWhenItsTabIsHidden)
{
    cwww_bench t(339, 8, [](SimDALICWWW& d) {
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank3[2] = 0xFF;
        bank4[0] = 12;
        bank4[2] = 0xFF;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    DALICWWW_QXExtPanel& panel = *t.page->extensions_tab;
    t.page->show();
    t.page->tabs->setCurrentWidget(&panel);
    panel.calibration_poll->setChecked(true);
    ASSERT_TRUE(panel.calibration_timer->isActive());
    EXPECT_EQ(panel.calibration_timer->interval(), 1000);

    const auto tick = [&] {
        t.bus->clear();
        panel.poll_calibration();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        return t.bus->log().size();
    };
    EXPECT_GT(tick(), 0u) << "the tab is shown: the status is read";
    EXPECT_TRUE(panel.calibration_timer->isActive());

    t.page->tabs->setCurrentWidget(t.page->dali_parameters_tab);
    ASSERT_TRUE(t.page->isVisible());
    EXPECT_EQ(tick(), 0u) << "the tab is hidden: nothing is read";
    EXPECT_FALSE(panel.calibration_timer->isActive());
    t.page->hide();
}

namespace {

// The self-calibrating gear with its calibration at step 2 (bank 3 cell 11)
// and running (cell 14).
cwww_bench calibrating_gear()
{
    return cwww_bench(339, 8, [](SimDALICWWW& d) {
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank3[2] = 0xFF;
        bank3[11] = 2;
        bank3[14] = 1;
        bank4[0] = 12;
        bank4[2] = 0xFF;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
}

}  // namespace

// The calibration button: whether or not the gear took the command, its
// status is read after it and shown; a command that did not go out is
// said so, beside the status or, when the status did not answer, alone.
TEST_F(TunableWhiteGearPage, TheCalibrationStatusIsReadAfterTheCommandEvenWhenTheCommandFailed)
{
    struct row {
        bool status_answers;
        const char* status;
        const char* button;
    };
    for (const row r : {row{true, "Ch1: Step 3 - The calibration command did not reach the gear.", "Stop Calibration"},
                        row{false, "The calibration command did not reach the gear.", "Stop Calibration"}}) {
        cwww_bench t = calibrating_gear();
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        DALICWWW_QXExtPanel& panel = *t.page->extensions_tab;
        ASSERT_EQ(panel.calibration_status->text().toStdString(), "Ch1: Step 2");
        t.twin->bank_at(3).bytes[11] = 3;  // the run went on meanwhile
        // INITIALISE to short address 5 meets a bus error; the status read
        // (DTR1 := 3) answers or not.
        const bool answers = r.status_answers;
        t.bus->intercept = [answers](uint16_t w) -> std::optional<int> {
            if (w == 0xA50B) return -5;
            if (!answers && w == 0x0BC5) return -2;  // READ MEMORY LOCATION
            return std::nullopt;
        };
        t.bus->clear();
        panel.calibration_button->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        EXPECT_GT(count_of(t.bus->log(), 0xC303), 0u) << "the status was read";
        EXPECT_EQ(panel.calibration_status->text().toStdString(), r.status);
        EXPECT_EQ(panel.calibration_button->text().toStdString(), r.button);
    }
}
