// The switching gear's page, offscreen, against a plain ballast that
// answers as device type 7 (its device-type-7 queries answered by the
// test): each tab reads and writes its own values, in the gear's order
// and nothing more; leaving a tab with changes asks; an offline read shows
// the cached values; missing answers, failures and aborts show as such;
// the switch buttons send their command alone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QGroupBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <array>
#include <map>

#include "configurator/catalogue/pictures.h"
#include "configurator/document/presdan_document.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/framework/tests/header_checks.h"
#include "configurator/pages/colour_gear/tests/dt7_test_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/tree/tree_item_kinds.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"

namespace {

using S = DALIDT7_DeviceSettings;
using page_t = dt7_test_page;
using bench = gear_page_bench<page_t, SimDALIBallast>;
using frame = logging_bus::frame;
constexpr int dt7_type = 291;

// Gear with the maker's banks: the broadcast option offered (bank 3 cell 7
// bit 4), the option word 0x0201 in bank 4.
void maker_banks(SimDALIBallast& d)
{
    d.device_type_answer = 7;
    std::vector<uint8_t> bank3(9, 0), bank4(5, 0);
    bank3[0] = 8;
    bank3[2] = 0xFF;
    bank3[7] = 0x10;
    bank4[0] = 4;
    bank4[2] = 0xFF;
    bank4[3] = 0x01;
    bank4[4] = 0x02;
    d.bank_at(3).bytes = bank3;
    d.bank_at(4).bytes = bank4;
}

// The device-type-7 answers: features (bit 3: the thresholds are offered),
// the four thresholds (-2: no answer), switch status, error hold-off time
// and gear type.
struct dt7_answers {
    int features = 0x08;
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    std::optional<int> answer(uint16_t w) const
    {
        if ((w >> 8) != own) return std::nullopt;
        const int op = w & 0xFF;
        if (op == 240) return features;
        if (op >= 242 && op <= 245) return thresholds[static_cast<size_t>(op - 242)];
        if (op == 241 || op == 246 || op == 247) return 1;
        return std::nullopt;
    }
};

struct dt7_bench : bench {
    explicit dt7_bench(dt7_answers a = {}) : bench(dt7_type, 7, maker_banks), answers(a)
    {
        bus->intercept = [this](uint16_t w) { return answers.answer(w); };
    }
    dt7_answers answers;
    bool sent(uint8_t opcode) const
    {
        for (const frame& f : own_frames())
            if ((f.word >> 8) == own && (f.word & 0xFF) == opcode) return true;
        return false;
    }
    bool bank_read(uint8_t bank) const
    {
        for (const frame& f : bus->distinct())
            if (f.word == (0xC300 | bank)) return true;
        return false;
    }
    void select(int tab) { page->tabs->setCurrentIndex(tab); }
    // The gear's first `count` answers to `opcode` at its own address are lost.
    void lose_answers(uint8_t opcode, int count)
    {
        auto lost = std::make_shared<int>(0);
        bus->intercept = [this, opcode, count, lost](uint16_t w) -> std::optional<int> {
            if (w == word(own, opcode) && *lost < count) {
                ++*lost;
                return -2;
            }
            return answers.answer(w);
        };
    }
};

class Dt7Page : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

using gear_bench_helpers::text_of;

TEST_F(Dt7Page, EachTabReadsItsOwnValuesWithItsStepCount)
{
    struct row {
        int tab;
        int steps;
        bool scenes, thresholds, option;
    };
    const row rows[] = {
        {page_t::general_tab, 36, true, false, false},
        {page_t::thresholds_tab, 21, false, true, false},
        {page_t::extension_tab, 10, false, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.tab);
        dt7_bench t;
        t.read();
        t.select(r.tab);
        t.bus->clear();
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_EQ(t.page->progress_range.load(), r.steps);
        EXPECT_EQ(t.sent(176), r.scenes) << "QUERY SCENE LEVEL 0";
        EXPECT_EQ(t.sent(161), r.scenes) << "QUERY MAX LEVEL";
        EXPECT_EQ(t.sent(242), r.thresholds) << "QUERY UP SWITCH-ON THRESHOLD";
        EXPECT_EQ(t.bank_read(4), r.option);
        // The features and bank 3 are known from the tab's first read.
        EXPECT_FALSE(t.sent(240));
        EXPECT_FALSE(t.bank_read(3));
        EXPECT_EQ(t.held().validity.test(S::thresholds_bit), r.thresholds);
        EXPECT_EQ(t.held().validity.test(S::maker_options_bit), r.option);
        EXPECT_TRUE(t.held().validity.test(S::feature_bits_bit));
        EXPECT_EQ(t.held().maker_capabilities, 0x10);
    }

    // The read of all devices reads every tab.
    dt7_bench t;
    t.bus->clear();
    batch_read_active = true;
    t.read();
    batch_read_active = false;
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_TRUE(t.sent(240));
    EXPECT_TRUE(t.bank_read(3));
    EXPECT_TRUE(t.sent(176));
    EXPECT_TRUE(t.sent(245));
    EXPECT_TRUE(t.bank_read(4));
    EXPECT_EQ(t.held().maker_options, 0x0201);
}

// Scenes, then MAX and MIN (gear that offers the thresholds only), POWER
// ON, the fades, and SYSTEM FAILURE LEVEL last (gear that has it only).
TEST_F(Dt7Page, TheGeneralTabWritesTheGearsSequenceAndNothingMore)
{
    struct row {
        int features;
        bool system_failure;
        bool masked;  // the firmware keeps the level at MASK
    };
    for (const row r : {row{0x08, true, false}, row{0x00, false, false}, row{0x08, true, true}}) {
        SCOPED_TRACE(r.features);
        SCOPED_TRACE(r.masked);
        dt7_answers answers;
        answers.features = r.features;
        dt7_bench t(answers);
        t.page->features.system_failure = r.system_failure;
        t.page->features.masked_failure_level = r.masked;
        t.twin->system_failure_level = 254;
        // A level the settings hold (from the network file) that a gear
        // without the feature never reads.
        if (!r.system_failure) t.held().system_failure_level = 200;
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        // The gear answers 254. Firmware that keeps the level at MASK gets
        // STORE THE DTR AS SYSTEM FAILURE LEVEL with 255 in the DTR right
        // after the query, a configuration command sent twice, and the
        // level counts as 255 ("No change"); otherwise the read stores
        // nothing and shows the answer.
        size_t stores = 0, masked_stores = 0;
        for (const frame& f : t.bus->log())
            if (f.word == word(own, 44)) {
                ++stores;
                if (f == frame{word(own, 44), 255}) ++masked_stores;
            }
        EXPECT_EQ(stores, r.masked ? 1u : 0u);
        EXPECT_EQ(masked_stores, stores);
        const std::vector<uint16_t> twice = t.bus->sent_twice();
        EXPECT_EQ(std::count(twice.begin(), twice.end(), word(own, 44)), r.masked ? 1 : 0);
        if (r.masked) {
            const std::vector<frame> own_sent = t.own_frames();
            const auto query = std::find(own_sent.begin(), own_sent.end(), frame{word(own, 164)});
            ASSERT_NE(query, own_sent.end());
            ASSERT_NE(query + 1, own_sent.end());
            EXPECT_EQ(*(query + 1), (frame{word(own, 44), 255})) << "the store follows the query at once";
            EXPECT_EQ(t.held().system_failure_level, 255);
            EXPECT_EQ(t.twin->system_failure_level, 255);
        }
        EXPECT_EQ(t.page->failure_full->isChecked(), r.system_failure && !r.masked);
        EXPECT_EQ(t.page->failure_unchanged->isChecked(), !r.system_failure || r.masked);
        EXPECT_EQ(t.page->failure_off->isEnabled(), r.system_failure);
        EXPECT_FALSE(t.page->is_modified());
        t.page->scene_boxes[2]->click();
        t.page->scene_edits[2]->setText("50");
        t.page->rows[page_t::fade_rate_row].slider->setValue(0);
        EXPECT_EQ(t.page->rows[page_t::fade_rate_row].edit->text(), "not app");
        if (r.system_failure) t.page->failure_off->click();
        EXPECT_TRUE(t.page->is_modified());

        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        std::vector<frame> expected;
        for (uint8_t n = 0; n < 16; ++n)
            expected.push_back(n == 2 ? frame{word(own, 64 + 2), 229} : frame{word(own, static_cast<uint8_t>(80 + n))});
        if (r.features & 0x08) {
            expected.push_back({word(own, 42), 240});
            expected.push_back({word(own, 43), 20});
        }
        expected.push_back({word(own, 45), 200});
        expected.push_back({word(own, 46), 3});
        expected.push_back({word(own, 47), 1});  // fade rate 0 is written as 1
        if (r.system_failure) expected.push_back({word(own, 44), r.masked ? 255 : 0});
        expected.push_back({word(own, 34)});  // the write session's end: SAVE PERSISTENT VARIABLES
        EXPECT_EQ(t.own_frames(), expected);
        EXPECT_EQ(t.twin->scenes[2], 229);
        EXPECT_EQ(t.held().scene_levels[2], 229);
        // Neither shown nor sent, the level stays as the settings held it.
        if (!r.system_failure) EXPECT_EQ(t.held().system_failure_level, 200);
    }
}

// A checked scene's level is read from the first 19 characters of its
// edit; what follows them is not looked at. The write sends it. 50 % is level
// round(1 + 253/3 * (log10 50 + 1)) = 229.
TEST_F(Dt7Page, ASceneLevelIsReadFromTheFirst19Characters)
{
    dt7_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    const struct {
        const char* text;
        int level;
    } cases[] = {
        {"50", 229},
        {"50x", 255},
        {"", 0},
        {"0000000000000000050", 229},
        {"0000000000000000050x", 229},
        {"0000000000000000050 and more", 229},
        {"000000000000000005x0", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A MASK scene comes back unchecked from the write before.
        if (!t.page->scene_boxes[2]->isChecked()) t.page->scene_boxes[2]->click();
        t.page->scene_edits[2]->setText(c.text);
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        // STORE THE DTR AS SCENE 2 with the level, or REMOVE FROM SCENE 2 for MASK.
        const frame wanted = c.level == 255 ? frame{word(own, 80 + 2)} : frame{word(own, 64 + 2), c.level};
        const std::vector<frame> sent = t.own_frames();
        EXPECT_NE(std::find(sent.begin(), sent.end(), wanted), sent.end());
    }
}

// The broadcast box is offered on what the gear's own settings hold, not on
// the page's copy of an earlier gear: a page kept for a second gear whose
// option was never read shows the box disabled, enables it not even after
// an operation, and a write of the tab sends nothing and succeeds.
TEST_F(Dt7Page, TheBroadcastBoxFollowsTheGearsOwnSettings)
{
    dt7_bench t;
    t.select(page_t::extension_tab);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_TRUE(t.page->broadcast_disable->isEnabled());
    const device_ptr other = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    other->short_address = 6;
    other->type = dt7_type;
    other->set_device_type_list({7});
    other->settings = std::make_shared<S>();
    t.page->device_id = other->id;
    t.page->refresh_page();
    EXPECT_FALSE(t.page->broadcast_disable->isEnabled());
    t.page->enable_controls();
    EXPECT_FALSE(t.page->broadcast_disable->isEnabled());
    t.bus->clear();
    t.page->do_write_device();
    for (const frame& f : t.bus->log()) EXPECT_NE(f.word >> 8, 0xC7) << "no bank write";
    EXPECT_EQ(t.page->extension_page->write_maker_options(*other, *static_cast<S*>(other->settings.get())), true);
}

// A gear without the maker's extension shows the general tab, and the page
// follows it: the next read is the general tab's (scenes and levels), not a
// read of bank 4, which the gear does not have.
TEST_F(Dt7Page, WithoutTheExtensionTheGeneralTabIsShownAndRead)
{
    dt7_bench t;
    t.select(page_t::extension_tab);
    t.read();
    ASSERT_EQ(t.page->current_tab, page_t::extension_tab);
    t.page->features.maker_extension = false;
    t.page->refresh_page();
    EXPECT_EQ(t.page->tabs->currentIndex(), page_t::general_tab);
    EXPECT_EQ(t.page->current_tab, page_t::general_tab);
    t.bus->clear();
    t.read();
    EXPECT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    EXPECT_TRUE(t.sent(176)) << "QUERY SCENE LEVEL 0";
    EXPECT_FALSE(t.bank_read(4));
}

TEST_F(Dt7Page, LeavingATabWithChangesAsks)
{
    struct row {
        int answer;
        int tab_after;
        bool written;
    };
    const row rows[] = {
        {IDCANCEL, page_t::general_tab, false},
        {IDNO, page_t::thresholds_tab, false},
        {IDYES, page_t::thresholds_tab, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.answer);
        dt7_bench t;
        t.read();
        t.page->answer = r.answer;
        t.page->rows[page_t::max_row].slider->setValue(230);
        t.bus->clear();
        t.select(page_t::thresholds_tab);
        EXPECT_EQ(t.page->asked, 1);
        EXPECT_EQ(t.page->tabs->currentIndex(), r.tab_after);
        EXPECT_EQ(t.page->current_tab, r.tab_after);
        EXPECT_EQ(t.sent(42), r.written) << "STORE THE DTR AS MAX LEVEL";
        EXPECT_EQ(t.twin->max_level, r.written ? 230 : 240);
        // The new tab is read after the write.
        EXPECT_EQ(t.sent(242), r.tab_after == page_t::thresholds_tab);
        if (r.written) {
            const std::vector<frame> sent = t.own_frames();
            const auto store = std::find_if(sent.begin(), sent.end(), [](const frame& f) { return f.word == word(own, 42); });
            const auto query = std::find_if(sent.begin(), sent.end(), [](const frame& f) { return f.word == word(own, 242); });
            EXPECT_LT(store, query);
        }
        EXPECT_EQ(t.page->is_modified(), r.answer == IDCANCEL) << "Cancel keeps the changes";
    }

    // Without changes the tab changes without asking.
    dt7_bench t;
    t.read();
    t.select(page_t::thresholds_tab);
    EXPECT_EQ(t.page->asked, 0);
    EXPECT_EQ(t.page->current_tab, page_t::thresholds_tab);
}

TEST_F(Dt7Page, AnOfflineReadShowsTheCachedValuesAsRead)
{
    dt7_bench t;
    t.device->max_level = 123;
    t.device->min_level = 7;
    t.device->groups = 0x0004;
    t.device->scene_levels[1] = 254;
    t.device->level2 = 0;
    page_services().work_offline = [] { return true; };
    t.bus->clear();
    t.read();
    EXPECT_NE(t.page->operation_result, 0);
    EXPECT_TRUE(t.bus->log().empty());
    EXPECT_TRUE(t.held().validity.test_all(0xFE));
    EXPECT_TRUE(t.held().validity.test(S::system_failure_bit));
    EXPECT_EQ(t.page->rows[page_t::max_row].slider->value(), 123);
    EXPECT_TRUE(t.page->rows[page_t::max_row].slider->isEnabled());
    EXPECT_TRUE(t.page->group_boxes[2]->isChecked());
    EXPECT_EQ(t.page->scene_edits[1]->text(), "100");
    EXPECT_TRUE(t.page->failure_off->isChecked());
    EXPECT_FALSE(t.page->is_device_read_required());
}

TEST_F(Dt7Page, ThresholdsShowPercentMaskOrPlainValues)
{
    {
        SCOPED_TRACE("the down switch-off threshold does not answer");
        dt7_answers answers;
        answers.thresholds = {0x40, 0x30, 0x60, -2};
        dt7_bench t(answers);
        t.select(page_t::thresholds_tab);
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_FALSE(t.held().validity.test(S::thresholds_bit));
        EXPECT_FALSE(t.page->thresholds_page->threshold_sliders[0]->isEnabled());
        EXPECT_FALSE(t.page->poll_level->isEnabled());
        EXPECT_TRUE(t.page->no_dimensions->isEnabled());
    }
    {
        SCOPED_TRACE("gear that does not offer them");
        dt7_answers answers;
        answers.features = 0x00;
        answers.thresholds = {255, 1, 254, 0};
        dt7_bench t(answers);
        t.select(page_t::thresholds_tab);
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_EQ(t.page->thresholds_page->threshold_edits[0]->text(), "MASK");
        EXPECT_EQ(t.page->thresholds_page->threshold_edits[1]->text(), "0.100");
        EXPECT_EQ(t.page->thresholds_page->threshold_edits[2]->text(), "100.00");
        t.page->no_dimensions->click();
        EXPECT_EQ(t.page->thresholds_page->threshold_edits[0]->text(), "255");
        EXPECT_FALSE(t.page->thresholds_page->threshold_sliders[0]->isEnabled());
        EXPECT_EQ(t.page->thresholds_page->threshold_sliders[0]->minimum(), 1) << "the up thresholds cannot reach 0";
        EXPECT_EQ(t.page->thresholds_page->threshold_sliders[3]->minimum(), 0);
        t.bus->clear();
        t.write();
        EXPECT_NE(t.page->operation_result, 0);
        for (uint8_t op = 225; op <= 228; ++op) EXPECT_FALSE(t.sent(op)) << int(op);
    }
}

// Thresholds that cannot be edited (not all read, or not offered): the
// slider positions still go into the working copy on every store, and the
// caption "Virtual Dimmlevel:" (1938) is not in the disabled list. Enabling
// the tab brings the poll box back, the threshold rows stay off.
TEST_F(Dt7Page, TheSlidersAreStoredEvenWhenTheThresholdsCannotBeEdited)
{
    struct row {
        const char* name;
        int features;
        std::array<int, 4> thresholds;
    };
    const row rows[] = {{"one threshold unanswered", 0x08, {0x40, 0x30, 0x60, -2}},
                        {"thresholds not offered", 0x00, {0x40, 0x30, 0x60, 0x50}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dt7_answers answers;
        answers.features = r.features;
        answers.thresholds = r.thresholds;
        dt7_bench t(answers);
        t.select(page_t::thresholds_tab);
        ASSERT_FALSE(t.page->thresholds_page->threshold_sliders[0]->isEnabled());
        EXPECT_TRUE(find_dlg_item(t.page.get(), 1938)->isEnabled());
        const int positions[] = {12, 34, 56, 78};
        for (size_t k = 0; k < 4; ++k) t.page->thresholds_page->threshold_sliders[k]->setValue(positions[k]);
        t.page->thresholds_page->store_to_settings();
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(t.page->page_copy.threshold(k), positions[k]) << k;
        t.page->enable_controls();
        EXPECT_FALSE(t.page->thresholds_page->threshold_sliders[0]->isEnabled());
        EXPECT_TRUE(t.page->poll_level->isEnabled());
        EXPECT_TRUE(t.page->virtual_level->isEnabled());
    }
}

// The thresholds tab shows what the device holds, not the edits of the
// working copy (a write the gear refused leaves the copy edited).
TEST_F(Dt7Page, ThresholdsTabShowsTheDevicesThresholds)
{
    dt7_bench t;
    t.select(page_t::thresholds_tab);
    ASSERT_NE(t.page->operation_result, 0);
    const uint8_t held[] = {10, 20, 30, 40};
    const uint8_t edited[] = {50, 60, 70, 80};
    for (size_t k = 0; k < 4; ++k) {
        t.held().threshold(k) = held[k];
        t.page->page_copy.threshold(k) = edited[k];
    }
    t.page->thresholds_page->load_from_settings();
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(t.page->thresholds_page->threshold_sliders[k]->value(), held[k]) << k;
    EXPECT_TRUE(t.page->thresholds_page->threshold_sliders[0]->isEnabled());
    EXPECT_NE(dynamic_cast<CEnhancedSliderCtrl*>(t.page->thresholds_page->threshold_sliders[0]), nullptr);
}

// A tick of a visible page whose device is gone shows "--" and polls on.
TEST_F(Dt7Page, APollWithoutDeviceShowsNoLevelAndKeepsPolling)
{
    dt7_bench t;
    t.page->show();
    t.select(page_t::thresholds_tab);
    ASSERT_TRUE(t.page->poll_level->isEnabled());
    t.page->poll_level->click();
    ASSERT_TRUE(t.page->level_timer->isActive());
    t.page->virtual_level->setText("50.00 %");
    t.page->device_id = 0xFFFFFF;
    ASSERT_FALSE(t.page->get_device());
    t.bus->clear();
    t.page->poll_virtual_level();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.page->virtual_level->text(), "--");
    EXPECT_TRUE(t.page->level_timer->isActive());
    EXPECT_TRUE(t.bus->log().empty());
    t.page->hide();
}

TEST_F(Dt7Page, ThePollAsksTheVirtualLevelUnlessTheFirmwareDialogIsOpen)
{
    dt7_bench t;
    t.page->show();
    t.select(page_t::thresholds_tab);
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_TRUE(t.page->poll_level->isEnabled());
    t.page->poll_level->click();
    EXPECT_TRUE(t.page->level_timer->isActive());
    const auto poll = [&t] {
        t.bus->clear();
        t.page->poll_virtual_level();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
    };
    poll();
    EXPECT_TRUE(t.sent(33)) << "STORE ACTUAL LEVEL IN THE DTR";
    EXPECT_TRUE(t.sent(152)) << "QUERY CONTENT DTR";
    const QString shown = t.page->virtual_level->text();
    {
        // The update owns the bus: no frame, the shown level stays.
        firmware_download_model dialog(0);
        ASSERT_TRUE(firmware_dialog_open());
        t.page->virtual_level->setText("kept");
        poll();
        EXPECT_TRUE(t.bus->log().empty());
        EXPECT_EQ(t.page->virtual_level->text(), "kept");
        EXPECT_TRUE(t.page->level_timer->isActive());
    }
    poll();
    EXPECT_TRUE(t.sent(152)) << "polls again once the dialog is closed";
    EXPECT_EQ(t.page->virtual_level->text(), shown);
}

// The level is polled only while the thresholds tab is shown: a tick with
// another tab in front sends nothing and stops the timer, and coming back
// to the tab with the box still ticked does not start it again; only a
// click on the box does. Counted on the bus over one two-second period:
// STORE ACTUAL LEVEL IN DTR (33) and QUERY CONTENT DTR (152).
TEST_F(Dt7Page, ThePollStopsOnAnotherTabAndOnlyTheBoxStartsItAgain)
{
    dt7_bench t;
    t.page->show();
    t.select(page_t::thresholds_tab);
    ASSERT_TRUE(t.page->poll_level->isEnabled());
    t.page->poll_level->click();
    // The STORE ACTUAL LEVEL IN DTR and QUERY CONTENT DTR frames sent
    // within one period.
    const auto frames_in_a_period = [&t] {
        t.bus->clear();
        QEventLoop loop;
        QTimer::singleShot(2300, &loop, &QEventLoop::quit);
        loop.exec();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        const std::vector<frame> sent = t.bus->log();
        const auto count = [&sent](uint8_t opcode) {
            return std::count_if(sent.begin(), sent.end(), [&](const frame& f) { return f.word == word(own, opcode); });
        };
        return std::pair{count(33), count(152)};
    };
    struct step {
        const char* what;
        std::function<void()> act;
        long frames;
    };
    const step steps[] = {
        {"the box ticked on the tab", [] {}, 1},
        {"another tab in front", [&t] { t.select(page_t::general_tab); }, 0},
        {"back on the tab, the box still ticked", [&t] { t.select(page_t::thresholds_tab); }, 0},
        {"the box cleared and ticked again",
         [&t] {
             t.page->poll_level->click();
             t.page->poll_level->click();
         },
         1},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        ASSERT_TRUE(t.page->poll_level->isChecked());
        const auto [stores, queries] = frames_in_a_period();
        EXPECT_EQ(stores, s.frames);
        EXPECT_EQ(queries, s.frames);
    }
    t.page->hide();
}

// How often a frame to the gear's own address went on the bus, repeats
// included.
size_t times_sent(const logging_bus& bus, uint8_t opcode)
{
    const std::vector<frame> sent = bus.log();
    return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [&](const frame& f) {
        return f.word == word(own, opcode);
    }));
}

