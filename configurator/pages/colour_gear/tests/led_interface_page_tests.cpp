// The 0-10 V LED interface's page with its tabs, offscreen, against a plain
// ballast answering the converter queries of device type 5 as scripted:
// which tabs a product and its firmware get, each tab read on its own, an
// edit marking the page, Write sending that tab's values in the gear's
// order and nothing more, failures and aborts shown as such, and the
// question on leaving a tab with changes.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "configurator/pages/colour_gear/zero_ten_led_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/device_types/dt1_page.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/tests/property_view_bench.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/tests/test_png.h"

namespace {

using frame = logging_bus::frame;
using S = DALI0_10LEDeviceSettings;
// Every write session ends with SAVE PERSISTENT VARIABLES.
constexpr uint8_t save_persistent_variables = 0x22;

// The question on leaving a tab answered by the test.
struct led_test_page : DALI0_10LEProperties {
    int answer = IDYES;
    int asked = 0;
    int ask_save_changes() override
    {
        ++asked;
        return answer;
    }
    int refreshes = 0;
    void refresh_page() override
    {
        ++refreshes;
        DALI0_10LEProperties::refresh_page();
    }
};
using page_t = led_test_page;

struct led_bench : gear_page_bench<led_test_page, SimDALIBallast> {
    explicit led_bench(int type, int32_t firmware = 0x0200)
        : gear_page_bench<led_test_page, SimDALIBallast>(type, 5, {}, firmware)
    {
        bus->intercept = [this](uint16_t w) -> std::optional<int> {
            if ((w >> 8) != own) return std::nullopt;
            const uint8_t op = w & 0xFF;
            if (silent.count(op)) return -2;
            switch (op) {
            case 242: return 0x00;  // converter status: 1-10 V
            case 238: return 1;     // linear
            case 240: return 0x07;
            case 241: return 0;
            case 154: return 30;
            default: return std::nullopt;
            }
        };
    }
    void select(int tab) { page->tabs->setCurrentIndex(tab); }
    std::vector<frame> own_commands() const
    {
        std::vector<frame> out;
        for (const frame& f : bus->distinct())
            if ((f.word >> 8) == own) out.push_back(f);
        return out;
    }
    // Queries the twin does not answer.
    std::set<uint8_t> silent;
};

class LedInterfacePage : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

TEST_F(LedInterfacePage, TheTabsFollowTheProductAndItsFirmware)
{
    const QString general = "Einstellungen", dt1 = "DT1 Settings", dt5 = "DT5-Einstellungen";
    struct row {
        int type;
        int32_t firmware;
        QStringList tabs;
        // Tab key (1 general, 2 DT5, 3 extension, 4 DT1) to tab index.
        std::map<int, int> keys;
    };
    const row rows[] = {
        {331, 0x0200, {general, dt1, dt5}, {{1, 0}, {4, 1}, {2, 2}}},
        {403, 0x0200, {general, dt5, "Extended Settings"}, {{1, 0}, {2, 1}, {3, 2}}},
        {403, 0x0109, {general, dt5}, {{1, 0}, {2, 1}}},
        {266, 0x0200, {general, dt5, "Tavrish erweiterte Einstellungen"}, {{1, 0}, {2, 1}, {3, 2}}},
        {323, 0x0200, {general, dt5}, {{1, 0}, {2, 1}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " firmware " + std::to_string(r.firmware));
        led_bench t(r.type, r.firmware);
        t.page->refresh_page();
        EXPECT_EQ(t.page->tab_titles(), (QStringList{general, dt5})) << "nothing depends on the firmware before a read";
        t.read();
        ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
        EXPECT_EQ(t.page->tab_titles(), r.tabs);
        EXPECT_EQ(t.page->tab_keys(), r.keys);
        EXPECT_EQ(t.page->part, led_0_10_traits::product_part(r.type));
    }
}

// The page's own firmware gate holds each variant's table: a control the
// gate is told to leave off stays off whatever the firmware, and the
// minimum of a variant is the one its table gives (type 324, part 8: the
// extension from 1.2.0).
TEST_F(LedInterfacePage, ThePagesFirmwareGateDecidesTheControls)
{
    const QString general = "Einstellungen", dt5 = "DT5-Einstellungen", extension = "Tavrish erweiterte Einstellungen";
    {
        led_bench t(266, 0x0200);
        t.page->firmware_gate.disable_feature(DALI0_10LEProperties::extension_control, 0);
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_FALSE(t.page->control_supported(DALI0_10LEProperties::extension_control));
        EXPECT_TRUE(t.page->control_supported(DALI0_10LEProperties::range_control));
        EXPECT_EQ(t.page->tab_titles(), (QStringList{general, dt5}));
    }
    for (const auto& [firmware, offered] : {std::pair{0x0101, false}, std::pair{0x0102, true}}) {
        SCOPED_TRACE(firmware);
        led_bench t(324, firmware);
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_EQ(t.page->control_supported(DALI0_10LEProperties::extension_control), offered);
        EXPECT_TRUE(t.page->control_supported(DALI0_10LEProperties::range_control)) << "part 8 from 1.1.0";
        EXPECT_FALSE(t.page->control_supported(DALI0_10LEProperties::system_failure_control)) << "not listed for part 8";
    }
}

// The general tab's controls carry their dialog item ids.
TEST_F(LedInterfacePage, TheGeneralTabControlsCarryTheirDialogIds)
{
    led_bench t(331);
    const auto with_id = [&](int id) {
        int found = 0;
        for (QWidget* w : t.page->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) ++found;
        return found;
    };
    std::vector<int> ids{1000, 1017, 2056, 2070, 1212, 1074, 1492, 2071, 1069, 1071, 1493, 2072, 1075, 1077, 1494,
                         2074, 1080, 1084, 1490, 2075, 1083, 1086, 1491, 1087, 1802, 1803, 1804};
    for (int n = 0; n < 16; ++n) {
        ids.push_back(2040 + n);
        ids.push_back(1018 + 3 * n);
        ids.push_back(1019 + 3 * n);
        ids.push_back(1020 + 3 * n);
    }
    for (int id : ids) EXPECT_EQ(with_id(id), 1) << id;
    // The page takes the tab's themed background.
    EXPECT_EQ(get_theme_dialog_texture(t.page.get()), 6u);
    EXPECT_EQ(get_dialog_template_id(t.page.get()), 258);
}

// Each tab reads only its own values; the progress is counted by the tab.
TEST_F(LedInterfacePage, EachTabReadsItsOwnValues)
{
    led_bench t(266);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(t.page->rows[page_t::max_row].slider->value(), 240);
    for (const frame& f : t.own_commands()) {
        EXPECT_NE(f.word & 0xFF, 242) << "no converter query on the general tab";
        EXPECT_NE(f.word & 0xFF, 160) << "the page shows no actual level";
    }
    EXPECT_FALSE(t.held().validity.test(S::dimming_curve_bit));

    t.bus->clear();
    t.select(page_t::dt5_tab);
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_TRUE(t.page->range_1_10->isChecked());
    EXPECT_TRUE(t.page->curve_linear->isChecked());
    EXPECT_EQ(t.page->physical_min_edit->text(), "30");
    EXPECT_FALSE(t.page->is_modified());
    for (const frame& f : t.own_commands()) {
        const uint8_t op = f.word & 0xFF;
        EXPECT_FALSE(op >= 161 && op <= 165) << "no gear level query on the converter tab: " << int(op);
        EXPECT_FALSE(op >= 176 && op <= 191) << "no scene query on the converter tab";
    }

    // Without any of range, curve and physical minimum the tab's read fails.
    t.silent = {242, 238, 154};
    t.page->bus_command(156);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_FALSE(t.page->curve_linear->isEnabled());
    EXPECT_TRUE(t.held().validity.test(S::dimming_curve_bit)) << "the device keeps what the last whole read found";
}

// A value the converter did not answer greys out its whole group: the
// "Output Range" box with its radios, the "Dimming Curve" box, the
// "Physical Minimum Level:" label with slider and edit; the others stay.
TEST_F(LedInterfacePage, AnUnansweredConverterValueDisablesItsBoxOrLabel)
{
    struct case_t {
        uint8_t silent_query;
        bool range, curve, minimum;
    };
    const case_t cases[] = {
        {0, true, true, true},
        {242, false, true, true},  // QUERY CONVERTER STATUS
        {238, true, false, true},  // QUERY DIMMING CURVE
        {154, true, true, false},  // QUERY PHYSICAL MINIMUM LEVEL
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(int(c.silent_query));
        led_bench t(266);
        if (c.silent_query) t.silent = {c.silent_query};
        t.select(page_t::dt5_tab);
        ASSERT_NE(t.page->operation_result, 0);
        auto* range_box = t.page->findChild<QGroupBox*>("range_box");
        auto* curve_box = t.page->findChild<QGroupBox*>("curve_box");
        auto* minimum_label = t.page->findChild<QLabel*>("physical_min_label");
        ASSERT_TRUE(range_box && curve_box && minimum_label);
        EXPECT_EQ(range_box->title(), "Output Range");
        EXPECT_EQ(curve_box->title(), "Dimming Curve");
        EXPECT_EQ(minimum_label->text(), "Physical Minimum Level:");
        EXPECT_EQ(range_box->isEnabled(), c.range);
        EXPECT_EQ(t.page->range_0_10->isEnabled(), c.range);
        EXPECT_EQ(curve_box->isEnabled(), c.curve);
        EXPECT_EQ(t.page->curve_linear->isEnabled(), c.curve);
        EXPECT_EQ(minimum_label->isEnabled(), c.minimum);
        EXPECT_EQ(t.page->physical_min_slider->isEnabled(), c.minimum);
    }
}

// The general tab's Write: the scenes as the entries give them, then MAX,
// MIN, power-on level, fade time and rate, each with its value, and no
// frame of another tab.
TEST_F(LedInterfacePage, TheGeneralTabWritesItsValuesInTheGearsOrder)
{
    led_bench t(266);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    // Scene 0 "50x", 1 unchecked, 2 "0", 3 "1", 4 "100", 5 a long number
    // with a letter at its end; the rest stay MASK.
    const auto enter = [&](size_t n, const QString& text) {
        if (!t.page->scene_boxes[n]->isChecked()) t.page->scene_boxes[n]->click();
        t.page->scene_edits[n]->setText(text);
        emit t.page->scene_edits[n]->textEdited(text);
    };
    enter(0, "50x");
    enter(1, "20");
    t.page->scene_boxes[1]->click();
    enter(2, "0");
    enter(3, "1");
    enter(4, "100");
    enter(5, "0000000000000000050x");
    t.page->rows[page_t::max_row].slider->setValue(200);
    t.page->rows[page_t::fade_rate_row].slider->setValue(0);
    EXPECT_TRUE(t.page->is_modified());
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    std::vector<frame> expected;
    const std::array<int, 16> scenes{255, 255, 0, 85, 254, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    for (uint8_t n = 0; n < 16; ++n)
        expected.push_back(scenes[n] == 255 ? frame{word(own, static_cast<uint8_t>(80 + n)), -1, -1}
                                            : frame{word(own, static_cast<uint8_t>(64 + n)), scenes[n], -1});
    const int fade_time = t.held().fade_time;
    expected.insert(expected.end(), {{word(own, 42), 200, -1},
                                     {word(own, 43), 20, -1},
                                     {word(own, 45), 200, -1},
                                     {word(own, 46), fade_time, -1},
                                     {word(own, 47), 1, -1},
                                     {word(own, save_persistent_variables), -1, -1}});
    EXPECT_EQ(t.own_commands(), expected);
    EXPECT_EQ(t.twin->scenes[3], 85);
    EXPECT_EQ(t.twin->scenes[4], 254);
    EXPECT_EQ(t.twin->scenes[0], 255);
    EXPECT_EQ(t.twin->max_level, 200);
    EXPECT_EQ(t.twin->fade & 0x0F, 1) << "fade rate 0 is written as 1";
    EXPECT_FALSE(t.page->is_modified());
    EXPECT_EQ(t.held().scene_levels[3], 85);
}

TEST_F(LedInterfacePage, TheConverterTabWritesOnlyItsValues)
{
    led_bench t(266);
    t.select(page_t::dt5_tab);
    ASSERT_NE(t.page->operation_result, 0);
    t.page->range_0_10->click();
    t.page->curve_logarithmic->click();
    t.page->physical_min_slider->setValue(44);
    EXPECT_TRUE(t.page->is_modified());
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.own_commands(), (std::vector<frame>{{word(own, 225), -1, 5},
                                                    {word(own, 229), 0, 5},
                                                    {word(own, 228), 44, 5},
                                                    {word(own, save_persistent_variables), -1, -1}}));
    EXPECT_EQ(t.held().output_range, 1);
    EXPECT_EQ(t.held().physical_min_level, 44);
}

// A converter command the bus refuses does not hold back the ones after it
// (each carries its own DTR0), and the write still fails.
TEST_F(LedInterfacePage, AFailedConverterCommandStillSendsTheOthers)
{
    for (const uint8_t refused : {uint8_t{225}, uint8_t{229}}) {
        SCOPED_TRACE(int{refused});
        led_bench t(266);
        t.select(page_t::dt5_tab);
        t.page->range_0_10->click();
        t.page->curve_logarithmic->click();
        t.page->physical_min_slider->setValue(44);
        const auto answers = t.bus->intercept;
        t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
            if (w == word(own, refused)) return -5;
            return answers(w);
        };
        t.bus->clear();
        t.write();
        EXPECT_EQ(t.page->operation_result, 0);
        std::vector<uint16_t> sent;
        for (const frame& f : t.own_commands())
            if (f.word != word(own, save_persistent_variables)) sent.push_back(f.word);
        EXPECT_EQ(sent, (std::vector<uint16_t>{word(own, 225), word(own, 229), word(own, 228)}));
    }
}

// A write the device does not take is no success, and the device is to be
// read again; an aborted read shows as aborted.
TEST_F(LedInterfacePage, FailuresAndAbortsShowAsSuch)
{
    {
        SCOPED_TRACE("general tab");
        led_bench t(266);
        t.read();
        t.page->rows[page_t::min_row].slider->setValue(30);
        const auto answers = t.bus->intercept;
        t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
            if (w == word(own, 43)) return -5;  // STORE THE DTR AS MIN LEVEL: bus error
            return answers(w);
        };
        const int refreshed = t.page->refreshes;
        t.write();
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_NE(t.page->status_text.find(L"MIN level"), std::wstring::npos);
        EXPECT_EQ(t.held().min_level, 20);
        EXPECT_TRUE(t.held().is_read_required());
        EXPECT_TRUE(t.page->is_modified()) << "the edit did not reach the device";
        EXPECT_EQ(t.page->refreshes, refreshed) << "a write the gear did not take is not shown again";
        EXPECT_EQ(t.page->rows[page_t::min_row].slider->value(), 30);
        t.bus->intercept = answers;
        t.write();
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_GT(t.page->refreshes, refreshed) << "a write the gear took is shown";
    }
    {
        SCOPED_TRACE("converter tab");
        led_bench t(266);
        t.select(page_t::dt5_tab);
        t.page->curve_logarithmic->click();
        const auto answers = t.bus->intercept;
        t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
            if (w == word(own, 229)) return -5;
            return answers(w);
        };
        t.write();
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_EQ(t.held().dimming_curve, 1) << "the settings keep what the device was read with";
        EXPECT_TRUE(t.held().is_read_required());
        EXPECT_TRUE(t.page->is_device_read_required());
    }
    {
        SCOPED_TRACE("aborted read");
        led_bench t(266);
        t.read();
        size_t frames = 0;
        const auto answers = t.bus->intercept;
        t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
            if (++frames == 12) t.bus->abort_flag = true;
            return answers(w);
        };
        t.read();
        t.bus->abort_flag = false;
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_EQ(t.page->status_text, L"Der Vorgang wurde abgebrochen.");
        EXPECT_FALSE(t.page->rows[page_t::max_row].slider->isEnabled());
    }
}

