#pragma once
// The page of DALI-1 tunable-white gear (page kind 16): the shared DALI-1
// gear page with the colour temperature of each scene and level, and the
// four Tc limits on sliders whose position is linear in mirek from 1000 K
// (position 90) to 20 000 K (1040), and 10 K a step below 1000 K. The
// sliders keep physical warmest <= warmest < coolest <= physical coolest.
//
// The groups, the direct commands and the level to send sit above two
// tabs: "DALI Parameters" (the scenes with their Tc, the Tc limits, the
// levels with the power-on and system-failure Tc, and the fades) and "Tavrish Extensions" (the maker's options of bank
// 4 and the calibration). The tabs only show one part or the other: one
// Read fills both, one Write sends both.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/pages/colour_gear/tunable_white/cwww_calibration.h"

class CEnhancedSliderCtrl;
class CPictureCtrl;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace tc_scale {
unsigned slider_to_kelvin(int position);
int kelvin_to_slider(unsigned kelvin);
// Mirek to kelvin by integer division, 0 giving 0
// (colour_temperature::kelvin_of_mirek).
unsigned kelvin_of_mirek(uint16_t mirek);
// The mirek value a position stands for, sent as the limit: rounded to
// nearest from its kelvin below 1000 K, 0 at the right end.
uint16_t slider_to_mirek(int position);
}  // namespace tc_scale

// The page's two tabs: the DALI values ("DALI Parameters", whose controls
// are the page's) and the maker's options with the calibration
// (DALICWWW_QXExtPanel, below). The scene, level and fade rows are the
// shared gear page's, which shows, stores, enables and marks them the same
// way for every colour family; this tab only hosts them (with the Tc
// limits), so its show, store, enable and modified are the page's
// refresh_page, store_controls, enable_controls and modified.
class DALICWWW_DALIPropertiesPanel : public QWidget {
public:
    explicit DALICWWW_DALIPropertiesPanel(QWidget* parent = nullptr);
    // Its template's id and font (Tahoma 8; the tab sizes it) and, with a
    // visual style, the wizard tab's themed background.
    void OnInitDialog();
};
class DALICWWW_QXExtPanel;

class CDALICWWWProperties : public dali1_gear_page<cwww_traits> {
public:
    using traits_type = cwww_traits;
    enum limit : size_t { physical_coolest, physical_warmest, coolest, warmest };
    CDALICWWWProperties();

    void read_device() override;
    int do_read_device() override;
    void on_read_skipped() override;
    // After a read, failed or not, the page is shown again (the actual
    // values the node keeps among it); after a failed one its controls
    // then go off, so that the values of an earlier read do not stand
    // there as editable.
    void refresh_page() override;
    // Read (156) as on activation: the read, then the refresh above.
    void bus_command(int command) override;
    void disable_controls() override;
    void enable_controls() override;

    // The colour temperature kept with the power-on and the system-failure
    // level: off is MASK; switched on, the edit shows the Tc last read.
    // The device picture (509) at the top of the page.
    CPictureCtrl* device_picture = nullptr;
    QTabWidget* tabs = nullptr;
    DALICWWW_DALIPropertiesPanel* dali_parameters_tab = nullptr;
    DALICWWW_QXExtPanel* extensions_tab = nullptr;

    // The colour temperature to send: slider and entry in kelvin (the
    // slider's range the physical limits when known, else 100..20000 K),
    // "Übernehmen" sends it as the temporary colour temperature and
    // activates it; the actual colour temperature is then read every
    // 500 ms until one second plus the fade time has passed. An entry
    // outside the range is brought into it 1.5 s after the last keystroke.
    QSlider* tc_slider = nullptr;
    QLineEdit* tc_edit = nullptr;
    QPushButton* tc_send = nullptr;
    QLineEdit* actual_tc = nullptr;
    QTimer* tc_poll_timer = nullptr;
    QTimer* tc_entry_timer = nullptr;
    void send_colour_temperature();
    // The device's settings as tunable-white settings (std::runtime_error
    // "missing selected device" / "missing device settings").
    DALICWWW_DeviceSettings& get_cwww_settings() const { return device_settings(); }
    void poll_actual_tc();
    void take_tc_entry();
    std::chrono::steady_clock::time_point tc_poll_deadline() const { return tc_deadline_; }

    QCheckBox* power_on_tc_box = nullptr;
    QCheckBox* system_failure_tc_box = nullptr;
    // The "K" after each scene's Tc, and after the power-on and the
    // system-failure Tc; each enabled with its edit.
    std::array<QLabel*, 16> scene_tc_units{};
    QLabel* power_on_tc_unit = nullptr;
    QLabel* system_failure_tc_unit = nullptr;

