// The DALI-1 phase dimmer's page offscreen against a simulated DALI-1 gear
// on the virtual bus (the device-type 4 and 7 answers scripted): each tab
// is read when it is entered and Write sends the current tab's values; a
// tab left with changes asks whether to write them; the read of all
// devices reads and a full write writes every tab; a mode write asks the
// device types and the levels that follow the mode again; devices without
// the system-failure level neither show nor write it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

#include "configurator/ui/message_boxes.h"

#include "common/text/text.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/pages/framework/tests/header_checks.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/framework/tests/property_view_bench.h"
#include "configurator/pages/multi_controller/phase_dimmer/pd1_page.h"

namespace {

using frame = logging_bus::frame;
// The save question answered by the test.
struct pd1_test_page : DALI_PDMainPage {
    int answer = IDNO;
    int asked = 0;
    int ask_save_changes() override
    {
        ++asked;
        return answer;
    }
};
using pd1_bench = gear_page_bench<pd1_test_page, SimDALIBallast>;
using S = DALIPD_DeviceSettings;
constexpr int phase_dimmer_type = 260;

// Bank 3 with the maker's bytes at locations 3 and 4.
void maker_bank(SimDALIBallast& d, uint8_t mode)
{
    std::vector<uint8_t> bank3(5, 0);
    bank3[0] = 4;
    bank3[2] = 0xFF;
    bank3[3] = 0xC0;
    bank3[4] = mode;
    d.bank_at(3).bytes = bank3;
}

struct Pd1Page : ::testing::Test {
    static void SetUpTestSuite()
    {
        page_test_app();
        install_pd1_page();
    }
};

}  // namespace

namespace {

// Whether a command (of the device type given) went to the gear's own address.
bool sent(const pd1_bench& t, int opcode, int device_type = -1)
{
    const std::vector<frame> frames = t.own_frames();
    return std::any_of(frames.begin(), frames.end(), [&](const frame& f) {
        return f.word == word(own, opcode) && (device_type < 0 || f.dt == device_type);
    });
}

// Device type 7 features 0x08 (thresholds offered), the thresholds given,
// physical minimum 10,
// 1 for the other status queries, no answer to the threshold stores.
std::function<std::optional<int>(uint16_t)> dt7_answers(std::array<int, 4>& thresholds, int& features_asked)
{
    return [&](uint16_t w) -> std::optional<int> {
        if ((w >> 8) != own) return std::nullopt;
        const int op = w & 0xFF;
        if (op == 240) {
            ++features_asked;
            return 0x08;
        }
        if (op >= 242 && op <= 245) return thresholds[static_cast<size_t>(op - 242)];
        if (op == 154) return 10;  // QUERY PHYSICAL MINIMUM LEVEL
        if (op == 238 || op == 239 || op == 241 || op == 246 || op == 247 || op == 248) return 1;
        if (op >= 225 && op <= 228) return -2;
        return std::nullopt;
    };
}

}  // namespace

TEST_F(Pd1Page, EachTabIsReadWhenEnteredAndWritesItsOwnValues)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    t.bus->intercept = dt7_answers(thresholds, features_asked);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    const S& held = t.held();
    EXPECT_TRUE(held.validity.test(S::groups_bit));
    EXPECT_EQ(held.groups, 0x0009) << "the gear's groups 0 and 3";
    EXPECT_EQ(t.device->groups, 0x0009) << "the node keeps the mask read";
    EXPECT_TRUE(held.validity.test(S::load_rating_bit)) << "the device-type 4 status with every read";
    EXPECT_EQ(held.parameters[S::max_level_index], 240);
    EXPECT_FALSE(held.validity.test(S::dt7_thresholds_bit)) << "the general tab reads no thresholds";
    EXPECT_FALSE(sent(t, 242, 7));
    EXPECT_TRUE(pd1::thresholds_offered(held));
    ASSERT_TRUE(pd1::mode_byte(held)) << "the maker's bytes until they were read";
    EXPECT_EQ(*pd1::mode_byte(held), 0x00);
    EXPECT_TRUE(t.page->tabs->isTabVisible(DALI_PDMainPage::thresholds_tab));
    EXPECT_TRUE(t.page->tabs->isTabVisible(DALI_PDMainPage::extension_tab));
    EXPECT_EQ(t.page->tabs->tabText(DALI_PDMainPage::extension_tab), "Tavrish extensions");
    EXPECT_FALSE(t.page->rows[DALI_PDMainPage::system_failure_row].slider->isVisibleTo(t.page.get()))
        << "hardware without the system-failure level";
    EXPECT_FALSE(held.validity.test(S::system_failure_level_bit));
    EXPECT_FALSE(t.page->is_modified());
    ASSERT_TRUE(held.validity.test(S::phys_min_level_bit));
    EXPECT_EQ(t.page->rows[DALI_PDMainPage::min_row].slider->minimum(), 10)
        << "MIN from the physical minimum on";
    EXPECT_EQ(t.page->rows[DALI_PDMainPage::max_row].slider->minimum(), 1);

    // The device-type 7 features answered once are not asked again.
    const int asked = features_asked;
    t.read();
    EXPECT_EQ(features_asked, asked + 1) << "only the device-type 4 features are asked again";

    // Entering the thresholds tab reads its values alone.
    t.bus->clear();
    t.page->tabs->setCurrentIndex(DALI_PDMainPage::thresholds_tab);
    EXPECT_EQ(t.page->asked, 0) << "nothing changed: no question";
    EXPECT_EQ(t.page->current_tab, DALI_PDMainPage::thresholds_tab);
    EXPECT_TRUE(held.validity.test(S::dt7_thresholds_bit));
    EXPECT_FALSE(sent(t, 161)) << "no QUERY MAX LEVEL";
    EXPECT_EQ(t.page->thresholds_panel->threshold_sliders[2]->value(), 0x60);
    EXPECT_TRUE(t.page->thresholds_panel->thresholds_box->isEnabled());

    // Write on this tab sends the four thresholds and nothing of the others.
    t.page->thresholds_panel->threshold_sliders[0]->setValue(0x44);
    EXPECT_TRUE(t.page->is_modified());
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0);
    std::vector<frame> stores;
    for (const frame& f : t.own_frames())
        if ((f.word & 0xFF) < 225 || (f.word & 0xFF) > 228) {
            EXPECT_NE(f.word & 0xFF, 42) << "no MAX LEVEL";
            EXPECT_NE(f.word & 0xFF, 64) << "no scene";
        } else {
            stores.push_back(f);
        }
    EXPECT_EQ(stores, (std::vector<frame>{{word(own, 225), 0x44, 7}, {word(own, 226), 0x30, 7},
                                          {word(own, 227), 0x60, 7}, {word(own, 228), 0x50, 7}}));
    for (const frame& f : t.bus->log()) EXPECT_NE(f.word >> 8, 0xC7) << "no bank write";
    EXPECT_EQ(held.parameters[S::dt7_thresholds_index], 0x44);
}

