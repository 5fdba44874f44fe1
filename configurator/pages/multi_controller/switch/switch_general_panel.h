#pragma once
// The settings tab of the Korrel switch couplers and switch devices on the
// multi-device page (sub-page 6) over the older switch settings record: the
// module access mode, the module's own short address with the search for a
// free one, and for switch devices the group membership (written to the
// device at once), the reactions to On and Off commands and the power-up
// sequence with its delay.

#include <array>
#include <optional>
#include <string>

#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class GCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class DALISwitch_DeviceSettings2;

namespace switch_general {

// The power-up sequence the four tables' cells 10 name: among those with
// bit 7 set, the smallest delay below 127 (the lower table on a tie).
// nullopt when none is chosen; {sequence, delay} otherwise.
std::optional<std::pair<int, int>> chosen_sequence(const std::array<uint8_t, 4>& cells);
// The delay text as stored: 0..max_delay seconds; anything else refused.
inline constexpr int max_delay = 120;
std::optional<uint8_t> parse_delay(const std::wstring& text);

}  // namespace switch_general

class DALISwitchGeneralPanel : public subpage<DALISwitchGeneralPanel, 6> {
public:
    static constexpr int dialog_id = 227;
    DALISwitchGeneralPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;

    // Search 1501: the next short address free in the model and silent on
    // the bus.
    void O_search_click();
    // A group box 2040..2055.
    void O_group_click();

    // A: access mode
    QGroupBox* access_group = nullptr;   // 1507
    QRadioButton* master = nullptr;      // 1497
    QRadioButton* event_message = nullptr;  // 1498
    QRadioButton* slave = nullptr;       // 1499
    QLabel* destination_label = nullptr; // 1502
    QComboBox* destination = nullptr;    // 1500
    // B: DALI address
    QGroupBox* address_group = nullptr;  // 1506
    QRadioButton* address_enable = nullptr;   // 1503
    QRadioButton* address_disable = nullptr;  // 1504
    QLabel* address_label = nullptr;     // 1218
    QComboBox* address = nullptr;        // 1496
    QPushButton* search = nullptr;       // 1501
    // C: groups
    QGroupBox* groups_group = nullptr;   // 1000
    std::array<GCheckBox*, 16> groups{};  // 2040..2055
    // D: reactions
    QGroupBox* reactions_group = nullptr;
    QCheckBox* off_groups = nullptr;     // 1580
    QCheckBox* on_groups = nullptr;      // 1581
    QCheckBox* off_broadcast = nullptr;  // 1579
    QCheckBox* on_broadcast = nullptr;   // 1582
    // E: power up
    QGroupBox* powerup_group = nullptr;  // 2476
    QComboBox* powerup = nullptr;        // 1110
    QLineEdit* delay = nullptr;          // 1231
    QLabel* delay_label = nullptr;       // 1126
    QLabel* delay_range = nullptr;       // 1134

private:
    // The five sections' controls and the power-up choices (called by the
    // constructor).
    void OnInitDialog();
    DALISwitch_DeviceSettings2* switch_settings() const;
    bool is_switch_device() const;
    bool has_feature(int feature) const;
    bool address_usable() const;
    void layout_sections();
    void load_address_section(DALISwitch_DeviceSettings2& s);
    void load_access_mode_section(DALISwitch_DeviceSettings2& s);
    // Enable 1503 / Disable 1504: the address controls follow; modified.
    void O_address_enable_click();
    // 1497, 1499, 1498: the destination follows the event message mode.
    void O_access_mode_click() { update_access_enable(); }
    // 1110: the delay controls follow the power-up choice.
    void O_powerup_selchange() { update_delay_enable(); }
    void update_delay_enable();
    void update_address_enable();
    void update_access_enable();
    uint16_t wanted_groups() const;
    void show_groups(uint16_t mask);
    bool loading_ = false;
};

void install_switch_general_panel();
