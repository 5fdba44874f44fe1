/*
 * Makes the charts, legends, colour icons and spinner frames shown as pictures. Some are assembled
 * from path and text elements and rendered by the drawing model, one is parsed from XML kept in
 * the code, and others are painted straight onto a bitmap. The dim-to-warm chart joins two ways: a
 * fixed background is rendered first and the curves are painted over it. Code that paints directly
 * also has to form the key itself, from the values that tell one picture from another.
 */
#include "configurator/ui/charts.h"

#include "configurator/ui/picture_registry.h"

#include <QLinearGradient>

#include <cmath>
#include <string>

namespace {

std::shared_ptr<drawing_pen> pen(float width, std::uint32_t colour, std::uint8_t start_cap, std::uint8_t end_cap,
                                 std::uint8_t dash_style = 0)
{
    auto p = std::make_shared<drawing_pen>();
    p->width = width;
    p->colour = colour;
    p->start_cap = start_cap;
    p->end_cap = end_cap;
    p->dash_style = dash_style;
    return p;
}

void line(picture_element_path& path, float x1, float y1, float x2, float y2)
{
    path.primitives.push_back(std::make_shared<path_prim_line>(x1, y1, x2, y2));
}

// The path stays open: closing it would join the end of a curve or arrowhead back to its start.
void polyline(picture_element_path& path, std::vector<point_f> points)
{
    auto p = std::make_shared<path_prim_polyline>();
    p->points = std::move(points);
    p->closed = false;
    path.primitives.push_back(std::move(p));
}

// Maps level 0 to x = 50 and level 254 to 254 x 2.2047243 + 50 = 610, the ends of the sloping line
// in the threshold chart.
float level_x(int level) { return static_cast<float>(level * 2.2047243 + 50); }
// The height of that sloping line at x: 290 at x = 50 and 40 at x = 610. The constants repeat the
// line's end points in the axes list, so both must change together.
float fade_height(float x) { return static_cast<float>(312.32144 - x * 0.44642857); }

}  // namespace

