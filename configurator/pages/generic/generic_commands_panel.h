#pragma once
// The generic DALI command panel of the bus page (panel 194): rows of value
// sliders, the nine command buttons, scene recall, the units switch and
// "Store to scene", each a small sub-panel that posts one action to the
// panel. The panel turns the action into frames (generic_commands.h) and
// hands them, as one job, to the page's background command queue; the job
// sends them to the destination of the tree selection under one hold of the
// bus's I/O token. Also the one-button panel (89, 90, 95) other modular
// pages post an action to their host with.

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/generic/generic_commands.h"

class CMySliderControl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class adv_picture_ctrl;

// The tree item the commands go to: its kind (tree_item_kinds.h), for a
// group item the word whose low four bits name the group, and the network
// or device that owns it.
struct generic_command_selection {
    int item_kind = 0;
    uint32_t group_word = 0;
    std::shared_ptr<CDALIDevice> owner;
};
// Filled by the tree's owner with the selection of the main window's tree;
// unfilled, a page shown for a network node sends to that whole network and
// any other page has no destination.
struct generic_command_services {
    std::function<generic_command_selection()> selected_item;
};
generic_command_services& generic_command_hooks();
class device_tree_view;
// The selection of a tree as the panel takes it: the item's kind, the group
// number of a group item and the network that owns the item.
generic_command_selection command_selection_of(const device_tree_view& tree);

// Posts an action (panel id, value) to the first command panel above w;
// nothing without one.
void post_to_commands_panel(QWidget* w, int panel_id, long value);

class generic_dali_commands_panel : public base_modular_device_panel,
                                    public panel_variant<generic_dali_commands_panel, 194> {
public:
    static constexpr int panel_id = generic_command::commands_panel_id;
    generic_dali_commands_panel(CommonDeviceMainPage* page, QWidget* parent);

    void get_panel_list(std::vector<panel_entry>& list) override;
    // Lays out the sub-panels; on a shown host the destination is taken
    // from the tree selection as well (a host may make the panel after it
    // activated its sub-pages).
    void load_from_settings(int context) override;
    void set_active(bool on) override;
    void disable_controls() override;
    void enable_controls() override;

    // The destination is taken from the tree selection (active 1 enables
    // the panel as well).
    void O_page_activate(int active);
    // An action of a sub-panel; returns 0.
    long O_action_from_subpanel(unsigned id, long value);

    std::optional<uint8_t> destination() const { return destination_; }
    // The frames of the last action queued (kept for the page's tests of
    // what a click sends).
    const std::vector<dali16_bit_frame>& last_frames() const { return last_frames_; }
    // Set by a page that sends the frames itself (the gateway lines of the
    // bus page): each frame of an action goes to it instead of the selection.
    std::function<void(const dali16_bit_frame&)> send_frame;
    // One frame to the destination taken at the last activation (or, with
    // none, a sender that only logs the warning); empty until the panel was
    // first activated. A queued action keeps the copy it was given.
    generic_command::frame_sender_fn frame_sender;

protected:
    bool event(QEvent* event) override;

private:
    std::optional<generic_command::colour_holder_state> holder_state(int id) const;
    // The destination and its owner from the tree selection (a network page
    // without the tree's slot: that whole network).
    void take_destination();

    std::optional<uint8_t> destination_;
    std::shared_ptr<CDALIDevice> owner_;
    std::vector<dali16_bit_frame> last_frames_;
};

// One command button (207 .. 215): caption and opcode by its id.
class generic_dali_commands_button_panel : public default_panel {
public:
    generic_dali_commands_button_panel(CommonDeviceMainPage* page, QWidget* parent, int id);
    void build_controls(int) override;
    void disable_controls() override;
    void enable_controls() override;
    int id;
    QPushButton* button = nullptr;
};

// Scene recall (216): the sixteen scenes and "Recall".
class generic_dali_scene_recall_panel : public default_panel {
public:
    generic_dali_scene_recall_panel(CommonDeviceMainPage* page, QWidget* parent);
    void build_controls(int) override;
    void disable_controls() override;
    void enable_controls() override;
    QComboBox* scenes = nullptr;
    QPushButton* recall = nullptr;
};

