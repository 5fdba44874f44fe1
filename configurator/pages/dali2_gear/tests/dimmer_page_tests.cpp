// The DALI-2 dimmer panels on a page, offscreen, against the simulated LED
// dimmer: Read fills the general panel, an edit marks the page modified,
// Write sends the values the dimmer write sends and nothing more, a failed
// and an aborted write are told as such; the tunable-white panel's sliders.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>

#include <set>

#include "common/text/text.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/pages/dali2_gear/dali2_gear_pages.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"

namespace {

constexpr uint8_t sa = 9;  // address byte 0x13
using settings_t = DALI2DimmerDeviceSettings;

std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

// A page with one tab, the panel under test, reading and writing through the
// dimmer's I/O.
class dimmer_host_page : public CommonDeviceMainPage {
public:
    explicit dimmer_host_page(int panel) { set_tabs({{L"General", panel}}); }
    int do_read_device() override
    {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (BaseDevicePage::do_read_device() == 0) return 0;
        return is_io_success(DALI2LedDimmersIO().run_io_actions(io_read, *device)) ? 1 : 0;
    }
    int do_write_device() override
    {
        const std::shared_ptr<CDALIDevice> device = get_device();
        return DALI2LedDimmersIO().run_io_actions(io_write, *device) == io_success ? 1 : 0;
    }
};

class DimmerPanelPage : public ::testing::Test {
protected:
    // The colour-temperature limits 153/370 mirek physical (6535 K, 2702 K)
    // and 166/333 mirek, put into the settings and shown on the panel.
    DALIDT8_DeviceSettings* load_tc_limits()
    {
        DALIDT8_DeviceSettings* e = held().get_or_create_dt8();
        e->set_tc_physical_coolest(153);
        e->set_tc_physical_warmest(370);
        e->set_tc_coolest(166);
        e->set_tc_warmest(333);
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        return e;
    }
    void SetUp() override
    {
        static bool installed = [] {
            page_test_app();
            install_dali2_gear_pages();
            return true;
        }();
        (void)installed;
        features().clear();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        page_services().read_devices_on_select = [] { return false; };
    }
    void TearDown() override
    {
        page.reset();
        bench.reset();
        adapter_services().device_supports_feature = nullptr;
        page_services().read_devices_on_select = nullptr;
    }
    void make(int panel, int32_t article = 7404, const char* suffix = "", uint8_t unit_index = 1)
    {
        auto owned = std::make_unique<SimCompositeDALI2Dimmer>(article, suffix);
        twin = owned.get();
        twin->set_firmware_version(4, 2, 0);
        twin->set_part_short_address(0, sa);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{6});
        device_ptr d = bench->device;
        d->type = 360;
        d->version_number = 0x08;
        d->features = unit_index;
        d->settings = std::make_shared<settings_t>();
        d->settings_backup = std::make_shared<settings_t>();
        page = std::make_unique<dimmer_host_page>(panel);
        page->resize(1000, 700);
        page->activate(d->id, bench->network);
    }
    void read()
    {
        page->bus_command(page_command::read);
        bench->clear();
    }
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    settings_t& copy() { return static_cast<settings_t&>(*get_device_settings(*bench->device)); }
    SimDALI2Dimmer& channel() { return *twin->parts.at(0); }
    QWidget* panel() { return page->get_current_panel()->widget(); }
    template <class T>
    T* find(const char* name)
    {
        T* w = panel()->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    void choose(const char* name, int value)
    {
        auto* combo = find<QComboBox>(name);
        ASSERT_TRUE(combo);
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << name << " " << value;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Typed into a row's edit as the user would.
    void type(const char* name, const char* text)
    {
        auto* edit = find<QLineEdit>(name);
        ASSERT_TRUE(edit);
        edit->setText(QString::fromUtf8(text));
        emit edit->textEdited(edit->text());
    }
    // The level a row's entry stands for.
    int level_shown(const std::string& name)
    {
        auto* rows = dynamic_cast<binding_panel*>(page->get_current_panel());
        const std::optional<int> v = rows ? rows->control_value(name) : std::nullopt;
        return v ? *v : -1;
    }
    int shown(const char* name)
    {
        auto* combo = find<QComboBox>(name);
        return combo && combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
    }

    SimCompositeDALI2Dimmer* twin = nullptr;
    std::unique_ptr<gear_test_bench> bench;
    std::unique_ptr<dimmer_host_page> page;
};

const texts framework_write{"D16 1391", "D16 13A0", "D16 13C0", "D16 13C1"};

}  // namespace

TEST_F(DimmerPanelPage, ReadFillsAnEditMarksModifiedAndWriteSendsTheDimmerWrite)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const settings_t& s = held();
    ASSERT_TRUE(s.has_parameters(30, 16));
    for (int n = 0; n < 16; ++n) {
        const std::string name = "scene_" + std::to_string(n);
        const uint8_t level = s.get_parameter(30 + n);
        EXPECT_EQ(level_shown(name), level) << name;
        EXPECT_EQ(find<QCheckBox>((name + "_check").c_str())->isChecked(), level != 255) << name;
        EXPECT_EQ(find<QLineEdit>(name.c_str())->isEnabled(), level != 255) << name;
    }
    // The scenes in their box, the levels and the channel options in the box " DALI Parameter ".
    auto* scenes_box = find<QGroupBox>("scenes_box");
    auto* parameter_box = find<QGroupBox>("dali_parameter_box");
    ASSERT_TRUE(scenes_box && parameter_box);
    EXPECT_EQ(scenes_box->title(), " Szenen- Lichtpegel [0..100%], MASK ");
    EXPECT_EQ(parameter_box->title(), " DALI Parameter ");
    EXPECT_TRUE(scenes_box->isAncestorOf(find<QLineEdit>("scene_15")));
    for (const char* name : {"min_level", "fade_rate", "pwm_frequency", "disable_broadcast", "digital_dimming"})
        EXPECT_TRUE(parameter_box->isAncestorOf(panel()->findChild<QWidget*>(name))) << name;
    EXPECT_EQ(shown("min_level"), s.get_parameter(6));
    EXPECT_EQ(shown("max_level"), s.get_parameter(7));
    EXPECT_EQ(shown("power_on"), s.get_parameter(9));
    EXPECT_EQ(shown("system_failure"), s.get_parameter(10));
    EXPECT_EQ(shown("fade_time"), s.get_parameter(8) >> 4);
    EXPECT_EQ(shown("fade_rate"), s.get_parameter(8) & 15);
    EXPECT_FALSE(page->is_modified());

    // An edit marks the page; Write sends the dimmer's write with the edits.
    const uint8_t cell6 = s.bank2->cells[6].value(), cell12 = s.bank2->cells[12].value();
    // Scene 3 at 1 %: arc power level 85 on the logarithmic curve.
    if (!find<QCheckBox>("scene_3_check")->isChecked()) find<QCheckBox>("scene_3_check")->click();
    type("scene_3", "1");
    choose("power_on", 200);
    EXPECT_TRUE(page->is_modified());
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().cell(gear_cell::scene0 + 3), 85);
    EXPECT_EQ(channel().cell(gear_cell::power_on), 200);
    EXPECT_EQ(held().get_parameter(9), 200) << "the settings follow the write";
    EXPECT_FALSE(page->is_modified());

    standard_gear_write levels;
    levels.min = held().get_parameter(6);
    levels.max = held().get_parameter(7);
    levels.fade_rate = held().get_parameter(8) & 15;
    levels.fade_time = held().get_parameter(8) >> 4;
    levels.extended_fade = held().get_parameter(15);
    levels.power_on = 200;
    levels.failure = held().get_parameter(10);
    for (int n = 0; n < 16; ++n) levels.scenes[n] = held().get_parameter(30 + n);
    EXPECT_EQ(levels.scenes[3], std::optional<uint8_t>(85));
    standard_gear_write fades = levels;
    fades.power_on.reset();
    fades.failure.reset();
    standard_gear_write part = levels;
    part.min.reset();
    part.max.reset();
    part.fade_rate.reset();
    part.fade_time.reset();
    part.extended_fade.reset();
    const texts sent = bench->sent();
    const texts expected =
        framework_write + fades.parameters(0x13) + bank_write_frames(0x13, 2, {{6, {cell6}}, {12, {cell12}}}) +
        part.frames(0x13);
    // The page's write opens and closes the dimmer write: INITIALISE (gear and
    // control devices) before, SAVE PERSISTENT VARIABLES and TERMINATE (both) after.
    const texts framed = texts{"D16x2 A500", "D24x2 FFFE1D"} + expected + texts{"D16x2 1322", "D16 A100", "D24x2 FFFE1E"};
    EXPECT_EQ(sent, framed);
}

TEST_F(DimmerPanelPage, DisablingBroadcastSetsTheChannelsBitOnly)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);
    held().bank0->cells[26] = uint8_t{0};
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* check = find<QCheckBox>("disable_broadcast");
    ASSERT_TRUE(check);
    const uint8_t before = held().bank2->cells[6].value();
    EXPECT_EQ(check->isChecked(), (before & 1) != 0);
    check->click();
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0));
    EXPECT_EQ(copy().bank2->cells[6], optional_byte(static_cast<uint8_t>(before ^ 1)));
}

