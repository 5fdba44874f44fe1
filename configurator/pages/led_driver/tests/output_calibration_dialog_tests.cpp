// The output calibration at physical minimum on the simulated two-channel
// LED driver: the channel addresses it sets up and puts back when the dialog
// closes mid-run, the trim values on the bus and in the settings, the
// coalescing per kind for the channel handled last, the mask cell read on
// its own, every shared channel's mask written, labels and start values;
// the light put back as it was remembered at the start; the RGBW
// driver's light put back after a run, and a driver that stops answering;
// the four-channel driver reached through its channels' own addresses, and
// the bank writer's targets on it.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "configurator/pages/led_driver/output_calibration_dialog.h"
#include "configurator/pages/led_driver/tests/led_driver_twin_bench.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/controls.h"

using namespace output_calibration;
using dali_utilities::DALI;

namespace {

bool wait_until(const std::function<bool()>& done)
{
    for (int i = 0; i < 4000 && !done(); ++i) {
        for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Channel 1 of the two-channel driver without an address of its own.
struct unaddressed_channel : led_driver_twin {
    unaddressed_channel() : led_driver_twin(7403, "2CH")
    {
        for (auto& [key, part] : twin->parts) {
            part->get_bank(2)[address_location] = 0x13;
            part->get_bank(2)[address_location + 1] = 0xFF;
            part->get_bank(2)[mask_location] = 0x03;
        }
        // The page read the driver before it offered the dialog.
        held().get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 2;
        held().get_led_dimmer_bank0().cells[166] = twin->parts.at(0)->get_bank(0)[166];
    }
    uint8_t bank2(size_t at) { return device_byte(2, at); }
};

void quick(DALI2LD_OutCalibrationPHM_Dialog& d)
{
    d.mode_pause = [](std::chrono::milliseconds) {};
    d.pause = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    d.ask_retry = [] { return false; };
}

}  // namespace

TEST(OutputCalibrationAtMinimum, ClosingMidRunPutsTheAddressesAndTheMaskBack)
{
    unaddressed_channel t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    dialog.start_worker();
    ASSERT_TRUE(wait_until([&] { return t.bank2(address_location + 1) == 0x13; }))
        << "channel 2 reached at the driver's own address for the run";
    ASSERT_EQ(dialog.panels().size(), 2u);
    dialog.channel_selected(1);
    EXPECT_TRUE(dialog.panels()[1]->radio()->isChecked());
    EXPECT_FALSE(dialog.panels()[0]->radio()->isChecked());
    EXPECT_TRUE(dialog.panels()[1]->slider()->isEnabled());
    dialog.panels()[1]->slider()->setValue(77);
    ASSERT_TRUE(wait_until([&] { return t.bank2(trim_location + 1) == 77; }));
    EXPECT_EQ(t.bank2(mask_location), 0x02) << "channel 2 lit alone";
    dialog.done(QDialog::Rejected);
    EXPECT_EQ(t.bank2(address_location + 1), 0xFF) << "no address of its own again";
    EXPECT_EQ(t.bank2(address_location), 0x13);
    EXPECT_EQ(t.bank2(mask_location), 0x03) << "both channels enabled again";
    EXPECT_EQ(t.bank2(trim_location + 1), 77) << "the trim stays";
    const texts sent = t.sent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(texts(sent.end() - 6, sent.end() - 2), (texts{"D16 A302", "D16x2 1381", "D16 C7FF", "D16 1200"}))
        << "bank 2 locked again, then the light as it was";
    wait_until([&] { return t.held().bank2->cells[trim_location + 1] == optional_byte(77); });
    EXPECT_EQ(t.held().bank2->cells[trim_location + 1], optional_byte(77));
}

// Once the calibration mode is on (SET OPERATING MODE 144: DTR0 0x90,
// opcode 35 at address 9), location 5 alone is read: DTR1 = bank 2, DTR0 =
// 5, READ MEMORY LOCATION (197), with no other cell before it and no QUERY
// CONTENT DTR0 (152) after it.
TEST(OutputCalibrationAtMinimum, TheMaskIsReadAsOneCellAfterTheModeChange)
{
    unaddressed_channel t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    dialog.start_worker();
    dialog.channel_selected(0);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1201") == 1; }));
    dialog.done(QDialog::Rejected);
    const texts sent = t.sent();
    const auto mode = std::find(sent.begin(), sent.end(), "D16x2 DTR(90) 1323");
    ASSERT_GE(std::distance(mode, sent.end()), 5);
    EXPECT_EQ(texts(mode + 1, mode + 4), (texts{"D16 C302", "D16 A305", "D16 13C5"}));
    EXPECT_NE(mode[4], "D16 1398") << "no pointer check after a single cell";
}

TEST(OutputCalibrationAtMinimum, ShowingTheDialogStartsItsRun)
{
    unaddressed_channel t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    dialog.open();
    ASSERT_TRUE(wait_until([&] { return t.bank2(address_location + 1) == 0x13; }))
        << "channel 2 reached at the driver's own address for the run";
    dialog.done(QDialog::Rejected);
    EXPECT_EQ(t.bank2(address_location + 1), 0xFF) << "put back when it closes";
}

// Queued before the run: a burst is merged only for the channel handled
// last, and only with commands of its kind. Before any command no channel
// has been handled, so a drag's first value goes out on its own; a drag on
// another channel than the one just handled likewise.
TEST(OutputCalibrationAtMinimum, OnlyABurstForTheChannelHandledLastIsMerged)
{
    unaddressed_channel t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    for (uint8_t v : {10, 20, 50}) dialog.channel_moved(0, v);
    dialog.channel_selected(0);
    dialog.channel_moved(0, 60);
    for (uint8_t v : {11, 22, 33}) dialog.channel_moved(1, v);
    dialog.channel_moved(7, 99);  // no such channel: ignored
    EXPECT_EQ(dialog.queue().size(), 8u);
    dialog.start_worker();
    ASSERT_TRUE(wait_until([&] { return t.bank2(trim_location + 1) == 33; }));
    dialog.done(QDialog::Rejected);
    // WRITE MEMORY LOCATION (0xC7) with the trim value.
    const struct {
        const char* frame;
        size_t count;
        const char* why;
    } rows[] = {
        {"D16 C70A", 1, "10: the first command, no channel handled before it"},
        {"D16 C714", 0, "20: merged into the newest of the drag"},
        {"D16 C732", 1, "50, the newest of the drag"},
        {"D16 C73C", 1, "60, after the select of the same channel"},
        {"D16 C70B", 1, "11: channel 2 was not the channel handled last"},
        {"D16 C716", 0, "22: merged, channel 2 handled last now"},
        {"D16 C721", 1, "33, the newest for channel 2"},
        {"D16 1201", 1, "the select lit channel 1"},
    };
    for (const auto& r : rows) EXPECT_EQ(t.count(r.frame), r.count) << r.why;
}

// The channel panels' messages are posted to the dialog: a click on the
// radio and a moved slider reach it once the event loop runs.
TEST(OutputCalibrationAtMinimum, PanelMessagesArePostedToTheDialog)
{
    unaddressed_channel t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    ASSERT_EQ(dialog.panels().size(), 2u);
    dialog.panels()[1]->radio()->click();
    EXPECT_EQ(dialog.queue().size(), 0u) << "not inside the radio's handler";
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.queue().size(), 1u);
    EXPECT_TRUE(dialog.panels()[1]->radio()->isChecked());
    EXPECT_FALSE(dialog.panels()[0]->radio()->isChecked());
    dialog.panels()[1]->slider()->setValue(77);
    EXPECT_EQ(dialog.queue().size(), 1u) << "not inside the slider's handler";
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.queue().size(), 2u);
}