// A threshold store the bus does not carry fails the write: the thresholds
// after it are not sent and the device's settings keep what it holds.
TEST_F(Pd1Page, AThresholdStoreTheBusDoesNotCarryFailsTheWrite)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    const auto answers = dt7_answers(thresholds, features_asked);
    bool failing = false;
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        // STORE DTR AS UP SWITCH-OFF THRESHOLD: a bus failure.
        if (failing && w == word(own, 226)) return -5;
        return answers(w);
    };
    t.read();
    t.page->tabs->setCurrentIndex(DALI_PDMainPage::thresholds_tab);
    ASSERT_EQ(t.page->current_tab, DALI_PDMainPage::thresholds_tab);
    ASSERT_TRUE(t.page->thresholds_panel->thresholds_box->isEnabled());
    t.page->thresholds_panel->threshold_sliders[0]->setValue(0x44);
    t.page->thresholds_panel->threshold_sliders[1]->setValue(0x33);
    failing = true;
    t.bus->clear();
    t.write();
    EXPECT_EQ(t.page->operation_result, 0) << "the write failed";
    EXPECT_FALSE(t.page->status_text.empty());
    EXPECT_TRUE(sent(t, 225, 7));
    EXPECT_FALSE(sent(t, 227, 7)) << "nothing after the failed store";
    EXPECT_FALSE(sent(t, 228, 7));
    const S& held = t.held();
    EXPECT_EQ(held.parameters[S::dt7_thresholds_index], 0x40) << "the device's settings keep what was read";
    EXPECT_EQ(held.parameters[S::dt7_thresholds_index + 1], 0x30);
    EXPECT_TRUE(t.page->is_modified()) << "the edits stay marked";
}

// The device-type 4 features are QUERY FEATURES' answer and the contents of
// DTR0 and DTR1 it leaves: QUERY CONTENT DTR0 and QUERY CONTENT DTR1 go out
// once each right after it; a lost answer leaves the features unknown until
// the next read asks them again.
TEST_F(Pd1Page, TheFeatureBytesOfTheDtrsAreAskedOnceEach)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    const auto answers = dt7_answers(thresholds, features_asked);
    // The device-type 4 QUERY FEATURES follows QUERY DIMMING CURVE (238);
    // the first QUERY CONTENT DTR0 after it goes unanswered, later ones
    // answer 0x12.
    bool after_curve = false, features_sent = false, lost = false;
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if (w == word(own, 238)) after_curve = true;
        if (w == word(own, 240) && after_curve) features_sent = true;
        if (w == word(own, 152)) {
            const bool lose = features_sent && !lost;
            features_sent = after_curve = false;
            if (lose) {
                lost = true;
                return -2;
            }
            return 0x12;
        }
        if (w == word(own, 156)) return 0x34;
        return answers(w);
    };
    // The two frames after the device-type 4 QUERY FEATURES (240), repeats
    // included.
    const auto after_features = [&t] {
        const std::vector<frame> f = t.bus->log();
        for (size_t i = 0; i + 2 < f.size(); ++i)
            if (f[i].word == word(own, 240) && f[i].dt == 4) return std::vector<frame>{f[i + 1], f[i + 2]};
        return std::vector<frame>{};
    };
    const std::vector<frame> once = {{word(own, 152), -1, -1}, {word(own, 156), -1, -1}};
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const S& held = t.held();
    EXPECT_EQ(after_features(), once) << "QUERY CONTENT DTR0, then QUERY CONTENT DTR1, each once";
    EXPECT_FALSE(held.validity.test(S::dt4_features_bit)) << "DTR0 did not answer";

    t.bus->clear();
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(after_features(), once);
    ASSERT_TRUE(held.validity.test(S::dt4_features_bit));
    EXPECT_EQ(held.parameters[S::dt4_features_index + 1], 0x12);
    EXPECT_EQ(held.parameters[S::dt4_features_index + 2], 0x34);
}

// The tab captions come from the string table (444 "Einstellungen", 550
// "DT7-Einstellungen", 1023 "Extensions" for device type 404, else 693
// "Tavrish extensions"), in the program's language.
TEST_F(Pd1Page, TheTabsAreCaptionedFromTheStringTable)
{
    const table_texts texts({{444, "Settings"}, {550, "DT7 settings"}, {1023, "Extensions (404)"},
                             {693, "Maker extensions"}});
    const struct {
        int type;
        const char* extensions;
    } cases[] = {{phase_dimmer_type, "Maker extensions"}, {404, "Extensions (404)"}};
    for (const auto& c : cases) {
        pd1_bench t(c.type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
        std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
        int features_asked = 0;
        t.bus->intercept = dt7_answers(thresholds, features_asked);
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << c.type;
        ASSERT_TRUE(t.page->tabs->isTabVisible(DALI_PDMainPage::thresholds_tab)) << c.type;
        ASSERT_TRUE(t.page->tabs->isTabVisible(DALI_PDMainPage::extension_tab)) << c.type;
        EXPECT_EQ(t.page->tabs->tabText(DALI_PDMainPage::general_tab), "Settings") << c.type;
        EXPECT_EQ(t.page->tabs->tabText(DALI_PDMainPage::thresholds_tab), "DT7 settings") << c.type;
        EXPECT_EQ(t.page->tabs->tabText(DALI_PDMainPage::extension_tab), c.extensions) << c.type;
        EXPECT_EQ(t.page->tabs->widget(DALI_PDMainPage::general_tab), t.page->general_panel);
        EXPECT_EQ(t.page->tabs->widget(DALI_PDMainPage::thresholds_tab), t.page->thresholds_panel);
        EXPECT_EQ(t.page->tabs->widget(DALI_PDMainPage::extension_tab), t.page->extensions_panel);
    }
}

// Each threshold row has its unit behind the edit: "%" while the edits show
// percent on the logarithmic curve, empty with "No dimensions", where the
// edits show the raw value.
TEST_F(Pd1Page, TheThresholdUnitsFollowNoDimensions)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 170, 0x50};
    int features_asked = 0;
    t.bus->intercept = dt7_answers(thresholds, features_asked);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->tabs->setCurrentIndex(DALI_PDMainPage::thresholds_tab);
    ASSERT_EQ(t.page->thresholds_panel->threshold_sliders[2]->value(), 170);
    std::array<QLabel*, 4> units{};
    for (int k = 0; k < 4; ++k) {
        units[static_cast<size_t>(k)] = t.page->findChild<QLabel*>(QString("pd1_threshold_unit_%1").arg(k));
        ASSERT_TRUE(units[static_cast<size_t>(k)]) << k;
    }
    const struct {
        bool checked;
        const char* unit;
    } states[] = {{false, "%"}, {true, ""}, {false, "%"}};
    for (const auto& state : states) {
        SCOPED_TRACE(state.checked);
        if (t.page->thresholds_panel->no_dimensions->isChecked() != state.checked) t.page->thresholds_panel->no_dimensions->click();
        for (QLabel* unit : units) EXPECT_EQ(unit->text(), state.unit);
        if (state.checked) EXPECT_EQ(t.page->thresholds_panel->threshold_edits[2]->text(), "170");
        else EXPECT_NE(t.page->thresholds_panel->threshold_edits[2]->text(), "170");
    }
}

