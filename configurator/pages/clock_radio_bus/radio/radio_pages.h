#pragma once
// The radio gear's parameter page (71): the sixteen scenes in one block
// (109), each row with its level (the volume of the scene's audio), whether
// the scene is active and the scene's output mode, and the scene editor that
// writes one scene's audio to the gear at once.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>

#include <QDialog>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/layout_rows.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/ui/controls.h"

class CDALIDevice;
class CPictureCtrl;

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class DALI2_Radio_scenes_block;
class enh_text_hint_pic;
class click_hint_pic;
class QGridLayout;
class QMenu;

// What the page's store errors get when a scene row refuses its values, in
// the program's language.
std::wstring scene_store_error_text(int scene);

// The scene editor: volume, output mode, stream link or melody. Apply writes
// the scene on a worker under the bus token and only then changes the settings.
// It answers as a popup but is a dialog of its own, not one of the popups
// that hide when they lose activation: its own message boxes and the save's
// progress window take the activation, and the editor must stay open under
// them with what the user entered.
class d2_radio_scenes_config_dialog : public QDialog, public popup_dialog_interface {
public:
    explicit d2_radio_scenes_config_dialog(DALI2_Radio_scenes_block* owner);
    // The popup's title, and its hint with the call to click appended.
    void get_header_texts(std::wstring& title, std::wstring& hint) override;
    // Shown with its bottom-right corner just above and left of the point.
    void show_at(QWidget* notify_window, const QPoint& point) override;
    void set_scene(uint8_t scene, std::shared_ptr<CDALIDevice> device);
    void show_mode_controls();
    // False when the input is refused, the bus was held by another
    // operation or the write failed (the message was shown once), or when the
    // user cancelled the save (nothing is told); the settings are unchanged
    // and the editor stays open.
    bool O_change_scene();

    CEnhancedSliderCtrl* volume() const { return volume_; }
    CEdit_new* volume_text() const { return volume_text_; }
    QComboBox* mode() const { return mode_; }
    CEdit_new* link() const { return link_; }
    QComboBox* melody() const { return melody_; }
    // Plays the selected melody (pictures 29, 30 and 31: at rest, under the
    // pointer, pressed); shown for the door-bell modes only.
    CPictureCtrl* play_icon() const { return play_; }
    // Closes the editor without writing (pictures 34 and 35: at rest, under
    // the pointer).
    CPictureCtrl* close_icon() const { return close_; }
    enh_text_hint_pic* mode_hint() const { return mode_hint_; }
    // Plays the selected melody on the PC (told when it cannot).
    void play_selected_melody();
    QPushButton* apply_button() const { return apply_; }
    const std::wstring& last_error() const { return last_error_; }

private:
    // The message box; its help id is the message's string id where it has one.
    void fail(const std::wstring& message, unsigned help_id = 0);

    DALI2_Radio_scenes_block* owner_;
    std::shared_ptr<CDALIDevice> device_;
    uint8_t scene_ = 0;
    std::wstring last_error_;
    CEnhancedSliderCtrl* volume_ = nullptr;
    CEdit_new* volume_text_ = nullptr;
    QComboBox* mode_ = nullptr;
    QLabel* link_label_ = nullptr;
    CEdit_new* link_ = nullptr;
    QLabel* melody_label_ = nullptr;
    QComboBox* melody_ = nullptr;
    CPictureCtrl* play_ = nullptr;
    CPictureCtrl* close_ = nullptr;
    enh_text_hint_pic* mode_hint_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// One scene row.
class DALI2_Radio_scene_panel : public panel_base {
public:
    // Also a tab page of its own (scene 0).
    static constexpr int page_id = 72;
    DALI2_Radio_scene_panel(CommonDeviceMainPage* page, QWidget* parent, uint8_t scene);
    int get_subpage_id() const override { return page_id; }
    // Shows the level, the mode text and whether the scene is active; a scene
    // without a valid audio setting is shown inactive (the settings are not changed).
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    // The check box's state into the level shown (255 when clear).
    void apply_activation();
    void set_raw_display(bool raw);
    bool raw_display() const { return raw_; }
    // The edit icon's hint: its title and its text.
    std::wstring hint_title() const;
    std::wstring hint_text() const;
    uint8_t scene() const { return scene_; }

