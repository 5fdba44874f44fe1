#pragma once
// Reading a number from a dialog item and handling lists of dialog items
// (by their "dlg_item_id", see control_helpers.h).

#include <QWidget>

#include <utility>
#include <vector>

// The item's whole text as a floating-point number: an optional minus sign,
// digits with '.' as the decimal point, an optional exponent, or inf / nan;
// no blanks, no plus sign, no comma, nothing beyond ASCII, at most 99
// characters. False (out untouched) for anything else or an empty text.
bool read_dlg_item_double(const QWidget* dialog, int id, double& out);
// {index in ids of the first checked button, found}.
std::pair<int, bool> find_checked_button(const QWidget* dialog, const std::vector<int>& ids);
// Enables or disables each listed item that exists.
void enable_dlg_items(QWidget* dialog, const std::vector<int>& ids, bool enable);