TEST_F(Pd1Page, LeavingATabWithChangesAsks)
{
    struct row {
        int answer;
        int tab_after;
        bool written;
    };
    const row rows[] = {
        {IDCANCEL, DALI_PDMainPage::thresholds_tab, false},
        {IDNO, DALI_PDMainPage::extension_tab, false},
        {IDYES, DALI_PDMainPage::extension_tab, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.answer);
        pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
        std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
        int features_asked = 0;
        t.bus->intercept = dt7_answers(thresholds, features_asked);
        t.read();
        t.page->tabs->setCurrentIndex(DALI_PDMainPage::thresholds_tab);
        t.page->answer = r.answer;
        t.page->thresholds_panel->threshold_sliders[1]->setValue(0x33);
        t.bus->clear();
        t.page->tabs->setCurrentIndex(DALI_PDMainPage::extension_tab);
        EXPECT_EQ(t.page->asked, 1);
        EXPECT_EQ(t.page->tabs->currentIndex(), r.tab_after);
        EXPECT_EQ(t.page->current_tab, r.tab_after);
        EXPECT_EQ(sent(t, 226), r.written) << "STORE DTR AS UP SWITCH-OFF THRESHOLD";
        EXPECT_EQ(t.held().parameters[S::dt7_thresholds_index + 1], r.written ? 0x33 : 0x30);
        EXPECT_EQ(t.page->is_modified(), r.answer == IDCANCEL) << "Cancel keeps the changes";
        if (r.answer == IDCANCEL) {
            EXPECT_EQ(t.page->thresholds_panel->threshold_sliders[1]->value(), 0x33);
        }
    }
}

TEST_F(Pd1Page, TheModeWriteAsksTheDeviceTypesAndTheLevelsThatFollowTheMode)
{
    pd1_bench t(phase_dimmer_type, 7, [](SimDALIBallast& d) {
        maker_bank(d, 0x80);
        d.device_type_answer = 7;
    });
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if ((w >> 8) != own) return std::nullopt;
        if ((w & 0xFF) == 240) return 0x00;  // no thresholds
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_FALSE(t.page->tabs->isTabVisible(DALI_PDMainPage::thresholds_tab));
    EXPECT_FALSE(t.page->rows[DALI_PDMainPage::max_row].slider->isEnabled()) << "MAX is not the user's to set";
    EXPECT_FALSE(t.page->rows[DALI_PDMainPage::min_row].slider->isEnabled());
    EXPECT_TRUE(t.page->rows[DALI_PDMainPage::power_on_row].slider->isEnabled());
    t.page->rows[DALI_PDMainPage::max_row].slider->setValue(200);
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0);
    for (const frame& f : t.own_frames()) {
        EXPECT_NE(f.word & 0xFF, 42) << "no MAX in device type 7 without thresholds";
        EXPECT_NE(f.word & 0xFF, 43) << "no MIN";
    }
    EXPECT_TRUE(sent(t, 45)) << "the general tab's values";
    for (const frame& f : t.bus->log()) EXPECT_NE(f.word >> 8, 0xC7) << "no bank write from the general tab";

    t.page->tabs->setCurrentIndex(DALI_PDMainPage::extension_tab);
    EXPECT_EQ(t.page->asked, 0);
    EXPECT_TRUE(t.page->extensions_panel->mode_dt7->isChecked());
    t.page->extensions_panel->mode_dt4->click();
    EXPECT_TRUE(t.page->is_modified());
    // The gear answers as device type 4 once the byte is taken.
    t.twin->device_type_answer = 4;
    t.twin->min_level = 30;
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.twin->bank_at(3).bytes.at(4), 0x00);
    EXPECT_EQ(t.twin->bank_at(3).bytes.at(2), 0xFF) << "locked again";
    EXPECT_TRUE(sent(t, 153)) << "QUERY DEVICE TYPE";
    EXPECT_TRUE(sent(t, 154)) << "QUERY PHYSICAL MINIMUM LEVEL";
    EXPECT_TRUE(sent(t, 162)) << "QUERY MIN LEVEL";
    EXPECT_TRUE(t.device->device_types.test(4)) << "the device answers as device type 4 now";
    EXPECT_FALSE(t.device->device_types.test(7));
    EXPECT_EQ(t.held().parameters[S::min_level_index], 30);
    EXPECT_FALSE(sent(t, 45)) << "nothing of the general tab";
}

// MAX and MIN are the user's to set, shown and written, by what the gear
// answers as (its device-type list), whatever the mode byte it holds says:
// the two can disagree until the device types are asked again.
TEST_F(Pd1Page, MaxAndMinFollowTheDeviceTypesTheGearAnswersNotItsModeByte)
{
    const struct {
        int answers_as;
        uint8_t mode;
        bool max_min;
    } rows[] = {
        {7, 0x00, false},  // the byte says device type 4
        {4, 0x80, true},   // the byte says device type 7
        {4, 0x00, true},
        {7, 0x80, false},
        // Neither 4 nor 7: nothing of MAX and MIN is written, so the rows
        // are not offered either.
        {0, 0x00, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "device type " << row.answers_as << ", mode " << int(row.mode));
        pd1_bench t(phase_dimmer_type, static_cast<uint8_t>(row.answers_as), [&](SimDALIBallast& d) {
            maker_bank(d, row.mode);
            d.device_type_answer = static_cast<uint8_t>(row.answers_as);
        });
        t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
            if ((w >> 8) == own && (w & 0xFF) == 240) return 0x00;  // no thresholds
            return std::nullopt;
        };
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        ASSERT_EQ(pd1::mode_byte(t.held()), std::optional<uint8_t>(row.mode));
        EXPECT_EQ(t.page->rows[DALI_PDMainPage::max_row].slider->isEnabled(), row.max_min);
        EXPECT_EQ(t.page->rows[DALI_PDMainPage::min_row].slider->isEnabled(), row.max_min);
        // Where MAX and MIN are not the user's, trackbars standing elsewhere
        // leave the working copy's values alone.
        t.page->rows[DALI_PDMainPage::max_row].slider->setValue(row.max_min ? 200 : 100);
        t.page->rows[DALI_PDMainPage::min_row].slider->setValue(row.max_min ? 40 : 50);
        t.page->rows[DALI_PDMainPage::power_on_row].slider->setValue(180);
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_EQ(sent(t, 42), row.max_min) << "STORE THE DTR AS MAX LEVEL";
        EXPECT_EQ(sent(t, 43), row.max_min) << "STORE THE DTR AS MIN LEVEL";
        EXPECT_TRUE(sent(t, 45));
        if (row.max_min) {
            EXPECT_EQ(t.twin->max_level, 200);
            EXPECT_EQ(t.twin->min_level, 40);
        } else {
            EXPECT_EQ(t.twin->max_level, 240) << "the gear keeps its own";
            EXPECT_EQ(t.held().parameters[S::max_level_index], 240) << "the settings keep the MAX read";
            EXPECT_EQ(t.held().parameters[S::min_level_index], 20) << "the settings keep the MIN read";
        }
    }
}

