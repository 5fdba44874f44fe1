// Drawings into pixels with QPainter, and the pictures of drawings with their
// PNG cache in the user's picture cache folder.

#include "configurator/ui/drawing.h"

#include "configurator/ui/picture_registry.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace {

// QPainter::begin resets hints and composition mode, so this has to be called again after each
// begin, not once per image.
void set_quality(QPainter& g)
{
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Every figure of the path closed, as GDI+ CloseAllFigures leaves it.
QPainterPath close_all_figures(const QPainterPath& path)
{
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A move starts the next figure, so the one before it is closed here. The first
            // element has nothing before it, and the last figure is closed after the loop.
            if (i) out.closeSubpath();
            out.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement: out.lineTo(e.x, e.y); break;
        case QPainterPath::CurveToElement: {
            // Qt stores a cubic as three elements: the first control point, then the second and
            // the end point as data elements. All three are read here and the index skips the
            // other two, so the loop does not meet them by themselves.
            const auto c2 = path.elementAt(i + 1);
            const auto end = path.elementAt(i + 2);
            out.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
            break;
        }
        default: break;
        }
    }
    out.closeSubpath();
    return out;
}

// Box blur of three passes (close to a Gaussian of the radius) on the
// premultiplied pixels of a rectangle of the layer.
void blur_rect(QImage& image, QRect area, float radius)
{
    // Clipped first so that the copy holds only real pixels; an area wholly outside the image ends
    // up empty and nothing happens.
    area = area.intersected(image.rect());
    // Reach of the window to each side, at least 1. A radius of 5 gives 2.5, rounded to 3, so each
    // pixel averages up to 7 neighbours including itself; a radius of 0.5 still gives 1.
    const int r = std::max(1, static_cast<int>(std::lround(radius / 2)));
    if (area.isEmpty() || radius <= 0) return;
    // Averaging premultiplied values keeps the hidden colour of transparent pixels from bleeding
    // into the visible ones. Since only the area is copied, pixels just outside it do not flow in
    // either.
    QImage part = image.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = part.width(), h = part.height();
    std::vector<int> line;
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        line.resize(static_cast<std::size_t>(n) * 4);
        for (int l = 0; l < lines; ++l) {
            auto px = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(part.scanLine(l))[i]
                                  : reinterpret_cast<QRgb*>(part.scanLine(i))[l];
            };
            // The row or column is copied out first because the averages are written back in
            // place; without the copy a pixel would be averaged from neighbours that are already
            // blurred.
            for (int i = 0; i < n; ++i) {
                const QRgb c = px(i);
                line[i * 4] = qRed(c), line[i * 4 + 1] = qGreen(c), line[i * 4 + 2] = qBlue(c),
                line[i * 4 + 3] = qAlpha(c);
            }
            for (int i = 0; i < n; ++i) {
                int sum[4] = {0, 0, 0, 0}, count = 0;
                // The window is cut at the ends and divided by what it really covers, so borders
                // do not darken. With r 3 in a long line, pixel 0 averages 4 values and pixel 3
                // averages 7.
                for (int k = std::max(0, i - r); k <= std::min(n - 1, i + r); ++k, ++count)
                    for (int c = 0; c < 4; ++c) sum[c] += line[k * 4 + c];
                px(i) = qRgba(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
            }
        }
    };
    for (int i = 0; i < 3; ++i) pass(true), pass(false);
    QPainter p(&image);
    // Replaces the old pixels. Blending over them would leave the sharp original visible through
    // the half-transparent blur.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.topLeft(), part);
}

Qt::BrushStyle hatch_pattern(std::int32_t style)
{
    switch (style) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::CrossPattern;
    case 5: return Qt::DiagCrossPattern;
    default: return Qt::Dense5Pattern;
    }
}