// A query that stays unanswered is not repeated (IEC 62386-102: no answer
// is an answer): the thresholds' read asks each of its seven queries once,
// and the poll sends its two frames once per tick.
TEST_F(Dt7Page, AnUnansweredQueryIsSentOnce)
{
    {
        SCOPED_TRACE("the thresholds' read of a gear silent to them");
        dt7_bench t;
        t.select(page_t::thresholds_tab);
        ASSERT_TRUE(t.held().validity.test(S::thresholds_bit));
        t.bus->intercept = [&t](uint16_t w) -> std::optional<int> {
            const int op = w & 0xFF;
            if ((w >> 8) == own && op >= 241 && op <= 247) return -2;
            return t.answers.answer(w);
        };
        t.bus->clear();
        t.read();
        EXPECT_EQ(t.page->operation_result, 0);
        size_t total = 0;
        for (uint8_t op = 241; op <= 247; ++op) {
            EXPECT_EQ(times_sent(*t.bus, op), 1u) << int(op);
            total += times_sent(*t.bus, op);
        }
        EXPECT_EQ(total, 7u);
        EXPECT_FALSE(t.page->thresholds_page->threshold_sliders[0]->isEnabled());
    }
    {
        SCOPED_TRACE("the poll of a gear silent to QUERY CONTENT DTR");
        dt7_bench t;
        t.page->show();
        t.select(page_t::thresholds_tab);
        ASSERT_TRUE(t.page->poll_level->isEnabled());
        t.page->poll_level->click();
        t.bus->intercept = [&t](uint16_t w) -> std::optional<int> {
            if (w == word(own, 152)) return -2;
            return t.answers.answer(w);
        };
        t.page->virtual_level->setText("50.00 %");
        t.bus->clear();
        t.page->poll_virtual_level();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        EXPECT_EQ(times_sent(*t.bus, 33), 1u) << "STORE ACTUAL LEVEL IN THE DTR";
        EXPECT_EQ(times_sent(*t.bus, 152), 1u) << "QUERY CONTENT DTR";
        EXPECT_EQ(t.bus->log().size(), 2u);
        EXPECT_EQ(t.page->virtual_level->text(), "--");
    }
}

