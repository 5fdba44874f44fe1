#pragma once
// The QVSwitch pages: the tab pages 28 (addresses and behaviour), 29
// (synchronisation), 30 (motion control), 31 (light control) and 32 (one
// environment sensor), and the panels that edit bank 3 of the device's edit
// copy through the layout of its firmware (qv_bank_fields.h):
//
//   33 general (red LED, synchronisation)    34 operating mode
//   35 power-up action and command           45 reaction to external commands
//   49 master or slave mode                  50 standard or extended view
//
// A panel checks every entry before it stores one; the page's Write sends
// bank 3 through the device's I/O class.

#include <QWidget>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/ui/dialog_template.h"
#include "configurator/pages/dali2_control/qvswitch/qv_bank_fields.h"
#include "configurator/pages/framework/command_data.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/panel_templates.h"

class CDALIDevice;
class DALI2_QVW_DeviceSettings;
class DALICommandSelectionPanel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QLineEdit;
class time_delay_selection_pane;
class dali_generic_prim_sec_panel;
class click_hint_pic;
class CPictureCtrl;

namespace qvswitch {

class qv_bank3;
class d2_qv_sensor_value_measuring_popup;

// The page's device and its edit copy as QVSwitch settings; both empty
// when the panel has no page, the page no device, or the settings are of
// another class.
struct qvw_context {
    DALI2_QVW_DeviceSettings* settings = nullptr;
    std::shared_ptr<CDALIDevice> device;
    explicit operator bool() const { return settings && device; }
};
qvw_context get_qvw_settings(const DeviceSubpageInterface& panel);
// Sets the panel's modified flag; with notify, the "modified" notice
// carrying wparam and lparam goes to the first multi-device page among the
// panel's parent windows. Without such a page nothing is sent.
void notify_modified(DeviceSubpageInterface& panel, bool notify, intptr_t wparam, intptr_t lparam);

// The "{}" fields of the pattern replaced, in turn, by the texts.
std::wstring replace_text_fields(const std::wstring& pattern, std::initializer_list<std::wstring> texts);
// The pattern with its "{}" fields replaced, in turn, by the values: one
// integer, or three values (numbers or texts). Fields beyond the values are
// left as they stand.
std::wstring format_text(const std::wstring& pattern, int value);
template <class A, class B, class C>
std::wstring format_text(const std::wstring& pattern, const A& a, const B& b, const C& c)
{
    return replace_text_fields(pattern, {fmt::format(L"{}", a), fmt::format(L"{}", b), fmt::format(L"{}", c)});
}

// What the panel lists and choice tables decide, without widgets.
struct qv_mode_bits {
    bool present = false;     // cell 3 held
    bool brightness = false;  // bit 4
    bool clc = false;         // bit 5
};
qv_mode_bits mode_bits_of(const DALI2_QVW_DeviceSettings* settings);
std::vector<panel_entry> wb_page_panels(const qv_mode_bits& mode);
std::vector<panel_entry> synchronization_page_panels(const qv_mode_bits& mode);
std::vector<panel_entry> motion_page_panels(bool version_known, uint32_t version, int device_type, bool feature_124,
                                            bool feature_125);
std::vector<panel_entry> light_sensor_page_panels();
std::vector<panel_entry> sensor_page_panels();

// The reaction lists of the external-commands panel: {text, value} for the
// mode index (brightness bit × 2 + (1 − CLC bit)).
using choice_list = std::vector<std::pair<std::wstring, int>>;
int ext_mode_index(bool brightness, bool clc);
choice_list ext_on_choices(int mode_index, bool feature_118);
choice_list ext_off_choices(int mode_index, bool feature_119);
choice_list ext_dim_choices(int mode_index);

// The process-wide extended view of the QVSwitch pages (kept in the
// profile at exit).
bool extended_view();
void set_extended_view(bool on);

class DALI2_QVSwitch_GeneralPanel : public default_panel {
public:
    static constexpr int panel_id = 33;
    DALI2_QVSwitch_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QGroupBox* box = nullptr;
    QCheckBox* red_led = nullptr;  // 2856
    QCheckBox* sync = nullptr;     // 2857
    // Feature 123: only the synchronisation box.
    bool sync_only = false;
    // The panel's height in dialog units for the device's features (49 with
    // feature 123, else 60); -1 before the first load.
    int height_code = -1;

private:
    // Takes the height and the boxes of the device's features; a change
    // asks the host for a new layout.
    void fit_to_features(bool feature_123);
};

class DALI2_QVSwitch_ExtCommandsBehaviorPanel : public default_panel {
public:
    static constexpr int panel_id = 45;
    DALI2_QVSwitch_ExtCommandsBehaviorPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    QGroupBox* box = nullptr;       // 2942
    QComboBox* on_list = nullptr;   // 2943
    QComboBox* off_list = nullptr;  // 2573
    QComboBox* dim_list = nullptr;  // 2574
};

class DALI2_QVSwitch_OpModePanel : public default_panel {
public:
    static constexpr int panel_id = 34;
    DALI2_QVSwitch_OpModePanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    // Shows the radios the device offers.
    void arrange_modes();
    void O_mode_click();

