// The operating-mode dialog against a simulated DALI-2 control device on the
// virtual bus: the frames a chosen mode sends, what the answers change in
// the settings and the page's edit copy, and the cases where nothing may be
// sent (offline, no short address, nothing chosen).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QProgressBar>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "configurator/adapters/edit_settings.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/oper_mode_dialog.h"
#include "configurator/pages/multi_device/oper_mode_panel.h"
#include "configurator/profile/offline_state.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

std::shared_ptr<BaseDeviceSettings> make_control_device_settings();

namespace {

constexpr uint8_t address = 9;
constexpr uint32_t own_address_byte = uint32_t{address} << 1 | 1;

// A device whose mode 0x81 brings two more instances, and that keeps its
// mode when told one it does not have.
class moded_device : public SimDALI24BitDevice {
public:
    void set_operating_mode(const uint8_t& mode) override
    {
        if (mode == 0x90) return;  // not a mode of this device
        SimDALI24BitDevice::set_operating_mode(mode);
        if (mode == 0x81) {
            add_instance(1, 10);
            add_instance(1, 10);
        }
    }
};

class OperatingModeDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto sim = std::make_unique<moded_device>();
        sim->set_short_address(address);
        sim->set_operating_mode(0x80);
        device_sim = sim.get();
        b.bus->add_device(std::move(sim));
        device = b.network->get_or_add_sub_device(0, address, device_class::dali2_control_device);
        device->short_address = address;
        device->type = 500;
        device->settings = make_control_device_settings();
        cells().set_parameter(6, 0x80);
        cells().set_parameter(25, 0);
        cells().set_parameter(7, 0);
        dialog.set_device(device, {{0x80, L"Standard", true}, {0x81, L"Doppelt", false}, {0x90, L"Fremd", false}});
    }
    void TearDown() override { work_offline = false; }
    BaseDALI2DeviceSettings& cells() { return static_cast<BaseDALI2DeviceSettings&>(*device->settings); }
    BaseDALI2DeviceSettings& edit() { return static_cast<BaseDALI2DeviceSettings&>(*get_device_settings(*device)); }
    void choose(size_t index)
    {
        ASSERT_LT(index, dialog.mode_buttons().size());
        dialog.mode_buttons()[index]->setChecked(true);
    }
    std::vector<uint32_t> frames() const
    {
        std::vector<uint32_t> out;
        for (const recording_bus::frame& f : b.bus->sent()) out.push_back(f.data);
        return out;
    }

    page_bench b{false};
    moded_device* device_sim = nullptr;
    device_ptr device;
    DALI24_OperationModeChangeDialog dialog;
};

TEST_F(OperatingModeDialog, ListsTheModesWithTheCurrentOneChosen)
{
    ASSERT_EQ(dialog.mode_buttons().size(), 3u);
    EXPECT_EQ(dialog.mode_buttons()[1]->text(), "129 - Doppelt");
    EXPECT_TRUE(dialog.mode_buttons()[0]->isChecked());
    cells().set_parameter(6, 0x81);
    dialog.set_device(device, {{0x80, L"Standard", true}, {0x81, L"Doppelt", false}});
    EXPECT_TRUE(dialog.mode_buttons()[1]->isChecked());
    EXPECT_FALSE(dialog.mode_buttons()[0]->isChecked());
    // The wizard's themed background (enable with the aero wizard tab
    // texture, flags 2 | 8).
    EXPECT_EQ(get_theme_dialog_texture(&dialog), is_app_themed() ? 10u : 0u);
}

// Template 445 in Tahoma 8: the group "Betriebsarten", "Einstellen" and
// "Abbrechen" and one radio per mode by their dialog ids (5000 + index).
TEST_F(OperatingModeDialog, TheDialogIsItsTemplateWithItsItemIds)
{
    EXPECT_EQ(get_dialog_template_id(&dialog), 445);
    EXPECT_EQ(dialog.font().pointSize(), 8) << "Tahoma 8";
    const std::pair<int, QString> items[] = {{2685, "Betriebsarten"}, {1940, "Einstellen"}, {2, "Abbrechen"},
                                             {5000, "128 - Standard"}, {5001, "129 - Doppelt"}, {5002, "144 - Fremd"}};
    for (const auto& [id, text] : items) {
        SCOPED_TRACE(id);
        const QWidget* item = find_dlg_item(&dialog, id);
        ASSERT_TRUE(item);
        EXPECT_EQ(window_text(item), text);
    }
    // Fewer modes: the ids past the list are gone with their radios.
    dialog.set_device(device, {{0x80, L"Standard", true}});
    EXPECT_TRUE(find_dlg_item(&dialog, 5000));
    EXPECT_FALSE(find_dlg_item(&dialog, 5001));
}