    QPushButton* number() const { return number_; }
    QCheckBox* active() const { return active_; }
    CEdit_new* level() const { return level_; }
    QPushButton* unit() const { return unit_; }
    QLabel* mode_text() const { return mode_text_; }
    // Shows the scene's audio on mouse-over and opens the scene editor.
    click_hint_pic* edit() const { return edit_; }
    DALI2_Radio_scenes_block* block() const;

protected:
    // The row's one-pixel frame.
    void paintEvent(QPaintEvent* e) override;

private:
    std::optional<uint8_t> read_level() const;
    void show_level(uint8_t level);

    uint8_t scene_;
    uint8_t remembered_ = 254;
    bool raw_ = false;
    bool loading_ = false;
    QPushButton* number_ = nullptr;
    QCheckBox* active_ = nullptr;
    CEdit_new* level_ = nullptr;
    QPushButton* unit_ = nullptr;
    QLabel* mode_text_ = nullptr;
    click_hint_pic* edit_ = nullptr;
};

// Panel 109: the sixteen rows.
class DALI2_Radio_scenes_block : public default_panel {
public:
    static constexpr int panel_id = 109;
    DALI2_Radio_scenes_block(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    // Every row active or not (a Ctrl-click, or the menu's "Aktivieren"/"Deaktivieren").
    void set_all_active(bool on);
    // "Lichtpegel löschen": every scene level 255.
    void clear_levels();
    // The commands of the menu "Alle Szenen".
    static constexpr int clear_levels_command = 32834, activate_all_command = 32836, deactivate_all_command = 32837;
    void on_all_scenes_command(int command);
    void set_all_raw(bool raw);
    void reload_row(uint8_t scene);
    std::shared_ptr<d2_radio_scenes_config_dialog> get_config_dialog();
    // The editor when it was made, else null.
    QDialog* existing_config_dialog() const { return editor_.get(); }
    // Opens the editor for the scene; `anchor` (screen coordinates) is
    // where the editor opens beside, none: where it was.
    void edit_scene(uint8_t scene, const QRect& anchor = {});
    // The block's menu: "Alle Szenen" with clear levels, activate and
    // deactivate; opened with the context menu over the block.
    QMenu* context_menu() const { return menu_; }

    DALI2_Radio_scene_panel* row(int scene) const { return rows_.at(size_t(scene)); }
    static constexpr int rows_message = 1185;

private:
    // Scenes 8 to 15 beside scenes 0 to 7; the block kept at least as wide
    // as the two columns need.
    void arrange_rows();
    // arrange_rows once the events at hand are through (the host's
    // follower has fitted the block to the new width by then); several
    // resizes in a row ask for one.
    void arrange_rows_later();
    // A resize of the host, or its call to place its panels again, arranges
    // the rows again on the room the view gives now.
    bool eventFilter(QObject* watched, QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // The rows' notices (1185): type 0 the display of every row (value 0
    // percent, else raw), type 1 every row in (value not 0) or out of its
    // scene, type 2 the row of scene `value` loaded again.
    bool event(QEvent* e) override;

    std::array<DALI2_Radio_scene_panel*, 16> rows_{};
    QGridLayout* grid_ = nullptr;
    bool arrange_pending_ = false;
    std::shared_ptr<d2_radio_scenes_config_dialog> editor_;
    // The scene the editor shows; its row reloads when the editor closes.
    int editing_ = -1;
    QMenu* menu_ = nullptr;
};

class dali2_radio_main_parameters_panel : public base_modular_device_panel {
public:
    static constexpr int page_id = 71;
    dali2_radio_main_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    // Leaving the tab stops the WiFi panel's address poll.
    void set_active(bool on) override;
    // The page's panels refresh on load; a device view update leaves them.
    void update_device_view() override {}
    void disable_controls() override {}
    void enable_controls() override {}
};

// The write of one scene (worker side): the station bank, then the scene's
// level (REMOVE FROM SCENE for 255). 0, or the text id of the failure.
int save_radio_scene(CDALIDevice& device, uint8_t scene, uint8_t level, const base_memory_bank& station);

// Layout helpers of the scene editor, shared with other pages.
// Places the windows top to bottom from origin (parent coordinates), each as
// wide as the widest of them and keeping its own height, gap pixels after
// each (a null window is skipped, its gap still counted); the rectangle from
// origin, as wide as the widest, down to the y after the last gap.
QRect stack_windows_vertically(const std::vector<QWidget*>& windows, const QPoint& origin, int gap);
void install_radio_pages();
