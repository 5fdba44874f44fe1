#pragma once
// The QVSwitch's sensor thresholds: one threshold row (active, above or
// below, the level in the sensor's unit, an optional delay, the command),
// the group of two rows that may form a hysteresis (panel 48), and the
// sensor settings panel (47) that shows the light sensor's CLC set point
// or its two threshold groups with the repeat time, or the two groups of
// an environment sensor (contexts 1021..1024).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpacerItem;
class DALICommandSelectionPanel;
class click_hint_pic;
class enh_text_hint_pic;
class time_delay_selection_pane;

namespace qvswitch {

class d2_qv_sensor_value_measuring_popup;

// One threshold as a row shows it and hands it over; delay -1: no delay.
struct threshold_row_values {
    uint8_t row = 0;
    bool active = false;
    int direction = 0;  // 1 above, 0 below
    uint32_t level = 0;  // raw
    uint8_t kind = 0;
    uint8_t extra = 0;
    uint8_t value = 1;
    int delay = -1;
};

// The shown text of a level: two decimals at most, trailing zeros dropped.
std::wstring threshold_level_text(double value);
// A level entry in the C notation, the whole text consumed (no blanks, no
// sign plus, no decimal comma).
std::optional<double> parse_threshold_level(const QString& text);

class DALI2_QVSwitch_ThresholdCfgPanel : public QWidget {
public:
    static constexpr int dialog_id = 497;
    explicit DALI2_QVSwitch_ThresholdCfgPanel(QWidget* parent);
    // The delay selector, the command selector with its 26 commands and the direction list, on one line.
    bool OnInitDialog();

    void set_values(const threshold_row_values& v);
    // raw_level: the level converted with the row's unit key (rounded, not
    // bounded: whether the cells can hold it is the caller's check). False
    // for a level that is no number, a delay or a command that cannot be
    // stored.
    bool get_values(bool& active, int& direction, int64_t& raw_level, uint8_t& kind, uint8_t& extra, uint8_t& value,
                    int& delay) const;
    void update_controls();
    void set_unit_key(int key);
    int unit_key() const { return unit_key_; }
    void disable_controls();
    void enable_controls();

    bool hysteresis = false;
    bool has_delay = false;
    // The user picked a delay since the row was last shown.
    bool delay_picked = false;
    uint8_t row_index = 0;
    // The user changed the row.
    std::function<void()> on_modified;

    QCheckBox* active = nullptr;      // 2976
    QComboBox* direction = nullptr;   // 2973
    QLineEdit* level = nullptr;       // 1110
    QLabel* unit = nullptr;           // 2974
    QLabel* delay_label = nullptr;    // 2927
    QLabel* command_label = nullptr;  // 2926
    time_delay_selection_pane* delay = nullptr;
    DALICommandSelectionPanel* command = nullptr;

protected:
    bool event(QEvent* e) override;

private:
    // The controls on one line, the command selector taking the rest.
    void layout_controls();
    void fill_directions(bool both);
    void set_controls_enabled(bool on);
    void O_threshold_click();
    int unit_key_ = -1;
};

// The raw values a group's store checked, for both rows.
struct threshold_group_entries {
    bool hysteresis = false;
    std::array<threshold_row_values, 2> rows{};
};

class DALI2_QV_threshold_group_panel : public default_panel {
public:
    static constexpr int panel_id = 48;
    DALI2_QV_threshold_group_panel(CommonDeviceMainPage* page, QWidget* parent, uint8_t group_index = 0);
    // The two rows below the hysteresis box.
    bool OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    // Both rows checked against the context (levels in range; failures go
    // to the page's store errors where they name a range). None: nothing
    // may be stored.
    std::optional<threshold_group_entries> checked_entries(int context) const;
    // Stores checked entries; false without the settings or bank.
    bool store_entries(int context, const threshold_group_entries& entries);

    uint8_t group_index;
    QCheckBox* as_hysteresis = nullptr;  // 3052
    std::array<DALI2_QVSwitch_ThresholdCfgPanel*, 2> rows{};

private:
    void O_hysteresis_click();
    // The rows below the check box, each the group's width less 5 dialog
    // units a side.
    void layout_rows();
    void load_empty(int unit_key);
    bool loaded_ = false;
};

class DALI2_QV_LS_SettingsPanel : public default_panel {
public:
    static constexpr int panel_id = 47;
    DALI2_QV_LS_SettingsPanel(CommonDeviceMainPage* page, QWidget* parent);
    ~DALI2_QV_LS_SettingsPanel() override;
    void build_controls(int context) override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    int get_subpage_id() const override { return panel_id; }
    // 0 two groups, 1 group 0 alone, 2 the CLC set point. Called once the
    // rows of the mode are shown: the panel takes the height they need and
    // a new height goes to the host as a relayout notice.
    void apply_layout_mode(int mode);
    int layout_mode() const { return layout_mode_; }

    QGroupBox* box = nullptr;             // 2905
    QLabel* value_caption = nullptr;      // 2929
    QGroupBox* thresholds = nullptr;      // 1576
    QWidget* setpoint_row = nullptr;      // 2978, 2977, 2912
    QLineEdit* setpoint = nullptr;        // 2977
    QGroupBox* repeated = nullptr;        // 1577
    time_delay_selection_pane* repeat = nullptr;
    enh_text_hint_pic* repeat_hint = nullptr;  // 3045
    click_hint_pic* picture = nullptr;    // 2909
    d2_qv_sensor_value_measuring_popup* popup = nullptr;
    std::array<DALI2_QV_threshold_group_panel*, 2> groups{};

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool store_environment(int context);
    bool built_ = false;
    int layout_mode_ = -1;
    bool loaded_ = false;
    QSpacerItem* repeat_gap_ = nullptr;
};

void install_qv_threshold_panels();

}  // namespace qvswitch