// QUERY MIN LEVEL goes out once, without retries: an answer gives the
// minimum (20, shown as 0.168 % by the standard's curve); a lost answer is
// not asked again, shows the minimum unknown and the read goes on to POWER
// ON and the fades.
TEST_F(Dt7Page, QueryMinLevelIsSentOnce)
{
    struct row {
        int lost;  // answers of QUERY MIN LEVEL lost before one comes through
        size_t asked;
        bool known;
    };
    for (const row r : {row{0, 1, true}, row{1, 1, false}, row{1000, 1, false}}) {
        SCOPED_TRACE(r.lost);
        dt7_bench t;
        t.lose_answers(162, r.lost);
        t.bus->clear();
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_EQ(times_sent(*t.bus, 162), r.asked);
        EXPECT_TRUE(t.sent(163)) << "QUERY POWER ON LEVEL";
        EXPECT_TRUE(t.sent(165)) << "QUERY FADE TIME/FADE RATE";
        EXPECT_EQ(t.held().validity.test(S::min_bit), r.known);
        const auto& min = t.page->rows[page_t::min_row];
        EXPECT_EQ(min.slider->isEnabled(), r.known);
        EXPECT_EQ(min.edit->text(), r.known ? QString("0.168") : QString());
        EXPECT_TRUE(t.page->rows[page_t::power_on_row].slider->isEnabled());
        EXPECT_EQ(t.page->partial_.find(L"MIN") != std::wstring::npos, !r.known);
        if (r.known) {
            EXPECT_EQ(t.held().min_level, 20);
        }
    }
}

