// The LED calibration dialog: its tabs and command targets by the device's
// parts and mode, and its worker on the recording bus (coalescing by kind,
// address and channel, bounded retries, the retry question, stopping).

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QApplication>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/led_driver/channel_calibration_panel.h"
#include "configurator/pages/led_driver/led_calibration_dialog.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

using namespace led_calibration;

namespace {

// Waits (without a time limit worth asserting on) for the worker's commands.
struct command_log {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<calibration_command> executed;
    int fail_first = 0;  // this many attempts fail
    int attempts = 0;
    bool execute(const calibration_command& c)
    {
        std::lock_guard guard(lock);
        ++attempts;
        const bool ok = attempts > fail_first;
        if (ok) executed.push_back(c);
        changed.notify_all();
        return ok;
    }
    bool wait_for(const std::function<bool()>& done)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), done);
    }
};

void deliver_posted()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(LedCalibrationTabs, TabsViewsAndTargetsByPartsAndMode)
{
    int first = -1;
    // One channel, its part carrying channel number 1.
    const device_facts one{{{1, 7}}, true, 1, 0, false};
    auto t = tabs(one, first);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "Channel 1 ");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(target_of(one, 0)->address, 7);
    EXPECT_EQ(target_of(one, 0)->channel, 0);

    // Two channels in the all-channels mode with one part.
    const device_facts two{{{1, 7}}, true, 2, all_channels_mode, false};
    t = tabs(two, first);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].text, "Channel 2 ");
    EXPECT_TRUE(view_of(two, 1)->levels_locked);
    EXPECT_FALSE(view_of(two, 0)->levels_locked);
    EXPECT_EQ(target_of(two, 1)->address, 7);
    EXPECT_EQ(target_of(two, 1)->channel, 1);

    // Four channels of type 460 in the all-channels mode with two parts.
    const device_facts four{{{1, 7}, {3, 8}}, true, 4, all_channels_mode, true};
    EXPECT_EQ(tabs(four, first).size(), 4u);
    const struct {
        int tab;
        bool locked;
        int shown_channel;
        size_t loaded_part;
        uint8_t address, channel;
    } rows[] = {{0, false, 0, 0, 7, 0}, {1, true, 2, 1, 7, 1}, {2, false, 2, 0, 8, 0}, {3, true, 3, 0, 8, 1}};
    for (const auto& r : rows) {
        const auto v = view_of(four, r.tab);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->levels_locked, r.locked) << r.tab;
        EXPECT_EQ(v->channel, r.shown_channel) << r.tab;
        EXPECT_EQ(v->part, r.loaded_part) << r.tab;
        const auto to = target_of(four, r.tab);
        ASSERT_TRUE(to);
        EXPECT_EQ(to->address, r.address) << r.tab;
        EXPECT_EQ(to->channel, r.channel) << r.tab;
    }
    EXPECT_FALSE(target_of(four, 4)) << "no third part";

    // A PD device: one tab without text; parts in any other mode: a tab each.
    const device_facts pd{{{1, 3}}, false, 1, 0, false};
    t = tabs(pd, first);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].text.isEmpty());
    const device_facts parts{{{2, 4}, {3, 5}}, true, 4, 0, false};
    t = tabs(parts, first);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "Channel 2 ");
    EXPECT_EQ(first, 1);
    // No tab, or none that names anything: nothing to send.
    EXPECT_FALSE(target_of(device_facts{}, 0));
    EXPECT_FALSE(target_of(two, -1));
    EXPECT_FALSE(view_of(two, -1));
    const device_facts none{{{1, 7}}, true, 0, all_channels_mode, false};
    EXPECT_TRUE(tabs(none, first).empty());
}

// The panel's request (kind, value) is queued for the part and channel of
// the selected tab: on a four-channel driver of type 460 in the
// all-channels mode with two parts, tab 3 names the second part, channel 0.
TEST(LedCalibrationDialog, APanelRequestIsQueuedForThePartAndChannelOfTheTab)
{
    page_bench b;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 7}, {3, 8}}, true, 4, all_channels_mode, true});
    dialog.load_channel = [](const tab_view&) {};
    for (int i = 1; i <= 4; ++i) dialog.tab_bar()->addTab(QString::asprintf("Channel %u ", i));
    dialog.tab_bar()->setCurrentIndex(2);
    dialog.queue_command(7, 30000);
    const std::optional<calibration_command> c = dialog.queue().take();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, 7);
    EXPECT_EQ(c->address, 8);
    EXPECT_EQ(c->channel, 0);
    EXPECT_EQ(c->value, 30000);
    EXPECT_FALSE(dialog.queue().take()) << "one request, one command";
}