Qt::PenCapStyle cap_of(std::uint8_t cap)
{
    switch (cap) {
    case 1: return Qt::SquareCap;
    case 2: return Qt::RoundCap;
    default: return Qt::FlatCap;
    }
}

}  // namespace

QImage make_layer_bitmap(float width, float height)
{
    // Written as negated comparisons so that NaN is refused as well, since every ordered
    // comparison with NaN is false. The area is computed in double to keep the product exact
    // enough at the limit.
    if (!(width >= 1) || !(height >= 1) || width > max_drawing_side || height > max_drawing_side ||
        static_cast<double>(width) * height > max_drawing_area)
        return {};
    return make_argb_bitmap(static_cast<int>(width), static_cast<int>(height), 0);
}

// ---- brushes and pens ----

std::optional<QBrush> drawing_brush::make_qt_brush() const
{
    switch (type) {
    case 0: return QBrush(argb_colour(colour));
    case 1: return QBrush(argb_colour(fore_colour), hatch_pattern(hatch_style));
    case 2: {
        // One colour gives no gradient, and the even spacing below would divide by n - 1 = 0.
        if (colours.size() < 2) return std::nullopt;
        const double a = angle * std::numbers::pi / 180;
        const QPointF c(rect.x + rect.w / 2.0, rect.y + rect.h / 2.0);
        // Half the length of the box projected on the gradient's direction, so the line just spans
        // the box. For 100 x 50 it is 50 at 0 degrees and 25 at 90.
        const double half = (std::fabs(rect.w * std::cos(a)) + std::fabs(rect.h * std::sin(a))) / 2;
        const QPointF d(std::cos(a) * half, std::sin(a) * half);
        QLinearGradient g(c - d, c + d);
        g.setSpread(QGradient::RepeatSpread);
        const auto n = colours.size();
        // Positions that do not match the colours in number are ignored as a whole; three colours
        // then sit at 0, 0.5 and 1.
        const bool given = positions.size() == n;
        for (std::size_t i = 0; i < n; ++i)
            g.setColorAt(std::clamp(given ? positions[i] : static_cast<float>(i) / static_cast<float>(n - 1), 0.f, 1.f),
                         argb_colour(colours[i]));
        return QBrush(g);
    }
    case 3: {
        if (!g_picture_registry) return std::nullopt;
        shared_picture p;
        g_picture_registry->get_picture(p, texture_id);
        if (!p.has_image()) return std::nullopt;
        // Qt takes a rectangle with neither width nor height as the whole picture, so a texture
        // brush without a rectangle tiles all of it.
        QImage tile = p.image->copy(QRectF(rect.x, rect.y, rect.w, rect.h).toRect());
        if (tile.isNull()) tile = *p.image;
        return QBrush(tile);
    }
    default: return std::nullopt;
    }
}

std::optional<QBrush> drawing_brush::make_path_gradient_brush(const QPainterPath& path) const
{
    if (type != 5) return std::nullopt;
    // A radial approximation of the path gradient: centre colour at the centre
    // point, the blend running out to the farthest corner of the path's bounds.
    const QRectF b = path.boundingRect();
    const QPointF c(centre.x, centre.y);
    // Starts at 1 so that an empty path, or one shrunk to the centre point, still gives a usable
    // gradient.
    double radius = 1;
    for (QPointF corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()})
        radius = std::max(radius, std::hypot(corner.x() - c.x(), corner.y() - c.y()));
    QRadialGradient g(c, radius);
    const std::size_t n = std::min(positions.size(), colours.size());
    g.setColorAt(0, argb_colour(centre_colour));
    // Without any usable pair of position and colour the blend runs out to the first colour, or to
    // opaque white when there is none.
    if (n == 0) g.setColorAt(1, argb_colour(colours.empty() ? 0xFFFFFFFF : colours.front()));
    // Positions count from the edge while Qt counts from the centre, hence the reversal: 0.25
    // becomes 0.75. A position of 1 lands on 0 and replaces the centre colour set above.
    for (std::size_t i = 0; i < n; ++i)
        g.setColorAt(std::clamp(1.0 - positions[i], 0.0, 1.0), argb_colour(colours[i]));
    return QBrush(g);
}

