// The dimmer page's DT7 and colour tabs on a page: the thresholds as
// percentages or levels ("No dimensions"), the RGB default colours and the
// RGBW scene set going into the edit copy as the user's edits.

#include <algorithm>
#include <optional>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"
#include "configurator/pages/dali2_gear/dimmer/vor2ezir_dialog.h"
#include "configurator/pages/device_types/dim_to_warm_table_panels.h"
#include "configurator/pages/dali2_gear/led_driver/tests/dialog_twin_bench.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"
#include "common/text/text.h"

namespace {

struct tab_bench {
    explicit tab_bench(int article = 7402, const char* suffix = "RGBW") : t(article, suffix)
    {
        page.activate(t.device->id, t.bench->network);
    }
    DALI2DimmerDeviceSettings& edit()
    {
        return *dynamic_cast<DALI2DimmerDeviceSettings*>(t.device->settings_backup ? t.device->settings_backup.get()
                                                                                   : t.device->settings.get());
    }
    QString text(QWidget& panel, const char* name) { return panel.findChild<QLineEdit*>(name)->text(); }
    led_dialog_twin t;
    CommonDeviceMainPage page;
};

std::wstring percent(uint8_t level)
{
    std::wstring out;
    dali_utilities::DALI::arc_power_to_percent_text(level, out, false);
    return out;
}

}  // namespace

TEST(DimmerDT7Tab, NoDimensionsShowsTheLevelsAndChangesNothing)
{
    tab_bench b(7407, "");
    for (DALI2DimmerDeviceSettings* s : {&b.edit(), static_cast<DALI2DimmerDeviceSettings*>(b.t.device->settings.get())}) {
        DT7_DeviceSettings* dt7 = s->get_or_create_dt7();
        dt7->set_upswon_threshold(10);
        dt7->set_upswoff_threshold(170);
        dt7->set_dnswon_threshold(255);
        dt7->set_dnswoff_threshold(254);
    }
    DALI2DimmersDT7Panel panel(&b.page, &b.page);
    panel.load_from_settings(0);
    EXPECT_EQ(b.text(panel, "up_switch_on").toStdWString(), percent(10));
    EXPECT_EQ(b.text(panel, "up_switch_off").toStdWString(), percent(170));
    EXPECT_EQ(b.text(panel, "down_switch_on"), "MASK");
    EXPECT_EQ(panel.findChild<QLabel*>("up_switch_on_unit")->text(), "%");

    panel.no_dimensions()->setChecked(true);
    EXPECT_EQ(b.text(panel, "up_switch_on"), "10");
    EXPECT_EQ(b.text(panel, "down_switch_on"), "255");
    EXPECT_EQ(b.text(panel, "down_switch_off"), "254");
    EXPECT_EQ(panel.findChild<QLabel*>("up_switch_on_unit")->text(), "");
    EXPECT_FALSE(panel.modified) << "a display switch is no edit";
    EXPECT_EQ(panel.control_value("up_switch_off"), 170);

    // Back to percentages: the same levels.
    panel.no_dimensions()->setChecked(false);
    EXPECT_EQ(b.text(panel, "up_switch_off").toStdWString(), percent(170));
    EXPECT_EQ(panel.control_value("up_switch_off"), 170);
    EXPECT_EQ(panel.control_value("down_switch_on"), 255);
}

// The thresholds' controls carry the template's dialog ids and texts; the
// panel is template 365.
TEST(DimmerDT7Tab, ControlsCarryTheirDialogIds)
{
    tab_bench b(7407, "");
    DALI2DimmersDT7Panel panel(&b.page, &b.page);
    EXPECT_EQ(get_dialog_template_id(&panel), 365);
    const struct {
        int id;
        const char* kind;
        const char* text;
    } controls[] = {{1576, "QGroupBox", "Thresholds"},
                    {1580, "QCheckBox", "No dimensions"},
                    {1572, "QLabel", "Up Switch-On Threshold"},
                    {1573, "QLabel", "Up Switch-Off Threshold"},
                    {1574, "QLabel", "Down Switch-On Threshold"},
                    {1575, "QLabel", "Down Switch-Off Threshold"},
                    {1564, "QSlider", ""}, {1566, "QSlider", ""}, {1568, "QSlider", ""}, {1570, "QSlider", ""},
                    {1565, "QLineEdit", ""}, {1567, "QLineEdit", ""}, {1569, "QLineEdit", ""}, {1571, "QLineEdit", ""},
                    {1933, "QLabel", "%"}, {1934, "QLabel", "%"}, {1935, "QLabel", "%"}, {1936, "QLabel", "%"}};
    for (const auto& c : controls) {
        QWidget* w = find_dlg_item(&panel, c.id);
        ASSERT_TRUE(w) << c.id;
        EXPECT_TRUE(w->inherits(c.kind)) << c.id;
        const QString text = QString::fromUtf8(c.text);
        if (auto* box = qobject_cast<QGroupBox*>(w)) EXPECT_EQ(box->title(), text) << c.id;
        else if (auto* label = qobject_cast<QLabel*>(w)) EXPECT_EQ(label->text(), text) << c.id;
        else if (auto* check = qobject_cast<QCheckBox*>(w)) EXPECT_EQ(check->text(), text) << c.id;
    }
    // Slider 1564 is threshold 0 and its edit 1565 shows it.
    EXPECT_EQ(find_dlg_item(&panel, 1564), panel.slider(0));
    EXPECT_EQ(find_dlg_item(&panel, 1570), panel.slider(3));
}

// Each threshold has a slider over the whole byte (255: MASK) and an edit that
// only shows the value; moving a slider is an edit, and Store writes the four
// positions. With a threshold missing the sliders are out of use, and a
// store after such a load writes their positions into a new switching part.
TEST(DimmerDT7Tab, SlidersSetTheThresholdsAndTheEditsOnlyShowThem)
{
    tab_bench b(7407, "");
    for (DALI2DimmerDeviceSettings* s : {&b.edit(), static_cast<DALI2DimmerDeviceSettings*>(b.t.device->settings.get())}) {
        DT7_DeviceSettings* dt7 = s->get_or_create_dt7();
        dt7->set_upswon_threshold(10);
        dt7->set_upswoff_threshold(170);
        dt7->set_dnswon_threshold(255);
        dt7->set_dnswoff_threshold(254);
    }
    DALI2DimmersDT7Panel panel(&b.page, &b.page);
    panel.load_from_settings(0);
    struct row {
        int threshold;
        const char* edit;
        int position;
    };
    for (const row& r : {row{0, "up_switch_on", 10}, row{1, "up_switch_off", 170}, row{2, "down_switch_on", 255},
                         row{3, "down_switch_off", 254}}) {
        SCOPED_TRACE(r.edit);
        QSlider* slider = panel.slider(r.threshold);
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 255);
        EXPECT_EQ(slider->value(), r.position);
        EXPECT_TRUE(slider->isEnabled());
        EXPECT_TRUE(panel.findChild<QLineEdit*>(r.edit)->isReadOnly()) << "the edit takes no entry";
        EXPECT_TRUE(panel.findChild<QLineEdit*>(r.edit)->isEnabled()) << "enabled, read-only";
    }
    EXPECT_FALSE(panel.modified) << "a load is no edit";

    panel.slider(0)->setValue(255);
    EXPECT_EQ(b.text(panel, "up_switch_on"), "MASK");
    EXPECT_TRUE(panel.modified);
    panel.slider(2)->setValue(100);
    EXPECT_EQ(b.text(panel, "down_switch_on").toStdWString(), percent(100));
    panel.no_dimensions()->setChecked(true);
    panel.slider(1)->setValue(200);
    EXPECT_EQ(b.text(panel, "up_switch_off"), "200");
    ASSERT_TRUE(panel.store_to_settings(0));
    const DT7_DeviceSettings* stored = b.edit().get_dt7_settings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get_upswon_threshold(), optional_byte(255));
    EXPECT_EQ(stored->get_upswoff_threshold(), optional_byte(200));
    EXPECT_EQ(stored->get_dnswon_threshold(), optional_byte(100));
    EXPECT_EQ(stored->get_dnswoff_threshold(), optional_byte(254));
}

