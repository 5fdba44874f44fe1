// The xy colour page, offscreen, against a plain ballast scripted as DALI-1
// colour gear of colour type xy (IEC 62386-209): what a read asks and
// shows (actual colour, feature bytes, white control, primaries, scene and
// level colours), what "Set", the steps and Apply send, the white-control
// bank of the maker's white gear, and the values a skipped read takes.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/tests/property_view_bench.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/colour_gear/xy/xy_page.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/pages/device_types/xy_device_settings.h"
#include "configurator/pages/device_types/xy_panels.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/led_driver/xy_primary_calibration.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/tree/tree_item_kinds.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/tests/test_png.h"

namespace {

using frame = logging_bus::frame;
using xy_settings = DALIXY_DeviceSettings;

// The page with what the last read found missing in view.
struct xy_test_page : CDALIXYProperties {
    using CDALIXYProperties::partial_;
    using CDALIXYProperties::read_ended_at_;
};
using xy_bench = gear_page_bench<xy_test_page, SimDALIBallast>;

constexpr int white_gear = 343, other_xy_gear = 344;
constexpr uint8_t dt8 = 8;
constexpr int no_answer = -2;

// IEC 62386-209 QUERY COLOUR VALUE (250) selectors the page asks.
constexpr int actual_x = 0, actual_y = 1, primary_count = 82, report_x = 224, report_y = 225, report_type = 240;

// The colour values the scripted gear answers, by selector (absent: no
// answer); 16-bit values give their high byte, QUERY CONTENT DTR0 then the
// low byte. After a level query named in x_missing_after, report x gives
// no answer.
struct xy_script {
    std::map<int, uint16_t> values;
    std::set<int> bytes;  // selectors with an 8-bit answer
    std::set<int> x_missing_after;
    bool actual_level_answers = true;

    std::vector<int> selectors;  // every selector asked, in order
    int pending_low = -1;
    int last_level_query = -1;

