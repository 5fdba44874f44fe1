// The shared DALI-1 gear page, offscreen, against the simulated colour
// gear (RGBW and tunable white) and a plain ballast answering as switching
// gear: Read fills the rows and colours, an edit marks the page, Write
// sends every value the gear holds as read in the gear's order and nothing
// more, a failed, a partial and an aborted read show as such, a failed
// write leaves the device to be read again, and the switching gear's poll
// keeps its DTR pair under one hold of the bus.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <map>

#include "configurator/bus/bus_interface.h"
#include "configurator/document/presdan_document.h"
#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/pages/colour_gear/dt7/dt7_page.h"
#include "configurator/pages/colour_gear/rgb_page.h"
#include "configurator/pages/colour_gear/rgbw_page.h"
#include "configurator/pages/colour_gear/xy/xy_page.h"
#include "configurator/pages/colour_gear/tunable_white/cwww_page.h"
#include "configurator/pages/colour_gear/zero_ten_led_page.h"
#include "configurator/products/features.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/pages/colour_gear/tests/dt7_test_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/tests/property_view_bench.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/tests/test_png.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/pages/device_types/xy_device_settings.h"
#include "configurator/tree/tree_item_kinds.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/firmware/firmware_download_model.h"

namespace {

using rgbw_page = dali1_gear_page<rgbw_traits>;
using cwww_page = CDALICWWWProperties;
using rgbw_bench = gear_page_bench<rgbw_page, SimDALIRGB>;
using cwww_bench = gear_page_bench<cwww_page, SimDALICWWW>;
using dt7_bench = gear_page_bench<DALI_DT7MainPage, SimDALIBallast>;
using dt7_ext_bench = gear_page_bench<dt7_test_page, SimDALIBallast>;
using frame = logging_bus::frame;

constexpr int rgbw_type = 250, cwww_type = 242, dt7_type = 291;

rgbw_bench make_rgbw()
{
    return rgbw_bench(rgbw_type, 8, [](SimDALIRGB& d) {
        d.scenes[0] = 254;
        d.scene_colour[0] = {10, 20, 30, 40, 255, 255, 0, 0};
        d.scenes[3] = 170;
        d.scene_colour[3] = {254, 0, 0, 100, 255, 255, 0, 0};
        d.power_on_colour = {1, 2, 3, 4, 255, 255, 0, 0};
        d.system_failure_colour.fill(255);
    });
}

// A plain ballast as switching gear with the maker's banks: the capability
// word in bank 3 cells 7 and 8, the option word in bank 4 cells 3 and 4
// (no bank 4 for none).
void switching_gear_banks(SimDALIBallast& d, uint16_t capabilities, std::optional<uint16_t> options)
{
    d.device_type_answer = 7;
    std::vector<uint8_t> bank3(9, 0);
    bank3[0] = 8;
    bank3[2] = 0xFF;
    bank3[7] = static_cast<uint8_t>(capabilities);
    bank3[8] = static_cast<uint8_t>(capabilities >> 8);
    d.bank_at(3).bytes = bank3;
    if (!options) return;
    std::vector<uint8_t> bank4(5, 0);
    bank4[0] = 4;
    bank4[2] = 0xFF;
    bank4[3] = static_cast<uint8_t>(*options);
    bank4[4] = static_cast<uint8_t>(*options >> 8);
    d.bank_at(4).bytes = bank4;
}

class GearPage : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

TEST_F(GearPage, TheTreeOpensTheFamilysPageKind)
{
    const std::pair<int, int> kinds[] = {{rgbw_type, 18}, {243, 17}, {cwww_type, 16}, {273, 20}, {dt7_type, 22}};
    rgbw_bench t = make_rgbw();
    for (const auto& [type, kind] : kinds) {
        SCOPED_TRACE(type);
        t.device->type = type;
        t.device->settings = create_device_settings_shared(t.device);
        ASSERT_TRUE(t.device->settings);
        const tree_item_record record = device_item(*t.network, *t.device);
        EXPECT_EQ(CDtSubFormCollection::page_kind_for(record), kind);
    }
}

TEST_F(GearPage, AReadOfRgbwGearFillsLevelsAndColours)
{
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_TRUE(t.page->group_boxes[0]->isChecked());
    EXPECT_TRUE(t.page->group_boxes[3]->isChecked());
    EXPECT_FALSE(t.page->group_boxes[1]->isChecked());
    EXPECT_EQ(t.page->scene_edits[0]->text(), "100");
    EXPECT_EQ(t.page->scene_edits[1]->text(), "MASK");
    EXPECT_EQ(t.page->scene_colour_edits[0][3]->text(), "40");
    EXPECT_EQ(t.page->scene_colour_edits[3][0]->text(), "254");
    EXPECT_EQ(t.page->scene_colour_edits[1][0]->text(), "MASK");
    EXPECT_EQ(t.page->power_on_colour_edits[2]->text(), "3");
    EXPECT_EQ(t.page->system_failure_colour_edits[0]->text(), "MASK");
    EXPECT_EQ(t.page->rows[rgbw_page::max_row].slider->value(), 240);
    EXPECT_EQ(t.page->rows[rgbw_page::fade_rate_row].slider->value(), 7);
    const DALIRGBW_DeviceSettings& s = t.held();
    EXPECT_EQ(s.scenes[3].colour, (std::array<uint8_t, 4>{254, 0, 0, 100}));
    EXPECT_TRUE(s.validity.test(DALIRGBW_DeviceSettings::colour_type_bit));
    EXPECT_EQ(s.colour_type, 0x80);
    EXPECT_TRUE(t.page->page_copy.fields_equal(s));
    EXPECT_FALSE(t.page->is_modified());
}

TEST_F(GearPage, EveryEditMarksThePageModified)
{
    const std::vector<std::pair<const char*, std::function<void(rgbw_page&)>>> edits = {
        {"level slider", [](rgbw_page& p) { p.rows[rgbw_page::max_row].slider->setValue(230); }},
        {"scene box", [](rgbw_page& p) { p.scene_boxes[1]->click(); }},
        {"scene colour", [](rgbw_page& p) { p.scene_colour_edits[0][1]->textEdited("7"); }},
        {"power-on colour", [](rgbw_page& p) { p.power_on_colour_edits[0]->textEdited("9"); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        rgbw_bench t = make_rgbw();
        t.read();
        ASSERT_FALSE(t.page->is_modified());
        edit(*t.page);
        EXPECT_TRUE(t.page->is_modified());
    }
}

TEST_F(GearPage, AnRgbwWriteSendsEveryReadValueInTheGearsOrder)
{
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->scene_colour_edits[0][1]->setText("77");
    t.page->scene_boxes[3]->click();  // out of the scene: MASK level and colour
    t.page->rows[rgbw_page::max_row].slider->setValue(230);
    t.page->power_on_colour_edits[3]->setText("MASK");
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());

    // The gear holds what was written.
    EXPECT_EQ(t.twin->scenes[0], 254);
    EXPECT_EQ(t.twin->scene_colour[0][1], 77);
    EXPECT_EQ(t.twin->scene_colour[0][3], 40);
    EXPECT_EQ(t.twin->scenes[3], 255);
    EXPECT_EQ(t.twin->scene_colour[3][0], 255);
    EXPECT_EQ(t.twin->max_level, 230);
    EXPECT_EQ(t.twin->power_on_colour[3], 255);
    EXPECT_EQ(t.twin->power_on_colour[0], 1);

    // Scene 0: DTR0 red, DTR1 green, DTR2 blue, SET TEMPORARY RGB DIMLEVEL;
    // DTR0 white, DTR1 and DTR2 MASK, SET TEMPORARY WAF DIMLEVEL; then the
    // STORE with the level.
    const std::vector<frame> with_dtr0 = t.own_and_dtr0_frames();
    ASSERT_GE(with_dtr0.size(), 9u);
    const std::vector<frame> scene0_with_dtr0(with_dtr0.begin(), with_dtr0.begin() + 9);
    EXPECT_EQ(scene0_with_dtr0,
              (std::vector<frame>{{0xA300 | 10, -1, -1}, {0xC300 | 77, -1, -1}, {0xC500 | 30, -1, -1},
                                  {word(own, 235), -1, 8}, {0xA300 | 40, -1, -1}, {0xC3FF, -1, -1}, {0xC5FF, -1, -1},
                                  {word(own, 236), -1, 8}, {word(own, 64), 254, -1}}));
    const std::vector<frame> sent = t.own_frames();
    // The masked scenes are removed, nothing else of them sent.
    const auto count = [&](uint16_t w) {
        return std::count_if(sent.begin(), sent.end(), [w](const frame& f) { return f.word == w; });
    };
    for (uint8_t n = 0; n < 16; ++n) {
        const bool stored = n == 0;
        EXPECT_EQ(count(word(own, static_cast<uint8_t>(64 + n))), stored ? 1 : 0) << n;
        EXPECT_EQ(count(word(own, static_cast<uint8_t>(80 + n))), stored ? 0 : 1) << n;
    }
    // The parameters after the scenes, each with its DTR0, in this order.
    std::vector<frame> stores;
    for (const frame& f : sent)
        if ((f.word >> 8) == own && (f.word & 0xFF) >= 42 && (f.word & 0xFF) <= 47) stores.push_back(f);
    EXPECT_EQ(stores, (std::vector<frame>{{word(own, 42), 230, -1}, {word(own, 43), 20, -1}, {word(own, 45), 200, -1},
                                          {word(own, 44), 100, -1}, {word(own, 46), 3, -1}, {word(own, 47), 7, -1}}));
    // No query: a write sends only what it stores.
    for (const frame& f : sent) {
        const int op = f.word & 0xFF;
        if ((f.word >> 8) != own) continue;
        EXPECT_FALSE(op >= 144 && op != 235 && op != 236) << std::hex << f.word;
    }
    EXPECT_EQ(t.held().max_level, 230);
    EXPECT_FALSE(t.page->is_modified());
}

// A scene channel entry above 254 is the largest channel level, 254 (255
// is MASK only as the text "MASK"); an entry that is no number stops the
// write before any frame.
TEST_F(GearPage, AnEntryThatIsNoColourStopsTheWriteBeforeAnyFrame)
{
    rgbw_bench t = make_rgbw();
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->scene_colour_edits[0][0]->setText("255");
    t.page->scene_colour_edits[0][1]->setText("300");
    t.page->scene_colour_edits[0][2]->setText("99999999999999999999");
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.twin->scene_colour[0][0], 254);
    EXPECT_EQ(t.twin->scene_colour[0][1], 254);
    EXPECT_EQ(t.twin->scene_colour[0][2], 254);
    EXPECT_EQ(t.twin->scene_colour[0][3], 40);
    for (const char* typo : {"12x", "-1", "1.5"}) {
        t.page->scene_colour_edits[0][0]->setText(typo);
        t.bus->clear();
        t.write();
        EXPECT_TRUE(t.bus->log().empty()) << typo;
    }
}

TEST_F(GearPage, FailedPartialAndAbortedReadsShowAsSuch)
{
    {
        SCOPED_TRACE("no answer at all");
        rgbw_bench t = make_rgbw();
        t.twin->short_address = 9;
        t.read();
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_FALSE(t.page->group_boxes[0]->isEnabled());
        EXPECT_FALSE(t.page->scene_boxes[0]->isEnabled());
    }
    {
        // MAX must answer: its silence fails the read.
        SCOPED_TRACE("MAX level unanswered");
        rgbw_bench t = make_rgbw();
        t.bus->intercept = [](uint16_t w) -> std::optional<int> {
            if (w == word(own, 161)) return -2;
            return std::nullopt;
        };
        t.read();
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_FALSE(t.page->rows[rgbw_page::max_row].slider->isEnabled());
        EXPECT_FALSE(t.page->rows[rgbw_page::min_row].slider->isEnabled());
    }
    {
        // A scene that does not answer ends only the scenes.
        SCOPED_TRACE("scene 0 unanswered");
        rgbw_bench t = make_rgbw();
        t.bus->intercept = [](uint16_t w) -> std::optional<int> {
            if (w == word(own, 176)) return -2;
            return std::nullopt;
        };
        t.read();
        EXPECT_NE(t.page->operation_result, 0);
        EXPECT_FALSE(t.held().validity.test(DALIRGBW_DeviceSettings::scenes_bit));
        EXPECT_TRUE(t.held().validity.test(DALIRGBW_DeviceSettings::max_bit));
        EXPECT_TRUE(t.page->rows[rgbw_page::max_row].slider->isEnabled());
    }
    {
        SCOPED_TRACE("aborted after a good read");
        rgbw_bench t = make_rgbw();
        t.read();
        ASSERT_TRUE(t.held().validity.test(DALIRGBW_DeviceSettings::fade_rate_bit));
        t.twin->max_level = 99;
        size_t frames = 0;
        t.bus->intercept = [&](uint16_t) -> std::optional<int> {
            if (++frames == 40) t.bus->abort_flag = true;
            return std::nullopt;
        };
        t.read();
        t.bus->abort_flag = false;
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_EQ(t.page->status_text, L"Der Vorgang wurde abgebrochen.");
        // Nothing of the broken read is shown: the controls are off and the
        // device keeps what the last whole read found.
        EXPECT_FALSE(t.page->scene_boxes[0]->isEnabled());
        EXPECT_FALSE(t.page->rows[rgbw_page::max_row].slider->isEnabled());
        EXPECT_EQ(t.held().max_level, 240);
    }
}

TEST_F(GearPage, AFailedWriteLeavesTheDeviceToBeReadAgain)
{
    rgbw_bench t = make_rgbw();
    t.read();
    t.page->rows[rgbw_page::max_row].slider->setValue(230);
    t.bus->intercept = [](uint16_t w) -> std::optional<int> {
        if (w == word(own, 42)) return -5;  // STORE THE DTR AS MAX LEVEL: bus error
        return std::nullopt;
    };
    t.write();
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_NE(t.page->status_text.find(L"MAX level"), std::wstring::npos);
    EXPECT_EQ(t.held().max_level, 240) << "the device's settings keep what the gear was read with";
    EXPECT_TRUE(t.held().is_read_required());
}

// The DALI-1 gear pages of RGBWAF mode, RGB and RGBW, each on its own gear,
// through one body that gets the bench and the page's colour button.
template <class Body>
void on_rgb_and_rgbw_pages(Body&& body)
{
    {
        SCOPED_TRACE("RGB");
        gear_page_bench<CDALIRGBProperties, SimDALIRGB> t(243, 8);
        body(t, t.page->send_colour);
    }
    {
        SCOPED_TRACE("RGBW");
        gear_page_bench<CDALIRGBWProperties, SimDALIRGB> t(rgbw_type, 8);
        body(t, t.page->set_colour);
    }
}

// QUERY GROUPS 0-7 and 8-15 (192, 193) left unanswered on a second read:
// the read still counts by its levels, and the settings, saved with the
// network and exported, hold no group mask of the earlier read.
TEST_F(GearPage, RgbwafGearSilentToItsGroupsHoldsNoGroupMask)
{
    on_rgb_and_rgbw_pages([](auto& t, QPushButton*) {
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << gear_bench_helpers::text_of(t.page->status_text);
        ASSERT_EQ(t.held().groups, 0x0009);
        t.bus->intercept = [](uint16_t w) -> std::optional<int> {
            if (w == word(own, 192) || w == word(own, 193)) return -2;
            return std::nullopt;
        };
        t.read();
        EXPECT_NE(t.page->operation_result, 0) << gear_bench_helpers::text_of(t.page->status_text);
        EXPECT_FALSE(t.held().validity.test(1)) << "groups bit";
        EXPECT_EQ(t.held().groups, 0);
    });
}

// A level or colour just sent is followed for a second plus the fade time
// the gear holds: with fade time 0 read (no fade) and 15 entered, the
// write breaking off at STORE THE DTR AS MAX LEVEL (42), the gear still
// fades in no time and the watches run a second.
TEST_F(GearPage, RgbwafWatchesFollowTheFadeTimeTheGearWasReadWith)
{
    using std::chrono::milliseconds;
    on_rgb_and_rgbw_pages([](auto& t, QPushButton* send_colour) {
        t.twin->fade = 0x07;  // fade time 0, fade rate 7
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << gear_bench_helpers::text_of(t.page->status_text);
        t.page->show();
        t.page->rows[gear_levels_page::fade_time_row].slider->setValue(15);
        t.bus->intercept = [](uint16_t w) -> std::optional<int> {
            if (w == word(own, 42)) return -5;
            return std::nullopt;
        };
        t.write();
        ASSERT_EQ(t.page->operation_result, 0);
        t.bus->intercept = nullptr;
        t.page->set_level->click();
        gear_bench_helpers::settle();
        ASSERT_TRUE(t.page->poll_deadline());
        EXPECT_LE(*t.page->poll_deadline() - std::chrono::steady_clock::now(), milliseconds(1000));
        send_colour->click();
        gear_bench_helpers::settle();
        EXPECT_LE(t.page->colour_deadline - std::chrono::steady_clock::now(), milliseconds(1000));
        EXPECT_GT(t.page->colour_deadline - std::chrono::steady_clock::now(), milliseconds(500));
        t.page->hide();
    });
}

TEST_F(GearPage, TunableWhiteShowsKelvinAndStoresMirek)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[2] = 229;
        d.scene_colour_temperature[2] = 370;  // 2703 K
        d.power_on_colour_temperature = 250;  // 4000 K
        d.tc_coolest = 153;
        d.tc_physical_coolest = 150;
        d.tc_warmest = 370;
        d.tc_physical_warmest = 400;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.page->scene_edits[2]->text(), "51") << "scenes in whole percent";
    EXPECT_EQ(t.page->scene_colour_edits[2][0]->text(), "2702") << "1000000 / 370 in whole kelvin";
    EXPECT_EQ(t.page->scene_colour_edits[0][0]->text(), "MASK") << "a scene the gear is not in: Tc MASK";
    EXPECT_EQ(t.page->power_on_colour_edits[0]->text(), "4000");
    EXPECT_EQ(t.held().tc_physical_warmest, 400);
    EXPECT_TRUE(t.held().validity.test(DALICWWW_DeviceSettings::tc_limits_bit));
    EXPECT_TRUE(t.page->limits_box->isEnabled());
    EXPECT_EQ(t.page->limit_edits[CDALICWWWProperties::physical_warmest]->text(), "2500");
    EXPECT_EQ(t.page->limit_sliders[CDALICWWWProperties::coolest]->value(), 1090 - 153);
    // The sliders keep their order: the warmest cannot pass the coolest.
    t.page->limit_sliders[CDALICWWWProperties::warmest]->setValue(1040);
    EXPECT_LT(t.page->limit_sliders[CDALICWWWProperties::warmest]->value(),
              t.page->limit_sliders[CDALICWWWProperties::coolest]->value());
    EXPECT_TRUE(t.page->is_modified());
    t.page->limit_sliders[CDALICWWWProperties::warmest]->setValue(tc_scale::kelvin_to_slider(2703));

    t.page->scene_colour_edits[2][0]->setText("2000");
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.twin->scene_colour_temperature[2], 500);
    EXPECT_EQ(t.twin->scenes[2], 229);
    // The Tc limits after the parameters: DTR2 the index, DTR1 the high
    // byte, STORE COLOUR TEMPERATURE LIMIT with the low byte.
    std::vector<frame> limits;
    for (const frame& f : t.own_frames())
        if (f.word == word(own, 242)) limits.push_back(f);
    ASSERT_EQ(limits.size(), 4u);
    const std::vector<uint16_t> twice = t.bus->sent_twice();
    EXPECT_EQ(std::count(twice.begin(), twice.end(), word(own, 242)), 4) << "each limit sent twice";
    EXPECT_EQ(limits[0].dtr, 153);
    EXPECT_EQ(limits[0].dt, 8);
    EXPECT_EQ(t.twin->tc_physical_warmest, 400);

    // A colour temperature below 16 K does not fit 16 bits: refused.
    t.page->scene_colour_edits[2][0]->setText("15");
    t.bus->clear();
    t.write();
    EXPECT_TRUE(t.bus->log().empty());
}

