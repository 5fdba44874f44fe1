#pragma once
// The analogue CV/CC outputs of the maker's analogue LED dimmers (one or two
// channels): their configuration in bank 11 of the dimmer settings, the
// device limits from bank 0, the pane that shows one channel and the
// settings panel (panel 5) that stacks one pane per channel. A channel is
// changed only through its mode dialog (analog_mode_dialog.h), which writes
// the device at once.
//
// Bank 11, channel k (0 or 1) from cell b = 16k + 3:
//    b      output current, 10 mA per step
//    b + 1  output voltage, 0.25 V per step
//    b + 2  mode byte: bit 7 set constant voltage (CV), clear constant
//           current (CC); bits 0-6 kept when the mode is written
// Bank 0 of the analogue models: 178 the maximum power in whole watts, 179
// the maximum current in 10 mA steps, 180 the maximum voltage in 0.25 V
// steps (the voltage only with feature 11).

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configurator/pages/framework/panels.h"
#include "configurator/settings/dali2_dimmer_settings.h"

class CDALIDevice;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct analog_output_limits {
    double max_power_w = 22;
    double max_voltage_v = 44;
    double max_current_a = 0.8;
};

// The device's limits; the defaults (22 W, 44 V, 0.8 A) without a device,
// for settings of another class, and for each cell not read.
analog_output_limits get_analog_output_limits(const std::shared_ptr<CDALIDevice>& device);

// The device's settings as dimmer settings: null (empty) for another class.
DALI2DimmerDeviceSettings* get_dali2_dimmer_settings(const CDALIDevice& device);
std::shared_ptr<DALI2DimmerDeviceSettings> get_dali2_dimmer_settings_ptr(const CDALIDevice& device);
// The panel's host page's device and its dimmer settings; both empty when
// any of them is missing. A function of these pages that takes the panel,
// not a member of the panel interface: the framework's interface knows no
// gear settings classes.
std::pair<std::shared_ptr<DALI2DimmerDeviceSettings>, std::shared_ptr<CDALIDevice>>
get_dimmer_settings_and_device(const DeviceSubpageInterface& panel);

// The mode texts with the device's range: "Konstant Spannung (CV) 6-44V",
// "Konstant Strom (CC) 100-800mA" with the defaults.
std::wstring analog_cv_mode_text(const analog_output_limits& limits);
std::wstring analog_cc_mode_text(const analog_output_limits& limits);

class Ombrel_Analog_settings_panel;

// One channel: its mode, its voltage (CV) or current (CC), the LED power,
// and "Ändern…" for the mode dialog.
class analog_cv_cc_edit_pane : public QWidget {
public:
    analog_cv_cc_edit_pane(Ombrel_Analog_settings_panel* panel, QWidget* parent, uint8_t channel);

    void show_channel(const analog_channel_config& config);
    // "Ändern…": the mode dialog; the panel reloads after its OK.
    void change();

    uint8_t channel() const { return channel_; }
    QGroupBox* box() const { return box_; }
    QLabel* mode_text() const { return mode_; }
    QLabel* value_label() const { return value_label_; }
    QLineEdit* value() const { return value_; }
    QLabel* unit() const { return unit_; }
    QLineEdit* power() const { return power_; }
    QPushButton* change_button() const { return change_; }

private:
    Ombrel_Analog_settings_panel* panel_;
    uint8_t channel_;
    QGroupBox* box_ = nullptr;
    QLabel* mode_ = nullptr;
    QLabel* value_label_ = nullptr;
    QLineEdit* value_ = nullptr;
    QLabel* unit_ = nullptr;
    QLineEdit* power_ = nullptr;
    QPushButton* change_ = nullptr;
};

class Ombrel_Analog_settings_panel : public default_panel {
public:
    static constexpr int panel_id = 5;
    // Posted by a pane whose mode dialog ended with OK: the panel loads again.
    static constexpr int reload_notice = 1185;
    Ombrel_Analog_settings_panel(CommonDeviceMainPage* page, QWidget* parent);

    // One pane per channel of a one- or two-channel device, filled from a
    // copy of bank 11; none for more channels.
    void load_from_settings(int context) override;
    // The panel edits nothing itself.
    bool store_to_settings(int) override { return true; }
    int get_subpage_id() const override { return panel_id; }

    // The mode dialog (replaceable so that a test answers it): true after OK.
    std::function<bool(QWidget* parent, const std::shared_ptr<CDALIDevice>& device, uint8_t channel)> open_mode_dialog;

    const std::vector<analog_cv_cc_edit_pane*>& panes() const { return panes_; }
    QGroupBox* box() const { return box_; }

protected:
    bool event(QEvent* e) override;

private:
    QGroupBox* box_ = nullptr;
    std::vector<analog_cv_cc_edit_pane*> panes_;
};

// Registers panel 5.
void install_analog_output_panels();