    void attach(logging_bus& bus)
    {
        bus.intercept_with_dtr = [this](uint16_t w, int dtr) -> std::optional<int> {
            if ((w >> 8) != own) return std::nullopt;
            const int op = w & 0xFF;
            if (op == 160 && !actual_level_answers) return no_answer;
            if ((op >= 176 && op <= 191) || op == 163 || op == 164) last_level_query = op;
            if (op == 250) {
                selectors.push_back(dtr);
                pending_low = -1;
                if (dtr == report_x && x_missing_after.count(last_level_query)) return no_answer;
                const auto found = values.find(dtr);
                if (found == values.end()) return no_answer;
                if (bytes.count(dtr)) return found->second & 0xFF;
                pending_low = found->second & 0xFF;
                return found->second >> 8;
            }
            if (op == 152 && pending_low >= 0) {
                const int low = pending_low;
                pending_low = -1;
                return low;
            }
            if (op == 247 || op == 248) return 0;
            return std::nullopt;
        };
    }
};

// Gear holding x 0.3127 (20493), y 0.3290 (21561) as its actual colour and
// with every level, 0.4 / 0.4 (26214) as the colour it reports for a
// level, three primaries and scene 4 at level 200.
xy_script standard_script()
{
    xy_script s;
    s.values = {{actual_x, 20493}, {actual_y, 21561}, {report_x, 26214}, {report_y, 26214},
                {report_type, 0x10}, {primary_count, 3}};
    s.bytes = {report_type, primary_count, 227, 228, 229, 230, 231, 232};
    for (int n = 0; n < 6; ++n) {
        s.values[227 + n] = static_cast<uint16_t>(100 + n);
        s.values[64 + 3 * n] = static_cast<uint16_t>(1000 + n);
        s.values[65 + 3 * n] = static_cast<uint16_t>(2000 + n);
        s.values[66 + 3 * n] = static_cast<uint16_t>(3000 + n);
    }
    return s;
}

// Bank 3 with the feature bytes (cell 9 bit 3: white-control data) and
// bank 9 with the white control: mode 1, intensity 0x1234, area 0x0102,
// 0x0304, 0x0506, 0x0708 (little-endian pairs).
void white_gear_banks(SimDALIBallast& d)
{
    d.scenes[4] = 200;
    std::vector<uint8_t> bank3(12, 0);
    bank3[0] = 11;
    bank3[2] = 0xFF;
    bank3[9] = 0x08;
    d.bank_at(3).bytes = bank3;
    std::vector<uint8_t> bank9 = {13, 0, 0xFF, 1, 0x34, 0x12, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07};
    d.bank_at(9).bytes = bank9;
}

std::vector<frame> own_only(const std::vector<frame>& sent)
{
    std::vector<frame> out;
    for (const frame& f : sent)
        if ((f.word >> 8) == own || (f.word >> 8) == 0xC3) out.push_back(f);
    return out;
}

class XyPage : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

TEST_F(XyPage, AReadShowsTheActualColourTheBanksAndThePrimaries)
{
    xy_script script = standard_script();
    xy_bench t(white_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    script.selectors.clear();
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const xy_settings& s = t.held();

    // The actual colour: text, swatch and the entry.
    EXPECT_EQ(t.page->actual_xy_text->text(), "X:0.313, Y:0.329");
    EXPECT_TRUE(t.page->actual_swatch->fill_colour_known);
    EXPECT_EQ(t.page->x_entry->text(), "0.313");
    EXPECT_EQ(t.page->y_entry->text(), "0.329");
    EXPECT_TRUE(t.page->entry_swatch->fill_colour_known);

    // Feature bytes from bank 3 cells 7..11, white control from bank 9.
    ASSERT_TRUE(s.validity.test(xy_settings::colour_features_bit));
    EXPECT_EQ(s.colour_features[2], 0x08);
    ASSERT_TRUE(s.validity.test(xy_settings::white_bit));
    EXPECT_EQ(s.white_mode, 1);
    EXPECT_EQ(s.white_intensity, 0x1234);
    EXPECT_EQ(s.white_area, (std::array<uint16_t, 4>{0x0102, 0x0304, 0x0506, 0x0708}));
    EXPECT_TRUE(t.page->white_panel->mixed->isChecked());

    // Three primaries: exactly three series 227+N, 64+3N, 65+3N, 66+3N.
    ASSERT_TRUE(s.validity.test(xy_settings::primaries_bit));
    EXPECT_EQ(s.primary_count, 3);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(s.primaries[n].level, 100 + n);
        EXPECT_EQ(s.primaries[n].x, 1000 + n);
        EXPECT_EQ(s.primaries[n].y, 2000 + n);
        EXPECT_EQ(s.primaries[n].ty, 3000 + n);
    }
    std::multiset<int> asked;
    for (int sel : script.selectors)
        if ((sel >= 227 && sel <= 232) || (sel >= 64 && sel <= 81)) asked.insert(sel);
    EXPECT_EQ(asked, (std::multiset<int>{64, 65, 66, 67, 68, 69, 70, 71, 72, 227, 228, 229}));

    // Scene and level colours come from report x and y directly.
    EXPECT_EQ(std::count(script.selectors.begin(), script.selectors.end(), report_type), 1)
        << "the colour type only once, for its own value";
    EXPECT_EQ(s.scene_x[4], 26214);
    EXPECT_EQ(s.power_on_y, 26214);
    EXPECT_EQ(t.page->scene_colour_edits[4][0]->text(), "0.400");
    EXPECT_TRUE(t.page->scene_swatches[4]->fill_colour_known);
    EXPECT_EQ(t.page->parameters_panel->x_edits[0]->text(), "0.400");
}

// The tabs and the bank-9 write belong to the maker's white gear only.
TEST_F(XyPage, WhiteControlTabAndBankWriteOnlyOnTheWhiteGear)
{
    for (const auto& [type, white] : {std::pair{white_gear, true}, std::pair{other_xy_gear, false}}) {
        SCOPED_TRACE(type);
        xy_script script = standard_script();
        xy_bench t(type, dt8, white_gear_banks);
        script.attach(*t.bus);
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_EQ(t.page->tabs->tabText(0), "DALI Parameters");
        EXPECT_EQ(t.page->tabs->tabText(1), "White Control");
        EXPECT_EQ(t.page->tabs->isTabVisible(1), white);

        if (white) t.page->white_panel->exclusive->click();
        t.bus->clear();
        t.write();
        ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
        const std::map<std::pair<int, int>, uint8_t> writes = memory_writes(t.bus->distinct());
        const auto at = [&writes](int cell) -> int {
            const auto found = writes.find({9, cell});
            return found == writes.end() ? -1 : found->second;
        };
        if (!white) {
            EXPECT_EQ(at(3), -1);
            continue;
        }
        EXPECT_EQ(at(3), 0) << "white LED exclusive";
        // The intensity goes through the panel's slider (654 steps): its
        // pair is written, the white area as it was read.
        EXPECT_NE(at(4), -1);
        EXPECT_EQ(at(5), 0x12);
        const int area[] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(at(6 + i), area[i]) << 6 + i;
    }
}

// A scene the gear is not in may report no colour; a scene with a level
// must. A level reported without colour keeps its level.
TEST_F(XyPage, MissingReportedColoursByLevel)
{
    struct case_t {
        const char* name;
        std::set<int> x_missing_after;
        bool scenes;
        bool power_on;
        bool system_failure;
        bool scene_7_masked;
    };
    const case_t cases[] = {
        {"unused scene 7", {176 + 7}, true, true, true, true},
        {"scene 4 at level 200", {176 + 4}, false, true, true, false},
        {"power-on and system failure", {163, 164}, true, true, true, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        xy_script script = standard_script();
        script.x_missing_after = c.x_missing_after;
        xy_bench t(other_xy_gear, dt8, white_gear_banks);
        script.attach(*t.bus);
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        const xy_settings& s = t.held();
        EXPECT_EQ(s.validity.test(xy_settings::scenes_bit), c.scenes);
        EXPECT_EQ(s.validity.test(xy_settings::power_on_bit), c.power_on);
        EXPECT_EQ(s.validity.test(xy_settings::system_failure_bit), c.system_failure);
        EXPECT_EQ(s.power_on_level, 200);
        EXPECT_EQ(s.system_failure_level, 100);
        EXPECT_EQ(s.scene_x[7] == 0xFFFF, c.scene_7_masked);
    }
}

// A scene whose level query gets no answer is unknown afterwards: the
// node's cached level of that scene and the settings' scene become level
// 255 with x and y 0xFFFF, instead of keeping what an earlier read found.
TEST_F(XyPage, AnUnansweredSceneIsNoLongerCached)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_EQ(t.device->scene_levels[4], 200);
    const auto scripted = t.bus->intercept_with_dtr;
    t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
        if (w == word(own, 176 + 4)) return no_answer;
        return scripted(w, dtr);
    };
    t.read();
    const xy_settings& s = t.held();
    EXPECT_FALSE(s.validity.test(xy_settings::scenes_bit));
    EXPECT_EQ(t.device->scene_levels[4], 255);
    EXPECT_EQ(s.scene_levels[4], 255);
    EXPECT_EQ(s.scene_x[4], 0xFFFF);
    EXPECT_EQ(s.scene_y[4], 0xFFFF);
}

