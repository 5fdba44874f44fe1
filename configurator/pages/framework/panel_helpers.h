#pragma once
// Small helpers the control-device panels share: notices posted to the main
// page that holds a panel, radio pairs and rows of radios addressed by their
// dialog item ids, and the stacking of check boxes and radio buttons.

#include <cstdint>
#include <optional>
#include <vector>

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

// Moves the listed controls vertically, keeping their distances, so that the
// topmost top edge lies at y (at most max_count of them; -1 all). y becomes,
// and the result is, the new bottom edge of the lowest one; a missing
// control moves nothing and gives -1.
int move_dlg_items_to(QWidget* dialog, const std::vector<int>& ids, int& y, int max_count = -1);