TEST(OutputCalibrationAtMinimum, LabelsAndStartValues)
{
    EXPECT_EQ(channel_label(0, 1, false), "Channel 1 ");
    EXPECT_EQ(channel_label(0, 2, true), "Channel 1 (Cold White)");
    EXPECT_EQ(channel_label(1, 2, true), "Channel 2 (Warm White)");
    EXPECT_EQ(channel_label(3, 4, true), "Channel 4 (White)");
    EXPECT_EQ(channel_label(2, 3, true), "Channel 3 (Blue)");

    unaddressed_channel t;
    DALI2LedDevsetBank& b2 = *t.held().bank2;
    t.held().get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 2;
    b2.cells[trim_location] = 40;  // locations 17 and 18 absent
    b2.cells[17 + 2] = 1;
    b2.cells[18 + 2] = 2;
    b2.cells[trim_location + 1] = 90;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    ASSERT_EQ(dialog.panels().size(), 2u);
    EXPECT_EQ(dialog.panels()[0]->edit()->text(), "0");
    EXPECT_EQ(dialog.panels()[1]->edit()->text(), "90");
    EXPECT_FALSE(dialog.panels()[0]->slider()->isEnabled()) << "unchecked at the start";
    EXPECT_EQ(dialog.windowTitle(), "Output Calibration at Physical Min");
    // Templates 464 and 495 in Segoe UI 9; the slider is the enhanced slider.
    EXPECT_EQ(get_dialog_template_id(&dialog), 464);
    EXPECT_EQ(get_dialog_template_id(dialog.panels()[0]), 495);
    EXPECT_EQ(dialog.font().pointSize(), 9);
    EXPECT_EQ(dialog.panels()[0]->slider()->minimum(), 1);
    EXPECT_EQ(dialog.panels()[0]->slider()->maximum(), 254);
}