// t holds four levels, with 255 for one that is not used. While the level rises, t[0] switches on
// and t[1] off again; while it falls, t[3] switches off and t[2] on again. The second switch of
// each pair counts only if the first one is used and lies before it in the direction of travel.
xml_drawing build_switching_threshold_drawing(const std::uint8_t t[4])
{
    xml_drawing d(0);
    d.width = 640, d.height = 440;

    auto background = std::make_shared<picture_element_path>();
    background->brush = std::make_shared<drawing_brush>(0);
    background->brush->colour = 0x3FFFFFFF;
    background->primitives.push_back(std::make_shared<path_prim_rect>(0, 0, 640, 440));
    d.elements.push_back(background);

    auto axes = std::make_shared<picture_element_path>();
    axes->pen = pen(2, 0xFF000000, 2, 2);
    // The seventh entry is the sloping line that fade_height follows; the others are the axes,
    // their arrowheads and the marks for level 254.
    for (auto [a, b, c, e] : std::initializer_list<std::array<float, 4>>{
             {50, 290, 630, 290}, {620, 285, 620, 290}, {620, 295, 620, 290}, {50, 290, 50, 10},
             {45, 20, 50, 10}, {55, 20, 50, 10}, {50, 290, 610, 40}, {610, 40, 630, 40}, {47, 40, 53, 40}})
        line(*axes, a, b, c, e);
    d.elements.push_back(axes);

    // (level, state) of both curves, mapped to the canvas.
    std::vector<point_f> rising, falling;
    // Off lies at y = 420 and on at 380. The falling curve below is shifted up by 1.7 steps, to
    // 352 and 312, so the two never cover each other.
    auto rise = [&](int level, int state) { rising.push_back({level_x(level), 420.0f - state * 40.0f}); };
    auto fall = [&](int level, int state) {
        falling.push_back({level_x(level), static_cast<float>(420 - (state + 1.7) * 40)});
    };
    int state = 0;
    rise(0, 0);
    // Two points at one x make a vertical step. With t = {100, 200, 50, 150} the rising curve is
    // off to 100, on to 200 and off to 254; the falling one is on from 254 to 150, off to 50 and
    // on to 0.
    if (t[0] != 255) {
        rise(t[0], 0), rise(t[0], 1), state = 1;
        // A switch-off level at or below t[0] is left out, since the curve would have to turn back
        // to reach it.
        if (t[1] != 255 && t[1] > t[0]) rise(t[1], 1), rise(t[1], 0), state = 0;
    }
    rise(254, state);
    // The falling curve starts switched on at 254, whatever state the rising curve ended in.
    state = 1;
    fall(254, 1);
    if (t[3] != 255) {
        fall(t[3], 1), fall(t[3], 0), state = 0;
        if (t[2] != 255 && t[2] < t[3]) fall(t[2], 0), fall(t[2], 1), state = 1;
    }
    fall(0, state);

    auto up_curve = std::make_shared<picture_element_path>();
    up_curve->pen = pen(2, 0xFFFF0000, 2, 2);
    // Adds an open arrowhead in the middle of each flat piece longer than 40 pixels (19 levels or
    // more) and of each step to a smaller y, which is a switch-on. Steps back down get none.
    for (std::size_t i = 0; i + 1 < rising.size(); ++i) {
        const auto p = rising[i], q = rising[i + 1];
        if (p.y == q.y && q.x - p.x > 40) {
            const float m = (p.x + q.x) / 2;
            polyline(*up_curve, {{m - 10, p.y - 5}, {m + 10, p.y}, {m - 10, p.y + 5}});
        } else if (p.y != q.y && p.y > q.y) {
            const float m = (p.y + q.y) / 2;
            polyline(*up_curve, {{p.x - 5, m + 10}, {p.x, m - 10}, {p.x + 5, m + 10}});
        }
    }
    polyline(*up_curve, rising);
    d.elements.push_back(up_curve);

    auto down_curve = std::make_shared<picture_element_path>();
    down_curve->pen = pen(2, 0xFF0000FF, 2, 2);
    // The mirror image of the loop above: this curve runs from right to left, so the x difference
    // and the arrowheads are reversed, and the steps marked are those that switch off.
    for (std::size_t i = 0; i + 1 < falling.size(); ++i) {
        const auto p = falling[i], q = falling[i + 1];
        if (p.y == q.y && p.x - q.x > 40) {
            const float m = (p.x + q.x) / 2;
            polyline(*down_curve, {{m + 10, p.y - 5}, {m - 10, p.y}, {m + 10, p.y + 5}});
        } else if (p.y != q.y && q.y > p.y) {
            const float m = (p.y + q.y) / 2;
            polyline(*down_curve, {{p.x - 5, m - 10}, {p.x, m + 10}, {p.x + 5, m - 10}});
        }
    }
    polyline(*down_curve, falling);
    d.elements.push_back(down_curve);

    auto guides = std::make_shared<picture_element_path>();
    guides->pen = pen(0.5f, 0xFF000000, 0, 0, 3);
    line(*guides, 50, 40, 610, 40);
    // For each vertical step of either curve, a dashed line goes up from the step's upper end to
    // the sloping line and from there left to the axis. Level 127 gives x = 330 and f = 312.3 -
    // 147.3 = 165.
    for (const auto* curve : {&rising, &falling})
        for (std::size_t i = 0; i + 1 < curve->size(); ++i) {
            const auto p = (*curve)[i], q = (*curve)[i + 1];
            if (p.y == q.y) continue;
            const float x = p.x, top = std::min(p.y, q.y), f = fade_height(x);
            line(*guides, x, top, x, f);
            line(*guides, x, f, 50, f);
        }
    d.elements.push_back(guides);

    struct label { const wchar_t* text; float size, x, y, spacing; std::uint32_t colour; };
    // The on and off labels are placed 12 above the curve heights they name: 408 and 368 for 420
    // and 380, 340 and 300 for 352 and 312. If the curves move, these must move too.
    for (const auto& l : {label{L"off", 28, 0, 408, -0.3f, 0xFF7F0000}, label{L"on", 28, 0, 368, -0.3f, 0xFF7F0000},
                          label{L"off", 28, 0, 340, -0.3f, 0xFF00007F}, label{L"on", 28, 0, 300, -0.3f, 0xFF00007F},
                          label{L"254", 25, 0, 28, -0.35f, 0xFF000000},
                          label{L"t[sec]", 25, 560, 250, -0.35f, 0xFF000000}}) {
        auto text = std::make_shared<picture_element_text>();
        text->text = l.text;
        text->size = l.size;
        text->x = l.x, text->y = l.y;
        text->spacing = l.spacing;
        text->colour = l.colour;
        d.elements.push_back(text);
    }
    return d;
}