// A click on any scene's box shows "MASK" in the level and Tc of every scene
// left unchecked and enables a row's entries exactly when it is checked.
TEST_F(GearPage, TunableWhiteSceneBoxesMaskEveryUncheckedRow)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scenes[2] = 229;
        d.scene_colour_temperature[2] = 370;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    ASSERT_EQ(t.page->scene_colour_edits[0][0]->text(), "MASK");
    t.page->scene_boxes[5]->click();
    ASSERT_TRUE(t.page->scene_boxes[5]->isChecked());
    for (size_t n = 0; n < 16; ++n) {
        const bool checked = n == 2 || n == 5;
        EXPECT_EQ(t.page->scene_colour_edits[n][0]->isEnabled(), checked) << "scene " << n;
        if (!checked) {
            EXPECT_EQ(t.page->scene_edits[n]->text(), "MASK") << "scene " << n;
            EXPECT_EQ(t.page->scene_colour_edits[n][0]->text(), "MASK") << "scene " << n;
        }
    }
    EXPECT_EQ(t.page->scene_colour_edits[2][0]->text(), "2702") << "a checked scene keeps its Tc";
    t.page->scene_boxes[2]->click();
    EXPECT_EQ(t.page->scene_colour_edits[2][0]->text(), "MASK");
    EXPECT_FALSE(t.page->scene_colour_edits[2][0]->isEnabled());
}