// A query with three attempts that stays unanswered ends the read at that
// step (the single scene and colour queries do not): what was read before
// it makes a read when it holds any of the groups, scenes, levels or
// fades, the steps after it are not asked, and the page names where the
// read ended. Gear silent to its groups, scenes and MAX LEVEL is not read:
// MIN LEVEL is never asked.
TEST_F(XyPage, TheReadEndsAtTheFirstQueryLeftUnanswered)
{
    using X = xy_settings;
    constexpr uint8_t actual_level = 160, max_level = 161, min_level = 162, fades = 165, features = 247,
                      colour_status = 248;
    struct case_t {
        const char* name;
        std::set<uint8_t> silent;
        bool read;
        std::vector<size_t> read_bits, unread_bits;
        std::vector<uint8_t> not_asked;
        std::wstring ended_at;
    };
    std::set<uint8_t> groups_scenes_max = {192, 193, max_level};
    for (uint8_t op = 176; op <= 191; ++op) groups_scenes_max.insert(op);
    const case_t cases[] = {
        {"QUERY ACTUAL LEVEL", {actual_level}, true, {X::groups_bit, X::scenes_bit}, {X::max_bit, X::colour_type_bit},
         {max_level, fades}, L"actual level"},
        {"QUERY MAX LEVEL", {max_level}, true, {X::groups_bit, X::scenes_bit, X::colour_type_bit},
         {X::max_bit, X::min_bit, X::fade_time_bit}, {min_level, fades}, L"MAX level"},
        {"QUERY GEAR FEATURES/STATUS", {features}, true, {X::fade_time_bit, X::fade_rate_bit},
         {X::gear_features_bit, X::colour_status_bit, X::primary_count_bit}, {colour_status}, L"gear features/status"},
        {"groups, scenes and MAX LEVEL", groups_scenes_max, false, {}, {X::groups_bit, X::scenes_bit, X::min_bit},
         {min_level}, L""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        xy_script script = standard_script();
        xy_bench t(other_xy_gear, dt8, white_gear_banks);
        script.attach(*t.bus);
        const auto scripted = t.bus->intercept_with_dtr;
        t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
            if ((w >> 8) == own && c.silent.count(static_cast<uint8_t>(w & 0xFF))) return no_answer;
            return scripted(w, dtr);
        };
        t.read();
        EXPECT_EQ(t.page->operation_result != 0, c.read);
        const xy_settings& s = t.held();
        for (size_t bit : c.read_bits) EXPECT_TRUE(s.validity.test(bit)) << "bit " << bit;
        for (size_t bit : c.unread_bits) EXPECT_FALSE(s.validity.test(bit)) << "bit " << bit;
        const std::vector<frame> sent = t.bus->log();
        for (uint8_t op : c.not_asked)
            EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [&](const frame& f) { return f.word == word(own, op); }))
                << "asked " << int(op);
        if (!c.read) continue;
        EXPECT_EQ(t.page->read_ended_at_, c.ended_at);
        EXPECT_NE(t.page->partial_.find(c.ended_at), std::wstring::npos);
        if (c.ended_at == L"gear features/status")
            EXPECT_EQ(std::count(script.selectors.begin(), script.selectors.end(), primary_count), 0)
                << "no primaries asked";
    }
}

// "Set" sends the entry as temporary x and y and activates it; the actual
// colour is read again until it settles. The steps are single commands.
TEST_F(XyPage, SetAndStepsSendTheColourCommands)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);

    t.page->x_entry->setText("0.25");      // 16384 = 0x4000
    t.page->y_entry->setText("0.3127");    // 20493 = 0x500D
    t.bus->clear();
    t.page->set_xy->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    // Each coordinate: DTR0 the low byte (the preset of the DTR1 frame),
    // DTR1 the high byte, then SET TEMPORARY X/Y-COORDINATE; then ACTIVATE.
    const std::vector<frame> expected = {
        {0xC340, 0x00, -1}, {word(own, 224), -1, dt8}, {0xC350, 0x0D, -1}, {word(own, 225), -1, dt8},
        {word(own, 226), -1, dt8}};
    EXPECT_EQ(own_only(t.bus->distinct()), expected);
    EXPECT_TRUE(t.page->xy_timer->isActive());

    // The gear now reports the new colour.
    script.values[actual_x] = 16384;
    script.values[actual_y] = 20493;
    for (int i = 0; i < 40 && t.page->actual_xy_text->text() != "X:0.250, Y:0.313"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(t.page->actual_xy_text->text(), "X:0.250, Y:0.313");

    const std::pair<QPushButton*, uint8_t> steps[] = {
        {t.page->x_up, 227}, {t.page->x_down, 228}, {t.page->y_up, 229}, {t.page->y_down, 230}};
    for (const auto& [button, opcode] : steps) {
        SCOPED_TRACE(opcode);
        t.page->xy_timer->stop();
        t.bus->clear();
        button->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        EXPECT_EQ(own_only(t.bus->distinct()), (std::vector<frame>{{word(own, opcode), -1, dt8}}));
    }
}

