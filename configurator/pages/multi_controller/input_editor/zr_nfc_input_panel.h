#pragma once
// The standard configuration of one ZR NFC input (sub-page 12, the first tab
// of the input's tab strip): digital or analogue input, the function, the
// destinations, CmdX and CmdY with their macros, how received scene commands
// count, the staircase delay, the dimming and start-command options and the
// potentiometer feedback range. It edits bank 4 + input and, through the
// shared button editor, the macro bank 3 that every input shares.
//
// A store either takes the whole input into the settings or nothing of it:
// a missing command, another input's macro that was not read wholly or a
// macro bank without room refuse it with a message.

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/pages/shared/button_macro_editor.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_powerup_panels.h"
#include "configurator/ui/hint_pictures.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class DALICommandSelectionPanel;
class DALIDestinationAddressPanel;

namespace zr_nfc_input {

// Input bank cells besides the commands' (layout below).
inline constexpr unsigned destination_cell = 3;  // 3..6
inline constexpr unsigned mode_cell = 12, option_cell = 14, macro_option_cell = 18;
inline constexpr unsigned ignore_mask_cell = 35, on_mask_cell = 37;
inline constexpr unsigned feedback_min_cell = 39, feedback_max_cell = 41;
inline const button_editor::input_bank_layout bank_layout{13, {7, 10, 16}, {8, 11, 17}};

// Cell 12.
inline constexpr uint8_t analogue_mode_bit = 0x80, feedback_turning_bit = 0x01, x_feedback_bit = 0x02,
                         y_feedback_bit = 0x04, powerup_feedback_bit = 0x08;

// Catalogue features.
inline constexpr int feature_start_y = 106, feature_word_feedback = 107, feature_option_2 = 108,
                     feature_option_4 = 109, feature_advanced_powerup = 110, feature_analogue_per_input = 113;

// The macro of a stored command code in bank 3. Codes 8, 9, 11 and 12 (the
// input-lock commands) keep nothing there; a code the family does not know
// cannot be read.
bool get_macro_bytes(const base_memory_bank& macros, unsigned first_cell, uint8_t code, std::vector<uint8_t>& out);

// Combo 2717: how received scene commands count.
enum scene_choice { scenes_on = 0, scenes_off = 1, scenes_ignored = 2, scenes_advanced = 3 };
struct scene_masks {
    uint16_t ignore = 0, on = 0;  // a scene in neither counts as Off
};
// The choice the masks show; for "Advanced" also the per-scene setting.
scene_choice choice_of(const scene_masks& masks, scene_interpretation& per_scene);
// The masks of a choice; "Advanced" takes the per-scene setting, where a
// scene marked both On and Off counts as On, as the popup shows it.
scene_masks masks_of(scene_choice choice, const scene_interpretation& per_scene);

// The option byte a macro command's editor shows, taken from cell 18, and
// cell 18 with an edited option byte put back; kind 25 or 26 (user macro,
// dynamic scene) or 28 (delayed switch-off). Other kinds have no option bits.
uint8_t option_byte_of(uint8_t cell18, bool cmd_x, int kind);
uint8_t cell18_with(uint8_t cell18, bool cmd_x, int kind, uint8_t option_byte);

// The command kind a stored special code stands for (-1: found by its code).
int kind_of_stored_code(uint8_t code);

}  // namespace zr_nfc_input

class DALI_ZR_NFC_InputPanel : public subpage<DALI_ZR_NFC_InputPanel, 12> {
public:
    static constexpr int dialog_id = 434;

    DALI_ZR_NFC_InputPanel(CommonDeviceMainPage* page, QWidget* parent);

    void update_device_view() override;
    void load_from_settings(int input) override;
    bool store_to_settings(int input) override;
    void disable_controls() override;
    void enable_controls() override;

    // Sets the flag; with notify as well, the enclosing tab host hears of it.
    void set_modified(bool modified, bool notify);
    int selected_function() const;
    void update_function_controls();
    unsigned selected_delay() const;
    void show_delay(unsigned seconds);

    QRadioButton* digital = nullptr;        // 3392
    QRadioButton* analogue = nullptr;       // 3393
    QGroupBox* mode_group = nullptr;        // 3394
    QComboBox* scene_combo = nullptr;       // 2717
    click_hint_pic* scene_button = nullptr; // 2586
    QComboBox* function_combo = nullptr;    // 2582
    info_hint_pic* function_hint = nullptr; // 2707
    QLabel* staircase_label = nullptr;      // 2583
    QComboBox* hours = nullptr;             // 1233
    QComboBox* minutes = nullptr;           // 1232
    QComboBox* seconds = nullptr;           // 1123
    QCheckBox* start_x = nullptr;           // 1371
    QCheckBox* start_y = nullptr;           // 1372
    QCheckBox* dim_up = nullptr;            // 2695
    QCheckBox* dim_down = nullptr;          // 2696
    AnalogFeedbackPanel* feedback = nullptr;         // 573
    d2zr_powerup_panel* powerup = nullptr;           // 558, without feature 110
    d2zr_adv_powerup_panel* adv_powerup = nullptr;   // 526, with feature 110
    QLabel* x_hint = nullptr;               // 1759, 1758
    QLabel* y_hint = nullptr;               // 1761, 1760
    DALIDestinationAddressPanel* destinations = nullptr;
    DALICommandSelectionPanel* cmd_x = nullptr;
    DALICommandSelectionPanel* cmd_y = nullptr;
    scene_interpretation per_scene;  // what "Advanced" keeps
    scenes_interpret_config_dialog* scene_popup() const { return popup_; }
    // The per-scene popup, made on first use.
    scenes_interpret_config_dialog* scene_popup_made();
    void open_scene_popup();

protected:
    bool event(QEvent* event) override;
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    bool supports(int feature) const;
    bool is_feedback(const DALICommandSelectionPanel* panel) const;
    // sender_tag: the command panel the user changed (0 CmdX, 1 CmdY), -1
    // a load; another value resets neither command.
    void apply_feedback_rules(int sender_tag);
    void rebuild_delay_lists(unsigned seconds);
    void switch_mode(bool to_analogue);
    void user_changed();

    scenes_interpret_config_dialog* popup_ = nullptr;
    bool loading_ = false;
    bool analogue_mode_ = false;
    int input_ = -1;
    // The flags CmdX / CmdY were loaded with as the feedback command (0 when not).
    std::array<uint8_t, 2> feedback_flags_{};
};

// Registers sub-page 12.
void install_zr_nfc_input_panel();
