/*
 * Shares a length of dialog area among controls by weight and moves them into place. Each layout
 * runs two passes: the first finds the controls and sums fixed sizes, gaps and weights, the second
 * walks on from the area's left or top edge with a running position. Rows and most columns are
 * calls into lay_out() that differ in axis and weight width; the four-button column and the
 * stacked rows have loops of their own. Nothing is kept between calls: a control of weight 0 keeps
 * the size its window has at that moment. The combo refill at the end stands apart from the
 * layouts.
 */
#include "configurator/pages/framework/layout_rows.h"

#include <QComboBox>
#include <QWidget>

#include <cmath>
#include <vector>

#include "configurator/pages/framework/page_texts.h"
#include "configurator/ui/control_helpers.h"

namespace {

// The weight field has 16 bits. The panels' row tables count only its low
// byte and take a total modulo 256 (their weights stay below 256), and so
// does the two-item column; the longer columns and the weighted row use all
// 16 bits, so a weight of 256 or more
// is shared in proportion rather than cut to its low byte.
enum class weight_width { table_byte, full };
// Flags of 0x00200101 give weight 1 as table_byte and 257 as full; the alignment byte and the
// stretch bit are masked off either way.
int weight_of(const layout_item& item, weight_width width = weight_width::table_byte)
{
    return static_cast<int>(item.flags & (width == weight_width::full ? 0xFFFFu : 0xFFu));
}
uint32_t alignment_of(const layout_item& item) { return (item.flags >> 16) & 0xFF; }
bool stretches(const layout_item& item) { return (item.flags & layout_stretch) != 0; }

// A rectangle without width or height yields the other one, so the empty start value of a running
// union does not pull it towards the origin.
layout_rect unite(const layout_rect& a, const layout_rect& b)
{
    if (a.width() <= 0 || a.height() <= 0) return b;
    if (b.width() <= 0 || b.height() <= 0) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// One axis of the layout: along the row (horizontal) or the column.
layout_rect lay_out(QWidget* dialog, std::span<const layout_item> items, const layout_rect& area, bool horizontal,
                   weight_width width = weight_width::table_byte)
{
    const auto weight = [width](const layout_item& item) { return weight_of(item, width); };
    if (!dialog) return {};
    const auto along = [horizontal](const layout_rect& r) { return horizontal ? r.width() : r.height(); };
    const int avail = horizontal ? area.width() : area.height();
    std::vector<QWidget*> controls;
    std::vector<layout_rect> before;
    int fixed = 0, gaps = 0, total = 0;
    for (const layout_item& item : items) {
        // Only an id above 0 is looked up. A control that is not found still adds its gap and
        // weight to the sums, but the second pass skips it without moving on, so the items after
        // it close up and the others do not grow.
        QWidget* w = item.id > 0 ? find_dlg_item(dialog, item.id) : nullptr;
        const layout_rect r = w ? window_rect_in_parent(w) : layout_rect{};
        controls.push_back(w);
        before.push_back(r);
        if (weight(item) == 0) fixed += along(r);
        gaps += resolve_dialog_units(dialog, item.gap, horizontal);
        total += weight(item);
    }
    // Weights of 128 and 128 add up to 0 here: the controls then keep their sizes and spacers
    // shrink to their gaps, which the tests for a total of 0 below also need to avoid a division
    // by zero.
    if (width == weight_width::table_byte) total %= 256;
    const double free = static_cast<double>(avail - gaps - fixed);
    int pos = horizontal ? area.left : area.top;
    layout_rect result;
    for (size_t i = 0; i < items.size(); ++i) {
        const layout_item& item = items[i];
        const int gap = resolve_dialog_units(dialog, item.gap, horizontal);
        if (item.id == layout_spacer) {
            // In the row tables a spacer's share is the rounded share of one
            // weight times its weight, unlike a control's rounded weighted
            // share: the panels' rows are laid out with these two roundings.
            // With 16-bit weights one weight's share may round to nothing, so
            // the longer columns and the weighted row share spacers as they
            // share controls.
            if (total == 0) {
                pos += gap;
            } else if (width == weight_width::table_byte) {
                // With 100 pixels free and a total of 3, a spacer of weight 2 takes 33 * 2 = 66
                // pixels, where a control of weight 2 gets 67.
                pos += static_cast<int>(std::round(free / total)) * weight(item) + gap;
            } else {
                // With 100 pixels free, a total of 300 and a weight of 150 this gives 50; rounding
                // one weight's share first would give 0.
                pos += static_cast<int>(std::round(weight(item) * free / total)) + gap;
            }
            continue;
        }
        QWidget* w = controls[i];
        if (!w) continue;
        const layout_rect& r = before[i];
        int size = along(r);
        if (total != 0 && weight(item) != 0) {
            // Each share is rounded by itself, so the shares may miss the free length by a pixel
            // or so: three weights of 1 in 100 pixels take 33 each and leave one over.
            size = static_cast<int>(std::round(weight(item) * free / total));
            resize_window(w, horizontal ? QSize(size, r.height()) : QSize(r.width(), size));
        }
        pos += gap;
        const int end = pos + size;
        const layout_rect slot = horizontal ? layout_rect{pos, area.top, end, area.bottom}
                                            : layout_rect{area.left, pos, area.right, end};
        layout_rect placed;
        // The stretch bit wins over the alignment byte, which is not looked at in this case.
        if (stretches(item)) {
            resize_window(w, horizontal ? QSize(size, area.height()) : QSize(area.width(), size));
            placed = place_window_at_rect(slot, w, 0x11);
        } else if (alignment_of(item) == 0) {
            const int x = horizontal ? pos : area.left;
            const int y = horizontal ? area.top : pos;
            const int width = horizontal ? size : r.width();
            const int height = horizontal ? r.height() : size;
            move_window_to(w, x, y);
            resize_window(w, QSize(width, height));
            placed = {x, y, x + width, y + height};
        } else {
            // Along the axis the slot is as long as the control, so that nibble is fixed at 1 and
            // only the nibble across the axis comes from the item: alignment 0x22 becomes 0x21 in
            // a row and 0x12 in a column.
            const uint32_t mode = horizontal ? ((alignment_of(item) & 0xF0) | 0x01) : ((alignment_of(item) & 0x0F) | 0x10);
            placed = place_window_at_rect(slot, w, mode);
        }
        // Only placed controls enter the union; a spacer at either end of the items does not widen
        // it.
        result = unite(result, placed);
        pos = end;
    }
    return result;
}

}  // namespace

layout_rect layout_items_in_row(QWidget* dialog, std::span<const layout_item> items, const layout_rect& area)
{
    return lay_out(dialog, items, area, true);
}

layout_rect layout_row_weighted(QWidget* dialog, const std::array<weighted_entry, 3>& entries, const layout_rect& area)
{
    // Vertical mode 2 (centred) in the alignment byte's high nibble.
    std::array<layout_item, 3> items;
    // The mask keeps a weight beyond 16 bits, or a negative one, out of the alignment and stretch
    // bits. A weight of 3 becomes 0x00200003.
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = {static_cast<uint32_t>(entries[i].weight & 0xFFFF) | 0x20u << 16, entries[i].gap, entries[i].id};
    return lay_out(dialog, items, area, true, weight_width::full);
}

// Weights of 300 and 100 share 200 free pixels as 150 and 50; by their low bytes, 44 and 100, it
// would be 61 and 139.
layout_rect layout_items_in_column(QWidget* dialog, std::span<const layout_item> items, const layout_rect& area)
{
    return lay_out(dialog, items, area, false, weight_width::full);
}

layout_rect layout_column_of_2(QWidget* dialog, const std::array<layout_item, 2>& items, const layout_rect& area)
{
    return lay_out(dialog, items, area, false, weight_width::table_byte);
}

layout_rect layout_column_weighted(QWidget* dialog, const std::array<layout_item, 3>& items, const layout_rect& area)
{
    return layout_items_in_column(dialog, items, area);
}

// Four buttons of weight 1 with gaps of 10 in a height of 200 leave 160 to share, so each is 40
// high and they start 10, 60, 110 and 160 below the area's top. Spacers and controls use the same
// rounding here.
void layout_button_column_of_4(QWidget* dialog, const std::array<layout_item, 4>& items, const layout_rect& area)
{
    if (!dialog) return;
    std::array<QWidget*, 4> controls{};
    int fixed = 0, gaps = 0, total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const layout_item& item = items[i];
        controls[i] = item.id > 0 ? find_dlg_item(dialog, item.id) : nullptr;
        if (weight_of(item) == 0 && controls[i]) fixed += window_rect_in_parent(controls[i]).height();
        gaps += item.gap;
        total += weight_of(item);
    }
    // Four weights of 64 wrap to 0: share() then returns 0 and the buttons keep their heights.
    total &= 0xFF;
    const int free = area.height() - gaps - fixed;
    const auto share = [&](const layout_item& item) {
        return total != 0 ? static_cast<int>(std::lround(static_cast<double>(weight_of(item)) * free / total)) : 0;
    };
    int y = area.top;
    for (size_t i = 0; i < items.size(); ++i) {
        const layout_item& item = items[i];
        if (item.id == layout_spacer) {
            y += item.gap + share(item);
            continue;
        }
        QWidget* w = controls[i];
        if (!w) continue;
        const layout_rect before = window_rect_in_parent(w);
        const int h = total != 0 && weight_of(item) != 0 ? share(item) : before.height();
        const int top = y + item.gap;
        const uint32_t code = alignment_of(item);
        if (code == 0) {
            move_window_to(w, area.left, top);
            resize_window(w, QSize(before.width(), h));
        } else {
            // The height is set first, so that the control already fills its band from top to
            // bottom when the horizontal mode places it.
            resize_window(w, QSize(before.width(), h));
            place_window_at_rect({area.left, top, area.right, top + h}, w, (code & 0x0F) | 0x10);
        }
        y = top + h;
    }
}