// Bank 2 cell 6 holds one bit per unit, bit (unit index - 1). A gear that
// did not report its unit in bank 0 cell 26 still gets its bit written,
// that of the device's unit.
TEST_F(DimmerPanelPage, TheBroadcastBitIsTheUnitsEvenWhereTheGearDidNotReportIt)
{
    struct unit_case {
        const char* what;
        optional_byte reported;  // bank 0 cell 26, 0-based
        uint8_t unit_index;      // the device's unit, 1..4
        uint8_t bit;
    };
    for (const unit_case c : {unit_case{"not reported: the device's unit 1", {}, 1, 0x01},
                              unit_case{"not reported: the device's unit 3", {}, 3, 0x04},
                              unit_case{"reported as the third unit", optional_byte(2), 3, 0x04}}) {
        SCOPED_TRACE(c.what);
        page.reset();
        bench.reset();
        make(dimmer_panel_id::general, 7404, "", c.unit_index);
        read();
        ASSERT_EQ(page->operation_result, 1);
        held().bank0->cells[26] = c.reported;
        held().bank2->cells[6] = uint8_t{0x00};
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        auto* check = find<QCheckBox>("disable_broadcast");
        ASSERT_TRUE(check);
        EXPECT_EQ(check->checkState(), Qt::Unchecked);
        check->click();
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(channel().bank_byte(2, 6), c.bit);
        EXPECT_EQ(held().bank2->cells[6], optional_byte(c.bit));
    }
}

// Fade rates are 1..15: a 0 the gear reports shows as "not app", and the
// user cannot go to it.
TEST_F(DimmerPanelPage, AFadeRateOfZeroShowsAsNotAppAndCannotBeChosen)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);
    held().set_parameter(8, 0x30);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* rate = find<QComboBox>("fade_rate");
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->currentText(), "not app");

    held().set_parameter(8, 0x31);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    EXPECT_EQ(shown("fade_rate"), 1);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Home, Qt::Key_PageUp}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(rate, &press);
        EXPECT_EQ(shown("fade_rate"), 1) << key;
    }
    choose("fade_time", 5);
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().cell(gear_cell::fade_rate), 1);
    EXPECT_EQ(channel().cell(gear_cell::fade_time), 5);
}

TEST_F(DimmerPanelPage, SceneCellsNotAllReadTurnTheScenesOffAndPwmFollowsTheLists)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);
    held().clear_parameter(35);
    held().bank2->cells[12] = uint8_t{7};
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    for (int n = 0; n < 16; ++n) {
        const std::string name = "scene_" + std::to_string(n);
        EXPECT_FALSE(find<QLineEdit>(name.c_str())->isEnabled()) << name;
        EXPECT_TRUE(find<QLineEdit>(name.c_str())->text().isEmpty()) << name;
        EXPECT_FALSE(find<QCheckBox>((name + "_check").c_str())->isEnabled()) << name;
        EXPECT_FALSE(find<QCheckBox>((name + "_check").c_str())->isChecked()) << name;
    }
    EXPECT_EQ(find<QComboBox>("pwm_frequency")->currentText(), "Auto") << "the basic list shows code 7 as Auto";

    // With the PWM range (feature 2) bank 0 cell 177 limits the list.
    features() = {2};
    held().bank0->cells[177] = uint8_t{0x96};
    held().bank2->cells[12] = uint8_t{3};
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* pwm = find<QComboBox>("pwm_frequency");
    ASSERT_EQ(pwm->count(), 6);
    EXPECT_EQ(pwm->itemText(0), "244Hz");
    EXPECT_EQ(shown("pwm_frequency"), 3);
    EXPECT_FALSE(find<QPushButton>("reset_behaviour")->isVisibleTo(panel()));

    // Without the range: one unit with feature 6 gets the reset-behaviour button, feature 7 the calibration.
    features() = {6, 7};
    page->get_current_panel()->load_from_settings(0);
    EXPECT_TRUE(find<QPushButton>("reset_behaviour")->isVisibleTo(panel()));
    EXPECT_TRUE(find<QPushButton>("led_calibration")->isVisibleTo(panel()));
}

// A level or fade the gear did not report is shown empty and cannot be
// edited, its caption greyed; so is the PWM row when its cells are missing.
TEST_F(DimmerPanelPage, RowsWithoutTheirCellAreOutOfUse)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);
    struct cell_case {
        unsigned cell;
        std::vector<const char*> rows;
    };
    const auto enabled = [&](const char* row) {
        auto* label = panel()->findChild<QLabel*>(QString::fromLatin1(row) + "_label");
        EXPECT_TRUE(label) << row;
        return find<QComboBox>(row)->isEnabled() && label && label->isEnabled();
    };
    for (const cell_case& c : {cell_case{6, {"min_level"}}, cell_case{7, {"max_level"}}, cell_case{9, {"power_on"}},
                               cell_case{10, {"system_failure"}}, cell_case{8, {"fade_time", "fade_rate"}}}) {
        SCOPED_TRACE(c.cell);
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        for (const char* row : c.rows) EXPECT_TRUE(enabled(row)) << row;
        settings_t s = held();
        held().clear_parameter(c.cell);
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        for (const char* row : c.rows) {
            EXPECT_FALSE(enabled(row)) << row;
            EXPECT_EQ(shown(row), -1) << row;
        }
        held() = s;
    }

    // Without the PWM range the row needs bank 2 cell 12, with it bank 0 cell 177.
    struct pwm_case {
        const char* what;
        std::set<int> with;
        optional_byte cell12, cell177;
        bool on;
    };
    for (const pwm_case& c : {pwm_case{"basic list, cell 12 read", {}, optional_byte(1), {}, true},
                              pwm_case{"basic list, cell 12 not read", {}, {}, {}, false},
                              pwm_case{"PWM range, cell 177 read", {2}, optional_byte(1), optional_byte(0x06), true},
                              pwm_case{"PWM range, cell 177 not read", {2}, optional_byte(1), {}, false}}) {
        SCOPED_TRACE(c.what);
        features() = c.with;
        held().bank2->cells[12] = c.cell12;
        held().bank0->cells[177] = c.cell177;
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        EXPECT_EQ(enabled("pwm_frequency"), c.on);
    }
}

// With the PWM range the gear's minimum at each frequency (bank 0 cells
// 178..184, one a frequency code) bounds the physical minimum read (cell 5),
// and MIN may not go below it; choosing another frequency moves the bound.
TEST_F(DimmerPanelPage, TheMinFloorFollowsTheMinimumAtThePwmFrequency)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);
    features() = {2};
    held().bank0->cells[177] = uint8_t{0x06};  // bit 7 clear: the full list
    for (unsigned code = 0; code < 7; ++code) held().bank0->cells[178 + code] = static_cast<uint8_t>(10 * (code + 1));
    held().bank2->cells[12] = uint8_t{2};
    held().set_parameter(5, 5);
    held().set_parameter(6, 90);
    held().set_parameter(7, 254);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* general = dynamic_cast<DALI2DimmersGeneralPanel*>(page->get_current_panel());
    ASSERT_TRUE(general);
    EXPECT_EQ(shown("pwm_frequency"), 2);
    EXPECT_EQ(general->min_level_floor(), 30) << "488Hz: bank 0 cell 180";

    // Below the floor Write is refused and nothing reaches the gear.
    choose("min_level", 25);
    EXPECT_FALSE(find<QLabel>("entry_error")->text().isEmpty());
    bench->clear();
    page->bus_command(page_command::apply);
    EXPECT_TRUE(bench->sent().empty()) << "nothing sent";
    EXPECT_NE(channel().cell(gear_cell::minimum), 25);

    // 4kHz (code 5): the floor is bank 0 cell 183.
    choose("pwm_frequency", 5);
    EXPECT_EQ(general->min_level_floor(), 60);
    // 122Hz (code 0): bank 0 cell 178; MIN 15 now goes out.
    choose("pwm_frequency", 0);
    EXPECT_EQ(general->min_level_floor(), 10);
    choose("min_level", 15);
    EXPECT_TRUE(find<QLabel>("entry_error")->text().isEmpty()) << find<QLabel>("entry_error")->text().toStdString();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().cell(gear_cell::minimum), 15);
    EXPECT_EQ(channel().bank_byte(2, 12), 0);
}

// Each scene row: a box "n", the level in percent and "%". A box ticked on
// a row showing MASK starts the scene at 100 %; a box cleared shows MASK and
// leaves the scene (255). The edit and its "%" follow the box.
TEST_F(DimmerPanelPage, SceneBoxesTakeASceneInAtFullLevelAndLeaveItAsMask)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);
    held().set_parameter(30 + 2, 255);
    held().set_parameter(30 + 5, 170);  // 10.09 % on the logarithmic curve
    held().set_parameter(30 + 7, 255);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* check2 = find<QCheckBox>("scene_2_check");
    auto* check5 = find<QCheckBox>("scene_5_check");
    auto* check7 = find<QCheckBox>("scene_7_check");
    ASSERT_TRUE(check2 && check5 && check7);
    EXPECT_EQ(check2->text(), "2");
    struct row_state {
        const char* scene;
        bool checked;
        const char* text;
    };
    const auto expect_rows = [&](const std::vector<row_state>& rows) {
        for (const row_state& r : rows) {
            SCOPED_TRACE(r.scene);
            const std::string name = std::string("scene_") + r.scene;
            EXPECT_EQ(find<QCheckBox>((name + "_check").c_str())->isChecked(), r.checked);
            EXPECT_EQ(find<QLineEdit>(name.c_str())->text().toStdString(), r.text);
            EXPECT_EQ(find<QLineEdit>(name.c_str())->isEnabled(), r.checked);
            EXPECT_EQ(find<QLabel>((name + "_unit").c_str())->isEnabled(), r.checked);
            EXPECT_EQ(find<QLabel>((name + "_unit").c_str())->text().toStdString(), "%");
        }
    };
    expect_rows({{"2", false, "MASK"}, {"5", true, "10.09"}, {"7", false, "MASK"}});
    EXPECT_FALSE(page->is_modified());

    check2->click();
    expect_rows({{"2", true, "100"}, {"5", true, "10.09"}, {"7", false, "MASK"}});
    EXPECT_TRUE(page->is_modified());
    check5->click();
    expect_rows({{"2", true, "100"}, {"5", false, "MASK"}, {"7", false, "MASK"}});
    // A ticked scene whose text is no number leaves the scene as well.
    check7->click();
    type("scene_7", "hell");
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().cell(gear_cell::scene0 + 2), 254) << "100 % is level 254";
    EXPECT_EQ(channel().cell(gear_cell::scene0 + 5), 255);
    EXPECT_EQ(channel().cell(gear_cell::scene0 + 7), 255);
    EXPECT_EQ(held().get_parameter(30 + 2), 254);
    EXPECT_EQ(held().get_parameter(30 + 5), 255);
}