// Selected after an interface that was read, a second one that does not
// answer gets the same page: its failed read leaves the controls off, not
// showing the first one's groups and levels as its own.
TEST_F(LedInterfacePage, AFailedReadOnSelectionShowsNoValuesOfTheDeviceBefore)
{
    led_bench t(266);
    const device_ptr silent = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    silent->short_address = 6;
    silent->type = 266;
    silent->set_device_type_list({5});
    silent->settings = std::make_shared<S>();
    t.page.reset();
    property_view_bench v(*t.network, *t.device);
    auto* page = dynamic_cast<DALI0_10LEProperties*>(v.page);
    ASSERT_TRUE(page);
    ASSERT_NE(page->operation_result, 0);
    ASSERT_TRUE(page->group_boxes[0]->isEnabled());
    ASSERT_TRUE(page->rows[page_t::max_row].slider->isEnabled());
    const tree_item_record other = device_item(*t.network, *silent);
    v.view.show_item(&other);
    auto* shown = dynamic_cast<DALI0_10LEProperties*>(shown_device_page(v.view.properties_bar()->current_page()));
    ASSERT_EQ(shown, page) << "the page stays for the next interface of its kind";
    for (int i = 0; i < 20 && page->device_id != silent->id; ++i) QCoreApplication::processEvents();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->group_boxes[0]->isEnabled());
    EXPECT_FALSE(page->rows[page_t::max_row].slider->isEnabled());
}

