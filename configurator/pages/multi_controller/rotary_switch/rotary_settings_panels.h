#pragma once
// The application tabs of the DALI-2 rotary control devices on the
// multi-device page (their settings are DALIROT_DeviceSettings):
//
//   17 DALI_ROT_SettingsPanel      bank 2: mode by variant, up to four
//                                  destinations (cells 3, 4, 30, 31), OnCmd
//                                  (6, 7), OffCmd (8, 9), turn actions (22,
//                                  23), micro-steps (32)
//   18 DALI_ROT_NFC_SettingsPanel  bank 3: destinations (3..6), micro-steps
//                                  (7 bit 7), OnCmd (10, 11), OffCmd (12, 13),
//                                  turn action (14, 15)
//
// A command lives in a kind cell (bit 7: none; else its low four bits 0:
// direct arc power, 1: a DALI command, others none) and a value cell.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "configurator/pages/framework/command_data.h"
#include "configurator/pages/framework/panel_templates.h"

class CDALIDevice;
class DALICommandSelectionPanel;
class DALIDestinationAddressPanel;
class QCheckBox;
class QComboBox;
class QLabel;

namespace rotary_cells {

// The record a command's two cells stand for; none without both cells.
command_data command_of(std::optional<uint8_t> kind, std::optional<uint8_t> value);
// The kind and value cells of a record; value keeps old_value for none.
std::pair<uint8_t, uint8_t> cells_of(const command_data& record, uint8_t old_value);

struct mode_item {
    QString text;
    int data;
};
// The mode items of a variant (low byte 1..4, bit 0x200); empty for other
// variants (the combo is then disabled).
std::vector<mode_item> mode_items(int variant);
// The destination rows of a variant in a mode: count and labels; none for
// variants other than 1..4.
struct address_rows {
    int count;
    std::array<QString, 4> labels;
};
std::optional<address_rows> rows_for(int variant, int mode);

}  // namespace rotary_cells

// The variant of a rotary device (low byte 1 standard, 2 tunable white,
// 3 RGB, 4 RGBW; 0x200 a one-address RGBW); filled by the rotary dimmer's
// family. Unfilled: 0 for every device (the mode is left as stored).
struct rotary_panel_services {
    std::function<int(const CDALIDevice&)> variant;
};
rotary_panel_services& rotary_panel_hooks();
// The device's variant code through that slot; 0 while it is unfilled.
int get_rotary_variant(const CDALIDevice& device);

// Both settings panels are tabs of the multi-device page, so they are made
// by id through the tab-page registry with the page they sit on; the panel
// registry's own 17 and 18 are other panels.
class DALI_ROT_SettingsPanel : public subpage<DALI_ROT_SettingsPanel, 17> {
public:
    static constexpr int template_id = 442;
    DALI_ROT_SettingsPanel(CommonDeviceMainPage* page, QWidget* parent);
    void update_device_view() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    QComboBox* mode = nullptr;               // 2683
    DALIDestinationAddressPanel* addresses = nullptr;
    DALICommandSelectionPanel* on_command = nullptr;
    DALICommandSelectionPanel* off_command = nullptr;
    QLabel* turn_label = nullptr;            // 2697
    QCheckBox* turn_action_1 = nullptr;      // 2054
    QCheckBox* turn_action_2 = nullptr;      // 2053
    QCheckBox* micro_steps = nullptr;        // 2055

private:
    // The mode row, the address panel, OnCmd and OffCmd and the turn
    // actions, stacked (called by the constructor).
    void OnInitDialog();
    void update_address_rows();
    bool loading_ = false;
};

class DALI_ROT_NFC_SettingsPanel : public subpage<DALI_ROT_NFC_SettingsPanel, 18> {
public:
    static constexpr int template_id = 444;
    DALI_ROT_NFC_SettingsPanel(CommonDeviceMainPage* page, QWidget* parent);
    void update_device_view() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    DALIDestinationAddressPanel* addresses = nullptr;
    DALICommandSelectionPanel* on_command = nullptr;
    DALICommandSelectionPanel* off_command = nullptr;
    QCheckBox* turn_action = nullptr;  // 2052
    QCheckBox* micro_steps = nullptr;  // 2053

private:
    // The address panel, OnCmd and OffCmd, the turn-action group and the
    // micro-step box (called by the constructor).
    void OnInitDialog();
    // Three rows for the operating mode 0xA5, else four, labelled Address 0..3.
    void update_address_rows(uint8_t operating_mode);
    bool loading_ = false;
};

void install_rotary_settings_panels();