TEST_F(DimmerPanelPage, MinAboveMaxIsRefusedAndSendsNothing)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);
    // MIN held below the physical minimum: shown raised to it (IEC 62386-102
    // keeps MIN LEVEL at or above PHYSICAL MINIMUM); a new value below it is refused.
    held().set_parameter(5, 20);
    held().set_parameter(6, 10);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* general = dynamic_cast<DALI2DimmersGeneralPanel*>(page->get_current_panel());
    ASSERT_TRUE(general);
    EXPECT_EQ(general->min_level_floor(), 20);
    EXPECT_EQ(shown("min_level"), 20);
    choose("power_on", 100);
    EXPECT_TRUE(find<QLabel>("entry_error")->text().isEmpty()) << find<QLabel>("entry_error")->text().toStdString();
    choose("min_level", 5);
    EXPECT_FALSE(find<QLabel>("entry_error")->text().isEmpty());
    choose("min_level", 20);
    EXPECT_TRUE(find<QLabel>("entry_error")->text().isEmpty());
    choose("min_level", 250);
    choose("max_level", 200);
    EXPECT_FALSE(find<QLabel>("entry_error")->text().isEmpty());
    page->bus_command(page_command::apply);
    EXPECT_TRUE(bench->sent().empty()) << "nothing sent";
    EXPECT_NE(held().get_parameter(6), 250);
}

// An extended model (type 406) whose bank 2 cell 16 was not read: "Use
// digital dimming at low light levels" is unchecked and disabled, and MIN
// cannot go below 170 (bank 0 cell 178 absent, unit 1), arc power 170 being
// 10.09 % on the IEC 62386-102 curve. A MIN of 100 read from the gear shows as
// 170 and Write stores 170.
TEST_F(DimmerPanelPage, AnExtendedModelKeepsMinAtTheDigitalDimmingFloor)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);
    bench->device->type = 406;
    held().bank2->cells[16].reset();
    held().bank0->cells[178].reset();
    held().set_parameter(6, 100);
    held().set_parameter(7, 254);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* digital = find<QCheckBox>("digital_dimming");
    ASSERT_TRUE(digital);
    EXPECT_TRUE(digital->isVisibleTo(panel()));
    EXPECT_FALSE(digital->isEnabled());
    EXPECT_EQ(digital->checkState(), Qt::Unchecked);
    // Digital dimming unread: its floor is not known, so the MIN read stays
    // as it is and nothing is marked to be written.
    EXPECT_EQ(shown("min_level"), 100);
    EXPECT_FALSE(page->is_modified());

    // Digital dimming read as off: MIN offers nothing below its floor (170
    // while the gear's own floor cell is unread), and a MIN below it is
    // raised to it, to be stored with the next Write.
    held().bank2->cells[16] = uint8_t{0};
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    EXPECT_TRUE(digital->isEnabled());
    EXPECT_EQ(digital->checkState(), Qt::Unchecked);
    EXPECT_EQ(shown("min_level"), 170);
    EXPECT_EQ(find<QComboBox>("min_level")->currentText().left(5), "10.09");
    auto* model = qobject_cast<QStandardItemModel*>(find<QComboBox>("min_level")->model());
    ASSERT_TRUE(model);
    for (const auto& [level, offered] : {std::pair{0, false}, std::pair{169, false}, std::pair{170, true}, std::pair{254, true}})
        EXPECT_EQ(model->item(find<QComboBox>("min_level")->findData(level))->isEnabled(), offered) << level;
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0));
    EXPECT_EQ(copy().get_parameter(6), 170);
}

// Settings of another class than the dimmer's: the scenes are off and every
// row, "Disable Broadcast ..." and the PWM frequency among them, is disabled.
TEST_F(DimmerPanelPage, SettingsOfAnotherClassLeaveNothingToEdit)
{
    make(dimmer_panel_id::general);
    bench->device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    page->get_current_panel()->enable_controls();
    for (const char* name : {"disable_broadcast", "digital_dimming", "pwm_frequency", "min_level", "scene_0"})
        if (QWidget* w = panel()->findChild<QWidget*>(name)) EXPECT_FALSE(w->isEnabled()) << name;
    EXPECT_FALSE(find<QCheckBox>("scene_0_check")->isEnabled());
}

// The tunable-white tab read once, then given settings of another class:
// the scenes' boxes and the colour boxes go off with the rows.
TEST_F(DimmerPanelPage, TunableWhiteSettingsOfAnotherClassLeaveNoBoxOpen)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    ASSERT_TRUE(find<QCheckBox>("scene_0_check")->isEnabled());
    bench->device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    page->get_current_panel()->enable_controls();
    for (const char* name : {"scene_0_check", "scene_15_check", "power_on_tc_check", "system_failure_tc_check"})
        EXPECT_FALSE(find<QCheckBox>(name)->isEnabled()) << name;
}

TEST_F(DimmerPanelPage, AFailedAndAnAbortedWriteAreToldAsSuch)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);

    // The user cancels while the write runs.
    choose("power_on", 180);
    bench->bus->before = [this](size_t index) {
        if (index == 8) bench->bus->abort_flag = true;
    };
    page->bus_command(page_command::apply);
    bench->bus->before = nullptr;
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(page->last_message().find(L"abgebrochen"), std::wstring::npos) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(page->is_modified()) << "the edits stay for another try";
    EXPECT_NE(held().get_parameter(9), 180);

    // A dimmer that takes nothing any more: the write fails and says so.
    twin->set_part_short_address(0, 30);
    page->bus_command(page_command::apply);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
    EXPECT_TRUE(page->is_modified());
}

