/*
 * Draws pictures held as constant lists of records, turning GDI+ style angles, paths and colours
 * into QPainter calls. draw_element_lists runs the placement lists first, then shapes, then texts,
 * so later kinds paint over earlier ones. Lists are walked up to an end mark, though a text list
 * may also stop at a count. The clip set by a placement, and the pen and path set by a shape, stay
 * in force for later records, which makes record order part of the picture. The caller sets the
 * painter's quality beforehand with prepare_element_painter.
 */
#include "configurator/ui/element_lists.h"

#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/text_writers.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

// GDI+ angles run clockwise on the screen, Qt's counter-clockwise.
void arc_to(QPainterPath& path, QRectF box, float start, float sweep)
{
    path.arcTo(box, -start, -sweep);
}

// Straight runs may stop short of a corner because arcTo first draws a line to where the arc
// begins. With X = 0, W = 100 and r = 10 the top edge stops at 80, the arc starts at 90, and arcTo
// bridges the gap.
void add_rounded_rect(QPainterPath& path, float X, float Y, float W, float H, float r)
{
    const float D = 2 * r;
    path.moveTo(X + r, Y);
    path.lineTo(X + W - D, Y);
    arc_to(path, QRectF(X + W - D, Y, D, D), 270, 90);
    path.lineTo(X + W, Y + H - D);
    arc_to(path, QRectF(X + W - D, Y + H - D, D, D), 0, 90);
    path.lineTo(X + r, Y + H);
    arc_to(path, QRectF(X, Y + H - D, D, D), 90, 90);
    path.lineTo(X, Y + r);
    arc_to(path, QRectF(X, Y, D, D), 180, 90);
    path.closeSubpath();
}

// Like a GDI+ path, an open figure joins a new line to its last point.
// (The fill rule is set when the path is filled: setting it on an empty
// path would plant a first point at the origin.)
void add_line(QPainterPath& path, QPointF a, QPointF b)
{
    if (path.isEmpty()) path.moveTo(a);
    else if (path.currentPosition() != a) path.lineTo(a);
    path.lineTo(b);
}

QPainterPath odd_even(QPainterPath path)
{
    // The path came in by value, so the caller's own path keeps its fill rule.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

// A filled arrow head whose tip is the end point; the shaft stops at its base.
QPointF arrow_head(QPainter& g, QPointF from, QPointF tip, const QPen& pen)
{
    const double w = std::max(1.0, pen.widthF());
    const double dx = tip.x() - from.x(), dy = tip.y() - from.y(), len = std::hypot(dx, dy);
    // A zero-length line has no direction, and the divisions by len below need a non-zero value.
    if (len <= 0) return tip;
    // With a pen 2 wide and a line from (0, 0) to (20, 0), the head is 8 long and 4.8 to each
    // side: its base is (12, 0) and its corners are (12, -4.8) and (12, 4.8). On a shorter line
    // the head shrinks in length but not in width.
    const double length = std::min(len, 4 * w), half = 2.4 * w;
    const double ux = dx / len, uy = dy / len;
    const QPointF base(tip.x() - ux * length, tip.y() - uy * length);
    QPolygonF head;
    head << tip << QPointF(base.x() + uy * half, base.y() - ux * half) << QPointF(base.x() - uy * half, base.y() + ux * half);
    g.save();
    g.setPen(Qt::NoPen);
    g.setBrush(pen.color());
    g.drawPolygon(head);
    g.restore();
    return base;
}

QImage placement_image(const QImage& image, std::uint32_t effect)
{
    if (effect == 0) return image;
    if (effect == 0xFFFFFFFFu) return apply_picture_effect(image, -1);
    if (effect == 0xFFFFFFFEu) return apply_picture_effect(image, -2);
    // Any other value scales the channels by its three low bytes, red lowest. A byte of 127 leaves
    // a channel as it is, 0 removes it and 254 doubles it; 0x00FF7F7F roughly doubles blue alone.
    colour_matrix m{};
    m[0][0] = static_cast<float>(effect & 0xFF) / 127.f;
    m[1][1] = static_cast<float>((effect >> 8) & 0xFF) / 127.f;
    m[2][2] = static_cast<float>((effect >> 16) & 0xFF) / 127.f;
    m[3][3] = 1;
    m[4][4] = 1;
    return apply_colour_matrix(image, m);
}

}  // namespace

