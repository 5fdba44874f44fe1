#pragma once
// The weighted row and column layout of dialog controls that the panels'
// static tables describe, and the combo filled from two built-in texts.
//
// A row shares the area's width among its controls: a control of weight 0
// keeps its size; the width left after the fixed controls and the gaps is
// shared by weight (rounded half away from zero); a spacer (id -1) takes
// only its weighted share and its gap. A row counts the weights' low byte
// (the total modulo 256) and gives a spacer its weight times the rounded
// share of one weight. The two-item column does the same downwards; the
// longer columns take the weights in all 16 bits, a spacer's share rounded
// as a control's.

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
layout_rect layout_items_in_row(QWidget* dialog, std::span<const layout_item> items, const layout_rect& area);
layout_rect layout_items_in_column(QWidget* dialog, std::span<const layout_item> items, const layout_rect& area);

inline layout_rect layout_row_of_3(QWidget* d, const std::array<layout_item, 3>& i, const layout_rect& a) { return layout_items_in_row(d, i, a); }
inline layout_rect layout_row_of_4(QWidget* d, const std::array<layout_item, 4>& i, const layout_rect& a) { return layout_items_in_row(d, i, a); }
inline layout_rect layout_row_of_5(QWidget* d, const std::array<layout_item, 5>& i, const layout_rect& a) { return layout_items_in_row(d, i, a); }
inline layout_rect layout_row_of_6(QWidget* d, const std::array<layout_item, 6>& i, const layout_rect& a) { return layout_items_in_row(d, i, a); }
inline layout_rect layout_row_of_12(QWidget* d, const layout_rect& a, const std::array<layout_item, 12>& i) { return layout_items_in_row(d, i, a); }
// Three controls side by side after their gaps (pixels), each centred
// vertically in the rectangle; id -1 a spacer; weight 0 keeps the width.
// Unlike the tables' rows, the weights count in all 16 bits.
struct weighted_entry {
    int weight = 0;
    int gap = 0;
    int id = -1;
};
layout_rect layout_row_weighted(QWidget* dialog, const std::array<weighted_entry, 3>& entries, const layout_rect& area);
// Three controls stacked top down (gaps in dialog units in the items), laid
// out as every column.
layout_rect layout_column_weighted(QWidget* dialog, const std::array<layout_item, 3>& items, const layout_rect& area);
// A column of four buttons, simpler than the column above: every gap is
// pixels and the stretch bit is ignored. The height left after the gaps and
// the controls of weight 0 (a missing control counts 0) is shared by weight
// (the weights summed in 8 bits, each share to the nearest pixel, halves
// away from zero). From the area's top down, a spacer moves on by its gap
// and its share; a control goes gap pixels lower, keeps its height or takes
// its share, and with alignment code 0 goes to the area's left edge keeping
// its width; with another code it is placed by the code's horizontal mode in
// its band across the area. A missing control is skipped.
void layout_button_column_of_4(QWidget* dialog, const std::array<layout_item, 4>& items, const layout_rect& area);

// Two controls stacked as a row of the tables lays its controls out side by
// side: the weights' low byte, the total modulo 256, a spacer's share its
// weight times the rounded share of one weight.
layout_rect layout_column_of_2(QWidget* dialog, const std::array<layout_item, 2>& items, const layout_rect& area);
// The longer columns count their weights in all 16 bits.
inline layout_rect layout_column_of_3(QWidget* d, const std::array<layout_item, 3>& i, const layout_rect& a) { return layout_items_in_column(d, i, a); }
inline layout_rect layout_column_of_4(QWidget* d, const std::array<layout_item, 4>& i, const layout_rect& a) { return layout_items_in_column(d, i, a); }
inline layout_rect layout_column_of_5(QWidget* d, const std::array<layout_item, 5>& i, const layout_rect& a) { return layout_items_in_column(d, i, a); }
inline layout_rect layout_column_of_6(QWidget* d, const std::array<layout_item, 6>& i, const layout_rect& a) { return layout_items_in_column(d, i, a); }
inline layout_rect layout_column_of_7(QWidget* d, const std::array<layout_item, 7>& i, const layout_rect& a) { return layout_items_in_column(d, i, a); }

// One row of layout_rows_in_rect (12 bytes): the layout word (bits 0-15 the
// weight, bits 16-23 the alignment code, bit 31 the full width), the top
// margin (pixels, or dialog units, taken vertically) and the control's id
// (-1 a spacer, 0 or below no control).
struct layout_row {
    uint32_t flags = 0;
    layout_value margin = 0;
    int32_t control_id = 0;
};
static_assert(sizeof(layout_row) == 12);
inline constexpr uint32_t layout_row_full_width = 0x80000000u;
inline constexpr uint32_t layout_row_word(uint16_t weight, uint8_t alignment, bool full_width = false)
{
    return weight | static_cast<uint32_t>(alignment) << 16 | (full_width ? layout_row_full_width : 0u);
}

// Stacks the rows' controls from the area's top down. The height left after
// the margins and the controls of weight 0 is shared by weight (the sum
// taken in 8 bits, each share to the nearest pixel, halves away from zero);
// a spacer takes its share and ends the result there. A full-width control
// gets the area's width; a control of alignment code 0 goes to the area's
// left edge, any other is placed in its row by the code's horizontal mode,
// top edges aligned. The union of the placed rectangles; empty without a
// dialog.
layout_rect layout_rows_in_rect(QWidget* dialog, std::span<const layout_row> rows, const layout_rect& area);

// A built-in two-language text and the item data it carries in a combo.
struct text_id_item {
    uint32_t text_id = 0;
    int32_t data = 0;
};
// The two texts in the running language; the item selected before (by its
// data) stays selected.
void fill_combo_from_text_ids(QComboBox& combo, const std::array<text_id_item, 2>& items);
