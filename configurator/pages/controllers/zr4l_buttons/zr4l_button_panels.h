#pragma once
// The application tab of the DALI-2 push-button coupler (types 376, 380,
// 382): one tab per input ("Taste n") over one button panel that edits the
// selected input's button bank (bank 4 + input) and its macros in the shared
// macro bank 3.
//
//   sub-page 22 DALI2_Switch_AppPanel       the input tabs
//   sub-page 23 DALI2_Switch_Button_Panel   one input: function, destinations,
//                                           On and Off command, staircase
//                                           delay, dimming, power-up
//
// A tab is left only after the button panel stored; a refused store keeps
// the user on the tab with its message.

#include <QWidget>

#include <cstdint>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/pages/shared/button_macro_editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QVBoxLayout;
class DALICommandSelectionPanel;
class DALIDestinationAddressPanel;

namespace zr4l {

// Button bank cells.
inline constexpr unsigned destination_cell = 3;  // 3..6
inline constexpr unsigned options_cell = 12, power_up_cell = 13;
inline const button_editor::input_bank_layout bank_layout{11, {7, 9, 14}, {8, 10, 15}};

// The macro of a command code as the coupler keeps it in bank 3.
bool read_macro(const base_memory_bank& macros, unsigned first_cell, uint8_t code, std::vector<uint8_t>& out);

// The button functions in the order the list shows them (item data).
const std::vector<int>& function_codes();
const wchar_t* function_caption(int function);
// Which of the panel's controls a function shows.
struct function_view {
    bool cmd_x = false, cmd_y = false;
    bool start_command = false;  // 1371
    bool staircase = false;      // 2583, 1232, 1123
    bool dim_boxes = false;      // 2695, 2696
    int dim_up_text = 0, dim_down_text = 0;
};
function_view view_for_function(int function);

// The power-up list: {caption, item data}.
struct power_up_choice {
    std::wstring caption;
    int data;
};
const std::vector<power_up_choice>& power_up_choices();

// The staircase delay byte (steps of 5 s, capped at 255) and back.
uint8_t staircase_code(int minutes, int seconds);
void staircase_time(uint8_t code, int& minutes, int& seconds);

// The command lists of both command selections: 27 DALI commands and the
// coupler's 10 commands.
std::vector<command_choice> command_choices();

}  // namespace zr4l

class DALI2_Switch_Button_Panel : public subpage<DALI2_Switch_Button_Panel, 23> {
public:
    static constexpr int dialog_id = 458;

    DALI2_Switch_Button_Panel(CommonDeviceMainPage* page, QWidget* parent);

    void update_device_view() override;
    void load_from_settings(int input) override;
    bool store_to_settings(int input) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;

    // Sets the flag; with notify as well, the enclosing app panel hears of it.
    void set_modified(bool modified, bool notify);
    int selected_function() const;
    void update_function_controls();

    QComboBox* function_combo = nullptr;  // 2582
    QComboBox* power_up = nullptr;        // 1110
    QLineEdit* power_up_delay = nullptr;  // 1231
    QLabel* staircase_label = nullptr;    // 2583
    QComboBox* minutes = nullptr;         // 1232
    QComboBox* seconds = nullptr;         // 1123
    QCheckBox* start_command = nullptr;   // 1371
    QCheckBox* dim_up = nullptr;          // 2695
    QCheckBox* dim_down = nullptr;        // 2696
    DALIDestinationAddressPanel* destinations = nullptr;
    DALICommandSelectionPanel* cmd_x = nullptr;
    DALICommandSelectionPanel* cmd_y = nullptr;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    void user_changed();
    bool loading_ = false;
};

class DALI2_Switch_AppPanel : public subpage<DALI2_Switch_AppPanel, 22> {
public:
    static constexpr int dialog_id = 457;

    DALI2_Switch_AppPanel(CommonDeviceMainPage* page, QWidget* parent);

    void update_device_view() override;
    void disable_controls() override;
    void enable_controls() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void show(bool on) override;
    bool get_selected_item(int& item) override;

    // Stores the selected input and loads it again; false without a
    // selection or when the store was refused. A notice 1185 sent to the
    // panel runs it and answers with its result.
    bool store_and_reload_selected();

    QTabBar* tabs = nullptr;
    DALI2_Switch_Button_Panel* button_panel() const { return button_; }

protected:
    bool event(QEvent* event) override;

private:
    void rebuild_tabs();
    int selected_input() const;
    void place_button_panel();

    DALI2_Switch_Button_Panel* button_ = nullptr;
    QVBoxLayout* button_area_ = nullptr;
    int current_tab_ = -1;
    bool switching_ = false;
};

// Registers sub-pages 22 and 23.
void install_zr4l_button_pages();