// The power-on and system-failure colours are set as temporary x and y
// right before STORE THE DTR AS POWER ON LEVEL (45) and SYSTEM FAILURE
// LEVEL (44), each with its level in DTR0.
TEST_F(XyPage, LevelColoursGoRightBeforeTheirStores)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->parameters_panel->x_edits[1]->setText("0.25");  // 0x4000
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    const std::vector<frame> sent = own_only(t.bus->distinct());
    const auto contains = [&sent](const std::vector<frame>& run) {
        return std::search(sent.begin(), sent.end(), run.begin(), run.end()) != sent.end();
    };
    EXPECT_TRUE(contains({{0xC366, 0x66, -1}, {word(own, 224), -1, dt8}, {0xC366, 0x66, -1},
                          {word(own, 225), -1, dt8}, {word(own, 45), 200, -1}}));
    EXPECT_TRUE(contains({{0xC340, 0x00, -1}, {word(own, 224), -1, dt8}, {0xC366, 0x66, -1},
                          {word(own, 225), -1, dt8}, {word(own, 44), 100, -1}}));
    EXPECT_EQ(t.held().system_failure_x, 0x4000);
}

// Clearing a scene's box leaves the scene: MASK in the copy and REMOVE
// FROM SCENE on Apply.
TEST_F(XyPage, AClearedSceneIsRemovedOnApply)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_TRUE(t.page->scene_boxes[4]->isChecked());
    t.page->scene_boxes[4]->click();
    EXPECT_EQ(t.page->scene_colour_edits[4][0]->text(), "MASK");
    EXPECT_FALSE(t.page->scene_swatches[4]->fill_colour_known);
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.held().scene_levels[4], 255);
    EXPECT_EQ(t.held().scene_x[4], 0xFFFF);
    const std::vector<frame> sent = t.bus->distinct();
    EXPECT_NE(std::find(sent.begin(), sent.end(), frame{word(own, 80 + 4), -1, -1}), sent.end());
    EXPECT_EQ(t.twin->scenes[4], 255);
}

// Each activation starts on the "DALI Parameters" tab, also after the
// white-control tab was chosen.
TEST_F(XyPage, ActivationSelectsTheParametersTab)
{
    xy_script script = standard_script();
    xy_bench t(white_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->tabs->setCurrentIndex(1);
    t.page->activate(t.device->id, t.network);
    EXPECT_EQ(t.page->tabs->currentIndex(), 0);
    EXPECT_TRUE(t.page->tabs->isTabVisible(1));
}

// Selected after an xy gear that was read, a second xy gear that does not
// answer gets the same page: its failed read leaves the controls off, not
// showing the first gear's scenes and levels as its own.
TEST_F(XyPage, AFailedReadOnSelectionShowsNoValuesOfTheGearBefore)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    const device_ptr silent = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    silent->short_address = 6;
    silent->type = other_xy_gear;
    silent->set_device_type_list({dt8});
    silent->settings = std::make_shared<xy_settings>();
    t.page.reset();
    property_view_bench v(*t.network, *t.device);
    auto* page = dynamic_cast<CDALIXYProperties*>(v.page);
    ASSERT_TRUE(page);
    ASSERT_NE(page->operation_result, 0);
    ASSERT_TRUE(page->scene_boxes[4]->isEnabled());
    ASSERT_TRUE(page->scene_boxes[4]->isChecked());
    const tree_item_record other = device_item(*t.network, *silent);
    v.view.show_item(&other);
    auto* shown = dynamic_cast<CDALIXYProperties*>(shown_device_page(v.view.properties_bar()->current_page()));
    ASSERT_EQ(shown, page) << "the page stays for the next xy gear";
    for (int i = 0; i < 20 && page->device_id != silent->id; ++i) QCoreApplication::processEvents();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->scene_boxes[4]->isEnabled());
    EXPECT_FALSE(page->scene_boxes[4]->isChecked());
    EXPECT_FALSE(page->group_boxes[0]->isEnabled());
}

// A scene that holds a colour but no level (255) shows a ticked box and
// MASK. Ticking or clearing another scene's box leaves it so: Apply stores
// it with level 255 (its colour, then STORE THE DTR AS SCENE 3 with DTR0
// 255), and the cleared scene 5 is taken out (REMOVE FROM SCENE 5).
TEST_F(XyPage, ASceneBoxChangesOnlyItsOwnRow)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    for (size_t n : {3u, 5u}) {
        ASSERT_TRUE(t.page->scene_boxes[n]->isChecked()) << n;
        ASSERT_EQ(t.page->scene_edits[n]->text(), "MASK") << n;
    }
    t.page->scene_boxes[5]->click();
    EXPECT_EQ(t.page->scene_edits[3]->text(), "MASK");
    t.page->scene_boxes[5]->click();
    EXPECT_EQ(t.page->scene_edits[5]->text(), "MASK") << "ticked again, the level stays as held";
    t.page->scene_boxes[5]->click();
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    const std::vector<frame> sent = t.bus->distinct();
    EXPECT_NE(std::find(sent.begin(), sent.end(), frame{word(own, 64 + 3), 255, -1}), sent.end());
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const frame& f) { return f.word == word(own, 64 + 3); }), 1);
    EXPECT_NE(std::find(sent.begin(), sent.end(), frame{word(own, 80 + 5), -1, -1}), sent.end());
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const frame& f) { return f.word == word(own, 64 + 5); }), 0);
}

