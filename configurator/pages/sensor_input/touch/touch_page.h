#pragma once
// The page of the DALI-1 touch panels (page kind 4; Korrel class 5, device
// types 2 and 9): the panel's button layout, its key LED and beep options,
// and what each button sends. The page speaks to the panel itself in
// 25-bit frames; only the selected button is read and written, and picking
// another button tab reads that one.
//
// Parameters (query; the write number is the query number - 64), b the
// selected button: 192 + b destination, 200 + b ON value, 208 + b OFF value,
// 216 + b dim-mode byte, 224 + b fade-time byte, 232 layout code, 233 option
// flags. In the three-button colour layout 192 is the default destination,
// 193 + b the short-press and 196 + b the long-press destination, 204 + b
// the long-press command and 201 + b the special action.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/ui/shared_picture.h"

class DALITouchDeviceSettings;
class DALITouchProperties;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace touch_page {
inline constexpr int page_kind = 4;
inline constexpr int template_id = 138;
inline constexpr int panel_id = 0x2190;

struct touch_layout_entry {
    int code;
    const wchar_t* name;
    int picture_base;
    bool fixed;     // one configuration for the whole panel
    bool dim_mode;  // dim mode, fade times and the send-before flags apply
    int min_firmware;  // major << 8 | minor, 0 none
};
// The rows of the device type (9: its five rows; any other type the eight).
const std::vector<touch_layout_entry>& layout_table(int device_type);
// The first row with the code, -1 when none.
int layout_row_of(int device_type, int code);
// Buttons of a per-button layout (6, 7 or 3), 0 for the fixed ones.
int button_count(int device_type, int code);
bool is_three_button_layout(int device_type, int code);
// Rows whose dim mode comes from the dim mode combo.
bool is_user_definable(int device_type, int row);

// Combo item <-> DALI command: items 0..8 are commands 0..8, items 9..24
// GO TO SCENE 0..15 (commands 16..31).
constexpr int touch_command_from_index(int i) { return i < 9 ? i : i + 7; }
constexpr int touch_index_from_command(int k) { return k < 9 ? k : k - 7; }
const std::vector<std::wstring>& command_texts();
const std::vector<std::wstring>& dim_mode_texts();
const std::vector<std::wstring>& fade_texts();

// The special action byte of the three-button layout: 255 none, 96 + g add
// to group g, 112 + g remove from group g. Kind items: 0 none, 1 remove,
// 2 add.
struct special_action {
    int kind = 0;
    int group = -1;
};
special_action decode_special_action(uint8_t byte);
// Kind -1 (nothing selected) keeps the stored byte.
uint8_t encode_special_action(int kind, int group, uint8_t stored);
}  // namespace touch_page

// The button editor of every layout but the three-button colour layout.
class DALITouchGenPanel : public QWidget {
public:
    explicit DALITouchGenPanel(DALITouchProperties* page, QWidget* parent);
    // The themed background of a page inside a tab.
    void OnInitDialog();
    // Fills from record b (the page's channel) of the device's settings.
    void load();
    void sync_value_mode();
    void show_destination(bool on);
    void attach_selector();

    DALITouchProperties* page;
    dali_address_selector destination;
    QGroupBox* destination_group = nullptr;
    QComboBox* destination_kind = nullptr;
    QComboBox* destination_number = nullptr;
    QGroupBox* command_group = nullptr;
    QRadioButton* use_levels = nullptr;
    QRadioButton* use_commands = nullptr;
    QLabel* on_level_label = nullptr;
    QLineEdit* on_level = nullptr;
    QLabel* off_level_label = nullptr;
    QLineEdit* off_level = nullptr;
    QLabel* on_command_label = nullptr;
    QComboBox* on_command = nullptr;
    QLabel* off_command_label = nullptr;
    QComboBox* off_command = nullptr;
    QGroupBox* dim_group = nullptr;
    QComboBox* dim_mode = nullptr;
    QGroupBox* fade_group = nullptr;
    QComboBox* on_fade = nullptr;
    QComboBox* off_fade = nullptr;
    QCheckBox* send_before_on = nullptr;
    QCheckBox* send_before_off = nullptr;

private:
    bool loading_ = false;
};

// The colour buttons of the three-button colour layout.
class DALITouchPanel11 : public QWidget {
public:
    explicit DALITouchPanel11(DALITouchProperties* page, QWidget* parent);
    // The themed background and the special action kinds ("Keiner",
    // "Remove from Group", "Add to Group").
    void OnInitDialog();
    void attach_selectors();
    void load();
    void update_command_enabling();
    // The level pair is enabled only while the command list stands at its
    // first item (the levels).
    void update_level_enabling();

    DALITouchProperties* page;
    dali_address_selector short_press;
    dali_address_selector long_press;
    QComboBox* short_kind = nullptr;
    QComboBox* short_number = nullptr;
    QLabel* special_label = nullptr;
    QComboBox* special_kind = nullptr;
    QComboBox* special_group = nullptr;
    QComboBox* long_kind = nullptr;
    QComboBox* long_number = nullptr;
    QLabel* command_label = nullptr;
    QComboBox* command = nullptr;
    QLabel* level_label = nullptr;
    QLineEdit* level = nullptr;

private:
    bool loading_ = false;
};