TEST_F(DimmerPanelPage, TheTunableWhitePanelCouplesItsLimitSliders)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    DALIDT8_DeviceSettings* e = load_tc_limits();
    // Scene 4's level was read: its row is there, in use unless its level is MASK.
    auto* scene_4 = find<QCheckBox>("scene_4_check");
    ASSERT_TRUE(scene_4);
    EXPECT_TRUE(scene_4->isEnabled());
    EXPECT_EQ(scene_4->isChecked(), held().get_parameter(34) != 255);
    if (!scene_4->isChecked()) scene_4->click();
    EXPECT_TRUE(find<QLineEdit>("scene_tc_4")->isEnabled());
    // The scenes' box 1017 tells the range of the physical limits in its title.
    auto* scenes_box = qobject_cast<QGroupBox*>(find_dlg_item(panel(), 1017));
    ASSERT_TRUE(scenes_box);
    EXPECT_EQ(scenes_box->title().toStdWString(),
              L" Szenen- Lichtpegel [0..100%], MASK, Farbtemperatur (2702K-6535K)");
    EXPECT_FALSE(panel()->findChild<QLabel*>("scenes_caption")) << "no caption beside the box's title";
    // Without the physical limits, the usual 2500 K to 7042 K, not the range
    // shown before.
    held().get_or_create_dt8()->parameters.invalidate_range(4, 4);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    EXPECT_TRUE(scenes_box->title().endsWith(" (2500K-7042K)")) << scenes_box->title().toStdString();
    e = held().get_or_create_dt8();
    e->set_tc_physical_coolest(153);
    e->set_tc_physical_warmest(370);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    held().clear_parameter(34);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    EXPECT_FALSE(find<QLineEdit>("scene_tc_4")->isEnabled()) << "no level and no colour temperature";
    EXPECT_FALSE(find<QLineEdit>("scene_4")->isEnabled());
    EXPECT_FALSE(scene_4->isEnabled());
    held().get_or_create_dt8()->set_scene_colour_type(4, 0x20);
    held().get_or_create_dt8()->set_scene_colour_word(4, 250);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    EXPECT_TRUE(find<QLineEdit>("scene_tc_4")->isEnabled());
    EXPECT_EQ(find<QLineEdit>("scene_tc_4")->text(), "4000");
    auto* tw = dynamic_cast<DALI2DimmersCWWWPanel*>(page->get_current_panel());
    ASSERT_TRUE(tw);
    const tc_limit_positions start = tw->slider_positions();
    EXPECT_EQ(start.physical_coolest, tc_kelvin_to_position(6535));

    // The physical warmest dragged beyond the physical coolest.
    find<QSlider>("tc_physical_warmest_slider")->setValue(start.physical_coolest + 20);
    const tc_limit_positions now = tw->slider_positions();
    EXPECT_EQ(now.physical_warmest, start.physical_coolest - 1);
    EXPECT_EQ(find<QLineEdit>("tc_physical_warmest")->text().toInt(), tc_position_to_kelvin(now.physical_warmest));
    EXPECT_TRUE(page->is_modified());

    // The coolest typed beyond the physical coolest is refused at Write.
    auto* coolest = find<QLineEdit>("tc_coolest");
    coolest->setText("7000");
    emit coolest->textEdited(coolest->text());
    EXPECT_EQ(find<QLabel>("entry_error")->text().toStdWString(),
              L"The coolest value should be smaller than the physical coolest!");
    std::vector<std::pair<std::wstring, unsigned>> boxes;
    tw->message = [&](const std::wstring& text, unsigned type) {
        boxes.emplace_back(text, type);
        return IDOK;
    };
    bench->clear();
    page->bus_command(page_command::apply);
    EXPECT_TRUE(bench->sent().empty());
    // The refusal is told in its own error box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, L"The coolest value should be smaller than the physical coolest!");
    EXPECT_EQ(boxes[0].second & 0xF0u, unsigned(MB_ICONERROR));

    // Step size 0 stores 1.
    coolest->setText("6000");
    emit coolest->textEdited(coolest->text());
    auto* warmest = find<QLineEdit>("tc_warmest");
    warmest->setText("3000");
    emit warmest->textEdited(warmest->text());
    find<QSlider>("tc_physical_warmest_slider")->setValue(tc_kelvin_to_position(2702));
    auto* step = find<QLineEdit>("tc_step_size");
    step->setText("0");
    emit step->textEdited(step->text());
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0)) << find<QLabel>("entry_error")->text().toStdString();
    EXPECT_EQ(copy().bank2->cells[13], optional_byte(1));
    EXPECT_EQ(copy().get_dt8_settings()->get_tc_coolest(), 166);

    // With the PWM range the full list and the physical minimum, stored into bank 2 cell 16.
    EXPECT_FALSE(find<QComboBox>("physical_minimum")->isVisibleTo(panel()));
    EXPECT_EQ(find<QComboBox>("pwm_frequency")->count(), 5) << "the basic list";
    features() = {2, 6};
    held().bank0->cells[177] = uint8_t{0x96};
    held().set_parameter(5, 40);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    EXPECT_TRUE(find<QComboBox>("physical_minimum")->isVisibleTo(panel()));
    EXPECT_TRUE(find<QPushButton>("reset_behaviour")->isVisibleTo(panel()));
    EXPECT_EQ(find<QComboBox>("pwm_frequency")->count(), 6);
    EXPECT_EQ(shown("physical_minimum"), 40);
    choose("physical_minimum", 60);
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0)) << find<QLabel>("entry_error")->text().toStdString();
    EXPECT_EQ(copy().bank2->cells[16], optional_byte(60));
}

// A kelvin typed into a limit's entry moves that limit's slider once the
// entry is left, with the coupling of a slider moved; the entry then shows
// the kelvin of the slider's position, and that is what is stored.
// Positions: 1090 - 1000000 / K, one mirek a step.
TEST_F(DimmerPanelPage, ATypedLimitMovesItsSliderWithTheCoupling)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    auto* tw = dynamic_cast<DALI2DimmersCWWWPanel*>(page->get_current_panel());
    ASSERT_TRUE(tw);
    const struct {
        const char* row;
        const char* typed;
        tc_limit_positions after;  // physical coolest, physical warmest, coolest, warmest
        const char* shown;
        uint16_t coolest_mirek;
    } cases[] = {
        // Loaded: physical coolest 153 mirek (937), physical warmest 370
        // (720), coolest 166 (924), warmest 333 (757).
        {"tc_coolest", "6100", {937, 720, 927, 757}, "6134", 163},
        {"tc_coolest", "7000", {937, 720, 937, 757}, "6535", 153},
        {"tc_physical_warmest", "8000", {937, 936, 937, 936}, "6493", 153},
        {"tc_warmest", "50", {937, 720, 924, 720}, "2702", 166},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.typed);
        load_tc_limits();
        type(c.row, c.typed);
        emit find<QLineEdit>(c.row)->editingFinished();
        const tc_limit_positions now = tw->slider_positions();
        EXPECT_EQ(now.physical_coolest, c.after.physical_coolest);
        EXPECT_EQ(now.physical_warmest, c.after.physical_warmest);
        EXPECT_EQ(now.coolest, c.after.coolest);
        EXPECT_EQ(now.warmest, c.after.warmest);
        EXPECT_EQ(find<QLineEdit>(c.row)->text(), c.shown);
        ASSERT_TRUE(page->get_current_panel()->store_to_settings(0));
        EXPECT_EQ(copy().get_dt8_settings()->get_tc_coolest(), c.coolest_mirek);
    }
}

// The tunable-white tab's fade captions are the string table's texts 182
// and 181, here of a program in another language.
TEST_F(DimmerPanelPage, TheTunableWhiteFadeCaptionsAreTheStringTablesTexts)
{
    string_table_services other;
    other.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 182) return L"\u00dcberblendzeit";
        if (id == 181) return L"\u00dcberblendrate";
        return std::nullopt;
    };
    install_string_tables(std::move(other));
    make(dimmer_panel_id::tunable_white);
    EXPECT_EQ(find<QLabel>("fade_time_label")->text().toStdWString(), L"\u00dcberblendzeit");
    EXPECT_EQ(find<QLabel>("fade_rate_label")->text().toStdWString(), L"\u00dcberblendrate");
    install_string_tables({});
}

// A scene's box on the tunable-white tab: cleared, level and colour
// temperature are MASK (level 255, colour temperature 0xFFFF). The power-on
// colour temperature's box: cleared, MASK; ticked again, the value read.
TEST_F(DimmerPanelPage, TheTunableWhiteBoxesMaskAScenesAndThePowerOnColour)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    using d8 = DALIDT8_DeviceSettings;
    DALIDT8_DeviceSettings* e = held().get_or_create_dt8();
    e->set_scene_colour_type(2, 0x20);
    e->set_scene_colour_word(2, 250);  // 4000 K
    held().set_parameter(32, 100);
    e->parameters.set(d8::power_on_colour_type, 0x20);
    e->parameters.set_u16_le(d8::power_on_colour_value, 300);  // 3333 K
    e->parameters.set(d8::system_failure_colour_type, 0x00);
    held().set_parameter(10, 200);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);

    auto* scene = find<QCheckBox>("scene_2_check");
    auto* power_on = find<QCheckBox>("power_on_tc_check");
    auto* failure = find<QCheckBox>("system_failure_tc_check");
    ASSERT_TRUE(scene && power_on && failure);
    EXPECT_TRUE(scene->isChecked());
    EXPECT_EQ(find<QLineEdit>("scene_tc_2")->text(), "4000");
    EXPECT_TRUE(power_on->isChecked());
    EXPECT_EQ(find<QLineEdit>("power_on_tc")->text(), "3333");
    EXPECT_TRUE(failure->isEnabled()) << "a level without a colour temperature";
    EXPECT_FALSE(failure->isChecked());
    EXPECT_EQ(find<QLineEdit>("system_failure_tc")->text(), "MASK");
    EXPECT_FALSE(find<QLineEdit>("system_failure_tc")->isEnabled());

    scene->click();
    EXPECT_EQ(find<QLineEdit>("scene_2")->text(), "MASK");
    EXPECT_EQ(find<QLineEdit>("scene_tc_2")->text(), "MASK");
    EXPECT_FALSE(find<QLineEdit>("scene_2")->isEnabled());
    EXPECT_FALSE(find<QLineEdit>("scene_tc_2")->isEnabled());
    power_on->click();
    EXPECT_EQ(find<QLineEdit>("power_on_tc")->text(), "MASK");
    EXPECT_FALSE(find<QLineEdit>("power_on_tc")->isEnabled());
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0)) << find<QLabel>("entry_error")->text().toStdString();
    EXPECT_EQ(copy().get_parameter(32), 255);
    const DALIDT8_DeviceSettings* out = copy().get_dt8_settings();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->parameters.get_or(d8::scene_colour_types + 2, 0), 0x20);
    EXPECT_EQ(out->parameters.get_u16_le(d8::scene_colour_values + 12 * 2, 0), 0xFFFF);
    EXPECT_EQ(out->parameters.get_u16_le(d8::power_on_colour_value, 0), 0xFFFF);

    // Ticked again: the colour temperature read, stored as it was.
    power_on->click();
    EXPECT_TRUE(find<QLineEdit>("power_on_tc")->isEnabled());
    EXPECT_EQ(find<QLineEdit>("power_on_tc")->text(), "3333");
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0));
    EXPECT_EQ(copy().get_dt8_settings()->parameters.get_u16_le(d8::power_on_colour_value, 0), 300);

    // The cleared scene reaches the dimmer as MASK.
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().cell(gear_cell::scene0 + 2), 255);
}