// A coordinate that is no number is refused on Apply, in the scene table
// and in the panel alike; an empty one is no colour (MASK).
TEST_F(XyPage, ACoordinateThatIsNoNumberStopsTheWrite)
{
    xy_script script = standard_script();
    xy_bench t(white_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const std::function<QLineEdit*()> edits[] = {
        [&] { return t.page->scene_colour_edits[4][0]; },
        [&] { return t.page->parameters_panel->x_edits[0]; },
        [&] { return t.page->parameters_panel->y_edits[1]; },
        [&] { return t.page->white_panel->area[2]; },
    };
    for (const auto& edit_of : edits) {
        QLineEdit* edit = edit_of();
        SCOPED_TRACE(edit->objectName().toStdString());
        const QString kept = edit->text();
        edit->setText("0,4");
        t.bus->clear();
        t.write();
        EXPECT_TRUE(t.bus->log().empty());
        edit->setText(kept);
    }
    t.page->parameters_panel->x_edits[0]->setText("");
    t.page->parameters_panel->y_edits[0]->setText("");
    t.write();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(t.held().power_on_x, 0xFFFF);
    EXPECT_EQ(t.held().power_on_y, 0xFFFF);
}

// A skipped read takes the node's cached levels; the white gear gets its
// delivery defaults of banks 3 and 9.
TEST_F(XyPage, ASkippedReadTakesCachedLevelsAndWhiteGearDefaults)
{
    xy_script script = standard_script();
    xy_bench t(white_gear, dt8, [](SimDALIBallast& d) { d.scenes[6] = 120; });
    script.attach(*t.bus);
    // A read leaves its scene levels on the node.
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(t.device->scene_levels[6], 120);
    t.held().validity.reset();
    t.device->level2 = 77;
    t.device->level3 = 88;
    t.page->on_read_skipped();
    const xy_settings& s = t.held();
    EXPECT_EQ(s.system_failure_level, 77);
    EXPECT_EQ(s.power_on_level, 88);
    EXPECT_EQ(s.system_failure_x, 0xFFFF);
    EXPECT_EQ(s.scene_levels[6], 120);
    EXPECT_EQ(s.scene_x[6], 0xFFFF);
    EXPECT_TRUE(s.validity.test(xy_settings::colour_features_bit));
    EXPECT_EQ(s.colour_features, (std::array<uint8_t, 5>{0, 0, 0x08, 0, 0}));
    EXPECT_TRUE(s.validity.test(xy_settings::white_bit));
    EXPECT_EQ(s.white_intensity, 0xFFFF);
    EXPECT_EQ(s.white_area, (std::array<uint16_t, 4>{0x7FFF, 0x7FFF, 0x8000, 0x8000}));
    for (size_t bit = 1; bit <= 8; ++bit) EXPECT_TRUE(s.validity.test(bit)) << bit;
}

TEST_F(XyPage, CalibrateOpensThePrimaryCalibration)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    bool opened = false;
    t.page->run_dialog = [&](QDialog& dialog) { opened = dynamic_cast<DALIXYCalibrationDialog*>(&dialog) != nullptr; };
    t.page->calibrate->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(t.page->calibrate->text(), QString::fromUtf8("Calibrate…"));
}

// A picture of the page after a read, saved where DEVICE_PAGE_SCREENSHOT_DIR
// names (looked at, not compared).
TEST_F(XyPage, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    xy_script script = standard_script();
    xy_bench t(white_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    QWidget* window = t.page.get();
    window->resize(window->sizeHint().expandedTo(QSize(900, 900)));
    window->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::filesystem::path target = std::filesystem::path(folder) / "xy_page.png";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(window->grab().save(QString::fromStdString(target.string()), "PNG"));
    window->hide();
}

TEST_F(XyPage, PageKind28IsTheXyPage)
{
    xy_bench t(other_xy_gear, dt8);  // installs the families' kinds
    std::unique_ptr<BaseDevicePage> page(make_added_page_of_kind(28));
    EXPECT_NE(dynamic_cast<CDALIXYProperties*>(page.get()), nullptr);
}

TEST(XyCoordinates, FormatAndParse)
{
    EXPECT_EQ(format_xy_coordinate(0x8000), "0.500");
    EXPECT_EQ(format_xy_coordinate(0xFFFF), "MASK");
    const std::pair<const char*, uint16_t> parsed[] = {{"0.3127", 20493}, {"1.5", 0xFFFF}, {"abc", 0xFFFF}, {"", 0xFFFF}};
    for (const auto& [text, value] : parsed) EXPECT_EQ(parse_xy_coordinate(text), value) << text;
}

// The colour type is asked right after the actual level, before MAX and
// MIN (QUERY COLOUR VALUE with 240 in DTR0).
TEST_F(XyPage, TheColourTypeFollowsTheActualLevel)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const std::vector<frame> sent = t.bus->distinct();
    const size_t actual = gear_bench_helpers::index_of(sent, {word(own, 160), -1, -1});
    const size_t type = gear_bench_helpers::index_of(sent, {word(own, 250), report_type, dt8});
    const size_t max = gear_bench_helpers::index_of(sent, {word(own, 161), -1, -1});
    ASSERT_LT(actual, sent.size());
    ASSERT_LT(max, sent.size());
    EXPECT_EQ(type, actual + 1);
    EXPECT_LT(type, max);
    EXPECT_EQ(t.held().colour_type, 0x10);
}

