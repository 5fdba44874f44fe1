#pragma once
// The shared panels of the control-gear pages: the group and general DALI
// parameter panels as binding tables, the common gear parameters panel that
// gathers them, the gear tool panel (level buttons and slider through the
// background queue) with the colour setting of device-type-8 gear beside it, the
// light-sensor calibration button panel, and the main page of a DALI gear
// that shows them. Registered by register_gear_panels().

#include <QWidget>

#include <array>
#include <optional>

#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/dt8_colour_set_panel.h"
#include "configurator/pages/framework/gear_tool_panel.h"
#include "configurator/pages/framework/main_page.h"

class QLabel;
class QLineEdit;
class QSlider;

// Sub-page and panel ids of the registries.
namespace page_panel_id {
inline constexpr int common_dali = 6;
inline constexpr int groups = 7;
inline constexpr int general_parameters = 8;
inline constexpr int general_parameters_standby = 87;  // the same panel with other flags
inline constexpr int dt8_scenes = 23;
inline constexpr int button_panel = 59;
inline constexpr int tc_limits = 64;
inline constexpr int common_gear_parameters = 40;
inline constexpr int common_gear_tool = 79;
inline constexpr int dt8_colour_tool = 80;
}  // namespace page_panel_id

// The rows of the two gear panels (the tables the panels are made of).
std::vector<control_binding> gear_group_rows();
std::vector<control_binding> gear_parameter_rows();
std::vector<binding_check> gear_parameter_checks();

class DT8ScenePanel;

// The general DALI parameters panel (id 8): the parameter table, with the
// power-on colour and the system-failure colour of colour gear as colour
// rows under it.
class GeneralDALIParamPanel : public binding_panel {
public:
    // flags: which of the template's controls a variant shows (8: 0x697,
    // 87: 0x6A7); every variant shows the one parameter table for now.
    GeneralDALIParamPanel(CommonDeviceMainPage* page, QWidget* parent, unsigned flags = 0x697);
    // The minimum level's row (caption and entry); a device in standby
    // keeps its minimum level out of reach.
    void enable_min_level_controls(bool on);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    // The colour rows of the power-on colour (slot 16) and of the
    // system-failure colour (slot 17).
    DT8ScenePanel* power_on_colour_row() const { return power_on_colour_; }
    DT8ScenePanel* system_failure_colour_row() const { return system_failure_colour_; }

    unsigned flags;

private:
    DT8ScenePanel* power_on_colour_ = nullptr;
    DT8ScenePanel* system_failure_colour_ = nullptr;
    std::vector<QLabel*> colour_captions_;
};

// The common DALI parameters of plain gear (id 6): the group membership, the
// scene levels (255 "MASK": not in the scene), the power-on and
// system-failure levels and the fade time and rate.
std::vector<control_binding> common_dali_rows();
class CommonDALIPanel : public binding_panel {
public:
    CommonDALIPanel(CommonDeviceMainPage* page, QWidget* parent, unsigned flags = 0xE03);
    unsigned flags;
};

class common_gear_parameters_panel : public base_modular_device_panel {
public:
    common_gear_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
};

// The light-sensor calibration button of the control sensors.
class button_panel : public default_panel {
public:
    button_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    bool calibration_available() const;

private:
    class QPushButton* button_ = nullptr;
};

// The main page of one DALI control gear: the parameters tab, the tools
// beside it. Read and write run the device's I/O class; a write sends every
// value the page holds.
class dali_gear_main_page : public CommonDeviceMainPage {
public:
    explicit dali_gear_main_page(QWidget* parent = nullptr);
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    int do_read_device() override;
    int do_write_device() override;
    void on_read_finished() override;
    common_gear_tool_panel* tool_panel() const { return tools_; }
    dt8_rgbwaf_set_tool_panel* colour_panel() const { return colour_; }

private:
    common_gear_tool_panel* tools_ = nullptr;
    dt8_rgbwaf_set_tool_panel* colour_ = nullptr;
};

// The clock panels belong to the clock pages; their factories are
// registered here under their fixed ids and call these makers (unfilled:
// no panel, the modular layout then skips the id).
struct clock_panel_makers {
    std::function<DeviceSubpageInterface*(base_modular_device_panel*)> schedules_list;  // 60
    std::function<DeviceSubpageInterface*(base_modular_device_panel*)> schedule_entry;  // 61
    std::function<DeviceSubpageInterface*(base_modular_device_panel*)> utc;             // 62
    std::function<DeviceSubpageInterface*(base_modular_device_panel*)> coordinates;     // 63
    std::function<DeviceSubpageInterface*(CommonDeviceMainPage*)> sync;                 // 81
};
clock_panel_makers& clock_panel_hooks();

void register_gear_panels();
void register_clock_panels();
