// The dimmer page's DT7 and colour tabs on a page: the thresholds as
// percentages or levels ("No dimensions"), the RGB default colours and the
// RGBW scene set going into the edit copy as the user's edits.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"
#include "configurator/pages/dali2_gear/dimmer/vor2ezir_dialog.h"
#include "configurator/pages/device_types/dim_to_warm_table_panels.h"
#include "configurator/pages/dali2_gear/led_driver/tests/dialog_twin_bench.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/settings/extension_settings.h"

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
    EXPECT_EQ(rgb.findChild<QComboBox*>("scene_3")->currentData().toInt(), 255);
    ASSERT_TRUE(rgb.store_to_settings(0));
    DALI2DimmerDeviceSettings& e = b.edit();
    ASSERT_NE(e.get_dt8_settings(), nullptr);
    using dt8 = DALIDT8_DeviceSettings;
    const auto channel = [&](unsigned scene, unsigned c) {
        return e.get_dt8_settings()->parameters.get_or(dt8::scene_colour_values + dt8::colour_value_size * scene + c, 0);
    };
    EXPECT_EQ(channel(0, 0), 211);
    EXPECT_EQ(channel(0, 2), 42);
    EXPECT_EQ(channel(10, 1), 254);
    EXPECT_EQ(e.get_parameter(30 + 7), 255) << "scene levels MASK";

    // RGBW: the chosen set with its white; Cancel changes nothing.
    tab_bench w;
    DALI2DimmersRGBPanel rgbw(&w.page, &w.page, true);
    rgbw.load_from_settings(0);
    EXPECT_EQ(rgbw.defaults_button()->text().toStdWString(), L"Load Tavrish Default Values\u2026");
    EXPECT_EQ(rgbw.findChild<QLabel*>("scenes_caption")->text(), "     Szenen- Lichtpegel [0..100%], MASK, Farbe RGBW");
    EXPECT_EQ(rgb.findChild<QLabel*>("scenes_caption")->text(), "     Szenen- Lichtpegel [0..100%], MASK, Farbe RGB");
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
    EXPECT_EQ(w.text(rgbw, "scene_5_red"), "5");
    EXPECT_EQ(w.text(rgbw, "scene_5_white"), "MASK");
    EXPECT_EQ(dimmer_default_rgb_scene(5), (std::array<uint8_t, 3>{0, 0, 254}));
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