// The actual chromaticity is read right after the fade time and rate, before
// the gear features, the colour status and the primaries (IEC 62386-209
// QUERY COLOUR VALUE 0 and 1 after QUERY FADE TIME/FADE RATE).
TEST_F(XyPage, TheActualColourIsReadRightAfterTheFades)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const std::vector<frame> sent = t.bus->distinct();
    const size_t fades = gear_bench_helpers::index_of(sent, {word(own, 165), -1, -1});
    const size_t x = gear_bench_helpers::index_of(sent, {word(own, 250), actual_x, dt8});
    const size_t y = gear_bench_helpers::index_of(sent, {word(own, 250), actual_y, dt8});
    const size_t features = gear_bench_helpers::index_of(sent, {word(own, 247), -1, dt8});
    const size_t count = gear_bench_helpers::index_of(sent, {word(own, 250), primary_count, dt8});
    ASSERT_LT(fades, sent.size());
    ASSERT_LT(x, sent.size());
    ASSERT_LT(y, sent.size());
    ASSERT_LT(features, sent.size());
    ASSERT_LT(count, sent.size());
    EXPECT_LT(fades, x);
    EXPECT_LT(x, y);
    EXPECT_LT(y, features);
    EXPECT_LT(y, count);
    EXPECT_EQ(t.page->actual_xy(), 20493u << 16 | 21561u);
}

// Which frames go out once and which get three attempts when the gear
// does not answer or the interface fails them: the scene queries, the
// reported x (QUERY COLOUR VALUE 224), the scene stores and removals,
// the level stores and the coordinate steps once; the colour type, the
// gear features and the temporary x three times.
TEST_F(XyPage, WhatTheGearDoesNotTakeIsRepeatedOnlyWhereThreeAttemptsAreDue)
{
    constexpr int bus_failure = -3;
    enum class action { read, write, step_x_up, temporary_xy };
    struct case_t {
        const char* name;
        action act;
        frame refused;  // the frame the gear leaves unanswered or the interface fails
        int refusal;
        int sent;
        std::set<int> x_missing_after{};  // level queries after which report x gives no answer
    };
    const case_t cases[] = {
        {"QUERY SCENE LEVEL 0", action::read, {word(own, 176), -1, -1}, no_answer, 1},
        {"report x after scene 4", action::read, {word(own, 250), report_x, dt8}, no_answer, 1, {176 + 4}},
        {"colour type", action::read, {word(own, 250), report_type, dt8}, no_answer, 3},
        {"QUERY GEAR FEATURES/STATUS", action::read, {word(own, 247), -1, dt8}, no_answer, 3},
        // Scene 0 at level 255 without a colour.
        {"REMOVE FROM SCENE 0", action::write, {word(own, 80), -1, -1}, bus_failure, 1, {176}},
        {"STORE THE DTR AS SCENE 4", action::write, {word(own, 64 + 4), 200, -1}, bus_failure, 1},
        {"STORE THE DTR AS MAX LEVEL", action::write, {word(own, 42), 240, -1}, bus_failure, 1},
        {"STORE THE DTR AS FADE RATE", action::write, {word(own, 47), 7, -1}, bus_failure, 1},
        {"SET TEMPORARY X-COORDINATE", action::write, {word(own, 224), -1, dt8}, bus_failure, 3},
        {"X-COORDINATE STEP UP", action::step_x_up, {word(own, 227), -1, dt8}, bus_failure, 1},
        // The page's temporary colour (the calibration stores its primaries
        // with it): DTR1 with the low byte in DTR0 before it, then the
        // command, every frame with three attempts.
        {"SET TEMPORARY X-COORDINATE of the page", action::temporary_xy, {word(own, 224), -1, dt8}, bus_failure, 3},
        {"DTR1 of the page's temporary y", action::temporary_xy, {0xC356, 0x78, -1}, bus_failure, 3},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        xy_script script = standard_script();
        script.x_missing_after = c.x_missing_after;
        xy_bench t(other_xy_gear, dt8, white_gear_banks);
        script.attach(*t.bus);
        if (c.act != action::read) {
            t.read();
            ASSERT_NE(t.page->operation_result, 0);
        }
        const auto scripted = t.bus->intercept_with_dtr;
        bool refusing = true;
        t.bus->intercept_with_dtr = [&](uint16_t w, int dtr) -> std::optional<int> {
            const logging_bus::frame f = t.bus->log().back();
            if (refusing && f == c.refused) {
                (void)scripted(w, dtr);
                return c.refusal;
            }
            return scripted(w, dtr);
        };
        t.bus->clear();
        if (c.act == action::read) t.read();
        if (c.act == action::write) t.write();
        if (c.act == action::step_x_up) {
            t.page->x_up->click();
            finish_posted_bus_actions();
            QCoreApplication::processEvents();
        }
        if (c.act == action::temporary_xy) (void)t.page->set_temporary_xy(0x1234, 0x5678);
        refusing = false;
        int sent = 0;
        for (const frame& f : t.bus->log())
            if (f == c.refused) ++sent;
        if (c.refused.dtr == report_x) {
            // Scene 4 (level 200) reports no x, a failed scene: the report
            // x frames after its level query up to the actual level.
            const std::vector<frame> log = t.bus->log();
            sent = 0;
            size_t i = gear_bench_helpers::index_of(log, {word(own, 176 + 4), -1, -1});
            ASSERT_LT(i, log.size());
            for (++i; i < log.size() && log[i].word != word(own, 160); ++i)
                if (log[i] == c.refused) ++sent;
        }
        EXPECT_EQ(sent, c.sent);
    }
}