// The units switch (217) "Keine Einheiten" of every value row.
class dali_parameters_units_switch_panel : public default_panel {
public:
    dali_parameters_units_switch_panel(CommonDeviceMainPage* page, QWidget* parent);
    void disable_controls() override;
    void enable_controls() override;
    QCheckBox* no_units = nullptr;
};

// "Store to scene" (218): the level alone or with the colour, the scene.
class save_current_to_scene_panel : public default_panel {
public:
    save_current_to_scene_panel(CommonDeviceMainPage* page, QWidget* parent);
    void build_controls(int) override;
    void disable_controls() override;
    void enable_controls() override;
    void store();
    QRadioButton* level_only = nullptr;
    QRadioButton* level_and_colour = nullptr;
    QComboBox* scenes = nullptr;
    QPushButton* store_button = nullptr;
};

// A value row (195 .. 206): caption, slider, value with its completion list,
// unit and "Set"; 205 and 206 only keep a colour (off, colour temperature or
// RGBW) that the power-on and system-failure levels send along. The RGB row
// and the colour holders show their colour in a swatch; a click on it opens
// the RGB colour picker.
class generic_dali_commands_slider_panel : public default_panel {
public:
    generic_dali_commands_slider_panel(CommonDeviceMainPage* page, QWidget* parent, int id);

    void build_controls(int) override;
    void disable_controls() override;
    void enable_controls() override;

    // The colour of a holder for its level command: see colour_holder_value.
    uint32_t get_colour_value() const;

    void O_slider_scroll();
    void O_value_edit_update();
    void O_value_edit_leave();
    void O_set_click();
    void O_units_changed(bool no_units);
    void O_colour_mode_click();
    // The swatch's click: the RGB picker with the row's colour; on OK the
    // row takes the colour picked (a holder keeps its white).
    void O_colour_pick_click();
    void refresh_value_text();
    // The picker the swatch opens, modal; the picked colour (red in the low
    // byte), none on Cancel.
    std::optional<uint32_t> run_rgb_picker(int start_colour);
    void remember_tc_text();

    int panel_id;
    bool show_units = true;
    bool hue_follows_slider = true;
    uint8_t colour_mode = 0;
    std::wstring kelvin_text, mirek_text, rgbw_text;
    std::wstring shown_tc_text_;  // the colour-temperature text last put in the edit

    QLabel* caption = nullptr;
    CMySliderControl* slider = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* unit = nullptr;
    QPushButton* set_button = nullptr;
    // The holders' mode button: the picture of the mode (off, colour
    // temperature, RGBW).
    adv_picture_ctrl* mode_button = nullptr;
    // The RGB row's and the holders' swatch; the colour it shows (red in the
    // low byte), none when it shows none.
    adv_picture_ctrl* swatch = nullptr;
    std::optional<uint32_t> swatch_colour;

protected:
    bool event(QEvent* event) override;

private:
    void show_colour_mode();
    void set_edit_text(const std::wstring& text);
    void show_swatch(std::optional<uint32_t> colour, const QString& text = {});
    adv_picture_ctrl* create_colour_swatch();
    bool refreshing_ = false;
};

// A one-button panel (89 "Operating Mode", 90 "Kalibration…", 95
// "DT5-Einstellungen zurücksetzen"): the button posts the action value to
// the nearest modular panel above it.
class gen_button_panel : public default_panel {
public:
    gen_button_panel(CommonDeviceMainPage* page, QWidget* parent, int caption_id, unsigned action);
    // A third of the host's width and the caption into button 3050.
    void OnInitDialog();
    void disable_controls() override;
    void enable_controls() override;
    int caption_id;
    unsigned action;
    std::function<void()> on_click;
    QPushButton* button = nullptr;
};

// Registers the command panel, its sub-panels and the one-button panels.
void install_generic_command_panels();
