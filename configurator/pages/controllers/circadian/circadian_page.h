#pragma once
// The circadian controller's page (page kind 27): the device clock (shown
// and set), the time zone, the 24-hour table of colour temperatures and
// brightness levels with its destination, and the reactions to the sixteen
// scenes on the "Scenes settings" tab. Read and Write run on the framework's
// worker under the bus's token; setting the clock is a bus action of its
// own. The edit copy is the working copy the controls store into.

#include <array>
#include <memory>
#include <optional>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"

class CDALIDevice;
class DALICircadian_DeviceSettings;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTime;
class QTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QPushButton;
class QSlider;
class QTreeWidgetItem;
class QTabWidget;
class QTimer;

// A device clock as the six queries give it; valid when it is a real date
// and time of 2000 or later.
struct circadian_clock {
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    bool valid() const;
};
// Queries 176 (second) .. 181 (year - 2000) to the device, stopping at the
// first unanswered one (bus work).
// With progress, every answered query moves it by one step.
circadian_clock read_circadian_clock(CDALIDevice& device, ProgressTrackerInterface* progress = nullptr);
// The frames of setting the clock (bus work); false for a year outside
// 2000..2255, which the device's byte cannot hold (nothing is sent).
bool set_circadian_clock(CDALIDevice& device, const circadian_clock& c);

// The scene reactions (tab "Scenes settings"). It holds no pointer to its
// page: the panel hands it the settings to show or fill and the firmware
// gate's answer, so it always works on the copy the panel shows.
class DALICDCScenesPage : public QWidget {
public:
    explicit DALICDCScenesPage(QWidget* parent);
    void load_from_settings(const DALICircadian_DeviceSettings& s, bool times_supported);
    void store_to_settings(DALICircadian_DeviceSettings& s) const;
    // Bus work: the scenes bank from cell 3 (32 cells, 16 without scene
    // times), unlocked around the write; true without valid scene bits.
    static bool write_to_device(CDALIDevice& device, const DALICircadian_DeviceSettings& s, bool times_supported);
    // The captions, the row numbers and all 64 combos.
    void disable_controls();
    void enable_controls();
    // The two blocks of eight scenes side by side, or the second below the
    // first where the page is too narrow for both.
    void set_blocks_side_by_side(bool side_by_side);
    int side_by_side_width() const { return side_by_side_width_; }

    // Per scene: broadcast, own address, destination (items ignore, enable,
    // disable) and the editable time ("forever", 1..240 minutes).
    std::array<QComboBox*, 16> broadcast{}, own{}, destination{}, time{};
    std::function<void()> changed;

private:
    class QGridLayout* grid_ = nullptr;
    std::array<QWidget*, 5> second_captions_{};
    std::array<QWidget*, 8> second_numbers_{};
    bool side_by_side_ = true;
    int side_by_side_width_ = 0;
};

class circadian_panel : public panel_base {
public:
    static constexpr int panel_id = 27001;
    circadian_panel(CommonDeviceMainPage* page, QWidget* parent);
    ~circadian_panel() override;
    int get_subpage_id() const override { return panel_id; }
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    // The row text of an hour: "%02d:00 - %dK" (20000 at most) or "OFF".
    static QString row_text(int hour, uint16_t kelvin);
    // A brightness percentage typed into the edit as an arc level; none for
    // a text that is no number.
    static std::optional<uint8_t> brightness_level(const QString& text);

    // The two clock groups, enabled together: the device clock as read
    // ("Uhrzeit Gerät", date and time read only) and the clock to set
    // ("Geräte-Uhrzeit Synchronisieren").
    QWidget* clock_box = nullptr;
    QGroupBox* device_clock_box = nullptr;
    QDateEdit* device_date = nullptr;
    QTimeEdit* device_time = nullptr;
    QGroupBox* sync_box = nullptr;
    QCheckBox* use_computer_time = nullptr;
    QDateEdit* date_to_set = nullptr;
    QTimeEdit* time_to_set = nullptr;
    QPushButton* set_clock = nullptr;
    QDateTime shown_device_clock() const;
    QDateTime clock_to_set() const;
    void set_clock_to_set(const QDateTime& when);
    QGroupBox* zone_box = nullptr;
    QComboBox* time_zone = nullptr;
    QCheckBox* daylight_saving = nullptr;
    QGroupBox* table_box = nullptr;
    // One row per hour: "Color temp" and, where the firmware has them, "Brightness".
    QTreeWidget* table = nullptr;
    QCheckBox* enable = nullptr;
    QSlider* colour_slider = nullptr;
    QLineEdit* colour_edit = nullptr;
    QSlider* brightness_slider = nullptr;
    QLineEdit* brightness_edit = nullptr;
    // The destination address over the combos 1773 (kind) and 1774
    // (number), without a "none" entry.
    dali_address_selector destination;
    QTabWidget* tabs = nullptr;
    DALICDCScenesPage* scenes = nullptr;
    std::vector<QWidget*> brightness_controls;
    int side_by_side_width = 0;

