// The default-scenes dialog: which sets it offers, how it lays them out,
// what OK and Cancel hand back, and the scenes panel's slot it fills.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "configurator/model/dali_device.h"
#include "configurator/pages/device_types/default_scenes_dialog.h"
#include "configurator/pages/device_types/install.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"

namespace {

// Qt needs an application object before the first widget is made, so the tests that build widgets
// call this first; those that just compare preset data do without it.
QApplication& app() { return page_test_app(); }

std::vector<std::wstring> names(const std::vector<scene_preset_set>& sets)
{
    std::vector<std::wstring> out;
    for (const scene_preset_set& s : sets) out.push_back(s.name);
    return out;
}

// Each row gives the channel count, the feature flags and the number of RGBWAF channels, then the
// expected names in order and the colour type of the first set. With both colour flags, 4 channels
// get the two RGBWAF sets alone, while a count of 0 gets a colour-temperature set followed by a
// second one.
TEST(DefaultScenes, TheOfferFollowsTheChannelCountAndTheColourFeatures)
{
    using namespace scene_preset_flag;
    struct offer_case {
        int channels;
        uint8_t flags;
        int rgbwaf_channels;
        std::vector<std::wstring> expected;
        uint8_t first_type;
    };
    // Without a colour flag, 2 or more channels give one set per channel, and 3 or 4 channels add
    // one per single colour: 3 + 3 = 6 sets and 4 + 4 = 8. Counts of 0 and 1 give the plain
    // default.
    const offer_case cases[] = {
        {1, dimming_only, 0, {L"Default"}, dt8_colour_type::none},
        {2, colour_temperature, 0, {L"Default"}, dt8_colour_type::tc},
        {2, dimming_only, 0, {L"Default Tavrish Channel 1", L"Default Tavrish Channel 2"}, dt8_colour_type::none},
        {3, rgbwaf, 3, {L"Default"}, dt8_colour_type::rgbwaf},
        {3, dimming_only, 0,
         {L"Default Tavrish Channel 1", L"Default Tavrish Channel 2", L"Default Tavrish Channel 3",
          L"Default Tavrish R single Channel", L"Default Tavrish G single Channel", L"Default Tavrish B single Channel"},
         dt8_colour_type::none},
        {4, rgbwaf | colour_temperature, 4, {L"Default Tavrish Colour set", L"Old Tavrish Colour set"}, dt8_colour_type::rgbwaf},
        {4, colour_temperature, 0, {L"Default"}, dt8_colour_type::tc},
        {4, 0, 0,
         {L"Default Tavrish Channel 1", L"Default Tavrish Channel 2", L"Default Tavrish Channel 3",
          L"Default Tavrish Channel 4", L"Default Tavrish R single Channel", L"Default Tavrish G single Channel",
          L"Default Tavrish B single Channel", L"Default Tavrish W single Channel"},
         dt8_colour_type::none},
        {0, dimming_only, 0, {L"Default"}, dt8_colour_type::none},
        {0, colour_temperature | rgbwaf, 3, {L"Default", L"Default"}, dt8_colour_type::tc},
        {0, rgbwaf, 4, {L"Default Tavrish Colour set", L"Old Tavrish Colour set"}, dt8_colour_type::rgbwaf},
    };
    for (const offer_case& c : cases) {
        const std::vector<scene_preset_set> sets = offered_scene_sets(c.channels, c.flags, c.rgbwaf_channels);
        EXPECT_EQ(names(sets), c.expected) << c.channels << " channels, flags " << int(c.flags);
        // The index has to tell the sets apart, because names can repeat: one row expects
        // "Default" twice.
        for (size_t i = 0; i < sets.size(); ++i) EXPECT_EQ(sets[i].index, static_cast<int>(i));
        // An ASSERT, since the next line reads the first element and an empty vector would be read
        // out of bounds.
        ASSERT_FALSE(sets.empty());
        EXPECT_EQ(sets[0].scenes[0].colour_type, c.first_type) << c.channels << " channels";
    }
}

TEST(DefaultScenes, TheSetsHoldTheirLevelsAndColours)
{
    // Plain auto copies the set out of the temporary vector; a reference would dangle once the
    // statement has ended.
    const auto dimming = offered_scene_sets(1, scene_preset_flag::dimming_only, 0)[0];
    EXPECT_EQ(dimming.scenes[0].level, 254);
    EXPECT_EQ(dimming.scenes[15].level, 0);
    for (uint8_t b : dimming.scenes[3].colour) EXPECT_EQ(b, 0xFF);
    const auto tc = offered_scene_sets(2, scene_preset_flag::colour_temperature, 0)[0];
    EXPECT_EQ(tc.scenes[0].level, 255);
    // The colour temperature is a 16-bit mirek word, low byte first: 153 is the bytes 0x99, 0x00
    // and 333 is 0x4D, 0x01.
    EXPECT_EQ(tc.scenes[0].colour[0] | tc.scenes[0].colour[1] << 8, 153);
    EXPECT_EQ(tc.scenes[15].colour[0] | tc.scenes[15].colour[1] << 8, 333);
    EXPECT_EQ(tc.scenes[15].colour[2], 0);
    const auto rgbw = offered_scene_sets(4, scene_preset_flag::rgbwaf, 4)[0];
    EXPECT_EQ(rgbw.scenes[12].colour[3], 254);  // white of scene 12
    EXPECT_EQ(rgbw.scenes[0].colour[4], 255);   // amber masked
    EXPECT_EQ(rgbw.scenes[0].colour[6], 0);
    // Kelvin is 1000000 / mirek with the fraction cut off: 1000000 / 153 = 6535.9 gives 6535, and
    // 333 gives 3003. A mirek of 0 has to give "0K" without a division.
    EXPECT_EQ(scene_kelvin_text(153), L"6535K");
    EXPECT_EQ(scene_kelvin_text(333), L"3003K");
    EXPECT_EQ(scene_kelvin_text(0), L"0K");
}

TEST(DefaultScenes, ADimmerWithoutColourGetsTheDimmingSetInAFourByFourGrid)
{
    app();
    auto device = std::make_shared<CDALIDevice>();
    device->device_class = device_class::control_gear;
    device->settings = std::make_shared<BaseClass0_DeviceSettings>();
    default_scenes_dialog dialog(device);
    EXPECT_EQ(dialog.capability_flags, scene_preset_flag::dimming_only);
    ASSERT_EQ(dialog.sets->count(), 1);
    EXPECT_EQ(dialog.sets->itemText(0), "Default");
    EXPECT_EQ(dialog.columns, 4);
    // Scenes run down the columns: 0..3 in the first.
    EXPECT_EQ(dialog.scene_panels[0]->x(), dialog.scene_panels[3]->x());
    EXPECT_LT(dialog.scene_panels[0]->x(), dialog.scene_panels[4]->x());
    // The level is shown in percent: 254, the set's value for scene 0, reads 100.
    EXPECT_EQ(dialog.scene_panels[0]->level->text(), "100");
    // The dialog is not shown in this test, so isVisible would be false for every control;
    // isHidden tells the control's own state.
    EXPECT_TRUE(dialog.scene_panels[0]->kelvin->isHidden());
}

// The result starts with every byte at 0xFF, and a cancelled dialog has to leave it so, which lets
// a caller tell it from a chosen set. Both dialogs get a null device, for which the dialog still
// has a set to offer.
TEST(DefaultScenes, CancelLeavesTheResultMaskedAndOkCopiesTheSet)
{
    app();
    default_scenes_dialog cancelled(nullptr);
    cancelled.reject();
    for (const scene_preset_entry& e : cancelled.result) {
        EXPECT_EQ(e.level, 0xFF);
        EXPECT_EQ(e.colour_type, 0xFF);
        for (uint8_t b : e.colour) EXPECT_EQ(b, 0xFF);
    }
    default_scenes_dialog chosen(nullptr);
    // Nothing is selected first, so OK has to take the set that the dialog starts with; 254 and
    // 237 are its first two levels.
    chosen.accept();
    EXPECT_EQ(chosen.result[0].level, 254);
    EXPECT_EQ(chosen.result[1].level, 237);
}

TEST(DefaultScenes, AColourTemperatureSetIsLaidOutTwoByEightWithKelvinTexts)
{
    app();
    scene_view_panel panel(0, nullptr);
    EXPECT_EQ(panel.colour_type, 0) << "no colour type shown before a set";
    EXPECT_EQ(panel.entry.level, 255);
    const auto tc = offered_scene_sets(2, scene_preset_flag::colour_temperature, 0)[0];
    panel.set_scene(tc.scenes[0]);
    EXPECT_EQ(panel.kelvin->text(), "6535K");
    EXPECT_FALSE(panel.kelvin->isHidden());
    EXPECT_TRUE(panel.swatch->isHidden());
    // Level 255 is the mask value and appears as a word, not as a percentage.
    EXPECT_EQ(panel.level->text(), "MASK");
    const auto rgb = offered_scene_sets(3, scene_preset_flag::rgbwaf, 3)[0];
    // The same panel goes from a colour temperature to an RGB scene, so set_scene has to hide the
    // control of the former type as well as show the new one.
    panel.set_scene(rgb.scenes[0]);
    EXPECT_TRUE(panel.kelvin->isHidden());
    EXPECT_FALSE(panel.swatch->isHidden());
}

TEST(DefaultScenes, TheScenesPanelsSlotRunsTheDialog)
{
    app();
    install_device_type_pages();
    // A reference to the slot itself, not a copy: once the slot is cleared at the end of the test,
    // this name is empty too.
    const auto& run = dt8_scenes_hooks().run_default_scenes_dialog;
    ASSERT_TRUE(run);
    // OK as soon as the dialog is up.
    QTimer::singleShot(0, [] {
        // The dialog is created inside the slot's function, so the test has no pointer to it and
        // searches the top-level windows; the cast skips the others.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<default_scenes_dialog*>(w)) d->accept();
    });
    // Blocks until the dialog is closed. The timer therefore has to be queued beforehand; its
    // callback runs in the dialog's own event loop and presses OK there.
    const auto chosen = run(nullptr, nullptr);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ((*chosen)[15].level, 0);
    // The slot outlives this test, so it is emptied again for the tests that run later in the same
    // process.
    dt8_scenes_hooks().run_default_scenes_dialog = nullptr;
}

}  // namespace

