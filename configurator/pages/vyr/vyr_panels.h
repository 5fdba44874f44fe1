#pragma once
// The VYR controller's page and its five tabs: the general options (PIN,
// proximity), the luminaire links and the three slot tables (CDC devices,
// RTC timers, motion detectors). The panels edit the page's edit copy of the
// controller settings; Apply stores only the tab shown, the page's write
// sends the copy through the controller's I/O. Sync asks the controller to
// look for its partners again and reads the tab's table back, all of it on
// a worker with the bus's I/O token held.

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/vyr/vyr_links.h"

class DALIDaylight_DeviceSettings;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vyr_panel_id {
inline constexpr int general = 397;
inline constexpr int luminaires = 332;
inline constexpr int cdc = 338;
inline constexpr int timers = 339;
inline constexpr int motion = 340;
}  // namespace vyr_panel_id

// What a Sync did (for the tests and the panel's reload).
enum class vyr_sync_end { offline, no_device, done, table_failed, busy, cancelled, failed };

// A panel with a Sync button: the request with the panel's code, then the
// panel's table read under quiet mode; the panel reloads afterwards.
// Posted to a link panel (WM_USER+146): it reloads from the edit copy.
inline constexpr int vyr_reload_message = 1170;

class vyr_link_panel : public default_panel {
public:
    vyr_link_panel(CommonDeviceMainPage* page, QWidget* parent, uint8_t sync_code, size_t table);
    vyr_sync_end on_sync();
    // The page was activated: nothing to do for a link panel (the General
    // panel attaches its selector again).
    void on_page_activated() {}
    QPushButton* sync_button = nullptr;

protected:
    bool event(QEvent* e) override;
    DALIDaylight_DeviceSettings* settings() const;
    uint8_t sync_code_;
    size_t table_;
};

class VYRGeneralPanel : public default_panel {
public:
    VYRGeneralPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void set_active(bool on) override;
    // The page was activated: the proximity selector is attached to the
    // page's network again (the slot panels have nothing to do then).
    void on_page_activated();
    void update_enabling();

    QCheckBox* pin_box = nullptr;
    QLineEdit* pin_edit = nullptr;
    QCheckBox* proximity_box = nullptr;
    QComboBox* kind_list = nullptr;
    QComboBox* number_list = nullptr;
    dali_address_selector selector;

private:
    void on_list_changed();
};

class VYRSlotPanel : public vyr_link_panel {
public:
    VYRSlotPanel(CommonDeviceMainPage* page, QWidget* parent, vyr::slot_kind kind);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void on_slot_selection_changed(size_t row);

    std::array<QLabel*, vyr::entry_count> labels{};
    std::array<QComboBox*, vyr::entry_count> lists{};
    std::array<QLabel*, vyr::entry_count> status{};

private:
    void enable_rows(bool on);
    // "keine", then the candidates merged with the configured addresses:
    // the same list in all five rows, each with its selection.
    void fill_candidate_lists(const vyr::slot_rows& rows);
    vyr::slot_kind kind_;
};

class VYRCDCPanel : public VYRSlotPanel {
public:
    VYRCDCPanel(CommonDeviceMainPage* page, QWidget* parent) : VYRSlotPanel(page, parent, vyr::slot_kind::cdc) {}
};
class VYRTimerPanel : public VYRSlotPanel {
public:
    VYRTimerPanel(CommonDeviceMainPage* page, QWidget* parent) : VYRSlotPanel(page, parent, vyr::slot_kind::timer) {}
};
class VYRMotionPanel : public VYRSlotPanel {
public:
    VYRMotionPanel(CommonDeviceMainPage* page, QWidget* parent) : VYRSlotPanel(page, parent, vyr::slot_kind::motion) {}
};