    QGroupBox* box = nullptr;
    // In the mode table's order: motion, motion-triggered CLC, brightness
    // thresholds, CLC (2897, 2901, 2899, 2903).
    std::array<QRadioButton*, 4> modes{};
    std::array<QWidget*, 3> hints{};

private:
    void fit_height();
};

class DALI2_QVSwitch_PowerUpPanel : public default_panel {
public:
    static constexpr int panel_id = 35;
    DALI2_QVSwitch_PowerUpPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    // "keine Aktion", "Sende Befehl", "Simuliere Bewegung – Sequenzablauf".
    std::array<QRadioButton*, 3> actions{};
    DALICommandSelectionPanel* command = nullptr;
    QGroupBox* box = nullptr;  // 2901

private:
    // An action radio clicked: modified, the command selector follows.
    void O_action_click();
    void update_command_enabling();
    // The load and the store proper, inside the guards of the two above.
    void load_power_up(int context);
    bool store_power_up(int context);
    // The height for the radios shown; true when it changed.
    bool fit_height();
    // The triple as loaded and the selection's record right after the load:
    // a command the user left alone is stored as it was read.
    std::array<uint8_t, 3> loaded_triple_{};
    std::optional<command_data> loaded_record_;
};

// 42: the motion sequence: switch-on command, hold time, intermediate
// value, second hold time, switch-off command, and the CLC set point in the
// constant-light modes.
class DALI2_QVSwitch_MotionParametersPanel : public default_panel {
public:
    static constexpr int panel_id = 42;
    DALI2_QVSwitch_MotionParametersPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    // "1. Einschalt Befehl", "3. Zwischenwert", "5. Ausschalt Befehl".
    std::array<DALICommandSelectionPanel*, 3> commands{};
    // "2. Haltezeit", "4. zweite Haltezeit".
    std::array<time_delay_selection_pane*, 2> delays{};
    QWidget* clc_row = nullptr;
    QLineEdit* setpoint = nullptr;  // 2928
    QWidget* second_hold_label = nullptr;
    // "aktueller Lichtwert" and the picture that opens the measuring popup
    // (the light level of the mode: constant light control or regulation).
    QLabel* value_caption = nullptr;  // 2929
    click_hint_pic* picture = nullptr;  // 2910
    d2_qv_sensor_value_measuring_popup* popup = nullptr;
    CPictureCtrl* graph = nullptr;  // 2912
    bool loaded = false;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
    // The hold-time panes tell their changes to the sequence frame they lie
    // in; the panel takes them from there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_second_hold();
    void load_bank();
    bool store_bank();
    uint8_t light_mode_ = 0;
    QWidget* sequence_ = nullptr;
};

// 36 destination addresses (bank 3 cells 21..24), 37 external control
// addresses (cells 13..16), 38 the destinations of the page's quantity
// (else as 36). In the contexts 1021..1024 every mode edits cells 58..61 of
// the quantity's sensor-control bank, made empty when missing.
class dali2_qv_dest_address_panel : public default_panel {
public:
    dali2_qv_dest_address_panel(CommonDeviceMainPage* page, QWidget* parent, int mode = 0);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void update_device_view() override;
    void disable_controls() override;
    void enable_controls() override;

