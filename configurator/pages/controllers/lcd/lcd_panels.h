#pragma once
// The LCD room controller's tabs on the multi-device page: "Einstellungen"
// (sub-page 8, table 0: working mode, the clock it follows, the fan maximum,
// three switches) and the eight room tabs (sub-page 9, one panel for all of
// them, table room + 1). Both change the edit copy only; the page's Read and
// Write move the tables.

#include <QWidget>

#include <array>
#include <cstdint>

#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class CPictureCtrl;
class DALICommandSelectionPanel;
class DALIDestinationAddressPanel;
class DALI_LCD_DeviceSettings;
class KorrelParameterTable;
class WeekDaySelectionPanel;

class DALI_LCD_GeneralPanel : public subpage<DALI_LCD_GeneralPanel, 8> {
public:
    static constexpr int dialog_id = 421;

    DALI_LCD_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent);
    // The tab's themed background and the clock address list.
    void OnInitDialog();

    void update_device_view() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    QRadioButton* warming = nullptr;     // 2526
    QRadioButton* cooling = nullptr;     // 2527
    QComboBox* clock_address = nullptr;  // 2555
    QLineEdit* fan_maximum = nullptr;    // 2580
    QCheckBox* user_mode = nullptr;      // 2054
    QCheckBox* user_checkpoint = nullptr;  // 2055
    QCheckBox* backlight = nullptr;      // 2052

private:
    void user_changed();
    bool loading_ = false;
};

class DALI_LCD_RoomPanel : public subpage<DALI_LCD_RoomPanel, 9> {
public:
    static constexpr int dialog_id = 419;
    static constexpr int rows = 4;

    DALI_LCD_RoomPanel(CommonDeviceMainPage* page, QWidget* parent);
    // The themed background, then the controls, the picture, the two
    // destination panels side by side, CmdX and CmdY under them.
    void OnInitDialog();

    void update_device_view() override;
    void load_from_settings(int room) override;
    bool store_to_settings(int room) override;
    void disable_controls() override;
    void enable_controls() override;

    // The room shown: the host's selected room tab (0..7).
    int room() const { return room_; }
    void update_sensor_address_list();
    void update_setpoint_mode();
    void open_weekday_selector(int row);
    WeekDaySelectionPanel* weekday_selector() const { return selector_; }

    QLineEdit* name = nullptr;            // 1189
    QRadioButton* single = nullptr;       // 2574
    QRadioButton* scheduler = nullptr;    // 2575
    QComboBox* sensor_type = nullptr;     // 2507
    QComboBox* sensor_address = nullptr;  // 2556
    QLineEdit* setpoint = nullptr;        // 2549
    QLineEdit* accuracy = nullptr;        // 2573
    std::array<QCheckBox*, rows> row_enabled{};  // 2558, 2554, 2555, 2557
    std::array<QLabel*, rows> row_days{};        // 1133..1136
    std::array<QPushButton*, rows> row_day_buttons{};  // 2550..2553
    std::array<QTimeEdit*, rows> row_time{};     // 2536, 2540, 2543, 2546
    std::array<QLineEdit*, rows> row_setpoint{};  // 2537, 2539, 2542, 2545
    std::array<uint8_t, rows> row_day_bytes{};
    CPictureCtrl* diagram = nullptr;       // 2535
    QRadioButton* fans_by_level = nullptr;  // 2576
    QRadioButton* fans_by_scene = nullptr;  // 2577
    QCheckBox* on_off_enabled = nullptr;    // 3202
    DALIDestinationAddressPanel* fan_destinations = nullptr;
    DALIDestinationAddressPanel* on_off_destinations = nullptr;
    DALICommandSelectionPanel* cmd_x = nullptr;
    DALICommandSelectionPanel* cmd_y = nullptr;

protected:
    bool event(QEvent* event) override;
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    void user_changed();
    void show_on_off_controls();
    void load_room(int room);
    // One row of the scheduler: time, days and enable of set point r + 1.
    void load_setpoint_row(unsigned r, const KorrelParameterTable& t);
    void store_setpoint_row(unsigned r, KorrelParameterTable& t) const;
    bool store_room(int room);
    DALI_LCD_DeviceSettings* settings() const;

    int room_ = 0;
    std::array<QWidget*, rows * 6> row_controls_{};
    QLabel* setpoint_label_ = nullptr;
    QLabel* setpoint_unit_ = nullptr;
    WeekDaySelectionPanel* selector_ = nullptr;
    int selector_row_ = -1;
    bool loading_ = false;
};

// Registers sub-pages 8 and 9.
void install_lcd_pages();
