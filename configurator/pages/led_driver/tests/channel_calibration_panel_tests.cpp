// The channel calibration panel: slider positions and values, the commands
// it hands on, the point buttons and the locked level rows, and loading a
// channel from a part's settings.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QSlider>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/led_driver/calibration_memory_bank_adapter.h"
#include "configurator/pages/led_driver/channel_calibration_panel.h"
#include "configurator/ui/control_helpers.h"

using namespace channel_calibration;
using panel = OmbrelChannelCalibrationPanel;

namespace {

// One call of the panel's post_command hook. The defaulted equality lets whole vectors of calls be
// compared, so a test checks number, order and values of the commands at once.
struct posted {
    uint8_t kind;
    uint16_t value;
    bool operator==(const posted&) const = default;
};

// A base class and not a member of the bench, because bases are constructed before members: the
// application setup has to run before the panel, a widget, is created. The function-local static
// installs the services once per process, however many benches are made.
struct with_app {
    with_app()
    {
        page_test_app();
        // The LED drivers' settings classify through the gear families.
        static const bool installed = (install_gear_io_services(), true);
        (void)installed;
    }
};

struct panel_bench : with_app {
    panel_bench()
    {
        // The hook is set after the panel has been constructed, so commands holds only what the
        // panel hands on from here. It captures this, so a bench must stay where it was
        // constructed.
        p.post_command = [this](uint8_t k, uint16_t v) { commands.push_back({k, v}); };
    }
    panel p;
    std::vector<posted> commands;
};

// isEnabled gives the effective state, so a slider also counts as off when a parent widget is
// disabled.
bool enabled(panel& p, int id) { return p.slider(id)->isEnabled(); }

}  // namespace

TEST(ChannelCalibrationPanel, PositionsAndValues)
{
    // The rows pin both ends of the ranges and the clamping. The 33 % point runs from 655 to
    // 58981, and a stored minimum calibration of 0 or 7000 is drawn in to position 1 or 6553.
    const struct {
        int (*convert)(int);
        int in, out;
    } rows[] = {
        {mid_point_value, 0, 655},          {mid_point_value, 10000, 58981},   {mid_point_position, 58981, 10000},
        {mid_point_position, 655, 0},       {min_calibration_position, 0, 1}, {min_calibration_position, 7000, 6553},
        {mid_calibration_value, 5000, 30000}, {mid_calibration_position, 30000, 5000},
        {max_calibration_value, 0, 32767},  {max_calibration_value, 10000, 65535},
        {max_calibration_position, 65535, 10000},
    };
    // A failure prints only the input, and 0 occurs in several rows; the expected value in the
    // message tells them apart.
    for (const auto& r : rows) EXPECT_EQ(r.convert(r.in), r.out) << r.in;
    // The text is the value as a percentage of 65535 with three decimals: 655 / 65535 is 0.9995 %,
    // shown as 0.999, so the end of the range does not read as a round 1.
    EXPECT_EQ(mid_point_text(655), "0.999");
    EXPECT_EQ(mid_point_text(58981), "89.999");
}