TEST_F(Pd1Page, AModeWriteTheDeviceRefusesFailsAndStillAsksTheDeviceTypesAgain)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) {
        maker_bank(d, 0x00);
        d.device_type_answer = 4;
    });
    bool refuse = false;
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if (refuse && (w >> 8) == 0xC7) return -3;  // WRITE MEMORY LOCATION: a bus error
        return std::nullopt;
    };
    t.read();
    t.page->tabs->setCurrentIndex(DALI_PDMainPage::extension_tab);
    ASSERT_EQ(t.page->current_tab, DALI_PDMainPage::extension_tab);
    t.page->extensions_panel->mode_dt7->click();
    refuse = true;
    t.bus->clear();
    t.write();
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(t.twin->bank_at(3).bytes.at(4), 0x00);
    EXPECT_TRUE(sent(t, 153)) << "QUERY DEVICE TYPE";
    EXPECT_TRUE(sent(t, 162)) << "QUERY MIN LEVEL";
    EXPECT_EQ(*pd1::mode_byte(t.held()), 0x00) << "the device's settings keep what it holds";
}

TEST_F(Pd1Page, TheReadOfAllDevicesReadsAndAFullWriteWritesEveryTab)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) {
        maker_bank(d, 0x00);
        d.device_type_answer = 4;  // the identification answers
    });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    t.bus->intercept = dt7_answers(thresholds, features_asked);
    t.read();  // the maker's bytes, so that the extensions tab exists
    batch_read_active = true;
    t.bus->clear();
    t.read();
    batch_read_active = false;
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_TRUE(sent(t, 161)) << "the general tab";
    EXPECT_TRUE(t.held().validity.test(S::dt7_thresholds_bit)) << "the thresholds tab";
    EXPECT_TRUE(sent(t, 197)) << "the extensions tab: READ MEMORY LOCATION, its bytes known already";

    // The general tab's edits are stored; the other tabs write what the
    // device's settings hold.
    page_services().full_write_pending = [](CDALIDevice&) { return true; };
    t.page->rows[DALI_PDMainPage::power_on_row].slider->setValue(180);
    t.bus->clear();
    t.write();
    page_services().full_write_pending = nullptr;
    ASSERT_NE(t.page->operation_result, 0);
    const std::vector<frame> frames = t.own_frames();
    const auto at = [&](int opcode) {
        return std::find_if(frames.begin(), frames.end(), [&](const frame& f) { return f.word == word(own, opcode); });
    };
    ASSERT_NE(at(45), frames.end()) << "the general tab's values";
    EXPECT_EQ(at(45)->dtr, 180);
    ASSERT_NE(at(228), frames.end()) << "the thresholds";
    EXPECT_EQ(at(228)->dtr, 0x50);
    EXPECT_LT(at(45), at(228));
    const std::vector<frame> all = t.bus->log();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const frame& f) { return (f.word >> 8) == 0xC7; }))
        << "the mode byte";
    EXPECT_EQ(t.twin->bank_at(3).bytes.at(4), 0x00);
}

// A full write whose general values the bus does not carry fails, although
// the thresholds and the mode after them are still written.
TEST_F(Pd1Page, AFullWriteWhoseGeneralValuesFailFails)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) {
        maker_bank(d, 0x00);
        d.device_type_answer = 4;
    });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    const auto answers = dt7_answers(thresholds, features_asked);
    bool failing = false;
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        // STORE THE DTR AS POWER ON LEVEL: a bus failure.
        if (failing && w == word(own, 45)) return -5;
        return answers(w);
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    page_services().full_write_pending = [](CDALIDevice&) { return true; };
    t.page->rows[DALI_PDMainPage::power_on_row].slider->setValue(180);
    failing = true;
    t.bus->clear();
    t.write();
    page_services().full_write_pending = nullptr;
    EXPECT_EQ(t.page->operation_result, 0) << "the general values were not all written";
    EXPECT_TRUE(sent(t, 228, 7)) << "the thresholds are written all the same";
    EXPECT_NE(t.held().parameters[S::power_on_level_index], 180) << "the device's settings keep what it holds";
}

TEST_F(Pd1Page, ASkippedReadTakesTheFactoryValuesFromFirmware350On)
{
    for (const uint32_t version : {0x030500u, 0x030400u}) {
        pd1_bench t(phase_dimmer_type, 7);
        t.device->set_firmware_version(version);
        t.page->on_read_skipped();
        const S& s = t.held();
        const bool factory = version >= 0x030500u;
        EXPECT_EQ(s.validity.test(S::dt7_thresholds_bit), factory) << std::hex << version;
        EXPECT_EQ(s.validity.test(S::bank_bytes_bit), factory);
        EXPECT_EQ(pd1::thresholds_offered(s), factory);
        EXPECT_TRUE(t.device->device_types.test(4)) << "mode byte 0 (or older firmware): device type 4";
        EXPECT_FALSE(t.device->device_types.test(7));
        EXPECT_TRUE(s.validity.test(S::groups_bit)) << "the gear values from the device object";
        EXPECT_EQ(t.page->firmware_gate.is_control_supported(0, 0), factory) << "the page's gate has the firmware";
    }
}

TEST_F(Pd1Page, TheLampButtonsAndTheLevelServeEveryTabWithOneFrameEach)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    t.bus->intercept = dt7_answers(thresholds, features_asked);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->tabs->setCurrentIndex(DALI_PDMainPage::thresholds_tab);
    ASSERT_EQ(t.page->current_tab, DALI_PDMainPage::thresholds_tab);
    for (QWidget* w : {static_cast<QWidget*>(t.page->recall_max), static_cast<QWidget*>(t.page->recall_min),
                       static_cast<QWidget*>(t.page->off), static_cast<QWidget*>(t.page->set_level_box),
                       static_cast<QWidget*>(t.page->picture)})
        EXPECT_TRUE(w->isVisibleTo(t.page.get())) << w->objectName().toStdString() << " outside the tabs";
    EXPECT_FALSE(t.page->actual_level->isVisibleTo(t.page.get())) << "this page shows no actual level";

    const auto click = [&](QPushButton* button) {
        t.bus->clear();
        button->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        return t.bus->log();
    };
    const struct {
        QPushButton* button;
        uint16_t frame;
    } commands[] = {{t.page->recall_max, word(own, 5)}, {t.page->recall_min, word(own, 6)}, {t.page->off, word(own, 0)}};
    for (const auto& c : commands) {
        const std::vector<frame> sent_frames = click(c.button);
        ASSERT_EQ(sent_frames.size(), 1u) << c.button->text().toStdString() << ": one frame, no poll after it";
        EXPECT_EQ(sent_frames[0].word, c.frame);
        EXPECT_FALSE(t.page->poll_timer->isActive());
    }

    // The percent entry moves the slider on the curve; the text stays as typed.
    const struct {
        const char* text;
        int position;
    } entries[] = {{"100", 254}, {"0", 0}, {"0.05", 0}, {"150", 254}, {"1", 85}, {"abc", 85}, {"", 85}};
    for (const auto& e : entries) {
        t.page->set_level_edit->setText(e.text);
        emit t.page->set_level_edit->textEdited(e.text);
        EXPECT_EQ(t.page->set_level_slider->value(), e.position) << e.text;
        EXPECT_EQ(t.page->set_level_edit->text(), e.text);
    }
    const std::vector<frame> level = click(t.page->set_level);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].word, 0x0A55) << "direct arc power 85 to the device's own address";
}