// Without all four thresholds the whole control list is out of use: labels,
// sliders, value edits, units and the group box; the display switch is not
// in the list. With all four the list comes back, value edits included.
TEST(DimmerDT7Tab, TheControlListFollowsTheFourThresholds)
{
    struct case_ {
        const char* what;
        int thresholds;  // how many are present; -1 no switching part
        bool enabled;
    };
    for (const case_& c : {case_{"no switching part", -1, false}, case_{"three thresholds", 3, false},
                           case_{"all four", 4, true}}) {
        SCOPED_TRACE(c.what);
        tab_bench b(7407, "");
        if (c.thresholds >= 0)
            for (DALI2DimmerDeviceSettings* s :
                 {&b.edit(), static_cast<DALI2DimmerDeviceSettings*>(b.t.device->settings.get())}) {
                DT7_DeviceSettings* dt7 = s->get_or_create_dt7();
                dt7->set_upswon_threshold(10);
                dt7->set_upswoff_threshold(20);
                dt7->set_dnswon_threshold(30);
                if (c.thresholds == 4) dt7->set_dnswoff_threshold(40);
            }
        DALI2DimmersDT7Panel panel(&b.page, &b.page);
        panel.enable_controls();
        panel.load_from_settings(0);
        for (const char* name : {"up_switch_on", "up_switch_off", "down_switch_on", "down_switch_off"}) {
            const std::string n = name;
            for (const std::string& child : {n + "_label", n + "_slider", n, n + "_unit"}) {
                QWidget* w = panel.findChild<QWidget*>(QString::fromStdString(child));
                ASSERT_TRUE(w) << child;
                EXPECT_EQ(w->isEnabled(), c.enabled) << child;
            }
        }
        QGroupBox* box = panel.findChild<QGroupBox*>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->isEnabled(), c.enabled);
        EXPECT_TRUE(panel.no_dimensions()->isEnabled());
    }
}

// The load of a device: the sliders take the four thresholds of its edit copy.
TEST(DimmerDT7Tab, TheDevicesThresholdsGoIntoTheSliders)
{
    tab_bench b(7407, "");
    DT7_DeviceSettings* dt7 = b.edit().get_or_create_dt7();
    dt7->set_upswon_threshold(10);
    dt7->set_upswoff_threshold(170);
    dt7->set_dnswon_threshold(255);
    dt7->set_dnswoff_threshold(254);
    DALI2DimmersDT7Panel panel(&b.page, &b.page);
    panel.disable_controls();
    panel.load_from_device(*b.t.device);
    const int expected[] = {10, 170, 255, 254};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(panel.slider(i)->value(), expected[i]) << i;
        EXPECT_TRUE(panel.slider(i)->isEnabled()) << i;
    }
}

TEST(DimmerDT7Tab, WithoutAllFourThresholdsTheSlidersAreOutOfUse)
{
    tab_bench b(7407, "");
    DALI2DimmersDT7Panel panel(&b.page, &b.page);
    panel.slider(3)->setValue(40);
    panel.load_from_settings(0);  // no switching part yet
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(panel.slider(i)->isEnabled()) << i;
    EXPECT_EQ(panel.slider(3)->value(), 40) << "the slider keeps its position";
    ASSERT_TRUE(panel.store_to_settings(0));
    const DT7_DeviceSettings* stored = b.edit().get_dt7_settings();
    ASSERT_TRUE(stored) << "made by the store";
    EXPECT_EQ(stored->get_upswon_threshold(), optional_byte(0));
    EXPECT_EQ(stored->get_dnswoff_threshold(), optional_byte(40));
}

// A load without the four thresholds puts the rows out of use and leaves
// the sliders and the texts they show as they were.
TEST(DimmerDT7Tab, ALoadWithoutThresholdsKeepsTheSliderTexts)
{
    const struct {
        bool raw;
        const char* texts[4];
    } cases[] = {{true, {"12", "0", "0", "255"}}, {false, {nullptr, nullptr, nullptr, "MASK"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        tab_bench b(7407, "");
        DALI2DimmersDT7Panel panel(&b.page, &b.page);
        panel.no_dimensions()->setChecked(c.raw);
        panel.slider(0)->setValue(12);
        panel.slider(3)->setValue(255);
        panel.load_from_settings(0);  // no switching part
        ASSERT_FALSE(panel.slider(3)->isEnabled());
        const char* names[] = {"up_switch_on", "up_switch_off", "down_switch_on", "down_switch_off"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(panel.slider(i)->value(), i == 0 ? 12 : i == 3 ? 255 : 0) << names[i];
            if (c.texts[i]) {
                EXPECT_EQ(b.text(panel, names[i]).toStdString(), c.texts[i]) << names[i];
            } else {
                EXPECT_FALSE(b.text(panel, names[i]).isEmpty()) << names[i];
            }
        }
    }
}

TEST(DimmerColourTabs, DefaultValuesGoIntoTheEditCopy)
{
    tab_bench b(7401, "RGB");
    DALI2DimmersRGBPanel rgb(&b.page, &b.page, false);
    rgb.load_from_settings(0);
    EXPECT_EQ(rgb.defaults_button()->text(), "Load Tavrish Default Values");
    EXPECT_FALSE(rgb.modified);
    rgb.defaults_button()->click();
    EXPECT_TRUE(rgb.modified);
    EXPECT_EQ(b.text(rgb, "scene_0_red"), "211");
    EXPECT_EQ(b.text(rgb, "scene_15_red"), "254");
    EXPECT_EQ(rgb.findChild<QLineEdit*>("scene_3")->text(), "MASK");
    ASSERT_TRUE(rgb.store_to_settings(0));
    DALI2DimmerDeviceSettings& e = b.edit();
    ASSERT_NE(e.get_dt8_settings(), nullptr);
    using dt8 = DALIDT8_DeviceSettings;
    const auto channel = [&](unsigned scene, unsigned c) {
        return e.get_dt8_settings()->parameters.get_or(dt8::scene_colour_values + dt8::colour_value_bytes * scene + c, 0);
    };
    EXPECT_EQ(channel(0, 0), 211);
    EXPECT_EQ(channel(0, 2), 42);
    EXPECT_EQ(channel(10, 1), 254);
    EXPECT_EQ(e.get_parameter(30 + 7), 255) << "scene levels MASK";

    // RGBW: the chosen set with its white; Cancel changes nothing.
    tab_bench w;
    DALI2DimmersRGBWPanel rgbw(&w.page, &w.page);
    rgbw.load_from_settings(0);
    EXPECT_EQ(rgbw.defaults_button()->text().toStdWString(), L"Load Tavrish Default Values\u2026");
    EXPECT_EQ(rgbw.findChild<QGroupBox*>("scenes_box")->title(), "     Szenen- Lichtpegel [0..100%], MASK, Farbe RGBW");
    EXPECT_EQ(rgb.findChild<QGroupBox*>("scenes_box")->title(), "     Szenen- Lichtpegel [0..100%], MASK, Farbe RGB");
    rgbw.choose_scene_set = [](QWidget*, const std::shared_ptr<CDALIDevice>&) {
        return std::optional<std::array<scene_preset_entry, 16>>();
    };
    rgbw.defaults_button()->click();
    EXPECT_FALSE(rgbw.modified);
    rgbw.choose_scene_set = [](QWidget*, const std::shared_ptr<CDALIDevice>&) {
        std::array<scene_preset_entry, 16> set{};
        for (unsigned n = 0; n < 16; ++n) set[n].colour = {static_cast<uint8_t>(n), 1, 2, 255};
        return std::optional<std::array<scene_preset_entry, 16>>(set);
    };
    rgbw.defaults_button()->click();
    EXPECT_TRUE(rgbw.modified);
    EXPECT_EQ(w.text(rgbw, "scene_5_rgb"), "5,1,2");
    EXPECT_EQ(w.text(rgbw, "scene_5_white"), "MASK");
    EXPECT_EQ(dimmer_default_rgb_scene(5), (std::array<uint8_t, 3>{0, 0, 254}));
}

// A scene's level is typed as a percentage beside its "%": 50 % is arc
// power 229 on the logarithmic curve of IEC 62386-102, a text that is no
// number is MASK (255).
TEST(DimmerColourTabs, ASceneLevelIsTypedInPercent)
{
    const struct {
        const char* text;
        int stored;
    } cases[] = {{"50", 229}, {"100", 254}, {"0", 0}, {"x", 255}, {"MASK", 255}};
    for (const bool white : {false, true}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(white ? "RGBW " : "RGB ") + k.text);
            tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
            DALI2DimmerDeviceSettings& e = b.edit();
            e.set_parameter(30 + 4, 100);
            DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
            panel.load_from_settings(0);
            panel.enable_controls();
            auto* edit = qobject_cast<QLineEdit*>(panel.control("scene_4"));
            ASSERT_TRUE(edit);
            EXPECT_EQ(edit->property("dlg_item_id").toInt(), 1019 + 3 * 4);
            auto* unit = panel.findChild<QLabel*>("scene_4_unit");
            ASSERT_TRUE(unit);
            EXPECT_EQ(unit->text(), "%");
            EXPECT_EQ(unit->property("dlg_item_id").toInt(), 1020 + 3 * 4);
            ASSERT_TRUE(edit->isEnabled());
            edit->setText(k.text);
            emit edit->textEdited(edit->text());
            ASSERT_TRUE(panel.store_to_settings(0)) << wstring_to_utf8(panel.validate());
            EXPECT_EQ(e.get_parameter(30 + 4), k.stored);
            // Out of use, the row's "%" is greyed with its level.
            panel.scene_check(4)->click();
            EXPECT_FALSE(unit->isEnabled());
            EXPECT_EQ(edit->text(), "MASK");
        }
    }
}

