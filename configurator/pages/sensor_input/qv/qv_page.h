#pragma once
// The property page of the DALI-1 QV sensors (Korrel class 4, ids 5, 6, 7;
// page kind 15): one tab per parameter group of the device, chosen by its
// feature byte, product id, operating mode and firmware features. The tabs
// edit the page's edit copy of the DALIQV_DeviceSettings; Read and Write
// move the group of the tab shown through DALIQVDeviceIO.
//
// Sub-pages (kind: table): 0 general settings (scalar fields and table 11
// byte 2), 1 motion sensor (table 8), 2 light sensor (table 9), 3
// temperature sensor (table 10), 4 infrared receiver (the selected key's
// table: key k in table k, keys 8 to 10 in tables 10 to 12).

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/sensor_input/shared/korrel_block.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"

class DALIQV_DeviceSettings;
class staircase_delay_group;
class CPictureCtrl;
class DALIQVProperties;
class LiveValuePoller;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class korrel_command_group;
class korrel_destination_rows;

namespace qv_page {
inline constexpr int page_kind = 15;
inline constexpr int template_id = 250;
inline constexpr int general = 0, motion = 1, light = 2, temperature = 3, infrared = 4, corridor = 5, zera = 6,
                     scenes = 7;
// The sub-page registry id of a kind.
constexpr int panel_id(int kind) { return 0x2150 + kind; }
constexpr int kind_of_panel(int id) { return id - 0x2150; }

// The 25-bit queries of the live values (placeholders 0xFB).
inline constexpr uint32_t feature_query = 0xFBFBD7;
// The page pictures of a sensor, and of a light sensor alone.
inline constexpr int sensor_picture = 167, light_sensor_picture = 409;
inline constexpr uint32_t motion_state_query = 0xFBFBC8;
inline constexpr uint32_t lux_low_query = 0xFBFBCD;
inline constexpr uint32_t lux_high_query = 0xFBFBCE;
inline constexpr uint32_t temperature_query = 0xFBFBD2;
inline constexpr uint32_t temperature_correction_command = 0xFBFB96;

// Temperature table values: the threshold in half degrees from -40 °C,
// the hysteresis in tenths.
struct temperature_entry {
    uint8_t threshold = 0;
    uint8_t hysteresis = 0;
    double shown_threshold = 0;  // after the limits
    double shown_hysteresis = 0;
};
temperature_entry temperature_values(double threshold, double hysteresis);
// The correction byte (tenths, signed) of a degree value, limited to
// -12.8..12.7.
int8_t temperature_correction_byte(double degrees);
std::wstring temperature_text(int answer);

// The motion table's threshold byte of a lux text (4-lux steps with
// feature 21, 8-lux without), limited to 0..255.
uint8_t motion_threshold_byte(long lux, bool four_lux_steps);
// Lux as the sensor's steps of step_lux: the nearest step (never cut off),
// limited to the byte.
uint8_t lux_to_steps(double lux, int step_lux);
}  // namespace qv_page

// What every QV sub-page is: a panel of the page whose table the host
// turns into a block before a load and back after a store.
class qv_sensor_subpage : public default_panel {
public:
    qv_sensor_subpage(DALIQVProperties* host, int kind, int table);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void show(bool on) override;
    void disable_controls() override;
    void enable_controls() override;

    virtual void load_from_block(const korrel_parameter_block&) {}
    virtual bool store_to_block(korrel_parameter_block&) { return true; }
    virtual void on_show();

    // The device's own settings; throws "missing selected device" or
    // "missing device settings".
    DALIQV_DeviceSettings& get_qv_device_settings() const;
    // The page's edit copy (the same errors).
    DALIQV_DeviceSettings& edit_settings() const;
    bool feature(int number) const;
    // Table 11 is the sensor's own (power-on and sub-option bytes) unless
    // the sensor has an infrared receiver, whose key 9 it then holds: the
    // power-on command or a sub-option written there would overwrite that
    // key's command, so the pages then neither offer nor write them.
    bool table_11_free() const;