TEST_F(Pd1Page, AMakerBankFiledShortGrowsToFiveBytesOnAModeStore)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    t.bus->intercept = dt7_answers(thresholds, features_asked);
    t.device->set_firmware_version(0x030500);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    // Settings filed with only the first three bytes of bank 3.
    t.held().bank_bytes = {4, 0, 0xFF};
    t.page->page_copy = t.held();
    t.page->refresh_page();
    ASSERT_TRUE(t.page->tabs->isTabVisible(DALI_PDMainPage::extension_tab)) << "the bytes count as read";
    // Entering the tab reads only what is missing: nothing here.
    page_services().read_devices_on_select = [] { return false; };
    t.page->tabs->setCurrentIndex(DALI_PDMainPage::extension_tab);
    page_services().read_devices_on_select = [] { return true; };
    EXPECT_TRUE(t.device->device_types.test(4)) << "an absent mode byte is device type 4";
    ASSERT_EQ(t.page->current_tab, DALI_PDMainPage::extension_tab);
    ASSERT_EQ(t.held().bank_bytes.size(), 3u) << "nothing missing, so nothing read";
    EXPECT_TRUE(t.page->extensions_panel->mode_dt4->isChecked());
    EXPECT_FALSE(t.page->extensions_panel->broadcast_disable->isChecked());
    t.page->extensions_panel->mode_dt7->click();
    t.page->extensions_panel->broadcast_disable->click();
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    const std::vector<uint8_t>& bank = t.held().bank_bytes;
    ASSERT_EQ(bank.size(), 5u);
    EXPECT_EQ(bank[3], 0x00);
    EXPECT_EQ(bank[4], 0xC0);
    EXPECT_EQ(t.twin->bank_at(3).bytes.at(4), 0xC0);
    EXPECT_EQ(t.twin->bank_at(3).bytes.at(3), 0xC0) << "only location 4 is written";
}

// The system-failure level of the hardware types 105 and 108 from firmware
// 4.0.0 is a choice of 0 %, 100 % and no change: the level read checks its
// radio, and the one chosen goes to the gear as DTR0 0, 254 or 255 with
// STORE THE DTR AS SYSTEM FAILURE LEVEL (command 44, a configuration
// command: sent twice). Older firmware or other hardware shows no choice
// and neither asks (QUERY SYSTEM FAILURE LEVEL, 164) nor stores the level.
TEST_F(Pd1Page, TheSystemFailureLevelIsChosenAsOffFullOrNoChange)
{
    const struct {
        int hardware;
        uint32_t firmware;
        uint8_t held;          // the gear's level before
        const char* shown;     // the radio checked after the read (null: no choice shown)
        const char* chosen;    // the radio clicked before the write
        int stored;            // DTR0 of command 44, -1: not sent
    } rows[] = {
        {105, 0x040000, 100, "system_failure_unchanged", "system_failure_off", 0},
        {108, 0x040100, 0, "system_failure_off", "system_failure_full", 254},
        {105, 0x050000, 254, "system_failure_full", "system_failure_unchanged", 255},
        {105, 0x030900, 100, nullptr, nullptr, -1},
        {104, 0x040000, 100, nullptr, nullptr, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "hardware " << r.hardware << ", firmware " << std::hex << r.firmware);
        pd1_bench t(phase_dimmer_type, 4, [&](SimDALIBallast& d) {
            maker_bank(d, 0x00);
            d.system_failure_level = r.held;
        });
        t.device->product_code = r.hardware;
        t.device->set_valid(device_valid::product_code);
        t.device->set_firmware_version(r.firmware);
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << wstring_to_utf8(t.page->status_text);
        EXPECT_EQ(sent(t, 164), r.shown != nullptr) << "QUERY SYSTEM FAILURE LEVEL";
        QLabel* caption = nullptr;
        for (QLabel* l : t.page->findChildren<QLabel*>())
            if (l->text() == "System\nFailure\nLevel") caption = l;
        ASSERT_TRUE(caption);
        const std::pair<const char*, const char*> radios[] = {
            {"system_failure_off", "0%"}, {"system_failure_full", "100%"}, {"system_failure_unchanged", "No change"}};
        EXPECT_EQ(caption->isVisibleTo(t.page.get()), r.shown != nullptr);
        for (const auto& [name, text] : radios) {
            auto* radio = t.page->findChild<QRadioButton*>(name);
            ASSERT_TRUE(radio) << name;
            EXPECT_EQ(radio->text(), text);
            EXPECT_EQ(radio->isVisibleTo(t.page.get()), r.shown != nullptr) << name;
            if (!r.shown) continue;
            EXPECT_TRUE(radio->isEnabled()) << name;
            EXPECT_EQ(radio->isChecked(), std::string(name) == r.shown) << name;
        }
        EXPECT_FALSE(t.page->rows[DALI_PDMainPage::system_failure_row].slider->isVisibleTo(t.page.get()))
            << "no slider for the level";
        if (r.chosen) {
            t.page->findChild<QRadioButton*>(r.chosen)->click();
            EXPECT_TRUE(t.page->is_modified());
        }
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << wstring_to_utf8(t.page->status_text);
        std::vector<int> stores;
        for (const frame& f : t.bus->distinct())
            if (f.word == word(own, 44)) stores.push_back(f.dtr);
        const std::vector<uint16_t> twice = t.bus->sent_twice();
        if (r.stored < 0) {
            EXPECT_TRUE(stores.empty());
            EXPECT_EQ(t.twin->system_failure_level, r.held) << "the gear keeps its own";
            continue;
        }
        EXPECT_EQ(stores, std::vector<int>{r.stored}) << "DTR0, then STORE THE DTR AS SYSTEM FAILURE LEVEL";
        EXPECT_NE(std::find(twice.begin(), twice.end(), word(own, 44)), twice.end()) << "sent twice";
        EXPECT_EQ(t.twin->system_failure_level, r.stored);
        EXPECT_EQ(t.held().parameters[S::system_failure_level_index], r.stored);
    }
}

