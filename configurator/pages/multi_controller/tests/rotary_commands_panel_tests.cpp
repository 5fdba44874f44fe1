// The rotary switch's commands tab over one settings bank: the On and Off
// commands (none, a DALI command, a direct level) and the turn action.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <optional>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_commands_panel.h"

TEST(RotaryCommandsPanel, LoadAndStoreTheCommandsAndTheTurnAction)
{
    page_test_app();
    DALIRotarySwitchCommandsPanel panel;
    DALI2MemoryBank bank(2);
    bank[8] = uint8_t{1};
    bank[9] = uint8_t{8};  // ON AND STEP UP: not offered, added
    bank[5] = uint8_t{3};
    bank[22] = uint8_t{0};
    bank[23] = uint8_t{254};
    panel.load_from_bank(bank);
    EXPECT_FALSE(panel.on_command->isEnabled()) << "cells 6 and 7 missing";
    EXPECT_TRUE(panel.off_command->isEnabled());
    EXPECT_EQ(panel.off_command->currentData().toInt(), 8);
    EXPECT_EQ(panel.off_command->currentText(), "ON AND STEP UP") << "appended under its IEC 62386-102 name";
    EXPECT_EQ(panel.turn_action->text(), QStringLiteral("Send DAP 100%"));
    EXPECT_TRUE(panel.turn_action->isChecked());

    bank[6] = uint8_t{0x80};
    bank[7] = uint8_t{42};
    panel.load_from_bank(bank);
    EXPECT_EQ(panel.on_command->currentData().toInt(), -1) << "Keiner";
    EXPECT_TRUE(panel.on_level->isHidden());
    panel.off_command->setCurrentIndex(panel.off_command->findData(999));
    EXPECT_FALSE(panel.off_level->isHidden());
    panel.off_level->setText(QStringLiteral("abc"));
    panel.store_to_bank(bank);
    EXPECT_EQ(bank[6].value(), 0x80);
    EXPECT_EQ(bank[7].value(), 42) << "kept for none";
    EXPECT_EQ(bank[8].value(), 0);
    EXPECT_EQ(bank[9].value(), 255) << "a level that is no number is the mask";
    EXPECT_EQ(bank[22].value(), 0);
    EXPECT_EQ(bank[23].value(), 254);

    bank[5] = uint8_t{1};
    panel.on_command->setCurrentIndex(panel.on_command->findData(5));
    panel.store_to_bank(bank);
    EXPECT_EQ(bank[6].value(), 1);
    EXPECT_EQ(bank[7].value(), 5);
    EXPECT_EQ(bank[22].value(), 1);
    EXPECT_EQ(bank[23].value(), 8);
    panel.turn_action->setChecked(false);
    panel.store_to_bank(bank);
    EXPECT_EQ(bank[22].value(), 0x80);
    EXPECT_EQ(bank[23].value(), 8);

    // A command number the command table has no name for (224..255 belong
    // to the device types) is listed under its number and written back as
    // read; a level typed as "nan" is no number and so the mask.
    for (const uint8_t number : {uint8_t{224}, uint8_t{250}}) {
        SCOPED_TRACE(int(number));
        bank[6] = uint8_t{1};
        bank[7] = number;
        panel.load_from_bank(bank);
        EXPECT_EQ(panel.on_command->currentData().toInt(), number);
        EXPECT_EQ(panel.on_command->currentText(), QString::number(number));
        panel.store_to_bank(bank);
        EXPECT_EQ(bank[6].value(), 1);
        EXPECT_EQ(bank[7].value(), number);
    }
    panel.off_command->setCurrentIndex(panel.off_command->findData(999));
    for (const char* text : {"nan", "NaN", "-nan"}) {
        panel.off_level->setText(QString::fromLatin1(text));
        panel.store_to_bank(bank);
        EXPECT_EQ(bank[8].value(), 0);
        EXPECT_EQ(bank[9].value(), 255) << text;
    }
}

// The none entry of both command lists is string 624, the turn action string
// 1012 (mode 3, or 1011 for the other modes and without a mode).
TEST(RotaryCommandsPanel, TheNoneEntryAndTheTurnActionComeFromTheStringTable)
{
    page_test_app();
    const table_texts texts({{624, "None"}, {1011, "ON AND UP"}, {1012, "DAP full"}});
    DALIRotarySwitchCommandsPanel panel;
    EXPECT_EQ(panel.on_command->itemText(0), "None");
    EXPECT_EQ(panel.off_command->itemText(0), "None");
    EXPECT_EQ(panel.on_command->itemData(0).toInt(), -1);
    const struct {
        std::optional<uint8_t> mode;
        const char* text;
    } turns[] = {{uint8_t{3}, "DAP full"}, {uint8_t{1}, "ON AND UP"}, {std::nullopt, "ON AND UP"}};
    for (const auto& t : turns) {
        DALI2MemoryBank bank(2);
        if (t.mode) bank[5] = *t.mode;
        panel.turn_action->setText(QString());
        panel.load_from_bank(bank);
        EXPECT_EQ(panel.turn_action->text(), t.text) << (t.mode ? int(*t.mode) : -1);
    }
}

// Both lists: none, direct arc power, then OFF, RECALL MAX LEVEL, RECALL MIN
// LEVEL, GO TO LAST ACTIVE LEVEL and GO TO SCENE 0..15 under their
// IEC 62386-102 names; the turn action's box reads "Send" until a bank is
// loaded.
TEST(RotaryCommandsPanel, TheCommandListsAndTheTurnActionBeforeALoad)
{
    page_test_app();
    DALIRotarySwitchCommandsPanel panel;
    std::vector<int> numbers{-1, 999, 0, 5, 6, 10};
    for (int n = 16; n <= 31; ++n) numbers.push_back(n);
    for (QComboBox* combo : {panel.on_command, panel.off_command}) {
        ASSERT_EQ(combo->count(), static_cast<int>(numbers.size()));
        for (int i = 0; i < combo->count(); ++i) EXPECT_EQ(combo->itemData(i).toInt(), numbers[static_cast<size_t>(i)]) << i;
        const struct {
            int number;
            const char* name;
        } names[] = {{0, "OFF"}, {5, "RECALL MAX LEVEL"}, {6, "RECALL MIN LEVEL"}};
        for (const auto& n : names) EXPECT_EQ(combo->itemText(combo->findData(n.number)), n.name) << n.number;
    }
    EXPECT_EQ(panel.turn_action->text(), "Send");
}