// QUERY FEATURES goes out once, with the device-type-7 prefix: an answer
// gives the features (bit 3, the thresholds offered), so the thresholds tab
// reads them and its write stores them; a gear that does not answer is not
// asked again, and its features stay unknown (all feature bits 0).
TEST_F(Dt7Page, QueryFeaturesIsSentOnce)
{
    struct row {
        int lost;  // answers of QUERY FEATURES lost before one comes through
        size_t asked;
        bool known;
    };
    for (const row r : {row{0, 1, true}, row{1, 1, false}, row{1000, 1, false}}) {
        SCOPED_TRACE(r.lost);
        dt7_bench t;
        t.lose_answers(240, r.lost);
        t.bus->clear();
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_EQ(times_sent(*t.bus, 240), r.asked);
        const std::vector<frame> all = t.bus->log();
        EXPECT_NE(std::find(all.begin(), all.end(), frame{word(own, 240), -1, 7}), all.end())
            << "QUERY FEATURES after ENABLE DEVICE TYPE 7";
        EXPECT_EQ(t.held().validity.test(S::feature_bits_bit), r.known);
        EXPECT_EQ(t.held().validity.test(S::features_bit), r.known);
        EXPECT_EQ(t.held().feature_bits, r.known ? 0x02u : 0u);
        EXPECT_EQ(t.held().thresholds_supported(), r.known);

        if (!r.known) continue;
        t.select(page_t::thresholds_tab);
        t.read();
        ASSERT_TRUE(t.page->thresholds_page->threshold_sliders[0]->isEnabled());
        t.page->thresholds_page->threshold_sliders[0]->setValue(0x50);
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        const std::vector<frame> sent = t.own_frames();
        EXPECT_NE(std::find(sent.begin(), sent.end(), frame{word(own, 225), 0x50, 7}), sent.end())
            << "STORE DTR AS UP SWITCH-ON THRESHOLD with 0x50 in DTR0";
    }
}