// The radios' places: the first 20 px right of and 25 px below the group's
// corner, each as wide as the group less 30 px and as high as its text,
// 10 px apart; the group ends 4 dialog units below the last, the dialog 32;
// "Abbrechen" 5 units below the group, right-aligned with it, "Einstellen"
// to its left.
TEST_F(OperatingModeDialog, TheRadiosAndButtonsSitWhereTheirMeasuresPutThem)
{
    dialog.show();
    QApplication::processEvents();
    const QGroupBox* group = dialog.modes_box();
    ASSERT_TRUE(group);
    const auto& radios = dialog.mode_buttons();
    ASSERT_EQ(radios.size(), 3u);
    const int du4 = dialog_units_to_pixels_y(&dialog, 4), du5 = dialog_units_to_pixels_y(&dialog, 5),
              du32 = dialog_units_to_pixels_y(&dialog, 32);
    EXPECT_EQ(radios[0]->pos(), QPoint(20, 25));
    for (size_t i = 0; i < radios.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(radios[i]->width(), group->width() - 30);
        EXPECT_EQ(radios[i]->height(), QFontMetrics(radios[i]->font()).height());
        if (i > 0) EXPECT_EQ(radios[i]->y(), radios[i - 1]->geometry().bottom() + 1 + 10);
    }
    const int last_bottom = radios.back()->geometry().bottom() + 1;  // in the group
    EXPECT_EQ(group->height(), last_bottom + du4);
    EXPECT_EQ(dialog.height(), group->y() + last_bottom + du32);
    QPushButton* cancel = dialog.cancel_button();
    QPushButton* set = dialog.set_button();
    ASSERT_TRUE(cancel && set);
    EXPECT_EQ(cancel->y(), group->geometry().bottom() + 1 + du5);
    EXPECT_EQ(cancel->geometry().right(), group->geometry().right());
    EXPECT_LT(set->geometry().right(), cancel->x());
    EXPECT_EQ(set->y(), cancel->y());
}

TEST_F(OperatingModeDialog, AChosenModeIsSentToTheDeviceAndReadBack)
{
    (void)edit();  // the page's edit copy exists before the change
    choose(1);
    b.bus->clear();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(device_sim->cell(device_cell::operating_mode), 0x81);
    const std::vector<uint32_t> sent = frames();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], 0xC13081u) << "DTR0 := the mode";
    EXPECT_EQ(sent[1], own_address_byte << 16 | 0xFE18) << "SET OPERATING MODE to the device itself";
    EXPECT_EQ(sent[2], own_address_byte << 16 | 0xFE3E) << "QUERY OPERATING MODE (the simulated device takes the "
                                                          "mode only from a command sent twice)";
    for (uint32_t f : sent) EXPECT_NE(f >> 16, 0xFFu) << "nothing by broadcast";
    // The answers are in the settings and in the edit copy the panels show.
    for (BaseDALI2DeviceSettings* s : {&cells(), &edit()}) {
        EXPECT_EQ(s->get_parameter(6), 0x81);
        EXPECT_EQ(s->get_parameter(25), 2) << "the mode brought two instances";
        EXPECT_FALSE(s->parameters.cells[7].has_value()) << "the capabilities are read again";
        EXPECT_TRUE(s->read_required);
    }
    EXPECT_EQ(dialog.reported_mode(), std::optional<uint8_t>(0x81));
}

// Every frame sent moves the progress one step of three, back to the start
// past the third; the dialog ends 200 ms after the last frame.
TEST_F(OperatingModeDialog, EachFrameSentMovesTheProgress)
{
    choose(1);
    b.bus->clear();
    b.bus->delay = std::chrono::milliseconds(15);
    std::vector<int> shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "work_progress_dialog" && w->isVisible())
                if (const auto* bar = w->findChild<QProgressBar*>())
                    if (shown.empty() || shown.back() != bar->value()) shown.push_back(bar->value());
    });
    watch.start(1);
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> last_frame_at = -1;
    b.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
        last_frame_at = clock.elapsed();
        return std::nullopt;
    };
    dialog.accept();
    const qint64 ended_at = clock.elapsed();
    watch.stop();
    b.bus->intercept = nullptr;
    b.bus->delay = std::chrono::milliseconds(0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::vector<int> steps{33, 66, 100, 0};
    EXPECT_NE(std::search(shown.begin(), shown.end(), steps.begin(), steps.end()), shown.end())
        << ::testing::PrintToString(shown);
    EXPECT_GE(ended_at - last_frame_at, 200);
}

TEST_F(OperatingModeDialog, ADeviceThatKeepsItsModeEndsTheDialogAsFailed)
{
    choose(2);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(cells().get_parameter(6), 0x80) << "the mode the device reported";
    EXPECT_EQ(dialog.reported_mode(), std::optional<uint8_t>(0x80));
}

TEST_F(OperatingModeDialog, ABusErrorEndsTheDialogAsFailed)
{
    choose(1);
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(cells().get_parameter(6), 0x80);
}

// A bus exception after the mode was read back ends the sequence (here the
// abort the bus raises), but what the device answered before it stays in
// the settings: the mode (cell 6) and, when it answered, the number of
// instances (cell 25, two more with mode 0x81); without that answer the old
// mode's count is forgotten. Either way the device is to be read again.
struct late_bus_error {
    const char* failing;
    uint32_t frame;  // the frame answered by a bus error
    uint8_t instances;
    bool instances_answered;
};

