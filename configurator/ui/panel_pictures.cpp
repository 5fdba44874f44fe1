/*
 * Draws device and panel pictures in two ways: straight onto a QImage with QPainter, or as an
 * xml_drawing whose path elements are put together by the small helpers at the top. The housing
 * uses both, a painted and blurred shadow with the drawing placed over it. The housing and display
 * builders clear the output, fill in its key and stop there when only the key is wanted; otherwise
 * they paint into a local bitmap and hand it over once no painter is left on it.
 */
#include "configurator/ui/panel_pictures.h"

#include "configurator/ui/picture_helpers.h"
#include "configurator/ui/picture_registry.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double degrees = std::numbers::pi / 180.0;

std::shared_ptr<drawing_brush> solid(std::uint32_t colour)
{
    auto b = std::make_shared<drawing_brush>(0);
    b->colour = colour;
    return b;
}

std::shared_ptr<drawing_pen> round_pen(float width, std::uint32_t colour)
{
    auto p = std::make_shared<drawing_pen>();
    p->width = width;
    p->colour = colour;
    p->start_cap = 2;
    p->end_cap = 2;
    return p;
}

std::shared_ptr<path_prim_polyline> polyline(std::vector<point_f> points, bool closed = true)
{
    auto p = std::make_shared<path_prim_polyline>();
    p->points = std::move(points);
    p->closed = closed;
    return p;
}

std::shared_ptr<picture_element_path> path_of(std::shared_ptr<drawing_brush> brush, std::shared_ptr<drawing_pen> pen = {})
{
    auto p = std::make_shared<picture_element_path>();
    p->brush = std::move(brush);
    p->pen = std::move(pen);
    return p;
}

// Render hints last only until the painter's next begin(), so this has to be called again after
// it.
void set_quality(QPainter& g)
{
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

// The soft grey shadow of the balloons: transparent at the rim, grey inside.
void fill_soft_shadow(QPainter& g, const QPainterPath& shadow)
{
    const QRectF box = shadow.boundingRect();
    // The radius is half the longer side, so an oblong shape fades only towards its far ends: for
    // a 200 by 100 box the middle of the top edge, 50 from the centre, is still full grey.
    QRadialGradient gradient(box.center(), std::max(box.width(), box.height()) / 2);
    gradient.setColorAt(0, QColor::fromRgba(0xB4696969));
    gradient.setColorAt(0.9, QColor::fromRgba(0xB4696969));
    gradient.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
    g.fillPath(shadow, gradient);
}

// The 69 points of the housing's outline.
const std::vector<point_f>& housing_outline()
{
    // Built on the first call and kept, so the returned reference stays valid. The drawing and its
    // shadow both trace this list.
    static const std::vector<point_f> points{
        {1695, 467}, {1573, 467}, {1530, 475}, {1366, 475}, {1347, 479}, {1276, 479}, {1259, 478}, {1102, 478},
        {1087, 477}, {929, 477},  {914, 476},  {757, 476},  {742, 475},  {584, 475},  {569, 474},  {412, 474},
        {396, 470},  {237, 470},  {207, 459},  {73, 459},   {40, 459},   {26.99f, 454.37f}, {26, 447}, {26, 115},
        {26, 26},    {26.57f, 19.42f}, {42, 15}, {207, 15}, {241, 5},   {401, 5},   {417, 3},   {506, 3},
        {521, 4},    {584, 4},    {749, 4},    {832, 4},    {847, 5},    {1061, 5},  {1158, 5},  {1173, 6},
        {1295, 6},   {1352, 6},   {1368, 9},   {1410, 9},   {1425, 10},  {1522, 10}, {1540, 11.76f}, {1573, 20},
        {1718, 20},  {1749, 20},  {1760.4f, 24.47f}, {1762, 33}, {1762, 82}, {1755, 80}, {1755, 127}, {1762, 127},
        {1762, 179}, {1754, 179}, {1754, 226}, {1762, 226}, {1762, 277}, {1754, 277}, {1754, 325}, {1761, 325},
        {1761, 376}, {1754, 376}, {1754, 423}, {1762, 423}, {1762, 465}};
    return points;
}

xml_drawing housing_drawing()
{
    xml_drawing d(0);
    d.width = 1814, d.height = 550;
    auto texture = std::make_shared<drawing_brush>(3);
    texture->texture_id = 816;
    texture->rect = {0, 0, 127, 127};
    auto outline = path_of(texture);
    outline->primitives.push_back(polyline(housing_outline()));
    d.elements.push_back(outline);
    auto add = [&](std::vector<point_f> points, std::uint32_t colour) {
        auto p = path_of(solid(colour));
        p->primitives.push_back(polyline(std::move(points)));
        d.elements.push_back(p);
    };
    add({{233.62f, 5.12f}, {232.62f, 469.12f}, {216.22f, 456.94f}, {215.62f, 16.25f}}, 0x40404040);
    add({{1358, 6}, {1358, 477}, {405, 477}, {405, 6}}, 0x40FFFFFF);
    add({{1339, 28}, {1339, 460}, {426, 460}, {426, 28}}, 0x20404040);
    add({{1567.98f, 21.51f}, {1569, 468}, {1534, 475}, {1534, 11}}, 0x60F0F0F0);
    auto openings = path_of(solid(0x80505050));
    for (float y : {67.f, 165.f, 264.f, 363.f}) openings->primitives.push_back(std::make_shared<path_prim_rect>(26, y, 8, 45));
    d.elements.push_back(openings);
    return d;
}

}  // namespace