layout_rect layout_rows_in_rect(QWidget* dialog, std::span<const layout_row> rows, const layout_rect& area)
{
    if (!dialog) return {};
    const auto weight = [](const layout_row& r) { return static_cast<int>(r.flags & 0xFFFF); };
    const auto control_of = [&](const layout_row& r) { return r.control_id > 0 ? find_dlg_item(dialog, r.control_id) : nullptr; };
    int fixed = 0, margins = 0, total = 0;
    for (const layout_row& r : rows) {
        if (weight(r) == 0)
            if (QWidget* w = control_of(r)) fixed += window_rect_in_parent(w).height();
        // Margins and weights of spacers and of controls not found are counted as well, although a
        // missing control's row takes up no height below.
        margins += resolve_dialog_units(dialog, r.margin, false);
        total += weight(r);
    }
    total &= 0xFF;
    const int free = area.height() - margins - fixed;
    const auto nearest = [](double v) { return static_cast<int>(std::round(v)); };
    int y = area.top;
    layout_rect result;
    for (const layout_row& r : rows) {
        const int margin = resolve_dialog_units(dialog, r.margin, false);
        if (r.control_id == layout_spacer) {
            // A spacer holds its share of the free height as a row of its
            // own: the result reaches down to its end, and the rows after it
            // start below it, as they start below a control (the running top
            // moves past every row, or the rows would not run top to bottom).
            y += margin + (total != 0 ? weight(r) * nearest(static_cast<double>(free) / total) : 0);
            // A spacer after a control extends the result. One ahead of the first control leaves
            // it without width, so unite() drops it and the union starts at that control.
            result.bottom = y;
            continue;
        }
        QWidget* w = control_of(r);
        if (!w) continue;
        y += margin;
        const layout_rect before = window_rect_in_parent(w);
        int h = before.height();
        if (total != 0 && weight(r) != 0) {
            h = nearest(static_cast<double>(weight(r)) * free / total);
            resize_window(w, QSize(before.width(), h));
        }
        uint32_t code = (r.flags >> 16) & 0xFF;
        // Full width replaces the row's own alignment code; code 1 also keeps the control out of
        // the branch for code 0, and it ends up placed with mode 0x11.
        if (r.flags & layout_row_full_width) {
            resize_window(w, QSize(area.width(), h));
            code = 1;
        }
        layout_rect placed;
        if (code == 0) {
            const int width = window_rect_in_parent(w).width();
            move_window_to(w, area.left, y);
            resize_window(w, QSize(width, h));
            placed = {area.left, y, area.left + width, y + h};
        } else {
            placed = place_window_at_rect({area.left, y, area.right, y + h}, w, (code & 0x0F) | 0x10);
        }
        result = unite(result, placed);
        // The running top moves on by the computed height, not by the rectangle that placing
        // returned.
        y += h;
    }
    return result;
}

void fill_combo_from_text_ids(QComboBox& combo, const std::array<text_id_item, 2>& items)
{
    // The selection has to be read before clear() discards it. As -1 stands for no selection, an
    // item whose data is -1 is not selected again.
    const QVariant selected = combo.currentData();
    const int kept = selected.isValid() ? selected.toInt() : -1;
    // This holds back painting only: the combo's signals are not blocked, so slots connected to
    // its index run while it is cleared and filled.
    combo.setUpdatesEnabled(false);
    combo.clear();
    for (const text_id_item& item : items)
        combo.addItem(QString::fromStdWString(running_language_text(static_cast<uint16_t>(item.text_id))), item.data);
    if (kept != -1) {
        // When neither new item carries the old data, the selection stays as adding the items left
        // it.
        const int index = combo.findData(kept);
        if (index >= 0) combo.setCurrentIndex(index);
    }
    combo.setUpdatesEnabled(true);
}