    int mode;
    dali_generic_prim_sec_panel* rows = nullptr;
    bool loaded = false;
    // What each row showed after the last load, and whether its cell held a
    // value then: a row whose cell was never read is written only when the
    // user changed it.
    std::vector<destination_row_value> shown_at_load;
    std::array<bool, 4> cell_read{};
};

class dali2_qv_sensor_mode_panel : public default_panel {
public:
    static constexpr int panel_id = 49;
    dali2_qv_sensor_mode_panel(CommonDeviceMainPage* page, QWidget* parent);
    // 60 dialog units high, the host's width; the radios and their pictures.
    bool OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    class QGroupBox* box = nullptr;  // 1507 "Sensor Modus"
    QRadioButton* master = nullptr;  // 1497
    QRadioButton* slave = nullptr;   // 1499

private:
    void on_click();
};

class dali2_qv_settings_visualization_type_panel : public default_panel {
public:
    static constexpr int panel_id = 50;
    dali2_qv_settings_visualization_type_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The two view radios and the picture.
    bool OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }

    QRadioButton* standard = nullptr;  // 5000
    QRadioButton* extended = nullptr;  // 5001
};

// ---- tab pages ----

class dali2_qvswitch_wb_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 28;
    dali2_qvswitch_wb_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
    {
        apply_dialog_template(this, {491, 414, 128});
    }
    void get_panel_list(std::vector<panel_entry>& list) override;
    void disable_controls() override {}
    void enable_controls() override {}
};

// With the page's hint on what choosing slaves does, in its top right corner.
class dali2_qv_synchronization_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 29;
    dali2_qv_synchronization_page(CommonDeviceMainPage* page, QWidget* parent);
    // The page's hint on what choosing slaves does.
    bool OnInitDialog();
    void get_panel_list(std::vector<panel_entry>& list) override;
    void disable_controls() override {}
    void enable_controls() override {}

    QWidget* hint = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Starts at the size of its empty template, 414 x 128 dialog units.
class dali2_qvswitch_motion_ctrl_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 30;
    dali2_qvswitch_motion_ctrl_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void disable_controls() override {}
    void enable_controls() override {}

protected:
    // A listed panel's change marks this page and goes, as (0, 0), to the
    // multi-device page above it (notify_modified).
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

class dali2_qvswitch_light_sensor_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 31;
    dali2_qvswitch_light_sensor_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override { list = light_sensor_page_panels(); }
    // Its panels serve the light sensor, whatever context the page gives:
    // the multi-device page loads and stores its tabs with context 0, which
    // the sensor panel would take for another sensor.
    void load_from_settings(int) override { base_modular_device_panel::load_from_settings(light_context); }
    bool store_to_settings(int) override { return base_modular_device_panel::store_to_settings(light_context); }
    void disable_controls() override {}
    void enable_controls() override {}

protected:
    // A listed panel's change marks this page and goes, as (0, 0), to the
    // multi-device page above it (notify_modified).
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

// One page serves the four sensor tabs: its panels take the quantity of the
// tab shown (1021..1024) as their context.
class dali2_qv_sensor_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 32;
    dali2_qv_sensor_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
    {
        apply_dialog_template(this, {491, 414, 128});
    }
    void get_panel_list(std::vector<panel_entry>& list) override { list = sensor_page_panels(); }
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override {}
    void enable_controls() override {}
    int sensor_context() const;
};

// Registers the pages and panels above; called once at start-up.
void install_qvswitch_pages();

}  // namespace qvswitch