    QGroupBox* limits_box = nullptr;
    std::array<CEnhancedSliderCtrl*, 4> limit_sliders{};
    std::array<QLineEdit*, 4> limit_edits{};
    std::array<QLabel*, 4> limit_captions{};
    std::array<QLabel*, 4> limit_units{};
    // The button of the extension tab: the calibration command 2 (start)
    // or 3 (stop) to the gear, then its status read again and shown.
    void start_calibration();
    void stop_calibration();
    // The calibration's step and state as last read: 0 while unknown, -1
    // after a read whose cells did not answer.
    int calibration_step() const { return calibration_ ? calibration_->step : 0; }
    int calibration_running() const { return calibration_ ? calibration_->running : 0; }
    // The calibration's state read again (a bus action) and kept, unknown
    // when the cells do not answer. `done` then runs with whether the read
    // ran (false: the bus was busy or the page has no device).
    void read_calibration_state(std::function<void(bool read)> done);

protected:
    bool store_controls() override;
    // A read counts when any of the groups, scenes, levels, fades and Tc
    // limits answered.
    bool block_answered(const DALICWWW_DeviceSettings& s) const override;
    // The Tc limits a skipped read filled in as placeholders are not
    // written unless a limit slider was moved.
    void restrict_write(DALICWWW_DeviceSettings& known) const override;
    std::optional<std::chrono::milliseconds> level_poll_span(bool after_level) const override;
    void hideEvent(QHideEvent* event) override;
    // Leaving the page (hidden, or bound to another selection) ends its polls.
    void deactivate() override;
    // A ticked scene that shows MASK keeps MASK (the level stays out of the
    // scene until one is typed), as its Tc does.
    QString checked_scene_entry() const override { return "MASK"; }
    // Disabled, the scene rows keep what they show.
    bool clears_scene_rows_when_disabled() const override { return false; }
    // Scenes in whole percent.
    QString scene_text(uint8_t level) const override { return dali1_colour_entry::whole_percent_text(level); }
    std::optional<uint8_t> scene_level(const std::wstring& entry) const override
    {
        return dali1_colour_entry::whole_percent_level(entry);
    }
    // Shown again with "poll" checked, the polling resumes.
    void showEvent(QShowEvent* event) override;

private:
    // The dialog item ids of the "DALI Parameters" controls.
    void set_dialog_ids();
    void build_tc_set_row();
    void show_tc_set_row();
    // The actual colour temperature is read every 500 ms until one second,
    // with_fade plus the fade time of the device's settings rounded up
    // (span_with_fade), has passed.
    void arm_refresh_timer(bool with_fade);
    void send_calibration(uint8_t command);
    std::chrono::steady_clock::time_point tc_deadline_{};
    bool limits_moved_ = false;
    // The last read failed: the refresh after it turns the controls off.
    bool read_failed_ = false;
    void build_tc_boxes();
    void build_tabs();
    void show_tc_boxes();
    // The scene caption with the physical Tc range, then each scene's row.
    void show_scene_rows();
    // One scene's row: checked and enabled when the gear keeps a level or
    // a Tc in it.
    void show_scene(size_t n);
    // A scene box clicked: each unchecked row's Tc shows MASK, each row's
    // Tc edit is enabled exactly when its box is checked.
    void on_scene_check();
    void enable_tc_limit_controls(bool enable);
    void on_tc_box(QCheckBox* box, const std::array<QLineEdit*, 1>& edits, QLabel* unit, uint16_t shown);
    // The power-on and system-failure Tc boxes.
    void on_power_on_tc_check();
    void on_system_failure_tc_check();
    bool tc_limits_in_order();
    uint16_t power_on_tc_shown = 0xFFFF, system_failure_tc_shown = 0xFFFF;
    void keep_order(size_t moved);
    void show_limit_texts();
    friend class DALICWWW_QXExtPanel;
    // The calibration's step and state as last read (unknown: none).
    std::optional<cwww_calibration::status> calibration_;
    // What the read found; the worker sets it, the user-interface thread
    // takes it when the read is over.
    std::mutex read_status_lock_;
    std::optional<cwww_calibration::status> read_status_;
};

// The extension tab: the maker's options of bank 4 (broadcast behaviour,
// auto activation at reset and power-on, the Tc step, the output (channel)
// mode or, on firmware that has it, the transmit mode in its place) and the
// automatic calibration of gear that offers it. It loads from and stores
// into the page's working copy; only the calibration's start, stop and
// status poll reach the device, through the page.
class DALICWWW_QXExtPanel : public QWidget {
public:
    explicit DALICWWW_QXExtPanel(QWidget* parent = nullptr);
    // The hosting page, given after creation.
    CDALICWWWProperties* page = nullptr;
    // An option was changed since the last load.
    bool modified = false;

    // The options of the page's working copy into the controls, then
    // modified cleared.
    void load_from_settings();
    // The controls into the working copy's bank 4: false (after a message)
    // for a Tc step that is not a whole number.
    bool store_to_settings();
    void update_calibration_status();
    // The button: stops a run that runs, else starts one.
    void on_start_calibration();
    // "poll": checked, the status is read once a second; cleared, the
    // timer stops and the status shows "-".
    void on_poll_check(bool checked);
    // One tick: the status read again while the page is shown (a tick is
    // skipped while the previous read runs).
    void poll_calibration();
    // On activation: the poll goes on for the gear variants that calibrate
    // (2 and 3) while "poll" is checked.
    void start_status_polling();

    QGroupBox* options_box = nullptr;
    QCheckBox* broadcast_box = nullptr;
    QGroupBox* activation_box = nullptr;
    QRadioButton* activation_on = nullptr;
    QRadioButton* activation_off = nullptr;
    QRadioButton* activation_last = nullptr;
    QWidget* tc_step_row = nullptr;
    QLineEdit* tc_step_edit = nullptr;
    QWidget* output_mode_row = nullptr;
    QComboBox* output_mode_combo = nullptr;
    QGroupBox* transmit_box = nullptr;
    QRadioButton* transmit_mode_1 = nullptr;
    QRadioButton* transmit_mode_2 = nullptr;
    QGroupBox* calibration_box = nullptr;
    QLabel* calibration_status = nullptr;
    QPushButton* calibration_button = nullptr;
    QCheckBox* calibration_enable = nullptr;
    QCheckBox* calibration_poll = nullptr;
    QTimer* calibration_timer = nullptr;

private:
    // A change by the user marks the panel and its page modified.
    void mark_modified();
    // What the read feature bytes offer (none while they are unknown).
    bool broadcast_offered() const;
    bool activation_offered() const;
    bool tc_step_offered() const;
    bool transmit_offered() const;
    bool poll_pending_ = false;
};
