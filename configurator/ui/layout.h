#pragma once
// Layout helpers of the pages: dialog units to pixels, placing a control
// against an anchor rectangle by a packed alignment word, resizing and moving
// controls (alone or as a block) and measuring texts in a control's font.
// Rectangles have exclusive right and bottom edges, as the page tables give
// them. A null widget makes a helper do nothing.

#include <QWidget>

#include <cstdint>
#include <vector>

struct layout_rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const layout_rect&, const layout_rect&) = default;
};

layout_rect to_layout_rect(const QRect& r);
QRect to_qrect(const layout_rect& r);

// Bit 31 marks a count of dialog units in bits 0..30; otherwise pixels.
using layout_value = std::int32_t;
inline constexpr layout_value dialog_units(int units) { return static_cast<layout_value>(0x80000000u | static_cast<std::uint32_t>(units)); }

// Dialog units of the widget's font: a quarter of the average character
// width across, an eighth of the character height down.
int dialog_units_to_pixels_x(const QWidget* dialog, int units);
int dialog_units_to_pixels_y(const QWidget* dialog, int units);
int resolve_dialog_units(const QWidget* window, layout_value value, bool horizontal);

// Where the alignment word puts a w x h window (current rectangle `current`)
// against the anchor: bits 0-3 horizontal mode, 4-7 vertical mode, 8 and 9
// take the anchor's width or height, 16-23 dx, 24-31 dy.
layout_rect aligned_rect(const layout_rect& current, const layout_rect& anchor, std::uint32_t word);
layout_rect place_window_at_rect(const layout_rect& anchor, QWidget* window, std::uint32_t word);
void place_dlg_item_in_corner(const layout_rect& area, QWidget* item, bool top, bool right);
void place_window_right_of(QWidget* window, const layout_rect& anchor, int gap);

layout_rect window_rect_in_parent(const QWidget* window);
QSize dlg_item_size(const QWidget* item);
QSize resize_window(QWidget* window, QSize size);
void move_window_to(QWidget* window, int x, int y);

inline constexpr int keep_position = -123456789;
// Moves the widgets as one block so that its smallest left and top edges go
// to (x, y) (keep_position keeps a direction); returns the block's new bottom.
int move_control_group(const std::vector<QWidget*>& items, int x, int y);

QSize measure_text_in_window_font(const QWidget* window, const QString& text);
void fit_dlg_item_width_to_text(QWidget* item, int extra);
layout_rect group_box_content_rect(const QWidget* group_box, bool full_caption);
// The height of a group box's title as the style draws it (its caption and,
// for a checkable box, the check box beside it), from the box's top edge;
// at least the caption's text height. 0 for no box.
int group_box_title_height(const QWidget* group_box);