void text_record_layout(const picture_text_record& r, std::uint8_t out[32])
{
    // Bytes 9, 14 and 15 belong to no field; zeroing them first keeps the fingerprint the same for
    // equal records.
    std::memset(out, 0, 32);
    auto put = [&](std::size_t at, const void* v, std::size_t n) { std::memcpy(out + at, v, n); };
    put(0, &r.font, 4);
    put(4, &r.size, 4);
    put(8, &r.style, 1);
    put(10, &r.x, 2);
    put(12, &r.y, 2);
    put(16, &r.horizontal_scale, 4);
    put(20, &r.spacing, 4);
    put(24, &r.angle, 4);
    put(28, &r.colour, 4);
}

void prepare_element_painter(QPainter& g)
{
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void draw_placement_records(QPainter& g, const picture_placement_record* list, QPoint offset)
{
    if (!list || !g_picture_registry) return;
    // Remembers the last id asked for, so a run of records with the same id fetches its picture
    // once, even when the fetch gave no image.
    std::optional<std::int32_t> loaded_id;
    shared_picture picture;
    for (const auto* r = list; r->id != placement_end; ++r) {
        if (r->id == placement_clip) {
            // The clip rectangle is read through the current transform, and the previous placement
            // may have left a rotated or scaled one.
            g.resetTransform();
            g.setClipRect(QRectF(r->x, r->y, r->scale, r->angle), Qt::ReplaceClip);
            continue;
        }
        if (r->id == placement_unclip) {
            g.setClipping(false);
            continue;
        }
        // Skips the remaining ids below 1, such as placement_canvas, which carries a size and
        // draws nothing.
        if (r->id < 1) continue;
        if (loaded_id != r->id) {
            g_picture_registry->get_picture(picture, r->id, false);
            loaded_id = r->id;
        }
        if (!picture.has_image()) continue;
        const QImage image = placement_image(*picture.image, r->effect);
        const float X = static_cast<float>(offset.x()) + r->x, Y = static_cast<float>(offset.y()) + r->y;
        g.resetTransform();
        QTransform t;
        // QTransform applies the last call first: the point moves to the origin, is scaled,
        // rotated, and moved back, so (X, Y) stays fixed. At (100, 50) with scale 0.5 and no
        // angle, the point (140, 50) lands on (120, 50).
        t.translate(X, Y);
        t.rotate(r->angle);
        t.scale(r->scale, r->scale);
        t.translate(-X, -Y);
        g.setWorldTransform(t);
        // The position is cut to whole pixels, so a picture drawn at scale 1 and angle 0 with X =
        // 10.7 starts at 10.
        g.drawImage(QPointF(static_cast<int>(X), static_cast<int>(Y)), image);
    }
    g.resetTransform();
}

void draw_shape_records(QPainter& g, const picture_shape_record* list, QPoint offset)
{
    if (!list) return;
    g.save();
    g.resetTransform();
    QPainterPath path;
    auto reset_path = [&] { path = QPainterPath(); };
    reset_path();
    std::optional<QPen> pen;
    std::optional<QColor> brush;
    const float ox = static_cast<float>(offset.x()), oy = static_cast<float>(offset.y());
    for (const auto* r = list; r->kind != shape_end; ++r) {
        const int k = r->kind;
        // Kind 0 only sets the pen. Arcs and outlined rounded rectangles are left out because
        // their width is a radius; they use the pen of an earlier record, and without one nothing
        // is stroked. A width of 0 likewise keeps the earlier pen.
        const bool needs_pen = k == 0 || k == 1 || k == 2 || k == 4 || k == 8 || k == 9 || (k >= 16 && k <= 18);
        if (needs_pen && r->width > 0.0001f &&
            (!pen || pen->color() != argb_colour(r->colour) || pen->widthF() != r->width)) {
            pen = QPen(argb_colour(r->colour), r->width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        }
        if ((k == 3 || k == 5 || k == 10 || k == 19) && (!brush || *brush != argb_colour(r->colour)))
            brush = argb_colour(r->colour);
        // The same four numbers are read as two points or as a box; the offset moves both points,
        // but only the corner of the box, not its size.
        const QPointF p1(r->a + ox, r->b + oy), p2(r->c + ox, r->d + oy);
        const QRectF box(r->a + ox, r->b + oy, r->c, r->d);
        auto stroke = [&](const auto& draw) {
            if (!pen) return;
            g.setPen(*pen);
            g.setBrush(Qt::NoBrush);
            draw();
        };
        auto fill = [&](const auto& draw) {
            if (!brush) return;
            g.setPen(Qt::NoPen);
            g.setBrush(*brush);
            draw();
        };
        auto clear_fill = [&](const QPainterPath& area) {
            // Source mode writes the transparent colour over the pixels; under SourceOver,
            // painting with alpha 0 would change nothing.
            g.setCompositionMode(QPainter::CompositionMode_Source);
            g.fillPath(area, QColor::fromRgba(0x00FFFFFF));
            g.setCompositionMode(QPainter::CompositionMode_SourceOver);
        };
        switch (k) {
        case shape_pen: break;
        case shape_line: stroke([&] { g.drawLine(p1, p2); }); break;
        case shape_rect: stroke([&] { g.drawRect(box); }); break;
        case shape_filled_rect: fill([&] { g.drawRect(box); }); break;
        case shape_ellipse: stroke([&] { g.drawEllipse(box); }); break;
        case shape_filled_ellipse: fill([&] { g.drawEllipse(box); }); break;
        case shape_path_start:
            reset_path();
            [[fallthrough]];
        case shape_path_line: add_line(path, p1, p2); break;
        case shape_path_stroke:
            // Stroking keeps the path, so later path records extend it and stroke it again from
            // its start. It is emptied by a path start, an arc, or a closing fill or clear.
            add_line(path, p1, p2);
            if (pen) g.strokePath(path, *pen);
            break;
        case shape_path_close_stroke:
            add_line(path, p1, p2);
            path.closeSubpath();
            if (pen) g.strokePath(path, *pen);
            break;
        case shape_path_close_fill:
            add_line(path, p1, p2);
            path.closeSubpath();
            if (brush) g.fillPath(odd_even(path), *brush);
            reset_path();
            break;
        case shape_path_close_clear:
            add_line(path, p1, p2);
            path.closeSubpath();
            clear_fill(odd_even(path));
            reset_path();
            break;
        case shape_shadow_rect: {
            // The shadow fades across the shorter side: a 200 by 6 strip goes from alpha 0x50 at
            // the top to 0 at the bottom. The record's colour is not used.
            const bool vertical = r->d < r->c;
            QLinearGradient gradient(box.topLeft(), vertical ? box.bottomLeft() : box.topRight());
            gradient.setColorAt(0, QColor::fromRgba(0x50000000));
            gradient.setColorAt(1, QColor::fromRgba(0x00000000));
            g.fillRect(box, gradient);
            break;
        }
        case shape_arc: {
            reset_path();
            const float rad = r->width;
            // Here a, b is the centre, c the start angle and d the sweep, both clockwise in
            // degrees. c = 0 and d = 90 runs from the rightmost point to the lowest.
            const QRectF around(r->a + ox - rad, r->b + oy - rad, 2 * rad, 2 * rad);
            path.arcMoveTo(around, -r->c);
            arc_to(path, around, r->c, r->d);
            if (pen) g.strokePath(path, *pen);
            break;
        }
        case shape_soft_hband:
        case shape_soft_vband: {
            const bool h = k == shape_soft_hband;
            const float half = r->width / 2;
            // The gradient runs across the band: a horizontal one at y = 100 with width 10 is
            // clear at 95, full at 100 and clear at 105. c is the length, and the flat cap stops
            // the pen from running past it.
            QLinearGradient gradient(h ? QPointF(p1.x(), p1.y() - half) : QPointF(p1.x() - half, p1.y()),
                                     h ? QPointF(p1.x(), p1.y() + half) : QPointF(p1.x() + half, p1.y()));
            QColor mid = argb_colour(r->colour), clear = mid;
            clear.setAlpha(0);
            gradient.setColorAt(0, clear);
            gradient.setColorAt(0.5, mid);
            gradient.setColorAt(1, clear);
            g.setPen(QPen(QBrush(gradient), r->width, Qt::SolidLine, Qt::FlatCap));
            g.drawLine(p1, h ? QPointF(p1.x() + r->c, p1.y()) : QPointF(p1.x(), p1.y() + r->c));
            break;
        }
        case shape_arrow_start:
        case shape_arrow_end:
        case shape_arrow_both: {
            if (!pen) break;
            QPointF a = p1, b = p2;
            // Both heads are computed from the original p1 and p2, so shortening one end does not
            // shift the other.
            if (k != shape_arrow_end) a = arrow_head(g, p2, p1, *pen);
            if (k != shape_arrow_start) b = arrow_head(g, p1, p2, *pen);
            stroke([&] { g.drawLine(a, b); });
            break;
        }
        case shape_filled_rounded_rect:
        case shape_rounded_rect: {
            QPainterPath rounded;
            add_rounded_rect(rounded, box.x(), box.y(), box.width(), box.height(), r->width);
            if (k == shape_filled_rounded_rect) {
                if (brush) g.fillPath(rounded, *brush);
            } else if (pen) {
                g.strokePath(rounded, *pen);
            }
            break;
        }
        case shape_clear_ellipse: {
            QPainterPath hole;
            hole.addEllipse(box);
            clear_fill(hole);
            break;
        }
        default: break;
        }
    }
    g.restore();
}

void draw_glyph_text(QPainter& g, std::int32_t font, float size, std::uint8_t style, std::uint32_t colour,
                     const std::wstring& text, float x, float y, float horizontal_scale, float spacing, float angle)
{
    const float position[2] = {x, y};
    // The caller has already added the drawing offset to x and y, so the writer gets a zero one.
    const int offset[2] = {0, 0};
    const auto face = static_cast<std::uint8_t>(font == 1 ? 1 : 0);
    shared_gdiplus_text_writer().draw_text(g, text, face, size, style, position, horizontal_scale, spacing, angle,
                                           colour, offset);
}

void draw_text_records(QPainter& g, const picture_text_record* list, int count, QPoint offset)
{
    if (!list) return;
    g.save();
    g.resetTransform();
    // A positive count is an upper limit; an end mark before it still stops the loop.
    for (int i = 0; count == 0 || i < count; ++i) {
        const auto& r = list[i];
        if (r.ends_list()) break;
        const std::wstring text = r.text ? std::wstring(r.text) : load_resource_string(static_cast<int>(r.text_id));
        draw_glyph_text(g, r.font, r.size, r.style, r.colour, text, static_cast<float>(offset.x() + r.x),
                        static_cast<float>(offset.y() + r.y), r.horizontal_scale, r.spacing, r.angle);
    }
    g.restore();
}

void draw_element_lists(QPainter& g, const picture_placement_record* const* placements,
                        const picture_shape_record* const* shapes, const picture_text_record* const* texts,
                        QPoint offset)
{
    for (auto* const* l = placements; l && *l; ++l) draw_placement_records(g, *l, offset);
    // A placement list may end with its clip still set, which would otherwise cut off the shapes
    // and texts.
    g.setClipping(false);
    for (auto* const* l = shapes; l && *l; ++l) draw_shape_records(g, *l, offset);
    for (auto* const* l = texts; l && *l; ++l) draw_text_records(g, *l, 0, offset);
}