// The scene table is one frame headed by its caption, with the columns
// "X" and "Y" for both halves.
TEST_F(XyPage, TheSceneTableShowsItsCaptionAndColumns)
{
    xy_bench t(other_xy_gear, dt8);
    auto* scenes = t.page->findChild<QGroupBox*>("scenes_box");
    auto* colours = t.page->findChild<QGroupBox*>("colour_box");
    ASSERT_TRUE(scenes && colours);
    EXPECT_EQ(scenes->title(), QString::fromUtf8("     Szenen- Lichtpegel [0..100%], MASK, Farbe XY"));
    EXPECT_EQ(colours->title(), QString());
    auto* grid = qobject_cast<QGridLayout*>(colours->layout());
    ASSERT_TRUE(grid);
    QStringList heads;
    for (int column = 0; column < grid->columnCount(); ++column)
        if (QLayoutItem* item = grid->itemAtPosition(0, column))
            if (auto* label = qobject_cast<QLabel*>(item->widget())) heads << label->text();
    EXPECT_EQ(heads, (QStringList{"X", "Y", "X", "Y"}));
}

}  // namespace

// The colour watch after "Set" belongs to the gear it was started for: when
// the properties bar binds the page to another gear of the same kind (the
// page stays shown), the page's leave step ends the watch first.
TEST_F(XyPage, BindingThePageToAnotherGearEndsTheColourWatch)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8);
    script.attach(*t.bus);
    page_services().read_devices_on_select = [] { return false; };
    device_ptr other = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    other->short_address = 6;
    other->type = other_xy_gear;
    other->set_device_type_list({dt8});
    other->settings = std::make_shared<xy_settings>();

    CDtSubFormCollection host;
    auto* page = dynamic_cast<CDALIXYProperties*>(
        host.show_page_for_item({tree_item_kind::device, t.network->id, t.device->id}, t.network));
    ASSERT_TRUE(page);
    page->x_entry->setText("0.25");
    page->y_entry->setText("0.3127");
    page->set_xy->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->xy_timer->isActive()) << "the watch of the colour just set";

    EXPECT_EQ(host.show_page_for_item({tree_item_kind::device, t.network->id, other->id}, t.network), page)
        << "one page for the kind";
    EXPECT_EQ(page->device_id, other->id);
    EXPECT_FALSE(page->xy_timer->isActive()) << "no watch of the first gear's colour on the second";
    t.bus->clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    QCoreApplication::processEvents();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    for (const frame& f : t.bus->log())
        EXPECT_NE(f.word & 0xFF, 250) << "no colour query after leaving: " << std::hex << f.word;
}

// The level to send is chosen in whole percent ("Set" sends it, as the
// colour's button beside it): the slider runs 0..100 and
// starts at the gear's actual level (arc 170 is 10.1 %, shown as 10); an
// entry above 100 becomes 100; "Übernehmen" sends the arc power level of
// the percentage (IEC 62386-102 curve: 1 % is 85, 50 % is 229, 100 % is 254).
TEST_F(XyPage, TheLevelToSendIsChosenInWholePercent)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8, [](SimDALIBallast& d) { d.actual_level = 170; });
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->show();
    EXPECT_EQ(t.page->set_level->text(), "Set");
    EXPECT_EQ(t.page->set_level_slider->minimum(), 0);
    EXPECT_EQ(t.page->set_level_slider->maximum(), 100);
    EXPECT_EQ(t.page->set_level_slider->value(), 10);
    EXPECT_EQ(t.page->set_level_edit->text(), "10");
    t.page->set_level_edit->setText("150");
    emit t.page->set_level_edit->textEdited("150");
    EXPECT_EQ(t.page->set_level_slider->value(), 100);
    EXPECT_EQ(t.page->set_level_edit->text(), "100");

    for (const auto& [typed, arc] : {std::pair{"1", 85}, {"50", 229}, {"100", 254}, {"0", 0}}) {
        t.page->set_level_edit->setText(typed);
        emit t.page->set_level_edit->textEdited(typed);
        t.page->set_level->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        EXPECT_EQ(t.twin->actual_level, arc) << typed;
    }
    t.page->xy_timer->stop();
}

