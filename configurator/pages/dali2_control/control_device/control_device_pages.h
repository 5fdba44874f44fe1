#pragma once
// The page of any DALI-2 control device (IEC 62386-103) and its instances:
//
//   tab page 16  generic_dali24_control_page: description, operating mode,
//                main parameters 29, groups 30, reset behaviour and the
//                family's own panels, by device type
//   tab page 34  dali24_instance_page: instance selector 155, common
//                parameters 156, event filter 157 and the panel of the
//                selected instance's type (158 push button, 159 absolute
//                input, 160 occupancy, 161 light sensor, 163 maker sensors)
//
// The panels edit the device-level and instance images of the page's edit
// copy; the page's Write sends them. Only the groups panel acts at once: a
// click changes the device's groups on the bus (a bus action of the page)
// and shows what the device reports back.

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"

class BaseDeviceSettings;
class CDALIDevice;
class QCheckBox;
class QComboBox;
class QGroupBox;
class CNewGroupBox;
class GCheckBox;
class QPushButton;
class QLabel;
class QLineEdit;
class QSlider;

namespace control_device {

// The panel list of page 16 for a device and its settings (the extended
// view: the QVSwitch's process-wide view flag).
std::vector<panel_entry> generic_page_panels(const CDALIDevice& device, BaseDeviceSettings* settings,
                                             bool extended_view);

class generic_dali24_control_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 16;
    // Starts at its template's 414 x 128 dialog units.
    generic_dali24_control_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void load_from_settings(int context) override;
    void update_device_view() override {}
    void disable_controls() override {}
    void enable_controls() override {}
};

// Its check boxes tell the page of a click themselves, and it holds no
// panel of its own: the base's handling of a child's notice (passed on to
// the page) and the Qt layout (in place of a child's size notice) serve it.
class dali24_main_parameters_panel : public default_panel {
public:
    static constexpr int panel_id = 29;
    dali24_main_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QCheckBox* app_controller = nullptr;      // 1957
    QCheckBox* power_cycle = nullptr;         // 1956
    QCheckBox* enable_instances = nullptr;    // 1958 (three states)
    std::array<QWidget*, 3> hints{};

private:
    // Stacks the shown boxes, all as wide as the widest.
    void arrange_boxes();
    bool app_controller_applies_ = false;
    // Cells 4 and 5 held a value at the load (or the user clicked the box
    // since): only these are stored.
    bool power_cycle_known_ = false;
    bool app_controller_known_ = false;
};

class DALI24GroupsPanel : public default_panel {
public:
    static constexpr int panel_id = 30;
    DALI24GroupsPanel(CommonDeviceMainPage* page, QWidget* parent);
    // The 32 buttons in two rows of 16, the host's width; collapsed.
    bool OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    // A click on a group button: the membership the buttons show now.
    void on_group_clicked();
    void set_collapsed(bool on);

    CNewGroupBox* box = nullptr;       // 1000
    std::array<GCheckBox*, 32> buttons{};  // 2040..2071
    uint32_t mask = 0;
    // Set while a change is on the bus (the buttons wait for its answer).
    bool busy = false;

private:
    void show_mask(uint32_t m);
    void take_answer(uint32_t wanted, uint32_t current, std::optional<uint32_t> read_back);
    QWidget* buttons_area_ = nullptr;
};

// ---- instances ----

class dali24_instance_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 34;
    dali24_instance_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    bool get_selected_item(int& item) override;
    void disable_controls() override {}
    void enable_controls() override {}

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    // The page asked itself once to load again (its selector did not exist
    // yet); kept per page: shared by all pages, the request left unanswered
    // by a device without instances would swallow the next page's own first
    // request, and that page would show no type panel.
    bool selection_request_pending_ = false;
};

class dali24_instance_select_panel : public default_panel {
public:
    static constexpr int panel_id = 155;
    dali24_instance_select_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The label and the instance list.
    bool OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    // The instance selected, none without one.
    std::optional<uint8_t> selected() const;

    QComboBox* instances = nullptr;  // 3366
};

// The instance an instance panel works on: its page's selection.
std::optional<uint8_t> selected_instance_of(const QWidget* panel);

class dali24_common_instance_parameters_panel : public default_panel {
public:
    static constexpr int panel_id = 156;
    static constexpr int dialog_id = 467;
    dali24_common_instance_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QCheckBox* enabled = nullptr;         // 1580
    QLabel* type_text = nullptr;          // 1956
    std::array<QComboBox*, 3> groups{};   // 1948, 1949, 1950 (cells 4, 5, 6)
    QComboBox* scheme = nullptr;          // 1951 (cell 8)
    QComboBox* priority = nullptr;        // 1952 (cell 7)
    uint8_t instance = 255;

private:
    std::vector<QWidget*> controls_;
    // Cell 3 held a value at the load, or the user clicked 1580 since.
    bool enabled_known_ = false;
};

// The events an instance type reports: {text, filter bit}.
struct event_entry {
    std::wstring text;
    int bit = 0;
    bool operator==(const event_entry&) const = default;
};
std::vector<event_entry> event_entries(const BaseDeviceSettings* settings, uint8_t instance, int language);
// The text of the instance type shown beside the type label.
std::wstring instance_type_text(const BaseDeviceSettings* settings, const CDALIDevice* device, uint8_t instance);