std::shared_ptr<QPainter> make_quality_graphics(shared_picture target)
{
    if (!target.has_image()) return {};
    // The painter keeps the image alive as long as it draws on it.
    auto image = target.image;
    auto* painter = new QPainter(image.get());
    set_quality(*painter);
    // The deleter holds its own reference to the image and gives it up only after the painter is
    // deleted, since a painter must end before its paint device goes away.
    return std::shared_ptr<QPainter>(painter, [image](QPainter* p) { delete p; });
}

// Runs clockwise between x 10 and 730 and y 2 and 722, with corners of radius 40. The 2 pixel
// stroke is centred on that line, so it reaches x 731 and y 723 and still fits the bitmap.
void draw_touch_panel_frame(shared_picture target)
{
    auto g = make_quality_graphics(target);
    if (!g) return;
    QPainterPath frame;
    frame.moveTo(50, 2);
    frame.lineTo(650, 2);
    // Angles count anticlockwise from three o'clock, so a sweep of -90 turns clockwise. arcTo
    // first joins the current point to the start of its arc: here from (650, 2) on to (690, 2).
    frame.arcTo(QRectF(650, 2, 80, 80), 90, -90);
    frame.lineTo(730, 642);
    frame.arcTo(QRectF(650, 642, 80, 80), 0, -90);
    frame.lineTo(50, 722);
    frame.arcTo(QRectF(10, 642, 80, 80), -90, -90);
    frame.lineTo(10, 42);
    frame.arcTo(QRectF(10, 2, 80, 80), 180, -90);
    frame.closeSubpath();
    QLinearGradient gradient(12, 12, 588, 788);
    const std::pair<double, std::uint32_t> stops[] = {{0, 0x3FECF7F9},   {0.2, 0x3FF3F8FB}, {0.4, 0x3FFDFFFE},
                                                      {0.6, 0x3FF8FCFD}, {0.8, 0x3FF0FAFC}, {1, 0x3FEDF7F9}};
    for (auto [at, colour] : stops) gradient.setColorAt(at, QColor::fromRgba(colour));
    g->fillPath(frame, gradient);
    g->strokePath(frame, QPen(QColor::fromRgba(0xFF9A9A9A), 2));
}

