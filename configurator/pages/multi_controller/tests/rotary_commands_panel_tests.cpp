// The rotary switch's commands tab over one settings bank: the On and Off
// commands (none, a DALI command, a direct level) and the turn action.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_commands_panel.h"
#include "configurator/ui/control_helpers.h"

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
    panel.off_level->setText(QStringLiteral("100"));
    ASSERT_TRUE(panel.store_to_bank(bank));
    EXPECT_EQ(bank[6].value(), 0x80);
    EXPECT_EQ(bank[7].value(), 42) << "kept for none";
    EXPECT_EQ(bank[8].value(), 0);
    EXPECT_EQ(bank[9].value(), 254) << "100 % is arc power 254";
    EXPECT_EQ(bank[22].value(), 0);
    EXPECT_EQ(bank[23].value(), 254);

    bank[5] = uint8_t{1};
    panel.on_command->setCurrentIndex(panel.on_command->findData(5));
    ASSERT_TRUE(panel.store_to_bank(bank));
    EXPECT_EQ(bank[6].value(), 1);
    EXPECT_EQ(bank[7].value(), 5);
    EXPECT_EQ(bank[22].value(), 1);
    EXPECT_EQ(bank[23].value(), 8);
    panel.turn_action->setChecked(false);
    ASSERT_TRUE(panel.store_to_bank(bank));
    EXPECT_EQ(bank[22].value(), 0x80);
    EXPECT_EQ(bank[23].value(), 8);

    // A command number the command table has no name for (224..255 belong
    // to the device types) is listed under its number and written back as
    // read.
    for (const uint8_t number : {uint8_t{224}, uint8_t{250}}) {
        SCOPED_TRACE(int(number));
        bank[6] = uint8_t{1};
        bank[7] = number;
        panel.load_from_bank(bank);
        EXPECT_EQ(panel.on_command->currentData().toInt(), number);
        EXPECT_EQ(panel.on_command->currentText(), QString::number(number));
        ASSERT_TRUE(panel.store_to_bank(bank));
        EXPECT_EQ(bank[6].value(), 1);
        EXPECT_EQ(bank[7].value(), number);
    }
}

// A level shown for direct arc power that is no number is refused with the
// side it belongs to, and nothing of the bank changes; "MASK", the text of a
// level of 255, stores 255 again; a percentage stores the nearest level of
// IEC 62386-102's curve, n = 1 + 253 / 3 * (log10(p) + 1).
TEST(RotaryCommandsPanel, ALevelThatIsNoNumberIsRefused)
{
    page_test_app();
    DALIRotarySwitchCommandsPanel panel;
    DALI2MemoryBank loaded(2);
    loaded[5] = uint8_t{1};
    loaded[6] = uint8_t{0};
    loaded[7] = uint8_t{255};
    loaded[8] = uint8_t{0};
    loaded[9] = uint8_t{254};
    loaded[22] = uint8_t{1};
    loaded[23] = uint8_t{8};
    panel.load_from_bank(loaded);
    EXPECT_EQ(panel.on_level->text(), "MASK");
    const struct {
        const char *on, *off;
        std::optional<uint8_t> on_cell, off_cell;  // none: refused
        const wchar_t* side;
    } cases[] = {{"MASK", "100", 255, 254, nullptr},
                 {"50", "1", 229, 85, nullptr},
                 {"0", "0.1", 0, 1, nullptr},
                 {"abc", "100", std::nullopt, std::nullopt, L"ON"},
                 {"50", "", std::nullopt, std::nullopt, L"OFF"},
                 {"50", "nan", std::nullopt, std::nullopt, L"OFF"},
                 {"-nan", "50", std::nullopt, std::nullopt, L"ON"},
                 {"12a", "50", std::nullopt, std::nullopt, L"ON"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.on) + " / " + c.off);
        DALI2MemoryBank bank = loaded;
        panel.on_level->setText(QString::fromLatin1(c.on));
        panel.off_level->setText(QString::fromLatin1(c.off));
        std::wstring error;
        const bool stored = panel.store_to_bank(bank, &error);
        EXPECT_EQ(stored, c.on_cell.has_value());
        if (!stored) {
            EXPECT_NE(error.find(c.side), std::wstring::npos);
            for (unsigned cell : {6u, 7u, 8u, 9u, 22u, 23u}) EXPECT_EQ(bank[cell], loaded[cell]) << cell;
            continue;
        }
        EXPECT_EQ(bank[6].value(), 0);
        EXPECT_EQ(bank[7].value(), *c.on_cell);
        EXPECT_EQ(bank[8].value(), 0);
        EXPECT_EQ(bank[9].value(), *c.off_cell);
    }
}

// Cells the bank did not hold show disabled and a store leaves them absent:
// no "none" (0x80) goes to the device in place of a command nobody read,
// and no turn action where cell 5, 22 or 23 was missing.
TEST(RotaryCommandsPanel, CellsTheBankDidNotHoldAreNotWritten)
{
    page_test_app();
    const struct {
        std::vector<unsigned> held;
        std::vector<unsigned> written;
    } cases[] = {{{8, 9}, {8, 9}},
                 {{6, 7, 5, 22}, {6, 7}},
                 {{5, 22, 23}, {22, 23}},
                 {{6, 22, 23}, {}},
                 {{6, 7, 8, 9, 5, 22, 23}, {6, 7, 8, 9, 22, 23}}};
    for (const auto& c : cases) {
        DALIRotarySwitchCommandsPanel panel;
        DALI2MemoryBank bank(2);
        for (unsigned cell : c.held) bank[cell] = uint8_t{cell == 5 ? uint8_t{1} : uint8_t{0x80}};
        panel.load_from_bank(bank);
        ASSERT_TRUE(panel.store_to_bank(bank));
        for (unsigned cell : {6u, 7u, 8u, 9u, 22u, 23u}) {
            const bool held = std::find(c.held.begin(), c.held.end(), cell) != c.held.end();
            const bool written = std::find(c.written.begin(), c.written.end(), cell) != c.written.end();
            EXPECT_EQ(bank[cell].has_value(), held || written) << "cell " << cell << ", case of " << c.held.size();
        }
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

// Disabling greys both command groups with their rows and the turn action,
// and leaves the caption above the turn action as it is; enabling opens
// them again.
TEST(RotaryCommandsPanel, DisablingGreysTheCommandControlsButNotTheCaption)
{
    page_test_app();
    DALIRotarySwitchCommandsPanel panel;
    QLabel* caption = nullptr;
    for (QLabel* l : panel.findChildren<QLabel*>())
        if (l->text() == "Action when state is Off and turn is detected:") caption = l;
    ASSERT_NE(caption, nullptr);
    const int ids[] = {1142, 2251, 2252, 2253, 2254, 1143, 2255, 2256, 1123, 2257, 2052};
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "enabled" : "disabled");
        if (on) panel.enable_controls();
        else panel.disable_controls();
        for (const int id : ids) {
            QWidget* w = find_dlg_item(&panel, id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_EQ(w->isEnabled(), on) << id;
        }
        EXPECT_TRUE(caption->isEnabled());
    }
}
