#pragma once
// The QVSwitch's light-dependent activation of the motion sequence from
// firmware 5.0.56 on (panel 44): the light mode, one threshold row that
// serves the light threshold or, with basic lighting, the backlight
// threshold, the time hysteresis and the bright-out re-trigger condition.

#include <array>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class enh_text_hint_pic;
class text_hint_pic;
class time_delay_selection_pane;

class DestinationAddressPopupDialog;
class SceneSelectPopupDialog;

namespace qvswitch {

// A lux entry checked against its range; no value (and, with report, the
// message on the page's store errors) when it is no number or out of range.
std::optional<unsigned> checked_lux(CommonDeviceMainPage* page, const QLineEdit* edit, unsigned lowest,
                                    unsigned highest, const wchar_t* name, bool report);

class DALI2_QVSwitch_ActivationPanel_v56 : public default_panel {
public:
    static constexpr int panel_id = 44;
    DALI2_QVSwitch_ActivationPanel_v56(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QGroupBox* box = nullptr;                // 3217
    std::array<QRadioButton*, 4> modes{};    // 2900, 2929, 2930, 2942
    QLineEdit* threshold = nullptr;          // 2932
    QLineEdit* hysteresis = nullptr;         // 2935
    time_delay_selection_pane* time_hysteresis = nullptr;
    QCheckBox* bright_out = nullptr;         // 2931
    QLineEdit* bright_out_threshold = nullptr;  // 2938
    enh_text_hint_pic* hint = nullptr;       // 5014

private:
    int checked_mode() const;
    void check_mode(int mode);
    void update_enabling();
    void on_click();

    std::array<QWidget*, 4> threshold_rows_{};  // labels and units of 2932, 2935
    std::array<QWidget*, 2> bright_out_row_{};  // label 2940, unit 2939
    QWidget* time_label_ = nullptr;             // 2952
    bool loaded_ = false;
};

// 43: the same for firmware below 5.0.56, with the basic lighting's own
// thresholds (feature 115) and its time hysteresis (feature 116).
class DALI2_QVSwitch_ActivationPanel : public default_panel {
public:
    static constexpr int panel_id = 43;
    DALI2_QVSwitch_ActivationPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;

    std::array<QRadioButton*, 4> modes{};  // 2900, 2929, 2930, 2942
    QCheckBox* bright_out = nullptr;       // 2931
    QLineEdit* threshold = nullptr;        // 2932
    QLineEdit* hysteresis = nullptr;       // 2935
    QLineEdit* bright_out_threshold = nullptr;  // 2938
    QWidget* basic = nullptr;              // the basic-lighting controls
    text_hint_pic* basic_hint = nullptr;   // 3163, beside the basic-lighting mode
    QLineEdit* backlight = nullptr;        // 2944
    QLineEdit* backlight_hysteresis = nullptr;  // 2947
    QGroupBox* box = nullptr;              // 2941
    QLabel* time_label = nullptr;          // 2952
    time_delay_selection_pane* time_hysteresis = nullptr;
    QCheckBox* on_state = nullptr;         // 2953
    QLineEdit* on_state_threshold = nullptr;  // 2950
    QCheckBox* basic_bright_out = nullptr;    // 2955
    QLineEdit* basic_bright_out_threshold = nullptr;  // 2957

private:
    int checked_mode() const;
    void update_enabling();
    // Everything back in use after a disable, before the enabling rules run.
    void reopen();
    // Unchecking keeps the entry in a parameter cell, checking brings it back.
    void remember(QCheckBox* box, QLineEdit* edit, unsigned cell, unsigned fallback);
    // The height to the lowest row shown; a new height asks the host for a
    // new layout.
    void fit_height(bool with_basic);
    int fitted_height_ = -1;
    bool loaded_ = false;
};

// 46: four rows binding a scene to a behaviour the sensor adopts on a GO TO
// SCENE to its destination or its external control address, over bank 3 or,
// in the environment contexts 1021..1024, over the quantity's sensor-control
// bank.
struct oper_behavior_choice {
    int text_id;
    const wchar_t* text;
    int item;
    uint8_t code;
};
const std::vector<oper_behavior_choice>& oper_behavior_choices(bool brightness, bool clc, bool sensor_bank);
// The code of a choice's item data (0 for an item no list holds).
uint8_t oper_behavior_code(int item);

class DALI2_QVSwitch_OperBehaviorPanel : public default_panel {
public:
    static constexpr int panel_id = 46;
    DALI2_QVSwitch_OperBehaviorPanel(CommonDeviceMainPage* page, QWidget* parent);
    ~DALI2_QVSwitch_OperBehaviorPanel() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    QCheckBox* ext_address = nullptr;   // 2052, bit 0
    QCheckBox* same_address = nullptr;  // 2053, bit 1
    std::array<QComboBox*, 4> scenes{};
    std::array<QComboBox*, 4> behaviors{};
    std::array<QLineEdit*, 4> values{};
    std::array<QLabel*, 4> units{};
    std::array<QWidget*, 4> icons{};
    std::array<QLabel*, 4> texts{};
    // What the rows hold beside their controls.
    std::array<std::array<uint8_t, 4>, 4> destinations{};
    std::array<uint8_t, 4> scene_commands{};
    std::array<uint8_t, 4> levels{};
    std::array<unsigned, 4> setpoints{};
    std::array<std::shared_ptr<DestinationAddressPopupDialog>, 4> address_popups{};
    std::array<std::shared_ptr<SceneSelectPopupDialog>, 4> scene_popups{};

    void refresh_rows();

private:
    void fill_behaviors(bool brightness, bool clc, bool sensor_bank);
    void on_behavior_chosen();
    void on_value_edited(size_t row);
    bool refreshing_ = false;
};

void install_qv_activation_panels();

}  // namespace qvswitch