// Appends to the drawing without clearing it, and sets a square size from the smaller of width and
// height. One outline serves twice, for the dark gear pushed first and the light one pushed last.
void make_gear_drawing(xml_drawing& out, int width, int height)
{
    const double s = std::min(width, height);
    const double b = std::lround(s * 0.005), t = s * 0.03, R = s * 0.5 - b;
    // The chord of one tooth: 18 teeth take 20 degrees each, and a chord over 20 degrees is twice
    // the radius times the sine of 10.
    const double chord = 2 * R * std::sin(10 * degrees);
    const double rise = 2 * t / std::tan(40 * degrees);
    const double q = std::cos(170 * degrees);
    // Law of cosines for sides L and 0.7 * L + rise that meet at 170 degrees and span the chord,
    // sorted into A * L * L + B * L + C = 0. For s = 200: b = 1, t = 6, R = 99, chord is about
    // 34.4, rise about 14.3, and the positive root L about 11.9.
    const double A = (0.7 - 2 * q) * 0.7 + 1, B = 2 * (0.7 - q) * rise, C = rise * rise - chord * chord;
    const double L = (-B + std::sqrt(std::max(0.0, B * B - 4 * A * C))) / (2 * A);
    std::vector<point_f> outline;
    double x = b + R + t, y = b + t + 0.35 * L;
    outline.push_back({static_cast<float>(x), static_cast<float>(y)});
    for (int i = 0; i < 18; ++i) {
        // Each tooth repeats the same four strokes, turned by another 20 degrees. After 18 of them
        // the steps cancel out, so the last of the 73 points lands on the first, whatever L is,
        // apart from rounding.
        const double a = 10 + 20 * i;
        for (auto [length, angle] : {std::pair{L, a}, {t, a + 50}, {0.7 * L, a + 10}, {t, a - 30}}) {
            x += length * std::cos(angle * degrees);
            y += length * std::sin(angle * degrees);
            outline.push_back({static_cast<float>(x), static_cast<float>(y)});
        }
    }
    out.width = static_cast<float>(s);
    out.height = static_cast<float>(s);
    auto gear = path_of(solid(0xFF202020));
    gear->primitives.push_back(polyline(outline));
    out.elements.push_back(gear);
    auto spot = path_of(solid(0xF0101010));
    spot->primitives.push_back(std::make_shared<path_prim_elipse>(static_cast<float>(s / 6), static_cast<float>(s / 3),
                                                                  static_cast<float>(s / 2.5), static_cast<float>(s / 2.5)));
    out.elements.push_back(spot);
    auto blur = std::make_shared<picture_element_effect>();
    blur->type = 1;
    blur->left = 0, blur->top = 0, blur->width = static_cast<int>(s), blur->height = static_cast<int>(s);
    blur->radius = 15;
    blur->expand_edge = 1;
    out.elements.push_back(blur);
    auto light = path_of(solid(0xA0D0D0D0));
    light->primitives.push_back(polyline(outline));
    out.elements.push_back(light);
}

// The key is the hash of the drawing alone; the shadow's offset, colour and blur radius do not
// enter it.
shared_picture& make_housing_picture(shared_picture& out, bool key_only)
{
    out.clear();
    const xml_drawing d = housing_drawing();
    out.key = d.get_hash();
    if (key_only) return out;
    QImage image = make_argb_bitmap(1814, 550, 0);
    if (image.isNull()) return out;
    {
        QPainter g(&image);
        set_quality(g);
        QPainterPath shadow;
        const auto& points = housing_outline();
        shadow.moveTo(points[0].x, points[0].y);
        for (std::size_t i = 1; i < points.size(); ++i) shadow.lineTo(points[i].x, points[i].y);
        shadow.closeSubpath();
        g.translate(30, 10);
        g.fillPath(shadow, QColor::fromRgba(0xA0202020));
        g.resetTransform();
        // The blur works on the image itself, so the painter is ended first. begin() then starts
        // with default settings, which is why the quality hints are set a second time.
        g.end();
        blur_image_area(image, image.rect(), 30);
        g.begin(&image);
        set_quality(g);
        // Shifted by 40 in all, so that the housing stays inside the picture
        // with its shadow 10 pixels to the left and below.
        d.draw_at(g, QPointF(40, 0), 1, 0);
    }
    out.image = share_image(std::move(image));
    return out;
}