// After MAX, MIN or OFF the actual level is followed for a second, after a
// level sent for a second and the fade time rounded up (fade time 3 is
// 1.4 s: 3 s in all); before that, two ticks that agree do not end it, and
// past it the watch goes on while the level still changes.
TEST_F(XyPage, TheLevelWatchRunsToItsDeadlineAndOnWhileTheLevelMoves)
{
    xy_script script = standard_script();
    xy_bench t(other_xy_gear, dt8);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->show();
    const auto left = [&] { return *t.page->poll_deadline() - std::chrono::steady_clock::now(); };
    t.page->set_level->click();
    gear_bench_helpers::settle();
    ASSERT_TRUE(t.page->poll_deadline());
    EXPECT_GT(left(), std::chrono::milliseconds(2500));
    EXPECT_LE(left(), std::chrono::milliseconds(3000));
    t.page->recall_max->click();
    gear_bench_helpers::settle();
    ASSERT_TRUE(t.page->poll_timer->isActive());
    ASSERT_TRUE(t.page->poll_deadline());
    EXPECT_GT(left(), std::chrono::milliseconds(500));
    EXPECT_LE(left(), std::chrono::milliseconds(1000));
    // The ticks are the test's own from here.
    t.page->poll_timer->setInterval(60000);
    t.page->poll_actual_level();
    gear_bench_helpers::settle();
    t.page->poll_actual_level();
    gear_bench_helpers::settle();
    EXPECT_TRUE(t.page->poll_timer->isActive()) << "before the deadline";
    std::this_thread::sleep_until(*t.page->poll_deadline() + std::chrono::milliseconds(10));
    t.page->previous_poll_answer = 17;
    t.page->poll_actual_level();
    gear_bench_helpers::settle();
    EXPECT_TRUE(t.page->poll_timer->isActive()) << "the level moved";
    t.page->poll_actual_level();
    gear_bench_helpers::settle();
    EXPECT_FALSE(t.page->poll_timer->isActive()) << "the level settled";
    t.page->hide();
}

// A read whose scenes fail (scene 4 holds a level but reports no x) empties
// and disables the scene rows only: the groups and both panels keep what
// the read gave them and stay open for editing.
TEST_F(XyPage, ScenesThatFailLeaveTheOtherValuesEditable)
{
    xy_script script = standard_script();
    script.x_missing_after = {176 + 4};
    xy_bench t(white_gear, dt8, white_gear_banks);
    script.attach(*t.bus);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_FALSE(t.held().validity.test(xy_settings::scenes_bit));
    for (size_t n : {size_t{0}, size_t{4}}) {
        EXPECT_FALSE(t.page->scene_boxes[n]->isEnabled()) << n;
        EXPECT_FALSE(t.page->scene_boxes[n]->isChecked()) << n;
        EXPECT_TRUE(t.page->scene_edits[n]->text().isEmpty()) << n;
        EXPECT_TRUE(t.page->scene_colour_edits[n][0]->text().isEmpty()) << n;
        EXPECT_FALSE(t.page->scene_colour_edits[n][1]->isEnabled()) << n;
    }
    EXPECT_TRUE(t.page->parameters_panel->isEnabled());
    EXPECT_TRUE(t.page->parameters_panel->x_edits[0]->isEnabled());
    EXPECT_TRUE(t.page->white_panel->isEnabled());
    EXPECT_TRUE(t.page->group_boxes[0]->isEnabled());
    EXPECT_TRUE(t.page->group_boxes[0]->isChecked());
}

// The controls of dialog 299 carry their dialog item ids.
TEST_F(XyPage, ThePageControlsCarryTheirIds)
{
    CDALIXYProperties page;
    EXPECT_EQ(get_dialog_template_id(&page), 299);
    std::vector<std::pair<int, QWidget*>> items = {
        {1205, page.device_picture},
        {1000, page.findChild<QGroupBox*>("groups_box")}, {1017, page.findChild<QGroupBox*>("scenes_box")},
        {1014, page.recall_max},   {1007, page.recall_min},   {1005, page.off},
        {1066, page.actual_level}, {1258, page.set_level_slider}, {1259, page.set_level_edit},
        {1004, page.set_level},    {1878, page.tabs},         {1819, page.actual_xy_text},
        {1858, page.actual_swatch}, {1822, page.x_entry},     {1823, page.y_entry},
        {1859, page.entry_swatch}, {1403, page.set_xy},       {1856, page.x_up},
        {1857, page.x_down},       {1006, page.y_up},         {1008, page.y_down},
        {1009, page.calibrate}};
    for (int n = 0; n < 16; ++n) {
        const size_t i = static_cast<size_t>(n);
        items.push_back({2040 + n, page.group_boxes[i]});
        items.push_back({1018 + 3 * n, page.scene_boxes[i]});
        items.push_back({1019 + 3 * n, page.scene_edits[i]});
        items.push_back({1020 + 3 * n, page.scene_units[i]});
        items.push_back({1824 + n, page.scene_colour_edits[i][0]});
        items.push_back({1840 + n, page.scene_colour_edits[i][1]});
        items.push_back({1862 + n, page.scene_swatches[i]});
    }
    for (const auto& [id, widget] : items) {
        SCOPED_TRACE(id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(find_dlg_item(&page, id), widget);
    }
    // The column heads: 1807 "Y", 1808 "X", 1809 "X", 1810 "Y".
    const std::pair<int, const char*> heads[] = {{1807, "Y"}, {1808, "X"}, {1809, "X"}, {1810, "Y"}};
    for (const auto& [id, text] : heads) {
        SCOPED_TRACE(id);
        auto* label = qobject_cast<QLabel*>(find_dlg_item(&page, id));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), text);
    }
}

// The page shows the gear's device picture (509) at its top.
TEST_F(XyPage, TheDevicePictureIsShown)
{
    stand_in_picture_library library(509, 24, 0xFF808080);
    CDALIXYProperties page;
    shared_picture expected;
    library.registry->get_picture(expected, 509, true);
    ASSERT_NE(page.device_picture, nullptr);
    ASSERT_NE(page.device_picture->picture_at(0), nullptr);
    EXPECT_EQ(page.device_picture->picture_at(0)->key, expected.key);
}