shared_picture& make_switching_threshold_graph(shared_picture& out, const std::uint8_t thresholds[4])
{
    return build_switching_threshold_drawing(thresholds).render(out);
}

// The filled outline and the thin marker lines are separate elements that repeat the same places:
// the corners at x 114, 157, 590, 630, 1188 and 1231 return, at most one pixel off, in the lines
// running down to y = 417. Colours are written both in decimal and in hex; 4278190080 is the same
// number as #ff000000.
const char* motion_control_graph_xml()
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<drawings>
	<drawing id="1" name="motion_control_graph" w="1600" h="480" r="0">
		<color-map>
			<clr id="0" c="4026531840"/>
		</color-map>
		<text t="III." s="1" z="32" x="19" y="100" p="-0.3" g="0"/>
		<text t="II." s="1" z="32" x="29" y="229" p="-0.3" g="0"/>
		<text t="I." s="1" z="32" x="39" y="358" p="-0.3" g="0"/>
		<text t="1." s="1" z="32" x="118" y="426" p="-0.3" g="0"/>
		<text t="2." s="1" z="32" x="357" y="426" p="-0.3" g="0"/>
		<text t="3." s="1" z="32" x="593" y="426" p="-0.3" g="0"/>
		<text t="4." s="1" z="32" x="892" y="426" p="-0.3" g="0"/>
		<text t="5." s="1" z="32" x="1192" y="426" p="-0.3" g="0"/>
		<text t="Movement State" z="32" x="140" y="20" p="-0.3" g="0"/>
		<text t="Transition State" z="32" x="740" y="20" p="-0.3" g="0"/>
		<text t="Vacant State" z="32" x="1240" y="20" p="-0.3" g="0"/>
		<path>
			<br t="0" c="4288519838"/>
			<pl c="114,374,157,115,590,115,630,245,1188,245,1231,375,114,374" l="true"/>
		</path>
		<path>
			<pn p="2" c="4278190080" s="2" e="3"/>
			<l x="114" y="375" a="1290" b="375"/>
			<l x="114" y="49" a="114" b="375"/>
		</path>
		<path>
			<br t="0" c="#ff000000"/>
			<pl c="1285,380,1285,370,1295,375" l="true"/>
		</path>
		<path>
			<br t="0" c="#ff000000"/>
			<pl c="109,54,119,54,114,44" l="true"/>
		</path>
		<path>
			<pn p="1" c="4278190080" s="1" e="2"/>
			<l x="114" y="375" a="114" b="417"/>
			<l x="157" y="116" a="157" b="417"/>
			<l x="591" y="116" a="591" b="417"/>
			<l x="1189" y="247" a="1189" b="417"/>
			<l x="1231" y="375" a="1231" b="417"/>
			<l x="630" y="245" a="630" b="417"/>
			<l x="70" y="116" a="158" b="116"/>
			<l x="70" y="245" a="630" b="245"/>
			<l x="70" y="374" a="114" b="374"/>
			<l x="114" y="400" a="157" b="400"/>
			<l x="159" y="400" a="588" b="400"/>
			<l x="592" y="400" a="628" b="400"/>
			<l x="632" y="400" a="1187" b="400"/>
			<l x="1190" y="400" a="1230" b="400"/>
		</path>
	</drawing>
</drawings>
)";
}

shared_picture& make_motion_control_graph(shared_picture& out)
{
    out.clear();
    // The XML is parsed anew on each call. If it gives no drawing, out stays empty.
    if (auto d = parse_drawing_document(motion_control_graph_xml())) d->render(out);
    return out;
}

// Paints the label on a scratch bitmap first, because its width is known only once the writer
// reports where the text ended, and then copies it into a bitmap cut to that width.
shared_picture& make_group_legend(shared_picture& out, std::uint8_t group)
{
    out.clear();
    const std::wstring text = L"G" + std::to_wstring(group) + L" ";
    QImage scratch = make_argb_bitmap(150, 64, 0);
    int end[2] = {0, 0};
    {
        QPainter g(&scratch);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::TextAntialiasing);
        const float pos[2] = {0, 0};
        const int offset[2] = {0, 0};
        shared_gdiplus_text_writer().draw_text_end(end, g, text, 0, 56, 1, pos, 1.0f, -0.33f, 0, 0xFF0080FF, offset);
    }
    // Only the group number tells these keys apart. Size, colour and spacing are fixed above, and
    // changing them leaves the key as it is.
    out.key = sha1_digest::construct_from_cstring(("group_" + std::to_string(group)).c_str());
    // The reported end is held within the 150 pixels of the scratch bitmap, so a longer label is
    // cut off there.
    const int w = std::clamp(end[0], 0, 150);
    QImage result = make_argb_bitmap(w, 64, 0);
    if (result.isNull()) return out;
    {
        QPainter g(&result);
        g.drawImage(0, 0, scratch);
    }
    out.image = share_image(std::move(result));
    return out;
}