// A device that answers every query but QUERY SCENE LEVEL 5 keeps scenes
// 0-4 in its settings, without the scenes' bit: no scene row is offered,
// and what the rows showed before (another device's scenes) is gone.
TEST_F(LedInterfacePage, AMissingSceneAnswerLeavesTheScenesUnknown)
{
    led_bench t(266);
    t.twin->scenes[2] = 100;
    t.silent = {176 + 5};
    t.page->scene_boxes[3]->setChecked(true);
    t.page->scene_edits[3]->setText("40");
    t.read();
    EXPECT_FALSE(t.page->scene_boxes[3]->isChecked());
    EXPECT_EQ(t.page->scene_edits[3]->text(), "");
    EXPECT_FALSE(t.page->scene_edits[3]->isEnabled());
    EXPECT_NE(t.page->operation_result, 0);
    EXPECT_FALSE(t.held().validity.test(S::scenes_bit));
    EXPECT_EQ(t.held().scene_levels[2], 100);
    for (QCheckBox* box : t.page->scene_boxes) EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(t.page->rows[page_t::max_row].slider->isEnabled());
}

// The general tab counts as read when any of its values answered: a device
// that answers QUERY MIN LEVEL (162) alone, or QUERY POWER ON LEVEL (163)
// alone, is read, shows that row and leaves the others disabled.
TEST_F(LedInterfacePage, OneAnsweredLevelIsARead)
{
    std::set<uint8_t> general_queries = {192, 193, 161, 162, 163, 164, 165};
    for (uint8_t n = 0; n < 16; ++n) general_queries.insert(static_cast<uint8_t>(176 + n));
    for (const auto& [answered, row] : {std::pair{uint8_t{162}, page_t::min_row}, {uint8_t{163}, page_t::power_on_row}}) {
        SCOPED_TRACE(int(answered));
        led_bench t(266);
        t.silent = general_queries;
        t.silent.erase(answered);
        t.read();
        EXPECT_NE(t.page->operation_result, 0);
        EXPECT_TRUE(t.page->rows[row].slider->isEnabled());
        EXPECT_FALSE(t.page->rows[page_t::max_row].slider->isEnabled());
        EXPECT_FALSE(t.held().validity.test(S::groups_bit));
    }
}