// The "DALI Parameters" controls answer their dialog item ids.
TEST_F(GearPage, TunableWhiteParameterControlsAnswerTheirIds)
{
    CDALICWWWProperties page;
    using P = CDALICWWWProperties;
    const std::pair<int, QWidget*> ids[] = {
        {2070, page.rows[P::min_row].slider},         {2071, page.rows[P::max_row].slider},
        {2072, page.rows[P::power_on_row].slider},    {2073, page.rows[P::system_failure_row].slider},
        {2074, page.rows[P::fade_time_row].slider},   {2075, page.rows[P::fade_rate_row].slider},
        {1212, page.rows[P::min_row].edit},           {1069, page.rows[P::max_row].edit},
        {1075, page.rows[P::power_on_row].edit},      {1079, page.rows[P::system_failure_row].edit},
        {1080, page.rows[P::fade_time_row].edit},     {1083, page.rows[P::fade_rate_row].edit},
        {2076, page.limit_sliders[P::physical_coolest]}, {2077, page.limit_sliders[P::physical_warmest]},
        {2078, page.limit_sliders[P::coolest]},       {2079, page.limit_sliders[P::warmest]},
        {1565, page.limit_edits[P::physical_coolest]}, {1566, page.limit_edits[P::physical_warmest]},
        {1567, page.limit_edits[P::coolest]},         {1568, page.limit_edits[P::warmest]},
        {1579, page.power_on_tc_box},                 {1586, page.system_failure_tc_box},
        {1569, page.power_on_colour_edits[0]},        {1570, page.system_failure_colour_edits[0]},
        {1018, page.scene_boxes[0]},                  {1019, page.scene_edits[0]},
        {1063, page.scene_boxes[15]},                 {1064, page.scene_edits[15]},
        {1222, page.scene_colour_edits[0][0]},        {1236, page.scene_colour_edits[14][0]},
        {1238, page.scene_colour_edits[15][0]},       {1780, page.limits_box},
        {1017, page.findChild<QGroupBox*>("scenes_box")}, {2056, page.findChild<QGroupBox*>("parameters_box")},
    };
    for (const auto& [id, widget] : ids) {
        ASSERT_TRUE(widget) << id;
        EXPECT_EQ(find_dlg_item(&page, id), widget) << id;
    }
}

// The page's own controls of dialog 247 answer their dialog item ids: the
// picture, groups, switch buttons, actual values, the level and colour
// temperature to send and the tab control.
TEST_F(GearPage, TunableWhitePageControlsAnswerTheirIds)
{
    CDALICWWWProperties page;
    const std::pair<int, QWidget*> ids[] = {
        {1205, page.device_picture},  {1000, page.findChild<QGroupBox*>("groups_box")},
        {2040, page.group_boxes[0]},  {2055, page.group_boxes[15]},
        {1014, page.recall_max},      {1007, page.recall_min},
        {1005, page.off},             {1066, page.actual_level},
        {1239, page.actual_tc},       {1258, page.set_level_slider},
        {1259, page.set_level_edit},  {1004, page.set_level},
        {1237, page.tc_slider},       {1110, page.tc_edit},
        {1260, page.tc_send},         {1878, page.tabs},
        {1020, page.scene_units[0]},  {1065, page.scene_units[15]},
    };
    for (const auto& [id, widget] : ids) {
        ASSERT_TRUE(widget) << id;
        EXPECT_EQ(find_dlg_item(&page, id), widget) << id;
    }
}

// The maker's options and the calibration answer their dialog item ids.
TEST_F(GearPage, TunableWhiteExtensionControlsAnswerTheirIds)
{
    CDALICWWWProperties page;
    const DALICWWW_QXExtPanel& x = *page.extensions_tab;
    const std::pair<int, QWidget*> ids[] = {
        {1571, x.tc_step_edit},       {1978, x.activation_box},     {1979, x.activation_on},
        {1980, x.activation_off},     {1976, x.activation_last},    {1584, x.calibration_box},
        {1580, x.calibration_enable}, {1582, x.calibration_status}, {1583, x.calibration_button},
        {1585, x.calibration_poll},   {1598, x.output_mode_combo},  {2233, x.transmit_box},
        {2234, x.transmit_mode_1},    {2237, x.transmit_mode_2},    {1801, x.broadcast_box},
    };
    for (const auto& [id, widget] : ids) {
        ASSERT_TRUE(widget) << id;
        EXPECT_EQ(find_dlg_item(&page, id), widget) << id;
    }
    // The captions beside them.
    const std::pair<int, const char*> labels[] = {{1977, "Tc Step:"}, {1581, "Status:"}, {2088, "Output Mode:"}};
    for (const auto& [id, text] : labels) {
        auto* label = qobject_cast<QLabel*>(find_dlg_item(&page, id));
        ASSERT_TRUE(label) << id;
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << id;
    }
}

// The extension tab loads and stores the maker's options on its own: the
// auto activation from bank 4 cell 8 (bit 7 the last value, else bit 0 on
// or off), the Tc step into cell 9 clamped to 1..255, a step that is no
// whole number refused.
TEST_F(GearPage, TunableWhiteExtensionPanelLoadsAndStoresItsOptions)
{
    CDALICWWWProperties page;
    DALICWWW_QXExtPanel& panel = *page.extensions_tab;
    ASSERT_EQ(panel.page, &page);
    page.page_copy.validity.set(DALICWWW_DeviceSettings::feature_bytes_bit);
    page.page_copy.feature_bytes[2] = 0x03;  // auto activation and Tc step offered
    const std::pair<uint8_t, QRadioButton*> activations[] = {
        {0x81, panel.activation_last}, {0x01, panel.activation_on}, {0x00, panel.activation_off}};
    for (const auto& [cell, radio] : activations) {
        page.page_copy.bank4[8] = cell;
        page.page_copy.bank4[9] = 7;
        panel.modified = true;
        panel.load_from_settings();
        EXPECT_TRUE(radio->isChecked()) << int(cell);
        EXPECT_EQ(panel.tc_step_edit->text(), "7");
        EXPECT_FALSE(panel.modified);
    }
    const std::pair<const char*, int> steps[] = {{"0", 1}, {"300", 255}, {"12", 12}};
    for (const auto& [text, cell] : steps) {
        panel.tc_step_edit->setText(text);
        EXPECT_TRUE(panel.store_to_settings()) << text;
        EXPECT_EQ(page.page_copy.bank4[9].value_or(0), cell) << text;
    }
    panel.tc_step_edit->setText("12a");
    EXPECT_FALSE(panel.store_to_settings());
    EXPECT_EQ(page.page_copy.bank4[9].value_or(0), 12);
    // A change by the user marks the panel and its page.
    page.modified = 0;
    panel.modified = false;
    panel.activation_on->click();
    EXPECT_TRUE(panel.modified);
    EXPECT_TRUE(page.modified);
}

TEST_F(GearPage, SwitchingGearThresholdsAndThePollsDtrPair)
{
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    dt7_bench t(dt7_type, 7, [](SimDALIBallast& d) {
        switching_gear_banks(d, 0x0010, 0x0000);  // the broadcast option is offered
    });
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if ((w >> 8) != own) return std::nullopt;
        const int op = w & 0xFF;
        if (op >= 242 && op <= 245) return thresholds[static_cast<size_t>(op - 242)];
        if (op == 240) return 0x08;  // features: thresholds offered
        if (op == 241 || op == 246 || op == 247) return 0;
        if (op >= 225 && op <= 228) return -2;
        return std::nullopt;
    };
    // The thresholds are read and written on their own tab.
    t.page->tabs->setCurrentIndex(DALI_DT7MainPage::thresholds_tab);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_TRUE(t.page->thresholds_box->isEnabled());
    EXPECT_EQ(t.page->thresholds_page->threshold_sliders[2]->value(), 0x60);
    t.page->thresholds_page->threshold_sliders[0]->setValue(0x44);
    EXPECT_TRUE(t.page->is_modified());

    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0);
    std::vector<frame> stores;
    for (const frame& f : t.own_frames())
        if ((f.word & 0xFF) >= 225 && (f.word & 0xFF) <= 228) stores.push_back(f);
    EXPECT_EQ(stores, (std::vector<frame>{{word(own, 225), 0x44, 7}, {word(own, 226), 0x30, 7},
                                          {word(own, 227), 0x60, 7}, {word(own, 228), 0x50, 7}}));
    const std::vector<uint16_t> twice = t.bus->sent_twice();
    for (uint8_t op = 225; op <= 228; ++op)
        EXPECT_NE(std::find(twice.begin(), twice.end(), word(own, op)), twice.end()) << "sent twice: " << int(op);

    // The poll: STORE ACTUAL LEVEL IN THE DTR and QUERY CONTENT DTR under
    // one hold of the token.
    t.page->show();
    t.page->poll_level->click();
    t.bus->clear();
    t.page->poll_virtual_level();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    const std::vector<frame> sent = t.bus->log();
    const std::vector<std::string> holders = t.bus->holders();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].word, word(own, 33));
    EXPECT_EQ(sent[1].word, word(own, 152));
    EXPECT_EQ(holders[0], "Polling the virtual dim level");
    EXPECT_EQ(holders[1], holders[0]);
    EXPECT_NE(t.page->virtual_level->text(), "--");
    t.page->hide();
}

