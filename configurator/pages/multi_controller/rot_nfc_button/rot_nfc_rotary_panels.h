#pragma once
// The rotary function of a rotary NFC button key (panel 57 of the key page):
// the turn panel 53 (operating mode, ON AND STEP UP on a right turn, full
// level on a fast right turn while off) and the push panel 54 (the knob's
// On and Off commands, how scene commands on the bus are read). Every key
// but the rotary key may take the rotary key's function over instead.

#include <cstdint>
#include <memory>
#include <string>

#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QGroupBox;
class DALICommandSelectionPanel;
class click_hint_pic;
class scenes_interpret_config_dialog;
class use_default_panel;

namespace rot_nfc_btn {

// The mode codes in the order the mode list shows them, with captions.
struct mode_entry {
    uint8_t code;
    const wchar_t* caption;
};
const std::vector<mode_entry>& operating_modes();
inline constexpr uint8_t blinds_mode = 6, colour_mode = 7;
// Scene interpretation item: 0 On, 1 Off, 2 ignore, 3 advanced.
int scene_item_of(uint16_t on, uint16_t off);

}  // namespace rot_nfc_btn

class DALI_ROT_NB_Turn_Panel : public default_panel {
public:
    static constexpr int panel_id = 53;
    DALI_ROT_NB_Turn_Panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int key) override;
    bool store_to_settings(int key) override;
    void disable_controls() override;
    void enable_controls() override;
    int selected_mode() const;

    QGroupBox* group = nullptr;          // 1602
    QLabel* mode_label = nullptr;        // 2992
    QComboBox* mode = nullptr;           // 2984
    QCheckBox* step_up = nullptr;        // 2982
    QCheckBox* fast_turn = nullptr;      // 2053

private:
    void apply_check_box_rule();
    void changed();
    bool loading_ = false;
};

class DALI_ROT_NB_Push_Panel : public default_panel {
public:
    static constexpr int panel_id = 54;
    DALI_ROT_NB_Push_Panel(CommonDeviceMainPage* page, QWidget* parent);
    ~DALI_ROT_NB_Push_Panel() override;
    void load_from_settings(int key) override;
    bool store_to_settings(int key) override;
    void disable_controls() override;
    void enable_controls() override;
    void apply_mode(int mode);
    void apply_picture_rule();

    QGroupBox* group = nullptr;                  // 1602
    QLabel* blinds_notice = nullptr;             // 3030
    QLabel* scene_label = nullptr;               // 3031
    QComboBox* scenes = nullptr;                 // 2985
    click_hint_pic* scene_picture = nullptr;     // 2586
    DALICommandSelectionPanel* on_command = nullptr;
    DALICommandSelectionPanel* off_command = nullptr;
    std::shared_ptr<scenes_interpret_config_dialog> popup;
    uint16_t advanced_on = 0, advanced_off = 0;

protected:
    bool event(QEvent* event) override;
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    bool loading_ = false;
};

class dali_rot_nfc_button_rfunc_panel : public default_panel {
public:
    static constexpr int panel_id = 57;
    dali_rot_nfc_button_rfunc_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int key) override;
    bool store_to_settings(int key) override;
    void disable_controls() override;
    void enable_controls() override;

    use_default_panel* use_default = nullptr;
    DALI_ROT_NB_Turn_Panel* turn = nullptr;
    DALI_ROT_NB_Push_Panel* push = nullptr;
    int loaded_key = -1;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool loading_ = false;
};

// Registers panels 53, 54 and 57.
void install_rot_nfc_rotary_panels();
