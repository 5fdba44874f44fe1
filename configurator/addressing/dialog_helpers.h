#pragma once
// The combo and dialog helpers under the names the pages and tools of the
// DALI utilities call: combos filled from tables and read back by item data,
// and level edits read and written as percent texts. The combo and control
// work itself is configurator/ui's; here only the DALI curve and the
// keep-or-first refill are added.

#include <cstdint>
#include <string>
#include <vector>

#include "configurator/ui/control_helpers.h"

class QComboBox;
class QString;
class QWidget;

namespace dali_utilities {

// A row of fill_combo_from_items: a text pointer of 0xFFFF or less is the id
// of a string resource; a null text ends the rows.
struct combo_item_row {
    const wchar_t* text;
    int32_t data;
};

// Every filler remembers the selected data (or -1), empties the combo, adds
// the rows and selects the remembered data again (exactly), else the first
// item. Pairs are {string id, data} and end at the first id below 1 or after
// count pairs (a negative count: no limit).
void fill_combo_from_resource_table(QComboBox& combo, const int pairs[][2], int count);
void fill_combo_from_items(QComboBox& combo, const combo_item_row* rows, int count);
// An empty list only empties the combo.
void fill_combo_from_vector(QComboBox& combo, const std::vector<combo_entry>& rows);
template <class Range>
void fill_combo_from_range(QComboBox& combo, const Range& rows)
{
    std::vector<combo_entry> list;
    for (const auto& row : rows) list.push_back(combo_entry{std::wstring(row.text), static_cast<int32_t>(row.value)});
    fill_combo_from_vector(combo, list);
}

void add_combo_resource_item(QComboBox& combo, const int& string_id, int data);
void add_combo_item_with_data(QComboBox& combo, const QString& text, int data);
// The first item with the data; with nearest and no exact match the item of
// the smallest distance (the first of equals); else no selection and false.
bool select_combo_item_by_data(QComboBox& combo, int value, bool nearest);
int get_combo_selected_data(const QComboBox& combo, int fallback);
int get_combo_selected_data_or_none(const QComboBox& combo);

// A control's whole text as a percent value on the DALI curve; 255 for no
// dialog, no control or a text that is no number.
uint8_t read_dlg_item_arc_power(const QWidget* dialog, const int& control_id);
uint8_t read_window_arc_power(const QWidget* window);
// The text as a decimal byte; 255 for no number or one above 255.
uint8_t read_dlg_item_byte(const QWidget* dialog, const int& control_id);
// The level as a percent text without "%", written only when it differs.
void show_dlg_item_arc_power(QWidget* dialog, const unsigned& control_id, const uint8_t& level);
void show_window_arc_power(QWidget* window, const uint8_t& level);

}  // namespace dali_utilities