// The maker's words of switching gear: bank 3 cells 7 and 8 say the
// broadcast option is offered, bank 4 cells 3 and 4 hold the options; the
// option's box marks the page and Write sends bank 4 cell 3 alone.
TEST_F(GearPage, SwitchingGearReadsTheMakersBanksAndWritesTheBroadcastOption)
{
    dt7_ext_bench t(dt7_type, 7, [](SimDALIBallast& d) { switching_gear_banks(d, 0x0110, 0x0201); });
    // The option is read and written on the extension's tab.
    t.page->tabs->setCurrentIndex(DALI_DT7MainPage::extension_tab);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    ASSERT_TRUE(t.held().validity.test(DALIDT7_DeviceSettings::maker_capabilities_bit));
    ASSERT_TRUE(t.held().validity.test(DALIDT7_DeviceSettings::maker_options_bit));
    EXPECT_EQ(t.held().maker_capabilities, 0x0110);
    EXPECT_EQ(t.held().maker_options, 0x0201);
    EXPECT_TRUE(t.page->broadcast_disable->isEnabled());
    EXPECT_FALSE(t.page->broadcast_disable->isChecked());
    EXPECT_FALSE(t.page->is_modified());

    t.page->broadcast_disable->click();
    EXPECT_TRUE(t.page->is_modified());
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(4), 0x02);
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(2), 0xFF) << "locked again";
    EXPECT_EQ(t.held().maker_options, 0x0211);
    // Bank 4 selected, unlocked, cell 3 written, locked again; bank 3 only read.
    std::vector<std::pair<int, uint8_t>> written;  // {cell, value}; each write moves DTR0 on
    int dtr0 = -1;
    bool bank4 = false;
    for (const frame& f : t.bus->distinct()) {
        if ((f.word >> 8) == 0xA3) dtr0 = f.word & 0xFF;
        if ((f.word >> 8) == 0xC7) written.emplace_back(dtr0++, static_cast<uint8_t>(f.word));
        if (f.word == 0xC304) bank4 = true;
        EXPECT_NE(f.word, 0xC303) << "bank 3 is only read";
    }
    EXPECT_TRUE(bank4);
    EXPECT_EQ(written, (std::vector<std::pair<int, uint8_t>>{{2, 0x55}, {3, 0x11}, {2, 0xFF}}));

    // Gear that does not offer the option keeps its box off and bank 4 alone.
    dt7_ext_bench plain(dt7_type, 7, [](SimDALIBallast& d) { switching_gear_banks(d, 0x0000, std::nullopt); });
    plain.read();
    ASSERT_NE(plain.page->operation_result, 0);
    EXPECT_TRUE(plain.held().validity.test(DALIDT7_DeviceSettings::maker_capabilities_bit));
    EXPECT_FALSE(plain.page->broadcast_disable->isEnabled());
    plain.page->rows[DALI_DT7MainPage::max_row].slider->setValue(200);
    plain.bus->clear();
    plain.write();
    ASSERT_NE(plain.page->operation_result, 0);
    for (const frame& f : plain.bus->log()) EXPECT_NE(f.word >> 8, 0xC7) << "no bank write";
}

// The level and fade stores (STORE THE DTR AS MAX LEVEL 42, MIN LEVEL 43,
// SYSTEM FAIL LEVEL 44, POWER ON LEVEL 45, FADE TIME 46, FADE RATE 47),
// the DTR1 and SET TEMPORARY COLOUR TEMPERATURE (231) before a level and the
// limit frames (DTR2, STORE COLOUR TEMPERATURE LIMIT 242) go out once: a bus
// error on one is not answered by sending it again.
TEST_F(GearPage, TunableWhiteLevelAndLimitFramesAreSentOnce)
{
    struct failing {
        uint16_t word;
        const char* what;
    };
    const failing cases[] = {
        {word(own, 42), "MAX level"},          {word(own, 43), "MIN level"},
        {word(own, 45), "power-on level"},     {word(own, 44), "system-failure level"},
        {word(own, 46), "fade time"},          {word(own, 47), "fade rate"},
        {0xC500, "DTR2 of the first limit"},   {word(own, 242), "first limit"},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.what);
        cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
            d.power_on_colour_temperature = 250;
            d.tc_coolest = 153;
            d.tc_physical_coolest = 150;
            d.tc_warmest = 370;
            d.tc_physical_warmest = 400;
        });
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        t.page->rows[cwww_page::max_row].slider->setValue(230);
        t.bus->clear();
        const uint16_t failed = c.word;
        t.bus->intercept = [failed](uint16_t w) -> std::optional<int> {
            if (w == failed) return -5;  // bus error
            return std::nullopt;
        };
        t.write();
        EXPECT_EQ(t.page->operation_result, 0);
        const std::vector<frame> sent = t.bus->log();
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [&](const frame& f) { return f.word == failed; }), 1);
    }
    // The temporary colour before the power-on level: one DTR1 and one
    // SET TEMPORARY COLOUR TEMPERATURE after the scenes.
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) { d.power_on_colour_temperature = 250; });
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->rows[cwww_page::max_row].slider->setValue(230);
    t.bus->clear();
    t.bus->intercept = [](uint16_t w) -> std::optional<int> {
        if (w == word(own, 231)) return -5;
        return std::nullopt;
    };
    t.write();
    EXPECT_EQ(t.page->operation_result, 0);
    const std::vector<frame> sent = t.bus->log();
    const auto after_max = std::find_if(sent.begin(), sent.end(), [](const frame& f) { return f.word == word(own, 43); });
    ASSERT_NE(after_max, sent.end());
    EXPECT_EQ(std::count_if(after_max, sent.end(), [](const frame& f) { return f.word == word(own, 231); }), 1);
    EXPECT_EQ(std::count_if(after_max, sent.end(), [](const frame& f) { return (f.word >> 8) == 0xC3; }), 1);
}

// Self-calibrating tunable-white gear: the read finds the calibration
// offered and its status; Start sends INITIALISE to the gear's own address
// (never to all gear), the command into bank 4 cell 5, and TERMINATE after
// it, also when the write fails.
TEST_F(GearPage, TunableWhiteCalibrationInitialisesTheGearAloneAndAlwaysTerminates)
{
    cwww_bench t(339, 8, [](SimDALICWWW& d) {
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank3[2] = 0xFF;
        bank3[8] = 0x10;
        bank4[0] = 12;
        bank4[2] = 0xFF;
        bank4[4] = 0x02;
        bank4[7] = 1;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    ASSERT_TRUE(t.held().validity.test(DALICWWW_DeviceSettings::calibration_available_bit));
    EXPECT_EQ(t.held().feature_bytes[1], 0x10);
    EXPECT_EQ(t.held().bank4[7].value_or(0), 1);
    EXPECT_FALSE(t.page->extensions_tab->calibration_box->isHidden());
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "Not running");
    EXPECT_EQ(t.page->extensions_tab->calibration_button->text(), "Start Calibration");

    const auto run = [&] {
        t.bus->clear();
        t.page->extensions_tab->calibration_button->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        return t.bus->distinct();
    };
    const auto terminated_after_the_write = [](const std::vector<frame>& sent) {
        std::ptrdiff_t last_write = -1, terminate = -1;
        for (size_t i = 0; i < sent.size(); ++i) {
            if ((sent[i].word >> 8) == 0xC7) last_write = static_cast<std::ptrdiff_t>(i);
            if (sent[i].word == 0xA100) terminate = static_cast<std::ptrdiff_t>(i);
        }
        return last_write >= 0 && terminate > last_write;
    };
    const std::vector<frame> sent = run();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().word, 0xA50B) << "INITIALISE to short address 5 alone";
    for (const frame& f : sent) EXPECT_NE(f.word, 0xA500) << "never to all gear";
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(5), 2) << "the start command";
    EXPECT_TRUE(terminated_after_the_write(sent));
    EXPECT_EQ(t.bus->holders().front(), "Calibrating the outputs");
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "Not running");

    // The command's cell write fails: the initialise state still ends, the
    // status the gear then reports is shown and the failure is told with it.
    t.bus->intercept = [](uint16_t w) -> std::optional<int> {
        if (w == 0xC702) return -5;
        return std::nullopt;
    };
    const std::vector<frame> failed = run();
    EXPECT_TRUE(terminated_after_the_write(failed));
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(),
              "Not running - The calibration command did not reach the gear.");
    EXPECT_EQ(t.page->extensions_tab->calibration_button->text(), "Start Calibration");
}

// A plain ballast answering as DALI-1 xy gear: every stored colour (scene,
// power-on, system failure) is x 20493, y 21561; the gear reports three
// primaries; SET TEMPORARY X/Y are recorded.
TEST_F(GearPage, XyGearReadsCoordinatesAndWritesThemBeforeEachStore)
{
    using xy_page = dali1_gear_page<xy_traits>;
    gear_page_bench<xy_page, SimDALIBallast> t(343, 8, [](SimDALIBallast& d) { d.scenes[4] = 200; });
    int selector = -1, low = 0;
    std::vector<std::pair<int, uint16_t>> temporaries;
    int dtr1 = 0, dtr0 = 0;
    t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
        // DTR0 holds the last preset loaded, whichever frame carried it.
        if (dtr >= 0) dtr0 = dtr;
        if ((w >> 8) == 0xC3) dtr1 = w & 0xFF;
        if ((w >> 8) != own) return std::nullopt;
        const int op = w & 0xFF;
        if (op == 250) {
            selector = dtr;
            const auto word = [&](uint16_t v) {
                low = v & 0xFF;
                return v >> 8;
            };
            if (selector == 240) return 0x10;
            if (selector == 224) return word(20493);
            if (selector == 225) return word(21561);
            if (selector == 82) return 3;
            if (selector >= 64 && selector <= 72) return word(static_cast<uint16_t>(1000 + selector));
            return -2;
        }
        if (op == 152) return low;
        if (op == 247 || op == 248) return 0;
        if (op == 224 || op == 225) temporaries.emplace_back(op, static_cast<uint16_t>(dtr1 << 8 | dtr0));
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.page->scene_colour_edits[4][0]->text(), "0.313");
    EXPECT_EQ(t.held().scene_y[4], 21561);
    EXPECT_EQ(t.held().power_on_x, 20493);
    EXPECT_EQ(t.held().primary_count, 3);
    EXPECT_EQ(t.held().primaries[2].x, 1000 + 70);

    t.page->scene_colour_edits[4][0]->setText("0.3127");
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_NE(std::find(temporaries.begin(), temporaries.end(), std::pair<int, uint16_t>{224, 20493}),
              temporaries.end())
        << "the scene's x before its STORE";
    EXPECT_EQ(t.twin->scenes[4], 200);
    // A coordinate that is no number is refused, not stored as MASK.
    t.page->scene_colour_edits[4][1]->setText("0,5");
    t.bus->clear();
    t.write();
    EXPECT_TRUE(t.bus->log().empty());
}