// A read that ends at a silent scene asks none of the levels after it:
// they show as unknown (not the earlier read's values as though just read)
// and a write leaves them alone on the gear, which has changed its MAX
// LEVEL meanwhile. The scenes before the silent one are taken.
TEST_F(Dt7Page, AReadEndingAtASilentSceneShowsTheLaterLevelsUnknown)
{
    dt7_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_TRUE(t.page->rows[page_t::max_row].slider->isEnabled());
    ASSERT_EQ(t.page->rows[page_t::max_row].slider->value(), 240);

    t.twin->max_level = 250;
    t.twin->scenes[0] = 254;
    t.bus->intercept = [&t](uint16_t w) -> std::optional<int> {
        if (w == word(own, 176 + 5)) return -2;  // QUERY SCENE LEVEL 5
        return t.answers.answer(w);
    };
    t.bus->clear();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << "the groups answered";
    EXPECT_NE(t.page->partial_.find(L"scenes"), std::wstring::npos);
    for (uint8_t op = 161; op <= 165; ++op) EXPECT_FALSE(t.sent(op)) << int(op);
    EXPECT_EQ(t.held().scene_levels[0], 254);
    EXPECT_FALSE(t.held().validity.test(S::scenes_bit));
    EXPECT_FALSE(t.page->scene_boxes[0]->isEnabled());
    for (const int r : {page_t::max_row, page_t::min_row, page_t::power_on_row, page_t::fade_time_row,
                        page_t::fade_rate_row}) {
        SCOPED_TRACE(r);
        const auto& shown = t.page->rows[static_cast<size_t>(r)];
        EXPECT_FALSE(shown.slider->isEnabled());
        EXPECT_FALSE(shown.label->isEnabled());
        EXPECT_TRUE(shown.edit->text().isEmpty());
    }
    EXPECT_TRUE(t.page->group_boxes[0]->isEnabled());

    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    for (uint8_t op : {uint8_t{42}, uint8_t{43}, uint8_t{45}, uint8_t{46}, uint8_t{47}})
        EXPECT_FALSE(t.sent(op)) << int(op);
    EXPECT_EQ(t.twin->max_level, 250);
    EXPECT_EQ(t.twin->min_level, 20);
    EXPECT_EQ(t.twin->power_on_level, 200);
}

// Settings that hold the levels but not the scenes (a network file can
// carry them so): only the scene rows and their box are off; the groups,
// the level rows, their "DALI Parameter" box (2056) and the system-failure
// choice show their known values enabled.
TEST_F(Dt7Page, UnknownScenesTurnOffOnlyTheSceneControls)
{
    dt7_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    ASSERT_TRUE(t.held().validity.test(S::system_failure_bit));
    t.held().validity.reset(S::scenes_bit);
    t.page->working_settings().validity.reset(S::scenes_bit);
    t.page->refresh_page();

    for (size_t n : {size_t{0}, size_t{15}}) {
        EXPECT_FALSE(t.page->scene_boxes[n]->isEnabled()) << n;
        EXPECT_FALSE(t.page->scene_edits[n]->isEnabled()) << n;
    }
    EXPECT_FALSE(find_dlg_item(t.page.get(), 1017)->isEnabled());
    EXPECT_TRUE(find_dlg_item(t.page.get(), 2056)->isEnabled());
    EXPECT_TRUE(t.page->group_boxes[0]->isEnabled());
    for (const int r : {page_t::max_row, page_t::min_row, page_t::power_on_row, page_t::fade_time_row,
                        page_t::fade_rate_row}) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(t.page->rows[static_cast<size_t>(r)].slider->isEnabled());
        EXPECT_FALSE(t.page->rows[static_cast<size_t>(r)].edit->text().isEmpty());
    }
    EXPECT_EQ(t.page->rows[page_t::max_row].slider->value(), 240);
    for (int id : {1802, 1803, 1804}) EXPECT_TRUE(find_dlg_item(t.page.get(), id)->isEnabled()) << id;
}