TEST(OutputCalibrationAtMinimum, ADriverWithoutTheCalibrationModeIsLeftAsItWas)
{
    unaddressed_channel t;
    t.held().get_led_dimmer_bank0().cells[166] = 0x04;  // 146 only, not 144
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    int asked = 0;
    dialog.ask_retry = [&] { return ++asked, false; };
    dialog.open();
    dialog.start_worker();
    ASSERT_TRUE(wait_until([&] { return asked == 1; })) << "the run ends with the question";
    EXPECT_EQ(t.count("D16 C755"), 0u) << "no bank opened";
    EXPECT_EQ(t.count("1323"), 0u) << "no mode change";
    EXPECT_EQ(t.bank2(address_location + 1), 0xFF);
    EXPECT_FALSE(dialog.isVisible());
}

namespace {

// The four-channel RGBW driver in its colour mode (one colour unit at
// address 9), lit at arc power 200 with red 10, green 20, blue 30, white 40.
struct rgbw_driver : led_driver_twin {
    static constexpr uint8_t rgbw[4] = {10, 20, 30, 40};
    rgbw_driver() : led_driver_twin(7402, "COL")
    {
        parts[0]->set_device_type_list({6, 8});
        twin->set_address_table(9, 63, 63, 63);
        SimDALI2Dimmer& unit = *twin->parts.at(0);
        for (size_t k = 0; k < 4; ++k) unit.colour_image[colour_cell::rgbwaf + 3 * k + colour_cell::slot_actual] = rgbw[k];
        unit.colour_image[colour_cell::colour_status] = 0x80;  // RGBWAF colour active
        parts[0]->send_frame_with_retries(addressing_frames::frame16(0x12, 200), 1);  // DAPC 200 to address 9
        held().get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 4;
        held().get_led_dimmer_bank0().cells[166] = twin->parts.at(0)->get_bank(0)[166];
        clear();
    }
    uint8_t actual(size_t k) const
    {
        return twin->parts.at(0)->colour_image[colour_cell::rgbwaf + 3 * k + colour_cell::slot_actual].value_or(0);
    }
};

}  // namespace

TEST(OutputCalibrationAtMinimum, AnRgbwDriverGetsItsLevelsBackAfterTheRun)
{
    rgbw_driver t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    ASSERT_EQ(dialog.panels().size(), 4u);
    dialog.start_worker();
    dialog.channel_selected(3);
    ASSERT_TRUE(wait_until([&] { return t.actual(3) == 254 && t.actual(0) == 0; })) << "white lit alone";
    dialog.done(QDialog::Rejected);
    EXPECT_EQ((std::array<uint8_t, 4>{t.actual(0), t.actual(1), t.actual(2), t.actual(3)}),
              (std::array<uint8_t, 4>{10, 20, 30, 40}))
        << "red, green, blue and white as they were before the run";
    // White (amber and free colour MASK), then blue, green, red, SET
    // TEMPORARY RGB DIMLEVEL, ACTIVATE, and only then the arc power 200.
    const texts put_back{"D16 A328", "D16 C3FF",     "D16 C5FF",     "D16 DT8 13EC", "D16 C51E",
                         "D16 C314", "D16 A30A", "D16 DT8 13EB", "D16 DT8 13E2", "D16 12C8"};
    const texts sent = t.sent();
    EXPECT_NE(std::search(sent.begin(), sent.end(), put_back.begin(), put_back.end()), sent.end())
        << "the light goes back in this order";
    EXPECT_EQ(t.count("D16 12C8"), 1u);
}

TEST(OutputCalibrationAtMinimum, ADriverThatStopsAnsweringEndsTheRunWithTheQuestion)
{
    unaddressed_channel t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    std::atomic<int> asked = 0;
    dialog.ask_retry = [&] { return ++asked, false; };
    dialog.open();
    dialog.start_worker();
    ASSERT_TRUE(wait_until([&] { return t.bank2(address_location + 1) == 0x13; }));
    // From here on no channel of the driver takes a frame.
    std::atomic<bool> mute = false;
    std::atomic<size_t> muted_at = 0;
    t.bench->bus->before = [&](size_t index) {
        if (!mute) return;
        if (!muted_at) muted_at = index;
        t.twin->parts.at(0)->get_bank(2)[mask_location] = 0;
    };
    mute = true;
    dialog.channel_selected(0);
    dialog.panels()[0]->slider()->setValue(77);
    ASSERT_TRUE(wait_until([&] { return asked == 1; })) << "the run ends and asks whether to try again";
    EXPECT_EQ(dialog.status_text(), "") << "no command given up in the status line";
    EXPECT_FALSE(dialog.isVisible()) << "No closes the dialog";
    t.bench->bus->before = nullptr;
    const texts sent = t.sent();
    // After the select's DAPC to the chosen channel: the trim write tried,
    // repeated once, then the run's restore writes the cells back once.
    const auto lit = std::find(sent.begin() + static_cast<std::ptrdiff_t>(muted_at.load()), sent.end(), "D16 1201");
    ASSERT_NE(lit, sent.end());
    EXPECT_EQ(std::count(lit, sent.end(), "D16 C302"), 3) << "DTR1 = bank 2 starts every write of bank 2";
}