// The switching gear's scene levels stand right-aligned in their edits;
// the other pages on the shared gear rows keep their edits as they were.
TEST_F(GearPage, OnlyTheSwitchingGearAlignsItsSceneLevelsRight)
{
    dt7_bench switching(291, 7);
    gear_page_bench<DALI0_10LEProperties, SimDALIBallast> interface(266, 5);
    for (size_t n = 0; n < 16; ++n) {
        EXPECT_TRUE(switching.page->scene_edits[n]->alignment() & Qt::AlignRight) << n;
        EXPECT_FALSE(interface.page->scene_edits[n]->alignment() & Qt::AlignRight) << n;
    }
}

TEST_F(GearPage, TheLedInterfaceTakesOverPlainSettingsAndWritesItsGearValues)
{
    gear_page_bench<DALI0_10LEProperties, SimDALIBallast> t(266, 5);
    auto plain = std::make_shared<BaseClass0_DeviceSettings>();
    plain->max_level = 111;
    t.device->settings = plain;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    ASSERT_TRUE(dynamic_cast<DALI0_10LEDeviceSettings*>(t.device->settings.get()));
    EXPECT_EQ(t.held().max_level, 240) << "read from the gear after the take-over";
    EXPECT_FALSE(t.page->tabs->isTabVisible(DALI0_10LEProperties::dt1_tab)) << "no emergency part";
    t.page->rows[DALI0_10LEProperties::max_row].slider->setValue(200);
    EXPECT_TRUE(t.page->is_modified());
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.twin->max_level, 200);
    // Fades under bits 6 and 7; this product keeps no system-failure level.
    EXPECT_FALSE(t.held().validity.test(DALI0_10LEDeviceSettings::system_failure_bit));
    EXPECT_TRUE(t.page->failure_off->isHidden());
    EXPECT_TRUE(t.held().validity.test(DALI0_10LEDeviceSettings::fade_rate_bit));

    // A product that keeps it: under its own bit (17), chosen as 0 %, 100 %
    // or no change, and written as STORE THE DTR AS SYSTEM FAILURE LEVEL.
    gear_page_bench<DALI0_10LEProperties, SimDALIBallast> k(274, 5, {}, 0x0100);
    k.twin->system_failure_level = 254;
    k.read();
    ASSERT_NE(k.page->operation_result, 0) << std::string(k.page->status_text.begin(), k.page->status_text.end());
    EXPECT_TRUE(k.held().validity.test(DALI0_10LEDeviceSettings::system_failure_bit));
    EXPECT_FALSE(k.page->failure_off->isHidden());
    EXPECT_TRUE(k.page->failure_full->isChecked());
    k.page->failure_off->click();
    EXPECT_TRUE(k.page->is_modified());
    k.bus->clear();
    k.write();
    ASSERT_NE(k.page->operation_result, 0) << std::string(k.page->status_text.begin(), k.page->status_text.end());
    EXPECT_EQ(k.twin->system_failure_level, 0);
}

// The converter settings of device type 5 on the 0-10 V LED interface:
// Read fills the range, curve and physical minimum; an edit marks the page;
// Write sends SET OUTPUT RANGE, SELECT DIMMING CURVE and STORE DTR AS
// PHYSICAL MINIMUM under device type 5, each twice; firmware without the
// range choice gets no range command.
TEST_F(GearPage, TheLedInterfaceReadsAndWritesItsConverterSettings)
{
    for (const int32_t firmware : {0x0200, 0x0109}) {
        SCOPED_TRACE(firmware);
        const bool choice = firmware >= 0x0200;
        gear_page_bench<DALI0_10LEProperties, SimDALIBallast> t(266, 5, {}, firmware);
        t.bus->intercept = [](uint16_t w) -> std::optional<int> {
            if ((w >> 8) != own) return std::nullopt;
            switch (w & 0xFF) {
            case 242: return 0x01;  // converter status: 0-10 V
            case 238: return 0;     // logarithmic
            case 240: return 0x07;
            case 241: return 0;
            case 154: return 40;
            default: return std::nullopt;
            }
        };
        // The converter's tab reads its values.
        t.page->tabs->setCurrentIndex(DALI0_10LEProperties::dt5_tab);
        ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
        EXPECT_TRUE(t.page->range_0_10->isChecked());
        EXPECT_EQ(t.page->range_0_10->isEnabled(), choice);
        EXPECT_FALSE(t.page->range_customised->isEnabled());
        EXPECT_TRUE(t.page->curve_logarithmic->isChecked());
        EXPECT_EQ(t.page->physical_min_slider->value(), 40);
        EXPECT_EQ(t.page->physical_min_edit->text(), "40");
        EXPECT_EQ(t.held().converter_features, 0x07);
        EXPECT_FALSE(t.page->is_modified());

        t.page->curve_linear->click();
        EXPECT_TRUE(t.page->is_modified());
        if (choice) t.page->range_1_10->click();
        t.page->physical_min_slider->setValue(50);
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
        std::vector<frame> dt5;
        for (const frame& f : t.own_frames())
            if ((f.word >> 8) == own && (f.word & 0xFF) >= 224 && (f.word & 0xFF) <= 230) dt5.push_back(f);
        std::vector<frame> expected;
        if (choice) expected.push_back({word(own, 224), -1, 5});
        expected.push_back({word(own, 229), 1, 5});
        expected.push_back({word(own, 228), 50, 5});
        EXPECT_EQ(dt5, expected);
        const std::vector<uint16_t> twice = t.bus->sent_twice();
        for (const frame& e : expected)
            EXPECT_NE(std::find(twice.begin(), twice.end(), e.word), twice.end()) << "sent twice: " << std::hex << e.word;
        EXPECT_EQ(t.held().dimming_curve, 1);
        EXPECT_EQ(t.held().physical_min_level, 50);

        // "Reset settings" (the question's default answer here is Yes):
        // RESET CONVERTER SETTINGS twice as a bus action, then a new read.
        t.bus->clear();
        t.page->reset_converter->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        const std::vector<frame> reset = t.bus->distinct();
        const auto first = std::find(reset.begin(), reset.end(), frame{word(own, 230), -1, 5});
        ASSERT_NE(first, reset.end());
        EXPECT_EQ(first, reset.begin());
        EXPECT_EQ(t.bus->holders().front(), "Resetting the converter settings");
        const std::vector<uint16_t> reset_twice = t.bus->sent_twice();
        EXPECT_NE(std::find(reset_twice.begin(), reset_twice.end(), word(own, 230)), reset_twice.end());
        EXPECT_NE(std::find_if(first, reset.end(), [](const frame& f) { return f.word == word(own, 242); }), reset.end())
            << "the device is read again";
    }
}

// A product with the maker's customised range that has it on (bank 4 cell
// 3 bit 5) reads as "Customized" whatever the converter status says; left
// so, Write sends no range command; choosing 0-10 V first clears the bit
// (unlock, write, read back, lock), then sends SET OUTPUT RANGE TO 0-10 V.
TEST_F(GearPage, TheLedInterfacesCustomisedRangeIsLeftOnlyByClearingItsBit)
{
    gear_page_bench<DALI0_10LEProperties, SimDALIBallast> t(266, 5, [](SimDALIBallast& d) {
        std::vector<uint8_t> bank3(9, 0), bank4(5, 0);
        bank3[0] = 8;
        bank3[2] = 0xFF;
        bank3[7] = 0x20;  // the product has the customised range
        bank4[0] = 4;
        bank4[2] = 0xFF;
        bank4[3] = 0x21;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    }, 0x0200);
    // The simulated gear does not store cell 3: what is written there is
    // kept here and put in place before each read of it.
    int dtr1 = -1, dtr0 = -1;
    uint8_t cell3 = 0x21;
    t.bus->intercept_with_dtr = [&](uint16_t w, int) -> std::optional<int> {
        if ((w >> 8) == 0xC3) dtr1 = w & 0xFF;
        if ((w >> 8) == 0xA3) dtr0 = w & 0xFF;
        const bool at_cell3 = dtr1 == 4 && dtr0 == 3;
        if ((w >> 8) == 0xC7) {
            if (at_cell3 && t.twin->bank_at(4).bytes[2] == 0x55) cell3 = static_cast<uint8_t>(w);
            ++dtr0;
            return std::nullopt;
        }
        if (w == word(own, 0xC5)) {
            if (at_cell3) t.twin->bank_at(4).bytes[3] = cell3;
            ++dtr0;
            return std::nullopt;
        }
        if ((w >> 8) == own && (w & 0xFF) == 242) return 0x01;  // status: 0-10 V
        return std::nullopt;
    };
    t.page->tabs->setCurrentIndex(DALI0_10LEProperties::dt5_tab);
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.held().features, 0x20u);
    EXPECT_EQ(t.held().output_range, 2);
    EXPECT_TRUE(t.page->range_customised->isChecked());
    EXPECT_FALSE(t.page->range_customised->isEnabled());

    t.bus->clear();
    t.write();
    for (const frame& f : t.own_frames()) {
        EXPECT_NE(f.word, word(own, 224));
        EXPECT_NE(f.word, word(own, 225));
    }

    t.page->range_0_10->click();
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(cell3, 0x01) << "bit 5 cleared, the other bits kept";
    const std::vector<frame> sent = t.bus->distinct();
    const auto at = [&](auto match) {
        return std::find_if(sent.begin(), sent.end(), match) - sent.begin();
    };
    const auto cleared = at([](const frame& f) { return f.word == 0xC701; });
    const auto range = at([](const frame& f) { return f.word == word(own, 225); });
    EXPECT_LT(cleared, range);
    EXPECT_LT(range, static_cast<std::ptrdiff_t>(sent.size()));
}