// Gives 36 frames, one for each 10 degrees, in the order of the turn. In each one an arc of 240
// degrees lies on a full ring of the same width.
std::vector<shared_picture> make_spinner_frames(float size)
{
    std::vector<shared_picture> frames;
    // m is both the stroke width and the distance of the outline from the edge, so the thick
    // stroke is not clipped. Size 72 gives m = 10 and a ring 52 across.
    const float m = size / 7.2f;
    const float d = size - 2 * m;
    for (int a = 0; a < 360; a += 10) {
        xml_drawing drawing;
        drawing.width = size, drawing.height = size;
        auto ring = std::make_shared<picture_element_path>();
        ring->pen = pen(m, 0xFF22CDFF, 2, 2);
        ring->primitives.push_back(std::make_shared<path_prim_elipse>(m, m, d, d));
        auto arc = std::make_shared<picture_element_path>();
        arc->pen = pen(m, 0xFF2695F3, 2, 2);
        arc->primitives.push_back(std::make_shared<path_prim_arc>(m, m, d, d, static_cast<float>(a), 240.0f));
        drawing.elements = {ring, arc};
        shared_picture frame;
        drawing.render(frame);
        frames.push_back(std::move(frame));
    }
    return frames;
}

namespace {
// Clockwise from the top, 30 degrees each.
constexpr std::uint32_t wheel_segments[12] = {0xFFF36B21, 0xFFFFE700, 0xFFA8CF38, 0xFF2CB34A,
                                              0xFF01ACA3, 0xFF0DAEE4, 0xFF0072BB, 0xFF53439B,
                                              0xFF7D4199, 0xFFA82068, 0xFFEE2979, 0xFFDE2127};
// Indexed by channel code 0 to 6. The entries have no alpha; it is added where they are used.
constexpr std::uint32_t channel_colour_table[7] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                                   0xFFFFFF, 0xFFBF00, 0x7713FA};

std::shared_ptr<picture_element_path> filled(std::shared_ptr<base_path_prim> prim, std::uint32_t colour)
{
    auto path = std::make_shared<picture_element_path>();
    path->brush = std::make_shared<drawing_brush>(0);
    path->brush->colour = colour;
    path->primitives.push_back(std::move(prim));
    return path;
}
}  // namespace

shared_picture& make_colour_wheel(shared_picture& out, const unsigned& size)
{
    out.clear();
    out.key = sha1_digest::construct_from_cstring("color_wheel");
    const std::uint32_t s = size;
    // The size is part of the key because the wheel is painted anew for each size and not
    // stretched.
    out.key.add_value(s);
    QImage image = make_argb_bitmap(static_cast<int>(size), static_cast<int>(size), 0);
    if (image.isNull()) return out;
    {
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        const float r = static_cast<float>(size / 2);
        for (int i = 0; i < 12; ++i) {
            const int c = 2 * i;
            // The middle of segment i, measured clockwise from three o'clock: 15 + 30 i degrees,
            // plus 270 (4.712389) to begin at the top. For i = 3 that is 375, or 15 degrees, the
            // middle of the pie between three and four o'clock. The gradient runs from the rim at
            // this angle to white at the centre, so it must keep in step with the pie angles
            // below.
            const float m = (c + 1) * 3.1415927f / 12 + 4.712389f;
            QLinearGradient gradient(QPointF(std::cos(m) * r + r, std::sin(m) * r + r), QPointF(r, r));
            gradient.setColorAt(0, argb_colour(wheel_segments[i]));
            gradient.setColorAt(1, Qt::white);
            g.setPen(Qt::NoPen);
            g.setBrush(gradient);
            // Qt turns counter-clockwise from three o'clock: 270 + 30 i clockwise.
            g.drawPie(QRectF(1, 1, size - 2.0, size - 2.0), static_cast<int>(-(270 + 30 * i) * 16), -30 * 16);
        }
    }
    out.image = share_image(std::move(image));
    return out;
}