// A part that was never identified carries channel number 0. As the only
// part of a one-channel driver it is that channel; otherwise its tab says
// "Channel 0 " and it names no channel of the device (0 - 1): its stored
// and 33 % values are refused with a word, since they belong to a channel,
// while its level and drive commands go to its own address.
TEST(LedCalibrationDialog, APartWithoutChannelNumberNamesNoChannelOfAnother)
{
    const auto part_of = [](uint8_t number, uint8_t address, std::optional<uint8_t> channels) {
        auto part = std::make_shared<CDALIDevice>();
        part->short_address = address;
        part->features = number;
        auto settings = std::make_shared<DALI2DimmerDeviceSettings>();
        if (channels) settings->get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = *channels;
        part->settings = settings;
        return part;
    };
    const struct {
        const char* what;
        std::vector<std::shared_ptr<CDALIDevice>> parts;
        QStringList tabs;
        int first_channel;
    } rows[] = {
        {"the only part, one channel", {part_of(0, 7, uint8_t{1})}, {"Channel 1 "}, 0},
        {"the only part, channel count unknown", {part_of(0, 7, std::nullopt)}, {"Channel 1 "}, 0},
        {"the only part of two channels", {part_of(0, 7, uint8_t{2})}, {"Channel 0 "}, -1},
        {"beside an identified part", {part_of(0, 7, uint8_t{2}), part_of(1, 8, uint8_t{2})},
         {"Channel 0 ", "Channel 1 "}, -1},
    };
    // The parts as they come sorted by channel number.
    for (const auto& r : rows) {
        const device_facts facts = facts_of(r.parts);
        int first = 0;
        QStringList shown;
        for (const tab& t : tabs(facts, first)) shown << t.text;
        EXPECT_EQ(shown, r.tabs) << r.what;
        EXPECT_EQ(first, r.first_channel) << r.what;
    }

    page_bench b;
    const device_facts facts = facts_of({part_of(0, 7, uint8_t{2}), part_of(1, 8, uint8_t{2})});
    DALI2LD_LEDCalibrationDialog dialog(b.device, facts);
    dialog.load_channel = [](const tab_view&) {};
    for (const char* text : {"Channel 0 ", "Channel 1 "}) dialog.tab_bar()->addTab(text);
    QLabel* status = dialog.findChild<QLabel*>("status");
    ASSERT_TRUE(status);
    dialog.tab_bar()->setCurrentIndex(0);
    for (const uint8_t refused : {2, 5, 6, 7, 8}) {
        status->clear();
        dialog.queue_command(refused, 1000);
        EXPECT_FALSE(dialog.queue().take()) << int(refused);
        EXPECT_EQ(status->text(), "The part has no channel number: nothing is sent.") << int(refused);
    }
    for (const uint8_t sent : {0, 1, 3, 4}) {
        status->clear();
        dialog.queue_command(sent, 100);
        const std::optional<calibration_command> c = dialog.queue().take();
        ASSERT_TRUE(c) << int(sent);
        EXPECT_EQ(c->kind, sent);
        EXPECT_EQ(c->address, 7);
        EXPECT_EQ(c->channel, 0xFF) << "no channel of the device";
        EXPECT_TRUE(status->text().isEmpty());
    }
    // The identified part's tab: its own channel 0 at its own address.
    dialog.tab_bar()->setCurrentIndex(1);
    dialog.queue_command(6, 1000);
    const std::optional<calibration_command> c = dialog.queue().take();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->address, 8);
    EXPECT_EQ(c->channel, 0);
}

// The panel's commands are posted to the dialog: moving the 33 % slider to
// 0 queues kind 2 with 655 once the event loop runs, not inside the
// slider's handler.
TEST(LedCalibrationDialog, PanelCommandsArePostedToTheDialog)
{
    page_bench b;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 7}}, true, 1, 0, false});
    dialog.load_channel = [](const tab_view&) {};
    dialog.tab_bar()->addTab(QStringLiteral("Channel 1 "));
    dialog.panel()->slider(OmbrelChannelCalibrationPanel::mid_point_slider)->setValue(0);
    EXPECT_EQ(dialog.queue().size(), 0u) << "not queued inside the slider's handler";
    QCoreApplication::processEvents();
    const std::optional<calibration_command> c = dialog.queue().take();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, 2);
    EXPECT_EQ(c->value, 655);
    EXPECT_EQ(c->address, 7);
    EXPECT_EQ(c->channel, 0);
}

