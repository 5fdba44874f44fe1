#pragma once
// Helpers the pages use on their controls: showing and enabling (moving the
// focus away from a control that is disabled), texts rewritten only when
// they change, number parsing, combo boxes selected and read by item data,
// and the two DALI fade combos.

#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"

#include <QComboBox>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct combo_entry {
    std::wstring text;
    std::int32_t value;
};

void show_window_flag(QWidget* window, bool show);
void enable_window_moving_focus(QWidget* window, bool enable);

QString window_text(const QWidget* window);
// What a plain label shows of a text written for a button or a menu: "&&"
// is one "&", and a single "&" (the mark of the access key) shows nothing.
std::wstring label_text_of(const std::wstring& text);
// True when the text was rewritten (it differed in any character).
bool set_window_text_if_changed(QWidget* window, const QString& text);
bool get_window_uint(const QWidget* window, std::uint32_t* out);
bool parse_wstring_uint(const std::wstring& text, std::uint32_t* out);
// The whole text as an unsigned number in the base (2..36); none for an
// empty text, a sign, any character that is no digit of the base or a value
// above 32 bits.
std::optional<std::uint32_t> parse_wstring_uint(const std::wstring& text, unsigned base);
bool parse_wstring_double(const std::wstring& text, double* out);
// A number edit: typing and pasting take the digits 0..9 only (no sign, no
// blank, no decimal point); a text set by the program is not filtered.
void accept_digits_only(class QLineEdit* edit);

// A disabled group box of a dialog greys only its caption, while Qt would
// grey every control inside it: the group stays enabled, its caption takes
// the disabled text colour (grey) or the normal one again, and its direct
// children keep the normal text colours, each following its own enabled
// state.
void grey_group_caption(class QGroupBox* group, bool grey);

// Dialog items by their id (the property "dlg_item_id" of a child); every
// helper does nothing, or gives its empty answer, for a null dialog or a
// missing item.
QWidget* find_dlg_item(const QWidget* dialog, int id);
// The item's rectangle in the dialog's client coordinates; empty when the
// dialog or the item is missing.
layout_rect dlg_item_rect(const QWidget* dialog, int id);
// The window's rectangle in its parent's client coordinates (screen
// coordinates without a parent); out is left as it is for no window.
void get_window_rect_in_parent(const QWidget* window, layout_rect* out);
// Places the item against the anchor item's rectangle by the alignment word
// (place_window_at_rect; an empty anchor when that item is missing); out
// receives the placed rectangle, empty without a dialog.
void place_dlg_item_at_item(layout_rect* out, QWidget* dialog, int anchor_id, int id, std::uint32_t word);
// Appends the window rectangle in its parent of each window of the range.
template <class It>
void collect_window_rects(It first, It last, std::vector<layout_rect>& out)
{
    for (; first != last; ++first) {
        layout_rect r;
        get_window_rect_in_parent(*first, &r);
        out.push_back(r);
    }
}
void show_dlg_item(QWidget* dialog, int id, bool show);
void show_dlg_items(QWidget* dialog, const int* ids, int count, bool show);
void enable_dlg_item(QWidget* dialog, int id, bool enable);
std::wstring get_window_wstring(const QWidget* window);
std::wstring get_dlg_item_wstring(const QWidget* dialog, int id);
bool set_dlg_item_wtext_if_changed(QWidget* dialog, int id, const std::wstring& text);
bool set_dlg_item_resource_string(QWidget* dialog, int id, int string_id);
// False for a missing item or one that is no edit control.
bool get_dlg_edit_uint(const QWidget* dialog, int id, std::uint32_t* out);
// Check states 0 unchecked, 1 checked, 2 indeterminate (also for a missing item).
void set_dlg_button_state(QWidget* dialog, int id, int state, bool enable);
void set_dlg_button_checked(QWidget* dialog, int id, bool checked, bool enable);
bool is_dlg_button_checked(const QWidget* dialog, int id);
int get_dlg_button_state(const QWidget* dialog, int id);

