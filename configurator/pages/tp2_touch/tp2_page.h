#pragma once
// The TP2 touch panel's "Anwendung" tab: the application page (sub-page 20)
// stacks the device LED panel (133, feature 104) above the buttons panel
// (134), which holds one tab per button (and the palm entry with feature
// 105) over the button editor (21). Whenever the panels are loaded or
// something the preview shows changes, the page draws the panel's front
// (frame, layout picture, touch area, the buttons with their numbers) into
// the main page's device picture. The general panel (31) carries the key
// beep. Everything edits the page's edit copy of DALITP2_DeviceSettings.

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/ui/shared_picture.h"

class D2Touch_BF35_panel;
class DALICommandSelectionPanel;
class DALIDestinationAddressPanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QTabBar;
class TPRGBSliderPropertiesPanel;
class TPSliderPropertiesPanel;
class time_delay_selection_pane;

namespace tp2_page_id {
inline constexpr int app = 20;
inline constexpr int button_editor = 21;
inline constexpr int general = 31;
inline constexpr int led = 133;
inline constexpr int buttons = 134;
}  // namespace tp2_page_id

namespace tp2_message {
inline constexpr int select_button = 1170;  // wparam: the bank of the button to select
// The button editor changed its height: the buttons panel lays out again
// (the panels' relayout message).
inline constexpr int editor_resized = page_message::relayout;
inline constexpr int result = 1185;
inline constexpr int redraw_preview = 1186;
}  // namespace tp2_message

// The entry index of the palm operation (bank 20).
inline constexpr int tp2_palm_entry = 0xFFFF;

// The panel's TP2 settings in the page's edit copy (its TP2 context); null
// without them.
DALITP2_DeviceSettings* tp2_settings_of(const DeviceSubpageInterface& panel);
// The page's TP2 settings for a handler; null, with the reason logged, when
// the page has none or settings of another class.
DALITP2_DeviceSettings* tp2_page_settings(const DeviceSubpageInterface& panel, const char* what);
// Posts the message to the nearest TP2 application page above the window.
bool post_to_tp2_app_panel(QWidget* from, int message, intptr_t wparam = 0, intptr_t lparam = 0);
// Posts the message to the nearest TP2 buttons panel above the window.
bool post_to_tp2_buttons_panel(QWidget* from, int message, intptr_t wparam = 0, intptr_t lparam = 0);

// What the preview shows besides the settings.
struct tp2_preview_options {
    bool show_buttons = true;
    bool show_touch_area = true;
    std::optional<int> selected_button;  // 0..15
};
// The touch panel's front, 740 x 724 pixels: the frame, the 720 x 720
// layout picture (any other size is ignored), the touch area and the
// buttons. The key follows every input, so an unchanged preview keeps it.
// The editor's pictures: a circle function's wheel turned by its rotation
// (0..3 quarter turns), and the palm entry's hand; square, size pixels.
inline constexpr int tp2_picture_size = 96;
QImage tp2_circle_picture(int function, int rotation, int size);
QImage tp2_palm_picture(int size);
shared_picture draw_tp2_layout_preview(DALITP2_DeviceSettings& settings, const std::filesystem::path& picture_file,
                                       const tp2_preview_options& options);
// The same on a frame picture the caller holds.
shared_picture draw_tp2_layout_preview(DALITP2_DeviceSettings& settings, const std::filesystem::path& picture_file,
                                       const tp2_preview_options& options, const shared_picture& frame);
// The touch panel's frame, built-in picture 18 at its natural size.
shared_picture tp2_frame_picture();
// The layout picture of the import, the preview and the delete: the imported
// one while the settings carry their imported-picture flag (the flag the
// write renames the picture by), else the device's own.
std::filesystem::path tp2_preview_picture_path(const CDALIDevice& device, const BaseDeviceSettings& settings);

class DALI_TP2_AppPanel : public base_modular_device_panel {
public:
    DALI_TP2_AppPanel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void load_from_settings(int context) override;
    // Draws the preview and hands it to the main page's picture, unless the
    // picture shown has the same key. Failures leave the shown picture.
    void render_layout_preview();
    const shared_picture& last_preview() const { return preview_; }
    int renders() const { return renders_; }
    const shared_picture& frame_picture() const { return frame_; }

protected:
    bool event(QEvent* event) override;

private:
    // Template 491 and the frame picture every preview is drawn on (called by the constructor).
    void OnInitDialog();
    shared_picture frame_;
    shared_picture preview_;
    int renders_ = 0;
};

class dali2_tp_led_panel : public default_panel {
public:
    static constexpr int panel_id = tp2_page_id::led;
    static constexpr uint8_t bank = 21;
    dali2_tp_led_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override { set_controls_enabled(false); }
    void enable_controls() override { set_controls_enabled(true); }