// A colour scene whose level was never read shows the text of level 0
// (0 %, three decimals below 2 %) beside its colour temperature; the level
// is only shown: a store writes no level for that scene.
TEST_F(DimmerPanelPage, ATunableWhiteColourSceneWithoutALevelShowsLevelZero)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    DALIDT8_DeviceSettings* e = held().get_or_create_dt8();
    e->set_scene_colour_type(4, 0x20);
    e->set_scene_colour_word(4, 250);  // 4000 K
    held().clear_parameter(30 + 4);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    EXPECT_TRUE(find<QLineEdit>("scene_4")->isEnabled());
    EXPECT_EQ(find<QLineEdit>("scene_4")->text(), "0.000");
    EXPECT_EQ(find<QLineEdit>("scene_tc_4")->text(), "4000");
    EXPECT_FALSE(page->is_modified());
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0));
    EXPECT_FALSE(copy().has_parameters(30 + 4, 1));
}

// A click on any scene box of the tunable-white tab goes over every row: a
// scene out of use shows MASK as level and colour temperature, and the tab
// is modified, a scene taken into use as well. A scene neither read nor
// coloured shows nothing before; only the scene clicked is written.
TEST_F(DimmerPanelPage, ATunableWhiteSceneBoxGoesOverEveryRowAndMarksTheTab)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    DALIDT8_DeviceSettings* e = held().get_or_create_dt8();
    e->parameters.invalidate_range(DALIDT8_DeviceSettings::scene_colour_types, 16);
    for (unsigned n = 0; n < 16; ++n) held().set_parameter(30 + n, 255);
    held().set_parameter(32, 100);
    held().clear_parameter(35);
    reset_edit_settings(*bench->device);
    DeviceSubpageInterface* tab = page->get_current_panel();
    tab->load_from_settings(0);
    tab->enable_controls();
    EXPECT_EQ(find<QLineEdit>("scene_tc_5")->text(), "") << "scene 5 neither read nor coloured";
    EXPECT_EQ(find<QLineEdit>("scene_5")->text(), "");
    EXPECT_EQ(find<QLineEdit>("scene_tc_4")->text(), "MASK") << "scene 4 read as MASK";

    find<QCheckBox>("scene_3_check")->click();
    EXPECT_TRUE(tab->modified) << "a scene taken into use";
    EXPECT_TRUE(find<QLineEdit>("scene_3")->isEnabled());
    find<QCheckBox>("scene_2_check")->click();
    for (const char* row : {"scene_2", "scene_5"}) EXPECT_EQ(find<QLineEdit>(row)->text(), "MASK") << row;
    for (const char* row : {"scene_tc_2", "scene_tc_5"}) EXPECT_EQ(find<QLineEdit>(row)->text(), "MASK") << row;
    ASSERT_TRUE(tab->store_to_settings(0)) << find<QLabel>("entry_error")->text().toStdString();
    EXPECT_EQ(copy().get_parameter(32), 255);
    EXPECT_FALSE(copy().has_parameters(35, 1)) << "a scene never read is not written";
}

// The tunable-white tab keeps MIN at or above the physical minimum, and with
// the PWM range the physical minimum at or above the dimmer's minimum at the
// chosen frequency (bank 0 cells 178..184, one a frequency): its slider 2080
// and its list go no lower; a new frequency moves the physical minimum to
// the dimmer's minimum there.
TEST_F(DimmerPanelPage, TheTunableWhiteLevelsStayAboveTheirMinima)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    features() = {2};
    held().bank0->cells[177] = uint8_t{0x06};  // bit 7 clear: all seven frequencies
    const uint8_t minima[7] = {30, 40, 50, 60, 70, 80, 90};
    for (unsigned c = 0; c < 7; ++c) held().bank0->cells[178 + c] = minima[c];
    held().bank2->cells[12] = uint8_t{1};  // 244 Hz
    held().set_parameter(5, 40);
    held().set_parameter(6, 45);
    held().set_parameter(7, 254);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* error = find<QLabel>("entry_error");
    EXPECT_EQ(shown("physical_minimum"), 40);
    EXPECT_EQ(shown("pwm_frequency"), 1);
    auto* physical_slider = qobject_cast<QSlider*>(find_dlg_item(panel(), 2080));
    ASSERT_TRUE(physical_slider);
    const auto offered = [&](int level) {
        auto* combo = find<QComboBox>("physical_minimum");
        auto* model = qobject_cast<QStandardItemModel*>(combo->model());
        return model->item(combo->findData(level))->isEnabled();
    };
    EXPECT_EQ(physical_slider->minimum(), 40) << "bank 0 cell 178 + 1";
    QWidget* physical_unit = find_dlg_item(panel(), 2458);
    ASSERT_TRUE(physical_unit);
    EXPECT_FALSE(physical_unit->isHidden()) << "the physical minimum's \"%\" is shown with its row";
    EXPECT_FALSE(offered(39));
    EXPECT_TRUE(offered(40));

    // MIN below the physical minimum is refused and nothing is sent.
    const uint8_t min_before = channel().cell(gear_cell::minimum);
    choose("min_level", 39);
    EXPECT_FALSE(error->text().isEmpty());
    bench->clear();
    page->bus_command(page_command::apply);
    EXPECT_TRUE(bench->sent().empty()) << "nothing sent";
    EXPECT_EQ(channel().cell(gear_cell::minimum), min_before);
    choose("min_level", 40);
    EXPECT_TRUE(error->text().isEmpty()) << error->text().toStdString();

    // The physical minimum below the dimmer's 40 at 244 Hz is refused; a
    // higher one takes MIN up with it.
    choose("physical_minimum", 39);
    EXPECT_FALSE(error->text().isEmpty());
    choose("physical_minimum", 50);
    EXPECT_EQ(shown("min_level"), 50);
    EXPECT_TRUE(error->text().isEmpty()) << error->text().toStdString();
    choose("min_level", 49);
    EXPECT_FALSE(error->text().isEmpty()) << "MIN below the physical minimum 50";
    choose("min_level", 55);

    // 976 Hz: the physical minimum stays, below the dimmer's 60 there, and
    // Write is refused with nothing sent; raised to 60, MIN goes with it.
    choose("pwm_frequency", 3);
    EXPECT_EQ(shown("physical_minimum"), 50);
    EXPECT_EQ(physical_slider->minimum(), 60) << "bank 0 cell 178 + 3";
    EXPECT_FALSE(offered(59));
    bench->clear();
    page->bus_command(page_command::apply);
    EXPECT_TRUE(bench->sent().empty()) << "nothing sent";
    choose("physical_minimum", 60);
    EXPECT_EQ(shown("min_level"), 60);
    EXPECT_TRUE(error->text().isEmpty()) << error->text().toStdString();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().bank_byte(2, 12), 3);
    EXPECT_EQ(channel().cell(gear_cell::minimum), 60);

    // A physical minimum held below the dimmer's minimum at the frequency it
    // runs at (40 at 244 Hz), or a MIN held below the physical minimum, shows
    // raised to that floor and the next Write sends it so.
    const struct {
        int physical, min, physical_shown, min_shown;
    } held_below[] = {{40, 20, 40, 40}, {30, 30, 40, 40}, {30, 50, 40, 50}, {50, 45, 50, 50}};
    for (const auto& h : held_below) {
        SCOPED_TRACE("physical " + std::to_string(h.physical) + ", MIN " + std::to_string(h.min));
        held().set_parameter(5, static_cast<uint8_t>(h.physical));
        held().set_parameter(6, static_cast<uint8_t>(h.min));
        held().bank2->cells[12] = uint8_t{1};
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        EXPECT_EQ(physical_slider->minimum(), 40) << "bank 0 cell 178 + 1";
        EXPECT_EQ(shown("physical_minimum"), h.physical_shown);
        EXPECT_EQ(shown("min_level"), h.min_shown);
        EXPECT_TRUE(error->text().isEmpty()) << error->text().toStdString();
        choose("power_on", 100);
        page->operation_result = -1;
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        if (h.physical_shown != h.physical) EXPECT_EQ(copy().bank2->cells[16], uint8_t(h.physical_shown));
        EXPECT_EQ(channel().cell(gear_cell::minimum), h.min_shown);
    }
    choose("min_level", 39);
    EXPECT_FALSE(error->text().isEmpty()) << "MIN below the physical minimum";
    held().set_parameter(5, 40);

    // Without the PWM range the physical minimum read is MIN's floor; its
    // row, "%" included, is hidden.
    features().clear();
    held().set_parameter(6, 45);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    EXPECT_TRUE(physical_unit->isHidden());
    choose("min_level", 39);
    EXPECT_FALSE(error->text().isEmpty());
    choose("min_level", 40);
    EXPECT_TRUE(error->text().isEmpty()) << error->text().toStdString();
}

