#pragma once
// The relay module's parameters tab (sub-page 67 of the main device page)
// and its small panels: power-up delay (137), standby (139) and line
// frequency (187). The time-delayed switching panel (138) is in
// delayed_switching_panel.h. install_dali2_relay_pages() registers them.

#include "configurator/pages/dali2_gear/relay/relay_values.h"
#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class dali2_rm_parameters_panel : public base_modular_device_panel {
public:
    dali2_rm_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The child panels for the page's device, in their order.
    void build_panel_list(std::vector<panel_entry>& list);
    void get_panel_list(std::vector<panel_entry>& list) override { build_panel_list(list); }
    // The tab refreshes nothing of its own on a device view update.
    void update_device_view() override {}

    // An active time-delayed switching entry takes its scene away from the
    // scenes panel; an inactive one gives it back.
    void on_scene_reserved(intptr_t wparam, intptr_t lparam);
    void on_standby_changed(intptr_t wparam, intptr_t lparam);
    // Standby on: minimum level 1 and, with switching settings, the
    // thresholds 1/255/255/0; either way the general panel reloads and its
    // minimum level is out of reach while standby is on.
    void apply_standby(bool standby);

protected:
    bool event(QEvent* event) override;
};

class d2_rmx_powerup_delay_panel : public default_panel {
public:
    d2_rmx_powerup_delay_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    QLineEdit* delay_edit() const { return edit_; }

private:
    // The delay edited (not while the panel fills it): the panel is modified.
    void on_delay_change();
    QLineEdit* edit_ = nullptr;
    bool filling_ = false;
};

class d2rmx_standby_panel : public default_panel {
public:
    d2rmx_standby_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    QCheckBox* standby_box() const { return box_; }

private:
    // The box clicked: the panel is modified and the page told the state.
    void on_standby_click();
    void post_state();
    QCheckBox* box_ = nullptr;
};

class line_frequency_panel : public default_panel {
public:
    line_frequency_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    // DC, 50 Hz, 60 Hz.
    QRadioButton* radio(int index) const { return radios_[index]; }

private:
    void clear_all();
    QRadioButton* radios_[3] = {};
};

// Registers the tab and the panels (called once at start-up).
void install_dali2_relay_pages();