// Every scroll hands its command on, also one that leaves the position as
// it was: a step past an end, or the thumb let go where it was.
TEST(ChannelCalibrationPanel, AScrollThatKeepsThePositionStillHandsItsCommandOn)
{
    // In the first two rows the slider already stands at the end of its range, so the step changes
    // nothing and QSlider emits no valueChanged. A panel that listened to that signal alone would
    // hand on no command here.
    const struct {
        const char* name;
        int slider;
        int position;
        QAbstractSlider::SliderAction action;  // SliderNoAction: the thumb pressed and let go
        posted command;
    } rows[] = {
        {"below the lowest minimum level", panel::min_level_slider, 1, QAbstractSlider::SliderSingleStepSub, {0, 1}},
        {"past the highest maximum level", panel::max_level_slider, 254, QAbstractSlider::SliderPageStepAdd, {1, 254}},
        {"a step that moves", panel::min_level_slider, 1, QAbstractSlider::SliderSingleStepAdd, {0, 2}},
        {"the thumb let go", panel::max_level_slider, 240, QAbstractSlider::SliderNoAction, {1, 240}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        panel_bench b;
        QSlider* bar = b.p.slider(r.slider);
        bar->setValue(r.position);
        // Setting the start position can post a command of its own, such as 240 on the maximum
        // level slider; it must not count for the action under test.
        b.commands.clear();
        if (r.action == QAbstractSlider::SliderNoAction) {
            // Press and release without a move emit sliderPressed and sliderReleased but no
            // valueChanged. Exactly one command is expected for the pair, not one for each.
            bar->setSliderDown(true);
            bar->setSliderDown(false);
        } else {
            bar->triggerAction(r.action);
        }
        // Comparing the whole vector also catches doubles: the step from 1 to 2 is both an action
        // and a change of value, yet {0, 2} may come only once.
        EXPECT_EQ(b.commands, std::vector<posted>{r.command});
    }
}

TEST(ChannelCalibrationPanel, SlidersHandOnTheirCommands)
{
    panel_bench b;
    // Levels and the minimum calibration go out as the slider position, 1234 as 1234. The 33 %
    // point and the other two calibrations are converted first, so position 5000 of the middle
    // calibration goes out as 30000.
    const struct {
        int slider, position;
        posted command;
    } rows[] = {
        {panel::mid_point_slider, 0, {2, 655}},
        {panel::mid_point_slider, 10000, {2, 58981}},
        {panel::min_level_slider, 20, {0, 20}},
        {panel::max_level_slider, 240, {1, 240}},
        {panel::min_calibration_slider, 1234, {6, 1234}},
        {panel::mid_calibration_slider, 5000, {7, 30000}},
        {panel::max_calibration_slider, 0, {8, 32767}},
        {panel::max_calibration_slider, 10000, {8, 65535}},
    };
    for (const auto& r : rows) {
        b.commands.clear();
        b.p.slider(r.slider)->setValue(r.position == 0 ? 1 : 0);  // away first, so that the move is a change
        // Drops the command of the move away, so that the size of 1 below counts the second move
        // only.
        b.commands.clear();
        b.p.slider(r.slider)->setValue(r.position);
        ASSERT_EQ(b.commands.size(), 1u) << r.slider << " " << r.position;
        EXPECT_EQ(b.commands[0], r.command) << r.slider << " " << r.position;
    }
    // The loop left this slider at 10000, so going to 0 is a real change and the edit has to
    // follow it.
    b.p.slider(panel::mid_point_slider)->setValue(0);
    EXPECT_EQ(b.p.edit(panel::mid_point_edit)->text(), "0.999");
    b.p.slider(panel::mid_point_slider)->setValue(10000);
    EXPECT_EQ(b.p.edit(panel::mid_point_edit)->text(), "89.999");
}

TEST(ChannelCalibrationPanel, APointButtonOpensOnlyItsCalibrationUntilALevelMoves)
{
    panel_bench b;
    // A point button posts its own kind with value 0; the kinds 3 to 5 differ from those of the
    // sliders.
    const struct {
        int button, calibration;
        posted command;
    } rows[] = {
        {panel::mid_point_button, panel::mid_calibration_slider, {5, 0}},
        {panel::led_min_button, panel::min_calibration_slider, {3, 0}},
        {panel::led_max_button, panel::max_calibration_slider, {4, 0}},
    };
    for (const auto& r : rows) {
        b.commands.clear();
        b.p.point_button(r.button)->click();
        EXPECT_EQ(b.commands, std::vector<posted>{r.command});
        // All three sliders are checked after each click, which also shows that choosing a point
        // closes the slider opened by the previous one.
        for (int id : {panel::min_calibration_slider, panel::mid_calibration_slider, panel::max_calibration_slider})
            EXPECT_EQ(enabled(b.p, id), id == r.calibration) << r.button << " " << id;
    }
    // The loop ended on the maximum button, so this click chooses the middle point anew. The level
    // then moves from its initial 1 to 30, a real change, which must release the button and close
    // its slider.
    b.p.point_button(panel::mid_point_button)->click();
    b.p.slider(panel::min_level_slider)->setValue(30);
    EXPECT_FALSE(b.p.point_button(panel::mid_point_button)->isChecked());
    EXPECT_FALSE(enabled(b.p, panel::mid_calibration_slider));
}

TEST(ChannelCalibrationPanel, LockedLevelsDisableOnlyTheMinimumAndMaximumRows)
{
    panel_bench b;
    b.p.set_channel(1, true);
    // The casts give the list one element type, since the accessors return different widget
    // classes.
    for (QWidget* w : {static_cast<QWidget*>(b.p.slider(panel::min_level_slider)),
                       static_cast<QWidget*>(b.p.edit(panel::min_level_edit)), b.p.unit(panel::min_unit),
                       static_cast<QWidget*>(b.p.slider(panel::max_level_slider)),
                       static_cast<QWidget*>(b.p.edit(panel::max_level_edit)), b.p.unit(panel::max_unit)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(b.p.slider(panel::mid_point_slider)->isEnabled());
    EXPECT_TRUE(b.p.point_button(panel::mid_point_button)->isEnabled());
    // The lock belongs to the channel being shown, so the same panel must open the rows again for
    // a channel without it.
    b.p.set_channel(0, false);
    EXPECT_TRUE(b.p.slider(panel::min_level_slider)->isEnabled());
}

// A new panel holds the ranges' initial positions only: the three edits are
// empty and every slider is as the template made it, until a load.
TEST(ChannelCalibrationPanel, BeforeTheFirstLoadOnlyThePositionsAreSet)
{
    panel_bench b;
    const struct {
        int slider, position;
    } rows[] = {{panel::min_level_slider, 1},       {panel::min_calibration_slider, 1},
                {panel::mid_point_slider, 3333},    {panel::mid_calibration_slider, 0},
                {panel::max_level_slider, 254},     {panel::max_calibration_slider, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(b.p.slider(r.slider)->value(), r.position) << r.slider;
        EXPECT_TRUE(enabled(b.p, r.slider)) << r.slider;
    }
    for (int e : {panel::min_level_edit, panel::mid_point_edit, panel::max_level_edit})
        EXPECT_TRUE(b.p.edit(e)->text().isEmpty()) << e;
    EXPECT_TRUE(b.commands.empty());
}

// A channel whose settings hold no calibration bank leaves every
// calibration slider off: moving one would send a value the driver never gave.
TEST(ChannelCalibrationPanel, ALoadWithoutACalibrationBankClosesTheCalibrationSliders)
{
    panel_bench b;
    CDALIDevice part;
    auto s = std::make_shared<DALI2DimmerDeviceSettings>();
    // The settings keep the dimmer class but lose their bank, which is a different case from
    // settings of a class that has no calibration bank.
    s->bank9.reset();
    part.settings = s;
    // A point is chosen before the load so that the load has a checked button and an open slider
    // to clear; its own command is dropped in the next line.
    b.p.point_button(panel::led_max_button)->click();
    b.commands.clear();
    b.p.set_channel(1, false);
    b.p.load_channel(part);
    for (int id : {panel::min_calibration_slider, panel::mid_calibration_slider, panel::max_calibration_slider})
        EXPECT_FALSE(enabled(b.p, id)) << id;
    for (int id : {panel::led_min_button, panel::mid_point_button, panel::led_max_button}) {
        EXPECT_FALSE(b.p.point_button(id)->isChecked()) << id;
        EXPECT_FALSE(b.p.point_button(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(b.commands.empty());
    // A channel with its bank offers the points again.
    auto with_bank = std::make_shared<DALI2DimmerDeviceSettings>();
    // The same panel is used again, so this shows that the load without a bank did not switch the
    // buttons off for good.
    part.settings = with_bank;
    b.p.load_channel(part);
    EXPECT_TRUE(b.p.point_button(panel::led_max_button)->isEnabled());
}

TEST(ChannelCalibrationPanel, LoadingAChannelFillsTheSlidersAndHandsNothingOn)
{
    panel_bench b;
    CDALIDevice part;
    auto s = std::make_shared<DALI2DimmerDeviceSettings>();
    dali_parameters_adapter(s.get()).set_min_level(40);
    dali_parameters_adapter(s.get()).set_max_level(250);
    // Channels count from 0 here as in set_channel, so these cells are the ones shown after
    // set_channel(2, false). Channel 1 gets a different minimum calibration, so that a load from
    // the wrong channel shows.
    s->bank9->put_u16_le(led_calibration_cells::location(led_calibration_cells::min_calibration, 2), 0);
    s->bank9->put_u16_le(led_calibration_cells::location(led_calibration_cells::mid_point, 2), 58981);
    s->bank9->put_u16_le(led_calibration_cells::location(led_calibration_cells::mid_calibration, 2), 30000);
    s->bank9->put_u16_le(led_calibration_cells::location(led_calibration_cells::max_calibration, 2), 65535);
    s->bank9->put_u16_le(led_calibration_cells::location(led_calibration_cells::min_calibration, 1), 7000);
    part.settings = s;
    b.p.point_button(panel::led_max_button)->click();
    b.commands.clear();
    // The channel is set before the load because load_channel takes only the part and reads the
    // cells of the channel set last.
    b.p.set_channel(2, false);
    b.p.load_channel(part);
    // The load moves several sliders, and a move normally posts a command. Without this rule,
    // merely showing a channel would hand its values on as if the user had set them.
    EXPECT_TRUE(b.commands.empty());
    EXPECT_EQ(b.p.slider(panel::min_level_slider)->value(), 40);
    EXPECT_EQ(b.p.slider(panel::max_level_slider)->value(), 250);
    EXPECT_EQ(b.p.slider(panel::min_calibration_slider)->value(), 1) << "a stored 0 shows as 1";
    EXPECT_EQ(b.p.slider(panel::mid_point_slider)->value(), 10000);
    EXPECT_EQ(b.p.edit(panel::mid_point_edit)->text(), "89.999");
    EXPECT_EQ(b.p.slider(panel::mid_calibration_slider)->value(), 5000);
    EXPECT_EQ(b.p.slider(panel::max_calibration_slider)->value(), 10000);
    EXPECT_FALSE(b.p.point_button(panel::led_max_button)->isChecked()) << "no point chosen after a load";
    EXPECT_FALSE(enabled(b.p, panel::max_calibration_slider));
    b.p.set_channel(1, false);
    b.p.load_channel(part);
    // Channel 1 stores 7000, above the slider's range, so it shows the upper end, 6553.
    EXPECT_EQ(b.p.slider(panel::min_calibration_slider)->value(), 6553);

    // Settings without a calibration bank: every slider stays.
    CDALIDevice other;
    // These settings are of another class, not a dimmer without its bank: the load leaves the
    // positions of the previous channel, 6553 and 40, instead of resetting them.
    other.settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    b.p.load_channel(other);
    EXPECT_EQ(b.p.slider(panel::min_calibration_slider)->value(), 6553);
    EXPECT_EQ(b.p.slider(panel::min_level_slider)->value(), 40);
}

// The controls of template 488 by their dialog item ids.
TEST(ChannelCalibrationPanel, ControlsCarryTheirDialogIds)
{
    panel_bench b;
    // The ids are written as numbers and not through the panel's constants, so a changed constant
    // fails here. Lookup and accessor must give the same widget.
    for (int id : {2070, 2866, 2072, 2073, 2071, 2075}) EXPECT_EQ(find_dlg_item(&b.p, id), b.p.slider(id)) << id;
    for (int id : {1212, 1213, 1069}) EXPECT_EQ(find_dlg_item(&b.p, id), b.p.edit(id)) << id;
    for (int id : {2863, 2864, 1210}) EXPECT_EQ(find_dlg_item(&b.p, id), b.p.point_button(id)) << id;
    // These controls are checked for presence only, not for which widget carries the id.
    for (int id : {1674, 1075, 2534, 2867, 2868, 2869, 1074, 1076, 1077})
        EXPECT_NE(find_dlg_item(&b.p, id), nullptr) << id;
}
