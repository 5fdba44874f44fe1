#pragma once
// The weighted row and column layout of dialog controls that the panels'
// static tables describe, and the combo filled from two built-in texts.
//
// A row shares the area's width among its controls: a control of weight 0
// keeps its size; the width left after the fixed controls and the gaps is
// shared by weight (rounded half away from zero); a spacer (id -1) takes
// only its weighted share and its gap. A column does the same downwards.

#include <array>
#include <cstdint>
#include <span>

#include "configurator/ui/layout.h"

class QComboBox;
class QWidget;

struct layout_item {
    // Bits 0-15 the weight, 16-23 the alignment (high nibble the vertical
    // mode in rows, low nibble the horizontal mode in columns), bit 31
    // stretch across the area.
    uint32_t flags = 0;
    // The gap before the item: pixels, or dialog units (layout.h).
    layout_value gap = 0;
    // The control's dialog item id; -1 a spacer.
    int32_t id = -1;
};
inline constexpr int32_t layout_spacer = -1;
inline constexpr uint32_t layout_stretch = 0x80000000u;

// The union of the rectangles placed; empty without a dialog.
layout_rect layout_row(QWidget* dialog, std::span<const layout_item> items, const layout_rect& area);
layout_rect layout_column(QWidget* dialog, std::span<const layout_item> items, const layout_rect& area);

inline layout_rect layout_row_of_3(QWidget* d, const std::array<layout_item, 3>& i, const layout_rect& a) { return layout_row(d, i, a); }
inline layout_rect layout_row_of_4(QWidget* d, const std::array<layout_item, 4>& i, const layout_rect& a) { return layout_row(d, i, a); }
inline layout_rect layout_row_of_5(QWidget* d, const std::array<layout_item, 5>& i, const layout_rect& a) { return layout_row(d, i, a); }
inline layout_rect layout_row_of_6(QWidget* d, const std::array<layout_item, 6>& i, const layout_rect& a) { return layout_row(d, i, a); }
inline layout_rect layout_column_of_2(QWidget* d, const std::array<layout_item, 2>& i, const layout_rect& a) { return layout_column(d, i, a); }

// A built-in two-language text and the item data it carries in a combo.
struct text_id_item {
    uint32_t text_id = 0;
    int32_t data = 0;
};
// The two texts in the running language; the item selected before (by its
// data) stays selected.
void fill_combo_from_text_ids(QComboBox& combo, const std::array<text_id_item, 2>& items);
