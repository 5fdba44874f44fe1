#pragma once
// Column widths of list views as parts of the list's client width.

#include <functional>
#include <vector>

class QAbstractItemView;

// Each width times its fraction, to the nearest pixel (halves away from zero).
std::vector<int> column_widths_from_fractions(int client_width, const std::vector<double>& fractions);
// Sizes the columns of a table or tree view from its client width now and
// again whenever the list is resized; `widths` turns the client width into
// the columns' widths, from column 0 on.
void keep_columns_fitted(QAbstractItemView* list, std::function<std::vector<int>(int client_width)> widths);
void keep_columns_at_fractions(QAbstractItemView* list, std::vector<double> fractions);
