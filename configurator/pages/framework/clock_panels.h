#pragma once
// The five panels of the real-time clock pages that the page framework
// creates by number: the schedule list (60), the schedule entry editor (61),
// the time-zone panel (62) and the coordinates panel (63) as sub-panels of a
// modular panel, and the clock synchronisation panel (81) as a registered
// sub-page. They edit the device's edit copy of its DALIRTC_DeviceSettings_2
// (work bank 3, scheduler bank 4, the common bank named by work-bank cell 29)
// through the bank adapters; the synchronisation panel reads the device clock
// on the page's background queue. install_clock_panels() hands their makers
// to the registrations of register_clock_panels().

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/panels.h"

class DALICommandSelectionPanel;
class QCheckBox;
class prim_secodary_data_panel;
class CEdit_new;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class HighlightedListCtrl;
class QTimeEdit;
class QTimer;
class CPictureCtrl;

// Dialog resources of the five panels.
namespace clock_panel_resource {
inline constexpr int schedules_list = 543;
inline constexpr int schedule_entry = 544;
inline constexpr int utc = 545;
inline constexpr int coordinates = 546;
inline constexpr int sync = 547;
}  // namespace clock_panel_resource

// The clock's modular page and the notices its panels send it: the
// framework's modified notice (WM_USER+151) with the sender's template id
// (543 the list with the selected row or -1, 544 the editor with the edited
// entry) and the location result (WM_USER+161, wparam 1, lparam the UTC
// offset in hours as a signed byte in bits 8..15 and 1 in bits 0..7 while
// daylight saving is in effect).
inline constexpr const char* rtc_page_object_name = "dali_rtc_page";
namespace rtc_page_message {
inline constexpr int location_result = 1185;
}  // namespace rtc_page_message
// The notice is posted to the first ancestor of the window that is the
// clock's modular page, and handled once the sender's handler has returned:
// a panel finishes its own change (the bank, its controls) before the page
// has the other panel follow it. False when there is no such page.
bool post_to_rtc_page(QWidget* window, int message, intptr_t wparam, intptr_t lparam);
// The same to the window's parent; false without one.
bool post_to_parent_window(QWidget* window, int message, intptr_t wparam, intptr_t lparam);

// One time-switch entry of the scheduler bank (six bytes): byte 0 bit 7
// active, bit 6 in use, bits 0..1 the time reference (0 time of day, 1
// sunrise, 2 sunset); byte 1 the days Monday (bit 0) to Sunday (bit 6);
// byte 2 the hour (bits 0..4) and, for sunrise and sunset, bit 7 "before";
// byte 3 the minute; bytes 4 and 5 the 16-bit forward frame it sends.
struct rtc_schedule_entry {
    std::array<uint8_t, 6> bytes{};

    static constexpr uint8_t active = 0x80;
    static constexpr uint8_t in_use = 0x40;
    bool is_active() const { return bytes[0] & active; }
    bool is_in_use() const { return bytes[0] & in_use; }
    int time_reference() const { return bytes[0] & 0x03; }

    std::wstring address_text() const;
    std::wstring days_text() const;
    std::wstring time_text() const;
    std::wstring command_text() const;
};
// A new entry: active and in use, time of day 00:00, no day, broadcast
// DIRECT ARC POWER 254.
inline constexpr std::array<uint8_t, 6> new_rtc_schedule_entry{0xC0, 0x00, 0x00, 0x00, 0xFE, 0xFE};

// The scheduler bank's slots: capacity (cell 0 - 3) / cell 3, slot i from
// cell 4 + i * cell 3.
namespace rtc_scheduler {
unsigned capacity(const base_memory_bank& bank);
std::vector<rtc_schedule_entry> get_entries(const base_memory_bank& bank);
std::optional<rtc_schedule_entry> get_entry(const base_memory_bank& bank, unsigned index);
// Slots past the entries get six zero bytes.
void set_entries(base_memory_bank& bank, const std::vector<rtc_schedule_entry>& entries);
}  // namespace rtc_scheduler

class dali_rtc_schedule_entry_panel;

