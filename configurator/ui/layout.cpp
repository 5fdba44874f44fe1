/*
 * Calculates and applies widget positions and sizes for dialogs. Rectangles travel as layout_rect,
 * whose right and bottom edges lie one past the last pixel, and become QRect when a widget is set.
 * Anchored placement runs through place_window_at_rect into aligned_rect, a pure calculation
 * steered by one packed word, while the simpler helpers move or resize directly. A child's
 * geometry is relative to its parent, so anchor and widget must share the same parent coordinates.
 * No state is kept between calls.
 */
#include "configurator/ui/layout.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

// QRect::right() is the last pixel, so the edge is built from the width: QRect(10, 5, 100, 20)
// gives right 110 and bottom 25, where QRect itself reports 109 and 24.
layout_rect to_layout_rect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect to_qrect(const layout_rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

namespace {

// A null widget fails each cast and ends as an empty string; other widget kinds give their window
// title.
QString text_of(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return w ? w->windowTitle() : QString();
}

// Centring halves the edge sum and the size separately, which affects rounding: width 5 in 0 to 30
// starts at 15 - 2 = 13, while (30 - 5) / 2 would give 12.
int halve(int v) { return v / 2; }

}  // namespace

// A horizontal unit is a quarter of the font's average letter width, and the + 2 rounds to the
// nearest pixel: 50 units at average 7 give 352 / 4 = 88. Without a dialog the units come back
// unchanged.
int dialog_units_to_pixels_x(const QWidget* dialog, int units)
{
    if (!dialog) return units;
    const QFontMetrics m(dialog->font());
    const int average = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    return (units * average + 2) / 4;
}

// A vertical unit is an eighth of the font height, rounded by the + 4: 14 units at height 15 give
// 214 / 8 = 26.
int dialog_units_to_pixels_y(const QWidget* dialog, int units)
{
    if (!dialog) return units;
    return (units * QFontMetrics(dialog->font()).height() + 4) / 8;
}

int resolve_dialog_units(const QWidget* window, layout_value value, bool horizontal)
{
    // The sign bit marks dialog units and the other 31 bits hold their count, so 0x80000032 means
    // 50 units. A negative pixel value therefore cannot be passed.
    if (value >= 0) return value;
    const int units = static_cast<int>(static_cast<std::uint32_t>(value) & 0x7FFFFFFFu);
    return horizontal ? dialog_units_to_pixels_x(window, units) : dialog_units_to_pixels_y(window, units);
}

// The word packs the horizontal mode in bits 0-3, the vertical mode in bits 4-7, size copying in
// bits 8 and 9, and the unsigned offsets dx and dy (0 to 255) in the top two bytes. 0x00080016
// puts x at A.left + 8 and y at A.top. An unlisted mode keeps the current coordinate.
layout_rect aligned_rect(const layout_rect& current, const layout_rect& A, std::uint32_t word)
{
    layout_rect out = current;
    if (word & 0x100) out.right = out.left + A.width();
    if (word & 0x200) out.bottom = out.top + A.height();
    // Taken after the size bits are applied, since right-aligned, bottom-aligned and centred modes
    // depend on the final size.
    const int w = out.width(), h = out.height();
    const int dx = static_cast<int>((word >> 16) & 0xFF), dy = static_cast<int>((word >> 24) & 0xFF);
    int x = out.left, y = out.top;
    switch (word & 0x0F) {
    case 1: x = A.left; break;
    case 2: x = halve(A.left + A.right) - halve(w); break;
    case 3: x = A.right - w; break;
    // Modes 4 and 5 leave one free pixel beside the anchor. For an anchor from 100 to 200, mode 5
    // starts at 201 and leaves column 200 empty.
    case 4: x = A.left - w - 1; break;
    case 5: x = A.right + 1; break;
    case 6: x = A.left + dx; break;
    case 7: x = A.right - dx - w; break;
    case 8: x = A.left - dx - w; break;
    case 9: x = A.right + dx; break;
    // Mode 10 takes dx as the position itself, whatever the anchor. With A.right 200, dx 10 and
    // width 50, mode 7 ends inside at 190 and mode 11 outside at 210.
    case 10: x = dx; break;
    case 11: x = A.right + dx - w; break;
    default: break;
    }
    // The vertical modes repeat modes 1 to 11 on the other axis, with dy as offset.
    switch (word & 0xF0) {
    case 0x10: y = A.top; break;
    case 0x20: y = halve(A.top + A.bottom) - halve(h); break;
    case 0x30: y = A.bottom - h; break;
    case 0x40: y = A.top - h - 1; break;
    case 0x50: y = A.bottom + 1; break;
    case 0x60: y = A.top + dy; break;
    case 0x70: y = A.bottom - dy - h; break;
    case 0x80: y = A.top - dy - h; break;
    case 0x90: y = A.bottom + dy; break;
    case 0xA0: y = dy; break;
    case 0xB0: y = A.bottom + dy - h; break;
    default: break;
    }
    return {x, y, x + w, y + h};
}

layout_rect window_rect_in_parent(const QWidget* window)
{
    if (!window || !window->parentWidget()) return {};
    return to_layout_rect(window->geometry());
}

// The result is the requested rectangle; Qt may hold the widget itself to its minimum or maximum
// size. A null window still gets a result, calculated from an empty rectangle.
layout_rect place_window_at_rect(const layout_rect& anchor, QWidget* window, std::uint32_t word)
{
    const layout_rect current = window ? to_layout_rect(window->geometry()) : layout_rect{};
    const layout_rect out = aligned_rect(current, anchor, word);
    if (window) window->setGeometry(to_qrect(out));
    return out;
}

void place_dlg_item_in_corner(const layout_rect& area, QWidget* item, bool top, bool right)
{
    // The area shrinks by one pixel on each side, and the word has no size bits, so the item keeps
    // its size. A 20x10 item at the bottom right of 0,0 to 100,50 lands at 79,39.
    const layout_rect inner{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    place_window_at_rect(inner, item, (top ? 0x10u : 0x30u) | (right ? 3u : 1u));
}

void place_window_right_of(QWidget* window, const layout_rect& anchor, int gap)
{
    if (!window) return;
    // A window taller than the anchor gets a negative offset and sticks out evenly: height 30
    // beside an anchor from 40 to 60 starts at 35.
    window->move(anchor.right + gap, anchor.top + (anchor.height() - window->height()) / 2);
}

// The -1 pair for a null item means "keep the current size" when handed to resize_window.
QSize dlg_item_size(const QWidget* item) { return item ? item->size() : QSize(-1, -1); }

QSize resize_window(QWidget* window, QSize size)
{
    if (!window) return {0, 0};
    if (size.width() == -1) size.setWidth(window->width());
    if (size.height() == -1) size.setHeight(window->height());
    window->resize(size);
    return size;
}

void move_window_to(QWidget* window, int x, int y)
{
    if (window) window->move(x, y);
}

// Moves the group's bounding box to x, y by one common shift, so the items keep their arrangement.
// Returns the bottom edge after the move, ready for stacking the next group: tops 10 and 40 with
// bottoms 30 and 60, moved to y = 100, shift by 90 and return 150.
int move_control_group(const std::vector<QWidget*>& items, int x, int y)
{
    if (items.empty()) return 0;
    auto rect_of = [](QWidget* w) { return w ? to_layout_rect(w->geometry()) : layout_rect{}; };
    int left = rect_of(items[0]).left, top = rect_of(items[0]).top, bottom = rect_of(items[0]).bottom;
    for (QWidget* w : items) {
        const auto r = rect_of(w);
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        bottom = std::max(bottom, r.bottom);
    }
    const int sx = x == keep_position ? 0 : x - left;
    const int sy = y == keep_position ? 0 : y - top;
    for (QWidget* w : items)
        if (w) move_window_to(w, w->x() + sx, w->y() + sy);
    return bottom + sy;
}

QSize measure_text_in_window_font(const QWidget* window, const QString& text)
{
    if (!window) return {0, 0};
    // The empty rectangle sets no width limit, and without a wrapping flag lines break only where
    // the text itself does.
    const QRect r = QFontMetrics(window->font()).boundingRect(QRect(), Qt::TextExpandTabs, text);
    return r.size();
}

// The height changes as well, to that of the text; an empty text leaves the item extra wide and 0
// high.
void fit_dlg_item_width_to_text(QWidget* item, int extra)
{
    if (!item) return;
    const QString text = text_of(item);
    const QSize s = text.isEmpty() ? QSize(0, 0) : measure_text_in_window_font(item, text);
    item->resize(s.width() + extra, s.height());
}

int group_box_title_height(const QWidget* box)
{
    if (!box) return 0;
    QString text = text_of(box);
    // Sample letters with a descender give an empty title the height of a normal line.
    if (text.isEmpty()) text = QStringLiteral("Qy");
    int height = measure_text_in_window_font(box, text).height();
    // The style may place the label or check box lower than the bare text reaches, so the larger
    // value wins. bottom() is the last row, hence the + 1: a check box ending at row 18 needs 19.
    if (const auto* group = qobject_cast<const QGroupBox*>(box)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.lineWidth = 1;
        option.midLineWidth = 0;
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (group->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (group->isFlat()) option.features |= QStyleOptionFrame::Flat;
        for (const QStyle::SubControl part : {QStyle::SC_GroupBoxLabel, QStyle::SC_GroupBoxCheckBox}) {
            if (!(option.subControls & part)) continue;
            const QRect r = group->style()->subControlRect(QStyle::CC_GroupBox, &option, part, group);
            if (r.isValid()) height = std::max(height, r.bottom() + 1);
        }
    }
    return height;
}

// The result is in the parent's coordinates, like the box's geometry. Half the caption height is
// taken off for content that may start beside the title, the whole for content below it: a 200x100
// box at 10,10 with a 16 pixel caption gives top 18 or 26, right 208 and bottom 108.
layout_rect group_box_content_rect(const QWidget* box, bool full_caption)
{
    if (!box) return {};
    layout_rect r = to_layout_rect(box->geometry());
    QString text = text_of(box);
    if (text.isEmpty()) text = QStringLiteral("Qy");
    const int caption = measure_text_in_window_font(box, text).height();
    r.top += full_caption ? caption : caption / 2;
    r.right -= 2;
    r.bottom -= 2;
    return r;
}
