#pragma once
// The pages of the Doviza C31 luminaire controller. Every panel edits cells
// of bank 5 in the page's edit copy (doviza_bank.h); the page's Read and
// Write move them through the device's I/O class.
//
//   tab page 84  doviza_connect31ctrl_app_page: the application panel 130
//                and, unless the controller runs manually, the manual-control
//                panel 131
//   129 doviza_op_mode_panel        automatic / semi-automatic / manual
//   130 doviza_app_panel            the motion sequence: levels of steps 1
//                                   and 3, the two hold times, the
//                                   constant-light set-point
//   131 doviza_manual_control_panel run-on time after a manual switch-off
//   132 doviza_light_sensor_panel   indirect light control and its offset
//   143 doviza_connect31ctrl_dali_par_panel  the generic radio and slider
//                                   panels 145, 141 and 142
//
// A store goes through its entries in order and stops at the first one it
// refuses: the entries before it stay stored, the rest are left as they were.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/special/doviza_bank.h"

class enh_text_hint_pic;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CPictureCtrl;

namespace doviza_c31_ctrl {

// The panels of tab page 84 for the device's facts: whether it has the
// controller's settings and the operating mode its bank 5 gives.
std::vector<panel_entry> app_page_panels(bool controller_settings, uint8_t operating_mode);

// One entry of a panel's table of cell editors: what its control says as a
// value for the bank (no value: refused, with the message when there is
// one) and how that value goes into the bank.
struct cell_edit_row {
    std::function<std::optional<int>()> parse;
    std::function<void(FactoryReset_bank&, int)> store;
    std::wstring message;
};
// Stores the rows in their order; the first refused row ends the store
// (the rows before it stay stored, the rest are not stored) and gives back
// its message (when it has one). True when all rows were stored.
bool store_cell_rows(const std::vector<cell_edit_row>& rows, FactoryReset_bank& bank, std::wstring& message);

// A whole decimal number (an optional "-" and digits only); none otherwise.
std::optional<int> parse_whole_number(const std::wstring& text);

}  // namespace doviza_c31_ctrl

// A duration in minutes (0..239) as hours (0..3) and minutes (0..59).
class time_panel : public QWidget {
public:
    static constexpr int template_id = 525;
    explicit time_panel(QWidget* parent);
    void set_duration(uint8_t minutes);
    uint8_t get_duration() const;
    // Called when the user changes either combo.
    std::function<void()> on_changed;
    QComboBox* hours = nullptr;
    QComboBox* minutes = nullptr;

private:
    uint8_t duration_ = 0;
};

class doviza_op_mode_panel : public default_panel {
public:
    static constexpr int panel_id = 129;
    doviza_op_mode_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    QGroupBox* box = nullptr;
    QRadioButton* automatic = nullptr;
    QRadioButton* semi_automatic = nullptr;
    QRadioButton* manual = nullptr;
};

class doviza_app_panel : public default_panel {
public:
    static constexpr int panel_id = 130;
    doviza_app_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void update_enable_states();

    bool sequence_editable = false;
    CPictureCtrl* picture = nullptr;
    QLineEdit* presence_level = nullptr;      // 2931
    QLineEdit* intermediate_level = nullptr;  // 2934
    QLineEdit* setpoint = nullptr;            // 2928
    QCheckBox* constant_light = nullptr;      // 3278
    QCheckBox* intermediate_step = nullptr;   // 3279
    time_panel* hold_time = nullptr;
    time_panel* second_hold_time = nullptr;

private:
    void edited();
    std::vector<QWidget*> sequence_controls_, setpoint_controls_, step3_controls_;
    class QGroupBox* sequence_group_ = nullptr;
    bool loading_ = false;
};

class doviza_manual_control_panel : public default_panel {
public:
    static constexpr int panel_id = 131;
    doviza_manual_control_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    time_panel* run_on_time = nullptr;
};

class doviza_light_sensor_panel : public default_panel {
public:
    static constexpr int panel_id = 132;
    doviza_light_sensor_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void update_enable_states();

    QCheckBox* indirect = nullptr;  // 3279
    QLabel* offset_label = nullptr;
    QLineEdit* offset = nullptr;    // 3280
    enh_text_hint_pic* hint = nullptr;  // 2910: the information picture with its balloon
    QPushButton* calibration = nullptr;

private:
    bool loading_ = false;
};

class doviza_connect31ctrl_dali_par_panel : public base_modular_device_panel {
public:
    static constexpr int panel_id = 143;
    doviza_connect31ctrl_dali_par_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void build_controls(int panel_id) override;
};

class doviza_connect31ctrl_app_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 84;
    doviza_connect31ctrl_app_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void disable_controls() override {}
    void enable_controls() override {}
};

// Registers the controller's page and panels; called once at start-up.
void install_doviza_pages();
