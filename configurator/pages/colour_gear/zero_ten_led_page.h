#pragma once
// The page of the DALI-1 0-10 V LED interface (page kind 20): the shared
// DALI-1 gear page for its gear values, the converter settings of device
// type 5 (output range, dimming curve, physical minimum, the converter's
// reset) and, for interfaces with the emergency part (device type 1), the
// emergency tab below them. A page found with plain gear settings on the device takes
// them over into the interface's settings first (on the user-interface
// thread).

#include "configurator/pages/colour_gear/dali1_gear_page.h"

class DALI0_10LE_DT1Page;
class QGroupBox;
class QPushButton;
class QRadioButton;

class DALI0_10LEProperties : public dali1_gear_page<led_0_10_traits> {
public:
    using traits_type = led_0_10_traits;
    DALI0_10LEProperties();

    void read_device() override;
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

protected:
    bool store_controls() override;

private:
    void show_dt5();
    bool loading_dt5_ = false;
};
