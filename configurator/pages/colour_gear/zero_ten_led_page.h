#pragma once
// The page of the DALI-1 0-10 V LED interface (page kind 20): the shared
// DALI-1 gear page for its gear values, the converter settings of device
// type 5 (output range, dimming curve, physical minimum, the converter's
// reset) and, for interfaces with the emergency part (device type 1), the
// emergency tab below them, and the maker's extension where the product and
// its firmware have it. A page found with plain gear settings on the device takes
// them over into the interface's settings first (on the user-interface
// thread).

#include <optional>

#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/pages/colour_gear/zero_ten_led_extension.h"

class DALI0_10LE_DT1Page;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTimer;

class DALI0_10LEProperties : public dali1_gear_page<led_0_10_traits> {
public:
    using traits_type = led_0_10_traits;
    DALI0_10LEProperties();

    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;

    bool has_emergency_part() const;

    QGroupBox* emergency_box = nullptr;
    DALI0_10LE_DT1Page* emergency_tab = nullptr;
    QLabel* physical_minimum = nullptr;
    // Device type 5. The customised range is shown, never chosen.
    QGroupBox* dt5_box = nullptr;
    QRadioButton* range_0_10 = nullptr;
    QRadioButton* range_1_10 = nullptr;
    QRadioButton* range_customised = nullptr;
    QRadioButton* curve_logarithmic = nullptr;
    QRadioButton* curve_linear = nullptr;
    QSlider* physical_min_slider = nullptr;
    QLineEdit* physical_min_edit = nullptr;
    QPushButton* reset_converter = nullptr;
    // "Reset settings": asked first; RESET CONVERTER SETTINGS as a bus
    // action, then the page reads the device again.
    void reset_converter_settings();

    // The maker's extension: the customised output range with its tests,
    // the automatic calibration and the inverted PWM output.
    QGroupBox* extension_box = nullptr;
    QGroupBox* custom_range_box = nullptr;
    QCheckBox* custom_range_enable = nullptr;
    QSlider* custom_min_slider = nullptr;
    QLineEdit* custom_min_edit = nullptr;
    QPushButton* test_min = nullptr;
    QSlider* custom_max_slider = nullptr;
    QLineEdit* custom_max_edit = nullptr;
    QPushButton* test_max = nullptr;
    QGroupBox* calibration_box = nullptr;
    QCheckBox* calibration_enable = nullptr;
    QLabel* calibration_status_text = nullptr;
    QCheckBox* calibration_poll = nullptr;
    QPushButton* calibration_button = nullptr;
    QCheckBox* invert_pwm = nullptr;
    QTimer* calibration_timer = nullptr;
    // The last calibration status read (none: not known).
    std::optional<int> calibration_status;
    // Whether the product and its firmware have the extension.
    bool extension_offered() const;
    // One tick of the status poll; "Start calibration" as a bus action.
    void poll_calibration_status();
    void toggle_calibration();
    // "Test": the output test dialog, then the tested value is kept.
    void run_output_test(DALI0_10LE_OutputTestDialog::limit which);

protected:
    bool store_controls() override;
    // Runs the output test dialog (modal).
    virtual int exec_output_test(DALI0_10LE_OutputTestDialog& dialog);

private:
    void build_extension();
    void show_dt5();
    void show_extension();
    void show_calibration_status();
    bool loading_dt5_ = false;
    // Set by the worker: the calibration status read and the minimum the
    // product applies after a write.
    std::optional<int> read_status_;
    std::optional<uint16_t> applied_minimum_;
};