// Six sliders set MIN, MAX, the power-on and system-failure levels and the
// two fades; MIN's lowest position is the physical minimum (cell 5).
TEST(DimmerColourTabs, SixSlidersSetTheLevelsAndFades)
{
    const struct {
        const char* name;
        int id, lowest, highest, position;
    } sliders[] = {
        {"min_level", 2070, 85, 254, 100}, {"max_level", 2071, 0, 254, 254}, {"power_on", 2072, 0, 255, 200},
        {"system_failure", 2073, 0, 255, 100}, {"fade_time", 2074, 0, 15, 2}, {"fade_rate", 2075, 1, 15, 7},
    };
    for (const bool white : {false, true}) {
        SCOPED_TRACE(white ? "RGBW" : "RGB");
        tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
        DALI2DimmerDeviceSettings& e = b.edit();
        e.set_parameter(5, 85);
        e.set_parameter(6, 100);
        e.set_parameter(7, 254);
        e.set_parameter(8, 0x27);
        e.set_parameter(9, 200);
        e.set_parameter(10, 100);
        DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
        panel.load_from_settings(0);
        panel.enable_controls();
        for (const auto& k : sliders) {
            SCOPED_TRACE(k.name);
            auto* slider = panel.findChild<QSlider*>(QString::fromLatin1(k.name) + "_slider");
            ASSERT_TRUE(slider);
            EXPECT_EQ(slider->property("dlg_item_id").toInt(), k.id);
            EXPECT_EQ(slider->minimum(), k.lowest);
            EXPECT_EQ(slider->maximum(), k.highest);
            EXPECT_EQ(slider->value(), k.position);
            EXPECT_TRUE(slider->isEnabled());
        }
        EXPECT_FALSE(panel.modified);
        panel.findChild<QSlider*>("max_level_slider")->setValue(200);
        panel.findChild<QSlider*>("fade_time_slider")->setValue(5);
        EXPECT_TRUE(panel.modified);
        ASSERT_TRUE(panel.store_to_settings(0)) << wstring_to_utf8(panel.validate());
        EXPECT_EQ(e.get_parameter(7), 200);
        EXPECT_EQ(e.get_parameter(8), 0x57) << "fade time in the high nibble";
        // Greyed with the page.
        panel.disable_controls();
        EXPECT_FALSE(panel.findChild<QSlider*>("power_on_slider")->isEnabled());
    }
}

// The RGBW scene-set dialog gets the device last loaded as the document
// holds it; once the device is in no network it gets none.
TEST(DimmerColourTabs, TheSceneSetDialogGetsTheDeviceFoundByItsKey)
{
    tab_bench w;
    DALI2DimmersRGBWPanel rgbw(&w.page, &w.page);
    rgbw.load_from_device(w.t.device);
    std::vector<std::shared_ptr<CDALIDevice>> given;
    rgbw.choose_scene_set = [&](QWidget*, const std::shared_ptr<CDALIDevice>& device) {
        given.push_back(device);
        return std::optional<std::array<scene_preset_entry, 16>>();
    };
    rgbw.defaults_button()->click();
    w.t.bench->list.networks.clear();
    rgbw.defaults_button()->click();
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0], w.t.device);
    EXPECT_EQ(given[1], nullptr) << "the device left the document";
}

// MIN LEVEL, MAX LEVEL and the two fade rows are open only while the driver
// reported their cell (6, 7, 8); a row whose cell is absent is disabled.
TEST(DimmerColourTabs, LevelAndFadeRowsOfUnreadCellsAreDisabled)
{
    const struct { unsigned absent; std::vector<const char*> closed; } cases[] = {
        {6, {"min_level"}}, {7, {"max_level"}}, {8, {"fade_time", "fade_rate"}}, {0, {}},
    };
    for (const bool white : {false, true})
        for (const auto& c : cases) {
            tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
            DALI2DimmerDeviceSettings& e = b.edit();
            for (unsigned cell : {6u, 7u, 8u}) e.set_parameter(cell, cell == 8 ? 0x37 : 100);
            if (c.absent) e.parameters.cells[c.absent].reset();
            DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
            panel.load_from_settings(0);
            for (const char* name : {"min_level", "max_level", "fade_time", "fade_rate"}) {
                const bool closed = std::find_if(c.closed.begin(), c.closed.end(), [&](const char* n) {
                                        return std::string(n) == name;
                                    }) != c.closed.end();
                ASSERT_NE(panel.control(name), nullptr) << name;
                EXPECT_EQ(panel.control(name)->isEnabled(), !closed) << white << " cell " << c.absent << " " << name;
            }
        }
}