// A read refines the type id of the family's variants from the article
// number and article text the node holds (an exact text, or one that
// contains the variant's mark), so the picture, the features and the type
// kept in the network file are the variant's. The device-type list is read
// afresh: a gear that no longer answers QUERY DEVICE TYPE keeps no list of
// an earlier read and no refined type.
TEST_F(Dt7Page, TheReadGivesTheVariantItsTypeIdAndReadsTheTypeListAfresh)
{
    struct row {
        const char* what;
        int32_t article;
        const char* suffix;
        bool types_answered;
        int type_after;
    };
    const row rows[] = {
        {"switch, exact text", 8493, "1K", true, 291},
        {"switch, two channels", 8493, "4-2K-W", true, 292},
        {"switch, low voltage", 8493, "A-LV", true, 320},
        {"relay, exact text", 8494, "16A", true, 321},
        {"relay, solid state", 8494, "10-SSR", true, 333},
        {"relay, high current", 8494, "X-HC-2", true, 334},
        {"an exact text only matches whole", 8493, "1K-B", true, 322},
        {"another article", 8494, "1K", true, 322},
        {"no device type 7 any more", 8493, "1K", false, 322},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        dt7_bench t;
        t.device->type = 322;
        t.device->article_number = r.article;
        t.device->article_suffix = r.suffix;
        t.device->set_valid(device_valid::article_number | device_valid::article_suffix);
        t.device->set_device_type_list({7});
        if (!r.types_answered)
            t.bus->intercept = [&t](uint16_t w) -> std::optional<int> {
                if (w == word(own, 153)) return -2;
                return t.answers.answer(w);
            };
        t.read();
        EXPECT_EQ(t.device->type, r.type_after);
        EXPECT_EQ(t.device->supports_device_type(7), r.types_answered);
    }
}

// A bus failure that outlasts the retries, or the user's abort, ends the
// thresholds' read at the query it hit: nothing after it is sent and the
// thresholds are shown as not read (a failed read leaves the settings as
// they were before it).
TEST_F(Dt7Page, ABusFailureOrAnAbortEndsTheThresholdsRead)
{
    struct row {
        const char* name;
        bool abort;
        const wchar_t* status;  // nullptr: any failure text
    };
    const row rows[] = {
        {"bus failure at QUERY UP SWITCH-OFF THRESHOLD", false, nullptr},
        {"abort at QUERY UP SWITCH-OFF THRESHOLD", true, L"Der Vorgang wurde abgebrochen."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dt7_bench t;
        t.select(page_t::thresholds_tab);
        ASSERT_TRUE(t.held().validity.test(S::thresholds_bit));
        t.bus->intercept = [&t, &r](uint16_t w) -> std::optional<int> {
            if (w == word(own, 243)) {
                if (!r.abort) return -5;
                t.bus->abort_flag = true;
                return std::nullopt;
            }
            return t.answers.answer(w);
        };
        t.bus->clear();
        t.read();
        t.bus->abort_flag = false;
        EXPECT_EQ(t.page->operation_result, 0);
        if (r.status) EXPECT_EQ(t.page->status_text, r.status);
        EXPECT_EQ(times_sent(*t.bus, 242), 1u);
        EXPECT_GE(times_sent(*t.bus, 243), 1u);
        for (uint8_t op : {244, 245, 241, 247, 246}) EXPECT_EQ(times_sent(*t.bus, op), 0u) << int(op);
        EXPECT_FALSE(t.page->thresholds_page->threshold_sliders[0]->isEnabled());
    }
}

TEST_F(Dt7Page, ScenesAreEnteredInWholePercent)
{
    dt7_bench t;
    const std::pair<const wchar_t*, int> cases[] = {{L"50", 229}, {L"100", 254}, {L"0.1", 255}, {L"0", 0}, {L"", 0},
                                                    {L"150", 254}, {L"1", 85},    {L"3", 126},   {L"10", 170}};
    for (const auto& [text, level] : cases) {
        SCOPED_TRACE(text_of(text));
        EXPECT_EQ(t.page->scene_level(text), std::optional<uint8_t>(static_cast<uint8_t>(level)));
    }
}

// A write that the gear does not take leaves the entries as the user made
// them, still marked as changed: the page is not refreshed from the copy
// (where the scene's 50 % became level 229, shown as 51 %).
TEST_F(Dt7Page, AFailedWriteKeepsTheEntriesAsTyped)
{
    dt7_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
    t.page->scene_boxes[2]->click();
    t.page->scene_edits[2]->setText("50");
    t.bus->intercept = [&t](uint16_t w) -> std::optional<int> {
        if (w == word(own, 64 + 2)) return -5;  // STORE THE DTR AS SCENE 2
        return t.answers.answer(w);
    };
    t.write();
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(t.page->scene_edits[2]->text(), "50");
    EXPECT_TRUE(t.page->scene_boxes[2]->isChecked());
    EXPECT_TRUE(t.page->is_modified());
}

// A frame of the general tab's write that meets a bus failure is not sent
// again: it goes out once and the write fails there.
TEST_F(Dt7Page, AWriteFrameThatFailsGoesOutOnce)
{
    for (const uint8_t failing : {uint8_t{80 + 0}, uint8_t{64 + 2}, uint8_t{45}, uint8_t{47}}) {
        SCOPED_TRACE(int(failing));
        dt7_bench t;
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        t.page->scene_boxes[2]->click();
        t.page->scene_edits[2]->setText("50");
        t.bus->intercept = [&t, failing](uint16_t w) -> std::optional<int> {
            if (w == word(own, failing)) return -5;
            return t.answers.answer(w);
        };
        t.bus->clear();
        t.write();
        EXPECT_EQ(t.page->operation_result, 0);
        const std::vector<frame> sent = t.own_frames();
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [failing](const frame& f) { return f.word == word(own, failing); }),
                  1);
    }
}