TEST(OutputCalibrationAtMinimum, ChoosingTheSameChannelAgainLightsItAgain)
{
    unaddressed_channel t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    dialog.start_worker();
    ASSERT_TRUE(wait_until([&] { return t.bank2(address_location + 1) == 0x13; }));
    // DAPC (address 9, level 1): the chosen channel lit at the lowest level.
    dialog.channel_selected(1);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1201") == 1; }));
    dialog.channel_selected(1);
    EXPECT_TRUE(wait_until([&] { return t.count("D16 1201") == 2; })) << "every choice of the user goes out";
    dialog.done(QDialog::Rejected);
}

TEST(OutputCalibrationAtMinimum, ARunThatNeverLitAChannelLeavesTheLightAlone)
{
    unaddressed_channel t;
    t.held().get_led_dimmer_bank0().cells[166] = 0x04;  // 146 only, not 144
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    std::atomic<int> asked = 0;
    dialog.ask_retry = [&] { return ++asked, false; };
    dialog.open();
    dialog.start_worker();
    ASSERT_TRUE(wait_until([&] { return asked == 1; })) << "the run ends with the question";
    // The levels were only queried (QUERY ACTUAL LEVEL, 0x13A0); no DAPC
    // (address byte 0x12: address 9, arc power) goes out to put them back.
    EXPECT_EQ(t.count("D16 13A0"), 1u);
    for (const std::string& f : t.sent()) EXPECT_NE(f.rfind("D16 12", 0), 0u) << f;
}

TEST(OutputCalibrationAtMinimum, ChannelsBeyondTheFourPanelsTakePartInTheRun)
{
    // The driver reports six channels, all enabled, at addresses 9, 10 and
    // 21 to 24; only four have a panel.
    unaddressed_channel t;
    for (auto& [key, part] : t.twin->parts) {
        part->get_bank(2)[address_location + 1] = 0x15;
        for (uint8_t c = 2; c < 6; ++c) part->get_bank(2)[address_location + c] = static_cast<uint8_t>(2 * (19 + c) + 1);
        part->get_bank(2)[mask_location] = 0x3F;
    }
    t.held().get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 6;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    EXPECT_EQ(dialog.panels().size(), 4u);
    dialog.start_worker();
    dialog.channel_selected(0);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1201") == 1; })) << "DAPC 1 to channel 1 (address 9)";
    dialog.done(QDialog::Rejected);
    // QUERY ACTUAL LEVEL (160) at each channel's address (asked again where
    // nobody on the simulated line answers), then DAPC 0 to every channel
    // but the selected one (channel 2's also when its level goes back).
    for (const char* query : {"D16 13A0", "D16 15A0", "D16 2BA0", "D16 2DA0", "D16 2FA0", "D16 31A0"})
        EXPECT_GE(t.count(query), 1u) << query;
    EXPECT_GE(t.count("D16 1400"), 1u);
    for (const char* off : {"D16 2A00", "D16 2C00", "D16 2E00", "D16 3000"}) EXPECT_EQ(t.count(off), 1u) << off;
}

namespace {

// The four-channel driver (7402, plain channels in mode 144) whose channels
// come in two shared pairs: channels 1 and 2 at short address 9, channels 3
// and 4 at 10. The tree's node is the one at 10, so the driver's own address
// is that of the second pair.
struct two_shared_pairs : led_driver_twin {
    static constexpr uint8_t own = 1;  // parts[1], address 10
    two_shared_pairs() : led_driver_twin(7402, "RGBW")
    {
        for (auto& [key, part] : twin->parts) {
            DALI2MemoryBank& b2 = part->get_bank(2);
            b2[address_location] = 0x13;  // (9 << 1) | 1
            b2[address_location + 1] = 0x13;
            b2[address_location + 2] = 0x15;  // (10 << 1) | 1
            b2[address_location + 3] = 0x15;
            b2[mask_location] = 0x0F;
        }
        held(own).get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 4;
        held(own).get_led_dimmer_bank0().cells[166] = twin->parts.at(0)->get_bank(0)[166];
    }
    uint8_t bank2(size_t at) { return device_byte(2, at); }
};

}  // namespace

