#pragma once
// The panels of switching gear (device type 7): the modular panel of the
// switching parameters (sub-page 60) with the four thresholds (67) and the
// features the gear reports (66). The thresholds panel shows the delays the
// thresholds give at the gear's extended fade time; the page's Write sends
// the thresholds.

#include <array>
#include <optional>

#include "configurator/pages/framework/panels.h"

class CPictureCtrl;
class DT7_DeviceSettings;
class enh_text_hint_pic;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;

// The delays of the thresholds at E seconds of extended fade time; "-"
// where the thresholds give none. Texts "%0.1f".
struct dt7_delay_texts {
    std::wstring switch_on_delay, on_hold_time, switch_off_delay, off_hold_time;
};
// thresholds: up switch-on, up switch-off, down switch-on, down switch-off.
dt7_delay_texts dt7_delays(const std::array<int, 4>& thresholds, double extended_fade_seconds);

class dt7_thresholds_panel : public default_panel {
public:
    static constexpr int panel_id = 67;

    dt7_thresholds_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The slider ranges: up switch-on and up switch-off 1..255, down
    // switch-on and down switch-off 0..255.
    void OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    // Up switch-on, up switch-off, down switch-on, down switch-off.
    std::array<QSlider*, 4> sliders{};
    std::array<QLineEdit*, 4> values{};
    std::array<QLabel*, 4> percent_signs{};
    std::array<QLabel*, 4> labels{};
    QCheckBox* no_dimensions = nullptr;
    QLabel* diagram = nullptr;
    // Switch-on delay, on hold time, switch-off delay, off hold time.
    std::array<QLabel*, 4> delays{};

private:
    void refresh_texts();
    void refresh_delays();
    bool thresholds_locked() const;
    void set_threshold_controls_enabled(bool on);
    bool loading_ = false;
};

class dt7_status_panel : public default_panel {
public:
    static constexpr int panel_id = 66;
    // Picture ids of the registry: feature present, absent, unknown.
    static constexpr int picture_yes = 39, picture_no = 40, picture_unknown = 17;
    // The feature bit each row shows, top to bottom.
    static constexpr std::array<int, 5> row_bits = {3, 0, 4, 6, 7};

    dt7_status_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The five rows one below the other inside the group box, the panel as
    // high as they need.
    void OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    int get_subpage_id() const override { return panel_id; }

    // The picture id each row shows now.
    std::array<int, 5> shown{};
    std::array<CPictureCtrl*, 5> icons{};
    // The first row's picture, which explains adjustable thresholds.
    enh_text_hint_pic* hint = nullptr;

private:
    QGroupBox* group_ = nullptr;
};

// A threshold panel's "modified" notice only marks this panel. The page
// still sees the change: it counts a modified tab as a change to apply when
// it is left or closed, and takes the tab's flag when the tab is stored.
class DT7_parameters_panel : public base_modular_device_panel {
public:
    static constexpr int subpage = 60;

    DT7_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

// The DT7 part of the settings; null without one (created when asked and
// the settings can hold one).
DT7_DeviceSettings* dt7_part(BaseDeviceSettings* settings, bool create = false);

// Registers the panels 66, 67 and the sub-page 60.
void register_dt7_panels();
