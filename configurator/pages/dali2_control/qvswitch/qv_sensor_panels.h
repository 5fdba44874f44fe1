#pragma once
// The slave sensor inputs of the QVSwitch kept in bank 3: up to seven other
// control devices' sensors beside its own, for motion detection (panel 39),
// constant light control (40) and light regulation (41), with the
// evaluation mode of several sensors (average, minimum, maximum). One entry
// byte: bits 0-5 the short address, bit 6 set when the entry takes part.

#include <array>
#include <cstdint>

#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class click_hint_pic;

namespace qvswitch {

class d2_qv_sensor_value_measuring_popup;

class DALI2_QVSwitch_SensorsPanel : public default_panel {
public:
    // mode 1 motion, 2 constant light control, 3 light regulation.
    DALI2_QVSwitch_SensorsPanel(CommonDeviceMainPage* page, QWidget* parent, int mode = 1);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    // Disables the entries, their texts and lists and the evaluation row
    // (label, list, information picture), moving the focus on first.
    void disable_controls() override;
    // Enables those nineteen controls again (the own entry's box of the
    // variant without a light sensor aside).
    void enable_controls() override;
    void apply_enabling_rule();

    int mode;
    QGroupBox* box = nullptr;                  // 2905
    std::array<QCheckBox*, 8> entries{};       // 2056..2063
    QLabel* own = nullptr;                     // 3051
    std::array<QComboBox*, 7> addresses{};     // 2867..2873
    QLabel* evaluation_label = nullptr;        // 2908
    QComboBox* evaluation = nullptr;           // 2906
    QWidget* info = nullptr;                   // 2907
    click_hint_pic* picture = nullptr;         // 2909
    d2_qv_sensor_value_measuring_popup* popup = nullptr;  // owned as a child
    // The range was read, or the user changed it: only then is it stored.
    bool range_known = false;
    bool mode_known = false;
};

// The slave sensors of one environmental quantity (panel 51): the load
// context 1021..1024 names the quantity and its sensor-control bank 5..8
// (cells 3..10 the entries, 11..18 their instance numbers, bits 6-7 of cell
// 25 the evaluation mode).
class dali2_qv_gpi_sensor_agregation_panel : public default_panel {
public:
    static constexpr int panel_id = 51;
    dali2_qv_gpi_sensor_agregation_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void apply_enabling_rule();

    QGroupBox* box = nullptr;                  // 2905
    std::array<QCheckBox*, 8> entries{};       // 2056..2063
    QLabel* own = nullptr;                     // 3051
    QLabel* own_instance = nullptr;            // 3052
    std::array<QComboBox*, 7> addresses{};     // 2867..2873
    std::array<QComboBox*, 7> instances{};     // 2874..2880
    QLabel* evaluation_label = nullptr;        // 2908
    QComboBox* evaluation = nullptr;           // 2906
    QWidget* info = nullptr;                   // 2907
    bool loaded = false;
};

}  // namespace qvswitch