TEST(GearPageEntries, LevelsColoursAndKelvinTable)
{
    // The scene entry: percent on the DALI curve.
    const std::pair<const wchar_t*, int> percents[] = {{L"1", 85}, {L"3", 126}, {L"10", 170}, {L"50", 229}, {L"100", 254}};
    for (const auto& [text, level] : percents)
        EXPECT_EQ(dali_utilities::DALI::percent_text_to_arc_power(text), level) << text;
    EXPECT_EQ(dali1_colour_entry::value("MASK", 255, 254, false), 255);
    EXPECT_EQ(dali1_colour_entry::value("254", 255, 254, false), 254);
    EXPECT_EQ(dali1_colour_entry::value("255", 255, 254, false), 254);
    EXPECT_EQ(dali1_colour_entry::value("-1", 255, 254, false), std::nullopt);
    EXPECT_EQ(dali1_colour_entry::value("2700", 0xFFFF, 0xFFFE, true), 370);
    EXPECT_EQ(dali1_colour_entry::value("16", 0xFFFF, 0xFFFE, true), 62500);
    EXPECT_EQ(dali1_colour_entry::value("15", 0xFFFF, 0xFFFE, true), std::nullopt);
    EXPECT_EQ(dali1_colour_entry::value("0", 0xFFFF, 0xFFFE, true), 0) << "0 K is mirek 0";
    EXPECT_EQ(dali1_colour_entry::text(0xFFFF, 0xFFFF, true), "MASK");
    EXPECT_EQ(dali1_colour_entry::text(0, 0xFFFF, true), "0") << "mirek 0 is 0 K";
    EXPECT_EQ(dali1_colour_entry::text(153, 0xFFFF, true), "6535") << "1000000 / 153 in whole kelvin";
    EXPECT_EQ(xy_traits::colour_value("0.3127"), 20493);
    // The Tc limit sliders: 10 K steps below 1000 K, linear in mirek above.
    EXPECT_EQ(tc_scale::slider_to_kelvin(90), 1000u);
    EXPECT_EQ(tc_scale::slider_to_kelvin(1040), 20000u);
    EXPECT_EQ(tc_scale::slider_to_kelvin(89), 990u);
    EXPECT_EQ(tc_scale::kelvin_to_slider(2700), 720);
    EXPECT_EQ(tc_scale::kelvin_to_slider(25000), 1040);
    EXPECT_EQ(tc_scale::kelvin_to_slider(50), 0);
    EXPECT_EQ(xy_traits::colour_value("MASK"), 0xFFFF);
    EXPECT_EQ(xy_traits::colour_value("x"), std::nullopt);
}

}  // namespace


// The maker's options of bank 4 on self-calibrating gear: the read shows
// them as the feature bytes offer them; edits mark the page; Write sends
// the options' cells (never the calibration command cell 5) and a bad Tc
// step stops the write before any frame.
TEST_F(GearPage, TunableWhiteMakerOptionsShowAndWriteBankFourCells)
{
    cwww_bench t(339, 8, [](SimDALICWWW& d) {
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank3[2] = 0xFF;
        bank3[8] = 0x10;  // f1: broadcast option
        bank3[9] = 0x03;  // f2: auto activation and Tc step
        bank4[0] = 12;
        bank4[2] = 0xFF;
        bank4[3] = 0x10;
        bank4[4] = 0x02;
        bank4[6] = 0x44;
        bank4[7] = 1;
        bank4[8] = 0x81;
        bank4[9] = 5;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_TRUE(t.page->extensions_tab->activation_last->isChecked());
    EXPECT_FALSE(t.page->extensions_tab->activation_on->isChecked());
    EXPECT_EQ(t.page->extensions_tab->tc_step_edit->text(), "5");
    EXPECT_TRUE(t.page->extensions_tab->calibration_enable->isChecked());
    EXPECT_EQ(t.page->extensions_tab->output_mode_combo->currentIndex(), 1);
    EXPECT_EQ(t.page->extensions_tab->output_mode_combo->currentText(), "Mode 1 - ch1:Intensity, ch2:100% is Warm");
    EXPECT_TRUE(t.page->extensions_tab->transmit_box->isHidden()) << "this firmware has no transmit mode";
    EXPECT_FALSE(t.page->is_modified());

    // A Tc step that is no number: a message and no frame.
    t.page->extensions_tab->tc_step_edit->setText("12a");
    EXPECT_TRUE(t.page->is_modified());
    t.bus->clear();
    t.write();
    EXPECT_TRUE(t.bus->log().empty());

    t.page->extensions_tab->tc_step_edit->setText("300");
    t.page->extensions_tab->activation_on->setChecked(true);
    t.page->extensions_tab->output_mode_combo->setCurrentIndex(4);
    t.page->extensions_tab->broadcast_box->setChecked(false);
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    const std::map<std::pair<int, int>, uint8_t> writes = memory_writes(t.bus->distinct());
    const auto at = [&writes](int cell) -> int {
        const auto found = writes.find({4, cell});
        return found == writes.end() ? -1 : found->second;
    };
    EXPECT_EQ(at(3), 0x00) << "broadcast option cleared, the other bits kept";
    EXPECT_EQ(at(4), 0x02);
    EXPECT_EQ(at(5), -1) << "no calibration command";
    EXPECT_EQ(at(6), -1) << "mode byte 3 is no option of the page";
    EXPECT_EQ(at(7), 4);
    EXPECT_EQ(at(8), 0x01) << "On, the last-value bit cleared";
    EXPECT_EQ(at(9), 255) << "the step is clamped to 255";
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(8), 0x01);
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(9), 255);
    EXPECT_EQ(t.held().bank4[7].value_or(0), 4);

    t.page->extensions_tab->tc_step_edit->setText("0");
    t.write();
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(9), 1) << "the step is at least 1";

    // Any whole number, signed or long, is clamped into 1..255.
    const struct {
        const char* text;
        int cell;
    } steps[] = {{"-5", 1}, {"+7", 7}, {"12345678901", 255}, {"-0", 1}};
    for (const auto& r : steps) {
        t.twin->bank_at(4).bytes.at(9) = 100;
        t.page->extensions_tab->tc_step_edit->setText(QString::fromUtf8(r.text));
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << r.text;
        EXPECT_EQ(t.twin->bank_at(4).bytes.at(9), r.cell) << r.text;
    }
}

// Which bank-4 cells a Write sends follows the maker's feature bytes
// (bank 3 cells 8 and 9) and the gear's type: cell 3 for the broadcast
// option (f1 bit 4), cells 8 and 9 for auto activation and the Tc step (f2
// bit 0 or 1), cells 4 and 7 for the self-calibrating type 339 and cells
// 10 to 12 where the firmware keeps the transmit mode and the feature
// bytes offer one of their options. A cell the gear offers no option in
// is never written, even when it was read.
TEST_F(GearPage, TunableWhiteWritesTheBankFourCellsOfItsOptionsOnly)
{
    struct row {
        int type;
        uint8_t f1, f2;
        bool firmware_1_5;
        std::vector<int> cells;
    };
    const row rows[] = {
        {cwww_type, 0x00, 0x00, false, {}},
        {cwww_type, 0x10, 0x00, false, {3}},
        {cwww_type, 0x00, 0x01, false, {8, 9}},
        {cwww_type, 0x00, 0x02, false, {8, 9}},
        {cwww_type, 0x10, 0x03, false, {3, 8, 9}},
        {339, 0x00, 0x00, false, {4, 7}},
        {339, 0x10, 0x03, false, {3, 4, 7, 8, 9}},
        {345, 0x00, 0x01, true, {8, 9, 10, 11, 12}},
        {345, 0x00, 0x00, true, {}},
        {345, 0x10, 0x00, true, {3, 10, 11, 12}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " f1 " << int(r.f1) << " f2 " << int(r.f2));
        cwww_bench t(r.type, 8, [&r](SimDALICWWW& d) {
            std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
            bank3[0] = 14;
            bank3[8] = r.f1;
            bank3[9] = r.f2;
            bank4[0] = 12;
            for (int c = 3; c <= 12; ++c) bank4[size_t(c)] = static_cast<uint8_t>(c);
            d.bank_at(3).bytes = bank3;
            d.bank_at(4).bytes = bank4;
            if (r.firmware_1_5) {
                std::vector<uint8_t>& bank0 = d.bank_at(0).bytes;
                if (bank0.size() < 11) bank0.resize(11, 0);
                bank0[9] = 0x01;
                bank0[10] = 0x05;
            }
        });
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
        std::vector<int> written;
        for (const auto& [at, value] : memory_writes(t.bus->distinct()))
            if (at.first == 4 && at.second >= 3) written.push_back(at.second);  // cell 2: the unlock
        EXPECT_EQ(written, r.cells);
        // The listed cells go out as one list: the bank is opened once
        // (WRITE MEMORY LOCATION 0x55 to its lock byte) and locked once
        // (0xFF) around all of them. No listed cell holds 0x55 or 0xFF here.
        int unlocks = 0, relocks = 0;
        for (const frame& f : t.bus->distinct()) {
            if (f.word == 0xC755) ++unlocks;
            if (f.word == 0xC7FF) ++relocks;
        }
        const int once = r.cells.empty() ? 0 : 1;
        EXPECT_EQ(unlocks, once);
        EXPECT_EQ(relocks, once);
    }
}

// Gear of the variants 336 and 377 never offer the broadcast option; gear
// whose feature bytes were not read offers none of the options.
TEST_F(GearPage, TunableWhiteOptionsFollowTheFeatureBytesAndTheType)
{
    for (const int type : {336, cwww_type}) {
        cwww_bench t(type, 8, [type](SimDALICWWW& d) {
            if (type == cwww_type) return;
            std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
            bank3[0] = 14;
            bank3[8] = 0x10;
            bank4[0] = 12;
            bank4[3] = 0x10;
            bank4[8] = 0x00;
            d.bank_at(3).bytes = bank3;
            d.bank_at(4).bytes = bank4;
        });
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << type;
        EXPECT_FALSE(t.page->extensions_tab->broadcast_box->isEnabled()) << type;
        EXPECT_FALSE(t.page->extensions_tab->broadcast_box->isChecked()) << type;
        EXPECT_FALSE(t.page->extensions_tab->activation_box->isEnabled()) << type;
        EXPECT_FALSE(t.page->extensions_tab->activation_on->isChecked() || t.page->extensions_tab->activation_off->isChecked() ||
                     t.page->extensions_tab->activation_last->isChecked())
            << type;
        EXPECT_TRUE(t.page->extensions_tab->tc_step_edit->text().isEmpty()) << type;
        EXPECT_TRUE(t.page->extensions_tab->output_mode_row->isHidden()) << type;
    }
}