    QRadioButton* mode(int m) const { return modes_[static_cast<size_t>(m)]; }
    QComboBox* led(int k) const { return leds_[static_cast<size_t>(k)]; }
    class enh_text_hint_pic* hint() const { return hint_; }

private:
    // Template 625, the group box with the mode column, the four LED rows and the information icon, fitted to the host (called by the constructor).
    void OnInitDialog();
    int checked_mode() const;
    void rebuild_lists();
    void set_controls_enabled(bool on);
    void user_changed();

    bool loading_ = false;
    class QGroupBox* group_ = nullptr;
    class enh_text_hint_pic* hint_ = nullptr;
    std::array<QRadioButton*, 3> modes_{};
    std::array<class QLabel*, 4> labels_{};
    std::array<QComboBox*, 4> leds_{};
};

// The action a button (0..3, feature 110) carries out after power-up: cell
// 19 bit 4 "set", bit 6 a DALI command (else direct arc power), bit 7 a
// fade time in bits 0..3; cell 13 the command or level. It builds its own
// "Power Up" group (strings 1807, 1812) rather than deriving from
// base_adv_powerup_panel: that base holds the addressing wizard's DALI and
// Korrel command selection, while the button's action needs the command
// selection with the TP2 command list and its fade option.
class d2t_adv_powerup_panel : public panel_base {
public:
    static constexpr int panel_id = 135;
    static constexpr int dialog_id = 526;
    d2t_adv_powerup_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int button) override;
    bool store_to_settings(int button) override;
    // The two cells into a bank image (the editor's working copy); false
    // without a valid choice, the image unchanged.
    bool store_into(base_memory_bank& bank) const;
    DALICommandSelectionPanel* command() const { return command_; }
    // The label follows; the selection's controls follow the load.
    void disable_controls() override;
    void enable_controls() override;
    QLabel* actions_label() const { return actions_label_; }

private:
    // Template 526: the group box "Power Up", the label 5000 and the command
    // selection (called by the constructor).
    void OnInitDialog();
    DALICommandSelectionPanel* command_ = nullptr;
    QLabel* actions_label_ = nullptr;
};

// The editor of one button (index 0..15) or of the palm entry.
class DALI_TP2_ButtonPanel : public subpage<DALI_TP2_ButtonPanel, tp2_page_id::button_editor> {
public:
    DALI_TP2_ButtonPanel(CommonDeviceMainPage* page, QWidget* parent);
    void update_device_view() override;
    void load_from_settings(int entry) override;
    bool store_to_settings(int entry) override;
    void disable_controls() override;
    void enable_controls() override;

    // Asks, then deletes the edited button; the later buttons move down.
    bool O_remove_button_click(bool ask = true);
    void update_function_controls();
    int entry() const { return entry_; }
    int selected_function() const;
    // Width and height of the circle pictures: the power-up panel's height.
    int picture_size() const { return picture_size_; }

    QLineEdit* centre_x() const { return centre_x_; }
    QLineEdit* centre_y() const { return centre_y_; }
    QLineEdit* width_edit() const { return width_; }
    QLabel* circle_picture() const { return circle_picture_; }
    QLabel* palm_picture() const { return palm_picture_; }
    QLineEdit* height_edit() const { return height_; }
    QComboBox* function() const { return function_; }
    QComboBox* rotation() const { return rotation_; }
    QCheckBox* start_option() const { return start_option_; }
    QCheckBox* dim_up() const { return dim_up_; }
    QCheckBox* dim_down() const { return dim_down_; }
    DALIDestinationAddressPanel* addresses() const { return addresses_; }
    DALICommandSelectionPanel* command_x() const { return command_x_; }
    DALICommandSelectionPanel* command_y() const { return command_y_; }
    QPushButton* remove() const { return remove_; }
    d2t_adv_powerup_panel* powerup() const { return powerup_; }
    time_delay_selection_pane* delay() const { return delay_; }
    QLabel* delay_caption() const { return delay_caption_; }
    TPSliderPropertiesPanel* slider() const { return slider_; }
    TPRGBSliderPropertiesPanel* rgb_slider() const { return rgb_slider_; }
    // Function 35: each button's own effective area, or the alternative one.
    D2Touch_BF35_panel* scope() const { return scope_; }
    QRadioButton* own_scope() const;
    QRadioButton* alternative_scope() const;

protected:
    bool event(QEvent* event) override;
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    uint8_t bank_number() const;
    bool is_palm() const { return entry_ == tp2_palm_entry; }
    void clear_editor();
    void fill_tp2_function_combo(const std::vector<uint8_t>& codes);
    void O_function_change();
    void O_geometry_change();
    void O_option_click();
    void O_rotation_change();
    // A sub-panel changed: the address panel's bytes are taken, then the
    // editor is modified and tells its parent.
    void O_child_modified(intptr_t wparam, intptr_t lparam);
    bool fail(const char* message);
    void O_slider_options_change();