class dali24_event_filter_panel : public default_panel {
public:
    static constexpr int panel_id = 157;
    static constexpr int dialog_id = 526;
    dali24_event_filter_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    QGroupBox* box = nullptr;
    std::vector<QCheckBox*> boxes;  // 5000 + i
    std::vector<event_entry> entries;
    uint8_t instance = 255;

private:
    void rebuild_boxes(const std::vector<event_entry>& wanted);
    // The filter as loaded (none when cells 9..12 were absent) and whether
    // the user changed a box since.
    std::optional<uint32_t> loaded_filter_;
    bool touched_ = false;
};

// One slider row of an instance-type panel.
struct slider_row {
    const wchar_t* label;
    unsigned cell;
    int minimum, maximum;
    int when_absent;        // the position shown for an absent cell
    const wchar_t* unit;
    // The value text of a position (and the unit text where it changes).
    std::wstring (*format)(int position, std::wstring& unit);
    // Dialog ids of the label, slider, value and unit (none when 0).
    std::array<int, 4> ids{};
};

// The instance-type panels of the slider family (158..161, 163).
class dali24_instance_slider_panel : public default_panel {
public:
    dali24_instance_slider_panel(CommonDeviceMainPage* page, QWidget* parent, int panel_id);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    struct row_controls {
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
        QLabel* unit = nullptr;
        bool touched = false;  // moved by the user since the load
    };
    std::vector<row_controls> rows;
    std::vector<slider_row> table;
    QGroupBox* timers = nullptr;
    QGroupBox* hysteresis = nullptr;
    // Light sensor panel only: "Licht Sensor Kalibration…", no action bound.
    QPushButton* calibration = nullptr;
    uint8_t instance = 255;
    int panel_id;
    // Occupancy: false while the hold timer reads 255 (unknown).
    bool hold_known = true;

    // The instance types this panel serves.
    bool serves_type(uint8_t type) const;
    void update_row_text(size_t row);
    // Occupancy: the report row follows the repeat event of the filter.
    void follow_event_filter();

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

// The slider family's panels by instance type; each is the shared slider
// panel with its own rows.
template <int ID>
class dali24_instance_slider_panel_of : public dali24_instance_slider_panel {
public:
    static constexpr int panel_id = ID;
    dali24_instance_slider_panel_of(CommonDeviceMainPage* page, QWidget* parent)
        : dali24_instance_slider_panel(page, parent, ID)
    {
    }
};
class dali24_push_btn_instance_panel : public dali24_instance_slider_panel_of<158> {
    using dali24_instance_slider_panel_of::dali24_instance_slider_panel_of;
};
class dali24_abs_input_instance_panel : public dali24_instance_slider_panel_of<159> {
    using dali24_instance_slider_panel_of::dali24_instance_slider_panel_of;
};
class dali24_occupancy_sensor_instance_panel : public dali24_instance_slider_panel_of<160> {
    using dali24_instance_slider_panel_of::dali24_instance_slider_panel_of;
};
class dali24_light_sensor_instance_panel : public dali24_instance_slider_panel_of<161> {
    using dali24_instance_slider_panel_of::dali24_instance_slider_panel_of;
};
class dali24_gen_purpose_nonstd_instance_panel : public dali24_instance_slider_panel_of<163> {
    using dali24_instance_slider_panel_of::dali24_instance_slider_panel_of;
};

// One alarm of a general purpose sensor instance: enable box, threshold and
// hysteresis in physical units (the instance's width, sign offset and
// decimal exponent); a disabled alarm keeps the typed texts here until it
// is enabled again or the panel reloads.
class gps6_alarm_panel : public QWidget {
public:
    gps6_alarm_panel(int alarm, QWidget* parent);
    void load_alarm(BaseDeviceSettings* settings, uint8_t instance);
    // False (with a store error on the page when the text is no number)
    // when the alarm cannot be stored.
    bool store_alarm(BaseDeviceSettings* settings, uint8_t instance, CommonDeviceMainPage* page);
    void follow_enable_box();

    int alarm;
    QGroupBox* box = nullptr;       // 1602
    QCheckBox* enable = nullptr;    // 3057
    QLabel* value_label = nullptr;  // 1680
    QLabel* hysteresis_label = nullptr;  // 2937
    QLineEdit* value = nullptr;     // 1565
    QLineEdit* hysteresis = nullptr;  // 1566
    QLabel* value_unit = nullptr;   // 3314
    QLabel* hysteresis_unit = nullptr;  // 3315
    QString saved_value, saved_hysteresis;
    std::function<void()> changed;
};

// The general purpose sensor panel 162: timers and hysteresis as the slider
// family, and the four alarms.
class dali24_gen_purpose_type6_instance_panel : public dali24_instance_slider_panel {
public:
    static constexpr int panel_id = 162;
    dali24_gen_purpose_type6_instance_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    std::array<gps6_alarm_panel*, 4> alarms{};
};

// An alarm text as a number: the whole text one floating-point number,
// ASCII characters only.
std::optional<double> parse_alarm_text(const QString& text);

// The slider rows of each panel (for the tests and the panels).
std::vector<slider_row> slider_rows_of(int panel_id);
// Occupancy hold timer text: position × 10 s (1 for 0), m:ss "min" from 60 s.
std::wstring hold_timer_text(int position, std::wstring& unit);

void install_control_device_pages();

}  // namespace control_device
