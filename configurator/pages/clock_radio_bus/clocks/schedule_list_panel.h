#pragma once
// The schedule list of a time switch's page: one row per entry (its bank's
// number kept with the row), Add, Edit and Delete, and a context menu that
// also enables or disables an entry. Every change goes into the page's edit
// copy at once and marks the page modified; store_to_settings has nothing
// left to do. Only entries in use are listed. Each column takes its share of
// the list's width; the sequencer's list has a smaller font and rows three
// lines high for its wrapped texts.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/clock_radio_bus/clocks/schedule_model.h"
#include "configurator/pages/framework/panels.h"

class QPushButton;
class QTableWidget;
class schedule_edit_dialog;

// How the lists run the edit dialog (exec; tests answer it themselves).
std::function<int(schedule_edit_dialog&)>& schedule_dialog_runner();

struct schedule_column {
    std::wstring header;
    // Share of the list's width.
    double width;
    std::function<std::wstring(const base_memory_bank&)> text;
    bool centred = false;
};

class schedule_list_panel : public default_panel {
public:
    schedule_list_panel(const clock_traits& traits, CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }

    // The row of the bank's entry, made in bank order when missing.
    int format_row(const base_memory_bank& entry);
    // The row of the bank's entry (found), or where a row for it goes in
    // bank order: before the first row of a higher bank, else at the end.
    struct row_position {
        int row;
        bool found;
    };
    row_position find_row(uint8_t bank) const;
    // The bank of the first selected row; none without a selection.
    std::optional<uint8_t> get_selected_bank_number() const;
    // Edit and Delete while a row is selected, Add while fewer than 32
    // entries are in use.
    void update_buttons();
    // The user's actions; false when nothing changed.
    bool O_add_click();
    bool O_edit_click();
    bool O_delete_click();
    // The menu of a right click on a row, and its commands: 1 enables or
    // disables the selected entry, 2 is Edit, 3 is Delete.
    void O_list_context_menu(const QPoint& at);
    bool O_menu_command(int command);
    // The settings' bank of the selected entry: null when none is selected,
    // or when its bank is no schedule bank the settings hold.
    DALI2MemoryBank* get_selected_bank() const;
    // Removes the row of that bank's entry.
    void delete_row_of(const base_memory_bank& entry);

    QTableWidget* list() const { return list_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* edit_button() const { return edit_; }
    QPushButton* delete_button() const { return delete_; }
    const std::vector<schedule_column>& columns() const { return columns_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel's initialisation once its controls exist: its template, the
    // sequencer's full page width and smaller list font, the list's styles,
    // row height and columns.
    void OnInitDialog();
    void apply_column_widths();
    BaseDALI2ControlDeviceSettings* clock_settings() const;
    bool run_dialog(uint8_t bank);
    void changed();

    const clock_traits& traits_;
    std::vector<schedule_column> columns_;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    QTableWidget* list_ = nullptr;
};

// Panel 128 of the astro time switch's page (eleven columns).
class dali2_psrtc_schedules_list_panel : public schedule_list_panel {
public:
    static constexpr int panel_id = 128;
    dali2_psrtc_schedules_list_panel(CommonDeviceMainPage* page, QWidget* parent)
        : schedule_list_panel(psrtc_clock, page, parent)
    {
    }
    // The settings' bank of the selected row (6..37, held), else null.
    DALI2MemoryBank* selected_bank() const { return get_selected_bank(); }
};

// Panel 167 of the sequencer's page (fourteen columns).
class d2rtc_seq_schedules_list_panel : public schedule_list_panel {
public:
    static constexpr int panel_id = 167;
    d2rtc_seq_schedules_list_panel(CommonDeviceMainPage* page, QWidget* parent)
        : schedule_list_panel(rtcseq_clock, page, parent)
    {
    }
    // The entry's row, inserted in bank order with its number when missing.
    int show_entry_row(const base_memory_bank& entry) { return format_row(entry); }
};

// The sequencer's list tells its page to reload the power-up panel.
inline constexpr int schedule_list_changed_message = 1185;
inline constexpr int reload_powerup_panel = 100;
