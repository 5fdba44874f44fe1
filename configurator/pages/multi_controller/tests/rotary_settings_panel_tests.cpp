// The rotary control devices' application tabs: the two command cells, the
// mode items and destination rows by variant, and both panels over the
// edit copy of a rotary device on the multi-device page.

#include "configurator/ui/dialog_template.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_settings_panels.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "platform/archive/archive_object.h"

using rotary_cells::cells_of;
using rotary_cells::command_of;

TEST(RotarySettings, CommandCellsModesAndRows)
{
    const command_data none;
    const struct {
        std::optional<uint8_t> kind, value;
        uint8_t code, flags;
    } loads[] = {{0, 100, 100, 0}, {1, 5, 5, 0x40}, {2, 5, 0xFF, 0x40}, {0x81, 5, 0xFF, 0x40}, {std::nullopt, 5, 0xFF, 0x40},
                 {1, std::nullopt, 0xFF, 0x40},
                 // The kind is the cell's low four bits while bit 7 is clear.
                 {0x10, 100, 100, 0}, {0x21, 5, 5, 0x40}, {0x12, 5, 0xFF, 0x40}, {0x90, 5, 0xFF, 0x40}};
    for (const auto& l : loads) {
        const command_data r = command_of(l.kind, l.value);
        EXPECT_EQ(r.code, l.code) << int(l.kind.value_or(0xEE));
        EXPECT_EQ(r.flags, l.flags) << int(l.kind.value_or(0xEE));
    }
    EXPECT_EQ(cells_of(none, 0x33), (std::pair<uint8_t, uint8_t>{0x80, 0x33})) << "none keeps the value cell";
    EXPECT_EQ(cells_of(command_of(1, 5), 0), (std::pair<uint8_t, uint8_t>{1, 5}));
    EXPECT_EQ(cells_of(command_of(0, 77), 0), (std::pair<uint8_t, uint8_t>{0, 77}));

    EXPECT_EQ(rotary_cells::mode_items(4 | 0x200).size(), 1u) << "an RGBW device with one address: Standard only";
    EXPECT_EQ(rotary_cells::rows_for(4 | 0x200, 1)->count, 1);
    EXPECT_EQ(rotary_cells::rows_for(2, 0)->count, 4);
    EXPECT_EQ(rotary_cells::rows_for(2, 1)->count, 2);
    EXPECT_EQ(rotary_cells::rows_for(4, 1)->count, 3);
    EXPECT_FALSE(rotary_cells::rows_for(0, 0));
    EXPECT_TRUE(rotary_cells::mode_items(0).empty());
}

namespace {

class RotaryPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_rotary_settings_panels();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        rotary_panel_hooks().variant = [](const CDALIDevice&) { return 2; };  // tunable white
        device = b.network->get_or_add_sub_device(1, 6, device_class::dali2_control_device);
        device->short_address = 6;
        device->type = 384;
        auto s = std::make_shared<DALIROT_DeviceSettings>();
        DALI2MemoryBank& bank2 = s->get_memory_bank(2);
        bank2[0] = 0x22;
        bank2[3] = 0x81;  // group 0
        bank2[4] = 0x0B;  // address 5
        bank2[5] = 1;     // Balance & Dim
        bank2[6] = 1;
        bank2[7] = 5;     // RECALL MAX
        bank2[8] = 2;     // a kind the device does not have: none
        bank2[9] = 0x44;
        bank2[22] = 0x80;
        bank2[30] = 0x55;
        DALI2MemoryBank& bank3 = s->get_memory_bank(3);
        bank3[0] = 0x10;
        bank3[7] = 0x15;
        device->settings = s;
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 760);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        rotary_panel_hooks().variant = nullptr;
        page_services().read_devices_on_select = nullptr;
    }
    DALI2MemoryBank& edit_bank(uint8_t n) { return dynamic_cast<DALIROT_DeviceSettings&>(*get_device_settings(*device)).get_memory_bank(n); }

    page_bench b{false};
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

}  // namespace