// Panel 60: the in-use entries of the scheduler bank with add and delete.
// Every add and delete goes into the edit copy at once.
class dali_rtc_schedules_list_panel : public default_panel {
public:
    static constexpr int panel_id = 60;
    dali_rtc_schedules_list_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }

    // Writes the texts of one entry into a row (a new row past the end).
    void show_entry_row(int row, const rtc_schedule_entry& entry);
    std::vector<int> selected_rows() const;
    bool add_entry();
    bool delete_selected();
    // The editor changed the entry at index: the row follows the bank.
    void entry_changed(unsigned index);

    // Selects that row alone (the editor follows it).
    void select_row(int row);

    const std::vector<rtc_schedule_entry>& entries() const { return entries_; }
    HighlightedListCtrl* list() const { return list_; }
    // The list's rows: one per entry, six columns.
    QStandardItemModel* rows() const { return rows_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* delete_button() const { return delete_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The template's controls and their places (called by the constructor).
    void OnInitDialog();
    // A row became selected (gained) or lost its selection.
    void selection_changed(bool gained);
    void fit_columns();
    dali_rtc_schedule_entry_panel* editor() const;

    std::vector<rtc_schedule_entry> entries_;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    HighlightedListCtrl* list_ = nullptr;
    QStandardItemModel* rows_ = nullptr;
};

// Panel 61: edits the entry the list has selected, in place in the bank.
class dali_rtc_schedule_entry_panel : public default_panel {
public:
    static constexpr int panel_id = 61;
    dali_rtc_schedule_entry_panel(CommonDeviceMainPage* page, QWidget* parent);

    // Refills the time kinds (all five with feature 47, else time of day).
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void disable_controls() override;
    void enable_controls() override;

    void load_entry(std::optional<uint8_t> index);
    std::optional<rtc_schedule_entry> read_current_entry() const;
    void write_current_entry(const rtc_schedule_entry& entry);
    // -1 without a selection; shows the offset edit or the time field.
    int selected_time_kind();
    // The time picker's time today, or today at 00:00:00 (local time) when
    // the picker holds no valid time.
    QDateTime picker_time() const;
    std::optional<uint8_t> edited_index() const { return index_; }
    // An offset from sunrise or sunset: whole minutes 0..1439, else none.
    static constexpr unsigned max_offset_minutes = 1439;
    static std::optional<unsigned> parse_offset_minutes(const QString& text);
    // The offset edit shows that its text was refused (the entry kept its offset).
    bool offset_refused() const;

    QCheckBox* active_box() const { return active_; }
    QCheckBox* day_box(int day) const { return days_[day % 7]; }
    QComboBox* time_kind() const { return kind_; }
    QTimeEdit* time_edit() const { return time_; }
    QLineEdit* offset_edit() const { return offset_; }
    DALICommandSelectionPanel* command_panel() const { return command_panel_; }
    QComboBox* command() const;
    QSpinBox* level() const;
    // The destination row over the clock's four destination kinds
    // (broadcast, unaddressed, group, address).
    prim_secodary_data_panel* destination() const { return destination_; }

protected:
    // The destination row's change notice.
    bool event(QEvent* event) override;

private:
    // The template's controls and their places (called by the constructor).
    void OnInitDialog();
    // Every edit: read the entry, change it, write it back and tell the list.
    template <class F>
    void edit(F&& change);
    void time_changed();
    void command_changed();
    void set_controls_enabled(bool on);
    void set_offset_refused(bool refused);

    std::optional<uint8_t> index_;
    bool loading_ = false;
    QCheckBox* active_ = nullptr;
    std::array<QCheckBox*, 7> days_{};
    QComboBox* kind_ = nullptr;
    QTimeEdit* time_ = nullptr;
    // Text the program sets runs no change handling: loading_ and the signal
    // blockers keep it out, so a plain line edit serves.
    QLineEdit* offset_ = nullptr;
    QLabel* offset_unit_ = nullptr;
    DALICommandSelectionPanel* command_panel_ = nullptr;
    prim_secodary_data_panel* destination_ = nullptr;
};

// Panel 62: the UTC offset (work-bank cell 23) and the daylight-saving mode
// (cell 22 bit 7).
class dali_rtc_utc_panel : public default_panel {
public:
    static constexpr int panel_id = 62;
    dali_rtc_utc_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    // False only for settings of another class.
    bool store_to_settings(int context) override;
    // The coordinates panel's lookup: the zone of that offset (none when it
    // is not listed) and the daylight-saving box.
    void apply_location(int8_t hours, bool daylight_saving);

    QComboBox* zone() const { return zone_; }
    QCheckBox* daylight_saving() const { return daylight_saving_; }

private:
    // The template's controls and their places (called by the constructor).
    void OnInitDialog();
    QComboBox* zone_ = nullptr;
    QCheckBox* daylight_saving_ = nullptr;
};

// The time zone proposed for a place: the zone's standard offset in whole
// hours (towards zero) and whether the zone keeps daylight saving in the
// year (the clock switches by itself); half_hour when the offset is not whole
// hours (the clock then runs 30 or 45 minutes off). An unknown zone counts as
// without daylight saving, its offset as standard.
struct time_zone_proposal {
    int8_t hours = 0;
    bool daylight_saving = false;
    bool half_hour = false;
};
time_zone_proposal propose_time_zone(const std::string& iana_zone, int32_t offset_seconds, const QDateTime& at);

// The question put to the user after a location lookup: the place, the
// coordinates and the proposed whole-hour offset; for a zone off by a part
// of an hour also the place's own offset and that the clock's times will be
// off by the rest.
std::wstring location_question_text(const std::wstring& country, const std::wstring& region, const std::wstring& city,
                                    double latitude, double longitude, int32_t offset_seconds,
                                    const time_zone_proposal& zone);

// Panel 63: the geographic coordinates in the common bank (cells 12..19,
// signed big-endian millionths of a degree, all 0xFF when not set).
class dali_rtc_coordinates_panel : public default_panel {
public:
    static constexpr int panel_id = 63;
    dali_rtc_coordinates_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    // Refuses invalid coordinates only while an entry switches by the sun;
    // otherwise they are stored as not set. The first failing check goes to
    // the page's store errors.
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    // The globe: asks the geolocation service for this PC's place and, when
    // the user takes it, its coordinates, UTC offset and daylight saving.
    bool lookup_location();
    // Takes an accepted answer: the coordinates into the edits, the offset
    // in whole hours (towards zero) and the zone's daylight saving now into
    // the time-zone panel of the same clock page (made when missing).
    void take_location(const std::string& timezone, double latitude, double longitude, int32_t offset_seconds);

    QLineEdit* latitude() const;
    QLineEdit* longitude() const;
    QLabel* latitude_label() const { return latitude_label_; }
    QLabel* longitude_label() const { return longitude_label_; }
    CPictureCtrl* globe() const { return globe_; }

private:
    // The template's controls and their places (called by the constructor).
    void OnInitDialog();
    QLabel* latitude_label_ = nullptr;
    QLabel* longitude_label_ = nullptr;
    CEdit_new* latitude_ = nullptr;   // 1403
    CEdit_new* longitude_ = nullptr;  // 1404
    CPictureCtrl* globe_ = nullptr;
};

// Sub-page 81: the device clock as last read, running once a second, with
// "Gerätezeit ablesen" (read on the page's background queue) and the clock
// setting dialog.
class dali_rtc_sync_panel : public panel_base {
public:
    static constexpr int panel_id = 81;
    dali_rtc_sync_panel(CommonDeviceMainPage* page, QWidget* parent);

    int get_subpage_id() const override { return panel_id; }
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void show(bool on) override;

    // Queues the clock read; false when the queue did not take it.
    bool read_clock();
    // One tick of the running clock.
    void tick();
    void open_sync_dialog();

    QLabel* status() const { return status_; }
    QDateEdit* date() const { return date_; }
    QTimeEdit* time() const { return time_; }
    QPushButton* read_button() const { return read_; }
    bool clock_running() const;

private:
    std::shared_ptr<CDALIDevice> device_;
    QPushButton* read_ = nullptr;
    QLabel* status_ = nullptr;
    QDateEdit* date_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QPushButton* sync_ = nullptr;
    QTimer* timer_ = nullptr;
    // The pickers show an empty field: no valid clock, or one marked not set.
    bool blank_ = false;
};

// "RTC Synchronisierung": sets the device clock to a chosen local date and
// time or to the PC's.
class dali_rtc_sync_dialog : public QDialog {
public:
    dali_rtc_sync_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent);
    // Writes the chosen time and reads the clock back; false when the write
    // failed (the dialog stays open).
    bool apply();

    QCheckBox* use_pc_time() const { return use_pc_; }
    QDateEdit* date() const { return date_; }
    QTimeEdit* time() const { return time_; }

private:
    std::shared_ptr<CDALIDevice> device_;
    QCheckBox* use_pc_ = nullptr;
    QDateEdit* date_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QTimer* timer_ = nullptr;
};

// Fills clock_panel_hooks() with the five panels' makers.
void install_clock_panels();
