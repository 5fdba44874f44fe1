/*
 * Fills combo boxes and moves DALI levels between dialog controls and arc power bytes. The table,
 * item and vector fillers pass a callback that adds their rows to one shared refill step, which
 * saves the selection, empties the combo, runs the callback and selects again. Level reads go from
 * control text through a percent number to the DALI curve, with 255 as the result for unusable
 * input, and level writes take the reverse path. No state is kept here between calls.
 */
#include "configurator/addressing/dialog_helpers.h"

#include <QComboBox>
#include <QString>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <functional>

#include "configurator/dali/dali_utilities.h"
#include "configurator/ui/message_boxes.h"

namespace dali_utilities {

namespace {

// A table refill must not leave a combo without selection when the old
// choice is gone: the pages read the selection back right away.
void refill_keeping_or_first(QComboBox& combo, const std::function<void()>& fill)
{
    // Read before clear(), which drops the selection along with the items.
    const int kept = get_combo_selected_data_or_none(combo);
    combo.clear();
    fill();
    if (combo.count() == 0) return;
    // findData gives -1 when the old data is gone: with 7 kept and new rows 3 and 5, the first row
    // is selected.
    const int i = combo.findData(kept);
    combo.setCurrentIndex(i >= 0 ? i : 0);
}

std::wstring row_text(const wchar_t* text)
{
    // Tested as a number before any use as a pointer, since a small value is a string id and must
    // not be dereferenced: 0x0123 loads string 291. Null would count as id 0, but the caller's
    // loop ends at a null text.
    const auto value = reinterpret_cast<std::uintptr_t>(text);
    if (value <= 0xFFFF) return load_resource_string(static_cast<int>(value));
    return text;
}

}  // namespace

void fill_combo_from_resource_table(QComboBox& combo, const int pairs[][2], int count)
{
    refill_keeping_or_first(combo, [&] {
        // The count is tested before the row is read, so a table of exactly count rows needs no
        // end row; with a negative count the end row is what stops the loop. A null table adds
        // nothing and leaves the combo empty.
        for (int i = 0; (count < 0 || i < count) && pairs && pairs[i][0] >= 1; ++i)
            add_combo_resource_item(combo, pairs[i][0], pairs[i][1]);
    });
}

void fill_combo_from_items(QComboBox& combo, const combo_item_row* rows, int count)
{
    refill_keeping_or_first(combo, [&] {
        for (int i = 0; (count < 0 || i < count) && rows && rows[i].text; ++i)
            combo_add_string_with_data(&combo, rows[i].data, QString::fromStdWString(row_text(rows[i].text)));
    });
}

void fill_combo_from_vector(QComboBox& combo, const std::vector<combo_entry>& rows)
{
    if (rows.empty()) {
        combo.clear();
        return;
    }
    refill_keeping_or_first(combo, [&] {
        for (const combo_entry& row : rows) combo_add_string_with_data(&combo, row.value, QString::fromStdWString(row.text));
    });
}

void add_combo_resource_item(QComboBox& combo, const int& string_id, int data)
{
    combo_add_string_with_data(&combo, data, QString::fromStdWString(load_resource_string(string_id)));
}

void add_combo_item_with_data(QComboBox& combo, const QString& text, int data)
{
    combo_add_string_with_data(&combo, data, text);
}

bool select_combo_item_by_data(QComboBox& combo, int value, bool nearest)
{
    return combo_select_by_data(&combo, value, nearest);
}

int get_combo_selected_data(const QComboBox& combo, int fallback) { return combo_get_selected_data(&combo, fallback); }

int get_combo_selected_data_or_none(const QComboBox& combo) { return combo_get_selected_data_or_none(&combo); }

uint8_t read_window_arc_power(const QWidget* window)
{
    double percent = 0;
    if (!window || !parse_wstring_double(get_window_wstring(window), &percent)) return 255;
    // "nan" parses, but is no number of percent: the mask, as any other.
    if (std::isnan(percent)) return 255;
    return DALI::percent_to_arc_power(percent);
}

uint8_t read_dlg_item_arc_power(const QWidget* dialog, const int& control_id)
{
    return read_window_arc_power(find_dlg_item(dialog, control_id));
}

uint8_t read_dlg_item_byte(const QWidget* dialog, const int& control_id)
{
    std::uint32_t value = 0;
    const QWidget* item = find_dlg_item(dialog, control_id);
    // Compared while still 32 bits wide, because narrowing first would turn 256 into 0. A typed
    // 255 and unusable text give the same result, so callers cannot tell them apart.
    if (!item || !parse_wstring_uint(get_window_wstring(item), &value) || value > 255) return 255;
    return static_cast<uint8_t>(value);
}

void show_window_arc_power(QWidget* window, const uint8_t& level)
{
    if (!window) return;
    set_window_text_if_changed(window, QString::fromStdWString(DALI::arc_power_percent_string(level, false)));
}

void show_dlg_item_arc_power(QWidget* dialog, const unsigned& control_id, const uint8_t& level)
{
    show_window_arc_power(find_dlg_item(dialog, static_cast<int>(control_id)), level);
}

}  // namespace dali_utilities