TEST_F(RotaryPanels, TheRotaryTabLoadsAndStoresBank2)
{
    ASSERT_TRUE(page->select_tab_by_id(1004));
    auto* panel = dynamic_cast<DALI_ROT_SettingsPanel*>(page->get_panel(DALI_ROT_SettingsPanel::subpage_id));
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);
    EXPECT_EQ(panel->mode->count(), 2);
    EXPECT_EQ(panel->mode->currentData().toInt(), 1);
    EXPECT_EQ(panel->addresses->row_count(), 2) << "Balance & Dim has two destinations";
    std::array<uint8_t, 4> bytes{};
    panel->addresses->get_address_bytes(bytes);
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{})) << "cell 31 is missing: every row is cleared";
    command_data off;
    ASSERT_TRUE(panel->off_command->get_command(off));
    EXPECT_TRUE(is_empty_command(off));
    EXPECT_TRUE(panel->turn_action_1->isEnabled());
    EXPECT_FALSE(panel->turn_action_1->isChecked());
    EXPECT_FALSE(panel->micro_steps->isEnabled()) << "cell 32 unknown";

    // A command the user picks in OnCmd reaches the tab as a change.
    panel->modified = false;
    QComboBox* on_combo = panel->on_command->command_combo();
    ASSERT_TRUE(on_combo);
    const int picked = on_combo->currentIndex();
    on_combo->setCurrentIndex(picked == 1 ? 2 : 1);
    emit on_combo->activated(on_combo->currentIndex());
    EXPECT_TRUE(panel->modified) << "OnCmd's change notice marks the tab";
    on_combo->setCurrentIndex(picked);
    emit on_combo->activated(picked);
    panel->modified = false;

    panel->turn_action_1->click();
    EXPECT_TRUE(panel->modified);
    ASSERT_TRUE(panel->store_to_settings(0));
    const DALI2MemoryBank& bank = edit_bank(2);
    EXPECT_EQ(bank[30], optional_byte(0x55)) << "a row not shown keeps its cell";
    EXPECT_FALSE(bank[31]);
    EXPECT_EQ(bank[6], optional_byte(1));
    EXPECT_EQ(bank[7], optional_byte(5));
    EXPECT_EQ(bank[8], optional_byte(0x80));
    EXPECT_EQ(bank[9], optional_byte(0x44)) << "none keeps its value cell";
    EXPECT_EQ(bank[22], optional_byte(1));
    EXPECT_EQ(bank[23], optional_byte(8));
    EXPECT_FALSE(bank[32]) << "micro-steps never read: not written";
    EXPECT_EQ(bank[5], optional_byte(1)) << "the mode shown";
}

// The mode items (1128 "Standard", 1131 "Standard DT8", 1129 "Balance &
// Dim", 1130 "Colour & Dim") and the turn-action texts (with feature 39:
// 1146, 1144, 1145; without: 1142, 1011) come from the string table.
TEST_F(RotaryPanels, TheModeAndTurnTextsComeFromTheStringTable)
{
    const table_texts texts({{1128, "Standard (en)"},
                             {1129, "Balance and dim"},
                             {1130, "Colour and dim"},
                             {1131, "Standard DT8 (en)"},
                             {1142, "When off and turned:"},
                             {1011, "ON AND STEP UP"},
                             {1146, "Turning right:"},
                             {1144, "ON AND STEP UP on a right turn"},
                             {1145, "DAP(254) on a fast right turn"}});
    const struct {
        int variant;
        std::vector<const char*> items;
    } modes[] = {{1, {"Standard (en)"}},
                 {4 | 0x200, {"Standard (en)"}},
                 {2, {"Standard DT8 (en)", "Balance and dim"}},
                 {3, {"Standard DT8 (en)", "Colour and dim"}},
                 {4, {"Standard DT8 (en)", "Colour and dim"}}};
    for (const auto& m : modes) {
        const std::vector<rotary_cells::mode_item> items = rotary_cells::mode_items(m.variant);
        ASSERT_EQ(items.size(), m.items.size()) << m.variant;
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].text, m.items[i]) << m.variant << " " << i;
    }

    ASSERT_TRUE(page->select_tab_by_id(1004));
    auto* panel = dynamic_cast<DALI_ROT_SettingsPanel*>(page->get_panel(DALI_ROT_SettingsPanel::subpage_id));
    ASSERT_TRUE(panel);
    const struct {
        int type;
        uint32_t firmware;
        const char *label, *first;
        bool second_shown;
    } turns[] = {{384, 0x020100, "When off and turned:", "ON AND STEP UP", false},
                 {408, 0x020100, "Turning right:", "ON AND STEP UP on a right turn", true}};
    for (const auto& t : turns) {
        device->type = t.type;
        device->set_firmware_version(t.firmware);
        panel->load_from_settings(0);
        EXPECT_EQ(panel->mode->itemText(1), "Balance and dim") << t.type;
        EXPECT_EQ(panel->turn_label->text(), t.label) << t.type;
        EXPECT_EQ(panel->turn_action_1->text(), t.first) << t.type;
        EXPECT_EQ(!panel->turn_action_2->isHidden(), t.second_shown) << t.type;
        if (t.second_shown) EXPECT_EQ(panel->turn_action_2->text(), "DAP(254) on a fast right turn");
    }
}