TEST(Pd1SceneEntry, WholePercentsOnTheCurveAndMaskForTheRest)
{
    const struct {
        const wchar_t* text;
        int level;
    } cases[] = {{L"", 0}, {L"0", 0}, {L"1", 85}, {L"100", 254}, {L"150", 254}, {L"0.5", 255}, {L"abc", 255},
                 {L"-5", 0}, {L" 50", 229}, {L"+7", 157},
                 // No number at all: the whole text is left over.
                 {L"+", 255}, {L"-", 255}, {L" ", 255}};
    for (const auto& c : cases) EXPECT_EQ(pd1::scene_level_of_text(c.text), c.level) << wstring_to_utf8(c.text);
}

// The general read asks, in this order: the group mask, QUERY PHYSICAL
// MINIMUM LEVEL, the sixteen scene levels, MAX, MIN, POWER ON (the
// system-failure level where the device has one), FADE TIME/RATE; no
// QUERY ACTUAL LEVEL.
TEST_F(Pd1Page, TheGeneralReadAsksThePhysicalMinimumSecondAndNoActualLevel)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    t.bus->intercept = dt7_answers(thresholds, features_asked);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << wstring_to_utf8(t.page->status_text);
    std::vector<int> asked;
    for (const frame& f : t.own_frames()) {
        const int op = f.word & 0xFF;
        if (f.dt >= 0 && f.dt != 0) continue;  // device-type queries of the maker's block
        if (op == 192 || op == 193 || op == 154 || op == 160 || (op >= 161 && op <= 165) || (op >= 176 && op <= 191))
            if (asked.empty() || asked.back() != op) asked.push_back(op);
    }
    std::vector<int> expected{192, 193, 154};
    for (int n = 0; n < 16; ++n) expected.push_back(176 + n);
    expected.insert(expected.end(), {161, 162, 163, 165});
    EXPECT_EQ(asked, expected);
    EXPECT_FALSE(sent(t, 160)) << "no QUERY ACTUAL LEVEL";
    EXPECT_TRUE(t.held().validity.test(S::phys_min_level_bit));
}

// The physical minimum is the gear's own: a later read whose QUERY
// PHYSICAL MINIMUM LEVEL goes unanswered keeps the one known, and MIN still
// starts there.
TEST_F(Pd1Page, AnUnansweredPhysicalMinimumKeepsTheOneKnown)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    const auto answers = dt7_answers(thresholds, features_asked);
    t.bus->intercept = answers;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << wstring_to_utf8(t.page->status_text);
    ASSERT_EQ(t.held().phys_min_level, 10);
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if (w == word(own, 154)) return -2;
        return answers(w);
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << wstring_to_utf8(t.page->status_text);
    EXPECT_TRUE(t.held().validity.test(S::phys_min_level_bit));
    EXPECT_EQ(t.held().phys_min_level, 10);
    EXPECT_EQ(t.page->rows[DALI_PDMainPage::min_row].slider->minimum(), 10);
}

// A system-failure level the settings carry (from a file or a copy) goes
// only to a device that has the level: hardware 105 with firmware 3.9 gets
// no STORE THE DTR AS SYSTEM FAILURE LEVEL, with 4.0 it does.
TEST_F(Pd1Page, ACarriedSystemFailureLevelGoesOnlyToADeviceThatHasIt)
{
    const struct {
        uint32_t firmware;
        bool stored;
    } rows[] = {{0x030900, false}, {0x040000, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "firmware " << std::hex << r.firmware);
        pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) {
            maker_bank(d, 0x00);
            d.system_failure_level = 100;
        });
        t.device->product_code = 105;
        t.device->set_valid(device_valid::product_code);
        t.device->set_firmware_version(r.firmware);
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << wstring_to_utf8(t.page->status_text);
        // The level as a network file brings it.
        t.held().parameters[S::system_failure_level_index] = 0;
        t.held().validity.set(S::system_failure_level_bit);
        if (auto* edit = dynamic_cast<S*>(t.device->settings_backup.get())) {
            edit->parameters[S::system_failure_level_index] = 0;
            edit->validity.set(S::system_failure_level_bit);
        }
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << wstring_to_utf8(t.page->status_text);
        EXPECT_EQ(sent(t, 44), r.stored) << "STORE THE DTR AS SYSTEM FAILURE LEVEL";
        EXPECT_EQ(t.page->firmware_gate.is_control_supported(1, 0), r.stored)
            << "the read gave the page's gate the firmware: 4.0.0 and later";
        if (!r.stored) EXPECT_EQ(t.twin->system_failure_level, 100) << "the gear keeps its own";
    }
}

// The general tab's write sends each frame once: a store the bus does not
// carry is not sent again, and the write fails there. The gear's scenes
// are all MASK, so scene 0 goes as REMOVE FROM SCENE 0 (0x50); STORE THE
// DTR AS POWER ON LEVEL is 0x2D (IEC 62386-102).
TEST_F(Pd1Page, TheGeneralWriteSendsEachStoreOnce)
{
    const struct {
        int opcode;
        const char* what;
    } cases[] = {{0x50, "REMOVE FROM SCENE 0"}, {0x2D, "STORE THE DTR AS POWER ON LEVEL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
        std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
        int features_asked = 0;
        const auto answers = dt7_answers(thresholds, features_asked);
        bool failing = false;
        t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
            if (failing && w == word(own, c.opcode)) return -5;  // a bus failure
            return answers(w);
        };
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        t.page->rows[DALI_PDMainPage::power_on_row].slider->setValue(180);
        failing = true;
        t.bus->clear();
        t.write();
        EXPECT_EQ(t.page->operation_result, 0) << "the write failed";
        // Every send as the interface was given it (a configuration command
        // sent twice is one send).
        const std::vector<frame> frames = t.bus->log();
        EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [&](const frame& f) { return f.word == word(own, c.opcode); }),
                  1)
            << "sent once";
    }
}

// A read skipped offline takes groups, scenes, MAX, MIN, POWER ON and the
// fades from the device object; the system-failure level stays unknown
// (it is neither shown as known nor written) even on hardware that has it.
TEST_F(Pd1Page, ASkippedReadLeavesTheSystemFailureLevelUnknown)
{
    pd1_bench t(phase_dimmer_type, 4);
    t.device->product_code = 105;
    t.device->set_valid(device_valid::product_code);
    t.device->set_firmware_version(0x040000);
    t.device->level2 = 0;
    t.page->on_read_skipped();
    const S& s = t.held();
    for (const unsigned bit : {S::groups_bit, S::scenes_bit, S::max_level_bit, S::min_level_bit, S::power_on_level_bit,
                               S::fade_time_bit, S::fade_rate_bit})
        EXPECT_TRUE(s.validity.test(bit)) << "bit " << bit;
    EXPECT_FALSE(s.validity.test(S::system_failure_level_bit));
}