// Settings of another class hold none of the panel's values: every
// parameter row is disabled and shows nothing, though the settings' cells
// 6..10 and 30 hold numbers; a store writes nothing into them.
TEST(DimmerColourTabs, SettingsOfAnotherClassDisableTheRows)
{
    for (const bool white : {false, true}) {
        tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
        for (auto* slot : {&b.t.device->settings_backup, &b.t.device->settings}) {
            auto other = std::make_shared<DALI2_Jalousie_DeviceSettings>();
            for (unsigned cell : {6u, 7u, 8u, 9u, 10u, 30u}) other->set_parameter(cell, 100);
            *slot = other;
        }
        DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
        panel.load_from_settings(0);
        for (const char* name : {"min_level", "max_level", "fade_time", "fade_rate", "power_on", "system_failure",
                                 "scene_0"}) {
            SCOPED_TRACE(testing::Message() << white << " " << name);
            ASSERT_NE(panel.control(name), nullptr);
            EXPECT_FALSE(panel.control(name)->isEnabled());
            EXPECT_EQ(panel.control_value(name), std::nullopt) << "nothing of the other class's cells";
        }
        EXPECT_FALSE(panel.scene_check(0)->isEnabled());
        const auto& other = dynamic_cast<DALI2_Jalousie_DeviceSettings&>(*b.t.device->settings_backup);
        EXPECT_TRUE(panel.store_to_settings(0));
        EXPECT_EQ(other.get_parameter(6), 100);
    }
}

// Disabled with the page, the whole panel is greyed: the " DALI Parameter "
// box (and the colour tabs' scenes' box) with their titles, captions and
// units. Enabled again, the captions of the rows read come back; a row not
// read stays out of use.
TEST(DimmerColourTabs, DisablingGreysTheBoxesCaptionsAndUnits)
{
    enum class kind { rgb, rgbw, general, tunable_white };
    for (const kind k : {kind::rgb, kind::rgbw, kind::general, kind::tunable_white}) {
        SCOPED_TRACE(static_cast<int>(k));
        tab_bench b(k == kind::rgb ? 7401 : 7402, k == kind::rgb ? "RGB" : "RGBW");
        std::unique_ptr<QWidget> made;
        if (k == kind::general)
            made = std::make_unique<DALI2DimmersGeneralPanel>(&b.page, &b.page);
        else if (k == kind::tunable_white)
            made = std::make_unique<DALI2DimmersCWWWPanel>(&b.page, &b.page);
        else
            made = std::make_unique<DALI2DimmersRGBPanel>(&b.page, &b.page, k == kind::rgbw);
        auto& panel = dynamic_cast<binding_panel&>(*made);
        const bool colour = k == kind::rgb || k == kind::rgbw;
        b.edit().set_parameter(7, 200);
        b.edit().parameters.cells[6].reset();
        panel.load_from_settings(0);
        const auto enabled = [&](const char* name) {
            auto* w = panel.findChild<QWidget*>(name);
            return w && w->isEnabled();
        };
        if (!colour) {
            panel.disable_controls();
            for (const char* name : {"dali_parameter_box", "max_level_label", "max_level_unit", "fade_time_unit"})
                EXPECT_FALSE(enabled(name)) << name;
            panel.enable_controls();
            for (const char* name : {"dali_parameter_box", "max_level_label", "max_level"})
                EXPECT_TRUE(enabled(name)) << name;
            // The tunable-white tab opens every row, MIN not read included.
            EXPECT_EQ(enabled("min_level"), k == kind::tunable_white);
            continue;
        }
        panel.disable_controls();
        for (const char* name : {"scenes_box", "dali_parameter_box", "max_level_label", "max_level_unit",
                                 "fade_time_unit", "scene_0_unit"})
            EXPECT_FALSE(enabled(name)) << name;
        panel.enable_controls();
        for (const char* name : {"scenes_box", "dali_parameter_box", "max_level_label", "max_level"})
            EXPECT_TRUE(enabled(name)) << name;
        EXPECT_FALSE(enabled("min_level_label")) << "MIN was not read";
        EXPECT_FALSE(enabled("min_level"));
    }
}

// A fade chosen on a driver whose fade byte (cell 8) was never read is
// stored with the other fade at its lowest setting (fade time 0, rate 1),
// not refused; MIN LEVEL may not go below the physical minimum (cell 5).
TEST(DimmerColourTabs, FadeOfAnUnreadFadeByteAndTheMinimumFloor)
{
    for (const bool white : {false, true}) {
        tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
        DALI2DimmerDeviceSettings& e = b.edit();
        e.parameters.cells[8].reset();
        e.set_parameter(5, 85);
        e.set_parameter(6, 100);
        e.set_parameter(7, 254);
        DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
        panel.load_from_settings(0);
        const auto choose = [&](const char* name, int value) {
            auto* combo = panel.findChild<QComboBox*>(name);
            ASSERT_TRUE(combo) << name;
            const int at = combo->findData(value);
            ASSERT_GE(at, 0) << name << " " << value;
            combo->setCurrentIndex(at);
            emit combo->activated(at);
        };
        choose("fade_time", 3);
        ASSERT_TRUE(panel.store_to_settings(0)) << white;
        EXPECT_EQ(e.get_parameter(8), 0x31) << "fade time 3 in the high nibble, rate 1 in the low";
        choose("fade_rate", 7);
        ASSERT_TRUE(panel.store_to_settings(0));
        EXPECT_EQ(e.get_parameter(8), 0x37);

        choose("min_level", 84);
        EXPECT_FALSE(panel.validate().empty()) << "below the physical minimum 85";
        EXPECT_FALSE(panel.store_to_settings(0));
        EXPECT_EQ(e.get_parameter(6), 100);
        choose("min_level", 85);
        EXPECT_TRUE(panel.validate().empty());
        ASSERT_TRUE(panel.store_to_settings(0));
        EXPECT_EQ(e.get_parameter(6), 85);
    }
}

// MIN's lowest position is the physical minimum (cell 5, 1 when unread): a
// MIN held below it shows raised to it and is stored so, since IEC 62386-102
// gear never keeps a MIN LEVEL below its PHYSICAL MINIMUM LEVEL.
TEST(DimmerColourTabs, AMinHeldBelowThePhysicalMinimumIsRaisedToIt)
{
    const struct {
        std::optional<int> physical;
        int min, shown;
    } cases[] = {{85, 60, 85}, {85, 100, 100}, {std::nullopt, 0, 1}};
    for (const bool white : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(white ? "RGBW " : "RGB ") + std::to_string(c.min));
            tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
            DALI2DimmerDeviceSettings& e = b.edit();
            if (c.physical) e.set_parameter(5, static_cast<uint8_t>(*c.physical));
            else e.parameters.cells[5].reset();
            e.set_parameter(6, static_cast<uint8_t>(c.min));
            e.set_parameter(7, 254);
            DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
            panel.load_from_settings(0);
            EXPECT_EQ(panel.control_value("min_level"), c.shown);
            EXPECT_EQ(panel.findChild<QSlider*>("min_level_slider")->minimum(), c.physical.value_or(1));
            EXPECT_TRUE(panel.validate().empty()) << QString::fromStdWString(panel.validate()).toStdString();
            ASSERT_TRUE(panel.store_to_settings(0));
            EXPECT_EQ(e.get_parameter(6), c.shown);
        }
}