namespace {

// Two dialog units across in the widget's font: a dialog unit across is a
// quarter of the average width of the letters A..Z, a..z.
int two_dialog_units_across(const QWidget& w)
{
    const int average = QFontMetrics(w.font()).horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    // Adding 2 before the division by 4 rounds to the nearest pixel: an average width of 7 gives
    // 16 / 4 = 4, where 14 / 4 would be cut to 3.
    return (2 * average + 2) / 4;
}

}  // namespace

TEST(DefaultScenes, AScenesControlsStandOnOneLineTwoDialogUnitsApart)
{
    app();
    scene_view_panel panel(7, nullptr);
    const int gap = two_dialog_units_across(panel);
    // An average letter width of 3 or 4 gives a gap of 2, and then a layout that used 2 plain
    // pixels would pass as well.
    ASSERT_NE(gap, 2) << "the font must tell dialog units from pixels";
    struct shown_case {
        const char* kind;
        scene_preset_entry entry;
        std::vector<QWidget*> line;  // after the scene number, left to right
    };
    const auto tc = offered_scene_sets(2, scene_preset_flag::colour_temperature, 0)[0].scenes[3];
    const auto rgb = offered_scene_sets(3, scene_preset_flag::rgbwaf, 3)[0].scenes[3];
    const auto dimming = offered_scene_sets(1, scene_preset_flag::dimming_only, 0)[0].scenes[3];
    // The three entries go through one panel in turn, so each case also checks that nothing of the
    // case before still counts in the layout.
    const shown_case cases[] = {
        {"colour temperature", tc, {panel.level, panel.percent, panel.kelvin}},
        {"RGB", rgb, {panel.level, panel.percent, panel.swatch}},
        {"dimming only", dimming, {panel.level, panel.percent}},
    };
    for (const shown_case& c : cases) {
        SCOPED_TRACE(c.kind);
        // set_scene has to place the controls at once, as the positions are read right after it
        // without showing the panel or running an event loop.
        const QSize size = panel.set_scene(c.entry);
        EXPECT_EQ(panel.number->x(), 0);
        int right = panel.number->x() + panel.number->sizeHint().width();
        int bottom = panel.number->sizeHint().height();
        for (QWidget* w : c.line) {
            EXPECT_FALSE(w->isHidden());
            EXPECT_EQ(w->y(), 0);
            // Each control starts one gap after the right edge of the one before: with a number 14
            // wide and a gap of 4, the level starts at 18.
            EXPECT_EQ(w->x(), right + gap) << w->metaObject()->className();
            right = w->x() + w->width();
            bottom = std::max(bottom, w->height());
        }
        EXPECT_EQ(size, QSize(right, bottom)) << "the panel is the bounding box of what it shows";
        EXPECT_EQ(panel.size(), size);
    }
}