// Lighting channel 1 alone walks the mask through the channels: each write
// of location 5 goes through the channel handled just before, which the mask
// on the driver still enables, and bank 2 is locked again through a channel
// the new mask enables; the trim and the mask put back go to the selected
// channel's address. At the driver's own address (10) no channel is enabled
// once channel 1 is lit alone.
TEST(OutputCalibrationAtMinimum, TwoSharedPairsAreReachedThroughTheirChannelAddresses)
{
    two_shared_pairs t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[two_shared_pairs::own]);
    quick(dialog);
    std::atomic<int> asked = 0;
    dialog.ask_retry = [&] { return ++asked, false; };
    ASSERT_EQ(dialog.panels().size(), 4u);
    dialog.start_worker();
    dialog.channel_selected(0);
    // DAPC (address 9, level 1): the last frame of lighting channel 1.
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1201") == 1 || asked > 0; }));
    EXPECT_EQ(t.bank2(mask_location), 0x01) << "channel 1 lit alone";
    EXPECT_EQ(t.bank2(2), 0xFF) << "bank 2 locked again";
    dialog.channel_moved(0, 77);
    ASSERT_TRUE(wait_until([&] { return t.bank2(trim_location) == 77 || asked > 0; }));
    EXPECT_EQ(t.bank2(trim_location), 77) << "the trim of channel 1 reached the driver";
    EXPECT_EQ(asked, 0) << "the run goes on";
    dialog.done(QDialog::Rejected);
    EXPECT_EQ(t.bank2(mask_location), 0x0F) << "all four channels enabled again";
    EXPECT_EQ(t.bank2(2), 0xFF);
    EXPECT_EQ(t.bank2(trim_location), 77);
    // After SET OPERATING MODE 144 (DTR0 0x90, opcode 35) at the own address
    // 10, location 5 is read (READ MEMORY LOCATION, 197) through channel 1's
    // address 9.
    const texts sent = t.sent();
    const auto mode = std::find(sent.begin(), sent.end(), "D16x2 DTR(90) 1523");
    ASSERT_NE(mode, sent.end());
    const auto read = std::find_if(mode, sent.end(), [](const std::string& f) { return f.ends_with("C5"); });
    ASSERT_NE(read, sent.end());
    EXPECT_EQ(*read, "D16 13C5");
}

namespace {

// The same driver in mode 147 with two channels: channel 1 at 9 (the own
// address), channel 2 at 10, channels 3 and 4 off without an address.
struct two_channels_in_mode_147 : led_driver_twin {
    two_channels_in_mode_147() : led_driver_twin(7402, "RGBW")
    {
        for (auto& [key, part] : twin->parts) {
            DALI2MemoryBank& b2 = part->get_bank(2);
            b2[mode_location] = 147;
            b2[address_location] = 0x13;
            b2[address_location + 1] = 0x15;
            b2[address_location + 2] = 0xFF;
            b2[address_location + 3] = 0xFF;
            b2[mask_location] = 0x03;
        }
        held().get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 4;
        held().get_led_dimmer_bank0().cells[166] = twin->parts.at(0)->get_bank(0)[166];
    }
    uint8_t bank2(size_t at) { return device_byte(2, at); }
};

}  // namespace

// The run switches to mode 144 at the own address; when it ends, the
// starting mode goes back through the channel handled last (channel 2,
// address 10), and the mask and the addresses the run gave channels 3 and 4
// after it.
TEST(OutputCalibrationAtMinimum, TheStartingModeGoesBackThroughTheChannelHandledLast)
{
    two_channels_in_mode_147 t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    dialog.start_worker();
    dialog.channel_selected(1);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1401") == 1; })) << "DAPC 1 to channel 2 (address 10)";
    dialog.done(QDialog::Rejected);
    EXPECT_EQ(t.count("D16x2 DTR(90) 1323"), 1u) << "mode 144 at the own address 9";
    EXPECT_EQ(t.count("D16x2 DTR(93) 1523"), 1u) << "mode 147 back at channel 2's address";
    EXPECT_EQ(t.count("DTR(93) 1323"), 0u);
    EXPECT_EQ(t.bank2(mode_location), 147);
    EXPECT_EQ(t.bank2(mask_location), 0x03);
    EXPECT_EQ(t.bank2(address_location + 2), 0xFF);
    EXPECT_EQ(t.bank2(address_location + 3), 0xFF);
    EXPECT_EQ(t.bank2(2), 0xFF);
}