// The page's one panel: the device settings above the button editors.
class touch_device_panel : public default_panel {
public:
    explicit touch_device_panel(DALITouchProperties* page);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;

    DALITouchProperties* host;
    QGroupBox* device_group = nullptr;
    QComboBox* layout = nullptr;
    QCheckBox* key_led = nullptr;
    QCheckBox* beep = nullptr;
    QPushButton* calibrate = nullptr;
    QGroupBox* default_group = nullptr;
    QComboBox* default_kind = nullptr;
    QComboBox* default_number = nullptr;
    dali_address_selector default_destination;
    DALITouchGenPanel* general = nullptr;
    DALITouchPanel11* colours = nullptr;

    void fill_layout_combo();
    // Selects the item whose item data is the layout row.
    void select_layout_item(int row);
    // The default destination's combos: a changed address marks the page.
    void on_default_destination_changed();

private:
    void on_layout_changed(int item);
    bool loading_ = false;
};

class DALITouchProperties : public CommonDeviceMainPage {
public:
    explicit DALITouchProperties(QWidget* parent = nullptr);

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void read_device() override;
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override { return do_write_device(); }
    bool on_tab_changing() override;
    // The button panels stand 5 pixels in and 1.8 heights of "|Qjf|" in
    // the page's font below the tab control's top edge.
    QPoint tab_panel_offset(const DeviceSubpageInterface&) const override { return text_height_offset(5, 1.8); }
    // Leaving with changes: the Yes/No question of a tab change (Yes
    // writes, No drops the edits); the page is always left.
    bool query_close() override;
    void create_tab_subpages() override;
    bool store_all_subpages() override;
    // Before every write: the chosen layout row, the option flags and the
    // shown button's records from the controls into the edit copy.
    bool store_controls();
    // The bus bar's Read (forced read, then shown) and Write (the page's
    // Apply: store, write, modified cleared) commands.
    void on_read_command() override { CommonDeviceMainPage::on_read_command(); }
    // A failed read leaves the panel as the failure left it (controls off,
    // the layout's groups hidden): shown again from the settings, they would
    // offer values the panel did not give.
    bool refresh_after_failed_read() const override { return false; }
    void on_write_command() override { CommonDeviceMainPage::on_write_command(); }
    // A button tab picked: that button's channel is read and shown.
    void on_tab_changed();

    // The device's settings (what it holds) and the edit copy; both throw
    // "missing selected device" or "missing device settings".
    DALITouchDeviceSettings& get_touch_settings() const;
    DALITouchDeviceSettings& edit_settings() const;
    int device_type() const;
    int firmware() const;
    // The layout table of the device and the row shown (-1 none).
    const std::vector<touch_page::touch_layout_entry>& layouts() const { return touch_page::layout_table(device_type()); }
    const touch_page::touch_layout_entry* current_layout() const;
    bool three_button_layout() const;
    bool default_destination_mode() const;
    // Picks the button: asks to apply pending edits, then reads it.
    void select_button_channel(int channel);
    // A layout picked in the combo: the firmware check, the question, the
    // code sent to the panel at once (offline: into the settings), a read.
    void on_layout_changed(int row);
    // The layout combo: the rows the device's firmware may use, the shown
    // layout selected; the item whose data is the row.
    void fill_layout_combo();
    void select_layout_item(int row);
    // 1145 or 1359 changed: the selector read, a changed value marks the page.
    void on_default_destination_changed();
    // Rebuilds the button tabs for the shown layout.
    void set_button_tabs();
    // "Button1" .. "Button<count>" when the tab count differs (0: the one
    // settings tab of a layout without buttons to choose between).
    void set_button_tabs(int count);
    // Whether the layout code is the three-button colour layout of the
    // page's device.
    bool is_three_button_layout(uint8_t code) const { return touch_page::is_three_button_layout(device_type(), code); }
    // Shows the button tabs for a layout with buttons to choose between,
    // unless the page's controls are disabled (then they stay hidden).
    void show_button_tabs(bool controls_enabled);
    // The panel's front for the page's current layout row and button (the
    // button counts 0 for fixed layouts); empty without a layout row or for
    // a picture row outside the table.
    shared_picture build_layout_picture() const;
    // The panel's front for the layout and button in the page's picture,
    // the buttons clickable.
    void show_layout_picture();
    // A click on a button region of the front picture: that button.
    void on_picture_region_clicked(uint32_t code);
    // Where the drawn fronts are kept (empty: not kept).
    std::filesystem::path picture_cache_folder;
    // "Kalibrierung...": the calibration dialog for the panel (nothing
    // offline, without a network or for a panel without a short address).
    void on_calibrate();

    int channel = 0;
    int layout_index = -1;
    // The row chosen in the layout combo at the last store; the write uses it.
    int stored_row = -1;
    // Answers of the questions the page asks (tests set them).
    std::function<int(const std::wstring& text, unsigned type)> ask;

protected:
    void on_read_skipped() override;

private:
    int query_touch_parameter(CDALIDevice& device, int command);
    int write_touch_parameter(CDALIDevice& device, int command, uint8_t value, bool add_channel);
    void clamp_button_channel();
    bool rebuilding_ = false;
    bool controls_enabled_ = true;
};

void install_touch_pages();