// The number of codes picks the layout: three circles in a triangle, four squares on a translucent
// ground, or five or six upright stripes. With any other number the drawing has its size but no
// elements.
xml_drawing build_channel_colour_drawing(const std::vector<std::uint8_t>& codes, int size)
{
    xml_drawing d(0);
    d.width = d.height = static_cast<float>(size);
    const float t = static_cast<float>(size);
    auto colour = [&](std::size_t k, std::uint32_t alpha) {
        // A code above 6 takes entry 0, which keeps the index inside the table. Alpha fills the
        // top byte: 0x9F with code 1 gives 0x9FFF0000.
        return (alpha << 24) | channel_colour_table[codes[k] <= 6 ? codes[k] : 0];
    };
    switch (codes.size()) {
    case 3: {
        const rect_f at[3] = {{t / 4, 0, t / 2, t / 2}, {0, t / 2, t / 2, t / 2}, {t / 2, t / 2, t / 2, t / 2}};
        for (std::size_t k = 0; k < 3; ++k)
            d.elements.push_back(filled(std::make_shared<path_prim_elipse>(at[k].x, at[k].y, at[k].w, at[k].h), colour(k, 0x9F)));
        break;
    }
    case 4: {
        d.elements.push_back(filled(std::make_shared<path_prim_rect>(0, 0, t, t), 0x40303030));
        // For t = 32, u is 15 and v is 16: the squares cover 1 to 16 and 16 to 31, so one pixel of
        // the ground shows around them.
        const float u = t / 2 - 1, v = t - u - 1;
        const point_f at[4] = {{1, 1}, {v, 1}, {1, v}, {v, v}};
        for (std::size_t k = 0; k < 4; ++k)
            d.elements.push_back(filled(std::make_shared<path_prim_rect>(at[k].x, at[k].y, u, u), colour(k, 0xFF)));
        break;
    }
    case 5:
    case 6: {
        // Each stripe is one pixel narrower than its share, which leaves a gap. Size 30 with five
        // codes gives stripes 5 wide at 0, 6, 12, 18 and 24.
        const float n = static_cast<float>(codes.size());
        for (std::size_t k = 0; k < codes.size(); ++k)
            d.elements.push_back(filled(std::make_shared<path_prim_rect>(k * t / n, 0, t / n - 1, t - 1), colour(k, 0x9F)));
        break;
    }
    default: break;
    }
    return d;
}

// For the key alone the drawing is still built, since its hash is the key, but it is not rendered.
shared_picture& make_channel_colour_icon(shared_picture& out, const std::vector<std::uint8_t>& codes, bool key_only,
                                         const int& size)
{
    out.clear();
    const xml_drawing d = build_channel_colour_drawing(codes, size);
    if (key_only) {
        out.key = d.get_hash();
        return out;
    }
    return d.render(out);
}

namespace {

// Holds the settings shared by all labels of the chart, so the table below lists only text and
// position.
constexpr picture_text_record chart_label(const wchar_t* text, std::int16_t x, std::int16_t y)
{
    return make_text_record(text, 0, 18, 0, x, y, 1, -0.3f, 0, 0xFF000000);
}

// The tables carry no length. Each ends with its own end marker, and the lists of tables end with
// nullptr, so new entries go before these.
constexpr picture_placement_record dim_to_warm_canvas[] = {make_placement_record(placement_canvas, 800, 400),
                                                           placement_list_end};
// The grid lines, 31 pixels apart, mark 10 to 100 percent and lie within a pixel of the heights
// used for the curves: 50 percent has its line at 211, and a value of 0.5 is drawn at 210.
constexpr picture_shape_record dim_to_warm_shapes[] = {
    make_shape_record(shape_filled_rect, 0xFFFFFFFF, 1, 0, 0, 800, 400),
    make_shape_record(shape_arrow_end, 0xDF202020, 2, 35, 370, 35, 5),
    make_shape_record(shape_arrow_end, 0xDF202020, 2, 30, 365, 795, 365),
    make_shape_record(shape_line, 0xDF202020, 1, 205.2f, 367, 205.2f, 362),
    make_shape_record(shape_line, 0xDF202020, 1, 270.9f, 367, 270.9f, 362),
    make_shape_record(shape_line, 0xDF202020, 1, 365.8f, 367, 365.8f, 362),
    make_shape_record(shape_line, 0xDF202020, 1, 446.1f, 367, 446.1f, 362),
    make_shape_record(shape_line, 0xDF202020, 1, 511.8f, 367, 511.8f, 362),
    make_shape_record(shape_line, 0xDF202020, 1, 614, 367, 614, 362),
    make_shape_record(shape_line, 0xDF202020, 1, 687, 367, 687, 362),
    make_shape_record(shape_line, 0xDF202020, 1, 760, 367, 760, 362),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 335, 785, 335),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 304, 785, 304),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 273, 785, 273),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 242, 785, 242),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 211, 785, 211),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 180, 785, 180),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 149, 785, 149),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 118, 785, 118),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 87, 785, 87),
    make_shape_record(shape_line, 0xBF202020, 0.1f, 35, 56, 785, 56),
    shape_list_end};
