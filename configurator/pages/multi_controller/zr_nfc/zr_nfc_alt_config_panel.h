#pragma once
// The alternate configuration of one ZR NFC input (cells 19..34 of its
// bank): how it is activated (input 4 or scene commands, with the scene
// masks), its function, destinations, commands and the function's option or
// staircase delay. Shown on the "Alternative Konfiguration" tab of the
// input's tab strip; its load and store take the input index plus 100.

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "configurator/pages/framework/panel_templates.h"

class QComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class DALICommandSelectionPanel;
class DALIDestinationAddressPanel;
class click_hint_pic;
class info_hint_pic;
class scenes_selection_popup;

namespace zr_nfc {

// What the panel shows for an alternate function.
struct function_view {
    bool cmd_x = false;
    bool cmd_y = false;
    bool start_command = false;  // "sending ON AND STEP UP as Start-Cmd"
    bool staircase = false;
    bool dim_boxes = false;
    std::wstring dim_up_caption, dim_down_caption;
};
function_view view_for_function(int function);

// Cell 34 for a function other than 9: bit 7 the start command, for
// functions 6 and 13 bit 1 "no dimming up" and bit 0 "no dimming down".
uint8_t alt_option_byte(int function, bool start_command, bool dim_up, bool dim_down);

}  // namespace zr_nfc

class ZrNFCAltConfigPanel : public subpage<ZrNFCAltConfigPanel, 13> {
public:
    static constexpr int dialog_id = 440;
    static constexpr int index_offset = 100;

    ZrNFCAltConfigPanel(CommonDeviceMainPage* page, QWidget* parent);

    void update_device_view() override;
    void load_from_settings(int index) override;
    bool store_to_settings(int index) override;
    void disable_controls() override;
    void enable_controls() override;

    // The delay the hour, minute and second combos give, in seconds.
    unsigned selected_delay() const;
    void show_delay(unsigned seconds);
    // Opens the scene popup for the activation (true) or deactivation mask.
    void open_scene_popup(bool activation);

    QRadioButton* disabled_radio = nullptr;   // 2661
    QRadioButton* input4_radio = nullptr;     // 2662
    QRadioButton* scene_radio = nullptr;      // 1976
    QLabel* activation_text = nullptr;        // 2663
    QLabel* deactivation_text = nullptr;      // 2664
    click_hint_pic* activation_button = nullptr;   // 2550
    click_hint_pic* deactivation_button = nullptr; // 2551
    QComboBox* function_combo = nullptr;      // 2713
    info_hint_pic* function_hint = nullptr;   // 2707
    QComboBox* hours = nullptr;               // 1233
    QComboBox* minutes = nullptr;             // 1232
    QComboBox* seconds = nullptr;             // 1123
    QCheckBox* start_command = nullptr;       // 1371
    QCheckBox* dim_up = nullptr;              // 2695
    QCheckBox* dim_down = nullptr;            // 2696
    DALIDestinationAddressPanel* destinations = nullptr;
    DALICommandSelectionPanel* cmd_x = nullptr;
    DALICommandSelectionPanel* cmd_y = nullptr;
    uint16_t activation_mask = 0;
    uint16_t deactivation_mask = 0;
    scenes_selection_popup* scene_popup() const { return popup_; }
    // The popup, made on first use.
    scenes_selection_popup* scene_popup_made();

protected:
    bool event(QEvent* event) override;
    // A child's change counts only when the user made it (not while loading).
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    int selected_function() const;
    void apply_enable_rules();
    void apply_visibility_rules();
    void refresh_scene_texts();
    void set_controls_enabled(bool on);
    void rebuild_delay_lists(unsigned seconds);
    void user_changed();

    QWidget* scene_controls_[6] = {};
    QWidget* function_controls_[3] = {};
    QLabel* staircase_label_ = nullptr;
    scenes_selection_popup* popup_ = nullptr;
    bool editing_activation_ = true;
    bool loading_ = false;
    bool input4_locked_ = false;  // input 4 serves another input as its key
    int input_ = -1;              // the input loaded last
};
