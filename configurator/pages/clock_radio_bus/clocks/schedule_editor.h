#pragma once
// The edit dialog of one schedule entry, for both time switches: whether the
// entry is enabled, its dates, its time (a clock time, or an offset before or
// after sunrise or sunset), the command with its destination, and what enables
// or disables it from outside (scenes on a control address; on the sequencer
// also the device inputs and a starting scene).
//
// OK writes to the settings only an entry that passed every check (then the
// entry's bank, the macro storage and the macro offsets of entries the
// allocator moved). Cancel leaves the entries as they
// were, with one exception: the sequencer's dialog opened on an entry not in
// use (cell 14 bit 6 clear) in a bank the settings hold puts the default
// entry into that bank when it loads (still not in use, cell 14 = 0), over
// what the bank held, and the bank keeps it after Cancel; a bank the
// settings do not hold stays out of them; the time switch's bank stays as
// the list left it.

#include <QDialog>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/clock_radio_bus/clocks/schedule_model.h"
#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/pages/shared/mask_toggle.h"
#include "configurator/ui/hint_pictures.h"

class BaseDeviceSettings;
class CDALIDevice;
class DALICommandSelectionPanel;
class dali_generic_prim_sec_panel;
class scenes_selection_popup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QTabWidget;

// A titled grid of check boxes, one per bit of a mask.
class mask_pane : public QWidget {
public:
    mask_pane(const QString& title, const std::vector<QString>& labels, int columns, QWidget* parent);
    void set_mask(uint64_t mask);
    uint64_t mask() const;
    QCheckBox* box(int bit) const { return boxes_.at(static_cast<size_t>(bit)); }
    int bits() const { return static_cast<int>(boxes_.size()); }

private:
    std::vector<QCheckBox*> boxes_;
};

// The selection panes of the entry dialog: months 1..12, weekdays (the
// built-in day names), days 1..31, hours 0..23, minutes 0..59 and scenes
// 0..15, each bit n of its mask the n-th box.
class Month_selectionPane : public mask_pane {
public:
    explicit Month_selectionPane(QWidget* parent);
};
class WeekDay_selectionPane : public mask_pane {
public:
    explicit WeekDay_selectionPane(QWidget* parent);
};
class MonthDay_selectionPane : public mask_pane {
public:
    explicit MonthDay_selectionPane(QWidget* parent);
};
class hour_selectionPane : public mask_pane {
public:
    explicit hour_selectionPane(QWidget* parent);
};
class minute_selectionPane : public mask_pane {
public:
    explicit minute_selectionPane(QWidget* parent);
};
// Scenes 0..15 (activation or deactivation scenes), in rows of `columns`.
class Scenes_selectionPane : public mask_pane {
public:
    Scenes_selectionPane(const QString& title, int columns, QWidget* parent);
};

// A mask pane shown as a popup (the sequencer's inputs), with
// the three-state "Alles/Nichts markieren" box below the boxes. The box's
// click: unchecked clears all, checked sets all (both remember a choice that
// is not empty), indeterminate brings the remembered choice back when it is
// neither empty nor all, else clears all and unchecks. The box shows the
// state of the mask the popup was last given (show_mask_state). The boxes
// and the select-all box stand in one group box (1602) on the popup's
// template.
class mask_popup : public base_popup_dialog {
public:
    mask_popup(QWidget* owner, mask_pane* pane, int template_id = 0);
    mask_pane* pane() const { return pane_; }
    QCheckBox* all_box() const { return all_; }
    void show_mask_state();

private:
    void all_clicked();
    mask_pane* pane_;
    QCheckBox* all_ = nullptr;
    mask_toggle_model model_;
    toggle_state shown_ = toggle_state::unchecked;
};

// The sequencer's inputs popup: the boxes "Eingang T1".."Eingang T4" as bits
// 0..3 of the entry's inputs.
class inputs_selection_popup : public mask_popup {
public:
    inputs_selection_popup(QWidget* owner, mask_pane* pane) : mask_popup(owner, pane, 639) {}
    uint8_t get_inputs() const { return static_cast<uint8_t>(pane()->mask() & 0x0F); }
    void set_inputs(uint8_t inputs) { pane()->set_mask(inputs & 0x0F); }
};