// The bank writer takes a target only where the driver answers: its own
// address or one of its channels' (10, also as the command byte 0x15);
// never a group, broadcast or an address no channel of it holds (11 is
// another node of the tree), and then without a frame.
TEST(OutputCalibrationAtMinimum, TheBankWriterReachesTheDriverOnlyAtItsChannelAddresses)
{
    two_shared_pairs t;
    CDALIDevice& driver = *t.parts[0];  // address 9
    t.held(0).get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 4;
    DALI2LedDimmersIO::read_mode_state(driver);
    base_memory_bank image(DALI2LedDevsetBank::bank);
    image.cells[trim_location] = 0x42;
    const struct {
        int kind, address;
        bool taken;
        const char* enable;  // ENABLE WRITE MEMORY (129) at the target
    } rows[] = {
        {4, 9, true, "D16x2 1381"},     {4, 10, true, "D16x2 1581"}, {0x15, 0, true, "D16x2 1581"},
        {4, 11, false, nullptr},        {4, 20, false, nullptr},     {1, 0, false, nullptr},
        {2, 1, false, nullptr},         {4, 64, false, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.address);
        t.clear();
        EXPECT_EQ(DALI::write_memory_bank_image_at(driver, r.kind, r.address, image, trim_location, 1, true, true),
                  r.taken);
        if (!r.taken) {
            EXPECT_TRUE(t.sent().empty()) << "no frame";
            continue;
        }
        EXPECT_EQ(t.count(r.enable), 3u) << "unlock, cell and relock at the target";
        EXPECT_EQ(t.bank2(trim_location), 0x42);
    }
    bank_transaction elsewhere(driver, 11);
    base_memory_bank read(DALI2LedDevsetBank::bank);
    t.clear();
    EXPECT_EQ(elsewhere.read(read, {{DALI2LedDevsetBank::bank, mask_location, 1}}), io_not_supported);
    EXPECT_TRUE(t.sent().empty());
}

// A channel address is the driver's only when its address cell is a command
// byte 2a + 1 (a < 64), the channel is enabled in the mask as read, and no
// other node of the network has the address. Here channel 1 is at 22 (0x2D,
// enabled: taken), channel 2 at 21 (0x2B), which another gear of the network
// holds, channel 3 holds the even byte 0x82 (no address, though 0x82 >> 1
// would read as 1) and channel 4 is at 20 (0x29) but off in the mask 0x07.
TEST(OutputCalibrationAtMinimum, TheBankWriterTakesOnlyEnabledChannelAddressesNoOtherNodeHolds)
{
    two_shared_pairs t;
    CDALIDevice& driver = *t.parts[0];  // address 9
    device_ptr stranger = t.bench->network->get_or_add_sub_device(1, 21, device_class::control_gear);
    stranger->type = 1;
    stranger->ident_low = 0x4711;
    DALI2DimmerDeviceSettings& held = t.held(0);
    held.get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 4;
    held.bank2->cells[mask_location] = 0x07;
    held.bank2->cells[address_location] = 0x2D;
    held.bank2->cells[address_location + 1] = 0x2B;
    held.bank2->cells[address_location + 2] = 0x82;
    held.bank2->cells[address_location + 3] = 0x29;
    base_memory_bank image(DALI2LedDevsetBank::bank);
    image.cells[trim_location] = 0x42;

    t.clear();
    DALI::write_memory_bank_image_at(driver, 4, 22, image, trim_location, 1, true, true);
    // ENABLE WRITE MEMORY (command 129) twice at 22: command byte 0x2D.
    EXPECT_GE(t.count("D16x2 2D81"), 1u) << "an enabled channel's own address is the driver's";
    for (int address : {21, 1, 20}) {
        SCOPED_TRACE(address);
        t.clear();
        EXPECT_FALSE(DALI::write_memory_bank_image_at(driver, 4, address, image, trim_location, 1, true, true));
        EXPECT_FALSE(DALI::write_memory_bank_image_at(driver, addressing_frames::command_byte(address), 0, image, trim_location, 1,
                                                      true, true));
        EXPECT_FALSE(device_answers_at(driver, static_cast<uint8_t>(address)));
        bank_transaction there(driver, static_cast<uint8_t>(address));
        EXPECT_FALSE(there.addressable());
        EXPECT_TRUE(t.sent().empty()) << "no frame";
    }
}

namespace {

// The driver's bank 2 mask is changed under the run once the dialog is
// closing: from then on only channels 3 and 4 (address 10) answer.
struct mask_changed_at_close {
    std::atomic<bool> armed = false;
    explicit mask_changed_at_close(led_driver_twin& t, uint8_t mask, bool once)
    {
        t.bench->bus->before = [this, &t, mask, once](size_t) {
            if (!armed) return;
            if (once) armed = false;
            for (auto& [key, part] : t.twin->parts) part->get_bank(2)[mask_location] = mask;
        };
    }
};

}  // namespace

