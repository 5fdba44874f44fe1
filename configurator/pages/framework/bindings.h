#pragma once
// Declarative pages: a panel is a table of rows, each binding one control to
// one value of the device's edit copy of the settings, found through the
// settings adapters (gear parameters, group bits, DALI-2 parameter cells and
// their bits, memory-bank cells). The panel fills its controls from the edit
// copy, checks every entry against its range (and the table's cross checks)
// as the user types, marks itself modified, and on store writes back only the
// rows the user changed; a value that was never read stays unknown.
//
//     const control_binding rows[] = {
//         number_row("min_level", L"Min Level", parameter_field(gear_parameter::min_level), 1, 254),
//         check_row("group_3", L"3", group_bit_field(3)),
//     };

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/panels.h"

class BaseDeviceSettings;
class binding_panel;

// Where a value lives in a settings object. get gives no value when the
// settings do not hold it (not read, or a class that does not keep it); set
// answers false when the settings cannot take it.
struct settings_field {
    std::function<std::optional<int>(BaseDeviceSettings&)> get;
    std::function<bool(BaseDeviceSettings&, int)> set;
};

// Gear parameters through dali_parameters_adapter (gear_parameter ids).
settings_field parameter_field(unsigned gear_parameter_id);
// Bit n of the group mask through dali_groups_adapter (0 or 1).
settings_field group_bit_field(unsigned group);
// The operating mode through dali_operating_mode_adapter.
settings_field operating_mode_field();
// A parameter cell of DALI-2 settings, and bits of one (value shifted down).
settings_field cell_field(unsigned cell);
// Storing bits of a cell never read fails (its other bits are unknown),
// unless unread_rest gives what the other bits then hold.
settings_field cell_bits_field(unsigned cell, uint8_t mask, std::optional<uint8_t> unread_rest = std::nullopt);
// A cell of a memory bank of the settings through memory_bank_adapter.
settings_field bank_field(uint8_t bank, uint8_t cell);

enum class control_kind { number, choice, check, text };

struct control_binding {
    std::string name;  // object name of the control
    std::wstring label;
    control_kind kind = control_kind::number;
    settings_field field;
    int minimum = 0;
    int maximum = 255;
    std::vector<std::pair<int, std::wstring>> choices;  // control_kind::choice
    bool read_only = false;
    // A value outside the range that the entry also accepts, with its text
    // (255 "MASK" for a level, for example); -1 for none.
    int special_value = -1;
    std::wstring special_text;
    // What an entry the user emptied stores (a number row cleared, a list
    // whose choice the user took away); none: an emptied number is refused
    // and an emptied list stores nothing, so that clearing a field never
    // writes a value by accident.
    std::optional<int> empty_value;
    // A number row whose entry is not the value itself (a level entered as a
    // percentage): the text shown for a value and the value of a text, no
    // value when the text is not one.
    std::function<std::wstring(int)> format;
    std::function<std::optional<int>(const std::wstring&)> parse;
    std::wstring unit;  // shown after the control ("%")
    // A family's own refusals of a number entry, in place of the common
    // texts: an entry that is no number, and one outside the range.
    std::wstring invalid_text;
    std::wstring range_text;
    // A row that counts only while the other rows show certain values (a
    // level that one choice of another row uses): while it answers false the
    // entry is neither checked nor stored, so that a value the device will
    // not use is not sent and a hidden entry does not hold up the others.
    // None: the row always counts.
    std::function<bool(const binding_panel&)> applies;
};

control_binding number_row(std::string name, std::wstring label, settings_field field, int minimum, int maximum);
control_binding choice_row(std::string name, std::wstring label, settings_field field,
                           std::vector<std::pair<int, std::wstring>> choices);
control_binding check_row(std::string name, std::wstring label, settings_field field);
control_binding text_row(std::string name, std::wstring label, settings_field field);
// An arc power 0..254 entered and shown as its percentage; a text that is
// not a number stores 255 (MASK).
control_binding percent_level_row(std::string name, std::wstring label, settings_field field);

// A check over several rows: the values by row name (rows without a value
// are absent); an error text, or empty when the values fit together.
using binding_check = std::function<std::wstring(const std::map<std::string, int>& values)>;

class binding_panel : public default_panel {
public:
    binding_panel(CommonDeviceMainPage* page, QWidget* parent, std::wstring title, std::vector<control_binding> rows,
                  std::vector<binding_check> checks = {}, int columns = 1);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return subpage_id; }

    // The value a row's control shows now; no value when it shows none.
    std::optional<int> control_value(const std::string& name) const;
    // The first error of the entries (range, then the checks); empty when none.
    std::wstring validate() const;
    QWidget* control(const std::string& name) const;
    // The rows without a box of their own (no caption, no frame): for a
    // panel that lies in a box of its host or is a tab's plain content.
    void show_rows_unframed();
    // The row's control shows a value the panel set for the user (a level
    // raised to the lowest the control offers): stored like an entry.
    void take_as_changed(const std::string& name);

    int subpage_id = static_cast<int>(simple_panel_id);

protected:
    // The settings the rows show and change: the page's edit copy. A family
    // whose panels take only settings of its own class answers null for the
    // others, so that they show nothing.
    virtual BaseDeviceSettings* bound_settings() const { return get_device_settings(); }

private:
    struct row_state {
        control_binding binding;
        QWidget* control = nullptr;
        bool changed = false;
    };
    void on_edited(row_state& row);
    bool counts(const row_state& row) const;
    void show_validity();

    std::vector<row_state> rows_;
    std::vector<binding_check> checks_;
    class QGroupBox* box_ = nullptr;
    class QLabel* error_ = nullptr;
    bool loading_ = false;
};

// A check box on a row's caption: in its place (the caption hidden), or
// before or after it, the two together in the caption's cell of the grid.
enum class check_place { instead_of_caption, before_caption, after_caption };
void put_check_on_caption(binding_panel& panel, const std::string& row, class QCheckBox* check, check_place where);
