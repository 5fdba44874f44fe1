#pragma once
// The IoT gateway's pages: the general page 75 (device scan 82, line
// polling 79, sensor list 80) and the trigger action page 76 (the list 81
// with New, Edit and Delete). The panels show and change the gateway
// network node's edit copy (an Ulvo_device_Settings); the scan and the
// sensor refresh ask the gateway at once, on a worker behind the progress
// dialog, and the UI thread stores what they brought into both settings
// objects of the node. The page's Write sends the polling and the trigger
// actions.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class QGroupBox;
class QGridLayout;
class QPushButton;
class QTreeWidget;
class QStandardItemModel;
class HighlightedListCtrl;
class KIRT_Websocket_DALI_Network;
class Ulvo_device_Settings;

namespace ulvo_pages {

class dali2_ulvo_trigger_actions_dialog;

// Message to the general page: wParam 1 reloads the sensor panel.
inline constexpr int reload_sensors_message = 1197;

// The value column: two decimals, trailing zeros and then a trailing point
// dropped ("12.5", "3", "10").
std::string sensor_value_text(double value);
// "[line] Aaddress iNinstance".
std::string sensor_address_text(int32_t line, int32_t address, int32_t instance);

// The page's gateway network and the node's edit copy; both null unless the
// network is a websocket gateway network whose settings are the gateway's.
struct gateway_view {
    std::shared_ptr<KIRT_Websocket_DALI_Network> network;
    Ulvo_device_Settings* node = nullptr;
    explicit operator bool() const { return network && node; }
};
gateway_view find_gateway(const DeviceSubpageInterface& panel);

class ulvo_scan_panel : public default_panel {
public:
    static constexpr int panel_id = 82;
    ulvo_scan_panel(CommonDeviceMainPage* page, QWidget* parent);
    // "Scan for devices…": the question when the gateway knows devices, the
    // scan followed behind the progress dialog, the sensors it found.
    void O_scan_click();

    QPushButton* scan_button = nullptr;  // 3050
    // Between two questions for the scan's state.
    std::chrono::milliseconds poll_period{2000};
};

class line_scan_selection_panel : public default_panel {
public:
    static constexpr int panel_id = 79;
    line_scan_selection_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    // Controls for every line of the gateway (at most the four entries the
    // settings hold); surplus lines' controls are hidden.
    void build_line_controls();
    int line_count() const { return lines_built_; }

    struct line_controls {
        QGroupBox* group = nullptr;          // 5002 + n
        QCheckBox* query_status = nullptr;   // 5010 + n
        QCheckBox* query_level = nullptr;    // 5018 + n
    };
    std::vector<line_controls> controls;
    QGroupBox* frame = nullptr;  // 1602

private:
    QGridLayout* grid_ = nullptr;
    int lines_built_ = 0;
};

class ulvo_sensor_panel : public default_panel {
public:
    static constexpr int panel_id = 80;
    ulvo_sensor_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    // "Sensorwerte abfragen": the gateway reads its sensors again; -1 when
    // that failed, else the number of sensors it gave.
    int refresh();

    QPushButton* refresh_button = nullptr;  // 2504
    QTreeWidget* list = nullptr;            // 1660

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void size_columns();
};

class ulvo_trigger_actions_panel : public default_panel {
public:
    static constexpr int panel_id = 81;
    ulvo_trigger_actions_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The host's width; label, list and button row; the list's columns.
    bool OnInitDialog();
    void load_from_settings(int context) override;
    void new_record();
    void edit_selected();
    void delete_selected();

    // How the editor runs (modal by default); true: OK.
    std::function<bool(dali2_ulvo_trigger_actions_dialog&)> run_editor;
    HighlightedListCtrl* list = nullptr;  // 2477
    QStandardItemModel* rows = nullptr;   // id, active, description
    QPushButton* new_button = nullptr;
    QPushButton* edit_button = nullptr;
    QPushButton* delete_button = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void size_columns();
};

class dali2_ulvo_general_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 75;
    dali2_ulvo_general_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override { list = {{82, 0x8001}, {79, 2}, {80, 3}}; }

protected:
    bool event(QEvent* event) override;
};

class dali2_ulvo_triger_action_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 76;
    dali2_ulvo_triger_action_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override { list = {{81, 1}}; }
};

void install_ulvo_pages();

}  // namespace ulvo_pages