// What the picture beside a summary opens: its popup, with no balloon.
class mask_popup_link : public hint_popup {
public:
    mask_popup_link(QWidget* owner, base_popup_dialog* popup);
    QWidget* window() override;
    void show_next_to(QWidget* parent, const QRect& anchor) override;
    std::pair<std::wstring, std::wstring> hint_texts() override;

private:
    QWidget* owner_;
    QPointer<base_popup_dialog> popup_;
};

// The summaries of the sequencer's external control: "Keiner" / "Alle"
// (two-language table) for none or every one, else "T1, T3" and "S0, S5".
std::wstring format_inputs_summary_text(uint8_t inputs);
std::wstring format_scenes_summary_text(uint16_t scenes);

// What the time switch's OK tells when the stored macro bytes of two other
// entries overlap (the sequencer's only logs it).
inline constexpr const wchar_t* overlapping_macros_text =
    L"The macro data of two other schedule entries overlap. This entry can only be stored once one of them is "
    L"edited or deleted.";
// What OK adds when another entry's macro bytes were never read.
inline constexpr const wchar_t* read_first_text = L"Read the device, then store the entry again.";

class schedule_edit_dialog : public QDialog {
public:
    schedule_edit_dialog(const clock_traits& traits, std::shared_ptr<CDALIDevice> device, BaseDeviceSettings* settings,
                         uint8_t bank, QWidget* parent);
    ~schedule_edit_dialog() override;

    // False when the settings are not the clock's ("Error!" was shown).
    bool loaded() const { return loaded_; }
    // Checks the controls and writes the entry; false leaves the settings as
    // they were and the dialog open.
    bool store_entry();
    void accept() override;

    // The selected time type (item data of the time-type combo), -1 for none.
    int time_type() const;
    void show_time_controls();
    // The user-defined command list brings its own addresses: the destination
    // is kept aside and disabled while it is chosen.
    void on_command_changed();
    // The sequencer's summaries of the inputs and of the activation and
    // deactivation scenes, from their panes (nothing on the time switch).
    void update_inputs_text();
    void update_activation_scenes_text();
    void update_deactivation_scenes_text();

    QCheckBox* enabled_box() const { return enabled_; }
    QTabWidget* tabs() const { return tabs_; }
    mask_pane* weekdays() const { return weekdays_; }
    mask_pane* months() const { return months_; }
    mask_pane* days() const { return days_; }
    mask_pane* hours() const { return hours_; }
    mask_pane* minutes() const { return minutes_; }
    mask_pane* enable_scenes() const { return enable_scenes_; }
    mask_pane* disable_scenes() const { return disable_scenes_; }
    mask_pane* inputs() const { return inputs_; }
    // The sequencer's summaries and the pictures that open their popups;
    // null for the time switch, whose panes sit on the tab.
    QLabel* inputs_text() const { return inputs_summary_.text; }
    QLabel* activation_scenes_text() const { return enable_summary_.text; }
    QLabel* deactivation_scenes_text() const { return disable_summary_.text; }
    click_hint_pic* inputs_picture() const { return inputs_summary_.picture; }
    click_hint_pic* activation_scenes_picture() const { return enable_summary_.picture; }
    click_hint_pic* deactivation_scenes_picture() const { return disable_summary_.picture; }
    inputs_selection_popup* inputs_popup() const { return inputs_popup_; }
    scenes_selection_popup* activation_scenes_popup() const { return activation_scenes_popup_; }
    scenes_selection_popup* deactivation_scenes_popup() const { return deactivation_scenes_popup_; }
    // The activation and deactivation scenes the entry takes on OK.
    uint16_t activation_scenes() const;
    uint16_t deactivation_scenes() const;
    QComboBox* time_kind() const { return time_kind_; }
    QComboBox* offset_hours() const { return offset_hours_; }
    QComboBox* offset_minutes() const { return offset_minutes_; }
    QComboBox* start_scene() const { return start_scene_; }
    // The sequencer's "external control" box beside the tabs (null for the
    // time switch); the information picture of the external control, beside
    // the sequencer's start-scene combo or on the time switch's third tab.
    QGroupBox* external_box() const { return external_box_; }
    enh_text_hint_pic* external_hint() const { return external_hint_; }
    DALICommandSelectionPanel* command() const { return command_; }
    dali_generic_prim_sec_panel* destination() const { return destination_; }
    dali_generic_prim_sec_panel* control_address() const { return control_; }
    // The last message the dialog showed (tests read it).
    const std::wstring& last_error() const { return last_error_; }

protected:
    bool event(QEvent* event) override;

private:
    // The window's initialisation: title, template, themed background, the
    // controls, the entry shown, the tab control's themed background.
    bool OnInitDialog();
    void build_controls();
    bool load_entry();
    void fail(const std::wstring& message);

