// The channels' PWM calibration against the simulated four-channel driver:
// the panel's scales and pushes, the bytes of bank 2 written under one kept
// unlock and locked again however the dialog ends (the frame log), failures
// and an abort told as such, offline work in the settings only.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <future>
#include <map>
#include <set>

#include "configurator/pages/dali2_gear/led_driver/pwm_calibration_dialog.h"
#include "configurator/pages/dali2_gear/led_driver/tests/dialog_twin_bench.h"
#include "configurator/ui/dialog_template.h"

using pwm_calibration::calibration_bytes;

namespace {

// Counts the frames equal to the given text, 0 for an empty log. The cast turns the signed result
// of std::count into the unsigned type of the numbers it is compared with.
size_t count_of(const texts& frames, const std::string& frame)
{
    return static_cast<size_t>(std::count(frames.begin(), frames.end(), frame));
}

}  // namespace

TEST(PwmCalibrationPanel, ScalesPushesAndBytes)
{
    // Qt allows no widget before the application object exists, so this comes ahead of the first
    // panel.
    page_test_app();
    struct row {
        const char* name;
        int minimum_position, maximum_position;
        const char *minimum_text, *maximum_text;
    };
    // The two sliders have different scales. The minimum runs from 0 in steps of 0.496 %, so
    // position 20 is 9.92 %. The maximum runs from 25 % to 100 % over 152 steps, so position 131
    // is 25 + 131 × 75 / 152 = 89.64 %.
    const row rows[] = {
        {"minimum at its top", 100, 152, "49.60", "100.00"},
        {"maximum at its bottom", 0, 0, "0.00", "25.00"},
        {"a window", 20, 131, "9.92", "89.64"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        UserPWMCalibrationPanel panel(0);
        // The maximum goes first to make room, because a minimum set above it would push it away
        // from the row's position.
        panel.maximum_slider()->setValue(r.maximum_position);
        panel.minimum_slider()->setValue(r.minimum_position);
        EXPECT_EQ(panel.minimum_edit()->text().toStdString(), r.minimum_text);
        EXPECT_EQ(panel.maximum_edit()->text().toStdString(), r.maximum_text);
    }
    // 49.6 × 2.56 = 126.98, so the byte is rounded to 127 and not cut to 126.
    EXPECT_EQ(pwm_calibration::bytes_of_levels(49.6, 100).minimum, 127);

    // 9.92 % .. 89.64 %: M = 25, R = 102, and the bytes give the sliders back.
    UserPWMCalibrationPanel panel(1);
    panel.maximum_slider()->setValue(131);
    panel.minimum_slider()->setValue(20);
    // Stays empty unless apply calls the handler, so the assertion after the call also proves that
    // the handler ran.
    std::optional<calibration_bytes> sent;
    panel.applied = [&](int channel, calibration_bytes b) {
        EXPECT_EQ(channel, 1);
        sent = b;
    };
    panel.apply();
    ASSERT_TRUE(sent);
    // The minimum comes first in this pair. The numbers fit a minimum in 256ths and a range in
    // 128ths: 9.92 × 2.56 = 25.4 gives 25, and (89.64 − 9.92) × 1.28 = 102.04 gives 102. The range
    // is the width of the window, not its upper end.
    EXPECT_EQ(*sent, (calibration_bytes{25, 102}));
    UserPWMCalibrationPanel again(1);
    // The bytes are coarser than the texts: 25 / 256 is 9.77 %, not 9.92 %. Loading must still
    // land on the nearest slider positions, 20 and 131, or a window would drift with repeated
    // loading and applying.
    again.load(*sent);
    EXPECT_EQ(again.minimum_slider()->value(), 20);
    EXPECT_EQ(again.maximum_slider()->value(), 131);

    // No calibration (R = 0): 0 % and 100 %.
    UserPWMCalibrationPanel none(0);
    // A range of 0 makes the minimum byte meaningless. The 40 is there to prove that it is
    // ignored: taken at its word it would show about 15.6 %.
    none.load({40, 0});
    EXPECT_EQ(none.minimum_edit()->text(), "0.00");
    EXPECT_EQ(none.maximum_edit()->text(), "100.00");

    // The minimum above the maximum pushes the maximum up, and the other way round.
    UserPWMCalibrationPanel push(0);
    push.set_maximum_level(30);
    push.set_minimum_level(40);
    // The pushed slider stops about one step, roughly 0.5 %, from the other. The bounds leave room
    // for the rounding of both levels to slider positions.
    EXPECT_GE(push.maximum_level() - push.minimum_level(), 0.25);
    EXPECT_LE(push.maximum_level() - push.minimum_level(), 0.75);
    push.set_minimum_level(45);
    push.set_maximum_level(30);
    EXPECT_GE(push.maximum_level() - push.minimum_level(), 0.25);
    EXPECT_LE(push.maximum_level() - push.minimum_level(), 0.75);
    // Tells which side gave way: the minimum came down from 45 to below 30, while the maximum was
    // not pushed back up.
    EXPECT_LT(push.minimum_level(), 30.0);
}

TEST(PwmCalibrationDialog, OneUnlockForSeveralChannelsAndTheLockAtTheEnd)
{
    led_dialog_twin t(7402, "RGBW");
    // In the bank a channel has its range first and its minimum after it, the reverse of
    // calibration_bytes. Channel n, counted from 0, uses cells 17 + 2n and 18 + 2n.
    t.held().bank2->cells[17] = uint8_t{102};
    t.held().bank2->cells[18] = uint8_t{25};
    DALI2LD_ChannelPWMUserCalibrationDialog dialog(t.device);
    dialog.message = t.recorder();
    ASSERT_EQ(dialog.panels().size(), 4u);
    EXPECT_EQ(dialog.panels()[0]->minimum_slider()->value(), 20);
    EXPECT_EQ(dialog.panels()[0]->maximum_slider()->value(), 131);
    EXPECT_EQ(dialog.panels()[1]->maximum_edit()->text(), "100.00") << "cells not read: no calibration";

    dialog.panels()[1]->set_minimum_level(10);
    dialog.panels()[1]->set_maximum_level(60);
    dialog.panels()[1]->apply();
    // The last channel is applied untouched. Its full window from 0 % to 100 % is written as range
    // 128 and minimum 0, not as the range 0 that stands for no calibration.
    dialog.panels()[3]->apply();
    EXPECT_TRUE(t.messages.empty());
    // The expected bytes are taken from the panel, because the levels 10 and 60 are first rounded
    // to slider positions.
    const calibration_bytes second = dialog.panels()[1]->last_bytes();
    // Channel 1 owns cells 19 and 20, channel 3 cells 23 and 24. The whole map is compared, so the
    // two channels that were not applied must stay unwritten.
    EXPECT_EQ(bank_cells_written(t.sent(), 2),
              (std::map<int, int>{{19, second.range}, {20, second.minimum}, {23, 128}, {24, 0}}));
    EXPECT_EQ(count_of(t.sent(), "D16 C755"), 1u) << "one unlock for both channels";
    EXPECT_EQ(count_of(t.sent(), "D16 C7FF"), 0u) << "open while the dialog is";
    EXPECT_TRUE(dialog.bank_unlocked());
    EXPECT_EQ(t.device_byte(2, 19), second.range);
    EXPECT_EQ(t.device_byte(2, 20), second.minimum);
    EXPECT_EQ(t.held().bank2->cells[19], optional_byte(second.range));
    EXPECT_EQ(t.held().bank2->cells[20], optional_byte(second.minimum));

    // Empties the log so that the count below covers the closing alone.
    t.bench->clear();
    dialog.close_button()->click();
    EXPECT_EQ(count_of(t.sent(), "D16 C7FF"), 1u) << "locked again";
    EXPECT_FALSE(dialog.bank_unlocked());
    // Location 2 holds the bank's lock byte. Reading it from the driver shows that the lock
    // arrived and was not just sent.
    EXPECT_EQ(t.device_byte(2, 2), 0xFF);
}

TEST(PwmCalibrationDialog, FailuresAndAnAbortKeepTheSettingsAndStillLock)
{
    led_dialog_twin t(7402, "RGBW");
    // Known zeros in the first channel's cells give the failures below a value to compare with:
    // the minimum of 20 % would store a byte other than 0.
    t.held().bank2->cells[17] = uint8_t{0};
    t.held().bank2->cells[18] = uint8_t{0};
    {
        // Nobody answers at the driver's address: the unlock fails.
        DALI2LD_ChannelPWMUserCalibrationDialog dialog(t.device);
        dialog.message = t.recorder();
        t.twin->set_part_short_address(0, 30);
        dialog.panels()[0]->set_minimum_level(20);
        dialog.panels()[0]->apply();
        EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Error accessing device!"});
        EXPECT_EQ(t.held().bank2->cells[18], optional_byte(0));
        t.twin->set_part_short_address(0, 9);

        // An abort during the write: nothing told, nothing stored.
        t.messages.clear();
        t.bench->clear();
        // The flag goes up ahead of the frame with index 6, when the sequence is under way. The
        // log check after apply proves that the work had got that far.
        t.bench->bus->before = [&](size_t index) {
            if (index == 6) t.bench->bus->abort_flag = true;
        };
        dialog.panels()[0]->apply();
        t.bench->bus->before = nullptr;
        EXPECT_GE(t.sent().size(), 6u) << "the abort came before the work was over";
        EXPECT_TRUE(t.messages.empty());
        EXPECT_EQ(t.held().bank2->cells[18], optional_byte(0));
        // The dialog has to take the flag down itself, otherwise the next apply would be aborted
        // as well.
        EXPECT_FALSE(t.bench->bus->abort_flag);

        // The write after a good unlock fails: told, the settings keep their bytes.
        dialog.panels()[0]->apply();
        // A failed unlock gives the same message as a failed write. Only with the bank already
        // open does the next failure test the write.
        ASSERT_TRUE(dialog.bank_unlocked());
        t.messages.clear();
        t.twin->set_part_short_address(0, 30);
        // A new level makes the attempted bytes differ from those the previous apply stored.
        // last_bytes follows the attempt even when the write fails, so the cell must not match it.
        dialog.panels()[0]->set_minimum_level(30);
        dialog.panels()[0]->apply();
        EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Error accessing device!"});
        EXPECT_NE(t.held().bank2->cells[18], optional_byte(dialog.panels()[0]->last_bytes().minimum));
        t.twin->set_part_short_address(0, 9);

        // Rejected (Escape, the close box): locked again.
        t.bench->clear();
        dialog.reject();
        EXPECT_EQ(count_of(t.sent(), "D16 C7FF"), 1u);
    }

    // A dialog destroyed without ending locks the bank all the same.
    t.bench->clear();
    {
        // This dialog ends by leaving its scope, with neither accept nor reject, so the one lock
        // frame counted afterwards has to come from its destruction.
        DALI2LD_ChannelPWMUserCalibrationDialog dialog(t.device);
        dialog.panels()[2]->apply();
        ASSERT_TRUE(dialog.bank_unlocked());
    }
    EXPECT_EQ(count_of(t.sent(), "D16 C7FF"), 1u);
    EXPECT_EQ(t.device_byte(2, 2), 0xFF);
}

TEST(PwmCalibrationDialog, OfflineStoresInTheSettingsOnly)
{
    led_dialog_twin t(7402, "RGBW");
    t.device->set_offline(true);
    DALI2LD_ChannelPWMUserCalibrationDialog dialog(t.device);
    dialog.message = t.recorder();
    dialog.panels()[2]->maximum_slider()->setValue(131);
    dialog.panels()[2]->minimum_slider()->setValue(20);
    dialog.panels()[2]->apply();
    // The bank was never unlocked offline, so ending the dialog must not send a lock frame either.
    dialog.accept();
    EXPECT_TRUE(t.messages.empty());
    EXPECT_TRUE(t.sent().empty());
    // The third panel has channel 2, so its range is in cell 17 + 4 = 21 and its minimum in 22.
    EXPECT_EQ(t.held().bank2->cells[21], optional_byte(102));
    EXPECT_EQ(t.held().bank2->cells[22], optional_byte(25));
}

// A four-output driver working as one colour gear tells one logical unit
// (bank 0 cell 25) but keeps a PWM window for each of its outputs.
TEST(PwmCalibrationDialog, AColourGearDriverOffersAPanelPerOutput)
{
    led_dialog_twin t(7402, "COL");
    // Makes sure the twin really reports one unit. If it reported four, the four panels below
    // would prove nothing.
    ASSERT_EQ(t.device_byte(0, 25), 1) << "one logical unit";
    t.device->info_block[0] = t.device_byte(0, 25);
    // Marks the count of 1 as known to the device object, so the dialog has it at hand and must
    // still offer four panels.
    t.device->set_valid(device_valid::part_count);
    DALI2LD_ChannelPWMUserCalibrationDialog dialog(t.device);
    dialog.message = t.recorder();
    ASSERT_EQ(dialog.panels().size(), 4u);
    dialog.panels()[3]->minimum_slider()->setValue(20);
    dialog.panels()[3]->maximum_slider()->setValue(131);
    dialog.panels()[3]->apply();
    dialog.accept();
    EXPECT_TRUE(t.messages.empty());
    EXPECT_EQ(t.device_byte(2, 23), 102) << "the fourth output's range";
    EXPECT_EQ(t.device_byte(2, 24), 25) << "and its minimum";
}

TEST(PwmCalibrationDialog, ClosedWhileAWriteRunsEndsAfterItAndLocks)
{
    led_dialog_twin t(7402, "RGBW");
    DALI2LD_ChannelPWMUserCalibrationDialog dialog(t.device);
    dialog.message = t.recorder();
    // Shown so that the check for invisibility at the end means something: a dialog never shown
    // would pass it anyway.
    dialog.show();
    std::promise<void> closed;
    std::future<void> closed_now = closed.get_future();
    // The hook may act once only, since setting the promise a second time would throw.
    bool asked = false;
    t.bench->bus->before = [&](size_t index) {
        if (index != 8 || asked) return;
        asked = true;
        // From a thread other than the GUI's, this call is queued, and the wait below holds the
        // frame back until reject has run. The close request therefore falls in the middle of the
        // write. It also means that apply must keep handling events while it works, or the wait
        // would never end.
        QMetaObject::invokeMethod(qApp, [&] {
            dialog.reject();
            closed.set_value();
        });
        closed_now.wait();
    };
    dialog.panels()[0]->set_minimum_level(10);
    dialog.panels()[0]->apply();
    t.bench->bus->before = nullptr;
    // Without this the test would pass even if the write had ended before the frame at which the
    // dialog is closed.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(t.messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.bank_unlocked());
    EXPECT_EQ(count_of(t.sent(), "D16 C7FF"), 1u) << "locked once, after the write";
    // The write was carried through and not cut off: the settings took the new minimum although
    // the dialog had been told to close.
    EXPECT_EQ(t.held().bank2->cells[18], optional_byte(dialog.panels()[0]->last_bytes().minimum));
}

// The channel panels stand from 5, 5 down, 10 pixels apart; "Close" comes
// under the last panel and the dialog ends 10 pixels below it.
TEST(PwmCalibrationDialog, PanelsStandTenPixelsApartFromTheCorner)
{
    led_dialog_twin t(7402, "RGBW");
    t.device->set_offline(true);
    DALI2LD_ChannelPWMUserCalibrationDialog dialog(t.device);
    dialog.show();
    // Lets Qt deliver the pending layout and resize events, so that the positions read below are
    // final.
    QCoreApplication::processEvents();
    const auto& panels = dialog.panels();
    ASSERT_EQ(panels.size(), 4u);
    EXPECT_EQ(panels[0]->pos(), QPoint(5, 5));
    for (size_t k = 1; k < panels.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(panels[k]->x(), 5);
        // QRect::bottom() is top + height − 1, so 1 is added to reach the first free pixel row and
        // 10 for the gap. With a height of h, the first panel ends at 4 + h and the second starts
        // at 15 + h.
        EXPECT_EQ(panels[k]->y(), panels[k - 1]->geometry().bottom() + 1 + 10);
    }
    const QRect close = dialog.close_button()->geometry();
    EXPECT_GE(close.top(), panels.back()->geometry().bottom() + 1);
    EXPECT_EQ(dialog.height(), close.bottom() + 1 + 10);
    // Themed as the program's other dialogs: the texture with flags 10.
    EXPECT_EQ(get_theme_dialog_texture(&dialog), is_app_themed() ? 10u : 0u);
    dialog.accept();
}

TEST(PwmCalibrationPanel, ItemsCarryTheirIdsAndAPanelWithoutChannelIsMinusOne)
{
    page_test_app();
    UserPWMCalibrationPanel panel(2);
    // A widget without the property gives 0 here, not an error. The loop below therefore asks
    // isValid first, which leaves out child widgets that carry no id.
    const auto id_of = [](const QWidget* w) { return w->property("dlg_item_id").toInt(); };
    EXPECT_EQ(id_of(panel.minimum_slider()), 2782);
    EXPECT_EQ(id_of(panel.minimum_edit()), 2783);
    EXPECT_EQ(id_of(panel.maximum_slider()), 2786);
    EXPECT_EQ(id_of(panel.maximum_edit()), 2787);
    EXPECT_EQ(id_of(panel.apply_button()), 2789);
    std::set<int> ids;
    for (const QWidget* w : panel.findChildren<QWidget*>())
        if (w->property("dlg_item_id").isValid()) ids.insert(id_of(w));
    // Comparing the whole set catches a missing id as well as an unexpected one.
    EXPECT_EQ(ids, (std::set<int>{2780, 2781, 2782, 2783, 2784, 2785, 2786, 2787, 2788, 2789}));
    // A panel built without a channel must not pass for channel 0, which is a real one.
    EXPECT_EQ(UserPWMCalibrationPanel().channel(), -1);

    led_dialog_twin t(7402, "RGBW");
    t.device->set_offline(true);
    DALI2LD_ChannelPWMUserCalibrationDialog dialog(t.device);
    EXPECT_EQ(id_of(dialog.close_button()), 2);
}
