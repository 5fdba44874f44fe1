#pragma once
// The wireless bridge's set-up panels: the working mode (106) with the mode
// change dialog, DALI query forwarding (107), the LoRa frequency standard
// (219) and the long-range switch (220). The radio panels change the page's
// edit copy; the device write sends them. The mode change writes the bridge
// at once, on a worker with the bus's token held.

#include <QButtonGroup>
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "configurator/pages/framework/panel_templates.h"

class CDALIDevice;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class enh_text_hint_pic;

// Two radio buttons of which one or none is chosen (-1 none, 0 the first).
class radio_pair : public QObject {
public:
    radio_pair(QRadioButton* first, QRadioButton* second);
    int selected() const;
    void select(int index);
    QRadioButton* buttons[2];

private:
    QButtonGroup group_;
};

class Zephal2Bridge_mode_change_dialog : public QDialog {
public:
    Zephal2Bridge_mode_change_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);

    // "Übernehmen": true when the bridge took the chosen mode (the dialog is
    // then accepted); false leaves it open.
    bool apply();

    // The questions and messages of the change; the program's message box
    // unless a test answers them.
    std::function<int(const std::wstring& text, unsigned type)> ask;

    QRadioButton* master_radio = nullptr;
    QRadioButton* slave_radio = nullptr;
    // The information pictures beside the two modes, each explaining its
    // mode in a balloon.
    enh_text_hint_pic* master_hint = nullptr;
    enh_text_hint_pic* slave_hint = nullptr;
    QPushButton* apply_button = nullptr;

private:
    std::shared_ptr<CDALIDevice> device_;
    std::unique_ptr<radio_pair> modes_;
};

class zephal2_bridge_mode_panel : public default_panel, public panel_variant<zephal2_bridge_mode_panel, 106> {
public:
    static constexpr int panel_id = 106;
    zephal2_bridge_mode_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void disable_controls() override;
    void enable_controls() override;
    // "Ändern…": the mode change dialog; after OK the tree is built again.
    void change();

    QGroupBox* box = nullptr;
    QLabel* mode_text = nullptr;
    QPushButton* change_button = nullptr;
    // An information marker kept hidden; the switch of the controls takes
    // it along.
    enh_text_hint_pic* info_marker = nullptr;
};

// A group box with two radio buttons over one settings value.
class zephal_radio_panel : public default_panel {
public:
    // The panel sized to its group of two radios, half the host's width.
    void OnInitDialog();
    zephal_radio_panel(CommonDeviceMainPage* page, QWidget* parent, const std::wstring& caption,
                       const std::wstring& first, const std::wstring& second);
    void disable_controls() override;
    void enable_controls() override;

    QGroupBox* box = nullptr;
    std::unique_ptr<radio_pair> radios;
};

class zephal2_bridge_query_mode_panel : public zephal_radio_panel,
                                        public panel_variant<zephal2_bridge_query_mode_panel, 107> {
public:
    static constexpr int panel_id = 107;
    zephal2_bridge_query_mode_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override {}
    void enable_controls() override {}

    // The information picture of the group, explaining the forwarding.
    enh_text_hint_pic* hint = nullptr;
    // A second marker, kept hidden.
    enh_text_hint_pic* second_marker = nullptr;
};

class lora_freq_panel : public zephal_radio_panel, public panel_variant<lora_freq_panel, 219> {
public:
    static constexpr int panel_id = 219;
    lora_freq_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
};

class range_select_panel : public zephal_radio_panel, public panel_variant<range_select_panel, 220> {
public:
    static constexpr int panel_id = 220;
    range_select_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
};