QPen drawing_pen::make_qt_pen() const
{
    QPen pen;
    std::optional<QBrush> b = brush ? brush->make_qt_brush() : std::nullopt;
    if (b) pen = QPen(*b, width);
    else pen = QPen(argb_colour(colour), width);
    // A QPen has one cap for both ends, so the two are merged. Round (2) on either end wins, even
    // over a larger number; otherwise the larger counts, so start 0 and end 1 give square caps at
    // both ends.
    pen.setCapStyle(cap_of(start_cap == 2 || end_cap == 2 ? 2 : std::max(start_cap, end_cap)));
    switch (line_join) {
    case 1: pen.setJoinStyle(Qt::BevelJoin); break;
    case 2: pen.setJoinStyle(Qt::RoundJoin); break;
    case 3: pen.setJoinStyle(Qt::SvgMiterJoin); break;
    default: pen.setJoinStyle(Qt::MiterJoin); break;
    }
    switch (dash_style) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

// ---- elements ----

void picture_element_bitmap::draw(QPainter& g, QImage*) const
{
    if (!g_picture_registry) return;
    shared_picture p;
    g_picture_registry->get_picture(p, static_cast<int>(picture_id));
    const float pos[2] = {x, y};
    const int offset[2] = {0, 0};
    // A scale of 0 places the picture at its natural size at (x, y).
    const float s = scale == 0 ? 1.0f : scale;
    stamp_picture(g, p, pos, s, angle, static_cast<int>(colour), offset);
}

void picture_element_text::draw(QPainter& g, QImage*) const
{
    const float pos[2] = {x, y};
    const int offset[2] = {0, 0};
    shared_gdiplus_text_writer().draw_text(g, text, font, size, style, pos, stretch, spacing, angle,
                                           colour, offset);
}

void picture_element_gditext::draw(QPainter& g, QImage*) const
{
    const int pos[2] = {x, y};
    const int offset[2] = {0, 0};
    shared_gdi_text_writer().draw_text(g, text, font, size, style, pos, spacing, angle, colour, offset);
}

void picture_element_effect::draw(QPainter&, QImage* layer) const
{
    if (type != 1 || !layer) return;
    blur_rect(*layer, QRect(left, top, width, height), radius);
}

void picture_element_path::build_path(QPainterPath& path) const
{
    path.setFillRule(Qt::OddEvenFill);
    start_new_figure();
    for (const auto& p : primitives) {
        if (!p) continue;
        // With a brush the primitives may connect into one figure to be filled; without one each
        // stands alone.
        if (!brush) start_new_figure();
        // Adding to a QPainterPath cannot fail: the primitives give no
        // status, and the path has none to keep.
        p->add_to_path(path);
    }
    // Leaves the mark set, so the next path built does not try to continue this one.
    start_new_figure();
}

void picture_element_path::draw(QPainter& g, QImage*) const
{
    QPainterPath path;
    build_path(path);
    g.save();
    if (brush && brush->type == 4) {
        // Source mode writes the transparent colour into the layer instead of blending it, which
        // would change nothing. This cuts a hole through everything drawn so far, and the mode is
        // put back so the pen draws normally.
        g.setCompositionMode(QPainter::CompositionMode_Source);
        g.fillPath(path, QColor(255, 255, 255, 0));
        g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (brush) {
        // The closed path replaces the original, so the pen below strokes the closing lines too.
        path = close_all_figures(path);
        std::optional<QBrush> b = brush->type == 5 ? brush->make_path_gradient_brush(path)
                                                   : brush->make_qt_brush();
        if (b) {
            // A Qt hatch brush paints only its lines, so the ground colour goes down first to show
            // between them.
            if (brush->type == 1) g.fillPath(path, argb_colour(brush->colour));
            g.fillPath(path, *b);
        }
    }
    if (pen) g.strokePath(path, pen->make_qt_pen());
    g.restore();
}

// ---- the drawing ----

QImage xml_drawing::rotate_scaled(const QImage& bitmap, float scale, float angle)
{
    if (bitmap.isNull()) return {};
    const double W = bitmap.width() * static_cast<double>(scale);
    const double H = bitmap.height() * static_cast<double>(scale);
    const double rad = std::numbers::pi / 180;
    const double a = angle * rad;
    const double L = std::sqrt(W * W + H * H);
    // Angle of the box's diagonal, used with its length L to place the far corner. A zero width
    // would divide by zero and is taken as straight down.
    const double t = W != 0 ? std::atan(H / W) : std::numbers::pi / 2;
    const double xs[4] = {0, std::trunc(W * std::cos(a)), std::trunc(H * std::cos(a + std::numbers::pi / 2)),
                          std::trunc(L * std::cos(a + t))};
    const double ys[4] = {0, std::trunc(W * std::sin(a)), std::trunc(H * std::sin(a + std::numbers::pi / 2)),
                          std::trunc(L * std::sin(a + t))};
    // Extent of the four turned corners, which becomes the size of the new image. For 100 x 50
    // turned by 90 degrees x runs from -50 to 0 and y from 0 to 100, so the result is 50 x 100.
    const double minx = *std::min_element(xs, xs + 4), maxx = *std::max_element(xs, xs + 4);
    const double miny = *std::min_element(ys, ys + 4), maxy = *std::max_element(ys, ys + 4);
    QImage out = make_layer_bitmap(static_cast<float>(maxx - minx), static_cast<float>(maxy - miny));
    if (out.isNull()) return out;
    QPainter g(&out);
    set_quality(g);
    // Painter transforms act on the drawn points in reverse order: the bitmap is turned, then
    // scaled, then shifted so that its smallest corner lands on 0, 0. In the example above the
    // shift is 50 to the right.
    g.translate(-minx, -miny);
    g.scale(scale, scale);
    g.rotate(angle);
    g.drawImage(QRectF(0, 0, bitmap.width(), bitmap.height()), bitmap);
    return out;
}

void xml_drawing::draw_elements(QPainter& target) const
{
    QImage layer = make_layer_bitmap(width, height);
    if (layer.isNull()) return;
    // Plain pointers are enough, since the elements list holds the objects for the whole call.
    std::vector<const picture_element_gditext*> gdi_texts;
    {
        QPainter g(&layer);
        set_quality(g);
        const int offset[2] = {0, 0};
        for (const auto& e : elements) {
            if (!e) continue;
            if (auto* t = dynamic_cast<const picture_element_text*>(e.get()); t && t->has_placeholders) {
                const float pos[2] = {t->x, t->y};
                shared_gdiplus_text_writer().draw_text_with_values(
                    g, t->text, t->font, t->size, t->style, pos, t->stretch, t->spacing, t->angle,
                    t->colour, placeholder_values, offset);
            } else if (auto* gt = dynamic_cast<const picture_element_gditext*>(e.get())) {
                gdi_texts.push_back(gt);
            } else if (e->get_kind() == 5) {
                // The blur works on the pixels drawn so far.
                g.end();
                // The blur opens a painter of its own on the layer, and Qt allows only one active
                // painter per image, so g has to be ended before this call.
                e->draw(g, &layer);
                g.begin(&layer);
                set_quality(g);
            } else {
                e->draw(g, &layer);
            }
        }
    }
    target.save();
    // GDI-style texts lie under every other element of the drawing; they are
    // drawn with their own colour and coverage (so black text stays visible).
    const int offset[2] = {0, 0};
    for (const auto* t : gdi_texts) {
        const int pos[2] = {t->x, t->y};
        if (t->has_placeholders)
            shared_gdi_text_writer().draw_text_with_values(target, t->text, t->font, t->size, t->style, pos,
                                                           t->spacing, t->angle, t->colour,
                                                           placeholder_values, offset);
        else
            shared_gdi_text_writer().draw_text(target, t->text, t->font, t->size, t->style, pos,
                                               t->spacing, t->angle, t->colour, offset);
    }
    target.drawImage(0, 0, layer);
    target.restore();
}

void xml_drawing::draw_at(QPainter& target, QPointF offset, float scale, float extra_angle) const
{
    const float a = rotation + extra_angle;
    // Nothing to move, scale or turn, so the extra layer is saved and the elements go straight
    // onto the target. Otherwise the whole canvas is drawn first and transformed as one image,
    // which keeps blurs and overlaps the same at any angle.
    if (a == 0 && offset.isNull() && scale == 1) {
        draw_elements(target);
        return;
    }
    QImage layer = make_layer_bitmap(width, height);
    if (layer.isNull()) return;
    {
        QPainter g(&layer);
        set_quality(g);
        draw_elements(g);
    }
    const QImage turned = rotate_scaled(layer, scale, a);
    target.save();
    // The offset places the top left corner of the turned image's bounding box, not the turned
    // origin of the canvas.
    target.drawImage(offset, turned);
    target.restore();
}

shared_picture& xml_drawing::render(shared_picture& out) const
{
    out.clear();
    // Set before the canvas is checked, so a refused canvas returns a key without an image.
    // Callers have to test for the image, not the key.
    out.key = get_hash();
    QImage image = make_layer_bitmap(width, height);
    if (image.isNull()) return out;
    {
        QPainter g(&image);
        set_quality(g);
        draw_elements(g);
    }
    // The picture takes the size of the turned bounding box, so it can differ from the drawing's
    // width and height.
    if (rotation != 0) image = rotate_scaled(image, 1, rotation);
    out.image = share_image(std::move(image));
    return out;
}

// ---- pictures of drawings ----

std::string drawing_png_name(std::uint32_t number, const sha1_digest& key)
{
    // Number and hash together, so a changed drawing gets a new name and its old file is simply
    // not found.
    return "gml" + std::to_string(number) + "_" + key.to_hex();
}

shared_picture& find_cached_drawing_png(shared_picture& out, std::uint32_t number, const sha1_digest& key)
{
    out.clear();
    if (!g_picture_registry || !key.present()) return out;
    if (auto image = g_picture_registry->file_cache().load(drawing_png_name(number, key))) {
        out.image = share_image(std::move(*image));
        // The key is set only along with an image, so a miss returns a fully empty picture.
        if (out.image) out.key = key;
    }
    return out;
}

void save_drawing_png(std::uint32_t number, const shared_picture& picture)
{
    if (!g_picture_registry || !picture.has_image()) return;
    // The name is built from the picture's own key, which must be the drawing's hash, or a later
    // lookup by that hash will not find the file.
    g_picture_registry->file_cache().save(drawing_png_name(number, picture.key), *picture.image);
}

shared_picture& render_drawing_picture(shared_picture& out, const xml_drawing& drawing, bool key_only)
{
    out.clear();
    const sha1_digest key = drawing.get_hash();
    // Answers without drawing or reading the cache, for callers that only want to know whether a
    // picture has changed.
    if (key_only) {
        out.key = key;
        return out;
    }
    if (find_cached_drawing_png(out, drawing.id, key).has_image()) return out;
    drawing.render(out);
    if (!out.has_image()) {
        // render leaves the key set when the canvas is refused; clearing drops it, so failure here
        // returns neither key nor image and nothing is saved.
        out.clear();
        return out;
    }
    save_drawing_png(drawing.id, out);
    return out;
}

void blur_image_area(QImage& image, QRect area, float radius) { blur_rect(image, area, radius); }