// The colour temperatures of the tunable-white tab take a kelvin value (kept
// as the nearest mirek value) or "MASK" (colour temperature 0xFFFF: the
// colour stays as it is), each as a colour-temperature colour (type 0x20);
// an entry emptied by the user or holding no whole number stores 0xFFFF
// too; a kelvin above 1000000 is refused. A limit emptied is still refused.
TEST_F(DimmerPanelPage, AColourTemperatureTakesKelvinOrMask)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    using d8 = DALIDT8_DeviceSettings;
    const struct {
        const char* edit;
        const char* text;
        unsigned type_cell, value_cell;
        std::optional<uint16_t> mirek;  // none: the store is refused
    } cases[] = {
        {"scene_tc_4", "MASK", d8::scene_colour_types + 4, d8::scene_colour_values + 12 * 4, 0xFFFF},
        {"scene_tc_4", "4000", d8::scene_colour_types + 4, d8::scene_colour_values + 12 * 4, 250},
        // The nearest mirek, not the one cut off: 142.86, 312.5, 153.85.
        {"scene_tc_4", "7000", d8::scene_colour_types + 4, d8::scene_colour_values + 12 * 4, 143},
        {"power_on_tc", "3200", d8::power_on_colour_type, d8::power_on_colour_value, 313},
        {"system_failure_tc", "6500", d8::system_failure_colour_type, d8::system_failure_colour_value, 154},
        {"power_on_tc", "MASK", d8::power_on_colour_type, d8::power_on_colour_value, 0xFFFF},
        {"system_failure_tc", "2500", d8::system_failure_colour_type, d8::system_failure_colour_value, 400},
        // No whole number: the colour stays as it is (0xFFFF), as "MASK".
        {"system_failure_tc", "warm", d8::system_failure_colour_type, d8::system_failure_colour_value, 0xFFFF},
        {"scene_tc_4", "27OO", d8::scene_colour_types + 4, d8::scene_colour_values + 12 * 4, 0xFFFF},
        {"power_on_tc", "2700.5", d8::power_on_colour_type, d8::power_on_colour_value, 0xFFFF},
        {"scene_tc_4", "1000001", d8::scene_colour_types + 4, d8::scene_colour_values + 12 * 4, std::nullopt},
        {"scene_tc_4", "", d8::scene_colour_types + 4, d8::scene_colour_values + 12 * 4, 0xFFFF},
        {"power_on_tc", "", d8::power_on_colour_type, d8::power_on_colour_value, 0xFFFF},
        {"system_failure_tc", "", d8::system_failure_colour_type, d8::system_failure_colour_value, 0xFFFF},
    };
    for (const auto& c : cases) {
        DALIDT8_DeviceSettings* e = held().get_or_create_dt8();
        e->parameters.set(c.type_cell, 0x20);
        e->parameters.set_u16_le(c.value_cell, 300);  // 3333 K
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        auto* edit = find<QLineEdit>(c.edit);
        ASSERT_TRUE(edit->isEnabled()) << c.edit;
        edit->setText(c.text);
        emit edit->textEdited(edit->text());
        const bool stored = page->get_current_panel()->store_to_settings(0);
        while (!page->pop_store_error().empty()) {
        }
        EXPECT_EQ(stored, c.mirek.has_value()) << c.edit << " " << c.text;
        const DALIDT8_DeviceSettings* out = copy().get_dt8_settings();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->parameters.get_or(c.type_cell, 0), 0x20) << c.edit << " " << c.text;
        EXPECT_EQ(out->parameters.get_u16_le(c.value_cell, 0), c.mirek.value_or(300)) << c.edit << " " << c.text;
    }

    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* warmest = find<QLineEdit>("tc_warmest");
    ASSERT_TRUE(warmest);
    warmest->clear();
    emit warmest->textEdited(warmest->text());
    EXPECT_FALSE(page->get_current_panel()->store_to_settings(0)) << "an emptied limit is refused";
    while (!page->pop_store_error().empty()) {
    }
}

// Bank 2 cell 6 takes bit (unit index - 1) of the device's unit, also where
// bank 0 cell 26 of the settings names another unit.
TEST_F(DimmerPanelPage, TheBroadcastBitIsTheDevicesUnitWhereCell26NamesAnother)
{
    make(dimmer_panel_id::general, 7404, "", 3);
    read();
    ASSERT_EQ(page->operation_result, 1);
    held().bank0->cells[26] = uint8_t{0};
    held().bank2->cells[6] = uint8_t{0x01};
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    auto* check = find<QCheckBox>("disable_broadcast");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->checkState(), Qt::Unchecked) << "bit 0 is the first unit's";
    check->click();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().bank_byte(2, 6), 0x05);
}

// The level and fade rows of the general and the tunable-white tab carry
// their units: "%" after the four levels, "s" after the fade time and
// "step/s" after the fade rate.
TEST_F(DimmerPanelPage, TheLevelAndFadeRowsShowTheirUnits)
{
    for (const int tab : {int(dimmer_panel_id::general), int(dimmer_panel_id::tunable_white)}) {
        SCOPED_TRACE(tab);
        page.reset();
        bench.reset();
        make(tab);
        for (const auto& [row, unit] : {std::pair{"min_level", "%"}, std::pair{"max_level", "%"},
                                        std::pair{"power_on", "%"}, std::pair{"system_failure", "%"},
                                        std::pair{"fade_time", "s"}, std::pair{"fade_rate", "step/s"}}) {
            auto* label = panel()->findChild<QLabel*>(QString::fromLatin1(row) + "_unit");
            ASSERT_TRUE(label) << row;
            EXPECT_EQ(label->text().toStdString(), unit) << row;
            EXPECT_TRUE(label->isVisibleTo(panel())) << row;
        }
    }
}

// Each scene's "K" stands right beside its colour temperature field, as
// "%" does beside its level list, although its column also holds the wide
// "PWM Freq" and "Physical Min Level:" captions.
TEST_F(DimmerPanelPage, EachScenesKelvinStandsBesideItsField)
{
    make(dimmer_panel_id::tunable_white);
    read();
    page->show();
    QApplication::processEvents();
    for (unsigned n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        const std::string name = "scene_tc_" + std::to_string(n);
        auto* k = find<QLabel>((name + "_label").c_str());
        auto* field = find<QLineEdit>(name.c_str());
        ASSERT_TRUE(k && field);
        ASSERT_TRUE(k->isVisible() && field->isVisible());
        EXPECT_EQ(k->text().toStdString(), "K");
        const QRect inside(k->mapTo(panel(), k->contentsRect().topLeft()), k->contentsRect().size());
        const int text_right = (k->alignment() & Qt::AlignRight)
                                   ? inside.right()
                                   : inside.left() + k->fontMetrics().horizontalAdvance(k->text()) - 1;
        const int gap = field->mapTo(panel(), QPoint(0, 0)).x() - (text_right + 1);
        EXPECT_GE(gap, 0);
        EXPECT_LE(gap, 12) << "the caption's text beside its field";
    }
    page->hide();
}

// Without the PWM range an unread bank 2 cell 12 shows "Auto" in the
// disabled basic list; Write leaves the cell unwritten.
TEST_F(DimmerPanelPage, AnUnreadPwmCellShowsAutoAndIsNotWritten)
{
    for (const int tab : {int(dimmer_panel_id::general), int(dimmer_panel_id::tunable_white)}) {
        SCOPED_TRACE(tab);
        page.reset();
        bench.reset();
        make(tab);
        read();
        ASSERT_EQ(page->operation_result, 1);
        held().bank2->cells[12].reset();
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        auto* pwm = find<QComboBox>("pwm_frequency");
        ASSERT_TRUE(pwm);
        EXPECT_EQ(pwm->currentText(), "Auto");
        if (tab == dimmer_panel_id::general) EXPECT_FALSE(pwm->isEnabled());
        choose("max_level", 250);
        ASSERT_TRUE(page->get_current_panel()->store_to_settings(0));
        EXPECT_FALSE(copy().bank2->cells[12].has_value());
    }
}

// Disabled, the general tab's scenes show nothing: every box cleared and
// every level empty; nothing of it is stored.
TEST_F(DimmerPanelPage, DisablingTheGeneralTabClearsItsScenes)
{
    make(dimmer_panel_id::general);
    read();
    ASSERT_EQ(page->operation_result, 1);
    held().set_parameter(30 + 2, 100);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    ASSERT_TRUE(find<QCheckBox>("scene_2_check")->isChecked());
    page->get_current_panel()->disable_controls();
    for (int n = 0; n < 16; ++n) {
        const std::string name = "scene_" + std::to_string(n);
        EXPECT_FALSE(find<QCheckBox>((name + "_check").c_str())->isChecked()) << name;
        EXPECT_TRUE(find<QLineEdit>(name.c_str())->text().isEmpty()) << name;
        EXPECT_FALSE(find<QLineEdit>(name.c_str())->isEnabled()) << name;
    }
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0));
    EXPECT_EQ(copy().get_parameter(30 + 2), 100);
}

// The limits take every kelvin their sliders give: the physical warmest
// at position 50 is 600 K (mirek 1666), and Write takes it.
TEST_F(DimmerPanelPage, ALimitSliderBelowAThousandKelvinIsWritten)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    load_tc_limits();
    find<QSlider>("tc_physical_warmest_slider")->setValue(50);
    EXPECT_EQ(find<QLineEdit>("tc_physical_warmest")->text(), "600");
    EXPECT_EQ(find<QLabel>("entry_error")->text(), "");
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0)) << find<QLabel>("entry_error")->text().toStdString();
    EXPECT_EQ(copy().get_dt8_settings()->get_tc_physical_warmest(), 1666);
    find<QSlider>("tc_physical_warmest_slider")->setValue(0);
    EXPECT_EQ(find<QLineEdit>("tc_physical_warmest")->text(), "100");
    ASSERT_TRUE(page->get_current_panel()->store_to_settings(0)) << find<QLabel>("entry_error")->text().toStdString();
    EXPECT_EQ(copy().get_dt8_settings()->get_tc_physical_warmest(), 10000);
}