TEST_F(RotaryPanels, TheNfcTabKeepsTheLowBitsOfCell7)
{
    DALI_ROT_NFC_SettingsPanel panel(page.get(), page->panel_area());
    panel.load_from_settings(0);
    EXPECT_EQ(panel.addresses->row_count(), 4);
    EXPECT_TRUE(panel.micro_steps->isChecked());
    EXPECT_FALSE(panel.turn_action->isEnabled()) << "cells 14 and 15 unknown";
    panel.micro_steps->setChecked(false);
    // Both commands none: the store still needs their selection to be valid.
    ASSERT_TRUE(panel.store_to_settings(0));
    const DALI2MemoryBank& bank = edit_bank(3);
    EXPECT_EQ(bank[7], optional_byte(0x95));
    EXPECT_FALSE(bank[14]) << "a turn action never read is not written";
    EXPECT_FALSE(bank[15]);
    EXPECT_EQ(bank[10], optional_byte(0x80));
    EXPECT_FALSE(bank[11]) << "none leaves a value cell never read absent";
}

// A micro-step cell the device never gave stays unknown: the box is shown
// disabled and a store does not invent cell 7 for the device.
TEST_F(RotaryPanels, TheNfcTabLeavesAnUnknownCell7Alone)
{
    edit_bank(3)[7] = optional_byte();
    DALI_ROT_NFC_SettingsPanel panel(page.get(), page->panel_area());
    panel.load_from_settings(0);
    EXPECT_FALSE(panel.micro_steps->isEnabled());
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_FALSE(edit_bank(3)[7].has_value());
}

// The NFC tab shows three destination rows for the operating mode 0xA5 and
// four for any other (an absent mode counts as 0).
TEST_F(RotaryPanels, TheNfcTabRowsFollowTheOperatingMode)
{
    DALI_ROT_NFC_SettingsPanel panel(page.get(), page->panel_area());
    auto& settings = dynamic_cast<DALIROT_DeviceSettings&>(*get_device_settings(*device));
    for (const auto& [mode, rows] : std::vector<std::pair<std::optional<uint8_t>, int>>{{0xA5, 3}, {0x00, 4}, {0xA6, 4}, {std::nullopt, 4}, {0xA5, 3}}) {
        if (mode) settings.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] = *mode;
        else settings.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell].reset();
        panel.load_from_settings(0);
        EXPECT_EQ(panel.addresses->row_count(), rows) << (mode ? int(*mode) : -1);
    }
}