// The general tab's read counts as done while the thresholds or the
// maker's options of an earlier read are known, even when neither the
// groups nor the first scene answer.
TEST_F(Dt7Page, AGeneralReadWithKnownThresholdsOrOptionsSucceeds)
{
    for (const size_t kept : {S::thresholds_bit, S::maker_options_bit}) {
        SCOPED_TRACE(kept);
        dt7_bench t;
        batch_read_active = true;
        t.read();
        batch_read_active = false;
        ASSERT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        t.held().validity.reset(kept == S::thresholds_bit ? S::maker_options_bit : S::thresholds_bit);
        ASSERT_TRUE(t.held().validity.test(kept));
        t.select(page_t::general_tab);
        // QUERY SCENE LEVEL 0..15 (176..191) and QUERY GROUPS (192, 193).
        t.bus->intercept = [&t](uint16_t w) -> std::optional<int> {
            if ((w >> 8) == own && (w & 0xFF) >= 176 && (w & 0xFF) <= 193) return -2;
            return t.answers.answer(w);
        };
        t.bus->clear();
        t.read();
        EXPECT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_FALSE(t.held().validity.test(S::scenes_bit));
    }
}

TEST_F(Dt7Page, FailedAndAbortedReadsShowAsSuch)
{
    {
        SCOPED_TRACE("no answer at all");
        dt7_bench t;
        t.bus->intercept = {};
        t.twin->short_address = 9;
        t.read();
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_FALSE(t.page->scene_boxes[0]->isEnabled());
        EXPECT_FALSE(t.page->rows[page_t::max_row].slider->isEnabled());
        EXPECT_FALSE(t.page->findChild<QGroupBox*>("parameters_box")->isEnabled());
        t.twin->short_address = 5;
        t.bus->intercept = [&t](uint16_t w) { return t.answers.answer(w); };
        t.read();
        EXPECT_NE(t.page->operation_result, 0) << text_of(t.page->status_text);
        EXPECT_TRUE(t.page->findChild<QGroupBox*>("parameters_box")->isEnabled());
        EXPECT_TRUE(t.page->rows[page_t::max_row].slider->isEnabled());
    }
    {
        SCOPED_TRACE("aborted during the thresholds");
        dt7_bench t;
        t.select(page_t::thresholds_tab);
        ASSERT_TRUE(t.held().validity.test(S::thresholds_bit));
        t.bus->intercept = [&t](uint16_t w) -> std::optional<int> {
            // The frame goes to the bus, which sees the abort.
            if (w == word(own, 243)) {
                t.bus->abort_flag = true;
                return std::nullopt;
            }
            return t.answers.answer(w);
        };
        t.read();
        t.bus->abort_flag = false;
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_EQ(t.page->status_text, L"Der Vorgang wurde abgebrochen.");
        EXPECT_FALSE(t.page->thresholds_page->threshold_sliders[0]->isEnabled());
    }
    {
        SCOPED_TRACE("a failed write of the thresholds");
        dt7_bench t;
        t.select(page_t::thresholds_tab);
        t.page->thresholds_page->threshold_sliders[1]->setValue(0x31);
        t.bus->intercept = [&t](uint16_t w) -> std::optional<int> {
            if (w == word(own, 226)) return -5;
            return t.answers.answer(w);
        };
        t.write();
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_NE(t.page->status_text.find(L"switching thresholds"), std::wstring::npos);
        EXPECT_TRUE(t.held().is_read_required());
        EXPECT_EQ(t.held().up_switch_off_threshold, 0x30);
    }
}

// The properties bar keeps one page for all switching gear: selecting a
// second gear that does not answer leaves the page as the failed read left
// it, its controls disabled, rather than showing the first gear's values
// as though they were the second one's, ready to be written to it. A page
// that is rebuilding the device tree is not read when it is shown again.
TEST_F(Dt7Page, AFailedReadOnSelectionDoesNotOfferTheGearShownBefore)
{
    dt7_bench t;
    t.page.reset();
    const device_ptr silent = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    silent->short_address = 6;  // no gear on the bus answers at address 6
    silent->type = dt7_type;
    silent->set_device_type_list({7});
    silent->settings = std::make_shared<S>();
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    view.resize(1100, 800);
    view.show();
    const tree_item_record record = device_item(*t.network, *t.device);
    view.show_item(&record);
    auto* page = dynamic_cast<DALI_DT7MainPage*>(shown_device_page(view.properties_bar()->current_page()));
    ASSERT_TRUE(page);
    for (int i = 0; i < 20 && page->operation_result == 0; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(page->operation_result, 1) << text_of(page->status_text);
    ASSERT_TRUE(page->rows[page_t::max_row].slider->isEnabled());
    ASSERT_TRUE(page->group_boxes[0]->isEnabled());

    tree_item_record second = record;
    second.device_id = silent->id;
    view.show_item(&second);
    ASSERT_EQ(shown_device_page(view.properties_bar()->current_page()), page) << "the kept page serves the second gear";
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(page->device_id, silent->id);
    EXPECT_EQ(page->operation_result, 0);
    for (const int r : {page_t::max_row, page_t::min_row, page_t::power_on_row, page_t::fade_time_row,
                        page_t::fade_rate_row}) {
        SCOPED_TRACE(r);
        EXPECT_FALSE(page->rows[static_cast<size_t>(r)].slider->isEnabled());
    }
    for (size_t g = 0; g < 16; ++g) EXPECT_FALSE(page->group_boxes[g]->isEnabled()) << "group " << g;
    EXPECT_FALSE(page->scene_boxes[0]->isEnabled());

    // The page rebuilds the tree: shown again for the first gear, it sends nothing.
    page->tree_rebuild_active = true;
    t.bus->clear();
    view.show_item(&record);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    page->tree_rebuild_active = false;
    EXPECT_TRUE(t.bus->log().empty());
}

// The identity header heads the page, not the general tab: it starts at
// the tab control's left edge and stays shown on every tab.
TEST_F(Dt7Page, TheIdentityHeaderHeadsEveryTabAtTheTabsLeftEdge)
{
    dt7_bench t;
    t.read();
    t.page->resize(900, 900);
    t.page->show();
    for (int tab : {0, 1, 2}) {
        SCOPED_TRACE(tab);
        t.select(tab);
        expect_header_heads_the_tab(t.page.get(), t.page->info_header, t.page->tabs);
    }
    t.page->hide();
}

// A freshly made page shows the family's picture 509 before any read.
TEST_F(Dt7Page, AFreshPageShowsTheFamilysPicture)
{
    program_pictures pictures;
    shared_picture family;
    g_picture_registry->get_picture(family, 509);
    ASSERT_TRUE(family.has_image()) << "picture 509 is in the program's picture data";
    page_t page;
    ASSERT_TRUE(page.picture);
    EXPECT_TRUE(page.picture->has_picture_at(family, 0));
}

// The three tabs are the page's named tabs, in their order; the general
// tab's controls carry the gear tab's dialog item ids.
TEST_F(Dt7Page, TheTabsAreNamedAndTheGeneralControlsCarryTheirIds)
{
    page_t page;
    ASSERT_EQ(page.tabs->count(), 3);
    EXPECT_EQ(page.tabs->widget(0), page.general_page);
    EXPECT_EQ(page.tabs->widget(1), page.thresholds_page);
    EXPECT_EQ(page.tabs->widget(2), page.extension_page);
    EXPECT_EQ(page.extension_page->broadcast_disable, page.broadcast_disable) << "the tab's own check box";
    EXPECT_EQ(page.broadcast_disable->property("dlg_item_id").toInt(), 1801);
    EXPECT_EQ(find_dlg_item(&page, 1175), page.tabs);
    EXPECT_EQ(get_dialog_template_id(&page), 270);
    EXPECT_EQ(get_dialog_template_id(page.general_page), 271);
    EXPECT_EQ(get_dialog_template_id(page.thresholds_page), 316);
    EXPECT_EQ(get_dialog_template_id(page.extension_page), 297);
    // {id, what it is}
    const std::pair<int, QWidget*> items[] = {{2040, page.group_boxes[0]},  {2055, page.group_boxes[15]},
                                              {1018, page.scene_boxes[0]},  {1064, page.scene_edits[15]},
                                              {2070, page.rows[page_t::min_row].slider},
                                              {1083, page.rows[page_t::fade_rate_row].edit},
                                              {1804, page.failure_unchanged}, {1014, page.recall_max}};
    for (const auto& [id, widget] : items) {
        SCOPED_TRACE(id);
        EXPECT_EQ(find_dlg_item(&page, id), widget);
        if (id != 1014) EXPECT_TRUE(page.general_page->isAncestorOf(widget));
    }
}

// The thresholds tab's controls carry their dialog ids: {id, text (labels,
// boxes, edits) or "" , slider minimum (-1: no slider)}.
TEST_F(Dt7Page, TheThresholdControlsCarryTheirIds)
{
    page_t page;
    const struct {
        int id;
        const char* text;
        int minimum;
    } items[] = {{1576, "Thresholds", -1},
                 {1572, "Up Switch-On Threshold", -1},
                 {1573, "Up Switch-Off Threshold", -1},
                 {1574, "Down Switch-On Threshold", -1},
                 {1575, "Down Switch-Off Threshold", -1},
                 {1564, "", 1},
                 {1566, "", 1},
                 {1568, "", 0},
                 {1570, "", 0},
                 {1565, "", -1},
                 {1567, "", -1},
                 {1569, "", -1},
                 {1571, "", -1},
                 {1933, "%", -1},
                 {1934, "%", -1},
                 {1935, "%", -1},
                 {1936, "%", -1},
                 {1580, "No dimensions", -1},
                 {1180, "Aktuellen Zustand periodisch abfragen", -1},
                 {1938, "Virtual Dimmlevel:", -1},
                 {1937, "--", -1}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.id);
        QWidget* w = find_dlg_item(&page, item.id);
        ASSERT_TRUE(w);
        EXPECT_TRUE(page.thresholds_page->isAncestorOf(w));
        if (auto* slider = qobject_cast<QSlider*>(w)) {
            EXPECT_EQ(slider->minimum(), item.minimum);
            EXPECT_EQ(slider->maximum(), 255);
            continue;
        }
        EXPECT_EQ(item.minimum, -1) << "a slider";
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_TRUE(edit->isReadOnly());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), item.text);
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            EXPECT_EQ(box->text(), item.text);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(group->title(), item.text);
        } else {
            ADD_FAILURE() << "unexpected kind";
        }
    }
}