// "poll" reads the calibration status once a second while the page is
// shown; unchecked it stops and shows "-"; a hidden page stops it at a tick.
// The self-calibrating variant reads its calibration status (bank 3 from
// cell 11: DTR1 = 3, DTR0 = 11, READ MEMORY LOCATION) within the read,
// before QUERY GEAR FEATURES/STATUS (247) and QUERY COLOUR STATUS (248).
TEST_F(GearPage, TunableWhiteCalibrationStatusIsReadBeforeTheStatusQueries)
{
    cwww_bench t(339, 8, [](SimDALICWWW& d) {
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank4[0] = 12;
        bank3[11] = 2;
        bank3[14] = 1;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const std::vector<frame> sent = t.bus->log();
    const auto at = [&](uint8_t opcode) {
        for (size_t i = 0; i < sent.size(); ++i)
            if ((sent[i].word & 0xFF) == opcode && (sent[i].word >> 8) < 0x80 && sent[i].dt == 8) return std::ptrdiff_t(i);
        return std::ptrdiff_t(-1);
    };
    const std::ptrdiff_t features = at(0xF7), colour = at(0xF8);
    ASSERT_GE(features, 0);
    ASSERT_GT(colour, features);
    // The bank and the cell set last before the 247 query.
    int bank = -1, cell = -1, reads = 0;
    for (std::ptrdiff_t i = 0; i < features; ++i) {
        const frame& f = sent[size_t(i)];
        if ((f.word >> 8) == 0xC3) bank = f.word & 0xFF, reads = 0;
        else if ((f.word >> 8) == 0xA3) cell = f.word & 0xFF, reads = 0;
        else if ((f.word & 0xFF) == 0xC5 && (f.word >> 8) < 0x80) {
            if (f.dtr >= 0) cell = f.dtr;
            ++reads;
        }
    }
    EXPECT_EQ(bank, 3);
    EXPECT_EQ(cell, 11);
    EXPECT_EQ(reads, 4) << "cells 11..14 from the last pointer set";
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "Ch1: Step 2");
}

TEST_F(GearPage, TunableWhiteCalibrationPollShowsTheRunningStep)
{
    cwww_bench t(339, 8, [](SimDALICWWW& d) {
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank4[0] = 12;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "Not running");
    t.page->show();
    t.page->tabs->setCurrentWidget(t.page->extensions_tab);
    t.twin->bank_at(3).bytes[11] = 3;
    t.twin->bank_at(3).bytes[14] = 1;
    t.page->extensions_tab->calibration_poll->setChecked(true);
    EXPECT_TRUE(t.page->extensions_tab->calibration_timer->isActive());
    EXPECT_EQ(t.page->extensions_tab->calibration_timer->interval(), 1000);
    t.page->extensions_tab->poll_calibration();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "Ch1: Step 3");
    EXPECT_EQ(t.page->extensions_tab->calibration_button->text(), "Stop Calibration");
    EXPECT_EQ(t.page->calibration_step(), 3);
    EXPECT_EQ(t.page->calibration_running(), 1);

    t.page->extensions_tab->calibration_poll->setChecked(false);
    EXPECT_FALSE(t.page->extensions_tab->calibration_timer->isActive());
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "-");

    t.page->extensions_tab->calibration_poll->setChecked(true);
    t.page->hide();
    t.bus->clear();
    t.page->extensions_tab->poll_calibration();
    EXPECT_FALSE(t.page->extensions_tab->calibration_timer->isActive());
    finish_posted_bus_actions();
    EXPECT_TRUE(t.bus->log().empty());
    t.page->show();
    EXPECT_TRUE(t.page->extensions_tab->calibration_timer->isActive()) << "shown again, the poll resumes";

    // The firmware update owns the bus while its dialog is open: a tick
    // stops the poll and asks nothing.
    {
        firmware_download_model dialog(0);
        ASSERT_TRUE(firmware_dialog_open());
        t.bus->clear();
        t.page->extensions_tab->poll_calibration();
        finish_posted_bus_actions();
        EXPECT_FALSE(t.page->extensions_tab->calibration_timer->isActive());
        EXPECT_TRUE(t.bus->log().empty());
    }
}

// A status read that finds no answer, within the read, after a start or
// stop or from the poll, gives -1 for the step and the running flag: "-"
// and the stop button. A status never read shows that nothing runs.
TEST_F(GearPage, TunableWhiteCalibrationStatusWithoutAnswerIsUnknown)
{
    cwww_bench t(339, 8, [](SimDALICWWW& d) {
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank4[0] = 12;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
    // Memory bank 3 cells 11 to 14 (calibration step and running flag) do
    // not answer while `mute` is set.
    bool mute = true;
    int dtr1 = -1, dtr0 = -1;
    t.bus->intercept_with_dtr = [&](uint16_t w, int) -> std::optional<int> {
        if ((w >> 8) == 0xC3) dtr1 = w & 0xFF;
        if ((w >> 8) == 0xA3) dtr0 = w & 0xFF;
        if ((w >> 8) == 0xC7) ++dtr0;
        if (w == word(own, 0xC5)) {
            const bool status_cell = dtr1 == 3 && dtr0 >= 11 && dtr0 <= 14;
            ++dtr0;
            if (mute && status_cell) return -2;
        }
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    ASSERT_TRUE(t.held().validity.test(DALICWWW_DeviceSettings::calibration_available_bit));
    // A status read that failed within the read gives -1 for the step and
    // the running flag: "-" and the stop button.
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "-") << "the status read failed";
    EXPECT_EQ(t.page->extensions_tab->calibration_button->text(), "Stop Calibration");

    const auto click = [&] {
        t.page->extensions_tab->calibration_button->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
    };
    mute = false;
    click();
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(5), 3) << "an unknown status is stopped";
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "Not running");
    EXPECT_EQ(t.page->extensions_tab->calibration_button->text(), "Start Calibration");
    t.twin->bank_at(3).bytes[11] = 2;
    t.twin->bank_at(3).bytes[14] = 1;
    click();
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(5), 2) << "start";
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "Ch1: Step 2");
    EXPECT_EQ(t.page->extensions_tab->calibration_button->text(), "Stop Calibration");

    mute = true;
    click();
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(5), 3) << "stop sent";
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "-") << "the status after the stop did not answer";
    EXPECT_EQ(t.page->extensions_tab->calibration_button->text(), "Stop Calibration");

    // The poll the same way.
    mute = false;
    click();
    ASSERT_EQ(t.page->extensions_tab->calibration_status->text(), "Ch1: Step 2");
    mute = true;
    t.page->show();
    t.page->tabs->setCurrentWidget(t.page->extensions_tab);
    t.page->extensions_tab->calibration_poll->setChecked(true);
    t.page->extensions_tab->poll_calibration();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "-") << "the polled status did not answer";
    EXPECT_EQ(t.page->calibration_step(), -1);
    EXPECT_EQ(t.page->calibration_running(), -1);
}

// The calibration's status and button texts and the transmit modes'
// tooltips are the string table's (557-560, 578, 937-940), here those of a
// program in another language.
TEST_F(GearPage, TunableWhiteCalibrationAndTransmitTextsComeFromTheStringTable)
{
    string_table_services other;
    other.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 557: return L"Schritt %d";
        case 558: return L"Nicht aktiv";
        case 559: return L"Kalibrierung starten";
        case 560: return L"Kalibrierung stoppen";
        case 578: return L"Warten";
        case 937: return L"Zeile 1 <1>\nZeile 2";
        case 938: return L"Modus 1";
        case 939: return L"Zeile 3\nZeile 4";
        case 940: return L"Modus 2";
        default: return std::nullopt;
        }
    };
    install_string_tables(std::move(other));
    {
        cwww_bench t(339, 8, [](SimDALICWWW& d) {
            std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
            bank3[0] = 14;
            bank4[0] = 12;
            d.bank_at(3).bytes = bank3;
            d.bank_at(4).bytes = bank4;
        });
        EXPECT_EQ(t.page->extensions_tab->transmit_mode_1->toolTip(), "<b>Modus 1</b><br>Zeile 1 &lt;1&gt;<br>Zeile 2");
        EXPECT_EQ(t.page->extensions_tab->transmit_mode_2->toolTip(), "<b>Modus 2</b><br>Zeile 3<br>Zeile 4");
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), "Nicht aktiv");
        EXPECT_EQ(t.page->extensions_tab->calibration_button->text(), "Kalibrierung starten");
        t.page->show();
        t.page->tabs->setCurrentWidget(t.page->extensions_tab);
        t.page->extensions_tab->calibration_poll->setChecked(true);
        const struct {
            uint8_t step;
            const char* status;
        } steps[] = {{1, "Ch1: Warten"}, {3, "Ch1: Schritt 3"}};
        for (const auto& s : steps) {
            t.twin->bank_at(3).bytes[11] = s.step;
            t.twin->bank_at(3).bytes[14] = 1;
            t.page->extensions_tab->poll_calibration();
            finish_posted_bus_actions();
            QCoreApplication::processEvents();
            EXPECT_EQ(t.page->extensions_tab->calibration_status->text(), s.status);
            EXPECT_EQ(t.page->extensions_tab->calibration_button->text(), "Kalibrierung stoppen");
        }
        t.page->extensions_tab->calibration_poll->setChecked(false);
    }
    install_string_tables({});
}

// Firmware with the transmit mode: cell 12 picks the radio (0 mode 1, 3
// mode 2, others neither); a choice writes the three cells of its mode,
// no choice keeps what the gear held.
TEST_F(GearPage, TunableWhiteTransmitModeWritesItsThreeCells)
{
    struct row {
        uint8_t cell12;
        bool mode_1, mode_2;
        int pick;  // 0 none, 1 or 2
        std::array<int, 3> written;
    };
    const row rows[] = {
        {0, true, false, 2, {128, 130, 3}},
        {3, false, true, 1, {254, 254, 0}},
        {1, false, false, 0, {128, 130, 1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.cell12);
        cwww_bench t(345, 8, [&r](SimDALICWWW& d) {
            std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
            bank3[0] = 14;
            bank3[9] = 0x02;  // f2: the Tc step, so that the options of bank 4 go
            bank4[0] = 12;
            bank4[9] = 1;
            bank4[10] = 128;
            bank4[11] = 130;
            bank4[12] = r.cell12;
            // Firmware 1.5 in bank 0 (cells 9 and 10), which the read takes.
            std::vector<uint8_t>& bank0 = d.bank_at(0).bytes;
            if (bank0.size() < 11) bank0.resize(11, 0);
            bank0[9] = 0x01;
            bank0[10] = 0x05;
            d.bank_at(3).bytes = bank3;
            d.bank_at(4).bytes = bank4;
        });
        t.read();
        ASSERT_EQ(t.device->firmware, 0x0105);
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_FALSE(t.page->extensions_tab->transmit_box->isHidden());
        EXPECT_TRUE(t.page->extensions_tab->transmit_box->isEnabled());
        EXPECT_TRUE(t.page->extensions_tab->output_mode_row->isHidden());
        EXPECT_EQ(t.page->extensions_tab->transmit_mode_1->isChecked(), r.mode_1);
        EXPECT_EQ(t.page->extensions_tab->transmit_mode_2->isChecked(), r.mode_2);
        if (r.pick == 1) t.page->extensions_tab->transmit_mode_1->setChecked(true);
        if (r.pick == 2) t.page->extensions_tab->transmit_mode_2->setChecked(true);
        EXPECT_EQ(t.page->is_modified(), r.pick != 0);
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0);
        const std::vector<uint8_t>& bank = t.twin->bank_at(4).bytes;
        EXPECT_EQ((std::array<int, 3>{bank.at(10), bank.at(11), bank.at(12)}), r.written);
    }
}