TEST(DimmerColourTabs, TheCurvePanelOfADeviceTypePageEditsItsCopyThroughTheEditor)
{
    tab_bench b(7403, "2CH");
    install_vor2ezir_table_editor();
    vor2ezir_table defaults;
    make_default_vor2ezir_curve(defaults);
    for (DALI2DimmerDeviceSettings* s : {&b.edit(), static_cast<DALI2DimmerDeviceSettings*>(b.t.device->settings.get())})
        ASSERT_TRUE(vor2ezir_table_to_bank(defaults, *s->bank5));
    Vor2Ezir_Panel panel(&b.page, &b.page);
    panel.load_from_settings(0);
    ASSERT_EQ(panel.points().size(), 16u);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* editor = dynamic_cast<DALI2Vor2EzirTableEditDialog*>(QApplication::activeModalWidget());
        if (!editor) return;
        shown = true;
        EXPECT_TRUE(editor->save_button()->isHidden()) << "the page's Write sends the curve";
        editor->warm_edit()->setText("40");
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        editor->close_dialog();
    });
    panel.edit_button()->click();
    EXPECT_TRUE(shown);
    EXPECT_NEAR(panel.points()[0].first, 0.4, 1e-4);
    EXPECT_TRUE(panel.modified) << "the page asks before the edit is lost";
    EXPECT_TRUE(b.t.sent().empty());
}

// The scene check boxes, the swatches and the four-channel tab's one text
// for red, green and blue, on both colour tabs: a scene is in use by a level
// other than MASK or by a colour; clearing its box writes level and colour
// MASK; a scene never read stays closed; the swatch shows a colour only
// while red, green and blue are all set, white in the top byte.
TEST(DimmerColourTabs, SceneCheckBoxesSwatchesAndTheColourText)
{
    using dt8 = DALIDT8_DeviceSettings;
    for (const bool white : {false, true}) {
        SCOPED_TRACE(white ? "RGBW" : "RGB");
        tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
        DALI2DimmerDeviceSettings& e = b.edit();
        for (unsigned n = 0; n < 16; ++n) e.parameters.cells[30 + n].reset();
        dt8* c = e.get_or_create_dt8();
        e.set_parameter(30 + 2, 100);
        e.set_parameter(30 + 3, 255);
        dt8::colour_value v{};
        v.fill(255);
        v[0] = 10, v[1] = 20, v[2] = 30, v[3] = 40;
        c->set_scene_colour_value(3, v);
        c->set_scene_colour_type(3, 0x80);
        e.set_parameter(30 + 4, 255);
        DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
        panel.load_from_settings(0);

        const struct {
            unsigned scene;
            bool checked, box_open, row_open;
        } loaded[] = {
            {2, true, true, true},    // level 100
            {3, true, true, true},    // level MASK, a colour
            {4, false, true, false},  // level MASK, no colour
            {5, false, false, false}, // nothing read
        };
        for (const auto& l : loaded) {
            SCOPED_TRACE(l.scene);
            EXPECT_EQ(panel.scene_check(l.scene)->text(), QString::number(l.scene));
            EXPECT_EQ(panel.scene_check(l.scene)->isChecked(), l.checked);
            EXPECT_EQ(panel.scene_check(l.scene)->isEnabled(), l.box_open);
            const std::string s = "scene_" + std::to_string(l.scene);
            EXPECT_EQ(panel.control(s)->isEnabled(), l.row_open);
            EXPECT_EQ(panel.control(s + (white ? "_rgb" : "_red"))->isEnabled(), l.row_open);
        }
        if (white) {
            EXPECT_EQ(b.text(panel, "scene_3_rgb"), "10,20,30");
            EXPECT_EQ(b.text(panel, "scene_3_white"), "40");
        } else {
            EXPECT_EQ(b.text(panel, "scene_3_red"), "10");
            EXPECT_EQ(b.text(panel, "scene_3_blue"), "30");
        }
        EXPECT_TRUE(panel.scene_swatch(3)->fill_colour_known);
        EXPECT_EQ(panel.scene_swatch(3)->fill_colour, white ? 0x281E140Au : 0xFF1E140Au)
            << "red in the low byte, white (255 none) in the top one";
        EXPECT_FALSE(panel.scene_swatch(2)->fill_colour_known) << "no colour";
        ASSERT_TRUE(panel.findChild<CPictureCtrl*>("power_on_swatch"));
        ASSERT_TRUE(panel.findChild<CPictureCtrl*>("system_failure_swatch"));

        // A page's disable and enable keep the closed rows closed.
        panel.disable_controls();
        EXPECT_FALSE(panel.scene_check(2)->isEnabled());
        panel.enable_controls();
        EXPECT_TRUE(panel.control("scene_2")->isEnabled());
        EXPECT_FALSE(panel.control("scene_4")->isEnabled());
        EXPECT_FALSE(panel.scene_check(5)->isEnabled());

        // Scene 2 out of use: MASK shown and stored, level and every channel.
        panel.scene_check(2)->click();
        EXPECT_TRUE(panel.modified);
        EXPECT_FALSE(panel.control("scene_2")->isEnabled());
        EXPECT_EQ(panel.control_value("scene_2"), 255);
        for (const char* edit : white ? std::vector<const char*>{"scene_2_rgb", "scene_2_white"}
                                      : std::vector<const char*>{"scene_2_red", "scene_2_green", "scene_2_blue"})
            EXPECT_EQ(b.text(panel, edit), "MASK") << edit;
        // Scene 4 taken into use with a colour typed in.
        panel.scene_check(4)->click();
        EXPECT_TRUE(panel.control("scene_4")->isEnabled());
        const auto type = [&](const char* name, const char* text) {
            auto* edit = panel.findChild<QLineEdit*>(name);
            ASSERT_TRUE(edit) << name;
            edit->setText(text);
            emit edit->textEdited(edit->text());
        };
        if (white) {
            type("scene_4_rgb", "1,2,3");
            type("scene_4_white", "4");
        } else {
            type("scene_4_red", "1");
            type("scene_4_green", "2");
            type("scene_4_blue", "3");
        }
        EXPECT_TRUE(panel.scene_swatch(4)->fill_colour_known);
        EXPECT_EQ(panel.scene_swatch(4)->fill_colour & 0xFFFFFFu, 0x030201u);
        ASSERT_TRUE(panel.store_to_settings(0)) << wstring_to_utf8(panel.validate());
        const auto byte = [&](unsigned scene, unsigned k) {
            return c->parameters.get_or(dt8::scene_colour_values + dt8::colour_value_bytes * scene + k, 0);
        };
        EXPECT_EQ(e.get_parameter(30 + 2), 255);
        EXPECT_EQ(c->parameters.get_or(dt8::scene_colour_types + 2, 0), 0x80);
        for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(byte(2, k), 255) << "scene 2 channel " << k;
        for (unsigned k = 0; k < (white ? 4u : 3u); ++k) EXPECT_EQ(byte(4, k), k + 1) << "scene 4 channel " << k;
        EXPECT_FALSE(e.has_parameters(30 + 5, 1)) << "the closed scene is not written";
    }
}

// The one text of red, green and blue (four channels): numbers, "#rrggbb",
// a channel left out or a text that does not read.
TEST(DimmerColourTabs, TheRgbTextOfAFourChannelDriver)
{
    const struct {
        const char* text;
        int red, green, blue;
        bool swatch;
    } cases[] = {
        {"10,20,30", 10, 20, 30, true},  {"#0A141E", 10, 20, 30, true}, {"7 8 9", 7, 8, 9, true},
        {"7,8", 7, 8, 255, false},       {"MASK", 255, 255, 255, false}, {"abc", 255, 255, 255, false},
    };
    tab_bench b;
    DALI2DimmerDeviceSettings& e = b.edit();
    e.set_parameter(30 + 1, 50);
    DALI2DimmersRGBWPanel panel(&b.page, &b.page);
    panel.load_from_settings(0);
    ASSERT_TRUE(panel.scene_check(1)->isChecked());
    auto* edit = panel.findChild<QLineEdit*>("scene_1_rgb");
    ASSERT_TRUE(edit);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        edit->setText(k.text);
        emit edit->textEdited(edit->text());
        EXPECT_EQ(panel.scene_swatch(1)->fill_colour_known, k.swatch);
        ASSERT_TRUE(panel.store_to_settings(0)) << wstring_to_utf8(panel.validate());
        const DALIDT8_DeviceSettings* c = e.get_dt8_settings();
        ASSERT_TRUE(c);
        using dt8 = DALIDT8_DeviceSettings;
        const unsigned at = dt8::scene_colour_values + dt8::colour_value_bytes * 1;
        EXPECT_EQ(c->parameters.get_or(at, 0), k.red);
        EXPECT_EQ(c->parameters.get_or(at + 1, 0), k.green);
        EXPECT_EQ(c->parameters.get_or(at + 2, 0), k.blue);
    }
}