// Leaving a tab with changes asks; Yes writes them, No drops them, Cancel
// stays on the tab with its changes.
TEST_F(LedInterfacePage, LeavingATabWithChangesAsksFirst)
{
    struct row {
        int answer;
        int tab_after;
        bool written;
    };
    for (const row r : {row{IDYES, page_t::dt5_tab, true}, row{IDNO, page_t::dt5_tab, false},
                        row{IDCANCEL, page_t::general_tab, false}}) {
        SCOPED_TRACE(r.answer);
        led_bench t(266);
        t.read();
        t.page->rows[page_t::max_row].slider->setValue(201);
        ASSERT_TRUE(t.page->is_modified());
        t.page->answer = r.answer;
        t.select(page_t::dt5_tab);
        EXPECT_EQ(t.page->asked, 1);
        EXPECT_EQ(t.page->current_tab, r.tab_after);
        EXPECT_EQ(t.page->tabs->currentIndex(), r.tab_after);
        EXPECT_EQ(t.twin->max_level, r.written ? 201 : 240);
        EXPECT_EQ(t.page->is_modified(), r.answer == IDCANCEL) << "Cancel keeps the changes";
    }
    // Without changes nothing is asked.
    led_bench t(266);
    t.read();
    t.select(page_t::dt5_tab);
    EXPECT_EQ(t.page->asked, 0);
}

// With the read on selection off, a tab whose values are all known is
// shown from the settings; one whose values are not is read.
TEST_F(LedInterfacePage, ATabIsReadWhenItsValuesAreNotKnown)
{
    led_bench t(266);
    t.read();
    page_services().read_devices_on_select = [] { return false; };
    t.bus->clear();
    t.page->read_device();
    EXPECT_TRUE(t.bus->log().empty()) << "the general tab's values are known";
    t.select(page_t::dt5_tab);
    EXPECT_FALSE(t.bus->log().empty()) << "the converter tab's are not";
    t.bus->clear();
    t.select(page_t::general_tab);
    EXPECT_TRUE(t.bus->log().empty());
}

// Read, a read on choosing another tab and a good Write each end with the
// page's repaint message (1155, WM_USER+131); a Write the device did not
// take posts none.
TEST_F(LedInterfacePage, ReadsAndGoodWritesPostTheRepaintMessage)
{
    struct repaint_counter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Type(QEvent::User + 1155)) ++count;
            return false;
        }
    };
    led_bench t(266);
    QCoreApplication::processEvents();
    repaint_counter counter;
    t.page->installEventFilter(&counter);
    const auto posted = [&] {
        const int before = counter.count;
        QCoreApplication::processEvents();
        return counter.count - before;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(posted(), 1) << "Read";
    t.select(page_t::dt5_tab);
    EXPECT_EQ(posted(), 1) << "another tab";
    t.page->curve_logarithmic->click();
    t.write();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(posted(), 1) << "a good Write";
    t.page->curve_linear->click();
    const auto answers = t.bus->intercept;
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if (w == word(own, 229)) return -5;
        return answers(w);
    };
    t.write();
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(posted(), 0) << "a failed Write";
    t.page->removeEventFilter(&counter);
}

// The emergency tab of the product with the emergency part reads its own
// values alone.
TEST_F(LedInterfacePage, TheEmergencyTabReadsOnItsOwn)
{
    led_bench t(331);
    t.read();
    ASSERT_TRUE(t.page->tabs->isTabVisible(page_t::dt1_tab));
    t.bus->clear();
    t.select(page_t::dt1_tab);
    for (const frame& f : t.own_commands()) {
        const uint8_t op = f.word & 0xFF;
        EXPECT_FALSE(op >= 161 && op <= 165) << "no gear level query on the emergency tab: " << int(op);
        EXPECT_FALSE(op >= 176 && op <= 191) << "no scene query on the emergency tab";
    }
    EXPECT_FALSE(t.bus->log().empty());
}

// The read's progress counts by tab: the general tab 36 steps, the DT5 tab
// 21, and the emergency tab leaves the count of the read before it.
TEST_F(LedInterfacePage, TheEmergencyTabKeepsTheProgressCountBeforeIt)
{
    led_bench t(331);
    t.read();
    EXPECT_EQ(t.page->progress_range.load(), 36);
    t.select(page_t::dt5_tab);
    EXPECT_EQ(t.page->progress_range.load(), 21);
    t.select(page_t::dt1_tab);
    ASSERT_EQ(t.page->tabs->currentIndex(), page_t::dt1_tab);
    EXPECT_EQ(t.page->progress_range.load(), 21);
}

// A type code the product table does not list is the first variant, which
// has no emergency tab, whatever device was read before: the emergency tab
// of the interface with type 331 does not stay for it; a listed code gives
// its own variant.
TEST_F(LedInterfacePage, AnUnlistedTypeCodeIsTheFirstVariant)
{
    const QString general = "Einstellungen", dt1 = "DT1 Settings", dt5 = "DT5-Einstellungen";
    led_bench t(331);
    t.read();
    ASSERT_EQ(t.page->tab_titles(), (QStringList{general, dt1, dt5}));
    struct row {
        int type;
        bool emergency;
    };
    const row rows[] = {{999, false}, {331, true}, {998, false}, {323, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        t.device->type = r.type;
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_EQ(t.page->tabs->isTabVisible(page_t::dt1_tab), r.emergency);
    }
}

// Plain gear settings on the device are taken over at the first access and
// the device keeps the interface's settings from then on.
TEST_F(LedInterfacePage, PlainSettingsAreTakenOverAtTheFirstAccess)
{
    led_bench t(266);
    auto plain = std::make_shared<BaseClass0_DeviceSettings>();
    plain->max_level = 111;
    t.device->settings = plain;
    S& adopted = t.page->device_settings();
    EXPECT_EQ(adopted.max_level, 111);
    EXPECT_EQ(t.device->settings.get(), &adopted);
    EXPECT_EQ(&t.page->device_settings(), &adopted) << "kept, not converted again";
}

}  // namespace

namespace {

// The system-failure level is offered where the firmware has it, and only
// once a read told the firmware: written after the power-on level.
TEST_F(LedInterfacePage, TheSystemFailureChoiceFollowsTheFirmware)
{
    led_bench t(274, 0x0100);
    t.twin->system_failure_level = 254;
    t.page->refresh_page();
    EXPECT_TRUE(t.page->failure_off->isHidden()) << "not before the first read";
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_FALSE(t.page->failure_off->isHidden());
    EXPECT_TRUE(t.page->failure_full->isChecked());
    t.page->failure_off->click();
    EXPECT_TRUE(t.page->is_modified());
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.twin->system_failure_level, 0);
    std::vector<uint8_t> levels;
    for (const frame& f : t.own_commands())
        if ((f.word & 0xFF) >= 42 && (f.word & 0xFF) <= 47) levels.push_back(f.word & 0xFF);
    EXPECT_EQ(levels, (std::vector<uint8_t>{42, 43, 45, 44, 46, 47}));
}

}  // namespace