// A null brush gives the outline only. The corner diameter is cut down to the shorter side, so a
// large radius gives round ends and not overlapping corners.
void draw_rounded_rectangle(QPainter& g, const QBrush* brush, int x, int y, int width, int height,
                            std::uint32_t outline_colour, int radius)
{
    const int d = std::min({width, height, 2 * radius});
    // Either way the right-hand arc box ends at x + width - 1. With x 0, width 100 and radius 10,
    // d is 20, right is 78 and the box of 21 ends at 99; with radius 5, d is 10, right is 89 and
    // it ends at 99 too.
    const int e = d == 20 ? -1 : 0, d2 = d == 20 ? 21 : d;
    QPainterPath path;
    const int right = x + width + e - d - 1, bottom = y + height + e - d - 1;
    // Starts the path on the arc itself; without this, arcTo would first draw a line from the
    // origin.
    path.arcMoveTo(QRectF(x, y, d, d), 180);
    path.arcTo(QRectF(x, y, d, d), 180, -90);
    path.arcTo(QRectF(right, y, d2, d2), 90, -90);
    path.arcTo(QRectF(right, bottom, d2, d2), 0, -90);
    path.arcTo(QRectF(x, bottom, d2, d2), -90, -90);
    path.closeSubpath();
    g.save();
    if (brush) g.fillPath(path, *brush);
    g.setRenderHint(QPainter::Antialiasing);
    g.strokePath(path, QPen(QColor::fromRgba(outline_colour), 1));
    g.restore();
}

shared_picture& make_rotary_touch_icon(shared_picture& out, const int& preset)
{
    xml_drawing d(0);
    d.width = 100, d.height = 100;
    auto add = [&](std::shared_ptr<picture_element_path> p) { d.elements.push_back(std::move(p)); };
    auto frame = path_of(solid(0xFFFFFFFF), round_pen(2, 0xCF202020));
    frame->primitives = make_rounded_outline_path({0, 0, 99, 99}, 12.5f)->primitives;
    add(frame);
    const std::uint32_t ink = 0xFF202020;
    auto bars = [&](std::initializer_list<float> xs) {
        auto p = path_of({}, round_pen(10.0f / 3, ink));
        for (float x : xs) p->primitives.push_back(std::make_shared<path_prim_line>(x, 20, x, 80));
        add(p);
    };
    auto circle_outline = [&] {
        auto p = path_of({}, round_pen(2, ink));
        p->primitives.push_back(std::make_shared<path_prim_elipse>(20, 20, 60, 60));
        add(p);
    };
    auto half_disc = [&](float start) {
        auto p = path_of(solid(0xDF202020));
        p->primitives.push_back(std::make_shared<path_prim_arc>(24, 24, 52, 52, start, 180));
        add(p);
    };
    // Centres lie on a circle of radius r about (50, 50), with the angle in radians; y grows
    // downwards, so a larger angle goes clockwise.
    auto disc_at = [](float r, double a, float diameter) {
        return std::make_shared<path_prim_elipse>(static_cast<float>(50 + r * std::cos(a) - diameter / 2),
                                                  static_cast<float>(50 + r * std::sin(a) - diameter / 2), diameter,
                                                  diameter);
    };
    switch (preset) {
    case 0: bars({50}); break;
    case 1: bars({125.0f / 3, 175.0f / 3}); break;
    case 2: bars({50, 100.0f / 3, 200.0f / 3}); break;
    case 3: {
        circle_outline();
        half_disc(180);
        auto white = path_of(solid(0xFFFFFFFF));
        white->primitives.push_back(std::make_shared<path_prim_elipse>(23.923f, 28.985f, 37.5f, 37.5f));
        add(white);
        break;
    }
    case 4:
        circle_outline();
        half_disc(90);
        break;
    case 5: {
        auto palette = path_of({}, round_pen(2, ink));
        palette->primitives.push_back(std::make_shared<path_prim_arc>(15, 15, 70, 70, 195, 330));
        palette->primitives.push_back(std::make_shared<path_prim_arc>(20.556f, 41.667f, 16.667f, 16.667f, 270, 180));
        palette->primitives.push_back(std::make_shared<path_prim_line>(17.857f, 41.667f, 27.5f, 41.667f));
        palette->primitives.push_back(std::make_shared<path_prim_line>(17.857f, 58.333f, 27.5f, 58.333f));
        // This disc takes the sixth place in the ring of dots below: 4.2696 + 5 * 0.81558 =
        // 8.3475. The loop stops after five and leaves it free.
        palette->primitives.push_back(disc_at(22.222f, 8.3475, 12.857f));
        add(palette);
        auto dots = path_of(solid(ink));
        for (int i = 0; i < 5; ++i) dots->primitives.push_back(disc_at(22.222f, 4.2696 + i * 0.81558, 14.286f));
        add(dots);
        break;
    }
    default: break;
    }
    return d.render(out);
}