    DALIQVProperties* host;
    const int kind;
    const int table;
    korrel_destination_rows* destinations = nullptr;
    LiveValuePoller* poller = nullptr;
    QCheckBox* live_box = nullptr;
    QLabel* live_text = nullptr;

protected:
    // Slave mode: everything but the live value is read-only.
    void apply_slave_mode();
    // The corridor tabs stay editable in slave mode: their tables hold the
    // corridor sequence the sensor runs whoever triggers it.
    bool slave_mode_applies = true;
    // Whether the frame "Zieladresse" is one of the controls; when it is not,
    // its rows are, and the frame stays as it is.
    bool destination_frame_listed = true;
    // Captions that belong to no setting: they stay enabled whatever the
    // page's state, so that the live value they name reads as usable.
    std::vector<QWidget*> unlisted_controls;
    // Every control of the sub-page (disable and enable walk it).
    std::vector<QWidget*> all_controls() const;
    void changed() { notify_modified(); }
    bool loading = false;
};

class DALIQV_GeneralSettings : public qv_sensor_subpage {
public:
    explicit DALIQV_GeneralSettings(DALIQVProperties* host);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void on_show() override;
    void disable_controls() override;
    void enable_controls() override;
    // The free-address search behind "Search" (a bus action with progress).
    void search_free_address();
    void update_sub_options();

    QRadioButton* address_enable = nullptr;
    QRadioButton* address_disable = nullptr;
    QLabel* address_label = nullptr;
    QComboBox* dali_address = nullptr;
    QPushButton* search = nullptr;
    QRadioButton* master = nullptr;
    QRadioButton* event_message = nullptr;
    QRadioButton* slave = nullptr;
    QLabel* destination_label = nullptr;
    QComboBox* destination = nullptr;
    // Operating modes 1..5 and the sub-options of modes 1 and 2.
    std::array<QRadioButton*, 5> modes{};
    std::array<QRadioButton*, 3> mode1_options{};
    std::array<QRadioButton*, 3> mode2_options{};
    class QGroupBox* access_group = nullptr;
    class QGroupBox* sensor_group = nullptr;
    class QGroupBox* mode_group = nullptr;

private:
    void update_sensor_mode();
    void fill_address_lists();
};

class DALIQV_MotionProperties : public qv_sensor_subpage {
public:
    explicit DALIQV_MotionProperties(DALIQVProperties* host);
    void load_from_block(const korrel_parameter_block& block) override;
    bool store_to_block(korrel_parameter_block& block) override;
    void update_command_controls();

    korrel_command_group* cmd_x = nullptr;
    korrel_command_group* cmd_y = nullptr;
    QComboBox* delay_minutes = nullptr;
    QComboBox* delay_seconds = nullptr;
    QRadioButton* day = nullptr;
    QRadioButton* night = nullptr;
    QRadioButton* independent = nullptr;
    QLineEdit* threshold = nullptr;
    QLineEdit* hysteresis = nullptr;
    QCheckBox* red_led = nullptr;
    // The motion page's picture (681), beside the live state.
    CPictureCtrl* picture = nullptr;

private:
    void delay_changed();
    std::vector<QWidget*> threshold_controls_;
};

class DALIQV_LightProperties : public qv_sensor_subpage {
public:
    explicit DALIQV_LightProperties(DALIQVProperties* host);
    // The themed background, the picture, the bold light value, the live
    // value ticked and the filter's rise times.
    bool OnInitDialog();
    void load_from_block(const korrel_parameter_block& block) override;
    bool store_to_block(korrel_parameter_block& block) override;
    void update_command_controls();
    void update_clc_controls();
    // Ids 1012 and 1026 have no switching function.
    bool switching() const;

    class QGroupBox* clc_group = nullptr;
    QCheckBox* clc_enable = nullptr;
    QLineEdit* reference = nullptr;
    // "Helligkeit Sollwert:" and "Lux" beside the reference: usable with it.
    QLabel* reference_label = nullptr;
    QLabel* reference_unit = nullptr;
    class QGroupBox* dimming_group = nullptr;
    QRadioButton* disable_clc = nullptr;
    QRadioButton* track_setpoint = nullptr;
    QLabel* filter_label = nullptr;
    CPictureCtrl* picture = nullptr;
    QComboBox* filter = nullptr;
    QLineEdit* threshold = nullptr;
    QLineEdit* hysteresis = nullptr;
    korrel_command_group* cmd_x = nullptr;
    korrel_command_group* cmd_y = nullptr;
    QCheckBox* invert = nullptr;

private:
    std::vector<QWidget*> switching_controls_;
    // Value 12 as loaded: what a store keeps while the filter shows no entry.
    uint8_t loaded_filter_ = 0;
};

