#pragma once
// The two channel pages of the DUZU dual-DALI device (tab pages 64 and 65),
// each a modular page with one channel panel over bank 2 of the page's edit
// copy: 84 brightness (curve, low-voltage behaviour, MIN and MAX level), 85
// colour temperature (curve, Tc Min and Tc Max, 2500..6500 K). The sliders
// of a pair keep min <= max.

#include "configurator/pages/framework/panel_templates.h"
#include "configurator/ui/dialog_template.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

class hdd_channel_panel : public default_panel {
public:
    // The notice value a change is told with.
    static constexpr intptr_t changed_wparam = 566;
    // channel 0 brightness, 1 colour temperature.
    hdd_channel_panel(CommonDeviceMainPage* page, QWidget* parent, int channel);
    // Full host width, slider ranges (1..254 levels, 2500..6500 K) and the
    // low-voltage list refilled keeping its choice.
    void OnInitDialog();

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    int channel;
    QLabel* heading = nullptr;
    QRadioButton* logarithmic = nullptr;
    QRadioButton* linear = nullptr;
    QComboBox* low_voltage = nullptr;  // brightness only
    QSlider* min_slider = nullptr;
    QSlider* max_slider = nullptr;
    QLineEdit* min_edit = nullptr;
    QLineEdit* max_edit = nullptr;

private:
    void slider_moved(bool min_moved);
    void show_values();
    QList<QWidget*> controls() const;
    // The dialog's captions and labels that switch with the controls: the
    // curve box, the low-voltage label and the rows' captions and units.
    QList<QWidget*> labels_;
    bool loading_ = false;
};

class hdd_channel_1_panel : public hdd_channel_panel {
public:
    hdd_channel_1_panel(CommonDeviceMainPage* page, QWidget* parent) : hdd_channel_panel(page, parent, 0) {}
};
class hdd_channel_2_panel : public hdd_channel_panel {
public:
    hdd_channel_2_panel(CommonDeviceMainPage* page, QWidget* parent) : hdd_channel_panel(page, parent, 1) {}
};

class duzu_dd_channel_page : public base_modular_device_panel {
public:
    duzu_dd_channel_page(CommonDeviceMainPage* page, QWidget* parent, int page_id, int panel_id)
        : base_modular_device_panel(page, parent), panel_id_(panel_id)
    {
        apply_dialog_template(this, {491, 0, 0, nullptr, 0});
        subpage_id = page_id;
    }
    void get_panel_list(std::vector<panel_entry>& list) override { list.push_back({panel_id_, 2}); }
    // After loading, the enclosing multi-device page is told to renew its
    // picture (the channel shown may have changed).
    void load_from_settings(int context) override;
    void disable_controls() override {}
    void enable_controls() override {}

private:
    int panel_id_;
};
class duzu_dd_channel_1_page : public duzu_dd_channel_page {
public:
    duzu_dd_channel_1_page(CommonDeviceMainPage* page, QWidget* parent) : duzu_dd_channel_page(page, parent, 64, 84) {}
};
class duzu_dd_channel_2_page : public duzu_dd_channel_page {
public:
    duzu_dd_channel_2_page(CommonDeviceMainPage* page, QWidget* parent) : duzu_dd_channel_page(page, parent, 65, 85) {}
};

// Registers the pages and panels of the DUZU device; called once at start-up.
void install_duzu_pages();
