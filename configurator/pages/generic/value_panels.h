#pragma once
// Generic single-parameter panels: a slider row (141 fade time, 142 fade
// rate, 176 and 177 the 0-10 V minimum and maximum) and a radio row (145 the
// power-on state of the Doviza C31 controller), each over a small value
// interface that says caption, unit, range or choices, the value's text and
// where the value lives in the device settings.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"

class BaseDeviceSettings;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class CEdit_new;
class CEnhancedSliderCtrl;

struct value_range {
    int32_t maximum;
    int32_t minimum;
};
struct value_choice {
    std::wstring text;
    int32_t value;
    bool operator==(const value_choice&) const = default;
};

class generic_one_parameter_interface {
public:
    virtual ~generic_one_parameter_interface() = default;
    virtual bool is_available() const { return true; }
    virtual std::wstring get_caption() const = 0;
    virtual std::wstring get_unit() const = 0;
    virtual int get_default_value(const BaseDeviceSettings& s) const { return get_value(s); }
    virtual value_range get_range() const { return {0, 0}; }
    virtual std::vector<value_choice> get_choices() const { return {}; }
    virtual std::wstring get_description() const { return {}; }
    virtual std::wstring get_value_text(int value) const = 0;
    virtual int get_value(const BaseDeviceSettings& s) const = 0;
    // False (and nothing changed) outside the range or for settings the
    // value does not live in.
    virtual bool set_value(BaseDeviceSettings& s, int value) const = 0;
    virtual bool accepts(const BaseDeviceSettings&, int, int) const { return true; }
    virtual bool accepts(const BaseDeviceSettings&, int) const { return true; }
};

class fade_time_value_interface : public generic_one_parameter_interface {
public:
    std::wstring get_caption() const override { return L"Fade Time"; }
    std::wstring get_unit() const override { return L"s"; }
    value_range get_range() const override { return {15, 0}; }
    std::wstring get_value_text(int value) const override;
    int get_value(const BaseDeviceSettings& s) const override;
    bool set_value(BaseDeviceSettings& s, int value) const override;
};

class fade_rate_value_interface : public generic_one_parameter_interface {
public:
    std::wstring get_caption() const override { return L"Fade Rate"; }
    std::wstring get_unit() const override { return L"step/s"; }
    value_range get_range() const override { return {15, 1}; }
    std::wstring get_value_text(int value) const override;
    int get_value(const BaseDeviceSettings& s) const override;
    bool set_value(BaseDeviceSettings& s, int value) const override;
};

// Millivolts in bank 3, little-endian, from the given cell.
class _0_10v_DALI_level_value_interface : public generic_one_parameter_interface {
public:
    _0_10v_DALI_level_value_interface(uint16_t caption_text, uint8_t cell, value_range range, int fallback)
        : caption_text_(caption_text), cell_(cell), range_(range), fallback_(fallback)
    {
    }
    std::wstring get_caption() const override;
    std::wstring get_unit() const override { return L"V"; }
    value_range get_range() const override { return range_; }
    std::wstring get_value_text(int value) const override;
    int get_value(const BaseDeviceSettings& s) const override;
    bool set_value(BaseDeviceSettings& s, int value) const override;

private:
    uint16_t caption_text_;
    uint8_t cell_;
    value_range range_;
    int fallback_;
};
class _0_10v_DALI_min_value_interface : public _0_10v_DALI_level_value_interface {
public:
    _0_10v_DALI_min_value_interface() : _0_10v_DALI_level_value_interface(249, 23, {2500, 1000}, 1000) {}
};
class _0_10v_DALI_max_value_interface : public _0_10v_DALI_level_value_interface {
public:
    _0_10v_DALI_max_value_interface() : _0_10v_DALI_level_value_interface(250, 25, {10500, 5500}, 5500) {}
};

class doviza_powet_state_value_interface : public generic_one_parameter_interface {
public:
    std::wstring get_caption() const override { return L"Power On State"; }
    std::wstring get_unit() const override { return {}; }
    int get_default_value(const BaseDeviceSettings&) const override { return 0; }
    std::vector<value_choice> get_choices() const override { return {{L"On", 0}, {L"Off", 1}, {L"Last Active", 2}}; }
    std::wstring get_value_text(int) const override { return {}; }
    int get_value(const BaseDeviceSettings& s) const override;
    bool set_value(BaseDeviceSettings& s, int value) const override;
};

class generic_slider_panel : public default_panel {
public:
    // type 0 fade time, 1 fade rate, 2 and 3 the 0-10 V minimum and maximum;
    // any other type leaves the panel without value (disabled).
    generic_slider_panel(CommonDeviceMainPage* page, QWidget* parent, int type);
    // One row across the host's width, as high as its tallest control plus
    // 2 dialog units; the host lays out again; the value edit is read only.
    void OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    std::shared_ptr<generic_one_parameter_interface> value;
    QLabel* caption = nullptr;
    CEnhancedSliderCtrl* slider = nullptr;
    CEdit_new* edit = nullptr;
    QLabel* unit = nullptr;

private:
    bool loading_ = false;
};

class generic_radio_panel : public default_panel {
public:
    // type 1: the power-on state of the Doviza C31 controller.
    generic_radio_panel(CommonDeviceMainPage* page, QWidget* parent, int type);
    // The button row from the (still empty) choice list.
    void OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    std::shared_ptr<generic_one_parameter_interface> value;
    std::vector<value_choice> choices;
    std::vector<QRadioButton*> buttons;
    QLabel* caption = nullptr;

private:
    void rebuild_buttons();
    bool loading_ = false;
};

void install_generic_value_panels();