namespace {

// STORE THE DTR AS SYSTEM FAILURE LEVEL (44) goes only to an interface
// whose firmware keeps the level: a level the settings hold as read is not
// sent to a product without it; where the product has it, level 254 goes
// as DTR0 0xFE and command 44, a configuration command sent twice.
TEST_F(LedInterfacePage, TheSystemFailureLevelIsWrittenOnlyWhereTheFirmwareKeepsIt)
{
    struct case_t {
        int type;
        int32_t firmware;
        bool written;
    };
    const case_t cases[] = {{266, 0x0200, false}, {274, 0x0100, true}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.type);
        led_bench t(c.type, c.firmware);
        t.twin->system_failure_level = 254;
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        // A level carried in with the settings, held as read.
        t.held().system_failure_level = 254;
        t.held().validity.set(S::system_failure_bit);
        t.page->rows[page_t::max_row].slider->setValue(200);
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
        std::vector<frame> stores;
        for (const frame& f : t.bus->log())
            if (f.word == word(own, 44)) stores.push_back(f);
        const std::vector<uint16_t> twice = t.bus->sent_twice();
        if (c.written) {
            ASSERT_FALSE(stores.empty());
            EXPECT_EQ(stores.front().dtr, 0xFE);
            EXPECT_EQ(std::count(twice.begin(), twice.end(), word(own, 44)), 1) << "one frame the interface sends twice";
        } else {
            EXPECT_TRUE(stores.empty());
        }
    }
}

// Where the firmware keeps the system-failure level, the choice goes into
// the page's values even while the level is not known from a read: "100%"
// is 254.
TEST_F(LedInterfacePage, TheSystemFailureChoiceIsTakenWhereTheFirmwareKeepsIt)
{
    led_bench t(274, 0x0100);
    t.silent = {164};
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_FALSE(t.held().validity.test(S::system_failure_bit));
    t.page->failure_full->setChecked(true);
    t.page->rows[page_t::max_row].slider->setValue(200);
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.page->page_copy.system_failure_level, 254);
    for (const frame& f : t.bus->log()) EXPECT_NE(f.word, word(own, 44)) << "a level never read is not written";
}

// A general read that nothing answered is a failure, also when the output
// range and the dimming curve are known from a read of the converter tab:
// this read did not ask them.
TEST_F(LedInterfacePage, ASilentGeneralReadFailsWhateverTheConverterTabKnows)
{
    for (const bool converter_known : {false, true}) {
        SCOPED_TRACE(converter_known ? "output range and dimming curve known" : "neither known");
        led_bench t(266);
        t.select(page_t::general_tab);
        for (const size_t bit : {S::output_range_bit, S::dimming_curve_bit}) t.held().validity.set(bit, converter_known);
        t.bus->intercept = [](uint16_t w) -> std::optional<int> {
            if ((w >> 8) == own || (w >> 8) == 0xC1) return -2;
            return std::nullopt;
        };
        t.read();
        EXPECT_EQ(t.page->operation_result, 0);
    }
}

// Disabling the general tab turns off its three frames and every control
// in them; enabling turns them on again where their values are known (here
// all of them: the firmware keeps the system-failure level and it was read).
TEST_F(LedInterfacePage, DisablingAndEnablingTheGeneralTabReachEveryControl)
{
    led_bench t(274, 0x0100);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    std::vector<int> ids{1017, 1000, 2056, 1071, 1074, 1077, 1084, 1086, 2070, 2071, 2072, 2074, 2075, 1212,
                         1069, 1075, 1080, 1083, 1492, 1493, 1494, 1490, 1491, 1087, 1802, 1803, 1804};
    for (int n = 0; n < 16; ++n) ids.push_back(2040 + n);
    const auto control = [&](int id) -> QWidget* {
        for (QWidget* w : t.page->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "enabled" : "disabled");
        if (on) t.page->enable_controls();
        else t.page->disable_controls();
        for (int id : ids) {
            QWidget* w = control(id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_EQ(w->isEnabled(), on) << id;
        }
    }
}

// Where the firmware lacks control 3 the system-failure level is neither
// shown nor sent, and a write leaves the level the settings hold as it
// was: the settings the network file saves keep it.
TEST_F(LedInterfacePage, WithoutControlThreeAWriteKeepsTheSystemFailureLevel)
{
    led_bench t(266, 0x0200);
    // A level the settings carry (from a file), never read from this device.
    t.held().system_failure_level = 200;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_FALSE(t.page->control_supported(DALI0_10LEProperties::system_failure_control));
    ASSERT_FALSE(t.held().validity.test(S::system_failure_bit));
    t.page->rows[page_t::max_row].slider->setValue(201);
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.held().max_level, 201);
    EXPECT_EQ(t.held().system_failure_level, 200);
    EXPECT_FALSE(t.held().validity.test(S::system_failure_bit));
}

// The general tab's write sends each store once: a STORE THE DTR AS MIN
// LEVEL (43) or STORE THE DTR AS SCENE 2 (66) the bus does not deliver is
// not sent again, and the write fails.
TEST_F(LedInterfacePage, EachStoreOfTheGeneralTabGoesOutOnce)
{
    for (const uint8_t refused : {uint8_t{43}, uint8_t{64 + 2}}) {
        SCOPED_TRACE(int(refused));
        led_bench t(266);
        t.twin->scenes[2] = 100;
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        t.page->rows[page_t::min_row].slider->setValue(30);
        const auto answers = t.bus->intercept;
        t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
            if (w == word(own, refused)) return -5;  // not delivered
            return answers(w);
        };
        t.bus->clear();
        t.write();
        EXPECT_EQ(t.page->operation_result, 0);
        const std::vector<frame> log = t.bus->log();
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const frame& f) { return f.word == word(own, refused); }), 1);
    }
}

// The general tab asks each QUERY SCENE LEVEL once (a scene without answer
// is not asked again) and keeps every answer on the node too.
TEST_F(LedInterfacePage, EachSceneIsAskedOnceAndTheNodeKeepsTheAnswers)
{
    led_bench t(266);
    t.twin->scenes[2] = 100;
    t.silent = {176 + 5};
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const std::vector<frame> log = t.bus->log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const frame& f) { return f.word == word(own, 176 + 5); }), 1);
    EXPECT_EQ(t.device->scene_levels[2], 100);
    EXPECT_EQ(t.device->max_level, 240);
    EXPECT_EQ(t.device->min_level, 20);
    EXPECT_EQ(t.device->level3, 200);
    EXPECT_EQ(t.device->fade_time, 3);
    EXPECT_EQ(t.device->fade_rate, 7);
}