// A channel entry of the colour tabs as stored: a scene's channel (and the
// four-channel driver's power-on and system-failure white) takes a typed
// 255 as the highest level 254; "MASK", an emptied edit and a text that is
// no number store 255 without a message; the three-channel driver's
// power-on and system-failure channels keep a typed 255 as MASK.
TEST(DimmerColourTabs, AChannelEntryTakes255As254AndNoNumberAsMask)
{
    using dt8 = DALIDT8_DeviceSettings;
    const struct {
        bool white;
        const char* edit;
        unsigned value_cell, channel;
        const char* text;
        int stored;
    } cases[] = {
        {false, "scene_1_red", dt8::scene_colour_values + 12, 0, "255", 254},
        {false, "scene_1_green", dt8::scene_colour_values + 12, 1, "7", 7},
        {false, "scene_1_blue", dt8::scene_colour_values + 12, 2, "abc", 255},
        {false, "scene_1_red", dt8::scene_colour_values + 12, 0, "", 255},
        {false, "scene_1_red", dt8::scene_colour_values + 12, 0, "MASK", 255},
        {false, "power_on_red", dt8::power_on_colour_value, 0, "255", 255},
        {false, "system_failure_blue", dt8::system_failure_colour_value, 2, "255", 255},
        {false, "power_on_green", dt8::power_on_colour_value, 1, "abc", 255},
        // The three-channel driver's power-on and system-failure channels
        // read a byte: a number above 255 is MASK.
        {false, "power_on_red", dt8::power_on_colour_value, 0, "300", 255},
        {false, "system_failure_green", dt8::system_failure_colour_value, 1, "256", 255},
        {true, "scene_1_white", dt8::scene_colour_values + 12, 3, "255", 254},
        {true, "scene_1_white", dt8::scene_colour_values + 12, 3, "x", 255},
        {true, "scene_1_white", dt8::scene_colour_values + 12, 3, "254", 254},
        {true, "power_on_white", dt8::power_on_colour_value, 3, "255", 254},
        {true, "system_failure_white", dt8::system_failure_colour_value, 3, "255", 254},
        {true, "power_on_white", dt8::power_on_colour_value, 3, "MASK", 255},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.edit) + " \"" + k.text + "\"");
        tab_bench b(k.white ? 7402 : 7401, k.white ? "RGBW" : "RGB");
        DALI2DimmerDeviceSettings& e = b.edit();
        e.set_parameter(30 + 1, 50);
        e.set_parameter(9, 200);
        e.set_parameter(10, 100);
        DALI2DimmersRGBPanel panel(&b.page, &b.page, k.white);
        panel.load_from_settings(0);
        auto* edit = panel.findChild<QLineEdit*>(k.edit);
        ASSERT_TRUE(edit);
        ASSERT_TRUE(edit->isEnabled());
        edit->setText(k.text);
        emit edit->textEdited(edit->text());
        EXPECT_EQ(panel.validate(), L"");
        ASSERT_TRUE(panel.store_to_settings(0)) << wstring_to_utf8(panel.validate());
        const dt8* c = e.get_dt8_settings();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->parameters.get_or(k.value_cell + k.channel, 0), k.stored);
    }
}

// A colour stored over an RGBWAF colour the driver held: amber and free
// colour become 255, and so does white on the three-channel tab; the
// four-channel tab's white is its edit's.
TEST(DimmerColourTabs, AStoredColourMasksAmberAndFreeColour)
{
    using dt8 = DALIDT8_DeviceSettings;
    for (const bool white : {false, true}) {
        SCOPED_TRACE(white ? "RGBW" : "RGB");
        const struct {
            const char* edit;
            const char* text;
            unsigned value_cell;
        } rows[] = {
            {white ? "scene_2_rgb" : "scene_2_red", white ? "1,2,3" : "1", dt8::scene_colour_values + 12 * 2},
            {white ? "power_on_white" : "power_on_green", "9", dt8::power_on_colour_value},
            {white ? "system_failure_rgb" : "system_failure_blue", white ? "4,5,6" : "6",
             dt8::system_failure_colour_value},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.edit);
            tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
            DALI2DimmerDeviceSettings& e = b.edit();
            e.set_parameter(30 + 2, 50);
            dt8* c = e.get_or_create_dt8();
            const dt8::colour_value held{10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0};
            c->set_scene_colour_value(2, held);
            c->set_scene_colour_type(2, 0x80);
            c->set_power_on_colour_value(held);
            c->set_power_on_colour_type(0x80);
            c->set_system_failure_colour_value(held);
            c->set_system_failure_colour_type(0x80);
            DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
            panel.load_from_settings(0);
            auto* edit = panel.findChild<QLineEdit*>(r.edit);
            ASSERT_TRUE(edit);
            edit->setText(r.text);
            emit edit->textEdited(edit->text());
            ASSERT_TRUE(panel.store_to_settings(0)) << wstring_to_utf8(panel.validate());
            const auto byte = [&](unsigned k) { return e.get_dt8_settings()->parameters.get_or(r.value_cell + k, 0); };
            EXPECT_EQ(byte(3), white ? (std::string(r.edit) == "power_on_white" ? 9 : 40) : 255) << "white";
            EXPECT_EQ(byte(4), 255) << "amber";
            EXPECT_EQ(byte(5), 255) << "free colour";
        }
    }
}

// The power-on and system-failure colours: not an RGBWAF colour but the
// level read, the colour edits show MASK and are open with the level; with
// neither the level nor an RGBWAF colour, the level and colour rows are
// closed. A scene open by its colour alone (no level read) shows level 0.
TEST(DimmerColourTabs, PowerOnColourRowsFollowTheirLevelAndAColourOnlySceneShowsLevelZero)
{
    using dt8 = DALIDT8_DeviceSettings;
    for (const bool white : {false, true}) {
        SCOPED_TRACE(white ? "RGBW" : "RGB");
        tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
        DALI2DimmerDeviceSettings& e = b.edit();
        for (unsigned n = 0; n < 16; ++n) e.parameters.cells[30 + n].reset();
        e.set_parameter(9, 200);
        e.parameters.cells[10].reset();
        dt8* c = e.get_or_create_dt8();
        c->set_power_on_colour_type(0x20);
        c->parameters.invalidate_range(dt8::system_failure_colour_type, 1);
        dt8::colour_value v{};
        v.fill(255);
        v[0] = 10;
        c->set_scene_colour_value(6, v);
        c->set_scene_colour_type(6, 0x80);
        DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
        panel.load_from_settings(0);
        panel.enable_controls();
        const std::vector<std::string> power_on =
            white ? std::vector<std::string>{"power_on_rgb", "power_on_white"}
                  : std::vector<std::string>{"power_on_red", "power_on_green", "power_on_blue"};
        for (const std::string& name : power_on) {
            EXPECT_EQ(b.text(panel, name.c_str()), "MASK") << name;
            EXPECT_TRUE(panel.control(name)->isEnabled()) << name;
        }
        EXPECT_TRUE(panel.control("power_on")->isEnabled());
        for (const char* name : {"system_failure", white ? "system_failure_rgb" : "system_failure_red"}) {
            EXPECT_FALSE(panel.control(name)->isEnabled()) << name;
            EXPECT_EQ(panel.findChild<QLabel*>(QString::fromLatin1(name) + "_label")->isEnabled(), false) << name;
        }
        EXPECT_FALSE(panel.modified);
        // Scene 6: no level read, an RGBWAF colour: level 0 shown, nothing
        // written for the level.
        auto* level = qobject_cast<QLineEdit*>(panel.control("scene_6"));
        ASSERT_TRUE(level);
        EXPECT_TRUE(level->isEnabled());
        EXPECT_EQ(level->text().toStdWString(), percent(0));
        ASSERT_TRUE(panel.store_to_settings(0));
        EXPECT_FALSE(e.has_parameters(30 + 6, 1));
        EXPECT_EQ(c->get_power_on_colour_type(), 0x20) << "the MASK shown is not written";
    }
}

