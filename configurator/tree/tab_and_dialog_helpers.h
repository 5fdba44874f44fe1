#pragma once
// Helpers the pages and tools share for their dialogs: text measuring, the
// semibold label, radio groups and tab bars, on the dialog item ids of
// configurator/ui's control helpers. Check boxes are there already
// (set_dlg_button_state, set_dlg_button_checked, get_dlg_button_state,
// is_dlg_button_checked). Placing controls by hand is left to Qt's layouts.

#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QFont;
class QTabBar;
class QWidget;

namespace tree_util {

// The size of the text drawn in the window with the font (the window's own
// when none); 0 x 0 without a window.
QSize get_text_extent(const std::wstring& text, const QWidget* window, const QFont* font = nullptr);

// The control gets a copy of its font with weight 600.
void set_dialog_item_semibold(QWidget* dialog, int id);

// Checks the button at the position in the id list and clears the others;
// -1 clears all. count -1: the list ends at a 0 id.
void set_radio_group_check(QWidget* dialog, int index, const int* ids, int count = -1);
// The position of the first checked button of the list and its id; -1 and
// id -1 when none is checked.
int get_radio_group_check(const QWidget* dialog, int* id, const int* ids, int count = -1);

// Placing controls of a dialog that is not laid out by a Qt layout (lists
// end at a 0 id, or after count entries). Moves the group so that its
// bounding top-left corner lands on the point; -1, nothing moved, when a
// control is missing.
int move_control_group(QWidget* dialog, const int* ids, QPoint target, int count = -1);
// Each control at its own x and the running y, y advanced by its height
// and the spacing; the y below the last one, -1 when a control is missing.
int stack_controls_vertically(QWidget* dialog, const int* ids, int& y, int spacing);
// Each control right of the labels (their largest right edge plus the
// spacing), centred on its label; the smallest label height (at most 64)
// plus 4.
int align_controls_after_labels(QWidget* dialog, const int* label_ids, const int* control_ids, int spacing,
                                int count = -1);
// Check boxes and radio buttons take the size their text needs.
void fit_check_buttons_to_text(QWidget* dialog, const int* ids, int count = -1);

// One tab: its item data is (high << 16) | low; image -1 none.
struct tab_item {
    int32_t high = -1;
    std::wstring text;
    uint16_t low = 0xFFFF;
    int32_t image = -1;
    int32_t data() const { return static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | low); }
    bool operator==(const tab_item&) const = default;
};

int insert_tab_item(QTabBar* tabs, int index, const tab_item& item);
bool get_tab_item(const QTabBar* tabs, int index, tab_item& out);
// The selected tab's index and record; -1 (record untouched) without one.
int get_selected_tab_item(const QTabBar* tabs, tab_item& out);
// Selects the first tab whose item data equals the record's, else the
// fallback index; the selected index.
int select_tab_by_data(QTabBar* tabs, const tab_item& key, int fallback);
// A leading "*" marks a tab whose page holds changes.
bool mark_tab_modified(QTabBar* tabs, int index, bool modified);
void mark_selected_tab_modified(QTabBar* tabs, bool modified);
// The tabs become the records, the modified marks and the selected tab
// (by item data, else the first) kept.
void update_tab_items(QTabBar* tabs, const std::vector<tab_item>& items);

}  // namespace tree_util