class OperatingModeDialogLateBusError : public OperatingModeDialog,
                                        public ::testing::WithParamInterface<late_bus_error> {};

TEST_P(OperatingModeDialogLateBusError, KeepsTheAnswersBeforeTheError)
{
    const late_bus_error c = GetParam();
    choose(1);
    b.bus->intercept = [&](int, uint32_t frame) -> std::optional<int> {
        if (frame == c.frame) throw DALIOperationAborted();
        return std::nullopt;
    };
    dialog.setResult(-1);
    dialog.accept();
    b.bus->intercept = nullptr;
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    for (BaseDALI2DeviceSettings* s : {&cells(), &edit()}) {
        EXPECT_EQ(s->get_parameter(6), 0x81) << "the mode the device answered";
        if (c.instances_answered) {
            EXPECT_EQ(s->get_parameter(25), c.instances);
        } else {
            // The old mode's count is not kept beside the new mode.
            EXPECT_FALSE(s->parameters.cells[25].has_value());
        }
        EXPECT_TRUE(s->read_required) << "the device is read again";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queries, OperatingModeDialogLateBusError,
    ::testing::Values(late_bus_error{"QUERY NUMBER OF INSTANCES", own_address_byte << 16 | 0xFE35, 0, false},
                      late_bus_error{"QUERY APPLICATION CONTROLLER ENABLED", own_address_byte << 16 | 0xFE3D, 2, true}),
    [](const ::testing::TestParamInfo<late_bus_error>& i) { return i.index == 0 ? "Instances" : "Controller"; });

TEST_F(OperatingModeDialog, NothingIsSentOfflineNorWithoutShortAddressNorWithoutAChoice)
{
    work_offline = true;
    choose(1);
    b.bus->clear();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(cells().get_parameter(6), 0x81) << "offline the settings take the mode";
    work_offline = false;

    DALI24_OperationModeChangeDialog unaddressed;
    device->short_address = 255;
    unaddressed.set_device(device, {{0x80, L"Standard", true}, {0x81, L"Doppelt", false}});
    unaddressed.mode_buttons()[0]->setChecked(true);
    b.bus->clear();
    unaddressed.setResult(-1);
    unaddressed.accept();
    EXPECT_TRUE(frames().empty()) << "never to all devices in its place";
    EXPECT_EQ(unaddressed.result(), -1) << "the dialog stays open";
    device->short_address = address;

    DALI24_OperationModeChangeDialog empty;
    empty.set_device(device, {});
    empty.setResult(-1);
    empty.accept();
    EXPECT_EQ(empty.result(), -1) << "\"Please select mode!\" and the dialog stays open";
    EXPECT_TRUE(frames().empty());
}

// Settings that are not a control device's hold no operating mode: setting
// one fails, online and offline alike, and nothing goes to the bus.
TEST_F(OperatingModeDialog, SettingsOfAnotherClassFailWithoutAFrame)
{
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        work_offline = offline;
        device->settings = std::make_shared<BaseDALI2DeviceSettings>();
        DALI24_OperationModeChangeDialog other;
        other.set_device(device, {{0x80, L"Standard", true}, {0x81, L"Doppelt", false}});
        ASSERT_EQ(other.mode_buttons().size(), 2u);
        other.mode_buttons()[1]->setChecked(true);
        b.bus->clear();
        other.setResult(-1);
        other.accept();
        EXPECT_EQ(other.result(), QDialog::Rejected);
        EXPECT_TRUE(frames().empty());
        EXPECT_FALSE(static_cast<BaseDALI2DeviceSettings&>(*device->settings).parameters.cells[6].has_value());
    }
    work_offline = false;
}

TEST(OperatingModePanels, TheDialogVariantOpensTheModeDialog)
{
    page_test_app();
    oper_mode_panel_hooks().change_mode_dialog = nullptr;
    register_oper_mode_panels();
    EXPECT_TRUE(oper_mode_panel_hooks().change_mode_dialog);
}

}  // namespace

// The dialog is the device's progress tracker: set_position moves on by one
// step from the given position, and a step past the range starts at 0.
TEST_F(OperatingModeDialog, TheDialogCountsTheTrackerSteps)
{
    ProgressTrackerInterface& tracker = dialog;
    tracker.set_range(3);
    EXPECT_EQ(tracker.get_range(), 3);
    tracker.set_position(0);
    EXPECT_EQ(dialog.get_position(), 1);
    tracker.advance();
    tracker.advance();
    EXPECT_EQ(dialog.get_position(), 3);
    tracker.advance();
    EXPECT_EQ(dialog.get_position(), 0);
    tracker.set_text(L"ignored");
    EXPECT_EQ(dialog.get_position(), 0);
    EXPECT_EQ(tracker.get_range(), 3);
}