class DALIQV_TemperatureProperties : public qv_sensor_subpage {
public:
    explicit DALIQV_TemperatureProperties(DALIQVProperties* host);
    void load_from_block(const korrel_parameter_block& block) override;
    bool store_to_block(korrel_parameter_block& block) override;
    // The X and Y controls by their selected commands.
    void update_command_controls();
    // "Wert ändern": the correction goes to the device at once (offline:
    // into the settings).
    void apply_temperature_correction();

    QLineEdit* threshold = nullptr;
    QLineEdit* hysteresis = nullptr;
    korrel_command_group* cmd_x = nullptr;
    korrel_command_group* cmd_y = nullptr;
    QCheckBox* invert = nullptr;
    QLineEdit* correction = nullptr;
    QPushButton* apply_correction = nullptr;
    // The temperature page's picture (682).
    CPictureCtrl* picture = nullptr;
};

// The corridor function (table 8 in its corridor layout and the power-on
// table 11), shown in place of the motion tab by sensors with feature 24.
class DALIQV_CorridorControlPage : public qv_sensor_subpage {
public:
    explicit DALIQV_CorridorControlPage(DALIQVProperties* host);
    void disable_controls() override;
    void load_from_block(const korrel_parameter_block& block) override;
    bool store_to_block(korrel_parameter_block& block) override;
    void update_command_controls();
    void update_threshold_controls();
    // Item 0 of the seconds combo reads "5sec" or "0sec" by the minutes.
    void update_seconds_first_item(QComboBox* minutes);

    korrel_command_group* on_command = nullptr;
    korrel_command_group* mid_command = nullptr;
    korrel_command_group* off_command = nullptr;
    QComboBox* hold_minutes = nullptr;
    QComboBox* hold_seconds = nullptr;
    QComboBox* second_minutes = nullptr;
    QComboBox* second_seconds = nullptr;
    class QGroupBox* light_group = nullptr;
    QRadioButton* day = nullptr;
    QRadioButton* night = nullptr;
    QRadioButton* independent = nullptr;
    QLineEdit* threshold = nullptr;
    QLineEdit* hysteresis = nullptr;
    class QGroupBox* bright_out_group = nullptr;
    QRadioButton* retrigger_always = nullptr;
    QRadioButton* retrigger_below = nullptr;
    QLineEdit* bright_out = nullptr;
    class QGroupBox* power_up_group = nullptr;
    QCheckBox* send_power_on = nullptr;
    korrel_command_group* power_on_command = nullptr;
    QCheckBox* start_corridor = nullptr;
    QCheckBox* red_led = nullptr;

    // The corridor diagram.
    CPictureCtrl* picture = nullptr;

private:
    bool gl_variant() const;
    std::vector<QWidget*> threshold_controls_;
};

// The corridor function in its ZERA variant (table 8 in its own layout),
// shown in place of the motion tab by sensors with feature 27: one on
// command with its hold time, the base lighting below and above a light
// threshold with a time hysteresis, the control mode and the bright-out
// threshold.
class DALIQV_ZeraCorridorPage : public qv_sensor_subpage {
public:
    explicit DALIQV_ZeraCorridorPage(DALIQVProperties* host);
    // The diagram and the time lists.
    void OnInitDialog();
    void load_from_block(const korrel_parameter_block& block) override;
    bool store_to_block(korrel_parameter_block& block) override;
    void update_enable_state();
    void fix_seconds_label(QComboBox* minutes);

    korrel_command_group* on_command = nullptr;
    korrel_command_group* below_command = nullptr;
    korrel_command_group* above_command = nullptr;
    QLabel* hold_label = nullptr;
    QComboBox* hold_minutes = nullptr;
    QComboBox* hold_seconds = nullptr;
    QLabel* hysteresis_label = nullptr;
    QComboBox* hysteresis_minutes = nullptr;
    QComboBox* hysteresis_seconds = nullptr;
    QLabel* above_label = nullptr;
    class QGroupBox* mode_group = nullptr;
    QRadioButton* motion_and_light = nullptr;
    QRadioButton* motion_only = nullptr;
    QRadioButton* light_only = nullptr;
    QLineEdit* threshold = nullptr;
    QLineEdit* hysteresis = nullptr;
    class QGroupBox* bright_out_group = nullptr;
    QRadioButton* retrigger_always = nullptr;
    QRadioButton* retrigger_below = nullptr;
    QLineEdit* bright_out = nullptr;
    QCheckBox* red_led = nullptr;

    // The corridor diagram of this variant.
    CPictureCtrl* picture = nullptr;

private:
    std::vector<QWidget*> light_controls_;
};

