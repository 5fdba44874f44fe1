#pragma once
// Small helpers the panels share: notices posted to the main page that
// holds a panel, radio pairs and rows of radios addressed by their dialog
// item ids, the stacking, moving and column layout of controls, combos
// filled from string-table pairs, and whole numbers read from edits.

#include <QDateTime>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;
class QComboBox;
class QString;
class QWidget;

// Posts the page notice (message, wparam, lparam) to the main device page
// that holds the window (the multi-device page of the control devices),
// walking up the parents; false, and nothing posted, when there is none.
// A notice still queued when the page goes away is dropped with it.
bool post_to_multi_device_main_page(QWidget* window, int message, intptr_t wparam = 0, intptr_t lparam = 0);

// Checks the button of the index (0 or 1) and clears the other; an index
// above 1 changes nothing.
void check_radio_of_pair(QWidget* dialog, int index, int first_id, int second_id);
// 0 or 1 for the checked button of the pair, none when neither is checked.
std::optional<int> get_checked_radio_of_pair(const QWidget* dialog, int first_id, int second_id);
// The same over four buttons: the index 0..3 checked, the other three cleared.
void check_radio_by_index(QWidget* dialog, int index, const int (&ids)[4]);
std::optional<int> find_checked_radio(const QWidget* dialog, const int (&ids)[4]);

// Stacks check boxes and radio buttons from the topmost one's position
// downwards, gap pixels apart, all as wide as the widest needs. A listed
// control that is missing or no such button: ok false and nothing moves.
struct stack_result {
    int width = 0;
    bool ok = false;
};
stack_result stack_buttons(QWidget* dialog, const std::vector<int>& ids, int gap);

// The current local date and time; out is invalid when the clock cannot be read.
void local_now(QDateTime& out);

// Moves the listed controls vertically, keeping their distances, so that the
// topmost top edge lies at y (at most max_count of them; -1 all). y becomes,
// and the result is, the new bottom edge of the lowest one; a missing
// control moves nothing and gives -1.
int move_dlg_items_to(QWidget* dialog, const std::vector<int>& ids, int& y, int max_count = -1);
// The same over a list that ends at the first id 0; *top becomes the new
// bottom.
int move_control_group_to(QWidget* parent, const int* ids, int* top, int count = -1);

// Moves the six controls together so that the top left corner of their
// bounding box lies at (x, y); keep_coordinate for x or y keeps that
// coordinate. A listed control that is missing (id 0 for none) is skipped.
// The new bottom edge; -1, and nothing moved, when none of them is there.
inline constexpr int keep_coordinate = -123456789;
int move_dlg_item_group(QWidget* dialog, const int (&ids)[6], int x, int y);

// Moves the count listed controls as one block so that the block's left edge
// comes to x and its top to y (keep_coordinate keeps either), keeping their
// places to each other; the block's new bottom edge, -1 and nothing moved
// when a listed control is missing or the list is empty.
int move_dlg_items_to(QWidget* dialog, const int* ids, int count, int x, int y);

// One entry of a column laid out by layout_control_column: flags bits 0..15
// the height weight, bits 16..23 the horizontal placement mode (0: at the
// area's left edge), bit 31 as wide as the area; the gap before it (pixels,
// or dialog units with bit 31); the control's item id (-1 an empty stretch).
struct column_entry {
    uint32_t flags = 0;
    int32_t gap = 0;
    int32_t control_id = 0;
};
// Stacks the controls from the area's top, sharing the height the fixed
// controls and gaps leave by the weights; the result is the rectangle the
// placed controls cover (empty without a dialog). Hosts drop the entries of
// the controls they hide. (Rows side by side: layout_control_rows, panels.h.)
QRect layout_control_column(QWidget* dialog, const std::vector<column_entry>& entries, const QRect& area);

// Refills the combo with the string-table texts of the {string id, item
// data} pairs without redrawing in between; the item of the data selected
// before is selected again.
void fill_combo_from_pairs(QComboBox* combo, const std::vector<std::pair<int, int>>& pairs);

// The whole text as a signed decimal number (an optional minus sign and
// ASCII digits, nothing else); none otherwise.
std::optional<int> parse_whole_number(const QString& text);
// The same of an edit's text; on failure the error text (when given) in
// the program's message box with the error icon.
bool read_window_int_or_warn(const QWidget* window, int* result, const wchar_t* error_text);
inline bool read_window_int(const QWidget* window, int* result, const wchar_t* error_text)
{
    return read_window_int_or_warn(window, result, error_text);
}

// Moves what layout holds (widgets, nested layouts, spacers) into target, in
// order; layout is left empty.
void move_layout_items(QVBoxLayout* layout, QVBoxLayout* target);

class QFont;
class QTabWidget;

// The offset "left pixels in, heights times the height of |Qjf| in the font
// (cut to whole pixels) plus extra down" that the pages with a tab control of
// their own give their tab pages.
QPoint text_height_place(const QFont& font, int left, double heights, int extra = 0);
// The user-interface font the picture library keeps; the window's own font
// while there is no library.
const QFont& picture_library_font_or(const QWidget& window);

// Keeps every page of the tab control at the offset from the control's top
// left corner (the headers' corner), and never above the page area under the
// headers: again whenever the control's headers or size change. The offset
// is asked each time, so that it follows the fonts.
void keep_tab_pages_at(QTabWidget* tabs, std::function<QPoint()> offset);

// The percent a panel shows for an arc power level on the dimming curve;
// MASK (255) names no level and reads as 0 %, as level 0 does.
double arc_power_to_percent(uint8_t level);