// The general tab's sliders before anything was read: MIN and MAX 1..254,
// POWER ON 0..255, fade time 0..15, fade rate 1..15.
TEST_F(Pd1Page, TheGeneralSlidersStartAtTheirRanges)
{
    pd1_bench t(phase_dimmer_type, 4);
    const struct {
        int row;
        int minimum, maximum;
        const char* what;
    } rows[] = {{DALI_PDMainPage::min_row, 1, 254, "MIN Level"},
                {DALI_PDMainPage::max_row, 1, 254, "MAX Level"},
                {DALI_PDMainPage::power_on_row, 0, 255, "Power On Level"},
                {DALI_PDMainPage::fade_time_row, 0, 15, "Fade Time"},
                {DALI_PDMainPage::fade_rate_row, 1, 15, "Fade Rate"}};
    for (const auto& r : rows) {
        const QSlider* slider = t.page->rows[static_cast<size_t>(r.row)].slider;
        EXPECT_EQ(slider->minimum(), r.minimum) << r.what;
        EXPECT_EQ(slider->maximum(), r.maximum) << r.what;
    }
}

// Right at opening, before any read, the picture control holds the page's
// picture 509 and the level edit shows the trackbar's position 0 as percent.
TEST_F(Pd1Page, AtOpeningThePageShowsItsPictureAndTheLevelText)
{
    if (!g_picture_registry) install_picture_library();
    pd1_test_page page;
    ASSERT_EQ(page.picture->picture_count(), 1);
    shared_picture expected;
    g_picture_registry->get_picture(expected, 509);
    EXPECT_TRUE(expected.key.present());
    EXPECT_TRUE(page.picture->has_picture_at(expected, 0));
    EXPECT_EQ(page.set_level_slider->value(), 0);
    EXPECT_EQ(page.set_level_edit->text(), QStringLiteral("0"));
}

// The thresholds and extensions tabs' controls carry the ids of dialogs 310
// and 311.
TEST_F(Pd1Page, TheThresholdAndExtensionControlsCarryTheirDialogIds)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    const auto item = [&](int id) -> QWidget* {
        for (QWidget* w : t.page->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    const struct {
        int id;
        QWidget* widget;
    } items[] = {{1576, t.page->thresholds_panel->thresholds_box},       {1564, t.page->thresholds_panel->threshold_sliders[0]},
                 {1565, t.page->thresholds_panel->threshold_edits[0]},   {1933, t.page->thresholds_panel->threshold_units[0]},
                 {1566, t.page->thresholds_panel->threshold_sliders[1]}, {1567, t.page->thresholds_panel->threshold_edits[1]},
                 {1934, t.page->thresholds_panel->threshold_units[1]},   {1568, t.page->thresholds_panel->threshold_sliders[2]},
                 {1569, t.page->thresholds_panel->threshold_edits[2]},   {1935, t.page->thresholds_panel->threshold_units[2]},
                 {1570, t.page->thresholds_panel->threshold_sliders[3]}, {1571, t.page->thresholds_panel->threshold_edits[3]},
                 {1936, t.page->thresholds_panel->threshold_units[3]},   {1580, t.page->thresholds_panel->no_dimensions},
                 {1801, t.page->extensions_panel->broadcast_disable},    {1905, t.page->extensions_panel->mode_dt4},
                 {1906, t.page->extensions_panel->mode_dt7}};
    for (const auto& i : items) EXPECT_EQ(item(i.id), i.widget) << i.id;
    for (const int id : {1572, 1573, 1574, 1575, 1907}) EXPECT_TRUE(item(id)) << id;
}

// The page's own controls carry the ids of dialog 308 and the general tab's
// those of dialog 309.
TEST_F(Pd1Page, ThePageAndGeneralControlsCarryTheirDialogIds)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    const auto item = [&](int id) -> QWidget* {
        for (QWidget* w : t.page->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    DALI_PDMainPage& p = *t.page;
    using R = DALI_PDMainPage;
    // "Reset settings" (1482) and the actual level (1068, 1066) are there,
    // never shown.
    for (const int id : {1482, 1068, 1066}) {
        ASSERT_TRUE(item(id)) << id;
        EXPECT_TRUE(item(id)->isHidden()) << id;
    }
    EXPECT_EQ(item(1482)->property("text").toString(), QStringLiteral("Reset settings"));
    const struct {
        int id;
        QWidget* widget;
    } items[] = {{1205, p.picture},
                 {1175, p.tabs},
                 {1014, p.recall_max},
                 {1007, p.recall_min},
                 {1005, p.off},
                 {1066, p.actual_level},
                 {1956, p.set_level_box},
                 {1258, p.set_level_slider},
                 {1259, p.set_level_edit},
                 {1957, p.set_level_unit},
                 {1004, p.set_level},
                 {2040, p.group_boxes[0]},
                 {2055, p.group_boxes[15]},
                 {1018, p.scene_boxes[0]},
                 {1064, p.scene_edits[15]},
                 {1065, p.scene_units[15]},
                 {2070, p.rows[R::min_row].slider},
                 {1212, p.rows[R::min_row].edit},
                 {2071, p.rows[R::max_row].slider},
                 {2072, p.rows[R::power_on_row].slider},
                 {2074, p.rows[R::fade_time_row].slider},
                 {1083, p.rows[R::fade_rate_row].edit},
                 {1087, p.system_failure_label},
                 {1802, p.failure_off},
                 {1803, p.failure_full},
                 {1804, p.failure_unchanged}};
    for (const auto& i : items) EXPECT_EQ(item(i.id), i.widget) << i.id;
    for (const int id : {1000, 1017, 2056, 1068}) EXPECT_TRUE(item(id)) << id;
}

// Disabling the general tab takes box 2056 and its MIN, MAX, power-on and
// fade rows (labels, trackbars, edits, units) out of use with the groups
// and scenes; enabling brings them back.
TEST_F(Pd1Page, DisablingTheGeneralTabDisablesTheParameterRows)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) {
        maker_bank(d, 0x00);
        d.device_type_answer = 4;
        d.scenes[0] = 170;
    });
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const auto item = [&](int id) -> QWidget* {
        for (QWidget* w : t.page->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    const int ids[] = {1000, 2040, 2055, 1017, 1018, 1019, 1020, 2056,
                       1074, 2070, 1212, 1492,   // MIN Level
                       1071, 2071, 1069, 1493,   // MAX Level
                       1077, 2072, 1075, 1494,   // Power On Level
                       1084, 2074, 1080, 1490,   // Fade Time
                       1086, 2075, 1083, 1491};  // Fade Rate
    for (const int id : ids) {
        ASSERT_TRUE(item(id)) << id;
        EXPECT_TRUE(item(id)->isEnabled()) << id << " after the read";
    }
    t.page->disable_controls();
    for (const int id : ids) EXPECT_FALSE(item(id)->isEnabled()) << id << " after disable_controls";
    t.page->enable_controls();
    for (const int id : ids) EXPECT_TRUE(item(id)->isEnabled()) << id << " after enable_controls";
}

// Enabling a tab brings back every control disabling took out of use; the
// load that follows a read decides again which of them stay out of use: the
// system-failure choice shows again only with that load, the thresholds stay
// read-only while they did not answer, and the broadcast box while the mode
// byte is not known.
TEST_F(Pd1Page, EnablingATabBringsItsControlsBackAndTheLoadDecides)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) {
        maker_bank(d, 0x00);
        d.system_failure_level = 254;
    });
    // Thresholds offered (device type 7 features 0x08), none of them answered.
    t.bus->intercept = [](uint16_t w) -> std::optional<int> {
        if ((w >> 8) != own) return std::nullopt;
        const int op = w & 0xFF;
        if (op == 240) return 0x08;
        if (op >= 242 && op <= 245) return -2;
        return std::nullopt;
    };
    t.device->product_code = 105;
    t.device->set_valid(device_valid::product_code);
    t.device->set_firmware_version(0x040000);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << wstring_to_utf8(t.page->status_text);
    const QWidget* page = t.page.get();

    auto* choice = t.page->findChild<QRadioButton*>("system_failure_full");
    ASSERT_TRUE(choice);
    ASSERT_TRUE(choice->isVisibleTo(page));
    t.page->disable_controls();
    EXPECT_FALSE(choice->isVisibleTo(page));
    t.page->enable_controls();
    EXPECT_TRUE(choice->isEnabled());
    EXPECT_FALSE(choice->isVisibleTo(page)) << "hidden until the next load";
    t.page->refresh_page();
    EXPECT_TRUE(choice->isVisibleTo(page));
    EXPECT_TRUE(choice->isChecked());

    ASSERT_TRUE(t.page->tabs->isTabVisible(DALI_PDMainPage::thresholds_tab));
    t.page->tabs->setCurrentIndex(DALI_PDMainPage::thresholds_tab);
    ASSERT_EQ(t.page->current_tab, DALI_PDMainPage::thresholds_tab);
    QGroupBox* box = t.page->thresholds_panel->thresholds_box;
    EXPECT_FALSE(box->isEnabled()) << "the thresholds did not answer";
    // The unit labels are not among the controls that follow the thresholds;
    // each stands behind its edit, in its row.
    t.page->resize(900, 700);
    t.page->show();
    QCoreApplication::processEvents();
    for (size_t k = 0; k < 4; ++k) {
        const QLabel* unit = t.page->thresholds_panel->threshold_units[k];
        const QLineEdit* edit = t.page->thresholds_panel->threshold_edits[k];
        EXPECT_FALSE(edit->isEnabled()) << k;
        EXPECT_TRUE(unit->isEnabled()) << k;
        const QRect at = unit->geometry();
        const QRect edit_at(edit->mapTo(unit->parentWidget(), QPoint(0, 0)), edit->size());
        EXPECT_GE(at.left(), edit_at.right()) << k;
        EXPECT_TRUE(at.top() <= edit_at.center().y() && edit_at.center().y() <= at.bottom()) << k;
    }
    t.page->enable_controls();
    EXPECT_TRUE(box->isEnabled());
    t.page->refresh_page();
    EXPECT_FALSE(box->isEnabled());

    t.page->tabs->setCurrentIndex(DALI_PDMainPage::extension_tab);
    ASSERT_EQ(t.page->current_tab, DALI_PDMainPage::extension_tab);
    QCheckBox* broadcast = t.page->extensions_panel->broadcast_disable;
    ASSERT_TRUE(broadcast->isEnabled());
    t.page->page_copy.validity.reset(S::bank_bytes_bit);
    t.page->disable_controls();
    t.page->enable_controls();
    EXPECT_TRUE(broadcast->isEnabled());
    t.page->refresh_page();
    EXPECT_FALSE(broadcast->isEnabled());
}