    struct popup_summary {
        QLabel* text = nullptr;
        click_hint_pic* picture = nullptr;
        base_popup_dialog* popup = nullptr;
    };

    const clock_traits& traits_;
    std::shared_ptr<CDALIDevice> device_;
    BaseDeviceSettings* settings_;
    uint8_t bank_;
    bool loaded_ = false;
    std::optional<destination_row_value> kept_destination_;
    std::wstring last_error_;

    QCheckBox* enabled_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    mask_pane* weekdays_ = nullptr;
    mask_pane* months_ = nullptr;
    mask_pane* days_ = nullptr;
    mask_pane* hours_ = nullptr;
    mask_pane* minutes_ = nullptr;
    mask_pane* enable_scenes_ = nullptr;
    mask_pane* disable_scenes_ = nullptr;
    mask_pane* inputs_ = nullptr;
    popup_summary inputs_summary_, enable_summary_, disable_summary_;
    inputs_selection_popup* inputs_popup_ = nullptr;
    // The sequencer's scenes popups and masks (the time switch has panes).
    scenes_selection_popup* activation_scenes_popup_ = nullptr;
    scenes_selection_popup* deactivation_scenes_popup_ = nullptr;
    uint16_t activation_scenes_ = 0, deactivation_scenes_ = 0;
    QComboBox* time_kind_ = nullptr;
    QComboBox* offset_hours_ = nullptr;
    QComboBox* offset_minutes_ = nullptr;
    QComboBox* start_scene_ = nullptr;
    QGroupBox* external_box_ = nullptr;
    enh_text_hint_pic* external_hint_ = nullptr;
    QWidget* offset_row_ = nullptr;
    DALICommandSelectionPanel* command_ = nullptr;
    dali_generic_prim_sec_panel* destination_ = nullptr;
    dali_generic_prim_sec_panel* control_ = nullptr;
};

// The combo holds the names of the DALI commands first .. end - 1 (999:
// direct arc power), each with its number as item data, after "Keiner"
// (data -1) when with_none; numbers without a name are left out.
void fill_dali_command_combo(QComboBox& combo, int first, int end, bool with_none);

// The astro time switch's entry dialog: the shared dialog on the time
// switch's traits.
class DALI2_RTC_schedule_edit_dialog : public schedule_edit_dialog {
public:
    // The settings are the page's working copy of the device's settings,
    // which the device alone does not give: edited in the device's own
    // settings, an entry would bypass the page's Write and its question
    // on leaving with unwritten changes.
    DALI2_RTC_schedule_edit_dialog(std::shared_ptr<CDALIDevice> device, BaseDeviceSettings* settings, uint8_t bank,
                                   QWidget* parent)
        : schedule_edit_dialog(psrtc_clock, std::move(device), settings, bank, parent)
    {
    }
};

// The clock sequencer's entry dialog: the shared dialog on the sequencer's
// traits.
class DALI2_RTCSeq_schedule_edit_dialog : public schedule_edit_dialog {
public:
    // The settings are the page's working copy, as for the time switch's
    // dialog: the entry goes out with the page's Write.
    DALI2_RTCSeq_schedule_edit_dialog(std::shared_ptr<CDALIDevice> device, BaseDeviceSettings* settings, uint8_t bank,
                                      QWidget* parent)
        : schedule_edit_dialog(rtcseq_clock, std::move(device), settings, bank, parent)
    {
    }
};