// The switching gear's page in tabs: the general settings, the thresholds,
// and the maker's extension only for gear with that feature.
TEST_F(GearPage, SwitchingGearPageShowsItsSettingsOnTabs)
{
    dt7_bench t(dt7_type, 7);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    QTabWidget* tabs = t.page->tabs;
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(DALI_DT7MainPage::general_tab), "Einstellungen");
    EXPECT_EQ(tabs->tabText(DALI_DT7MainPage::thresholds_tab), "DT7-Einstellungen");
    EXPECT_EQ(tabs->tabText(DALI_DT7MainPage::extension_tab), "Tavrish extensions");
    EXPECT_TRUE(tabs->widget(DALI_DT7MainPage::general_tab)->isAncestorOf(t.page->scene_edits[0]));
    EXPECT_TRUE(tabs->widget(DALI_DT7MainPage::thresholds_tab)->isAncestorOf(t.page->thresholds_box));
    EXPECT_TRUE(tabs->widget(DALI_DT7MainPage::extension_tab)->isAncestorOf(t.page->broadcast_disable));
    EXPECT_EQ(tabs->isTabVisible(DALI_DT7MainPage::extension_tab),
              device_ptr_supports_feature(t.device, 131));
    EXPECT_EQ(tabs->currentIndex(), DALI_DT7MainPage::general_tab);
}

namespace {

// The colour temperature of the power-on and system-failure levels behind
// their boxes; a scene holding a Tc alone is in use; the scene caption
// names the gear's physical Tc range.
TEST_F(GearPage, TunableWhiteLevelTcBoxesAndTheScenesCaption)
{
    cwww_bench t(cwww_type, 8, [](SimDALICWWW& d) {
        d.scene_colour_temperature.fill(0xFFFF);
        d.scene_colour_temperature[5] = 300;  // no level, a Tc
        d.power_on_colour_temperature = 250;   // 4000 K
        d.tc_physical_warmest = 400;           // 2500 K
        d.tc_physical_coolest = 150;           // 6666 K
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    const auto* scenes = t.page->findChild<QGroupBox*>("scenes_box");
    ASSERT_TRUE(scenes);
    EXPECT_EQ(scenes->title(), QString::fromUtf8(" Szenen- Lichtpegel [0..100%], MASK, Farbtemperatur (2500K-6666K)"));
    EXPECT_TRUE(t.page->scene_boxes[5]->isChecked());
    EXPECT_TRUE(t.page->scene_colour_edits[5][0]->isEnabled());
    EXPECT_FALSE(t.page->scene_boxes[6]->isChecked());
    EXPECT_TRUE(t.page->power_on_tc_box->isChecked());
    EXPECT_EQ(t.page->power_on_colour_edits[0]->text(), "4000");
    EXPECT_FALSE(t.page->system_failure_tc_box->isChecked());
    EXPECT_EQ(t.page->system_failure_colour_edits[0]->text(), "MASK");
    EXPECT_FALSE(t.page->system_failure_colour_edits[0]->isEnabled());
    EXPECT_FALSE(t.page->is_modified());

    t.page->system_failure_tc_box->click();
    EXPECT_TRUE(t.page->is_modified());
    EXPECT_TRUE(t.page->system_failure_colour_edits[0]->isEnabled());
    t.page->system_failure_colour_edits[0]->setText("");
    t.bus->clear();
    t.write();
    EXPECT_TRUE(t.bus->log().empty()) << "a switched-on Tc must be one";
    t.page->system_failure_colour_edits[0]->setText("3000");
    t.page->power_on_tc_box->click();
    EXPECT_EQ(t.page->power_on_colour_edits[0]->text(), "MASK");
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.held().system_failure_tc, 333);
    EXPECT_EQ(t.held().power_on_tc, 0xFFFF);
    EXPECT_EQ(t.twin->system_failure_colour_temperature, 333);
}

}  // namespace

namespace {

// The tunable-white page shows its values on two tabs below the groups and
// the direct commands: "DALI Parameters" (scenes with their Tc, the Tc
// limits, the levels and fades) and "Tavrish Extensions" (the maker's
// options and the calibration). Picking a tab asks nothing of the gear;
// one Write sends what both tabs hold.
TEST_F(GearPage, TunableWhiteShowsItsValuesOnTwoTabs)
{
    cwww_bench t(339, 8, [](SimDALICWWW& d) {
        std::vector<uint8_t> bank3(15, 0), bank4(13, 0);
        bank3[0] = 14;
        bank3[2] = 0xFF;
        bank3[9] = 0x02;  // f2: the Tc step
        bank4[0] = 12;
        bank4[2] = 0xFF;
        bank4[9] = 5;
        d.bank_at(3).bytes = bank3;
        d.bank_at(4).bytes = bank4;
    });
    t.page->resize(1100, 900);
    t.page->show();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    QTabWidget* tabs = t.page->findChild<QTabWidget*>("cwww_tabs");
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "DALI Parameters");
    EXPECT_EQ(tabs->tabText(1), "Tavrish Extensions");
    EXPECT_EQ(tabs->currentIndex(), 0);

    QSlider* max_slider = t.page->rows[gear_levels_page::max_row].slider;
    struct placed {
        const char* what;
        QWidget* widget;
        int tab;
    };
    const placed places[] = {
        {"scene level", t.page->scene_edits[3], 0},
        {"scene Tc", t.page->scene_colour_edits[3][0], 0},
        {"Tc limits", t.page->limits_box, 0},
        {"MAX level", max_slider, 0},
        {"power-on Tc", t.page->power_on_tc_box, 0},
        {"Tc step", t.page->extensions_tab->tc_step_edit, 1},
        {"auto activation", t.page->extensions_tab->activation_box, 1},
        {"calibration", t.page->extensions_tab->calibration_box, 1},
        {"broadcast option", t.page->extensions_tab->broadcast_box, 1},
    };
    for (const placed& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(tabs->widget(p.tab)->isAncestorOf(p.widget));
    }
    EXPECT_FALSE(tabs->isAncestorOf(t.page->group_boxes[0])) << "the groups stay above the tabs";
    EXPECT_FALSE(tabs->isAncestorOf(t.page->recall_max)) << "and so do the direct commands";
    EXPECT_TRUE(t.page->group_boxes[0]->isVisible());

    // Each tab shows its own part only.
    EXPECT_TRUE(max_slider->isVisible());
    EXPECT_FALSE(t.page->extensions_tab->tc_step_edit->isVisible());
    EXPECT_EQ(max_slider->value(), 240) << "the MAX level the gear holds";
    t.bus->clear();
    tabs->tabBar()->setCurrentIndex(1);
    EXPECT_TRUE(t.page->extensions_tab->tc_step_edit->isVisible());
    EXPECT_FALSE(max_slider->isVisible());
    EXPECT_EQ(t.page->extensions_tab->tc_step_edit->text(), "5") << "bank 4 cell 9 as the gear holds it";
    EXPECT_TRUE(t.bus->log().empty()) << "a tab is no read";
    EXPECT_FALSE(t.page->is_modified());

    // One value on each tab, then one Write.
    t.page->extensions_tab->tc_step_edit->setText("7");
    tabs->tabBar()->setCurrentIndex(0);
    max_slider->setValue(230);
    EXPECT_TRUE(t.page->is_modified());
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.twin->max_level, 230);
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(9), 7);
    EXPECT_EQ(tabs->currentIndex(), 0) << "the write keeps the tab shown";

    // Read again: both tabs show what the gear now holds.
    t.twin->max_level = 200;
    t.twin->bank_at(4).bytes.at(9) = 9;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(max_slider->value(), 200);
    EXPECT_EQ(t.page->extensions_tab->tc_step_edit->text(), "9");
}

}  // namespace

namespace {

// In the property view: a Read of the tunable-white gear that fails takes
// the bar's Write away, the next Read that succeeds offers it again.
TEST_F(GearPage, TunableWhiteFailedReadLeavesTheBarsWriteDisabled)
{
    cwww_bench t(cwww_type, 8);
    t.page.reset();
    property_view_bench v(*t.network, *t.device);
    auto* page = dynamic_cast<CDALICWWWProperties*>(v.page);
    ASSERT_TRUE(page);
    // The gear answers at its address 5, or no more at 9.
    v.expect_write_follows_read([&](bool answers) { t.twin->short_address = answers ? 5 : 9; });
    EXPECT_EQ(page->rows[gear_levels_page::max_row].slider->value(), 240);
}

}  // namespace

// The colour pages that send a level in whole percent (tunable white, xy,
// RGB, RGBW) show the brightness picture 187 along the level slider.
TEST(ColourGearPages, TheLevelSliderShowsTheBrightnessPicture)
{
    page_test_app();
    stand_in_picture_library library(187, 24, 0xFF808080);
    const std::pair<const char*, std::function<std::unique_ptr<gear_levels_page>()>> pages[] = {
        {"tunable white", [] { return std::make_unique<CDALICWWWProperties>(); }},
        {"xy", [] { return std::make_unique<CDALIXYProperties>(); }},
        {"RGB", [] { return std::make_unique<CDALIRGBProperties>(); }},
        {"RGBW", [] { return std::make_unique<CDALIRGBWProperties>(); }},
    };
    const shared_picture expected = library.registry->get_cached_bitmap(187);
    for (const auto& [name, make] : pages) {
        SCOPED_TRACE(name);
        const std::unique_ptr<gear_levels_page> page = make();
        auto* slider = dynamic_cast<CMySliderControl*>(page->set_level_slider);
        ASSERT_TRUE(slider);
        ASSERT_TRUE(slider->channel_picture().has_image());
        EXPECT_EQ(slider->channel_picture().key, expected.key);
    }
}
