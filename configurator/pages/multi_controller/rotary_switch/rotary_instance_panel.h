#pragma once
// The instance tab of the rotary switch main page: the IEC 62386-103
// variables of one instance in the page's edit copy (enabled, primary and
// two further instance groups, event scheme and filter) and, for a
// push-button instance, its four button timers. The page picks the
// instance, then loads and stores; nothing here talks to the bus.

#include <array>
#include <cstdint>
#include <vector>

#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class CEnhancedSliderCtrl;
class BaseDALI2ControlDeviceSettings;
class optional_byte;

namespace rotary_instance {

// Instance image cells.
inline constexpr unsigned type_cell = 0, active_cell = 3, group_cells[3] = {4, 5, 6}, scheme_cell = 8,
                          filter_cell = 9, short_cell = 55, short_min_cell = 56, double_cell = 57,
                          double_min_cell = 58, repeat_cell = 59, stuck_cell = 60;

// A group combo's item for a cell (0 "none" for absent, 32 and above) and
// the cell of an item (0xFF for "none").
int group_item(const optional_byte& cell);
uint8_t group_cell(int item);

}  // namespace rotary_instance

class DALIROT_InstancePanel : public panel_base {
public:
    static constexpr int dialog_id = 418;
    DALIROT_InstancePanel(CommonDeviceMainPage* page, QWidget* parent);
    // The themed background (wizard texture), the schemes, the group
    // entries and the slider ranges.
    void OnInitDialog();

    void set_instance(uint8_t instance) { instance_ = instance; }
    uint8_t instance() const { return instance_; }
    // Fills the controls from the instance's parameters in the settings;
    // disables them when the instance is not there.
    void load_instance(const BaseDALI2ControlDeviceSettings& settings);
    // Writes the controls into the instance's parameters; true.
    bool store_instance(BaseDALI2ControlDeviceSettings& settings);
    // The same on the page's copy of the device's settings (nothing, and
    // false for the store, without a control device's settings).
    void load();
    bool store();

    QCheckBox* enabled = nullptr;               // 1580
    std::array<QComboBox*, 3> groups{};         // 1948, 1949, 1950
    QComboBox* scheme = nullptr;                // 1951
    std::array<QCheckBox*, 8> filters{};        // 1581, 1583..1589
    // Short, Double, Repeat (20 ms steps), Stuck (seconds).
    std::array<CEnhancedSliderCtrl*, 4> timers{};  // 1953, 1259, 1260, 1261
    std::array<QLineEdit*, 4> timer_values{};      // 1954, 1214, 1215, 1216 (read only)
    QWidget* event_box = nullptr;               // 2519
    QWidget* timer_box = nullptr;               // 2520

private:
    void show_timer(size_t row);
    void changed();
    uint8_t instance_ = 255;
    bool loading_ = false;
    std::vector<QWidget*> typed_;    // follow the instance type
    std::vector<QWidget*> missing_;  // disabled for a missing instance
};
