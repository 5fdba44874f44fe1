#pragma once
// Two panels of the radio gear's parameter page: which gear outputs ignore
// broadcast commands (110, also placed on other families' pages) and the
// scene played at power-on (111, bank 2 cell 6).

#include <array>
#include <string>

#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class enh_text_hint_pic;

class common_broadcast_disable_panel : public default_panel, public host_worded_panel {
public:
    static constexpr int panel_id = 110;
    common_broadcast_disable_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    // False when the device keeps no broadcast option for 1 to 4 outputs.
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    // The first n boxes shown (one output: a single box of its own wording).
    void set_gear_count(int n);
    // One check box with the text, without the group box, for pages that
    // place the option among their own controls; the width code as
    // fit_panel_width takes it.
    void show_single_option(const std::wstring& text, int width_code);
    // The information hint's text and title by string id, and the layout
    // value of its balloon.
    void set_hint_texts(int text_id, int title_id, float layout_factor);
    // A host's wording: one option of this caption (show_single_option),
    // and an information picture whose balloon holds the host's texts.
    void set_caption(const std::wstring& text, int width_code) override;
    void set_hint(const std::wstring& title, const std::wstring& text, float layout_factor) override;
    // The information picture in the group box's top right corner.
    enh_text_hint_pic* hint() const { return hint_; }
    QGroupBox* group_box() const { return box_; }
    bool single_option() const { return single_; }
    // Box k of the gear order (the outputs 1..4).
    QCheckBox* gear_box(int k) const { return boxes_[size_t(k)]; }

private:
    void clear_and_disable();
    bool single_ = false;
    QGroupBox* box_ = nullptr;
    class QGridLayout* grid_ = nullptr;
    std::array<QCheckBox*, 4> boxes_{};
    enh_text_hint_pic* hint_ = nullptr;
};

class d2radio_default_station_panel : public default_panel {
public:
    static constexpr int panel_id = 111;
    // The item data of "Letzter Radiosender".
    static constexpr int last_station = 255;
    d2radio_default_station_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    QComboBox* list() const { return list_; }
    enh_text_hint_pic* hint() const { return hint_; }

private:
    QComboBox* list_ = nullptr;
    enh_text_hint_pic* hint_ = nullptr;
    bool loading_ = false;
};
