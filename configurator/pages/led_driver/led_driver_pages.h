#pragma once
// The device pages of the maker's DALI-2 LED drivers: the three modular
// tabs of the multi-device page (device 35, DALI parameters 36, enhanced
// scenes 37) and the driver's own panels: PWM frequency (1), LED
// calibration button (2), phase-cut edge (3, with its change dialog),
// output mode (4) and colour-temperature step size (65, and 119 with a
// hint). Each panel names the bank-2 cell it shows; the lists of panels are
// the pure rules of led_driver_panel_lists.h.

#include <QDialog>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/ui/hint_pictures.h"

class CDALIDevice;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class status_text_panel;

// The dialogs the LED-driver panels open that other page families build.
// Each returns true when it changed the device. Unfilled: the button that
// would open it does nothing.
struct led_driver_dialog_services {
    // The maker operating mode; the device tab prunes the parts afterwards.
    std::function<bool(QWidget* parent, const std::shared_ptr<CDALIDevice>& device)> operating_mode_change;
    // The output mode; writes the device and its current settings.
    std::function<bool(QWidget* parent, const std::shared_ptr<CDALIDevice>& device)> output_mode_change;
    // The PWM user calibration of the channels; updates the current settings.
    std::function<bool(QWidget* parent, const std::shared_ptr<CDALIDevice>& device)> pwm_user_calibration;
    // The LED calibration dialog and the physical warm/cold white setup.
    std::function<bool(QWidget* parent, const std::shared_ptr<CDALIDevice>& device)> led_calibration;
    std::function<bool(QWidget* parent, const std::shared_ptr<CDALIDevice>& device)> warm_cold_setup;
};
led_driver_dialog_services& led_driver_dialog_hooks();
// The names of the slots still empty (for the start-up list).
std::vector<std::string> unfilled_led_driver_dialogs();

namespace led_driver {

// ---- the pure parts of the panels ----

// The PWM frequency entries {bank 2 location 12 value, text} the driver
// offers: list 1 with feature 5, else list 2 with feature 2 (cut to the
// driver's range in bank 0 location 177 when it is valid), else list 3.
std::vector<std::pair<int, std::wstring>> pwm_frequency_choices(bool feature_5, bool feature_2,
                                                                std::optional<uint8_t> pwm_range);
// The edge mode text of bank 2 location 8.
std::wstring edge_mode_text(uint8_t location_8);
// The output mode text for a driver of the channel count (empty for counts
// other than 3 and 4) and whether the change button is offered (nullopt:
// it keeps its state).
struct output_mode_view {
    std::wstring text;
    std::optional<bool> button;
};
output_mode_view output_mode_view_of(std::optional<uint8_t> mode, int channel_count);
// The step size a typed text stores: 1..255, nullopt when it is no number.
std::optional<uint8_t> tc_step_size_of_text(const std::wstring& text);

}  // namespace led_driver

// ---- modular tabs ----

class ombrel_device_panel : public base_modular_device_panel {
public:
    static constexpr int change_notice = 1190;
    ombrel_device_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void update_device_view() override {}
    void disable_controls() override {}
    void enable_controls() override {}
    // The operating-mode panel's "Ändern…": the mode dialog, then the parts
    // the new mode no longer gives an address leave the tree.
    void on_operation_mode_change();
    // A sub-panel's change marks this panel and reaches the multi-device
    // page it sits on; under any other host it goes no further.
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

protected:
    bool event(QEvent* event) override;
};

class ombrel_dali_parameters_panel : public base_modular_device_panel {
public:
    ombrel_dali_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void disable_controls() override {}
    void enable_controls() override {}
};

class ombrel_enhanced_scenes_page : public base_modular_device_panel {
public:
    ombrel_enhanced_scenes_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void disable_controls() override {}
    void enable_controls() override {}
};

// The parts of the physical device whose short address is none of the
// channel addresses bank 2 now gives (channels 0..3, enabled in location 5).
std::vector<std::shared_ptr<CDALIDevice>> parts_without_channel(const CDALIDevice& device);

// ---- panels ----

class Ombrel_DT4_ActiveEdgePanel : public default_panel, public panel_variant<Ombrel_DT4_ActiveEdgePanel, 3> {
public:
    Ombrel_DT4_ActiveEdgePanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void show(bool on) override;
    // "Ändern…": the change dialog, then the panel loads again.
    void O_change_click();
    // The template's group box, text and button, as the shared status-text
    // form of these panels holds them; no state of the panel's own.
    status_text_panel* status = nullptr;

    // Opens the change dialog; true when it wrote a new edge (a test
    // replaces it to run the dialog without its own event loop).
    std::function<bool(QWidget* parent, const std::shared_ptr<CDALIDevice>& device)> run_dialog;
};

class DimmerEdgeMode_changeDialog : public QDialog {
public:
    DimmerEdgeMode_changeDialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);
    // The themed background; the radio of the driver's current edge.
    void OnInitDialog();
    // "Einstellen": writes the checked edge to the device.
    void O_apply_click();
    QRadioButton* leading() const { return leading_; }
    QRadioButton* trailing() const { return trailing_; }
    QPushButton* apply_button() const { return apply_; }

    std::function<int(const std::wstring& text, unsigned type)> message;
    // The pause the driver needs after a new edge before the dialog closes.
    std::chrono::milliseconds settle{500};

private:
    std::shared_ptr<CDALIDevice> device_;
    QRadioButton *leading_ = nullptr, *trailing_ = nullptr;
    QPushButton* apply_ = nullptr;
};

class Ombrel_output_mode_panel : public default_panel, public panel_variant<Ombrel_output_mode_panel, 4> {
public:
    Ombrel_output_mode_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    void change();
    // The template's group box, text and button (the shared status-text form).
    status_text_panel* status = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    static int kept_channel_count(const CDALIDevice& device);
    // What the status-text form asks for the button at each load.
    bool button_shown_ = true;
};

class Ombrel_PWM_panel : public default_panel, public panel_variant<Ombrel_PWM_panel, 1> {
public:
    Ombrel_PWM_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void show(bool on) override;
    void calibrate();
    void pwm_calibrate();

    QComboBox* frequency() const { return frequency_; }
    QPushButton* calibration_button() const { return calibration_; }
    QPushButton* pwm_calibration_button() const { return pwm_calibration_; }
    text_hint_pic* info() const { return info_; }

private:
    // The panel's enable list: the frequency and the two calibration buttons.
    void set_list_enabled(bool on);

    QComboBox* frequency_ = nullptr;
    QPushButton *calibration_ = nullptr, *pwm_calibration_ = nullptr;
    text_hint_pic* info_ = nullptr;
};

class OmbrelCalibrationPanel : public default_panel, public panel_variant<OmbrelCalibrationPanel, 2> {
public:
    OmbrelCalibrationPanel(CommonDeviceMainPage* page, QWidget* parent);
    bool store_to_settings(int) override { return true; }
    void show(bool on) override;
    void calibrate();
    QPushButton* button() const { return button_; }
    text_hint_pic* hint() const { return hint_; }

private:
    QPushButton* button_ = nullptr;
    text_hint_pic* hint_ = nullptr;
};

class Ombrel_tc_stepsize_panel : public default_panel {
public:
    Ombrel_tc_stepsize_panel(CommonDeviceMainPage* page, QWidget* parent, bool with_hint);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    QLineEdit* edit() const { return edit_; }
    text_hint_pic* hint() const { return hint_; }
    const bool with_hint;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QLineEdit* edit_ = nullptr;
    text_hint_pic* hint_ = nullptr;
};

// Registers the panels and the three tabs.
void install_led_driver_pages();
