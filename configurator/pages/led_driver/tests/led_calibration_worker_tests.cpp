// The calibration worker on the simulated LED driver: the frames of each
// command kind, the fade-time guard, the bank writes and their commit into
// the settings, and the dialog around it (tabs from the driver, the panel's
// commands on the bus, a vanished driver).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>
#include <QTabBar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/pages/led_driver/channel_calibration_panel.h"
#include "configurator/pages/led_driver/led_calibration_dialog.h"
#include "configurator/pages/led_driver/led_calibration_worker.h"
#include "configurator/pages/led_driver/tests/led_driver_twin_bench.h"

using namespace led_calibration;
using namespace led_calibration_cells;

namespace {

void deliver_posted()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Lets the event loop run until done() holds (or a generous bound passes).
bool wait_until(const std::function<bool()>& done)
{
    for (int i = 0; i < 4000 && !done(); ++i) {
        deliver_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The frames of a run before the end of its session (TERMINATE, then STOP
// QUIESCENT MODE to the control devices).
texts before_session_end(const texts& sent)
{
    return texts(sent.begin(), std::find(sent.begin(), sent.end(), "D16 A100"));
}

// Opens the dialog with short pauses and a retry question that counts its
// askings and answers No; true once the worker has shown its one tab.
bool open_with_one_tab(DALI2LD_LEDCalibrationDialog& dialog, std::atomic<int>& asked)
{
    dialog.pause = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    dialog.ask_retry = [&asked] { return ++asked, false; };
    dialog.open();
    dialog.start_worker();
    return wait_until([&] { return dialog.tab_bar()->count() == 1; });
}

texts frames_of(led_driver_twin& t, worker& w, const calibration_command& c, bool* ok = nullptr)
{
    t.clear();
    const bool taken = w.execute(c);
    if (ok) *ok = taken;
    return t.sent();
}

}  // namespace

TEST(LedCalibrationCommands, TheMidPointDrivesItsLevelOnTheDimmingCurve)
{
    const struct {
        uint16_t mid_point;
        uint8_t level;
    } rows[] = {{0, 0}, {21844, 214}, {58981, 250}, {65535, 254}};
    for (const auto& r : rows) EXPECT_EQ(mid_point_level(r.mid_point), r.level) << r.mid_point;
}

TEST(LedCalibrationCommands, EachKindSendsItsFrames)
{
    led_driver_twin t;
    std::map<uint8_t, uint8_t> fades;
    worker w(t.parts, fades);
    ASSERT_TRUE(w.begin());
    const struct {
        calibration_command command;
        texts frames;
    } rows[] = {
        {{kind::set_min_level, 9, 0, 20}, {"D16x2 DTR(14) 132B"}},
        {{kind::set_max_level, 9, 0, 240}, {"D16x2 DTR(F0) 132A"}},
        {{kind::drive_max, 9, 0, 0}, {"D16 13A5", "D16x2 DTR(00) 132E", "D16 12FE", "D16x2 DTR(00) 132E"}},
        {{kind::drive_min, 9, 0, 0}, {"D16x2 DTR(00) 132E", "D16 1201", "D16x2 DTR(00) 132E"}},
        {{kind::store_min_calibration, 9, 0, 0x1234}, bank_write_frames(0x13, 9, {{3, {0x34, 0x12}}})},
    };
    for (const auto& r : rows) {
        bool ok = false;
        EXPECT_EQ(frames_of(t, w, r.command, &ok), r.frames) << int(r.command.kind);
        EXPECT_TRUE(ok) << int(r.command.kind);
    }
}

TEST(LedCalibrationCommands, TheFadeTimeIsAskedOnceAndPutBackAfterEveryDrive)
{
    led_driver_twin t;
    t.twin->parts.at(0)->set_cell(gear_cell::fade_time, 7);
    t.twin->parts.at(0)->set_cell(gear_cell::fade_rate, 3);
    std::map<uint8_t, uint8_t> fades;
    {
        worker w(t.parts, fades);
        ASSERT_TRUE(w.begin());
        EXPECT_EQ(frames_of(t, w, {kind::drive_min, 9, 0, 0}),
                  (texts{"D16 13A5", "D16x2 DTR(00) 132E", "D16 1201", "D16x2 DTR(07) 132E"}));
        EXPECT_EQ(fades.at(9), 7) << "the answer 0x73 keeps its fade time 7";
    }
    // A later run (a retry of the dialog) reuses the stored fade time.
    worker again(t.parts, fades);
    ASSERT_TRUE(again.begin());
    EXPECT_EQ(frames_of(t, again, {kind::drive_max, 9, 0, 0}),
              (texts{"D16x2 DTR(00) 132E", "D16 12FE", "D16x2 DTR(07) 132E"}));
}

TEST(LedCalibrationCommands, BankWritesReachTheDriverAndTheSettingsOnlyWhenTaken)
{
    // Four channels: channel 3's 33 % point lies at locations 33 and 34.
    led_driver_twin t(7402, "RGBW");
    std::map<uint8_t, uint8_t> fades;
    {
        worker w(t.parts, fades);
        ASSERT_TRUE(w.begin());
        bool ok = false;
        frames_of(t, w, {kind::store_mid_point, 9, 3, 0xABCD}, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(t.device_byte(9, 33), 0xCD);
        EXPECT_EQ(t.device_byte(9, 34), 0xAB);
        frames_of(t, w, {kind::store_max_calibration, 9, 1, 60000}, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(t.device_byte(9, 15) | t.device_byte(9, 16) << 8, 60000);
        EXPECT_EQ(w.adapter()->get_value(max_calibration, 1), 60000);
        EXPECT_EQ(frames_of(t, w, {kind::store_mid_calibration, 9, 4, 1}, &ok), texts{}) << "channel 4 has no cells";
        // A driver that stops answering: the write fails and the image keeps its value.
        t.twin->set_part_short_address(0, 40);
        frames_of(t, w, {kind::store_min_calibration, 9, 2, 777}, &ok);
        EXPECT_FALSE(ok) << "the unlock was not confirmed";
        EXPECT_NE(w.adapter()->get_value(min_calibration, 2), 777);
        w.end();
        EXPECT_FALSE(t.held().bank9->cells[33] == optional_byte(0xCD)) << "committed only when the worker goes";
    }
    EXPECT_EQ(t.held().bank9->get_u16_le({9, 33, 2}, 0), 0xABCD);
    EXPECT_EQ(t.held().bank9->get_u16_le({9, 15, 2}, 0), 60000);
    EXPECT_NE(t.held().bank9->get_u16_le({9, location(min_calibration, 2), 2}, 0), 777);
}

TEST(LedCalibrationCommands, NoFrameForAPartWithoutAddressOrAtAnUnknownAddress)
{
    led_driver_twin t;
    std::map<uint8_t, uint8_t> fades;
    worker w(t.parts, fades);
    ASSERT_TRUE(w.begin());
    bool ok = true;
    EXPECT_EQ(frames_of(t, w, {kind::drive_min, 255, 0, 0}, &ok), texts{});
    EXPECT_FALSE(ok);
    EXPECT_EQ(frames_of(t, w, {kind::set_min_level, 30, 0, 5}, &ok), texts{});
    EXPECT_FALSE(ok);
}

TEST(LedCalibrationDialogOnTheDriver, TwoChannelsReadCalibratedAndCommittedThroughTheFrameLog)
{
    led_driver_twin t(7403, "2CH");
    {
        DALI2LD_LEDCalibrationDialog dialog(t.parts[1]);
        ASSERT_EQ(dialog.parts().size(), 2u);
        EXPECT_EQ(dialog.parts()[0], t.parts[0]) << "sorted by channel number";
        dialog.pause = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        dialog.start_worker();
        ASSERT_TRUE(wait_until([&] { return dialog.tab_bar()->count() == 2; }));
        EXPECT_EQ(dialog.tab_bar()->tabText(0), "Channel 1 ");
        EXPECT_EQ(dialog.tab_bar()->tabText(1), "Channel 2 ");
        OmbrelChannelCalibrationPanel* panel = dialog.panel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->channel(), 0);
        // On the second tab: "LED MIN", then its calibration slider.
        dialog.tab_bar()->setCurrentIndex(1);
        EXPECT_EQ(panel->channel(), 1);
        t.clear();
        panel->point_button(OmbrelChannelCalibrationPanel::led_min_button)->click();
        ASSERT_TRUE(panel->slider(OmbrelChannelCalibrationPanel::min_calibration_slider)->isEnabled());
        panel->slider(OmbrelChannelCalibrationPanel::min_calibration_slider)->setValue(1500);
        ASSERT_TRUE(wait_until([&] { return t.device_byte(9, 11) == (1500 & 0xFF); }));
        dialog.done(QDialog::Rejected);
        EXPECT_EQ(t.count("D16 1401"), 1u) << "the minimum of the second part, at its own address";
        EXPECT_EQ(t.device_byte(9, 12), 1500 >> 8);
        EXPECT_EQ(t.held(0).bank9->get_u16_le({9, 11, 2}, 0), 1500) << "channel 2's cells in the first part's bank";
    }
    deliver_posted();
}

// A command whose frames end in bus errors is sent again until it goes
// through: no give-up, no status text, no extra frame, no question.
TEST(LedCalibrationDialogOnTheDriver, ACommandLostToBusErrorsIsSentAgainUntilItGoesThrough)
{
    led_driver_twin t;
    DALI2LD_LEDCalibrationDialog dialog(t.parts[0]);
    std::atomic<int> asked{0};
    ASSERT_TRUE(open_with_one_tab(dialog, asked));
    // Five executions in a row end in a bus error (three attempts each).
    std::atomic<int> lost{5 * 3};
    t.bench->bus->lost_with = [&](size_t) -> std::optional<int> {
        if (lost <= 0) return std::nullopt;
        --lost;
        return -3;
    };
    t.clear();
    dialog.queue_command(kind::set_min_level, 20);
    ASSERT_TRUE(wait_until([&] { return t.twin->parts.at(0)->cell(gear_cell::minimum) == 20; }));
    dialog.stop_worker();
    t.bench->bus->lost_with = nullptr;
    deliver_posted();
    // DTR0 = 20 with SET MIN LEVEL (0x2B, twice) to address byte 9 * 2 + 1.
    EXPECT_EQ(before_session_end(t.sent()), texts(16, "D16x2 DTR(14) 132B"))
        << "15 lost, then the one that went through";
    EXPECT_EQ(t.count("D16 1391"), 0u) << "no QUERY CONTROL GEAR PRESENT";
    EXPECT_EQ(dialog.status_text(), QString()) << "the retry notice is cleared once the command went through";
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dali_parameters_adapter(t.parts[0]->settings.get()).get_min_level(), 20);
}

// A driver gone from its address never answers the fade-time query: the
// drive is asked again until the dialog stops the worker, which ends the
// run without the retry question; the dialog shows nothing meanwhile.
TEST(LedCalibrationDialogOnTheDriver, AVanishedDriverIsAskedUntilTheDialogStopsTheWorker)
{
    led_driver_twin t;
    DALI2LD_LEDCalibrationDialog dialog(t.parts[0]);
    std::atomic<int> asked{0};
    ASSERT_TRUE(open_with_one_tab(dialog, asked));
    std::atomic<size_t> frames{0};
    t.bench->bus->before = [&](size_t) { ++frames; };
    t.twin->set_part_short_address(0, 40);  // gone from address 9
    t.clear();
    dialog.queue_command(kind::drive_min, 0);
    ASSERT_TRUE(wait_until([&] { return frames >= 60 || asked > 0; }));
    dialog.stop_worker();
    t.bench->bus->before = nullptr;
    deliver_posted();
    EXPECT_EQ(asked, 0) << "a stopped run asks nothing";
    EXPECT_TRUE(dialog.finished());
    const texts sent = before_session_end(t.sent());
    EXPECT_GE(sent.size(), 60u);
    EXPECT_EQ(t.count("D16 13A5"), sent.size()) << "only the fade-time query, again and again";
    EXPECT_EQ(t.count("D16 1201"), 0u) << "no drive without the fade time";
    EXPECT_EQ(dialog.status_text(), QString()) << "nothing shown while the command is sent again";
    EXPECT_TRUE(dialog.isVisible());
}

// A bank write the driver does not take (its unlock is not echoed) goes out
// once, is shown in the status line, and does not count as done: the same
// command asked again goes out again instead of being dropped as a repeat.
TEST(LedCalibrationDialogOnTheDriver, ARefusedBankWriteGoesOutOnceIsShownAndIsNoRepeat)
{
    led_driver_twin t;
    t.twin->set_part_short_address(0, 40);  // nobody at address 9 echoes
    // The unlocks (WRITE MEMORY LOCATION 0x55: 0xC7 0x55) of one refused write.
    size_t one_write = 0;
    {
        std::map<uint8_t, uint8_t> fades;
        worker w(t.parts, fades);
        t.twin->set_part_short_address(0, 9);
        ASSERT_TRUE(w.begin());
        t.twin->set_part_short_address(0, 40);
        bool ok = true;
        frames_of(t, w, {kind::store_min_calibration, 9, 0, 777}, &ok);
        ASSERT_FALSE(ok);
        one_write = t.count("D16 C755");
        ASSERT_GT(one_write, 0u);
    }
    t.twin->set_part_short_address(0, 9);
    DALI2LD_LEDCalibrationDialog dialog(t.parts[0]);
    std::atomic<int> asked{0};
    ASSERT_TRUE(open_with_one_tab(dialog, asked));
    t.twin->set_part_short_address(0, 40);
    t.clear();
    for (size_t tries : {1u, 2u}) {
        dialog.queue_command(kind::store_min_calibration, 777);
        ASSERT_TRUE(wait_until([&] { return dialog.status_text().startsWith("Not taken by the device"); }))
            << dialog.status_text().toStdString();
        // The notice comes after the last try.
        EXPECT_EQ(t.count("D16 C755"), tries * one_write);
        dialog.findChild<QLabel*>("status")->clear();
    }
    dialog.stop_worker();
    deliver_posted();
    EXPECT_EQ(asked, 0);
}

// The read-done notice goes out before the network is looked up: a first
// part without a network after a good read shows its tabs, then the retry
// question, with the bus retries put back.
TEST(LedCalibrationDialogOnTheDriver, TheReadIsShownBeforeAMissingNetworkEndsTheRun)
{
    size_t read_frames = 0;
    {
        led_driver_twin t;
        DALI2LD_LEDCalibrationDialog dialog(t.parts[0]);
        dialog.start_worker();
        ASSERT_TRUE(wait_until([&] { return dialog.tab_bar()->count() == 1; }));
        read_frames = t.sent().size();
        dialog.stop_worker();
        deliver_posted();
    }
    ASSERT_GT(read_frames, 0u);
    led_driver_twin t;
    t.parts[0]->bus_retries = 0;
    const device_ptr parent = t.parts[0]->get_parent();
    t.bench->bus->after = [&](size_t index) {
        if (index + 1 == read_frames) t.parts[0]->set_parent(nullptr);
    };
    DALI2LD_LEDCalibrationDialog dialog(t.parts[0]);
    std::atomic<int> asked{0};
    int tabs_at_question = -1;
    dialog.ask_retry = [&] {
        tabs_at_question = dialog.tab_bar()->count();
        return ++asked, false;
    };
    dialog.open();
    dialog.start_worker();
    ASSERT_TRUE(wait_until([&] { return asked > 0; }));
    t.bench->bus->after = nullptr;
    t.parts[0]->set_parent(parent);
    EXPECT_EQ(tabs_at_question, 1) << "the tabs of the read come first";
    EXPECT_EQ(dialog.progress_window(), nullptr);
    EXPECT_EQ(t.parts[0]->bus_retries, 1) << "put back, at least 1";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(LedCalibrationDialogOnTheDriver, TheFactsComeFromTheFirstPart)
{
    led_driver_twin t(7403, "2CH");
    for (const device_ptr& p : t.parts) p->type = 460;
    t.held().get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 4;
    t.held().bank2->cells[4] = all_channels_mode;
    const device_facts f = facts_of(parts_of(t.parts[1]));
    ASSERT_EQ(f.parts.size(), 2u);
    EXPECT_EQ(f.parts[0].short_address, 9);
    EXPECT_EQ(f.parts[1].channel_number, 2);
    EXPECT_TRUE(f.type_460);
    EXPECT_TRUE(f.dimmer_settings);
    EXPECT_EQ(f.channel_count, 4);
    EXPECT_EQ(f.operating_mode, all_channels_mode);
    int first = -1;
    EXPECT_EQ(tabs(f, first).size(), 4u);
    EXPECT_EQ(target_of(f, 2)->address, 10) << "tab 3 commands the second part";
}