TEST_F(Dt7Page, TheSwitchButtonsSendTheirCommandAlone)
{
    dt7_bench t;
    t.read();
    const std::pair<QPushButton*, uint8_t> buttons[] = {
        {t.page->recall_max, 5}, {t.page->recall_min, 6}, {t.page->off, 0}};
    EXPECT_EQ(t.page->recall_max->text(), "EIN (MAX)");
    EXPECT_EQ(t.page->recall_min->text(), "MIN");
    EXPECT_EQ(t.page->off->text(), "AUS");
    ASSERT_TRUE(t.page->picture);
    EXPECT_FALSE(t.page->tabs->isAncestorOf(t.page->picture));
    for (const auto& [button, opcode] : buttons) {
        SCOPED_TRACE(int(opcode));
        EXPECT_FALSE(t.page->tabs->isAncestorOf(button)) << "above the tabs";
        t.bus->clear();
        button->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        ASSERT_EQ(t.bus->log().size(), 1u);
        EXPECT_EQ(t.bus->log()[0].word, word(own, opcode));
        EXPECT_EQ(t.bus->holders()[0], "Direct command");
        EXPECT_FALSE(t.page->poll_timer->isActive());
    }
}

}  // namespace

// The main page's picture (1205), its unused "Actual Level:" row (1068,
// 1066) and its unused "Reset settings" button (1482): there, the last
// three hidden and disabled.
TEST_F(Dt7Page, ThePictureAndTheUnusedControlsCarryTheirIds)
{
    page_t page;
    EXPECT_EQ(find_dlg_item(&page, 1205), page.picture);
    for (int id : {1068, 1066, 1482}) {
        SCOPED_TRACE(id);
        QWidget* w = find_dlg_item(&page, id);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isVisibleTo(&page));
        EXPECT_FALSE(w->isEnabled());
    }
    EXPECT_EQ(qobject_cast<QPushButton*>(find_dlg_item(&page, 1482))->text(), "Reset settings");
}

// A read shows its result's picture before its message: by the time the
// box of a failed read is up, whatever the picture showed before (here a
// stand-in) has given way to the family's picture 509 of a gear that is not
// one of the maker's switching types.
TEST_F(Dt7Page, TheReadsPictureIsShownBeforeItsMessage)
{
    program_pictures pictures;
    shared_picture family, before;
    g_picture_registry->get_picture(family, 509);
    g_picture_registry->get_picture(before, 187);
    ASSERT_TRUE(family.has_image());
    ASSERT_TRUE(before.has_image());
    dt7_bench t;
    t.device->type = 322;
    t.page->picture->remove_all_pictures();
    t.page->picture->set_picture_and_fit(187, true);
    t.bus->intercept = [](uint16_t) -> std::optional<int> { return -2; };
    std::vector<std::pair<bool, bool>> at_box;  // {family shown, stand-in shown}
    string_table_services s;
    s.log_suppressed = [&](const std::wstring&) {
        at_box.emplace_back(t.page->picture->has_picture_at(family, 0), t.page->picture->has_picture_at(before, 0));
    };
    install_string_tables(std::move(s));
    batch_read_active = true;
    t.read();
    batch_read_active = false;
    install_string_tables({});
    ASSERT_EQ(t.page->operation_result, 0);
    ASSERT_EQ(at_box.size(), 1u) << "one box: the failed read";
    EXPECT_TRUE(at_box[0].first);
    EXPECT_FALSE(at_box[0].second);
}