// The labels from 10 to 100 up the left side stand 12 above their grid lines, such as 323 for 335
// and 44 for 56.
constexpr picture_text_record dim_to_warm_texts[] = {
    chart_label(L"0", 18, 354),    chart_label(L"10", 8, 323),  chart_label(L"20", 8, 292),
    chart_label(L"30", 8, 261),    chart_label(L"40", 8, 230),  chart_label(L"50", 8, 199),
    chart_label(L"60", 8, 168),    chart_label(L"70", 8, 137),  chart_label(L"80", 8, 106),
    chart_label(L"90", 8, 75),     chart_label(L"100", 0, 44),  chart_label(L"%", 12, 6),
    chart_label(L"0.1", 27, 370),  chart_label(L"0.5", 187, 370), chart_label(L"1", 268, 370),
    chart_label(L"2.5", 355, 370), chart_label(L"5", 443, 370),  chart_label(L"10", 501, 370),
    chart_label(L"25", 604, 370),  chart_label(L"50", 677, 370), chart_label(L"100", 742, 370),
    chart_label(L"%", 780, 370),   text_list_end};
constexpr const picture_placement_record* dim_to_warm_placement_lists[] = {dim_to_warm_canvas, nullptr};
constexpr const picture_shape_record* dim_to_warm_shape_lists[] = {dim_to_warm_shapes, nullptr};
constexpr const picture_text_record* dim_to_warm_text_lists[] = {dim_to_warm_texts, nullptr};

}  // namespace

const static_drawing& dim_to_warm_background()
{
    static const static_drawing background(dim_to_warm_text_lists, dim_to_warm_placement_lists,
                                           dim_to_warm_shape_lists, nullptr, 0);
    return background;
}

// In each point the first value belongs to the red curve and the second to the blue one, as shares
// of 1. Fewer than two points leave the bare background.
shared_picture& make_dim_to_warm_chart(shared_picture& out, const std::vector<std::pair<double, double>>& points)
{
    render_static_drawing(out, dim_to_warm_background());
    if (!out.has_image()) return out;
    QPainter g(out.image.get());
    g.setRenderHint(QPainter::Antialiasing);
    const QPen red(argb_colour(0xD0FF0000), 2.5), blue(argb_colour(0xD00000FF), 2.5);
    // Points are spaced 48 pixels apart by index alone. Sixteen of them end at x = 755; a
    // seventeenth would fall at 803, outside the 800 pixel canvas.
    auto X = [](std::size_t i) { return 35.0f + 48.0f * static_cast<float>(i); };
    // Turns a share into a height at 3.1 pixels per percent: 0 lies on the axis at 365 and 1 at
    // 55.
    auto Y = [](double v) { return 400.0f - static_cast<float>(v * 100) * 3.1f - 35.0f; };
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const float x0 = X(i), x1 = X(i + 1);
        const float r0 = Y(points[i].first), r1 = Y(points[i + 1].first);
        const float b0 = Y(points[i].second), b1 = Y(points[i + 1].second);
        g.setPen(red);
        g.drawLine(QPointF(x0, r0), QPointF(x1, r1));
        g.setPen(blue);
        g.drawLine(QPointF(x0, b0), QPointF(x1, b1));
        for (auto [x, y] : {std::pair{x0, r0}, {x1, r1}, {x0, b0}, {x1, b1}}) {
            const float xy[2] = {x, y};
            // The drawn coordinates join the key, so charts with different curves over the same
            // background get different keys. An inner point goes in twice, as the end of one
            // segment and the start of the next.
            out.key.add_bytes(xy, sizeof xy);
        }
    }
    return out;
}