// A scene whose colour is no RGBWAF colour (here colour temperature) shows
// MASK in its colour edits; nothing the user left alone is written over the
// colour the driver holds.
TEST(DimmerColourTabs, ASceneWithAnotherColourTypeShowsMask)
{
    using dt8 = DALIDT8_DeviceSettings;
    for (const bool white : {false, true}) {
        SCOPED_TRACE(white ? "RGBW" : "RGB");
        tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
        DALI2DimmerDeviceSettings& e = b.edit();
        e.set_parameter(30 + 5, 100);
        dt8* c = e.get_or_create_dt8();
        dt8::colour_value v{};
        v.fill(0);
        c->set_scene_colour_value(5, v);
        c->set_scene_colour_type(5, 0x20);
        DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
        panel.load_from_settings(0);
        panel.enable_controls();
        const std::vector<std::string> edits = white ? std::vector<std::string>{"scene_5_rgb", "scene_5_white"}
                                                     : std::vector<std::string>{"scene_5_red", "scene_5_green",
                                                                                "scene_5_blue"};
        for (const std::string& name : edits) EXPECT_EQ(b.text(panel, name.c_str()), "MASK") << name;
        EXPECT_FALSE(panel.modified);
        ASSERT_TRUE(panel.store_to_settings(0)) << wstring_to_utf8(panel.validate());
        EXPECT_EQ(c->get_scene_colour_type(5), 0x20) << "the MASK shown is not written";
    }
}

// The colour tabs keep MIN, MAX, the power-on and system-failure levels and
// the fades in a box " DALI Parameter " of their own, each with its unit.
TEST(DimmerColourTabs, TheLevelRowsSitInTheDaliParameterBox)
{
    for (const bool white : {false, true}) {
        SCOPED_TRACE(white ? "RGBW" : "RGB");
        tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
        DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
        panel.load_from_settings(0);
        QGroupBox* box = nullptr;
        for (QGroupBox* g : panel.findChildren<QGroupBox*>())
            if (g->title() == " DALI Parameter ") box = g;
        ASSERT_TRUE(box);
        for (const char* row : {"min_level", "max_level", "power_on", "system_failure", "fade_time", "fade_rate"}) {
            EXPECT_TRUE(box->isAncestorOf(panel.control(row))) << row;
            EXPECT_TRUE(box->isAncestorOf(panel.findChild<QLabel*>(QString::fromLatin1(row) + "_label"))) << row;
            EXPECT_TRUE(box->isAncestorOf(panel.findChild<QLabel*>(QString::fromLatin1(row) + "_unit"))) << row;
        }
        EXPECT_FALSE(box->isAncestorOf(panel.control("scene_0")));
    }
}

// The colour tabs' controls carry their dialog item ids: scene n's check
// box 1018 + 3n and level 1019 + 3n, its swatch 2104 + n; the three-channel
// tab's colour edits 1408 + n, 1424 + n, 1440 + n; the four-channel tab's
// RGB edit 2170 + n and white 2186 + n (1475 + n - 11 from scene 11); the
// level and fade values 1212, 1069, 1075, 1079, 1080, 1083 with the fade
// captions 1084 and 1086; the power-on and system-failure colours.
TEST(DimmerColourTabs, ControlsCarryTheirDialogItemIds)
{
    struct item {
        bool white;
        const char* name;
        int id;
    };
    const item items[] = {
        {false, "scene_0_check", 1018}, {false, "scene_15_check", 1063}, {false, "scene_0", 1019},
        {false, "scene_15", 1064},      {false, "scene_0_swatch", 2104}, {false, "scene_15_swatch", 2119},
        {false, "scene_0_red", 1408},   {false, "scene_15_green", 1439}, {false, "scene_15_blue", 1455},
        {false, "min_level", 1212},     {false, "max_level", 1069},      {false, "power_on", 1075},
        {false, "system_failure", 1079}, {false, "fade_time", 1080},     {false, "fade_rate", 1083},
        {false, "fade_time_label", 1084}, {false, "fade_rate_label", 1086}, {false, "power_on_red", 1459},
        {false, "power_on_blue", 1461}, {false, "system_failure_red", 1462}, {false, "system_failure_blue", 1464},
        {false, "power_on_swatch", 2120}, {false, "system_failure_swatch", 2121},
        {false, "load_default_values", 1599}, {false, "reset_behaviour", 2861}, {false, "dali_parameter_box", 2056},
        {true, "scene_0_rgb", 2170},    {true, "scene_15_rgb", 2185},    {true, "scene_10_white", 2196},
        {true, "scene_11_white", 1475}, {true, "scene_15_white", 1479},  {true, "power_on_rgb", 2197},
        {true, "power_on_white", 2198}, {true, "system_failure_rgb", 2202}, {true, "system_failure_white", 2199},
        {true, "scene_3_check", 1027},  {true, "fade_rate", 1083},
        {false, "scenes_box", 1017},    {true, "scenes_box", 1017},
        {false, "min_level_label", 1074}, {true, "max_level_label", 1071}, {true, "power_on_label", 1077},
        {false, "system_failure_label", 1081}, {true, "min_level_unit", 1492}, {false, "max_level_unit", 1493},
        {true, "power_on_unit", 1494},  {false, "system_failure_unit", 1495}, {true, "fade_time_unit", 1490},
        {false, "fade_rate_unit", 1491},
        {false, "unused_disable_broadcast", 1801}, {true, "unused_disable_broadcast", 1801},
    };
    for (const bool white : {false, true}) {
        tab_bench b(white ? 7402 : 7401, white ? "RGBW" : "RGB");
        DALI2DimmersRGBPanel panel(&b.page, &b.page, white);
        for (const item& i : items) {
            if (i.white != white) continue;
            SCOPED_TRACE(i.name);
            auto* w = panel.findChild<QWidget*>(QString::fromLatin1(i.name));
            ASSERT_TRUE(w);
            EXPECT_EQ(w->property("dlg_item_id").toInt(), i.id);
        }
        // The scenes' box carries the scenes' caption; 1801 is never shown.
        EXPECT_EQ(panel.findChild<QGroupBox*>("scenes_box")->title(),
                  white ? "     Szenen- Lichtpegel [0..100%], MASK, Farbe RGBW"
                        : "     Szenen- Lichtpegel [0..100%], MASK, Farbe RGB");
        auto* unused = panel.findChild<QCheckBox*>("unused_disable_broadcast");
        EXPECT_EQ(unused->text(), "Disable Broadcast  for Arc and Config Commands");
        EXPECT_TRUE(unused->isHidden());
    }
}