// Firmware with the system-failure level whose query does not answer: the
// three choices are shown, none of them checked.
TEST_F(LedInterfacePage, AnUnreadSystemFailureLevelChecksNoChoice)
{
    led_bench t(274, 0x0100);
    t.silent = {164};
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_FALSE(t.held().validity.test(S::system_failure_bit));
    EXPECT_FALSE(t.page->failure_off->isHidden());
    for (QRadioButton* radio : {t.page->failure_off, t.page->failure_full, t.page->failure_unchanged})
        EXPECT_FALSE(radio->isChecked()) << radio->text().toStdString();
}

// A node of type code 254 leaves its scene rows as they stand when the
// values are shown.
TEST_F(LedInterfacePage, TypeCode254LeavesTheSceneRowsAsTheyStand)
{
    led_bench t(254);
    t.twin->scenes[2] = 100;
    t.page->scene_edits[2]->setText("kept");
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_TRUE(t.held().validity.test(S::scenes_bit));
    EXPECT_EQ(t.page->scene_edits[2]->text(), "kept");
}

}  // namespace

// Each query of the converter tab is asked once: a converter silent on one
// gets that query one time per read, and the value stays unknown.
TEST_F(LedInterfacePage, ASilentConverterQueryIsAskedOnce)
{
    struct case_t {
        uint8_t silent_query;
        int device_type;  // the device type enabled before it, -1: none
        int validity_bit;
    };
    const case_t cases[] = {
        {242, 5, S::converter_status_bit},    // QUERY CONVERTER STATUS
        {238, 5, S::dimming_curve_bit},       // QUERY DIMMING CURVE
        {240, 5, S::converter_features_bit},  // QUERY CONVERTER FEATURES
        {241, 5, S::failure_status_bit},      // QUERY FAILURE STATUS
        {154, -1, S::physical_min_bit},       // QUERY PHYSICAL MINIMUM LEVEL
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(int(c.silent_query));
        led_bench t(266);
        t.silent = {c.silent_query};
        t.bus->clear();
        t.select(page_t::dt5_tab);
        ASSERT_NE(t.page->operation_result, 0) << "the other values still answered";
        int sent = 0;
        for (const frame& f : t.bus->log())
            if (f.word == word(own, c.silent_query)) {
                ++sent;
                EXPECT_EQ(f.dt, c.device_type);
            }
        EXPECT_EQ(sent, 1);
        EXPECT_FALSE(t.held().validity.test(c.validity_bit));
    }
}

// A frame the bus spoils (a generic interface error, -4) is sent again
// where the query has attempts left: QUERY DIMMING CURVE, QUERY CONVERTER
// FEATURES and QUERY FAILURE STATUS get three; QUERY CONVERTER STATUS and
// QUERY PHYSICAL MINIMUM LEVEL go out once, so their value stays unknown.
TEST_F(LedInterfacePage, ASpoiltConverterQueryIsSentAgainWhereAttemptsRemain)
{
    struct case_t {
        uint8_t query;
        int frames;
        int validity_bit;
        bool known;
    };
    const case_t cases[] = {
        {238, 2, S::dimming_curve_bit, true},       // QUERY DIMMING CURVE
        {240, 2, S::converter_features_bit, true},  // QUERY CONVERTER FEATURES
        {241, 2, S::failure_status_bit, true},      // QUERY FAILURE STATUS
        {242, 1, S::converter_status_bit, false},   // QUERY CONVERTER STATUS
        {154, 1, S::physical_min_bit, false},       // QUERY PHYSICAL MINIMUM LEVEL
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(int(c.query));
        led_bench t(266);
        const auto plain = t.bus->intercept;
        auto spoilt = std::make_shared<bool>(false);
        t.bus->intercept = [&c, plain, spoilt](uint16_t w) -> std::optional<int> {
            if (w == word(own, c.query) && !*spoilt) {
                *spoilt = true;
                return -4;
            }
            return plain(w);
        };
        t.bus->clear();
        t.select(page_t::dt5_tab);
        ASSERT_NE(t.page->operation_result, 0);
        int sent = 0;
        for (const frame& f : t.bus->log())
            if (f.word == word(own, c.query)) ++sent;
        EXPECT_EQ(sent, c.frames);
        EXPECT_EQ(t.held().validity.test(c.validity_bit), c.known);
    }
}

// The general tab is its own named tab, and its controls carry the dialog
// item ids of the gear tab: group buttons 2040 + n, scene rows 1018 + 3n
// (box), 1019 + 3n (level), 1020 + 3n ("%"), the level and fade rows, the
// system-failure choice; the switch buttons and the tab control are the
// main page's.
TEST_F(LedInterfacePage, TheGeneralTabsControlsCarryTheirDialogIds)
{
    led_bench t(266);
    page_t& page = *t.page;
    ASSERT_NE(dynamic_cast<DALI0_10LEGeneralPage*>(page.tabs->widget(0)), nullptr);
    EXPECT_EQ(page.tabs->widget(0), page.general_page);
    EXPECT_EQ(find_dlg_item(&page, 1175), page.tabs);
    const auto text_of = [](QWidget* w) -> QString {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
        return "<no text>";
    };
    struct texted {
        int id;
        QString text;
        bool in_general_tab;
    };
    std::vector<texted> texts = {{1014, "EIN (MAX)", false},
                                 {1007, "MIN", false},
                                 {1005, "AUS", false},
                                 {1000, QString::fromUtf8(" Gruppenzugehörigkeit "), true},
                                 {1017, QString::fromUtf8(" Szenen- Lichtpegel [0..100%], MASK "), true},
                                 {2056, " DALI Parameter ", true},
                                 {1074, "MIN Level", true},
                                 {1071, "MAX Level", true},
                                 {1077, "Power On Level", true},
                                 {1492, "%", true},
                                 {1493, "%", true},
                                 {1494, "%", true},
                                 {1490, "s", true},
                                 {1491, "step/s", true},
                                 {1087, "System\nFailure\nLevel", true},
                                 {1802, "0%", true},
                                 {1803, "100%", true},
                                 {1804, "No change", true}};
    for (int n = 0; n < 16; ++n) {
        texts.push_back({2040 + n, QString::number(n), true});
        texts.push_back({1018 + 3 * n, QString::number(n), true});
        texts.push_back({1020 + 3 * n, "%", true});
    }
    for (const texted& e : texts) {
        SCOPED_TRACE(e.id);
        QWidget* w = find_dlg_item(&page, e.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(text_of(w), e.text);
        EXPECT_EQ(page.general_page->isAncestorOf(w), e.in_general_tab);
    }
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(qobject_cast<QLineEdit*>(find_dlg_item(&page, 1019 + 3 * n)), nullptr);
        EXPECT_TRUE(qobject_cast<QCheckBox*>(find_dlg_item(&page, 2040 + n))) << "group buttons check";
        EXPECT_TRUE(qobject_cast<QCheckBox*>(find_dlg_item(&page, 1018 + 3 * n)));
    }
    // {slider, edit, lowest, highest}: MIN, MAX, power-on level, fade time
    // and fade rate.
    const int sliders[][4] = {{2070, 1212, 0, 254}, {2071, 1069, 0, 254}, {2072, 1075, 0, 255},
                              {2074, 1080, 0, 15},  {2075, 1083, 0, 15}};
    for (const auto& r : sliders) {
        SCOPED_TRACE(r[0]);
        auto* slider = qobject_cast<QSlider*>(find_dlg_item(&page, r[0]));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minimum(), r[2]);
        EXPECT_EQ(slider->maximum(), r[3]);
        auto* edit = qobject_cast<QLineEdit*>(find_dlg_item(&page, r[1]));
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isReadOnly());
    }
    for (const int label : {1084, 1086}) EXPECT_NE(qobject_cast<QLabel*>(find_dlg_item(&page, label)), nullptr);
}