// Template 489's tab control 1909 and its Close button 2, by their ids.
TEST(LedCalibrationDialog, ControlsCarryTheirDialogIds)
{
    page_bench b;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 7}}, true, 1, 0, false});
    EXPECT_EQ(find_dlg_item(&dialog, 1909), dialog.tab_control());
    auto* close = qobject_cast<QPushButton*>(find_dlg_item(&dialog, 2));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
}

// The dialog (template 489) and its channel panel (template 488) are both
// drawn in "Segoe UI" 9, and their dialog units are those of that font;
// the dialog takes the wizard tab's themed background (flags 10).
TEST(LedCalibrationDialog, DialogAndPanelTakeTheirTemplates)
{
    page_bench b;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 7}}, true, 1, 0, false});
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
    const std::pair<QWidget*, int> templates[] = {{&dialog, 489}, {dialog.panel(), 488}};
    for (const auto& [w, id] : templates) {
        EXPECT_EQ(get_dialog_template_id(w), id);
        EXPECT_EQ(w->font().family(), QStringLiteral("Segoe UI")) << id;
        EXPECT_EQ(w->font().pointSize(), 9) << id;
    }
}

TEST(LedCalibrationWorker, SameKindCommandsOfTwoChannelsBothGoOutAndBurstsBehindTheFirstCoalesce)
{
    page_bench b;
    command_log log;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 5}}, true, 2, all_channels_mode, false});
    dialog.read_calibration = [](CDALIDevice&) { return true; };
    dialog.execute_command = [&](CDALIDevice&, const calibration_command& c) { return log.execute(c); };
    dialog.pause = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    // A dragged slider on channel 1, the same slider kind on channel 2, a
    // repeat of the last one, then a different kind to end with.
    for (uint16_t v : {100, 200, 300}) dialog.queue_command({2, 5, 0, v});
    dialog.queue_command({2, 5, 1, 400});
    dialog.queue_command({2, 5, 1, 400});
    dialog.queue_command({3, 5, 0, 0});
    dialog.start_worker();
    ASSERT_TRUE(log.wait_for([&] { return !log.executed.empty() && log.executed.back().kind == 3; }));
    dialog.stop_worker();
    // The first command of a kind goes out as it is; what queued up behind
    // it while it ran is taken as its newest one: 100, then 300.
    ASSERT_EQ(log.executed.size(), 4u);
    EXPECT_EQ(log.executed[0].channel, 0);
    EXPECT_EQ(log.executed[0].value, 100) << "the first of a new kind is not merged";
    EXPECT_EQ(log.executed[1].channel, 0);
    EXPECT_EQ(log.executed[1].value, 300) << "the newest of the burst";
    EXPECT_EQ(log.executed[2].channel, 1) << "the other channel's command is not merged away";
    EXPECT_EQ(log.executed[2].value, 400);
    EXPECT_EQ(log.executed[3].kind, 3);
    EXPECT_TRUE(dialog.finished());
    deliver_posted();
    EXPECT_EQ(dialog.tab_bar()->count(), 2);
}