// A colour temperature below 1000 K is stored as its mirek, 0 K as mirek 0;
// 65535 K is a kelvin (mirek 15), not MASK.
TEST_F(DimmerPanelPage, AColourTemperatureTakesAnyKelvinFromZero)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    using d8 = DALIDT8_DeviceSettings;
    const struct {
        const char* edit;
        const char* text;
        unsigned value_cell;
        uint16_t mirek;
    } cases[] = {
        {"scene_tc_4", "0", d8::scene_colour_values + 12 * 4, 0},
        {"scene_tc_4", "500", d8::scene_colour_values + 12 * 4, 2000},
        {"power_on_tc", "0", d8::power_on_colour_value, 0},
        {"system_failure_tc", "800", d8::system_failure_colour_value, 1250},
        {"scene_tc_4", "65535", d8::scene_colour_values + 12 * 4, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.text);
        DALIDT8_DeviceSettings* e = held().get_or_create_dt8();
        e->set_scene_colour_type(4, 0x20);
        e->set_scene_colour_word(4, 300);
        e->set_power_on_colour_type(0x20);
        e->parameters.set_u16_le(d8::power_on_colour_value, 300);
        e->set_system_failure_colour_type(0x20);
        e->parameters.set_u16_le(d8::system_failure_colour_value, 300);
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        type(c.edit, c.text);
        ASSERT_TRUE(page->get_current_panel()->store_to_settings(0)) << find<QLabel>("entry_error")->text().toStdString();
        EXPECT_EQ(copy().get_dt8_settings()->parameters.get_u16_le(c.value_cell, 0xFFFF), c.mirek);
    }
    // Shown back: mirek 0 is 0 K.
    held().get_or_create_dt8()->set_scene_colour_word(4, 0);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    EXPECT_EQ(find<QLineEdit>("scene_tc_4")->text(), "0");
}

// The colour-temperature step size goes to bank 2 cell 13 as 1 for a step
// of 0 or below, as typed up to 255, and 255 above. A text that is no whole
// number leaves the cell as it is, and the tab's other changes still go out.
TEST_F(DimmerPanelPage, TheTunableWhiteStepSizeIsKeptWithinOneTo255)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const struct {
        const char* typed;
        int cell;
    } cases[] = {{"-5", 1}, {"0", 1}, {"17", 17}, {"", 17}, {"x7", 17}, {"2.5", 17}, {"255", 255}, {"300", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type("tc_step_size", c.typed);
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(channel().bank_byte(2, 13), c.cell);
    }
    type("tc_step_size", "abc");
    choose("max_level", 200);
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().bank_byte(2, 13), 255);
    EXPECT_EQ(held().get_parameter(7), 200);
}

// The tunable-white tab's controls carry their dialog item ids.
TEST_F(DimmerPanelPage, TheTunableWhiteControlsCarryTheirDialogIds)
{
    make(dimmer_panel_id::tunable_white);
    const std::pair<int, const char*> items[] = {
        {1018, "scene_0_check"},      {1019, "scene_0"},          {1222, "scene_tc_0"},
        {1063, "scene_15_check"},     {1064, "scene_15"},         {1238, "scene_tc_15"},
        {1566, "tc_physical_warmest"}, {1565, "tc_physical_coolest"}, {1568, "tc_warmest"},
        {1567, "tc_coolest"},         {2077, "tc_physical_warmest_slider"}, {2076, "tc_physical_coolest_slider"},
        {2079, "tc_warmest_slider"},  {2078, "tc_coolest_slider"}, {1212, "min_level"},
        {1069, "max_level"},          {1075, "power_on"},         {1579, "power_on_tc_check"},
        {1569, "power_on_tc"},        {1079, "system_failure"},   {1586, "system_failure_tc_check"},
        {1570, "system_failure_tc"},  {1080, "fade_time"},        {1083, "fade_rate"},
        {1571, "tc_step_size"},       {2225, "pwm_frequency"},    {1085, "physical_minimum"},
        {2861, "reset_behaviour"},    {1017, "scenes_box"},       {1084, "fade_time_label"},
        {1086, "fade_rate_label"},    {1240, "scene_tc_0_label"}, {1255, "scene_tc_15_label"},
        {1074, "min_level_label"},    {1071, "max_level_label"},  {1077, "power_on_label"},
        {1081, "system_failure_label"}, {1078, "power_on_tc_label"}, {1082, "system_failure_tc_label"},
        {1776, "tc_physical_coolest_label"}, {1777, "tc_physical_warmest_label"}, {1778, "tc_coolest_label"},
        {1779, "tc_warmest_label"},   {1977, "tc_step_size_label"}, {2226, "pwm_frequency_label"},
        {1492, "min_level_unit"},     {1493, "max_level_unit"},   {1494, "power_on_unit"},
        {1495, "system_failure_unit"}, {1490, "fade_time_unit"},  {1491, "fade_rate_unit"},
        {1256, "tc_physical_warmest_unit"}, {1257, "tc_physical_coolest_unit"}, {1261, "tc_warmest_unit"},
        {1262, "tc_coolest_unit"},    {1020, "scene_0_unit"},     {1065, "scene_7_unit"},
        {1041, "scene_15_unit"},      {1035, "scene_5_unit"},     {1263, "power_on_tc_unit"},
        {1264, "system_failure_tc_unit"}, {2227, "physical_minimum_label"}, {2458, "physical_minimum_unit"}};
    for (const auto& [id, name] : items) {
        QWidget* w = find_dlg_item(panel(), id);
        ASSERT_TRUE(w) << id;
        EXPECT_EQ(w->objectName().toStdString(), name) << id;
    }
    // The limits' "K", the scene levels' and the physical minimum's "%".
    for (int id : {1256, 1257, 1261, 1262, 1263, 1264, 1020, 1065, 1041, 2458}) {
        auto* unit = qobject_cast<QLabel*>(find_dlg_item(panel(), id));
        ASSERT_TRUE(unit) << id;
        EXPECT_EQ(unit->text().toStdString(), id >= 1256 && id <= 1264 ? "K" : "%") << id;
    }
    // The four limit sliders are the enhanced sliders (a click on the
    // channel puts the thumb there).
    for (int id : {2076, 2077, 2078, 2079}) EXPECT_TRUE(find_dlg_item(panel(), id)->inherits("CEnhancedSliderCtrl")) << id;
}

// The general tab's controls carry the dialog item ids of its template:
// the scenes box 1017 with scene n's check box 1018 + 3n, level 1019 + 3n
// and "%" 1020 + 3n; the box " DALI Parameter " 2056 with the level and
// fade captions, values and units; the PWM list with its caption, the two
// check boxes and the two buttons.
TEST_F(DimmerPanelPage, TheGeneralControlsCarryTheirDialogIds)
{
    make(dimmer_panel_id::general);
    const std::pair<int, const char*> items[] = {
        {1017, "scenes_box"},         {1018, "scene_0_check"},     {1019, "scene_0"},
        {1020, "scene_0_unit"},       {1063, "scene_15_check"},    {1064, "scene_15"},
        {1065, "scene_15_unit"},      {2056, "dali_parameter_box"}, {1074, "min_level_label"},
        {1212, "min_level"},          {1492, "min_level_unit"},    {1071, "max_level_label"},
        {1069, "max_level"},          {1493, "max_level_unit"},    {1077, "power_on_label"},
        {1075, "power_on"},           {1494, "power_on_unit"},     {1081, "system_failure_label"},
        {1079, "system_failure"},     {1495, "system_failure_unit"}, {1084, "fade_time_label"},
        {1080, "fade_time"},          {1490, "fade_time_unit"},    {1086, "fade_rate_label"},
        {1083, "fade_rate"},          {1491, "fade_rate_unit"},    {2226, "pwm_frequency_label"},
        {2225, "pwm_frequency"},      {1801, "disable_broadcast"}, {1802, "digital_dimming"},
        {2171, "led_calibration"},    {2861, "reset_behaviour"},   {1955, "channel_pair"},
        {1580, "no_dimensions"}};
    for (const auto& [id, name] : items) {
        QWidget* w = find_dlg_item(panel(), id);
        ASSERT_TRUE(w) << id;
        EXPECT_EQ(w->objectName().toStdString(), name) << id;
    }
    // "Ch1 / Ch2" and the "No dimensions" box are there, hidden.
    const std::pair<int, const char*> hidden[] = {{1955, "Ch1 / Ch2"}, {1580, "No dimensions"}};
    for (const auto& [id, text] : hidden) {
        QWidget* w = find_dlg_item(panel(), id);
        ASSERT_TRUE(w) << id;
        EXPECT_TRUE(w->isHidden()) << id;
        EXPECT_EQ(w->property("text").toString(), QString::fromUtf8(text)) << id;
    }
}

// The tunable-white tab: the levels, fades and the power-on and
// system-failure colour temperatures stand in their own box " DALI
// Parameter " (id 2056); the limit sliders carry the limits' captions, no
// internal name is shown.
TEST_F(DimmerPanelPage, TheTunableWhiteParametersHaveTheirBoxAndTheSlidersTheirCaptions)
{
    make(dimmer_panel_id::tunable_white);
    auto* box = qobject_cast<QGroupBox*>(find_dlg_item(panel(), 2056));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title().toStdString(), " DALI Parameter ");
    for (const char* row : {"min_level", "max_level", "power_on", "power_on_tc", "system_failure", "system_failure_tc",
                            "fade_time", "fade_rate"})
        EXPECT_TRUE(box->isAncestorOf(find<QWidget>(row))) << row;
    auto* limits = qobject_cast<QGroupBox*>(find_dlg_item(panel(), 1780));
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->title().toStdString(), "Tc Limits");
    for (const char* row : {"tc_physical_warmest", "tc_physical_coolest", "tc_warmest", "tc_coolest",
                            "tc_limit_sliders"})
        EXPECT_TRUE(limits->isAncestorOf(find<QWidget>(row))) << row;
    for (const char* row : {"scene_0", "tc_step_size", "min_level"})
        EXPECT_FALSE(limits->isAncestorOf(find<QWidget>(row))) << row;
    auto* sliders = find<QWidget>("tc_limit_sliders");
    ASSERT_TRUE(sliders);
    std::set<std::string> captions;
    for (QLabel* label : sliders->findChildren<QLabel*>()) captions.insert(label->text().toStdString());
    EXPECT_EQ(captions, (std::set<std::string>{"Physical Coolest:", "Physical Warmest:", "Tc Coolest:", "Tc Warmest:"}));
    for (QLabel* label : panel()->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().startsWith(QStringLiteral("tc_"))) << label->text().toStdString();
}

