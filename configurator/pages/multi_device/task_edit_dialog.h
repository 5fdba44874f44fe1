#pragma once
// The multi-line gateway's scheduled-task editor: when (time, weekdays or
// days of the month, months), what (a DALI command with its level, an
// emergency test, a restart) and where (zones and the addresses of the four
// lines, edited in the gateway's small popups). The dialog works on its own
// copy of the task; the caller's task changes only on OK, and OK is taken
// only for entries that can be stored and loaded again.

#include <QDialog>
#include <QPointer>

#include <array>
#include <string>
#include <vector>

#include "configurator/gateways/hollin_schedule.h"
#include "configurator/gateways/pages/hollin_address_popups.h"
#include "configurator/pages/shared/week_day_panels.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QWidget;

namespace task_edit {
inline constexpr int dali_command = 0;
inline constexpr int emergency_function_test = 3;
inline constexpr int emergency_duration_test = 4;
inline constexpr int emergency_communication_test = 5;
inline constexpr int restart = 15;

// A task the dialog adds: everything 0 except the direct level 254.
hollin_scheduled_task new_task();
// The rows of a line's list: "Broadcast" alone, or "Group n" per group and
// "An" per short address.
std::vector<std::wstring> line_rows(const hollin_scheduled_task::line_destinations& line);
// "Zone n" for zone bits 0..14 (bit 15 is kept but not listed).
std::vector<std::wstring> zone_rows(uint16_t zones);
// The command value of an emergency test: the target kind in bits 24..31,
// the emergency group in bits 16..23 for kind 1.
int32_t emergency_command_value(int kind, int group);
// The DALI commands offered for command type 0.
const std::vector<int>& dali_commands();
}  // namespace task_edit

// The monthly days: 31 boxes and a three-state "Toggle selection".
class MonthlySchedulePanel : public QWidget {
public:
    explicit MonthlySchedulePanel(QWidget* parent = nullptr);
    void show_days();
    uint32_t read_days() const;
    QCheckBox* day_box(int day) const { return days_.at(size_t(day - 1)); }  // day 1..31
    QCheckBox* toggle_box() const { return toggle_; }

    uint32_t day_mask = 0;

private:
    void day_clicked();
    void toggle_clicked();
    std::array<QCheckBox*, 31> days_{};
    QCheckBox* toggle_ = nullptr;
    uint32_t saved_mask_ = 0;
};

class DALIHollinScheduledTaskEditDialog : public QDialog, public schedule_task_owner {
public:
    DALIHollinScheduledTaskEditDialog(QWidget* parent, const hollin_scheduled_task* task);

    // The edited task; the caller takes it after the dialog was accepted.
    const hollin_scheduled_task& task() const { return task_; }
    // The entries as the task they make; empty text when they make one,
    // else why not (the dialog then stays open and shows it).
    std::wstring store_controls(hollin_scheduled_task& out) const;
    // The themed background, then the task into the controls.
    void OnInitDialog();
    // Stores the controls into the task and closes with OK (kept open with
    // the reason when the entries make no task).
    void OnOK();
    void accept() override;

    // What the popups change (each refreshes the lists).
    uint8_t get_line_broadcast(int line) const override { return task_.lines[size_t(line & 3)].broadcast ? 1 : 0; }
    void set_line_broadcast(int line, uint8_t on) override;
    uint16_t get_line_groups(int line) const override { return task_.lines[size_t(line & 3)].groups; }
    void set_line_groups(int line, uint16_t mask) override;
    uint64_t get_line_devices(int line) const override { return task_.lines[size_t(line & 3)].addresses; }
    void set_line_devices(int line, uint64_t mask) override;
    uint16_t get_zones() const override { return task_.zone_mask; }
    void set_zones(uint16_t mask) override;

    QCheckBox* enable_box = nullptr;
    QLineEdit* name_edit = nullptr;
    QTimeEdit* time_edit = nullptr;
    std::array<QCheckBox*, 12> month_boxes{};
    QCheckBox* all_months = nullptr;
    QRadioButton* weekly = nullptr;
    QRadioButton* monthly = nullptr;
    MonthlySchedulePanel* monthly_panel = nullptr;
    WeeklySchedulePanel* weekly_panel = nullptr;
    QComboBox* command_type = nullptr;
    QComboBox* dali_command = nullptr;
    QLabel* data_label = nullptr;
    QLineEdit* data_edit = nullptr;
    QLabel* percent_label = nullptr;
    QComboBox* emergency_kind = nullptr;
    QComboBox* emergency_group = nullptr;
    QPushButton* zones_button = nullptr;
    QListWidget* zones_list = nullptr;
    std::array<std::array<QPushButton*, 3>, 4> line_buttons{};  // B, G, A per line
    std::array<QListWidget*, 4> line_lists{};
    QLabel* error_label = nullptr;

private:
    void load_task();
    void apply_command_type();
    void apply_target_rule();
    void show_data_controls();
    void refresh_lists();
    void show_schedule_panel();
    void months_changed();
    void open_popup(QWidget* popup, QWidget* button);
    void enable_destinations(bool on);

    hollin_scheduled_task task_;
    int remembered_kind_ = 0;
    int remembered_group_ = 0;
    // The task's time was out of range and no time has been chosen since.
    bool time_unshown_ = false;
    // A popup closes and deletes itself when it loses activation; the
    // guard then reads null, so the next one never deletes it a second time.
    QPointer<QWidget> popup_;
};

// Fills the gateway schedules' task editor slot with this dialog.
void install_task_edit_dialog();