// The converter tab's controls carry the item ids of its dialog; its
// disable and enable switch the range, curve and minimum controls and leave
// "Reset settings" as it is.
TEST_F(LedInterfacePage, TheConverterTabsControlsCarryTheirDialogIdsAndResetStaysOn)
{
    led_bench t(266);
    page_t& page = *t.page;
    // The tab is a dialog of its own: its ids are looked up within it.
    QWidget* const tab = page.dt5_page;
    ASSERT_NE(tab, nullptr);
    const auto text_of = [](QWidget* w) -> QString {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
        return {};
    };
    const struct {
        int id;
        const char* kind;
        const char* text;
    } controls[] = {
        {1482, "QPushButton", "Reset settings"}, {1477, "QGroupBox", "Output Range"}, {1478, "QRadioButton", "0-10V"},
        {1479, "QRadioButton", "1-10V"},        {1540, "QRadioButton", "Customized"}, {1488, "QGroupBox", "Dimming Curve"},
        {1480, "QRadioButton", "Logarithmic"},  {1481, "QRadioButton", "Linear"},
        {1587, "QLabel", "Physical Minimum Level:"}, {1564, "QSlider", ""}, {1586, "QLineEdit", ""},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.id);
        QWidget* w = find_dlg_item(tab, c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(c.kind));
        if (*c.text) {
            EXPECT_EQ(text_of(w), QString::fromUtf8(c.text));
        }
    }
    auto* slider = qobject_cast<QSlider*>(find_dlg_item(tab, 1564));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 254);
    EXPECT_FALSE(find_dlg_item(tab, 1540)->isEnabled()) << "the customised range is never chosen";
    EXPECT_TRUE(qobject_cast<QLineEdit*>(find_dlg_item(tab, 1586))->isReadOnly());

    t.read();
    t.select(DALI0_10LEProperties::dt5_tab);
    ASSERT_NE(page.operation_result, 0);
    page.disable_controls();
    EXPECT_TRUE(page.reset_converter->isEnabled()) << "Reset settings is not among the switched controls";
    for (int id : {1477, 1478, 1479, 1540, 1488, 1480, 1481, 1587, 1564, 1586})
        EXPECT_FALSE(find_dlg_item(tab, id)->isEnabled()) << id;
    page.enable_controls();
    EXPECT_TRUE(page.reset_converter->isEnabled());
    for (int id : {1477, 1478, 1479, 1488, 1480, 1481, 1587, 1564, 1586})
        EXPECT_TRUE(find_dlg_item(tab, id)->isEnabled()) << id;
    EXPECT_FALSE(find_dlg_item(tab, 1540)->isEnabled());
    EXPECT_EQ(get_dialog_template_id(tab), 260);
}

// The converter tab loads the main page's working copy into its controls
// and stores them back: output range 0 checks "1-10V" (1479), 1 "0-10V"
// (1478), 2 "Customized" (1540); dimming curve 0 "Logarithmic" (1480),
// any other "Linear" (1481); the physical minimum goes to slider 1564 and
// edit 1586. An unknown value disables its group; an unknown minimum
// leaves the slider at 1 and the edit empty.
TEST_F(LedInterfacePage, TheConverterTabLoadsAndStoresTheWorkingCopy)
{
    led_bench t(266);
    t.read();
    t.select(page_t::dt5_tab);
    ASSERT_NE(t.page->operation_result, 0);
    DALI0_10LE_DT5Page& tab = *t.page->dt5_page;
    S& w = t.page->working_settings();
    const auto checked = [&](int id) { return qobject_cast<QRadioButton*>(find_dlg_item(&tab, id))->isChecked(); };
    const struct {
        int range, curve, minimum;
        int range_radio, curve_radio;
    } cases[] = {{0, 0, 40, 1479, 1480}, {1, 1, 1, 1478, 1481}, {2, 7, 254, 1540, 1481}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        w.validity.set(S::output_range_bit);
        w.validity.set(S::dimming_curve_bit);
        w.validity.set(S::physical_min_bit);
        w.output_range = c.range;
        w.dimming_curve = c.curve;
        w.physical_min_level = static_cast<uint8_t>(c.minimum);
        tab.load_from_settings();
        for (int id : {1478, 1479, 1540}) EXPECT_EQ(checked(id), id == c.range_radio) << id;
        for (int id : {1480, 1481}) EXPECT_EQ(checked(id), id == c.curve_radio) << id;
        EXPECT_EQ(qobject_cast<QSlider*>(find_dlg_item(&tab, 1564))->value(), c.minimum);
        EXPECT_EQ(qobject_cast<QLineEdit*>(find_dlg_item(&tab, 1586))->text(), QString::number(c.minimum));
        for (int id : {1477, 1488, 1480, 1481, 1587, 1564, 1586}) EXPECT_TRUE(find_dlg_item(&tab, id)->isEnabled()) << id;
    }
    // "0-10V", "Linear" and slider position 77 stored: range 1, curve 1,
    // minimum 77.
    qobject_cast<QRadioButton*>(find_dlg_item(&tab, 1478))->setChecked(true);
    qobject_cast<QRadioButton*>(find_dlg_item(&tab, 1481))->setChecked(true);
    qobject_cast<QSlider*>(find_dlg_item(&tab, 1564))->setValue(77);
    ASSERT_TRUE(tab.store_to_settings());
    EXPECT_EQ(w.output_range, 1);
    EXPECT_EQ(w.dimming_curve, 1);
    EXPECT_EQ(w.physical_min_level, 77);

    w.validity.reset(S::output_range_bit);
    w.validity.reset(S::dimming_curve_bit);
    w.validity.reset(S::physical_min_bit);
    tab.load_from_settings();
    for (int id : {1477, 1478, 1479, 1540, 1488, 1480, 1481, 1587, 1564, 1586})
        EXPECT_FALSE(find_dlg_item(&tab, id)->isEnabled()) << id;
    EXPECT_EQ(qobject_cast<QSlider*>(find_dlg_item(&tab, 1564))->value(), 1);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(find_dlg_item(&tab, 1586))->text().isEmpty());
}