// Channel 1 lit alone: the mask goes back first through its address 9. When
// nothing answers there any more, the other addresses the mask as read
// enables are tried: at 10 (channels 3 and 4) the mask 0x0F reaches the
// driver, and the run ends without the question.
TEST(OutputCalibrationAtMinimum, TheMaskGoesBackThroughAnotherChannelAddressWhenTheFirstIsDeaf)
{
    two_shared_pairs t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[two_shared_pairs::own]);
    quick(dialog);
    std::atomic<int> asked = 0;
    dialog.ask_retry = [&] { return ++asked, false; };
    dialog.start_worker();
    dialog.channel_selected(0);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1201") == 1 || asked > 0; }));
    ASSERT_EQ(t.bank2(mask_location), 0x01);
    mask_changed_at_close change(t, 0x0C, true);
    t.clear();
    change.armed = true;
    dialog.done(QDialog::Rejected);
    t.bench->bus->before = nullptr;
    EXPECT_EQ(t.bank2(mask_location), 0x0F) << "all four channels enabled again";
    EXPECT_EQ(t.bank2(2), 0xFF) << "bank 2 locked again";
    EXPECT_EQ(asked, 0);
    // ENABLE WRITE MEMORY (129) at 9 (0x13) unheard, then at 10 (0x15).
    const texts sent = t.sent();
    const auto at9 = std::find(sent.begin(), sent.end(), "D16x2 1381");
    ASSERT_NE(at9, sent.end());
    EXPECT_NE(std::find(at9, sent.end(), "D16x2 1581"), sent.end());
}

// Closing while the driver takes no frame: the mask and the address the run
// gave channel 2 cannot go back, and the user is asked whether to try again
// (No closes the dialog).
TEST(OutputCalibrationAtMinimum, AMaskThatCannotGoBackIsTold)
{
    unaddressed_channel t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    std::atomic<int> asked = 0;
    dialog.ask_retry = [&] { return ++asked, false; };
    dialog.open();
    dialog.start_worker();
    dialog.channel_selected(1);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1201") == 1 || asked > 0; }));
    ASSERT_EQ(t.bank2(mask_location), 0x02);
    mask_changed_at_close mute(t, 0x00, false);
    mute.armed = true;
    dialog.done(QDialog::Rejected);
    t.bench->bus->before = nullptr;
    EXPECT_EQ(asked, 1) << "the user is told that the driver was not put back";
    EXPECT_FALSE(dialog.isVisible()) << "No closes the dialog";
}

namespace {

// The RGBW driver with channel 0 (the colour unit, lit 10, 20, 30, 40) at
// address 9 and channel 1 at 10, where the tree's node is; the part at 10
// holds other colours (50, 60, 70, 80).
struct rgbw_node_at_channel_two : rgbw_driver {
    rgbw_node_at_channel_two()
    {
        twin->set_address_table(9, 10, 63, 63);
        for (auto& [key, part] : twin->parts) part->get_bank(2)[mask_location] = 0x0F;
        SimDALI2Dimmer& other = *twin->parts.at(1);
        for (size_t k = 0; k < 4; ++k)
            other.colour_image[colour_cell::rgbwaf + 3 * k + colour_cell::slot_actual] = uint8_t(50 + 10 * k);
        other.colour_image[colour_cell::colour_status] = 0x80;
        parts[1]->set_device_type_list({6, 8});
        held(1).get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell] = 4;
        held(1).get_led_dimmer_bank0().cells[166] = twin->parts.at(0)->get_bank(0)[166];
        clear();
    }
};

}  // namespace

// The colours are asked at channel 0's address 9 (QUERY COLOUR VALUE, 250,
// with DTR0 = 233 for red), where the run lights the unit and puts it back;
// each SET TEMPORARY WAF DIMLEVEL (236) takes white from DTR0 and finds
// amber (DTR1) and the free colour (DTR2) at MASK, not the green and blue
// or bank values of the frames before.
TEST(OutputCalibrationAtMinimum, TheColourUnitIsAskedAtItsAddressAndWhiteSetAlone)
{
    rgbw_node_at_channel_two t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[1]);
    quick(dialog);
    std::atomic<int> asked = 0;
    dialog.ask_retry = [&] { return ++asked, false; };
    ASSERT_EQ(dialog.panels().size(), 4u);
    dialog.start_worker();
    dialog.channel_selected(3);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 DT8 13E2") >= 1 || asked > 0; })) << "ACTIVATE at 9";
    dialog.done(QDialog::Rejected);
    EXPECT_EQ(asked, 0);
    const texts sent = t.sent();
    const texts ask_red{"D16 A3E9", "D16 DT8 13FA"};
    EXPECT_NE(std::search(sent.begin(), sent.end(), ask_red.begin(), ask_red.end()), sent.end());
    EXPECT_EQ(t.count("DT8 15FA"), 0u) << "no colour asked at the node's address 10";
    const texts white_lit{"D16 A3FE", "D16 C3FF", "D16 C5FF", "D16 DT8 13EC"};
    EXPECT_NE(std::search(sent.begin(), sent.end(), white_lit.begin(), white_lit.end()), sent.end())
        << "white 254, amber and free colour MASK";
    const texts put_back{"D16 A328",     "D16 C3FF",     "D16 C5FF",     "D16 DT8 13EC", "D16 C51E",
                         "D16 C314",     "D16 A30A",     "D16 DT8 13EB", "D16 DT8 13E2", "D16 12C8"};
    EXPECT_NE(std::search(sent.begin(), sent.end(), put_back.begin(), put_back.end()), sent.end())
        << "white with amber and free colour MASK, then blue, green, red, the level";
    EXPECT_EQ((std::array<uint8_t, 4>{t.actual(0), t.actual(1), t.actual(2), t.actual(3)}),
              (std::array<uint8_t, 4>{10, 20, 30, 40}))
        << "the unit's own colours back";
}