// The width is split into housing, shadow offset and a margin of 10 on either side: 1045 gives
// 1020 - 20 = 1000 for the housing and 25 for the shadow, and 10 + 1000 + 25 + 10 is 1045 again.
// With aspect 2 the height is 500 and the inset 62.5. An aspect of zero or less gives height 0,
// which make_display_picture refuses to draw.
display_geometry display_picture_geometry(const QSize& size, float aspect)
{
    display_geometry g{};
    g.housing_width = round_half_away(size.width() / 1.025) - 20;
    g.housing_height = aspect > 0 ? round_half_away(g.housing_width / static_cast<double>(aspect)) : 0;
    g.shadow_distance = round_half_away(g.housing_width * 0.025);
    g.screen_inset = static_cast<float>(std::min(g.housing_width, g.housing_height) * 0.125);
    return g;
}

shared_picture& make_display_picture(shared_picture& out, const QSize& size, float aspect, const std::uint32_t& colour,
                                     bool key_only)
{
    out.clear();
    // Swaps red and blue and drops the alpha: 0xFF112233 becomes 0x332211. The text below feeds
    // the hash, so a change to its wording changes the keys.
    const std::uint32_t bgr = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    char text[64];
    std::snprintf(text, sizeof text, "dali-2 display %3.1f f%#08x empty", static_cast<double>(aspect), bgr);
    out.key = sha1_digest(text);
    // The picture size shapes the picture too.
    const std::int32_t wh[2] = {size.width(), size.height()};
    out.key.add_bytes(wh, sizeof wh);
    if (key_only) return out;
    const display_geometry geo = display_picture_geometry(size, aspect);
    QImage image = make_argb_bitmap(size.width(), size.height(), 0);
    // Housing sizes below 1 come from a narrow picture or an aspect that is not positive. The key
    // is already set by then, so callers have to test for the image.
    if (image.isNull() || geo.housing_width < 1 || geo.housing_height < 1) return out;
    {
        QPainter g(&image);
        set_quality(g);
        QPainterPath housing;
        add_balloon_outline(housing, QSize(geo.housing_width, geo.housing_height), QPoint(-1, -1), 0.05f);
        const int s = geo.shadow_distance;
        g.translate(s + 10, s + 10);
        fill_soft_shadow(g, housing);
        g.resetTransform();
        g.translate(10, 10);
        g.fillPath(housing, QColor::fromRgba(colour));
        g.strokePath(housing, QPen(QColor::fromRgba(0xFF9A9A9A), 0.5));
        const int n = round_half_away(geo.screen_inset), n2 = round_half_away(2 * geo.screen_inset);
        g.fillRect(QRectF(n, n, geo.housing_width - n2, geo.housing_height - n2), QColor::fromRgba(0xFF6F6F6F));
    }
    out.image = share_image(std::move(image));
    return out;
}
