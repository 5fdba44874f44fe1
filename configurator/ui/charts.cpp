#include "configurator/ui/charts.h"

#include "configurator/ui/picture_registry.h"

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

void polyline(picture_element_path& path, std::vector<point_f> points)
{
    auto p = std::make_shared<path_prim_polyline>();
    p->points = std::move(points);
    p->closed = false;
    path.primitives.push_back(std::move(p));
}

float level_x(int level) { return static_cast<float>(level * 2.2047243 + 50); }
float fade_height(float x) { return static_cast<float>(312.32144 - x * 0.44642857); }

}  // namespace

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
    for (auto [a, b, c, e] : std::initializer_list<std::array<float, 4>>{
             {50, 290, 630, 290}, {620, 285, 620, 290}, {620, 295, 620, 290}, {50, 290, 50, 10},
             {45, 20, 50, 10}, {55, 20, 50, 10}, {50, 290, 610, 40}, {610, 40, 630, 40}, {47, 40, 53, 40}})
        line(*axes, a, b, c, e);
    d.elements.push_back(axes);

    // (level, state) of both curves, mapped to the canvas.
    std::vector<point_f> rising, falling;
    auto rise = [&](int level, int state) { rising.push_back({level_x(level), 420.0f - state * 40.0f}); };
    auto fall = [&](int level, int state) {
        falling.push_back({level_x(level), static_cast<float>(420 - (state + 1.7) * 40)});
    };
    int state = 0;
    rise(0, 0);
    if (t[0] != 255) {
        rise(t[0], 0), rise(t[0], 1), state = 1;
        if (t[1] != 255 && t[1] > t[0]) rise(t[1], 1), rise(t[1], 0), state = 0;
    }
    rise(254, state);
    state = 1;
    fall(254, 1);
    if (t[3] != 255) {
        fall(t[3], 1), fall(t[3], 0), state = 0;
        if (t[2] != 255 && t[2] < t[3]) fall(t[2], 0), fall(t[2], 1), state = 1;
    }
    fall(0, state);

    auto up_curve = std::make_shared<picture_element_path>();
    up_curve->pen = pen(2, 0xFFFF0000, 2, 2);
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
    if (auto d = parse_drawing_document(motion_control_graph_xml())) d->render(out);
    return out;
}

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
    out.key = sha1_digest::construct_from_cstring(("group_" + std::to_string(group)).c_str());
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

std::vector<shared_picture> make_spinner_frames(float size)
{
    std::vector<shared_picture> frames;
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