// "Variables Betriebsverhaltens" (feature 30): what the sensor does on each
// of the 16 scene commands (table 12, five bytes a scene) and which scene
// commands it listens to (table 11 byte 3).
class DALIQV_ScenesConfigPage : public qv_sensor_subpage {
public:
    explicit DALIQV_ScenesConfigPage(DALIQVProperties* host);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void apply_custom_switch();
    void on_action_changed(int scene);
    // The popup of a row's info text (actions 6 and 8 only).
    void open_popup(int scene);

    struct record {
        uint8_t action = 0;
        uint8_t level = 254;
        uint8_t reference = 125;
        uint8_t command = 16;
        std::array<uint8_t, 4> destinations{};
    };
    struct row {
        QLabel* label = nullptr;
        QComboBox* action = nullptr;
        QLineEdit* value = nullptr;
        QLabel* unit = nullptr;
        QLabel* info = nullptr;
    };
    std::array<record, 16> records{};
    std::array<row, 16> rows{};
    QCheckBox* use_custom = nullptr;
    QCheckBox* scene_command = nullptr;
    QCheckBox* own_address = nullptr;
    QCheckBox* korrel_address = nullptr;
    std::shared_ptr<class base_popup_dialog> popup;

private:
    void show_value(int scene, int action);
    void show_row(int scene);
    void read_value(int scene);
    // Every row's value, unit and info hidden, the first action chosen, the
    // rows and the switches disabled.
    void blank_rows();
    bool tables_held_ = false;
    bool controls_off_ = false;
};

// The remote control's front: its keys in two columns, the selected key
// marked; a click on a key picks it.
class ir_remote_picture : public QWidget {
public:
    explicit ir_remote_picture(QWidget* parent) : QWidget(parent) { setFixedSize(90, 190); }
    // The receiver mode: mode 1 shows the seven-key remote's picture of the
    // selected key from the picture data; others (and a program without
    // pictures) a drawn remote with numbered keys.
    void set_mode(int mode);
    void set_keys(int count, int selected);
    QRect key_rect(int key) const;
    // The picture shown for mode 1 (null otherwise) and where it stands.
    const QImage* picture() const { return picture_.isNull() ? nullptr : &picture_; }
    QPoint picture_origin() const;
    std::function<void(int)> clicked;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void take_picture();
    int mode_ = 0;
    int count_ = 0;
    int selected_ = 0;
    QImage picture_;
};

// "Infrarotsensor": per remote-control key what the sensor sends (four
// destinations, the key function, Cmd X and Cmd Y as command, level or
// macro, the power-up behaviour, the staircase delay), the receiver mode,
// and the teaching and deleting of keys with the learn state polled.
class DALIIRProperties : public qv_sensor_subpage {
public:
    explicit DALIIRProperties(DALIQVProperties* host);
    // Show and store the selected key (host's edit copy): show_key and
    // store_key.
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void show_key();
    // False (nothing stored) when an entry is refused.
    bool store_key();
    void on_show() override;
    void show(bool on) override;
    void disable_controls() override;
    void enable_controls() override;

    // Refills the function combo (by feature 17) and the command combos.
    void fill_combos();
    // The command combos' macro entries anew from the sensor's macro table;
    // the entry each combo shows stays chosen where the new list has it.
    void refresh_macro_list();
    void select_key(int key);
    // "IR- Code anlernen" and its other captions.
    void on_learn();
    void on_mode_chosen();
    // One tick of the learn-state poll (the 500 ms timer).
    void poll_tick();
    // The status flags: bit 1 learning (bit 0 shown after it), bit 2
    // programmed or activated, bit 7 the receiver flag; negative shows
    // nothing.
    void show_status(int flags);
    void update_visibility();
    void update_function_controls();
    int selected_function() const;
    int chosen_macro_kind(const korrel_command_group* group) const;
    // The 1-based macro entry of a key table's macro number; 0 when none.
    int macro_entry_of_number(int number) const;

    static constexpr int key_table(int key) { return key < 8 ? key : key + 2; }
    static int keys_of_mode(int mode);

    int current_key = 0;
    int key_count = 4;
    // The function list offered: 0 without device feature 17, 1 with it
    // (BF11 and BF12 too).
    int function_table = 0;
    // The shown key's function code (its table value 8, then the choice).
    int function_code = 0;
    // 0 not programmed or deactivated, 1 programmed or activated, 2 learning.
    int learn_state = 0;
    int poll_countdown = 0;