class VYRLuminairePanel : public vyr_link_panel {
public:
    VYRLuminairePanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    struct row_controls {
        QLabel* label = nullptr;
        QRadioButton* manual = nullptr;
        QRadioButton* sensor = nullptr;
        QComboBox* kinds = nullptr;
        QComboBox* numbers = nullptr;
        QComboBox* sensors = nullptr;
        QLabel* status = nullptr;
    };
    std::array<row_controls, vyr::entry_count> rows{};
    const std::array<vyr::link_row, vyr::entry_count>& row_states() const { return states_; }

    // The panel's steps over its rows; each runs the link rules of
    // vyr_links on the lists of the last load.
    // The sensor, target and gear lists of a load, from table 0's image.
    void fill_lists(const std::vector<uint8_t>& image);
    // The gear lists of the manual rows and the sensors' targets from the
    // page's network again (fill_lists builds them with the rest).
    void build_gear_list();
    // Row k shows target byte and sensor address (-1 manual).
    void show_row(size_t row, uint8_t target, int sensor);
    // (target byte, sensor byte) of row k.
    std::pair<uint8_t, uint8_t> read_row(size_t row) const;
    void reset_row(size_t row);
    std::optional<std::pair<int, uint8_t>> pick_sensor_target(size_t row, int kind, std::optional<int> sensor) const;
    std::optional<uint8_t> pick_free_target(size_t row, int kind) const;
    std::vector<uint8_t> collect_sensor_targets(int sensor, int kind) const;
    // The row edits (a radio, the sensor, the target kind or number).
    void on_mode_clicked(size_t row, bool sensor_mode);
    void on_sensor_changed(size_t row, int sensor);
    void on_target_kind_changed(size_t row, int kind);
    void on_target_number_changed(size_t row, std::optional<int> number);

private:
    void show_rows();
    void enable_rows(bool on);
    void edited();

    vyr::luminaire_lists lists_;
    std::array<vyr::link_row, vyr::entry_count> states_{};
    bool loaded_ = false;
    bool any_target_ = false;
};

// The controller's page (page kind 36): the General tab only for a device
// with feature 42 or 43.
class DALI_DaylightMainPage : public CommonDeviceMainPage {
public:
    explicit DALI_DaylightMainPage(QWidget* parent = nullptr);
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // The panels stand 5 pixels in from the tab control's left edge and 1.8
    // times the height of "|Qjf|" down from its top, measured in the
    // application's dialog font (the picture library's message font).
    QPoint tab_panel_offset(const DeviceSubpageInterface&) const override { return text_height_offset(5, 1.8, &picture_library_font()); }
    int do_read_device() override;
    int do_write_device() override;
    // The panels loaded again, and the device's own picture (renewed only
    // when it changed) in place of the framework's fixed one.
    void refresh_page() override;
    // The I/O's read step count for this device (the identification it has
    // not given yet included), taken before the read starts.
    int read_progress_steps() const override;
    // The I/O's write step count (more when table 3's tail is written).
    int write_progress_steps() const override;
    bool on_tab_changing() override;
    bool store_all_subpages() override;
    // Read (156): the panels are loaded again only when the read succeeded.
    void bus_command(int command) override;
    // Only the Read command forces a read; showing the page reads only what
    // the framework finds not yet read.
    bool force_read() override { return force_device_read != 0; }
    // Leaving a changed page asks Yes (write) or No (drop the edits).
    unsigned close_question_buttons() const override { return MB_YESNO; }
    // This page's own wording of the question (no blank before "?").
    std::wstring close_question_text() const override { return L"Do you want to apply your changes?"; }
    void build_tabs();
    // Stores the panel of the tab shown; false when it refuses.
    bool store_current_panel();

protected:
    // Without a read (offline, nothing to read) the settings get the
    // defaults of what was never read, so that the tabs can be edited.
    void on_read_skipped() override;

private:
    // The device's daylight settings; throws std::runtime_error "missing
    // selected device" without a device, "missing device settings" when
    // they are of another class.
    DALIDaylight_DeviceSettings& get_daylight_settings() const;
    std::vector<int> kinds_;
    // The panel of the tab shown (the one a tab change stores).
    int shown_panel_ = -1;
};

void install_vyr_pages();