// True for a checked check box or radio button; false when the control is
// missing.
inline bool is_button_checked(const QWidget* dialog, int id) { return is_dlg_button_checked(dialog, id); }
// The index in ids of the first checked button; none when no listed button
// is checked (missing controls count as unchecked).
std::optional<int> get_checked_radio_index(const QWidget* dialog, std::span<const int> ids);
// Enables or disables the listed controls (count -1: the list ends at the
// first id 0), moving the focus on before a focused control is disabled.
void enable_dialog_controls(QWidget* dialog, const int* ids, bool enable, int count = -1);
// A value shown in a static field: one blank before the text, an empty value
// leaves the field empty; the field is written only when its text changes.
bool set_dlg_item_text_padded(QWidget* dialog, int id, const std::wstring& text);

void combo_add_string_with_data(QComboBox* combo, std::int32_t data, const QString& text);
bool combo_select_by_data(QComboBox* combo, std::int32_t value, bool nearest);
// Selects the item whose data is value; when there is none and
// add_when_missing is set, appends an item for the value (its decimal text)
// and selects it. False when nothing is selected afterwards.
bool select_or_add_combo_item(QComboBox* combo, const int& value, bool add_when_missing);
std::int32_t combo_get_selected_data(const QComboBox* combo, std::int32_t fallback);
std::int32_t combo_get_selected_data_or_none(const QComboBox* combo);
template <class Enum>
bool combo_select_by_data_enum(QComboBox* combo, Enum value, bool nearest)
{
    return combo_select_by_data(combo, static_cast<std::int32_t>(value), nearest);
}
template <class Enum>
Enum combo_get_selected_enum(const QComboBox* combo, Enum fallback)
{
    return static_cast<Enum>(combo_get_selected_data(combo, static_cast<std::int32_t>(fallback)));
}
void combo_select_macro(QComboBox* combo, int macro_number);
// Selects the command; when missing and add is set, appends it under the name
// the lookup gives (an empty name changes nothing).
void combo_select_dali_command(QComboBox* combo, int command, bool add_if_missing,
                               const std::function<std::wstring(int)>& command_name);
void fill_combo_keep_selection(QComboBox* combo, const std::vector<combo_entry>& entries);

// Texts of the fade combos, "[%2u]       %3.1f sec" and "... steps/s".
extern const double fade_time_seconds[16];
extern const double fade_rate_steps[16];
std::wstring fade_time_text(unsigned n);
std::wstring fade_rate_text(unsigned n);
void fill_fade_time_seconds_combo(QComboBox* combo, bool extra, int extra_string_id);
void fill_fade_rate_steps_combo(QComboBox* combo, bool not_used_entry);

// Controls made at run time. The item id is kept as the widget's property
// "dlg_item_id"; the parent's font is used. A right or bottom edge below 0
// asks for the size of the text: its extent plus the width margin (dialog
// units) across and 5 dialog units down; check boxes and radio buttons add
// their glyph (10 by 10 dialog units where the style gives none).
enum class dlg_button_kind { push, group_box, check_box, radio };
// The style's check-box (or radio) glyph width; 10 dialog units where the
// style gives none.
int check_box_glyph_width(QWidget* w, bool radio = false);
QWidget* create_dlg_button(QWidget* parent, int id, const QString& text, const layout_rect& r, dlg_button_kind kind,
                           int width_margin_du);
QWidget* create_group_box(QWidget* parent, int id, const QString& text, const layout_rect& r);
QWidget* create_push_button(QWidget* parent, int id, const QString& text, const layout_rect& r);
QWidget* create_check_box(QWidget* parent, int id, const QString& text, const layout_rect& r);
QWidget* create_check_box_res(QWidget* parent, int id, int string_id, const layout_rect& r);
// `group` starts a new group of mutually exclusive buttons; the others join
// the group started last under the same parent.
QWidget* create_radio_button(QWidget* parent, int id, const QString& text, bool group, const layout_rect& r);
QWidget* create_radio_button_res(QWidget* parent, int id, int string_id, bool group, const layout_rect& r);
QWidget* create_static(QWidget* parent, int id, const QString& text, const layout_rect& r);
QWidget* create_static_text(QWidget* parent, int id, int string_id);

// Puts code-drawn picture `number` into the slot unless the slot already
// holds its key.
void set_builtin_picture_if_changed(CPictureCtrl* control, int number, const int& slot);