    QComboBox* mode = nullptr;
    QLabel* receiver_icon = nullptr;
    QLabel* status = nullptr;
    QPushButton* learn = nullptr;
    class QTabBar* keys = nullptr;
    ir_remote_picture* remote = nullptr;
    QWidget* key_settings = nullptr;
    korrel_command_group* cmd_x = nullptr;
    korrel_command_group* cmd_y = nullptr;
    QComboBox* function = nullptr;
    QCheckBox* start_command = nullptr;
    QCheckBox* dim_up = nullptr;
    QCheckBox* dim_down = nullptr;
    staircase_delay_group* stair_group = nullptr;
    QComboBox* stair_minutes = nullptr;
    QComboBox* stair_seconds = nullptr;
    QComboBox* power_up = nullptr;
    QLineEdit* power_up_delay = nullptr;
    class QTabWidget* macro_tabs = nullptr;
    CMacroSettings macros;
    class QTimer* timer = nullptr;

private:
    // The edit copy, else the device's own settings; null without either.
    DALIQV_DeviceSettings* shown_settings() const;
    void update_mode_view(uint8_t mode_byte);
    void set_key_mask_bit(bool set);
    void fit_to_content();
    // Sends a 25-bit frame twice with the DTR value (a bus action).
    bool send_twice(uint32_t frame, std::optional<uint8_t> dtr);
    // The function list the combo was last filled with (-1 none yet).
    int filled_function_table_ = -1;
    bool poll_in_flight_ = false;
    // The macro entries of the command combos: the kind of each entry and
    // the macro number the key table holds for it.
    std::vector<int> macro_kinds_;
    std::vector<int> macro_numbers_;
};

class DALIQVProperties : public CommonDeviceMainPage {
public:
    explicit DALIQVProperties(QWidget* parent = nullptr);

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // update_device_view stays the framework's: after a new short address
    // or name the header (and a panel that shows the device) follow it.
    // The tabs' dialogs stand 5 pixels in from the tab control's left edge
    // and 1.8 times the height of "|Qjf|" down from its top.
    QPoint tab_panel_offset(const DeviceSubpageInterface&) const override { return text_height_offset(5, 1.8); }
    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override;
    bool is_device_read_required() override;
    void clear_device_read_required() override;
    bool on_tab_changing() override;
    bool store_all_subpages() override;
    void create_tab_subpages() override;
    // The question on leaving a tab (and the page) with edits, over the page.
    int ask_close_question(const std::wstring& text, unsigned type) override;
    // A failed read leaves the controls off: only a read that succeeded
    // refreshes the page.
    bool refresh_after_failed_read() const override { return false; }

    // The tabs for the device as it is known now.
    void build_tabs();
    // The kinds the tabs show, in tab order.
    static std::vector<int> tab_kinds(const CDALIDevice& device);
    // Rebuild, read (unless not needed), rebuild, refresh.
    void reread();
    int current_kind() const { return current_kind_; }
    const std::vector<int>& kinds() const { return kinds_; }
    // Set while the page's read or write runs.
    std::atomic<bool> io_running{false};
    // The infrared key the receiver tab shows (its Read and Write).
    std::atomic<int> ir_key{0};
    // On a sensor with an infrared receiver tables 10 to 12 hold keys 8 to
    // 10: the sensor groups kept in those tables are not offered there.
    static bool has_infrared_receiver(const CDALIDevice& device);
    // The page picture by the sensor's product.
    void update_picture();

    // The device-information header, the panel of the tab shown (the other
    // tabs load when they are shown, after their own read) and the
    // device's items in the device tree.
    void refresh_page() override;
    int write_progress_steps() const override { return 10; }

protected:
    void on_read_skipped() override;

private:
    void select_kind(int kind);
    // Writes the working copy's group of the kind (the receiver's: the key,
    // 255 every key).
    int write_group(int kind, int ir_slot);
    std::vector<int> kinds_;
    int current_kind_ = qv_page::general;
    // The kind the read's mode check moved the page to (worker thread).
    std::atomic<int> kind_after_read_{-1};
    // The place of the shown tab when a read starts.
    std::atomic<int> tab_at_read_{0};
    bool rebuilding_ = false;
    // Set while the framework switches to a tab whose change was asked here.
    bool tab_change_answered_ = false;
    int shown_picture_id_ = -1;
};

void install_qv_sensor_pages();