    void select_hour(int hour);
    // The list's current row changed: that hour's values go to the sliders.
    void on_table_item_changed(QTreeWidgetItem* item);
    // A slider moved: its edit follows (the colour slider's 99 as 0).
    void update_edit_from_slider(QSlider* slider);
    // Edit 1110: 0 is off, 100..20000 moves the slider, more becomes 20000.
    void on_colour_edit_changed(const QString& text);
    // Edit 1111: a percentage as the logarithmic arc level.
    void on_brightness_edit_changed(const QString& text);
    // Check box 1608: the pickers to set are used only while it is clear.
    void on_use_computer_time_clicked(bool on);
    void on_destination_changed();
    void show_clock(const circadian_clock& c);
    // The clock and the time zone side by side, or the zone below the clock
    // where the page is too narrow for both.
    void set_boxes_side_by_side(bool side_by_side);

private:
    DALICircadian_DeviceSettings* copy() const;
    bool brightness_supported() const;
    void update_table_row();
    void changed();
    int hour_ = -1;
    bool loading_ = false;
};

class DALICircadianProperties : public CommonDeviceMainPage {
public:
    static constexpr int page_kind = 27;
    static constexpr int template_id = 293;
    explicit DALICircadianProperties(QWidget* parent = nullptr);
    ~DALICircadianProperties() override;
    // The page's window goes: its clock timer stops.
    void OnDestroy();

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override { return do_write_device(); }
    void on_read_skipped() override;
    void on_read_finished() override;
    // The framework's refresh, then the device's picture.
    void refresh_page() override;
    // A forced read; the page shown anew when it succeeded: after a failed
    // one the controls stay disabled.
    void on_read_command() override { CommonDeviceMainPage::on_read_command(); }
    bool refresh_after_failed_read() const override { return false; }
    // The page is shown with a read only where the settings need one (or
    // the user asked for it with Read): a device read before and unchanged
    // since is not read again each time its page opens.
    bool force_read() override { return false; }
    // The controls and the scene reactions stored and written; shown anew
    // and unmodified on success.
    void on_write_command() override { CommonDeviceMainPage::on_write_command(); }

    DALICircadian_DeviceSettings& get_circadian_settings() const;
    // The device's clock read on its own (the timer, the read back after
    // setting it): the six queries inside a device I/O session with quiet
    // mode (bus work).
    static circadian_clock read_device_clock(const std::shared_ptr<CDALIDevice>& device,
                                             ProgressTrackerInterface* progress = nullptr);
    circadian_panel* body() const;
    // "Set": the clock from the pickers to set.
    void on_set_clock_clicked();
    // The firmware gate's controls: 2 default scene reactions (1.5.0), 3
    // brightness (2.0.0), 4 scene times (2.0.0).
    bool control_allowed(int control) const { return firmware_gate.is_control_supported(control, 0); }
    circadian_clock shown_clock;
    // The clock a read brought, handed to the shown clock on the
    // user-interface thread once the read has ended (the worker writes only
    // this).
    std::optional<circadian_clock> read_clock_;

    // Once a second while the page is shown: the shown clock runs on, the
    // computer's time follows in the setting pickers, and every eleventh
    // tick the device's clock is read again (skipped while another
    // operation holds the bus, and for a device without a clock). The ticks
    // are counted for all circadian pages together, so that pages shown at
    // the same time do not each add their own reads; a hidden page starts
    // the count again.
    static constexpr int clock_period_ms = 1000;
    static constexpr int ticks_per_read = 11;
    void OnTimer();
    QTimer* clock_timer = nullptr;
    static inline int clock_ticks = 0;
};

void install_circadian_pages();