// The worker's bounded retries, as a dialog with retries asks for them (the
// output calibration): a refused command is tried again three times after
// pauses of 20, 40 and 80 ms, then given up and shown.
TEST(LedCalibrationWorker, BoundedRetriesPauseLongerEachTimeAndTheFailureIsShown)
{
    page_bench b;
    command_log log;
    log.fail_first = 1000;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 5}}, true, 1, 0, false});
    dialog.retry_policy.retries = 3;
    dialog.read_calibration = [](CDALIDevice&) { return true; };
    dialog.execute_command = [&](CDALIDevice&, const calibration_command& c) { return log.execute(c); };
    std::vector<std::chrono::milliseconds> pauses;
    std::mutex pauses_lock;
    dialog.pause = [&](std::chrono::milliseconds d) {
        if (d != std::chrono::milliseconds(10)) {
            std::lock_guard guard(pauses_lock);
            pauses.push_back(d);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    dialog.queue_command({6, 5, 0, 1234});
    dialog.start_worker();
    ASSERT_TRUE(log.wait_for([&] { return log.attempts >= 4; }));
    // The worker gives up: nothing more is tried for that command.
    dialog.queue_command({7, 5, 0, 1});
    ASSERT_TRUE(log.wait_for([&] { return log.attempts >= 8; }));
    dialog.stop_worker();
    EXPECT_EQ(log.attempts, 8) << "one try and three retries per command";
    {
        std::lock_guard guard(pauses_lock);
        ASSERT_GE(pauses.size(), 3u);
        EXPECT_EQ(pauses[0], std::chrono::milliseconds(20));
        EXPECT_EQ(pauses[1], std::chrono::milliseconds(40));
        EXPECT_EQ(pauses[2], std::chrono::milliseconds(80));
    }
    deliver_posted();
    EXPECT_TRUE(dialog.status_text().startsWith("Not taken by the device")) << dialog.status_text().toStdString();
}

TEST(LedCalibrationWorker, AFailedReadAsksAgainAndNoClosesTheDialog)
{
    page_bench b;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 5}}, true, 1, 0, false});
    int reads = 0;
    dialog.read_calibration = [&](CDALIDevice&) { return ++reads, false; };
    int asked = 0;
    dialog.ask_retry = [&] { return ++asked == 1; };
    dialog.open();
    dialog.start_worker();
    for (int i = 0; i < 4000 && asked < 2; ++i) {
        deliver_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(reads, 2) << "Yes read again";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible()) << "No closed it";
}

TEST(LedCalibrationWorker, TheWorkerHoldsTheBusTokenWhileItRuns)
{
    page_bench b;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 5}}, true, 1, 0, false});
    std::atomic<bool> reading{false}, release{false};
    dialog.read_calibration = [&](CDALIDevice&) {
        reading = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    dialog.start_worker();
    while (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bus_action other = bus_action::on(*b.device, "another operation").poll();
    {
        bus_action_run run(other);
        EXPECT_FALSE(run.started()) << "refused while the calibration runs";
    }
    release = true;
    dialog.stop_worker();
    bus_action_run after(bus_action::on(*b.device, "another operation").poll());
    EXPECT_TRUE(after.started());
}

// Enter ends the dialog as accepted wherever the focus is; on the Close
// button it presses Close. It never chooses a calibration point.
TEST(LedCalibrationDialog, EnterClosesTheDialog)
{
    const struct {
        const char* where;
        int item;
        int result;
    } rows[] = {
        {"a point button", OmbrelChannelCalibrationPanel::led_min_button, QDialog::Accepted},
        {"a level slider", OmbrelChannelCalibrationPanel::min_level_slider, QDialog::Accepted},
        {"the Close button", 2, QDialog::Rejected},
    };
    for (const auto& r : rows) {
        page_bench b;
        DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 5}}, true, 1, 0, false});
        dialog.load_channel = [](const tab_view&) {};
        dialog.read_calibration = [](CDALIDevice&) { return true; };
        dialog.execute_command = [](CDALIDevice&, const calibration_command&) { return true; };
        dialog.tab_bar()->addTab(QStringLiteral("Channel 1 "));
        dialog.open();
        deliver_posted();
        QWidget* target = find_dlg_item(&dialog, r.item);
        ASSERT_TRUE(target) << r.where;
        target->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        deliver_posted();
        EXPECT_FALSE(dialog.isVisible()) << r.where;
        EXPECT_EQ(dialog.result(), r.result) << r.where;
        EXPECT_FALSE(dialog.panel()->point_button(OmbrelChannelCalibrationPanel::led_min_button)->isChecked()) << r.where;
        EXPECT_EQ(dialog.queue().size(), 0u) << r.where;
    }
}

// The channel count is bank 0 cell 165 when it is known, else the count the
// first part carries from its identification, with nothing put in its place
// when that is 0: in the all-channels mode such a driver shows no tab.
TEST(LedCalibrationTabs, TheChannelCountComesFromCell165OrTheIdentification)
{
    const struct {
        const char* what;
        uint8_t identified;
        std::optional<uint8_t> cell_165;
        size_t tabs;
    } rows[] = {
        {"identified with two channels", 2, std::nullopt, 2},
        {"identified with none", 0, std::nullopt, 0},
        {"cell 165 over the identification", 0, uint8_t{3}, 3},
        {"cell 165 at 0", 2, uint8_t{0}, 0},
    };
    for (const auto& r : rows) {
        auto part = std::make_shared<CDALIDevice>();
        part->short_address = 7;
        part->info_block[0] = r.identified;
        auto settings = std::make_shared<DALI2DimmerDeviceSettings>();
        settings->bank2->cells[4] = uint8_t{all_channels_mode};
        if (r.cell_165) settings->get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = *r.cell_165;
        part->settings = settings;
        const device_facts facts = facts_of({part});
        int first = -1;
        EXPECT_EQ(tabs(facts, first).size(), r.tabs) << r.what;
        if (r.tabs == 0) EXPECT_FALSE(target_of(facts, -1)) << r.what;
    }
}

