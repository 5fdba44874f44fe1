#pragma once
// The emergency guard's pages: settings (tab page 49: check interval 147,
// failures to report 148) and status (tab page 50: observed devices, found
// devices with their failure status, the status refresh 150). The relay
// panel 149 is registered for pages that want it. The panels edit banks 3
// of the page's edit copy; the status list shows bank 4 of the device's own
// settings, which the refresh fills.

#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class HighlightedListCtrl;
class minutes_selection_pane;

namespace em_guard_pages {

// The status text of one device's failure byte (bit order, ", " between).
std::wstring failure_status_text(uint8_t status, int language);
// The text of the general state code; empty for an unknown code.
std::wstring general_state_text(std::optional<uint8_t> code, int language);

class dali2_emg_interval_panel : public default_panel {
public:
    static constexpr int panel_id = 147;
    dali2_emg_interval_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QLabel* label = nullptr;  // 5000
    minutes_selection_pane* pane = nullptr;
    // The interval was read (or chosen): only then is it stored.
    bool loaded = false;
};

class dali2_emg_reported_errors_panel : public default_panel {
public:
    static constexpr int panel_id = 148;
    dali2_emg_reported_errors_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    std::array<QCheckBox*, 8> boxes{};  // 5000 + bit
    bool loaded = false;
};

class dali2_emg_relay_settings_panel : public default_panel {
public:
    static constexpr int panel_id = 149;
    dali2_emg_relay_settings_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QRadioButton* closed_on_failure = nullptr;  // 5000
    QRadioButton* open_on_failure = nullptr;    // 5001
};

class dali2_emg_status_panel : public default_panel {
public:
    static constexpr int panel_id = 150;
    dali2_emg_status_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The label rows, the button and the list, by dialog units.
    bool OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    // "Status aktualisieren": the guard's status read anew behind the
    // waiting dialog at the list (Escape stops the waits); true when it was
    // read.
    bool refresh();

    QComboBox* observed = nullptr;   // 3379
    QLineEdit* found = nullptr;      // 3346
    QLabel* general = nullptr;       // 3344
    QPushButton* refresh_button = nullptr;
    HighlightedListCtrl* list = nullptr;  // 2576
    QStandardItemModel* rows = nullptr;   // the list's rows: device, status
    bool loaded = false;
};

class dali2_emg_settings_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 49;
    dali2_emg_settings_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
    {
        apply_dialog_template(this, {491, 414, 128});
    }
    void get_panel_list(std::vector<panel_entry>& list) override { list = {{147, 10}, {148, 11}}; }
    void disable_controls() override {}
    void enable_controls() override {}
};

class dali2_emg_status_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 50;
    dali2_emg_status_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
    {
        apply_dialog_template(this, {491, 414, 128});
    }
    void get_panel_list(std::vector<panel_entry>& list) override { list = {{150, 10}}; }
    void disable_controls() override {}
    void enable_controls() override {}
};

void install_em_guard_pages();

}  // namespace em_guard_pages