// Selected after a phase dimmer that was read, a second one that does not
// answer gets the same page: its failed read leaves the rows off, not
// showing the first dimmer's groups, scenes and levels as its own.
TEST_F(Pd1Page, AFailedReadOnSelectionShowsNoValuesOfTheDimmerBefore)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) {
        maker_bank(d, 0x00);
        d.scenes[0] = 170;
    });
    const device_ptr silent = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    silent->short_address = 6;  // no gear answers at address 6
    silent->type = phase_dimmer_type;
    silent->set_device_type_list({4});
    silent->settings = std::make_shared<S>();
    t.page.reset();
    property_view_bench v(*t.network, *t.device);
    auto* page = dynamic_cast<DALI_PDMainPage*>(v.page);
    ASSERT_TRUE(page);
    ASSERT_NE(page->operation_result, 0);
    const auto item = [&](int id) -> QWidget* {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    // Group 0, scene 0's box and level, the power-on and fade time sliders.
    const int ids[] = {2040, 1018, 1019, 2072, 2074};
    for (const int id : ids) {
        ASSERT_TRUE(item(id)) << id;
        ASSERT_TRUE(item(id)->isEnabled()) << id << " after the good read";
    }
    const tree_item_record other = device_item(*t.network, *silent);
    v.view.show_item(&other);
    ASSERT_EQ(shown_device_page(v.view.properties_bar()->current_page()), page) << "the page stays for the next dimmer";
    for (int i = 0; i < 20 && page->device_id != silent->id; ++i) QCoreApplication::processEvents();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(page->device_id, silent->id);
    EXPECT_EQ(page->operation_result, 0);
    for (const int id : ids) EXPECT_FALSE(item(id)->isEnabled()) << id << " after the failed read";
}

// The identity header heads the page, not the general tab: it starts at
// the tab control's left edge and stays shown on every tab.
TEST_F(Pd1Page, TheIdentityHeaderHeadsEveryTabAtTheTabsLeftEdge)
{
    std::array<int, 4> thresholds{1, 2, 3, 4};
    int features_asked = 0;
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    t.bus->intercept = dt7_answers(thresholds, features_asked);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->resize(900, 900);
    t.page->show();
    int tabs_seen = 0;
    for (int tab : {DALI_PDMainPage::general_tab, DALI_PDMainPage::thresholds_tab, DALI_PDMainPage::extension_tab}) {
        if (!t.page->tabs->isTabVisible(tab)) continue;
        SCOPED_TRACE(tab);
        ++tabs_seen;
        t.page->tabs->setCurrentIndex(tab);
        expect_header_heads_the_tab(t.page.get(), t.page->info_header, t.page->tabs);
    }
    EXPECT_GE(tabs_seen, 2);
    t.page->hide();
}

// A scene level the gear does not answer leaves the scenes unknown: the
// scene rows go out of use, the parameter box and its rows stay in use.
TEST_F(Pd1Page, UnknownScenesCloseOnlyTheSceneRows)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    const auto answers = dt7_answers(thresholds, features_asked);
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if (w == word(own, 0xB0 + 5)) return -1;  // QUERY SCENE LEVEL 5: no answer
        return answers(w);
    };
    t.read();
    auto* scenes = t.page->findChild<QGroupBox*>("scenes_box");
    auto* parameters = t.page->findChild<QGroupBox*>("parameters_box");
    ASSERT_TRUE(scenes && parameters);
    EXPECT_FALSE(scenes->isEnabled());
    EXPECT_TRUE(parameters->isEnabled());
    EXPECT_TRUE(t.page->rows[DALI_PDMainPage::power_on_row].slider->isEnabled());
}
