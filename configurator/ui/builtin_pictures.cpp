/*
 * Draws pictures from a picture number and offers them to the picture registry through a callback.
 * A number is first looked up for its key text and natural size; the request then goes to the
 * drawing model, to a picture derived from another one, or to a recipe painted on a blank canvas.
 * For the recipes the key is put together before any painting, so a key-only request can stop
 * there. The wheels take their rotation through the width argument. The global registry must be
 * set before a picture can be drawn.
 */
#include "configurator/ui/builtin_pictures.h"

#include "configurator/ui/element_lists.h"
#include "configurator/ui/panel_pictures.h"
#include "configurator/ui/picture_helpers.h"
#include "configurator/ui/text_writers.h"
#include "configurator/ui/touch_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

#include <cmath>
#include <numbers>

// Neighbouring entries are sometimes equal (5 and 6 are both 0xFFA8509C), so a blend between them
// stays flat. The wheel reads the table modulo 40, which lets the last colour run back into the
// first.
const std::uint32_t touch_palette[40] = {
    0xFFEF422A, 0xFFEA282C, 0xFFED2361, 0xFFDB3B93, 0xFFB94999, 0xFFA8509C, 0xFFA8509C, 0xFF864F9F,
    0xFF6855A3, 0xFF5D56A3, 0xFF4359A5, 0xFF4359A5, 0xFF3B65AA, 0xFF3976AD, 0xFF3976AD, 0xFF3D83B4,
    0xFF3E9AB9, 0xFF3E9AB9, 0xFF46AFB4, 0xFF52BDA6, 0xFF52BDA6, 0xFF63BE91, 0xFF4ABA72, 0xFF4ABA72,
    0xFF69BE57, 0xFF73C04A, 0xFF8EC744, 0xFFB3D039, 0xFFB3D039, 0xFFBCD536, 0xFFCFDC32, 0xFFEAE721,
    0xFFEAE721, 0xFFEFD61A, 0xFFF2BA1F, 0xFFEC9627, 0xFFEC9627, 0xFFEE7B27, 0xFFEC712E, 0xFFE8502E};

