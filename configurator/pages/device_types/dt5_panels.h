#pragma once
// The panels of DC-voltage converters (device type 5): the modular panel
// of the converter's parameters (sub-page 59) with its dimming curve (92),
// output range (93) and physical minimum level (94). They show and change
// the device-type part of the page's edit copy; the page's Write sends it.
//
// radio_cell_panel is the group of radio buttons over one byte of the
// settings that several pages share: each button stands for one value, a
// click marks the page modified (with a notice id, the "modified" notice
// carries it and the index of the button clicked).

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "configurator/pages/framework/panels.h"

class DT5_DeviceSettings;
class enh_text_hint_pic;
class QGroupBox;
class QHBoxLayout;
class QRadioButton;
class QSlider;
class QLineEdit;
class enh_text_hint_pic;

class radio_cell_panel : public default_panel {
public:
    struct choice {
        const wchar_t* caption;
        uint8_t value;
    };
    // How the byte is reached: none when the settings do not hold it.
    struct cell_access {
        std::function<std::optional<uint8_t>(BaseDeviceSettings*)> get;
        std::function<bool(BaseDeviceSettings*, uint8_t)> set;
    };
    radio_cell_panel(CommonDeviceMainPage* page, QWidget* parent, int id, const wchar_t* caption,
                     std::vector<choice> choices, cell_access access);

    // A value of no button leaves the buttons as they are; an absent byte
    // unchecks them all.
    void load_from_settings(int context) override;
    // False with no button checked.
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return id_; }
    // An information picture beside button index whose balloon shows the
    // hint text (program hint markup) under its title.
    enh_text_hint_pic* add_row_hint(size_t index, const std::wstring& text, const std::wstring& title);

    // The information picture at the top right of the group box, its
    // balloon with these texts and layout value.
    void add_hint(const std::wstring& title, const std::wstring& text, float layout_factor);

    std::vector<QRadioButton*> buttons;
    std::vector<enh_text_hint_pic*> hints;
    QGroupBox* group = nullptr;
    enh_text_hint_pic* hint = nullptr;
    // The first value of the "modified" notice; 0 sends (0, 0).
    intptr_t notice = 0;

private:
    int id_;
    std::vector<choice> choices_;
    cell_access access_;
    std::vector<QHBoxLayout*> rows_;
};

// One check box over one bit of the settings (a declaration: caption and
// access); a click marks the page modified. Without a value the box is
// unchecked and stores nothing.
class check_bit_panel : public default_panel {
public:
    struct bit_access {
        std::function<std::optional<bool>(BaseDeviceSettings*)> get;
        std::function<bool(BaseDeviceSettings*, bool)> set;
    };
    check_bit_panel(CommonDeviceMainPage* page, QWidget* parent, int id, const std::wstring& caption, bit_access access);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return id_; }

    class QCheckBox* box = nullptr;

private:
    int id_;
    bit_access access_;
    bool loading_ = false;
    bool known_ = true;  // the settings told the bit at the last load
};

// The dimming curve (92): "Logarithmic" (0) and "Linear" (1) over cell 0 of
// the DT5 part.
class dt5_curve_selection_panel : public radio_cell_panel {
public:
    static constexpr int panel_id = 92;
    dt5_curve_selection_panel(CommonDeviceMainPage* page, QWidget* parent);
};

class dt5_out_range_panel : public default_panel {
public:
    static constexpr int panel_id = 93;
    // The notice's first value when the range changed.
    static constexpr int range_notice = 579;

    dt5_out_range_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    // Index 0 "1-10V", 1 "0-10V", 2 "Customized".
    std::array<QRadioButton*, 3> radios{};
    int checked_index() const;
};

class dt5_physical_min_panel : public default_panel {
public:
    static constexpr int panel_id = 94;

    dt5_physical_min_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    QSlider* slider = nullptr;
    QLineEdit* value = nullptr;

private:
    bool loading_ = false;
    // The slider was moved since the settings were shown.
    bool moved_ = false;
};

class DT5_parameters_panel : public base_modular_device_panel {
public:
    static constexpr int subpage = 59;
    // The reset button's action (panel 95).
    static constexpr int action_message = 1197;
    static constexpr intptr_t reset_action = 1;

    DT5_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;

    // Asks, then sends RESET CONVERTER SETTINGS to the device and has the
    // page read it again. Refused (a message, no frame) for a device
    // without a short address.
    void reset_converter_settings();
    // The question before the reset; the program's message box unless set.
    std::function<bool(const std::wstring& question)> confirm_reset;
    // Tells that the bus did not take the reset (a message box when unset).
    std::function<void(const std::wstring& text)> tell_reset_failed;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
    bool event(QEvent* event) override;
};

// The DT5 part of the page's edit copy; null without one.
DT5_DeviceSettings* dt5_part(BaseDeviceSettings* settings);

// Registers the panels 92, 93, 94 and the sub-page 59.
// A DT5 sub-panel sized for its host: the width code's twelfths of the
// host's width (kept when the host is resized) and, above 0, a fixed
// height in dialog units; its box fills it by its layout.
void fit_dt5_panel(panel_base& panel, int width_code, int height_du);

void register_dt5_panels();