// A page made anew shows picture 509 in its picture control (1205) before
// any device is read.
TEST_F(LedInterfacePage, AFreshPageShowsPicture509)
{
    stand_in_picture_library library(509, 24, 0xFF808080);
    led_test_page page;
    auto* picture = dynamic_cast<CPictureCtrl*>(find_dlg_item(&page, 1205));
    ASSERT_NE(picture, nullptr);
    const shared_picture* shown = picture->picture_at(0);
    ASSERT_TRUE(shown);
    shared_picture expected;
    library.registry->get_picture(expected, 509, true);
    EXPECT_EQ(shown->key, expected.key);
}

// The main page's "Actual Level:" label (1068) and its edit (1066) are
// there, hidden and disabled.
TEST_F(LedInterfacePage, TheActualLevelRowIsHiddenAndDisabled)
{
    led_test_page page;
    for (int id : {1068, 1066}) {
        SCOPED_TRACE(id);
        QWidget* w = find_dlg_item(&page, id);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isVisibleTo(&page));
        EXPECT_FALSE(w->isEnabled());
    }
    auto* label = qobject_cast<QLabel*>(find_dlg_item(&page, 1068));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Actual Level:");
}

// The maker's extension tab (dialog 261) and the output test (dialog 262)
// carry their dialog item ids, each looked up within its own dialog.
TEST_F(LedInterfacePage, TheExtensionTabAndTheOutputTestCarryTheirIds)
{
    led_test_page page;
    QWidget* const tab = page.extension_page;
    ASSERT_NE(tab, nullptr);
    const std::pair<int, QWidget*> items[] = {
        {1532, page.custom_range_box},   {1528, page.custom_range_enable}, {1533, page.custom_min_slider},
        {1541, page.custom_min_edit},    {1537, page.test_min},            {1534, page.custom_max_slider},
        {1542, page.custom_max_edit},    {1538, page.test_max},            {1584, page.calibration_box},
        {1580, page.calibration_enable}, {1582, page.calibration_status_text},
        {1585, page.calibration_poll},   {1583, page.calibration_button},  {1579, page.invert_pwm}};
    for (const auto& [id, widget] : items) {
        SCOPED_TRACE(id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(find_dlg_item(tab, id), widget);
    }
    const std::pair<int, const char*> labels[] = {
        {1539, "Minimum value"}, {1540, "Maximum value"}, {1544, "%"}, {1545, "%"}, {1581, "Status:"}};
    for (const auto& [id, text] : labels) {
        SCOPED_TRACE(id);
        auto* label = qobject_cast<QLabel*>(find_dlg_item(tab, id));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
    }
    DALI0_10LE_OutputTestDialog dialog(nullptr, nullptr, DALI0_10LE_OutputTestDialog::limit::minimum, 100, 0, false);
    EXPECT_EQ(find_dlg_item(&dialog, 1519), dialog.box);
    EXPECT_EQ(find_dlg_item(&dialog, 1545), dialog.slider);
    EXPECT_EQ(find_dlg_item(&dialog, 1546), dialog.edit);
    // Dialog 262 with the wizard page's themed background.
    EXPECT_EQ(get_dialog_template_id(&dialog), 262);
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
}

// The four tabs are the child dialogs 259 (general), 260 (converter), 261
// (maker's extension) and 280 (emergency), and each tab shown stands 5 px
// in from the tab control's left edge and 1.8 heights of "|Qjf|" in the
// page's font (cut to whole pixels) plus 5 px below its top (or right under
// the headers, where these are taller).
TEST_F(LedInterfacePage, TheTabsAreTheirDialogsAndStandInTheirPlace)
{
    led_bench t(266);
    page_t& page = *t.page;
    const std::pair<QWidget*, int> dialogs[] = {
        {page.general_page, 259}, {page.dt5_page, 260}, {page.extension_page, 261}, {page.emergency_tab, 280}};
    for (const auto& [widget, id] : dialogs) {
        SCOPED_TRACE(id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(get_dialog_template_id(widget), id);
    }

    page.resize(900, 800);
    page.show();
    t.read();
    ASSERT_NE(page.operation_result, 0);
    QCoreApplication::processEvents();
    const int text_height = page.fontMetrics().size(Qt::TextSingleLine, QStringLiteral("|Qjf|")).height();
    for (int tab : {int(page_t::general_tab), int(page_t::dt5_tab), int(page_t::extension_tab)}) {
        SCOPED_TRACE(tab);
        t.select(tab);
        QCoreApplication::processEvents();
        QWidget* shown = page.tabs->widget(tab);
        ASSERT_TRUE(shown->isVisible());
        const int headers = shown->parentWidget()->mapTo(page.tabs, QPoint(0, 0)).y();
        const QPoint at = shown->mapTo(page.tabs, QPoint(0, 0));
        EXPECT_EQ(at.x(), 5);
        EXPECT_EQ(at.y(), std::max(static_cast<int>(1.8 * text_height) + 5, headers));
    }
}

// "Reset settings" that the bus refuses is told, and the converter is read
// again all the same, so that the tab shows what it holds.
TEST_F(LedInterfacePage, ARefusedConverterResetIsFollowedByARead)
{
    led_bench t(266);
    t.select(page_t::dt5_tab);
    ASSERT_NE(t.page->operation_result, 0);
    const auto answers = t.bus->intercept;
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if (w == word(own, 230)) return -4;  // the interface reports an error
        return answers(w);
    };
    t.bus->clear();
    t.page->reset_converter->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    const std::vector<frame> sent = t.bus->distinct();
    const auto reset = std::find(sent.begin(), sent.end(), frame{word(own, 230), -1, 5});
    ASSERT_NE(reset, sent.end());
    EXPECT_NE(std::find_if(reset, sent.end(), [](const frame& f) { return f.word == word(own, 242); }), sent.end())
        << "QUERY CONVERTER STATUS after the refused reset";
}