TEST(DefaultScenes, TheGridStartsTenPixelsUnderTheSetsList)
{
    app();
    auto dimmer = std::make_shared<CDALIDevice>();
    dimmer->device_class = device_class::control_gear;
    dimmer->settings = std::make_shared<BaseClass0_DeviceSettings>();
    default_scenes_dialog dialog(dimmer);
    const QRect combo = dialog.sets->geometry();
    // top() + height() is the first pixel below the list; QRect::bottom() would be one less, as it
    // names the last pixel inside.
    const int first_row = combo.top() + combo.height() + 10;
    const int row_step = dialog.scene_panels[0]->height() + 5;
    for (int n = 0; n < 16; ++n) {
        // The scenes run down four rows, so the row is n % 4: scene 6 is in the third row, at
        // first_row + 2 * row_step. The height of panel 0 serves as the step for all of them.
        EXPECT_EQ(dialog.scene_panels[size_t(n)]->y(), first_row + (n % 4) * row_step) << "scene " << n;
    }
    EXPECT_EQ(dialog.scene_panels[0]->x(), combo.left());
}

TEST(DefaultScenes, TheControlsCarryTheirDialogIds)
{
    app();
    default_scenes_dialog dialog(nullptr);
    EXPECT_EQ(dialog.sets->property("dlg_item_id").toInt(), 2242);
    const scene_view_panel& scene = *dialog.scene_panels[0];
    const struct {
        QWidget* w;
        int id;
    } cases[] = {{scene.number, 1693}, {scene.level, 1694}, {scene.percent, 1692}, {scene.swatch, 2353}, {scene.kelvin, 2311}};
    // A property that was not set reads as 0, so a control without its id fails here too.
    for (const auto& c : cases) EXPECT_EQ(c.w->property("dlg_item_id").toInt(), c.id);
}

TEST(DefaultScenes, TheDialogAndItsScenePanelsCarryTheirTemplatesAndNumbers)
{
    app();
    default_scenes_dialog dialog(nullptr);
    EXPECT_EQ(get_dialog_template_id(&dialog), 379);
    // Stops the test on a wrong count, because the loop below indexes all sixteen panels.
    ASSERT_EQ(dialog.scene_panels.size(), 16u);
    for (uint8_t n = 0; n < 16; ++n) {
        EXPECT_EQ(get_dialog_template_id(dialog.scene_panels[n].get()), 564);
        EXPECT_EQ(dialog.scene_panels[n]->number->text(), QString::number(n));
        EXPECT_TRUE(dialog.scene_panels[n]->swatch->swatch_mode);
    }
}