    int entry_ = -1;
    int picture_size_ = tp2_picture_size;
    bool loading_ = false;
    std::array<uint8_t, 4> address_bytes_{0xFF, 0xFF, 0xFF, 0xFF};
    QWidget* geometry_ = nullptr;
    QLabel* palm_label_ = nullptr;
    QLabel* palm_picture_ = nullptr;    // 2964
    QLabel* circle_picture_ = nullptr;  // 2963
    QLineEdit* centre_x_ = nullptr;
    QLineEdit* centre_y_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QComboBox* function_ = nullptr;
    QLabel* rotation_label_ = nullptr;
    QLabel* delay_caption_ = nullptr;  // 2583
    QComboBox* rotation_ = nullptr;
    QCheckBox* start_option_ = nullptr;
    QCheckBox* dim_up_ = nullptr;
    QCheckBox* dim_down_ = nullptr;
    DALIDestinationAddressPanel* addresses_ = nullptr;
    DALICommandSelectionPanel* command_x_ = nullptr;
    DALICommandSelectionPanel* command_y_ = nullptr;
    d2t_adv_powerup_panel* powerup_ = nullptr;
    time_delay_selection_pane* delay_ = nullptr;
    TPSliderPropertiesPanel* slider_ = nullptr;
    TPRGBSliderPropertiesPanel* rgb_slider_ = nullptr;
    D2Touch_BF35_panel* scope_ = nullptr;
    QPushButton* remove_ = nullptr;
};

class dali2_tp_buttons_panel : public default_panel {
public:
    static constexpr int panel_id = tp2_page_id::buttons;
    dali2_tp_buttons_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    // The preview's two options.
    bool show_buttons() const { return show_buttons_; }
    bool show_touch_area() const { return show_touch_area_; }
    // The selected tab's entry: a button index or the palm entry.
    std::optional<int> selected_entry() const;
    bool add_button();
    // Rebuilds the tabs and selects the button of that bank.
    void select_button_bank(int bank);
    // Converts a picture file to the 720 x 720 layout picture; false when it
    // is no picture or the folder cannot be had.
    bool import_layout_picture(const QString& file);
    bool delete_layout_picture(bool ask = true);
    std::filesystem::path layout_picture_path() const;

    QTabBar* tabs() const { return tabs_; }
    DALI_TP2_ButtonPanel* editor() const { return editor_; }
    QPushButton* add() const { return add_; }
    QCheckBox* buttons_box() const { return buttons_box_; }
    QCheckBox* touch_area_box() const { return touch_area_box_; }

    // The tallest the panel has asked to be so far: it grows with its
    // editor and never shrinks.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    // Template 452, the top row, the button tabs and the editor under them (called by the constructor).
    void OnInitDialog();
    void rebuild_tabs();
    void place_editor_below_tabs();
    void tab_changed(int index);
    void redraw_preview();
    // "Bild hinzufügen": the file dialog, then the import.
    void on_import_picture();

    bool show_buttons_ = true;
    bool show_touch_area_ = true;
    bool switching_ = false;
    int shown_tab_ = -1;
    mutable int tallest_ = 0;
    QTabBar* tabs_ = nullptr;
    QSpacerItem* editor_gap_ = nullptr;
    DALI_TP2_ButtonPanel* editor_ = nullptr;
    QPushButton* add_ = nullptr;
    QCheckBox* buttons_box_ = nullptr;
    QCheckBox* touch_area_box_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* delete_picture_ = nullptr;
    // The template's "Layout:" label (1434) and list (1599): always hidden.
    QLabel* layout_label_ = nullptr;
    QComboBox* layout_list_ = nullptr;
};

class DALITP2_GeneralPanel : public default_panel {
public:
    static constexpr int panel_id = tp2_page_id::general;
    DALITP2_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent);
    int get_subpage_id() const override { return panel_id; }
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    QCheckBox* key_beep() const { return key_beep_; }
    // The box marks the panel modified only; no notice goes to the parent.
    void O_key_beep_click() { modified = true; }

private:
    // Template 451, the group box with the key-beep box, 41 dialog units
    // high at the host's width (called by the constructor).
    void OnInitDialog();
    QCheckBox* key_beep_ = nullptr;
};

// Registers the sub-pages 20 and 21 and the panels 31, 133, 134 and 135.
void install_tp2_pages();