// A value the gear did not report cannot be edited on the tunable-white tab:
// MIN, MAX (cells 6, 7), the fades (cell 8), the step size (bank 2 cell 13)
// and the four limits (the colour part's limits) each need their cells; the
// power-on and system-failure levels their cell (9, 10) or their colour
// temperature; the PWM list without the PWM range bank 2 cell 12. Disabled,
// the tab takes the limit sliders with it.
TEST_F(DimmerPanelPage, TheTunableWhiteRowsWithoutTheirCellsAreOutOfUse)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    held().bank2->cells[13] = uint8_t{5};
    DALIDT8_DeviceSettings* e = held().get_or_create_dt8();
    e->set_tc_physical_coolest(153);
    e->set_tc_physical_warmest(370);
    e->set_tc_coolest(153);
    e->set_tc_warmest(370);
    page->get_current_panel()->enable_controls();
    const auto enabled = [&](const char* row) { return find<QWidget>(row)->isEnabled(); };
    struct row_case {
        const char* what;
        std::function<void(settings_t&)> forget;
        std::vector<const char*> rows;
    };
    const std::vector<const char*> limits{"tc_physical_coolest", "tc_physical_warmest", "tc_coolest", "tc_warmest"};
    for (const row_case& c :
         {row_case{"cell 6", [](settings_t& s) { s.clear_parameter(6); }, {"min_level"}},
          row_case{"cell 7", [](settings_t& s) { s.clear_parameter(7); }, {"max_level"}},
          row_case{"cell 8", [](settings_t& s) { s.clear_parameter(8); }, {"fade_time", "fade_rate"}},
          row_case{"bank 2 cell 13", [](settings_t& s) { s.bank2->cells[13] = std::nullopt; }, {"tc_step_size"}},
          row_case{"limits", [](settings_t& s) { s.get_dt8_settings()->clear_tc_coolest(); }, limits},
          // Power on and system failure: neither the level nor a colour temperature.
          row_case{"cell 9, no power-on colour",
                   [](settings_t& s) {
                       s.clear_parameter(9);
                       s.get_dt8_settings()->parameters.invalidate_range(DALIDT8_DeviceSettings::power_on_colour_type, 1);
                   },
                   {"power_on"}},
          row_case{"cell 10, no system-failure colour",
                   [](settings_t& s) {
                       s.clear_parameter(10);
                       s.get_dt8_settings()->parameters.invalidate_range(
                           DALIDT8_DeviceSettings::system_failure_colour_type, 1);
                   },
                   {"system_failure"}},
          // Without the PWM range the list needs the frequency read.
          row_case{"bank 2 cell 12", [](settings_t& s) { s.bank2->cells[12] = std::nullopt; }, {"pwm_frequency"}}}) {
        SCOPED_TRACE(c.what);
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        page->get_current_panel()->enable_controls();
        for (const char* row : c.rows) EXPECT_TRUE(enabled(row)) << row;
        const settings_t kept = held();
        c.forget(held());
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        for (const char* row : c.rows) EXPECT_FALSE(enabled(row)) << row;
        // Enabled again after the load, every row of the tab is open but for
        // the PWM list, which stays as the load left it, and the four limits,
        // which open only with all four read (one typed alone would be
        // written without being checked against the others).
        page->get_current_panel()->enable_controls();
        const bool stays_closed = std::string(c.what) == "limits" || std::string(c.what) == "bank 2 cell 12";
        for (const char* row : c.rows) EXPECT_EQ(enabled(row), !stays_closed) << row;
        if (std::string(c.what) == "limits")
            for (const char* row : limits)
                EXPECT_FALSE(find<QSlider>((std::string(row) + "_slider").c_str())->isEnabled()) << row;
        held() = kept;
    }

    // MIN not read, then chosen by the user after the tab was enabled: the
    // dimmer gets it.
    held().clear_parameter(6);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    page->get_current_panel()->enable_controls();
    choose("min_level", 100);
    page->operation_result = -1;
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().cell(gear_cell::minimum), 100);
    // With the PWM range and bank 0 cell 177 not read: the list and its caption.
    features() = {2};
    held().bank0->cells[177] = std::nullopt;
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    page->get_current_panel()->enable_controls();
    EXPECT_FALSE(enabled("pwm_frequency"));
    EXPECT_FALSE(find<QLabel>("pwm_frequency_label")->isEnabled());

    // Disabled, the tab takes its limit sliders out of use with the limits;
    // the PWM and physical-minimum rows stay as they are, on or off.
    for (const char* row : limits) EXPECT_TRUE(find<QSlider>((std::string(row) + "_slider").c_str())->isEnabled()) << row;
    page->get_current_panel()->disable_controls();
    for (const char* row : limits) EXPECT_FALSE(find<QSlider>((std::string(row) + "_slider").c_str())->isEnabled()) << row;
    EXPECT_FALSE(enabled("pwm_frequency"));
    EXPECT_FALSE(enabled("min_level"));
    held().bank0->cells[177] = uint8_t{0x06};
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    page->get_current_panel()->enable_controls();
    page->get_current_panel()->disable_controls();
    for (const char* row : {"pwm_frequency", "pwm_frequency_label", "physical_minimum", "physical_minimum_label"})
        EXPECT_TRUE(find<QWidget>(row)->isEnabled()) << row;
    EXPECT_FALSE(enabled("min_level"));
    EXPECT_FALSE(enabled("scene_0"));
    EXPECT_FALSE(enabled("tc_step_size"));
}

// The tunable-white tab's levels in percent of the logarithmic curve of IEC
// 62386-102 (1 -> 0.1 %, 254 -> 100 %), three decimals below 2 %, else two;
// 255 is MASK.
TEST_F(DimmerPanelPage, TheTunableWhiteLevelTextsHaveTheirDecimals)
{
    make(dimmer_panel_id::tunable_white);
    struct level_case {
        const char* row;
        int level;
        const char* text;
    };
    for (const level_case& c : {level_case{"max_level", 254, "100.00"}, level_case{"min_level", 1, "0.100"},
                                level_case{"min_level", 0, "0.000"}, level_case{"power_on", 170, "10.09"},
                                level_case{"system_failure", 86, "1.018"}, level_case{"power_on", 255, "MASK"}}) {
        auto* combo = find<QComboBox>(c.row);
        ASSERT_TRUE(combo);
        const int at = combo->findData(c.level);
        ASSERT_GE(at, 0) << c.row << " " << c.level;
        EXPECT_EQ(combo->itemText(at).toStdString(), c.text) << c.row << " " << c.level;
    }
}

// A tunable-white scene level is typed in percent and reaches the dimmer as
// the arc power level of IEC 62386-102 (50 % -> 229); a text that is no
// number, or "MASK", leaves the scene (255). A level read shows its text.
TEST_F(DimmerPanelPage, ATunableWhiteSceneLevelIsTypedInPercent)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    const struct {
        const char* text;
        int level;
    } cases[] = {{"50", 229}, {"100", 254}, {"0.1", 1}, {"0", 0}, {"x", 255}, {"MASK", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        held().set_parameter(30 + 4, 1);
        reset_edit_settings(*bench->device);
        page->get_current_panel()->load_from_settings(0);
        auto* edit = find<QLineEdit>("scene_4");
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), "0.100") << "level 1 as read";
        ASSERT_TRUE(edit->isEnabled());
        edit->setText(c.text);
        emit edit->textEdited(edit->text());
        page->operation_result = -1;
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(channel().cell(gear_cell::scene0 + 4), c.level);
    }
}

// Choosing a PWM frequency on the tunable-white tab changes the frequency
// only: the physical minimum stays as shown and bank 2 cell 16 is not
// written.
TEST_F(DimmerPanelPage, TheTunableWhitePwmChoiceLeavesThePhysicalMinimum)
{
    make(dimmer_panel_id::tunable_white);
    read();
    ASSERT_EQ(page->operation_result, 1);
    features() = {2};
    held().bank0->cells[177] = uint8_t{0x06};
    const uint8_t minima[7] = {30, 40, 50, 60, 70, 80, 90};
    for (unsigned c = 0; c < 7; ++c) held().bank0->cells[178 + c] = minima[c];
    held().bank2->cells[12] = uint8_t{1};
    held().set_parameter(5, 45);
    held().set_parameter(6, 45);
    held().set_parameter(7, 254);
    reset_edit_settings(*bench->device);
    page->get_current_panel()->load_from_settings(0);
    const uint8_t cell16 = channel().bank_byte(2, 16);
    choose("pwm_frequency", 0);  // 122 Hz, the dimmer's minimum there 30
    EXPECT_EQ(shown("physical_minimum"), 45);
    bench->clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(channel().bank_byte(2, 12), 0);
    EXPECT_EQ(channel().bank_byte(2, 16), cell16);
}
