// The parameter and white-control panels of xy colour gear over the page's
// working copy: the value texts, the coordinate texts, which rows show and
// store, and the white channel's intensity from the slider or the text.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <string>

#include "configurator/pages/device_types/xy_device_settings.h"
#include "configurator/pages/device_types/xy_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"

namespace {

using xy_t = DALIXY_DeviceSettings;
using panel_t = DALIXY_DALIPropertiesPanel;

// Stands for gear whose read filled each block: validity bits 1 to 18 are set, so each panel row
// counts as known. The colour-feature bytes stay zero, which means no white channel; the white
// tests set bit 3 of the third byte themselves before they load.
xy_t reported()
{
    xy_t s;
    s.min_level = 85;
    s.max_level = 254;
    s.power_on_level = 200;
    // 20493 / 65536 is 0.3127, which a box shows as 0.313. The lost digit lets a test tell a
    // remembered word from a parsed text.
    s.power_on_x = 20493;
    s.power_on_y = 21561;
    s.system_failure_level = 255;
    s.system_failure_x = 0xFFFF;
    s.system_failure_y = 0xFFFF;
    s.fade_time = 0x13;  // only the low nibble counts
    s.fade_rate = 0;
    for (size_t bit = 1; bit <= 18; ++bit) s.validity.set(bit);
    return s;
}

TEST(XYPanels, ValueAndCoordinateTexts)
{
    page_test_app();
    struct text_case {
        QString text, expected;
    };
    // The level text changes its format at 2 percent: level 1 has three decimals (0.100), level
    // 254 has two (100.00). Code 0 of either fade has a wording of its own instead of a number.
    const text_case cases[] = {
        {panel_t::level_text(255), "MASK"},     {panel_t::level_text(0), "0.000"},
        {panel_t::level_text(1), "0.100"},      {panel_t::level_text(254), "100.00"},
        {panel_t::fade_time_text(0), "no fade"}, {panel_t::fade_time_text(4), "2.0"},
        {panel_t::fade_rate_text(0), "not app"}, {panel_t::fade_rate_text(1), "357.8"},
        {format_xy_coordinate(0xFFFF), "MASK"}, {format_xy_coordinate(20493), "0.313"},
    };
    for (const text_case& c : cases) EXPECT_EQ(c.text, c.expected);

    // Coordinates become words rounded to nearest and never reach MASK;
    // anything that is not a number 0..1 filling the whole text is MASK.
    struct parse_case {
        const char* text;
        uint16_t word;
    };
    // 0.3127 x 65536 is 20493.1 and 0.329 x 65536 is 21561.3, so both round down. 0.99999 would
    // round to 65535, the MASK word, and 1 would give 65536, too large for 16 bits; both are held
    // at 0xFFFE. A decimal comma or a blank at either end makes the text no number.
    const parse_case parses[] = {
        {"0.3127", 20493}, {"0.329", 21561}, {"0", 0},          {"1", 0xFFFE},   {"0.99999", 0xFFFE},
        {"", 0xFFFF},      {"abc", 0xFFFF},  {"1.5", 0xFFFF},   {"-0.1", 0xFFFF}, {"0,3", 0xFFFF},
        {"0.3x", 0xFFFF},  {"MASK", 0xFFFF}, {"nan", 0xFFFF},   {" 0.3", 0xFFFF}, {"0.3 ", 0xFFFF},
    };
    for (const parse_case& c : parses) EXPECT_EQ(parse_xy_coordinate(QString::fromUtf8(c.text)), c.word) << c.text;
}

// The controls carry the ids of dialogs 304 ("DALI Parameters") and 305
// ("White Control").
TEST(XYPanels, TheControlsCarryTheirDialogIds)
{
    page_test_app();
    DALIXY_DALIPropertiesPanel parameters;
    for (int id : {1074, 2070, 1212, 1492, 1071, 2071, 1069, 1493, 1077, 2072, 1075, 1494, 1081, 2073, 1079, 1495,
                   1084, 2074, 1080, 1490, 1086, 2075, 1083, 1491, 1078, 1813, 1815, 1814, 1816, 1860, 1082, 1812,
                   1817, 1811, 1818, 1861})
        EXPECT_NE(find_dlg_item(&parameters, id), nullptr) << id;
    // Finding an id does not show that it sits on the right control, as two rows could have
    // swapped theirs. These checks tie an id to the member that load and store work with.
    EXPECT_EQ(find_dlg_item(&parameters, 2072), parameters.sliders[DALIXY_DALIPropertiesPanel::power_on_row]);
    EXPECT_EQ(find_dlg_item(&parameters, 1818), parameters.y_edits[1]);
    for (int id : {2070, 2071, 2072, 2073, 2074, 2075})
        EXPECT_NE(dynamic_cast<CEnhancedSliderCtrl*>(find_dlg_item(&parameters, id)), nullptr) << id << " is an enhanced slider";
    DALIXY_WhitePropertiesPanel white;
    for (int id : {1881, 1882, 1883, 1565, 1880, 1567, 1569, 1570, 1571})
        EXPECT_NE(find_dlg_item(&white, id), nullptr) << id;
    EXPECT_EQ(find_dlg_item(&white, 1880), white.slider);
    EXPECT_EQ(find_dlg_item(&white, 1571), white.area[3]);
    EXPECT_EQ(get_dialog_template_id(&parameters), 304);
    EXPECT_EQ(get_dialog_template_id(&white), 305);
    EXPECT_EQ(get_theme_dialog_texture(&parameters), theme_texture::enable_tab);
}

TEST(XYPanels, TheParameterRowsShowTheReportedValuesAndAnEditTellsThePage)
{
    page_test_app();
    panel_t panel;
    int changes = 0;
    panel.changed = [&] { ++changes; };
    const xy_t s = reported();
    // Loading moves sliders and so raises valueChanged; the panel's loading flag is what keeps the
    // callback silent.
    panel.load_from_settings(s);
    EXPECT_EQ(changes, 0) << "loading is no edit";
    EXPECT_EQ(panel.sliders[panel_t::min_row]->value(), 85);
    // 0x13 masked with 0x0F leaves 3.
    EXPECT_EQ(panel.sliders[panel_t::fade_time_row]->value(), 3);
    EXPECT_EQ(panel.values[panel_t::system_failure_row]->text(), "MASK");
    EXPECT_EQ(panel.values[panel_t::fade_rate_row]->text(), "not app");
    EXPECT_EQ(panel.x_edits[0]->text(), "0.313");
    EXPECT_EQ(panel.y_edits[1]->text(), "MASK");
    EXPECT_EQ(panel.sliders[panel_t::max_row]->maximum(), 254) << "min and max cannot reach MASK";

    panel.sliders[panel_t::max_row]->setValue(200);
    EXPECT_EQ(changes, 1);
    // The coordinate boxes listen to textChanged, which setText raises too, so a text set by code
    // counts as an edit.
    panel.x_edits[1]->setText("0.3");
    EXPECT_EQ(changes, 2);
    xy_t copy = s;
    panel.store_to_settings(copy);
    EXPECT_EQ(copy.max_level, 200);
    // 0.3 x 65536 is 19660.8, rounded to 19661. The Y box beside it was not touched and still
    // gives MASK.
    EXPECT_EQ(copy.system_failure_x, 19661);
    EXPECT_EQ(copy.system_failure_y, 0xFFFF);
    // Parsing the shown 0.313 would give 20513 (0.313 x 65536 = 20512.8), so 20493 can only come
    // from the word the box kept at load.
    EXPECT_EQ(copy.power_on_x, 20493) << "an unchanged coordinate reads back as it was";
    EXPECT_EQ(copy.fade_time, 3);
}

TEST(XYPanels, ARowTheGearDidNotReportIsEmptyAndIsStoredAtRest)
{
    page_test_app();
    panel_t panel;
    xy_t s = reported();
    s.validity.reset(xy_t::power_on_bit);
    s.validity.reset(xy_t::fade_rate_bit);
    // A leftover value behind a cleared bit: it must not be shown, and the store writes the
    // resting 0 over it.
    s.fade_rate = 9;
    panel.load_from_settings(s);
    EXPECT_FALSE(panel.sliders[panel_t::power_on_row]->isEnabled());
    EXPECT_TRUE(panel.values[panel_t::power_on_row]->text().isEmpty());
    EXPECT_TRUE(panel.x_edits[0]->text().isEmpty());
    EXPECT_FALSE(panel.x_edits[0]->isEnabled());
    EXPECT_EQ(panel.sliders[panel_t::power_on_row]->value(), 0) << "the slider rests at its lowest position";
    // Clearing one row must not reach its neighbours, whose bits are still set.
    EXPECT_TRUE(panel.sliders[panel_t::min_row]->isEnabled());

    // A disabled row is stored as it rests: level 0, and its emptied X and
    // Y boxes as MASK (0xFFFF); the other rows keep what was loaded.
    panel.store_to_settings(s);
    EXPECT_EQ(s.power_on_level, 0);
    EXPECT_EQ(s.power_on_x, 0xFFFF);
    EXPECT_EQ(s.power_on_y, 0xFFFF);
    EXPECT_EQ(s.fade_rate, 0);
    EXPECT_EQ(s.min_level, 85);
    EXPECT_EQ(s.fade_time, 3);
    EXPECT_FALSE(s.validity.test(xy_t::power_on_bit)) << "no store changes a validity bit";
    EXPECT_FALSE(s.validity.test(xy_t::fade_rate_bit));
}

// The slider's 654 steps stand for 0..65535: it goes to the step at or below
// the loaded intensity (intensity x 654 / 65535, the fraction dropped) and to
// the step at or below a typed percentage (percent x 6.54, the fraction
// dropped).
TEST(XYPanels, TheWhiteSliderTakesTheStepAtOrBelowTheIntensity)
{
    page_test_app();
    xy_t s = reported();
    // Without this bit load_from_settings returns before it touches the slider, and the cases
    // below would compare against a slider that never moved.
    s.colour_features[2] = 0x08;
    DALIXY_WhitePropertiesPanel panel;
    const struct {
        uint16_t intensity;
        int position;
    } loaded[] = {
        {0, 0}, {100, 0},        // 0.998
        {101, 1},                // 1.008
        {32767, 326},            // 326.995
        {32768, 327},            // 327.005
        {65434, 652},            // 652.994
        {65535, 654},
    };
    for (const auto& c : loaded) {
        s.white_intensity = c.intensity;
        panel.load_from_settings(s);
        EXPECT_EQ(panel.slider->value(), c.position) << "intensity " << c.intensity;
    }
    const struct {
        const char* typed;
        int position;
    } typed[] = {
        {"0", 0},  {"0.1", 0},   // 0.654
        {"0.2", 1},              // 1.308
        {"33.3", 217},           // 217.782
        {"50", 327}, {"99.9", 653},  // 653.346
        {"100", 654},
    };
    for (const auto& c : typed) {
        // The slider goes back to 0 before each case, so the position checked comes from the typed
        // text and not from the case before.
        s.white_intensity = 0;
        panel.load_from_settings(s);
        panel.intensity->setText(QString::fromUtf8(c.typed));
        // setText raises neither textEdited nor editingFinished, so the step a user triggers with
        // Return or by leaving the box is called by hand.
        panel.apply_intensity_text();
        EXPECT_EQ(panel.slider->value(), c.position) << "typed " << c.typed;
    }
}

TEST(XYPanels, TheWhiteIntensityComesFromTheSliderOrTheTypedText)
{
    page_test_app();
    xy_t s = reported();
    s.colour_features[2] = 0x08;
    s.white_mode = 1;
    s.white_intensity = 65535;
    // 100 / 65536 is 0.0015 and shows as 0.002, which would parse to 131. The last corner
    // therefore shows whether the loaded word comes back.
    s.white_area = {20493, 21561, 0xFFFF, 100};

    DALIXY_WhitePropertiesPanel panel;
    int changes = 0;
    panel.changed = [&] { ++changes; };
    panel.load_from_settings(s);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(panel.mixed->isChecked());
    EXPECT_FALSE(panel.exclusive->isChecked());
    EXPECT_EQ(panel.slider->value(), 654);
    EXPECT_EQ(panel.intensity->text(), "100.000");
    EXPECT_EQ(panel.area[0]->text(), "0.313");
    EXPECT_EQ(panel.area[2]->text(), "MASK");

    struct intensity_case {
        const char* typed;  // null: the slider moves to 327
        uint16_t stored;
    };
    // 50 percent of 65535 is 32767.5 and rounds up to 32768, from the text as from slider step
    // 327. The texts 120 and abc are refused, so the slider, still where the load put it, gives
    // back the loaded 65535.
    const intensity_case cases[] = {
        {"100", 65535}, {"50", 32768}, {"0", 0}, {"120", 65535}, {"abc", 65535}, {nullptr, 32768},
    };
    for (const intensity_case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "slider");
        // Reloading also makes the slider the source again, so a text accepted in one case does
        // not decide the next.
        panel.load_from_settings(s);
        if (c.typed) {
            panel.intensity->setText(QString::fromUtf8(c.typed));
            panel.apply_intensity_text();
        } else {
            panel.slider->setValue(327);
            EXPECT_EQ(panel.intensity->text(), "50.000");
        }
        xy_t copy = s;
        panel.store_to_settings(copy);
        EXPECT_EQ(copy.white_intensity, c.stored);
    }
    // An intensity the slider's 654 steps cannot hold goes back as it came
    // while nobody moves the slider or types.
    for (const uint16_t held : {uint16_t(0x1234), uint16_t(1), uint16_t(65534)}) {
        xy_t odd = s;
        odd.white_intensity = held;
        panel.load_from_settings(odd);
        xy_t back = odd;
        // Zeroed first, so that a store which wrote nothing would not pass.
        back.white_intensity = 0;
        panel.store_to_settings(back);
        EXPECT_EQ(back.white_intensity, held);
    }
    panel.exclusive->click();
    EXPECT_GT(changes, 0);
    xy_t copy = s;
    panel.store_to_settings(copy);
    EXPECT_EQ(copy.white_mode, 0);
    EXPECT_EQ(copy.white_area[3], 100);

    // Gear without the white channel: the panel keeps what it showed and
    // stores nothing.
    xy_t plain = reported();
    plain.white_intensity = 1;
    panel.load_from_settings(plain);
    EXPECT_TRUE(panel.exclusive->isChecked());
    panel.store_to_settings(plain);
    EXPECT_EQ(plain.white_intensity, 1);
    EXPECT_EQ(plain.white_mode, 0);
}

}  // namespace
