// The output-mode dialog against the simulated drivers of three and four
// channels: what it offers, the confirmation on four channels, the write and
// read-back of location 14 (the frame log), failure and offline work.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <map>

#include "configurator/ui/dialog_template.h"
#include "configurator/pages/dali2_gear/led_driver/output_mode_dialog.h"
#include "configurator/pages/dali2_gear/led_driver/tests/dialog_twin_bench.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"

namespace {

// The question as it stands when no string table is installed. Tests compare it whole with the
// recorded message, so a changed line break or umlaut fails them.
const std::wstring warning_text =
    L"Warnung! Die Lampe kann durch erhöhte Leistung beschädigt werden!\n"
    L"Sind Sie sicher, dass Sie den Output mode ändern möchten?";

}  // namespace

TEST(OutputModeDialog, FourChannelsAskBeforeTheWhiteChannelIsFreed)
{
    led_dialog_twin t(7402, "RGBW");
    // The held mode is set before the dialog is built, because the constructor picks the checked
    // radio from it. Cell 14 = 0 checks the first radio on this driver.
    t.held().bank2->cells[14] = uint8_t{0};
    DALI2LD_OutputModeChangeDialog dialog(nullptr, t.device);
    // The recorder keeps the text of a message box and replies with the value of t.answer at that
    // moment, so the answer can be changed between two calls of OnOK.
    dialog.message = t.recorder();
    EXPECT_TRUE(dialog.all_normalized()->isChecked());
    // The dialog is never shown, so isVisible would be false for all its controls. isHidden tells
    // which ones were hidden on purpose.
    EXPECT_FALSE(dialog.rgb_normalized()->isHidden());
    EXPECT_TRUE(dialog.none_restricted()->isHidden());
    EXPECT_TRUE(dialog.warning()->isHidden());
    EXPECT_EQ(dialog.rgb_normalized()->text(), "RGB Channels Normalized,\nW channel not restricted");

    // "No" changes nothing and sends nothing.
    dialog.rgb_normalized()->setChecked(true);
    t.answer = IDNO;
    dialog.OnOK();
    EXPECT_EQ(t.messages, std::vector<std::wstring>{warning_text});
    EXPECT_TRUE(t.sent().empty());
    // A QDialog starts with the result Rejected, so this shows that OnOK did not reach accept.
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // "Yes": location 14 written, read back and kept.
    t.messages.clear();
    t.answer = IDYES;
    // The second radio is still checked from the refused attempt, so this call asks about the same
    // change from 0 to 1.
    dialog.OnOK();
    EXPECT_EQ(t.messages, (std::vector<std::wstring>{warning_text, L"Output Mode changed successfuly."}));
    // The map holds location and value of the writes to bank 2 found in the frame log. Comparing
    // it whole also proves that no other cell was touched. The next two lines check the driver's
    // memory and the held settings.
    EXPECT_EQ(bank_cells_written(t.sent(), 2), (std::map<int, int>{{14, 1}}));
    EXPECT_EQ(t.device_byte(2, 14), 1);
    EXPECT_EQ(t.held().bank2->cells[14], optional_byte(1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(OutputModeDialog, WhatEachDriverOffersAndStores)
{
    // An empty stored value stands for a mode that was never read. two_choices tells whether the
    // second radio is offered beside the first.
    struct row {
        const char* name;
        int article;
        const char* suffix;
        std::optional<uint8_t> stored;
        bool two_choices, first_checked, second_checked;
    };
    // The same radio stands for different values: mode 1 checks the first radio on three channels
    // but the second on four. A mode that was not read leaves three channels without a choice,
    // while four channels take it as 0. On three channels mode 2 matches no radio.
    const row rows[] = {
        {"three channels, mode 1", 7401, "RGB", 1, false, true, false},
        {"three channels, no mode read", 7401, "RGB", std::nullopt, false, false, false},
        {"three channels, mode 2", 7401, "RGB", 2, false, false, false},
        {"four channels, no mode read counts as 0", 7402, "RGBW", std::nullopt, true, true, false},
        {"four channels, mode 1", 7402, "RGBW", 1, true, false, true},
        {"one channel, mode 0", 7404, "", 0, true, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        led_dialog_twin t(r.article, r.suffix);
        // The cell is assigned even when the row has no value, so that the row does not depend on
        // what the twin starts with.
        t.held().bank2->cells[14] = r.stored ? optional_byte(*r.stored) : optional_byte{};
        DALI2LD_OutputModeChangeDialog dialog(nullptr, t.device);
        EXPECT_EQ(!dialog.rgb_normalized()->isHidden(), r.two_choices);
        EXPECT_EQ(dialog.all_normalized()->isChecked(), r.first_checked);
        EXPECT_EQ(dialog.rgb_normalized()->isChecked(), r.second_checked);
    }

    // Three channels: the one choice is stored as 1, without a question.
    led_dialog_twin rgb(7401, "RGB");
    // With 0 held, OnOK goes through without the test checking a radio, and the cell ends at 1.
    // The complete message list shows that no question came before the success text.
    rgb.held().bank2->cells[14] = uint8_t{0};
    DALI2LD_OutputModeChangeDialog three(nullptr, rgb.device);
    three.message = rgb.recorder();
    three.OnOK();
    EXPECT_EQ(rgb.messages, std::vector<std::wstring>{L"Output Mode changed successfuly."});
    EXPECT_EQ(bank_cells_written(rgb.sent(), 2), (std::map<int, int>{{14, 1}}));
    EXPECT_EQ(rgb.held().bank2->cells[14], optional_byte(1));

    // One channel switched to mode 1: no question either.
    led_dialog_twin one(7404, "");
    DALI2LD_OutputModeChangeDialog single(nullptr, one.device);
    single.message = one.recorder();
    // The second radio stores 1 here as on four channels, but the warning belongs to the
    // four-channel driver, so the success text is the one message.
    single.rgb_normalized()->setChecked(true);
    single.OnOK();
    EXPECT_EQ(one.messages, std::vector<std::wstring>{L"Output Mode changed successfuly."});
    EXPECT_EQ(one.held().bank2->cells[14], optional_byte(1));
}

TEST(OutputModeDialog, NothingCheckedFailureAndOfflineWork)
{
    led_dialog_twin t(7401, "RGB");
    // An empty cell on three channels leaves no radio checked. OnOK must then stop before the
    // first frame goes out.
    t.held().bank2->cells[14].reset();
    DALI2LD_OutputModeChangeDialog dialog(nullptr, t.device);
    dialog.message = t.recorder();
    dialog.OnOK();
    EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Invalid Output Mode!"});
    EXPECT_TRUE(t.sent().empty());

    // The driver does not answer at its address: told as a failure, the
    // settings keep their value, the dialog stays open.
    t.messages.clear();
    // The open dialog does not follow the cell, so the radio is checked by hand. The cell starts
    // at 0 because the write would make it 1, and a value stored despite the failure would show.
    t.held().bank2->cells[14] = uint8_t{0};
    dialog.all_normalized()->setChecked(true);
    t.twin->set_part_short_address(0, 30);
    dialog.OnOK();
    EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Write to device failed!"});
    EXPECT_EQ(t.held().bank2->cells[14], optional_byte(0));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // 9 is the address at which the dialog looks for the driver. It is put back so that the abort
    // below meets a driver that answers.
    t.twin->set_part_short_address(0, 9);

    // An abort during the write is no failure to report and takes nothing
    // as written; the bank is locked again.
    t.messages.clear();
    t.bench->clear();
    // The hook runs ahead of a frame and gets its index. Raising the flag at index 4 breaks off
    // work that has already begun. The bench is cleared first so that the index and the positions
    // in the log count from the same start.
    t.bench->bus->before = [&](size_t index) {
        if (index == 4) t.bench->bus->abort_flag = true;
    };
    dialog.OnOK();
    // The hook must go before the next OnOK, or it could raise the abort again.
    t.bench->bus->before = nullptr;
    EXPECT_TRUE(t.messages.empty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(t.held().bank2->cells[14], optional_byte(0));
    // The test does not lower the flag itself: OnOK has to leave it down, or later work on the bus
    // would start out aborted.
    EXPECT_FALSE(t.bench->bus->abort_flag);
    const texts sent = t.sent();
    // Guards the iterator below, since begin() + 4 is undefined on a shorter log.
    ASSERT_GT(sent.size(), 4u);
    // C7 is the DALI command that writes a memory location, and FF is the value that locks the
    // bank. The search skips the first four frames, so a lock sent ahead of the abort would not
    // count.
    EXPECT_NE(std::find(sent.begin() + 4, sent.end(), "D16 C7FF"), sent.end()) << "the bank is locked again";

    // Offline: the cell changes without a message and without a frame.
    t.messages.clear();
    t.bench->clear();
    t.device->set_offline(true);
    // The radio is still checked and the cell still 0 after the two failed attempts, so the 1
    // found below comes from this call.
    dialog.OnOK();
    EXPECT_TRUE(t.messages.empty());
    EXPECT_TRUE(t.sent().empty());
    EXPECT_EQ(t.held().bank2->cells[14], optional_byte(1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(OutputModeDialog, WithoutDimmerSettingsSetIsDisabled)
{
    led_dialog_twin t(7404, "");
    // Plain base settings replace the driver's own before the dialog is built, which leaves it no
    // dimmer settings to store a mode in.
    t.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    DALI2LD_OutputModeChangeDialog dialog(nullptr, t.device);
    EXPECT_FALSE(dialog.set_button()->isEnabled());
}

// The radios' texts and the four-channel warning are strings 974, 975 and
// 977 of the program's string table: a table that gives them other texts
// shows those.
TEST(OutputModeDialog, TextsComeFromTheStringTable)
{
    string_table_services tables;
    // Returning nullopt says that this table has no text for the id.
    tables.program_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 974: return L"Every channel normalised";
        case 975: return L"RGB normalised,\nW free";
        case 977: return L"Careful!\nChange it?";
        default: return std::nullopt;
        }
    };
    // The table has to be in place before the dialog is built, because the radios already carry
    // their texts when the constructor returns.
    install_string_tables(tables);
    {
        led_dialog_twin t(7402, "RGBW");
        t.held().bank2->cells[14] = uint8_t{0};
        DALI2LD_OutputModeChangeDialog dialog(nullptr, t.device);
        dialog.message = t.recorder();
        EXPECT_EQ(dialog.all_normalized()->text(), "Every channel normalised");
        EXPECT_EQ(dialog.rgb_normalized()->text(), "RGB normalised,\nW free");
        dialog.rgb_normalized()->setChecked(true);
        // "No" ends OnOK after the question, so the warning is the single message and nothing is
        // written.
        t.answer = IDNO;
        dialog.OnOK();
        EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Careful!\nChange it?"});
        EXPECT_TRUE(t.sent().empty());
    }
    // The tables outlive the dialog and the test. Without this reset, later tests in the same
    // process that expect the usual texts would fail.
    install_string_tables({});
}

// The template's controls carry their dialog ids and texts.
TEST(OutputModeDialog, ControlsCarryTheirDialogIds)
{
    led_dialog_twin t(7402, "RGBW");
    DALI2LD_OutputModeChangeDialog dialog(nullptr, t.device);
    const struct {
        int id;
        const char* text;
    } controls[] = {{2293, "All Channels Normalized"},
                    {2294, "RGB Channels Normalized,\nW channel not restricted"},
                    {2295, "All Channels not restricted"},
                    {1940, "Set"},
                    {2, "Cancel"},
                    {2292, "Die Lampe kann durch erhöhte Leistung beschädigt werden!"}};
    for (const auto& c : controls) {
        QWidget* w = find_dlg_item(&dialog, c.id);
        // Stops the test at a missing control, before the null pointer is used.
        ASSERT_TRUE(w) << c.id;
        // The warning holds umlauts, so the bytes are decoded as UTF-8 before the comparison.
        const QString text = QString::fromUtf8(c.text);
        // Radios and push buttons share QAbstractButton, so one branch reads both and the label
        // needs its own. A control of another kind is a failure, not skipped.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) EXPECT_EQ(button->text(), text) << c.id;
        else if (auto* label = qobject_cast<QLabel*>(w)) EXPECT_EQ(label->text(), text) << c.id;
        else ADD_FAILURE() << c.id;
    }
    EXPECT_EQ(get_dialog_template_id(&dialog), 385);
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
    // The warning label exists and carries its text on four channels too, but stays hidden because
    // the question is asked in a message box there.
    EXPECT_TRUE(find_dlg_item(&dialog, 2292)->isHidden());
}