// Both channels share address 9, so location 5 says which of them answers
// there. Lighting channel 2 sends mask 0x01, then 0x02; the driver takes no
// 0x02 (WRITE MEMORY LOCATION 0xC7 with 0x02 lost). Lighting channel 1 next
// writes each shared channel's mask before its DAPC again: 0x02 for channel
// 2 (DAPC 0), then 0x01 for channel 1 (DAPC 1), although the run's copy
// already held 0x02.
TEST(OutputCalibrationAtMinimum, EverySharedChannelsMaskGoesOutAgainAfterAWriteTheDriverMissed)
{
    unaddressed_channel t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    std::atomic<bool> lose = true;
    t.bench->bus->lost_with = [&](size_t index) -> std::optional<int> {
        if (lose && t.bench->bus->sent[index].text() == "D16 C702") return -2;
        return std::nullopt;
    };
    dialog.start_worker();
    ASSERT_TRUE(wait_until([&] { return t.bank2(address_location + 1) == 0x13; }));
    dialog.channel_selected(1);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1201") == 1; }));
    EXPECT_EQ(t.bank2(mask_location), 0x01) << "the driver missed 0x02";
    lose = false;
    t.clear();
    dialog.channel_selected(0);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1201") == 1; }));
    dialog.done(QDialog::Rejected);
    t.bench->bus->lost_with = nullptr;
    const texts sent = t.sent();
    const auto second = std::find(sent.begin(), sent.end(), "D16 C702");
    ASSERT_NE(second, sent.end()) << "channel 2's mask written again";
    const auto off = std::find(second, sent.end(), "D16 1200");
    const auto first = std::find(off, sent.end(), "D16 C701");
    EXPECT_NE(std::find(first, sent.end(), "D16 1201"), sent.end()) << "0x02, DAPC 0, 0x01, DAPC 1";
}

namespace {

// The RGBW driver in its colour mode whose node in the tree lists no
// device type 8: a run on its plain channels (mode 144).
struct rgbw_driver_on_a_plain_node : rgbw_driver {
    rgbw_driver_on_a_plain_node() { parts[0]->set_device_type_list({6}); }
};

}  // namespace

// The light goes back as it was remembered at the start: the driver started
// in the colour mode (146), so white, blue, green and red go back before the
// arc power 200, also though the run lit plain channels; the mode goes back
// to 146 (DTR0 0x92, SET OPERATING MODE at address 9).
TEST(OutputCalibrationAtMinimum, AColourModeStartGetsItsColourBackAfterAPlainRun)
{
    rgbw_driver_on_a_plain_node t;
    DALI2LD_OutCalibrationPHM_Dialog dialog(t.parts[0]);
    quick(dialog);
    std::atomic<int> asked = 0;
    dialog.ask_retry = [&] { return ++asked, false; };
    ASSERT_EQ(dialog.panels().size(), 4u);
    EXPECT_EQ(dialog.panels()[0]->radio()->text(), "Channel 1 ") << "not a colour device";
    dialog.start_worker();
    dialog.channel_selected(0);
    ASSERT_TRUE(wait_until([&] { return t.count("D16 1201") >= 1 || asked > 0; })) << "DAPC 1 to address 9";
    dialog.done(QDialog::Rejected);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(t.count("D16x2 DTR(90) 1323"), 1u) << "the run in mode 144";
    EXPECT_EQ(t.count("D16x2 DTR(92) 1323"), 1u) << "mode 146 back";
    const texts put_back{"D16 A328", "D16 C3FF", "D16 C5FF", "D16 DT8 13EC", "D16 C51E",
                         "D16 C314", "D16 A30A", "D16 DT8 13EB", "D16 DT8 13E2", "D16 12C8"};
    const texts sent = t.sent();
    EXPECT_NE(std::search(sent.begin(), sent.end(), put_back.begin(), put_back.end()), sent.end())
        << "white, blue, green, red, ACTIVATE, then the arc power";
}