// Each panel carries its template; the colour panels turn on the wizard
// page's themed background.
TEST(DimmerColourTabs, PanelsCarryTheirTemplates)
{
    tab_bench b;
    DALI2DimmersGeneralPanel general(&b.page, &b.page);
    DALI2DimmersCWWWPanel tunable(&b.page, &b.page);
    DALI2DimmersRGBPanel rgb(&b.page, &b.page, false);
    DALI2DimmersRGBWPanel rgbw(&b.page, &b.page);
    DALI2DimmersDT7Panel dt7(&b.page, &b.page);
    const struct {
        QWidget* panel;
        int id;
    } cases[] = {{&general, 363}, {&tunable, 375}, {&rgb, 366}, {&rgbw, 373}, {&dt7, 365}};
    for (const auto& c : cases) EXPECT_EQ(get_dialog_template_id(c.panel), c.id) << c.id;
    // The themed wizard-page background (flags 10).
    for (QWidget* panel : {static_cast<QWidget*>(&rgb), static_cast<QWidget*>(&rgbw), static_cast<QWidget*>(&dt7)})
        EXPECT_EQ(get_theme_dialog_texture(panel), 10u) << get_dialog_template_id(panel);
}

TEST(DimmerGeneralTab, LoadFromADeviceAndStoreIntoGivenSettings)
{
    tab_bench b;
    auto* held = dynamic_cast<DALI2DimmerDeviceSettings*>(b.t.device->settings.get());
    ASSERT_NE(held, nullptr);
    for (unsigned n = 0; n < 16; ++n) held->set_parameter(30 + n, 255);
    held->set_parameter(33, 100);
    DALI2DimmersGeneralPanel panel(&b.page, &b.page);
    panel.load_from_device(*b.t.device);
    auto* check = panel.findChild<QCheckBox*>("scene_3_check");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked()) << "a level other than 255 is a scene in use";
    EXPECT_EQ(b.text(panel, "scene_3").toStdWString(), percent(100));
    EXPECT_FALSE(panel.findChild<QCheckBox*>("scene_4_check")->isChecked());

    // Unchecking scene 3 stores 255 into cell 33 of the settings given.
    check->click();
    DALI2DimmerDeviceSettings target;
    EXPECT_TRUE(panel.store_to_settings(target, *b.t.device));
    ASSERT_TRUE(target.has_parameters(33, 1));
    EXPECT_EQ(target.get_parameter(33), 255);
}

// The general and tunable-white tabs set MIN, MAX, power-on and
// system-failure levels and both fades with sliders 2070..2075 beside their
// values; MIN's slider starts at the physical minimum; the tunable-white
// tab's physical minimum has slider 2080.
TEST(DimmerGeneralAndTunableWhiteTabs, SixSlidersSetTheLevelsAndFades)
{
    const struct {
        const char* name;
        int id, lowest, highest, position;
    } sliders[] = {
        {"min_level", 2070, 85, 254, 100}, {"max_level", 2071, 0, 254, 254}, {"power_on", 2072, 0, 255, 200},
        {"system_failure", 2073, 0, 255, 100}, {"fade_time", 2074, 0, 15, 2}, {"fade_rate", 2075, 1, 15, 7},
    };
    for (const bool tunable : {false, true}) {
        SCOPED_TRACE(tunable ? "tunable white" : "general");
        tab_bench b(7404, "");
        DALI2DimmerDeviceSettings& e = b.edit();
        e.set_parameter(5, 85);
        e.set_parameter(6, 100);
        e.set_parameter(7, 254);
        e.set_parameter(8, 0x27);
        e.set_parameter(9, 200);
        e.set_parameter(10, 100);
        std::unique_ptr<binding_panel> panel;
        if (tunable) panel = std::make_unique<DALI2DimmersCWWWPanel>(&b.page, &b.page);
        else panel = std::make_unique<DALI2DimmersGeneralPanel>(&b.page, &b.page);
        panel->load_from_settings(0);
        panel->enable_controls();
        for (const auto& k : sliders) {
            SCOPED_TRACE(k.name);
            auto* slider = qobject_cast<QSlider*>(find_dlg_item(panel.get(), k.id));
            ASSERT_TRUE(slider);
            EXPECT_EQ(slider->minimum(), k.lowest);
            EXPECT_EQ(slider->maximum(), k.highest);
            EXPECT_EQ(slider->value(), k.position);
            EXPECT_TRUE(slider->isEnabled());
        }
        if (tunable) {
            auto* physical = qobject_cast<QSlider*>(find_dlg_item(panel.get(), 2080));
            ASSERT_TRUE(physical);
            EXPECT_EQ(physical->minimum(), 1);
            EXPECT_EQ(physical->maximum(), 254);
        }
        EXPECT_FALSE(panel->modified);
        qobject_cast<QSlider*>(find_dlg_item(panel.get(), 2071))->setValue(200);
        qobject_cast<QSlider*>(find_dlg_item(panel.get(), 2074))->setValue(5);
        EXPECT_TRUE(panel->modified);
        ASSERT_TRUE(panel->store_to_settings(0)) << wstring_to_utf8(panel->validate());
        EXPECT_EQ(e.get_parameter(7), 200);
        EXPECT_EQ(e.get_parameter(8), 0x57) << "fade time in the high nibble";
        panel->disable_controls();
        EXPECT_FALSE(find_dlg_item(panel.get(), 2072)->isEnabled());
    }
}

// On the tunable-white tab a scene's "%" and "K" and the power-on and
// system-failure "K" are in use exactly while their check box is ticked.
TEST(DimmerTunableWhiteTab, UnitsFollowTheirCheckBoxes)
{
    tab_bench b(7404, "");
    DALI2DimmerDeviceSettings& e = b.edit();
    for (unsigned n = 0; n < 16; ++n) e.set_parameter(30 + n, 255);
    e.set_parameter(32, 100);
    e.set_parameter(9, 200);
    e.set_parameter(10, 100);
    DALI2DimmersCWWWPanel panel(&b.page, &b.page);
    panel.load_from_settings(0);
    panel.enable_controls();
    const struct {
        int check, unit;
        bool ticked;
    } rows[] = {{1024, 1026, true},  {1024, 1242, true},    // scene 2: "%", "K"
                {1027, 1029, false}, {1027, 1243, false},   // scene 3
                {1579, 1263, false}, {1586, 1264, false}};  // power-on and system-failure "K"
    for (const auto& r : rows) {
        SCOPED_TRACE(r.unit);
        auto* check = qobject_cast<QCheckBox*>(find_dlg_item(&panel, r.check));
        QWidget* unit = find_dlg_item(&panel, r.unit);
        ASSERT_TRUE(check && unit);
        EXPECT_EQ(check->isChecked(), r.ticked);
        EXPECT_EQ(unit->isEnabled(), r.ticked);
    }
    for (int id : {1027, 1579, 1586}) qobject_cast<QCheckBox*>(find_dlg_item(&panel, id))->click();
    for (int id : {1029, 1243, 1263, 1264}) EXPECT_TRUE(find_dlg_item(&panel, id)->isEnabled()) << id;
    qobject_cast<QCheckBox*>(find_dlg_item(&panel, 1579))->click();
    EXPECT_FALSE(find_dlg_item(&panel, 1263)->isEnabled());
    EXPECT_EQ(b.text(panel, "power_on_tc"), "MASK");
}