// Panel 17: the address panel 5 below the mode combo at its x, OnCmd and
// OffCmd 5 below each other, the turn actions 7 below OffCmd at its x.
// Panel 18: the address panel at (0, 5), the commands 5 apart, group 3111
// 7 below OffCmd at its x, the micro-step box 14 right of the group and 7
// below its top.
TEST_F(RotaryPanels, BothPanelsStandAsPlaced)
{
    ASSERT_TRUE(page->select_tab_by_id(1004));
    auto* panel = dynamic_cast<DALI_ROT_SettingsPanel*>(page->get_panel(DALI_ROT_SettingsPanel::subpage_id));
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);
    page->show();
    QApplication::processEvents();
    const auto at = [](QWidget* w, QWidget* frame) { return QRect(w->mapTo(frame, QPoint(0, 0)), w->size()); };
    const QRect mode = at(panel->mode, panel), addresses = at(panel->addresses, panel);
    const QRect on = at(panel->on_command, panel), off = at(panel->off_command, panel), turn = at(panel->turn_label, panel);
    EXPECT_EQ(addresses.left(), mode.left());
    EXPECT_EQ(addresses.top(), mode.bottom() + 1 + 5);
    EXPECT_EQ(on.left(), addresses.left());
    EXPECT_EQ(on.top(), addresses.bottom() + 1 + 5);
    EXPECT_EQ(off.top(), on.bottom() + 1 + 5);
    EXPECT_EQ(turn.left(), off.left());
    EXPECT_EQ(turn.top(), off.bottom() + 1 + 7);

    DALI_ROT_NFC_SettingsPanel nfc(page.get(), page->panel_area());
    nfc.load_from_settings(0);
    nfc.QWidget::show();
    nfc.resize(nfc.width(), nfc.sizeHint().height());
    QApplication::processEvents();
    const QRect nfc_addresses = at(nfc.addresses, &nfc), nfc_on = at(nfc.on_command, &nfc), nfc_off = at(nfc.off_command, &nfc);
    auto* group = nfc.findChild<QWidget*>(QStringLiteral("3111"));
    ASSERT_TRUE(group);
    const QRect box = at(group, &nfc), steps = at(nfc.micro_steps, &nfc);
    EXPECT_EQ(nfc_addresses.topLeft(), QPoint(0, 5));
    EXPECT_EQ(nfc_on.top(), nfc_addresses.bottom() + 1 + 5);
    EXPECT_EQ(nfc_off.top(), nfc_on.bottom() + 1 + 5);
    EXPECT_EQ(box.left(), nfc_off.left());
    EXPECT_EQ(box.top(), nfc_off.bottom() + 1 + 7);
    EXPECT_EQ(steps.left(), box.right() + 1 + 14);
    EXPECT_EQ(steps.top(), box.top() + 7);
    // Templates 442 and 444.
    EXPECT_EQ(get_dialog_template_id(panel), 442);
    EXPECT_EQ(get_dialog_template_id(&nfc), 444);
}

// Values the rotary tab neither read nor had chosen stay as they are: the
// device's mode when no mode item is selected (a variant without modes, or a
// stored mode the variant does not list), the value cell of a none command,
// the turn actions and the micro-steps without their cells.
TEST_F(RotaryPanels, TheRotaryTabWritesNoValueItNeitherReadNorWasGiven)
{
    ASSERT_TRUE(page->select_tab_by_id(1004));
    auto* panel = dynamic_cast<DALI_ROT_SettingsPanel*>(page->get_panel(DALI_ROT_SettingsPanel::subpage_id));
    ASSERT_TRUE(panel);
    const struct {
        int variant;
        std::optional<uint8_t> mode_before, mode_after;
    } cases[] = {{1, 1, 1},        // "Standard" (0) only: mode 1 is not listed
                 {0, 2, 2},        // no modes offered
                 {2, 1, 1},        // "Balance & Dim" shown and kept
                 {2, std::nullopt, 0}};  // absent: "Standard DT8" (0) shown and chosen
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        rotary_panel_hooks().variant = [v = c.variant](const CDALIDevice&) { return v; };
        DALI2MemoryBank& bank = edit_bank(2);
        bank[5] = c.mode_before ? optional_byte(*c.mode_before) : optional_byte();
        bank[9] = optional_byte();   // OffCmd none (kind 2) without its value
        bank[22] = optional_byte();  // turn actions never read
        panel->load_from_settings(0);
        EXPECT_FALSE(panel->turn_action_1->isEnabled());
        ASSERT_TRUE(panel->store_to_settings(0));
        const DALI2MemoryBank& stored = edit_bank(2);
        EXPECT_EQ(stored[5], c.mode_after ? optional_byte(*c.mode_after) : optional_byte());
        EXPECT_EQ(stored[8], optional_byte(0x80));
        EXPECT_FALSE(stored[9]);
        EXPECT_FALSE(stored[22]);
        EXPECT_FALSE(stored[23]);
        EXPECT_FALSE(stored[32]);
    }
}