namespace {

#include "configurator/ui/builtin_diagrams.inc"

// A null key marks a number without a recipe. Width and height are the natural size in pixels; 27,
// 41 and 42 have 0 x 0 because their size comes from the picture they are made from.
struct recipe {
    const char* key;
    int width, height;
};

// The text goes into the picture key, so changing it changes the key, and two recipes with the
// same text could be taken for each other.
recipe recipe_of(int n)
{
    switch (n) {
    case 2: return {"vorn corridor diagram", 1297, 480};
    case 3: return {"zera corridor diagram", 750, 480};
    case 4: return {"2x 0-10V dali rgb color band", 800, 60};
    case 5: return {"tw color band", 500, 50};
    case 6: return {"dali lcd warmer diagram", 430, 252};
    case 7: return {"dali lcd cooler diagram", 430, 252};
    case 8: return {"popup rectangle 1", 80, 80};
    case 9: return {"dali touch bt slider 1", 80, 80};
    case 10: return {"dali touch bt slider 2", 80, 80};
    case 11: return {"dali touch bt slider 3", 80, 80};
    case 12: return {"dali touch bt slider 4", 80, 80};
    case 13: return {"dali touch bt slider 5", 80, 80};
    case 14: return {"dali touch bt slider 6", 80, 80};
    case 15: return {"indicator_empty", 80, 80};
    case 16: return {"indicator_full", 80, 80};
    case 17: return {"indicator_dis", 80, 80};
    case 18: return {"tp2_frame", 740, 724};
    case 19: return {"instances_enabled", 64, 64};
    case 20: return {"app_control_disable", 64, 64};
    case 21: return {"app_control_na", 64, 64};
    case 22: return {"dali_usb_flash_available", 64, 64};
    case 23: return {"dap_scene", 128, 128};
    case 24: return {"tw_scene", 128, 128};
    case 25: return {"rgb_scene", 128, 128};
    case 26: return {"rgbw_scene", 128, 128};
    case 27: return {"xy_scene", 0, 0};
    case 28: return {"dali2_touch_circle", 256, 256};
    case 29: return {"", 256, 256};  // keyed by its drawing
    case 30: return {"dali2_touch_tc_circle", 256, 256};
    case 31: return {"dali2_touch_rgb_circle", 256, 256};
    case 32: return {"dali2_touch_rgb_slider", 500, 100};
    case 33: return {"brightness_icon", 256, 256};
    case 34: return {"close_icon", 258, 258};
    case 35: return {"close_hover_icon", 258, 258};
    case 36: return {"globe_icon", 272, 272};
    case 37: return {"left_arrow_icon", 64, 64};
    case 38: return {"right_arrow_icon", 64, 64};
    case 39: return {"check_icon", 128, 128};
    case 40: return {"uncheck_icon", 128, 128};
    case 41: return {"", 0, 0};  // keyed by embedded picture 59
    case 42: return {"", 0, 0};  // keyed by its greyed form
    case 43: return {"", 256, 256};  // keyed by its drawing
    case 44: return {"vessa_icon", 256, 256};
    case 45: return {"", 1814, 550};  // keyed by its drawing
    default: return {nullptr, 0, 0};
    }
}

// For these numbers the width asked for is a rotation in degrees. Number 29 takes one as well but
// is drawn on another route, so it is not listed here.
bool is_wheel(int n) { return n == 28 || n == 30 || n == 31; }

// Flat caps end a stroke exactly at its end points, so the coordinates in the recipes are the true
// ends of the lines.
QPen pen(std::uint32_t argb, double width) { return QPen(argb_colour(argb), width, Qt::SolidLine, Qt::FlatCap); }

// Sets the pen and brush it needs and does not restore them, like ring and line below. Code that
// draws directly after one of these must set its own pen and brush again.
void disc(QPainter& p, std::uint32_t argb, QRectF r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(argb_colour(argb));
    p.drawEllipse(r);
}

// The stroke is centred on the outline: width 4 in {4, 4, 72, 72} covers 2 to 78 on both axes and
// so stays inside an 80 pixel canvas.
void ring(QPainter& p, std::uint32_t argb, double width, QRectF r)
{
    p.setPen(pen(argb, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
}

void line(QPainter& p, std::uint32_t argb, double width, QPointF a, QPointF b)
{
    p.setPen(pen(argb, width));
    p.drawLine(a, b);
}

// Laid out for a 64 x 64 canvas. The translucent ring reaches from 1 to 64 and darkens the rim of
// the disc. The letter is not centred by measuring, so each caller passes a position that suits
// its letter.
void letter_badge(QPainter& p, std::uint32_t fill, const wchar_t* letter, float x, float y, std::uint32_t colour)
{
    disc(p, fill, {3, 3, 59, 59});
    ring(p, 0x30202020, 6, {4, 4, 57, 57});
    const float pos[2] = {x, y};
    const int offset[2] = {0, 0};
    shared_gdiplus_text_writer().draw_text(p, letter, 0, 45, 1, pos, 1, 0, 0, colour, offset);
}

// Builds a disc from triangles between the centre (127, 127) and a circle of radius 124. The first
// one starts at -rotation - 90 degrees, which is the top at rotation 0; a growing rotation moves
// it anticlockwise. Count times step must make 360 to close the disc: 150 x 2.4, 500 x 0.72 and
// 255 x 360/255 do.
void wedges(QPainter& p, int count, double step_degrees, double rotation, const std::function<QColor(int)>& colour)
{
    const QPointF c(127, 127);
    const double r = 124;
    double a = -rotation - 90;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i, a += step_degrees) {
        const double a0 = a * std::numbers::pi / 180, a1 = (a + step_degrees) * std::numbers::pi / 180;
        QPolygonF wedge;
        wedge << c << QPointF(c.x() + r * std::cos(a0), c.y() + r * std::sin(a0))
              << QPointF(c.x() + r * std::cos(a1), c.y() + r * std::sin(a1));
        p.setBrush(colour(i));
        p.drawPolygon(wedge);
    }
}

// The colours of the colour-temperature band, 2500 K to 9700 K.
std::vector<std::uint32_t> tw_band_colours()
{
    std::vector<std::uint32_t> colours;
    // Both ends are included, so the band has (9700 - 2500) / 300 + 1 = 25 colours.
    for (int k = 2500; k <= 9700; k += 300) {
        COLORREF c = 0;
        // The division is in whole numbers: 2500 gives 400 and 9700 gives 103. Without a registry
        // c stays 0, and the band keeps its length.
        if (g_picture_registry) g_picture_registry->mirek_rgb(static_cast<std::uint16_t>(1000000 / k), c);
        colours.push_back(colorref_to_argb(c));
    }
    return colours;
}

// The scene wheel: sixteen scene names that turn with the wheel, in 16 steps a turn.
xml_drawing scene_wheel_drawing(double rotation)
{
    xml_drawing d(0);
    d.width = 256, d.height = 256;
    auto background = std::make_shared<picture_element_path>();
    background->brush = std::make_shared<drawing_brush>(0);
    background->brush->colour = 0xFF6D6E70;
    background->primitives.push_back(std::make_shared<path_prim_rect>(0, 0, 255, 255));
    d.elements.push_back(background);
    // Fixed places, clockwise from the top. Rotation changes which name stands at a place, not the
    // places themselves.
    static const int at[16][2] = {{101, 18}, {148, 37}, {173, 61}, {190, 91}, {191, 121}, {191, 157},
                                  {177, 184}, {151, 206}, {98, 222}, {45, 206}, {18, 181}, {4, 150},
                                  {4, 118},   {8, 87},    {25, 61},  {41, 40}};
    // One step for each 22.5 degrees, cut down to a whole number: 45 gives 180 / 90 = 2, so "Scene
    // 2" stands at the top, while 22 gives 88 / 90 = 0.
    const int s = static_cast<int>(rotation * 4) / 90;
    for (int j = 0; j < 16; ++j) {
        auto text = std::make_shared<picture_element_text>();
        // The second modulo keeps the number in 0 to 15 even for a negative s. With s = 14 and j =
        // 5 the name is "Scene 3".
        text->text = L"Scene " + std::to_wstring(((s + j) % 16 + 16) % 16);
        text->size = 12.3f;
        text->colour = 0xF0FFFFFF;
        text->spacing = -0.3f;
        text->x = static_cast<float>(at[j][0]);
        text->y = static_cast<float>(at[j][1]);
        d.elements.push_back(text);
    }
    return d;
}

// Paints one recipe in the coordinates of its natural size; the caller stretches the finished
// image. The caller has already turned antialiasing on, and a number without a case leaves the
// canvas as it was.
void draw_recipe(QPainter& p, int n, double rotation, const picture_registry& registry)
{
    switch (n) {
    case 8:
        p.setPen(pen(0xFF404040, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, 5, 70, 70), 4, 4);
        for (int y : {20, 40, 60}) {
            disc(p, 0xD0424242, QRectF(20, y, 5, 5));
            line(p, 0xD0424242, 4, QPointF(40, y), QPointF(60, y));
        }
        break;
    case 9:
        p.setPen(Qt::NoPen);
        p.setBrush(argb_colour(0xD0303030));
        p.drawRoundedRect(QRectF(12, 2, 55, 75), 9, 9);
        break;
    case 10:
        p.setPen(pen(0xD0303030, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(12, 2, 55, 75), 9, 9);
        break;
    case 11: disc(p, 0xD0303030, {4, 4, 71, 71}); break;
    case 12: ring(p, 0xD0303030, 4, {4, 4, 71, 71}); break;
    case 13: line(p, 0xD0303030, 4, {40, 2}, {40, 78}); break;
    case 14:
        ring(p, 0xD0303030, 4, {20, 21, 40, 40});
        line(p, 0xD0303030, 4, {40, 4}, {40, 21});
        line(p, 0xD0303030, 4, {40, 61}, {40, 78});
        break;
    case 15: ring(p, 0xD0303030, 4, {4, 4, 72, 72}); break;
    case 16:
        ring(p, 0xD0303030, 4, {4, 4, 72, 72});
        disc(p, 0xDD606060, {10, 10, 60, 60});
        break;
    case 17: ring(p, 0xD0AAAAAA, 4, {4, 4, 72, 72}); break;
    case 19: letter_badge(p, 0xFFFF8000, L"i", 18, 6, 0xFFFFFFFF); break;
    case 20: letter_badge(p, 0xFFFF0000, L"A", 10, 7, 0xFFFFFFFF); break;
    case 21: letter_badge(p, 0xFFC0C0C0, L"A", 10, 7, 0x7F101010); break;
    case 25:
        disc(p, 0x9FFF0000, {32, 0, 60, 60});
        disc(p, 0x9F00FF00, {0, 64, 60, 60});
        disc(p, 0x9F0000FF, {64, 64, 60, 60});
        break;
    case 26:
        disc(p, 0x9FFF0000, {0, 0, 61, 61});
        disc(p, 0x9F00FF00, {66, 0, 61, 61});
        disc(p, 0x9F0000FF, {0, 66, 61, 61});
        disc(p, 0x9FFFFFFF, {66, 66, 61, 61});
        for (QPointF at : {QPointF(0, 0), QPointF(65, 0), QPointF(0, 65), QPointF(65, 65)})
            ring(p, 0x7F000000, 1, QRectF(at, QSizeF(61, 61)));
        break;
    case 28:
    case 30:
    case 31: {
        // With antialiasing on, the background would shine through as thin lines along the shared
        // edges of neighbouring wedges. It is turned on again for the strokes, shapes and texts
        // that follow.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(0, 0, 255, 255), argb_colour(0xFF6D6E70));
        if (n == 28) {
            // The grey runs from 0 in the first wedge to 255 in the last (149 x 255 / 149), so
            // black meets white where the turn closes.
            wedges(p, 150, 2.4, rotation, [](int i) { const int g = i * 255 / 149; return QColor(g, g, g); });
        } else if (n == 30) {
            static const int tc[10][3] = {{254, 195, 65},  {253, 204, 132}, {254, 212, 160}, {251, 219, 189},
                                          {253, 239, 223}, {251, 251, 252}, {222, 228, 243}, {182, 204, 234},
                                          {175, 193, 227}, {141, 181, 224}};
            // Each of the ten colours fills 50 wedges of 0.72 degrees, a sector of 36 degrees.
            wedges(p, 500, 36.0 / 50, rotation, [](int i) { const int* c = tc[i / 50]; return QColor(c[0], c[1], c[2]); });
            p.setRenderHint(QPainter::Antialiasing, true);
            // Five whole diameters, 36 degrees apart, cover all ten borders between the sectors.
            // Drawn in the background colour, they look like gaps and turn with the wheel.
            for (int i = 0; i < 5; ++i) {
                const double a = (-rotation - 90 + 36 * i) * std::numbers::pi / 180;
                line(p, 0xFF6D6E70, 17, {127 + 124 * std::cos(a), 127 + 124 * std::sin(a)},
                     {127 - 124 * std::cos(a), 127 - 124 * std::sin(a)});
            }
        } else {
            wedges(p, 255, 360.0 / 255, rotation, [](int i) {
                // f runs from 0 to 255, and each palette colour spans 256 / 40 = 6.4 of it. For i
                // = 127, f is 127, k is 19 and t is (127 - 121.6) / 6.4 = 0.84, so the wedge is
                // mostly entry 20. The last wedge has k = 39 and blends towards entry 0.
                const int f = i * 255 / 254;
                const int k = static_cast<int>(std::floor(f / 6.4));
                const double t = (f - 6.4 * k) / 6.4;
                const QColor a = argb_colour(touch_palette[k % 40]), b = argb_colour(touch_palette[(k + 1) % 40]);
                return QColor(static_cast<int>((1 - t) * a.red() + t * b.red()),
                              static_cast<int>((1 - t) * a.green() + t * b.green()),
                              static_cast<int>((1 - t) * a.blue() + t * b.blue()));
            });
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        // These shapes and texts are common to the three wheels and take no rotation, so they stay
        // still while the colours turn beneath them.
        draw_shape_records(p, diagrams::wheel_shapes, {0, 0});
        draw_text_records(p, diagrams::wheel_texts, 0, {0, 0});
        break;
    }
    case 2:
        draw_shape_records(p, diagrams::corridor5_shapes, {0, 0});
        draw_text_records(p, diagrams::corridor5_texts, 0, {0, 0});
        break;
    case 3:
        draw_shape_records(p, diagrams::corridor4_shapes, {0, 0});
        draw_text_records(p, diagrams::corridor4_texts, 0, {0, 0});
        break;
    case 6:
    case 7:
        draw_shape_records(p, diagrams::thermostat_shapes, {0, 0});
        draw_text_records(p, n == 6 ? diagrams::heating_texts : diagrams::cooling_texts, 0, {0, 0});
        break;
    case 22: draw_placement_records(p, diagrams::flash_available, {0, 0}); break;
    case 23: draw_placement_records(p, diagrams::dap_scene, {0, 0}); break;
    case 39: draw_placement_records(p, diagrams::check_icon, {0, 0}); break;
    case 24: {
        std::vector<std::uint32_t> colours = tw_band_colours();
        // Rotating through reverse iterators moves the last six colours to the front. The list of
        // 25 then starts with the colour of 8200 K, and 2500 K stands at index 6, about a quarter
        // of the ring further on.
        std::rotate(colours.rbegin(), colours.rbegin() + 6, colours.rend());
        p.drawImage(QPointF(0, 0), picture_registry::make_colour_ring_bitmap(colours, 64));
        p.setPen(QPen(argb_colour(0xA0646464), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1, 1, 126, 126));
        disc(p, 0x90FFFFFF, {32, 32, 65, 65});
        break;
    }
    case 32: p.drawImage(QPointF(0, 0), make_stripe_bitmap(QSize(500, 100), touch_palette, 40)); break;
    case 33: {
        // The part of a 40 pixel ray along each axis at 45 degrees, about 28.3. It makes the
        // diagonal rays as long as the straight ones.
        const double d = 40 / std::sqrt(2.0);
        for (auto [a, b] : {std::pair{QPointF(0, 127), QPointF(40, 127)}, {QPointF(255, 127), QPointF(215, 127)},
                            {QPointF(127, 0), QPointF(127, 40)}, {QPointF(127, 255), QPointF(127, 215)},
                            {QPointF(37.2, 37.2), QPointF(37.2 + d, 37.2 + d)},
                            {QPointF(37.2, 217.8), QPointF(37.2 + d, 217.8 - d)},
                            {QPointF(217.8, 37.2), QPointF(217.8 - d, 37.2 + d)},
                            {QPointF(217.8, 217.8), QPointF(217.8 - d, 217.8 - d)}})
            line(p, 0xFF202020, 8, a, b);
        ring(p, 0xFF202020, 10, {82, 82, 92, 92});
        break;
    }
    case 34:
    case 35: {
        p.fillRect(QRectF(0, 0, 256, 256), argb_colour(0xFFCCCCCC));
        // Both numbers share the layout; 35 differs only in the colour and the thickness of the
        // cross.
        const std::uint32_t c = n == 34 ? 0xFF202020 : 0xFFFF2020;
        const double w = n == 34 ? 10 : 25;
        line(p, c, w, {68, 68}, {187, 187});
        line(p, c, w, {68, 187}, {187, 68});
        p.setPen(pen(0xFF202020, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0, 0, 252, 252));
        break;
    }
    case 36:
        ring(p, 0xFF0A84FF, 5, {3.7, 3.7, 256, 256});
        ring(p, 0xFF0A84FF, 5, {67.7, 3.7, 128, 256});
        line(p, 0xFF0A84FF, 5, {131.7, 3.7}, {131.7, 258.7});
        line(p, 0xFF0A84FF, 5, {26.7, 67.7}, {237.7, 67.7});
        line(p, 0xFF0A84FF, 5, {3.7, 131.7}, {258.7, 131.7});
        line(p, 0xFF0A84FF, 5, {26.7, 195.7}, {237.7, 195.7});
        break;
    case 37:
    case 38: {
        ring(p, 0x5F101010, 5, {5, 5, 54, 54});
        // The arrow is two strokes from the tip to points 15 above and below its height. The tip
        // lies left of the back for 37 (20 against 35) and right of it for 38 (40 against 25).
        const double tip = n == 37 ? 20 : 40, back = n == 37 ? 35 : 25;
        line(p, 0x5F101010, 5, {tip, 32}, {back, 17});
        line(p, 0x5F101010, 5, {tip, 32}, {back, 47});
        break;
    }
    case 40: disc(p, 0x5F505050, {8, 8, 111, 111}); break;
    case 44: {
        p.fillRect(QRectF(0, 0, 255, 255), Qt::black);
        // Source mode writes the transparent colour itself and so cuts a round hole into the black
        // square; in SourceOver mode a fully transparent fill changes nothing. The mode has to go
        // back before the next disc, which covers the lower left of the hole and leaves a
        // crescent.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        disc(p, 0x00000000, {25.48, 30.48, 184.32, 184.32});
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        disc(p, 0xFF000000, {-20.8, 64.84, 174.08, 174.08});
        break;
    }
    default: (void)registry; break;
    }
}

}  // namespace

namespace {

// The size asked for joins the key; the picture is stretched to it.
shared_picture& finish_picture(shared_picture& out, const shared_picture& source, bool key_only, QSize size)
{
    // source must be another object than out, because out is emptied before source is read.
    out.clear();
    out.key = source.key;
    // Both sides must be at least 1. With (-1, -1) the natural size stays and the key gets no
    // size, so it differs from the key of a request that names the same size outright.
    const bool rescale = size.width() >= 1 && size.height() >= 1;
    if (rescale) {
        const std::int32_t wh[2] = {size.width(), size.height()};
        out.key.add_bytes(wh, sizeof wh);
    }
    if (key_only || !source.has_image()) return out;
    if (!rescale) {
        out.image = source.image;
        return out;
    }
    QImage scaled = make_argb_bitmap(size.width(), size.height(), 0);
    if (scaled.isNull()) return out;
    QPainter p(&scaled);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QRectF(0, 0, size.width(), size.height()), *source.image);
    // The painter has to release the bitmap before it is moved away.
    p.end();
    out.image = share_image(std::move(scaled));
    return out;
}

// Pictures drawn by the drawing model: the scene wheel (29) and the gear (43).
shared_picture& draw_drawn_picture(shared_picture& out, int number, bool key_only, QSize size)
{
    out.clear();
    if (number == 29) {
        // A width of 0 or less, as in the natural size (-1, -1), means no rotation.
        const double rotation = size.width() > 0 ? size.width() : 0;
        const xml_drawing d = scene_wheel_drawing(rotation);
        // Rotation enters the drawing only through the scene names, so all rotations within one
        // step of 22.5 degrees give the same drawing.
        out.key = d.get_hash();
        if (key_only) return out;
        // The hash is kept aside and set again after render, so key-only and full requests end
        // with the same key.
        const sha1_digest key = out.key;
        d.render(out);
        out.key = key;
        if (!out.has_image()) return out;
        // These records are painted over the rendered image and are not part of the hashed
        // drawing; editing them does not change the key.
        QPainter p(out.image.get());
        prepare_element_painter(p);
        draw_shape_records(p, diagrams::scene_wheel_shapes, {0, 0});
        draw_text_records(p, diagrams::wheel_texts, 0, {0, 0});
        return out;
    }
    xml_drawing gear(0);
    // A negative width alone selects 256 x 256. The size goes into the gear drawing itself, so the
    // gear is built at that size and not stretched to it.
    if (size.width() < 0) size = QSize(256, 256);
    make_gear_drawing(gear, size.width(), size.height());
    out.key = gear.get_hash();
    if (key_only) return out;
    return gear.render(out);
}

}  // namespace

bool builtin_picture_known(int number) { return recipe_of(number).key != nullptr; }

// Leaves out empty for a number without a recipe and while there is no registry. The size means
// different things on the routes below, so the order of the tests matters: 29 and the wheels must
// be caught before the width is read as a size.
shared_picture& draw_builtin_picture(shared_picture& out, int number, bool key_only, QSize size)
{
    out.clear();
    const recipe r = recipe_of(number);
    if (!r.key || !g_picture_registry) return out;
    if (number == 18) size = QSize(-1, -1);  // the frame is never rescaled
    if (number == 29 || number == 43) return draw_drawn_picture(out, number, key_only, size);
    if (number == 41 || number == 42 || number == 45 || number == 27) {
        shared_picture source;
        if (number == 27) {
            g_picture_registry->get_picture(source, 862, key_only);
            // The image is that of picture 862, but the key is its own, so the two stay apart
            // wherever pictures are found by key.
            source.key = sha1_digest(r.key);
        } else if (number == 45) {
            make_housing_picture(source, key_only);
        } else {
            if (number == 41) g_picture_registry->get_picture(source, first_embedded_id + 59, key_only);
            else g_picture_registry->get_disabled_picture(source, first_embedded_id + 59, key_only);
            if (!key_only) {
                // A key-only request skips the scaling, so the key from before it is put back to
                // make both kinds of request agree.
                const sha1_digest key = source.key;
                g_picture_registry->scale_picture(source, source, 0.25f);
                source.key = key;
            }
        }
        return finish_picture(out, source, key_only, size);
    }
    out.key = sha1_digest(r.key);
    double rotation = 0;
    if (is_wheel(number)) {
        rotation = size.width() > 0 ? size.width() : 0;
        // 2 x rotation x pi / 360 is the rotation in radians, 1.5708 for 90 degrees. It joins the
        // key so that a turned wheel is told from an unturned one.
        const float radians = static_cast<float>(2 * rotation * 3.1415927f) / 360.0f;
        out.key.add_value(radians);
        // The width has been used up as a rotation. Left in place, it could be taken for a size by
        // the test below and the wheel stretched to it.
        size = QSize(-1, -1);
    }
    const bool rescale = size.width() >= 1 && size.height() >= 1;
    if (rescale) {
        const std::int32_t wh[2] = {size.width(), size.height()};
        out.key.add_bytes(wh, sizeof wh);
    }
    // The key is complete here; the code below adds only the image.
    if (key_only) return out;
    QImage image;
    if (number == 4) {
        shared_picture band;
        make_dali_0_10v_colour_band(band);
        if (band.has_image()) image = *band.image;
    } else if (number == 5) {
        image = picture_registry::make_gradient_bitmap_from_vector(tw_band_colours(), 500, 50);
    } else {
        image = make_argb_bitmap(r.width, r.height, 0);
        if (image.isNull()) return out;
        if (number == 18) {
            shared_picture frame;
            // The frame is drawn into a shared_picture, so the blank canvas is wrapped in a
            // temporary one. Only its image is taken over, and out keeps the key made above.
            frame.image = share_image(std::move(image));
            draw_touch_panel_frame(frame);
            out.image = frame.image;
            return out;
        }
        // Declared in this block so that the painter is gone before the image is stretched or
        // moved below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        draw_recipe(p, number, rotation, *g_picture_registry);
    }
    // The finished picture is stretched to both sides separately, so a size with other proportions
    // distorts it.
    if (rescale && !image.isNull()) {
        QImage scaled = make_argb_bitmap(size.width(), size.height(), 0);
        QPainter p(&scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(QRectF(0, 0, size.width(), size.height()), image);
        p.end();
        image = std::move(scaled);
    }
    out.image = share_image(std::move(image));
    return out;
}

void register_builtin_pictures(picture_registry& registry)
{
    // The lambda returns by value, so the picture behind the returned reference is copied before
    // the local p is destroyed.
    registry.set_code_drawn_pictures([](int number, int width, int height, bool key_only) {
        shared_picture p;
        return draw_builtin_picture(p, number, key_only, QSize(width, height));
    });
}

// Scales each colour channel by one byte of tint over 127: 127 keeps it, 254 doubles it and 0
// removes it. The lowest byte belongs to the first channel, so 0x7F7FFE doubles that one and keeps
// the other two. Alpha is unchanged.
shared_picture& get_tinted_picture(picture_registry& registry, shared_picture& out, const int& id, int tint,
                                   bool key_only)
{
    shared_picture source;
    registry.get_picture(source, id, key_only);
    out.clear();
    // The key comes from the id and the tint, not from the pixels, so it is the same with and
    // without key_only.
    out.key = picture_registry::resource_key(id);
    const std::int32_t t = tint;
    out.key.add_value(t);
    if (key_only || !source.has_image()) return out;
    colour_matrix m{};
    m[0][0] = static_cast<float>(tint & 0xFF) / 127.f;
    m[1][1] = static_cast<float>((tint >> 8) & 0xFF) / 127.f;
    m[2][2] = static_cast<float>((tint >> 16) & 0xFF) / 127.f;
    m[3][3] = 1;
    m[4][4] = 1;
    out.image = share_image(apply_colour_matrix(*source.image, m));
    return out;
}

shared_picture& get_picture_copy(picture_registry& registry, shared_picture& out, const int& id)
{
    shared_picture source;
    registry.get_picture(source, id);
    out = clone_picture(source);
    return out;
}

// Asks for the key alone first, so the marked bitmap is made only when the registry has none under
// that key. Both ways return an object handed out by the registry, not one of the locals.
const shared_picture& get_cached_marked_bitmap(picture_registry& registry, const int& bitmap_id, const int& element,
                                               int x, int y)
{
    shared_picture key;
    registry.get_marked_bitmap(key, bitmap_id, element, x, y, true);
    if (const auto* cached = registry.find_cached(key.key)) return *cached;
    shared_picture full;
    registry.get_marked_bitmap(full, bitmap_id, element, x, y);
    return registry.add_cached(full);
}