TEST(LedCalibrationWorker, ADeviceWithoutPartsGetsNoTabAndTheQuestionAtOnce)
{
    page_test_app();
    // Outside the tree a device has no physical device and so no parts.
    auto loose = std::make_shared<CDALIDevice>();
    loose->short_address = 5;
    loose->settings = std::make_shared<DALI2DimmerDeviceSettings>();
    DALI2LD_LEDCalibrationDialog dialog(loose);
    int reads = 0, asked = 0;
    dialog.read_calibration = [&](CDALIDevice&) { return ++reads, true; };
    dialog.ask_retry = [&] { return ++asked, false; };
    dialog.open();
    for (int i = 0; i < 4000 && asked == 0; ++i) {
        deliver_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(reads, 0) << "nothing to read";
    EXPECT_EQ(dialog.tab_bar()->count(), 0);
    EXPECT_FALSE(dialog.panel_area()->isVisible());
    EXPECT_FALSE(dialog.isVisible()) << "No closed it";
}

// The dialog at its template's size, 395 x 252 dialog units; the tab
// control 389 x 204 at 2,19, the channel panel 2 pixels in and 1.8 heights
// of "|Qjf|" below its top, at the panel template's 366 x 186.
TEST(LedCalibrationDialog, TemplateGeometry)
{
    page_bench b;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 5}, {2, 6}}, true, 2, 0, false});
    dialog.read_calibration = [](CDALIDevice&) { return true; };
    dialog.open();
    for (int i = 0; i < 4000 && dialog.tab_bar()->count() == 0; ++i) {
        deliver_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(dialog.tab_bar()->count(), 2);
    const auto x = [&](int u) { return dialog_units_to_pixels_x(&dialog, u); };
    const auto y = [&](int u) { return dialog_units_to_pixels_y(&dialog, u); };
    EXPECT_EQ(dialog.size(), QSize(x(395), y(252)));
    EXPECT_EQ(dialog.tab_control()->geometry(), QRect(x(2), y(19), x(389), y(204)));
    const QRect tab_control = dialog.tab_control()->geometry();
    const QRect panel(dialog.panel_area()->mapTo(&dialog, QPoint(0, 0)), dialog.panel_area()->size());
    const int h = QFontMetrics(dialog.font()).boundingRect(QStringLiteral("|Qjf|")).height();
    EXPECT_EQ(panel.topLeft(), tab_control.topLeft() + QPoint(2, static_cast<int>(1.8 * h)));
    EXPECT_EQ(panel.size(), QSize(x(366), y(186)));
    EXPECT_TRUE(tab_control.contains(panel));
    EXPECT_TRUE(dialog.panel_area()->isVisible());
    const QRect bar(dialog.tab_bar()->mapTo(&dialog, QPoint(0, 0)), dialog.tab_bar()->size());
    EXPECT_LE(bar.bottom(), panel.top()) << "the tabs above the panel";
    dialog.done(QDialog::Rejected);
}

// The dialog under Xvfb as an artefact (looked at, not compared).
TEST(LedCalibrationDialog, DISABLED_Screenshot)
{
    page_bench b;
    DALI2LD_LEDCalibrationDialog dialog(b.device, {{{1, 5}, {2, 6}}, true, 2, 0, false});
    dialog.read_calibration = [](CDALIDevice&) { return true; };
    dialog.show();
    dialog.start_worker();
    for (int i = 0; i < 4000 && dialog.tab_bar()->count() == 0; ++i) {
        deliver_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    dialog.stop_worker();
    deliver_posted();
    const char* dir = std::getenv("LED_CALIBRATION_SCREENSHOT_DIR");
    ASSERT_TRUE(dir);
    QDir().mkpath(dir);
    EXPECT_TRUE(dialog.grab().save(QString(dir) + "/led_calibration_dialog.png"));
}
