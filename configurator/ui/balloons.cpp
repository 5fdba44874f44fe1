#include "configurator/ui/balloons.h"

#include "configurator/ui/line_fitting.h"
#include "configurator/ui/picture_helpers.h"
#include "configurator/ui/picture_registry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

QPoint balloon_pointer(QSize c, unsigned side, double position, QPoint* shift)
{
    if (shift) *shift = side == 2 ? QPoint(20, 0) : side == 3 ? QPoint(0, 20) : QPoint(0, 0);
    switch (side) {
    case 1: return {static_cast<int>(c.width() * position), c.height()};
    case 3: return {static_cast<int>(c.width() * position), 0};
    case 4: return {c.width(), static_cast<int>(c.height() * position)};
    case 2: return {0, static_cast<int>(c.height() * position)};
    default: return {0, 0};
    }
}

shared_picture& make_tooltip_balloon(shared_picture& out, QSize body, QPoint pointer)
{
    out.clear();
    out.key = sha1_digest("tooltip balloon");
    const std::int32_t inputs[4] = {body.width(), body.height(), pointer.x(), pointer.y()};
    out.key.add_bytes(inputs, sizeof inputs);
    const int w = body.width(), h = body.height();
    int sx = 10, sy = 10, extra_w = 20, extra_h = 20;
    QSize shadow_body = body;
    if (pointer.x() != 0 && pointer.y() == 0) sy = 30, shadow_body.setHeight(h - 20), extra_h = 40;
    if (pointer.x() == 0) sx = 30, shadow_body.setWidth(w - 20), extra_w = 40;
    QImage image = make_argb_bitmap(w + extra_w, h + extra_h, 0);
    if (image.isNull()) return out;
    {
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        QPainterPath balloon, shadow;
        add_balloon_outline(balloon, body, pointer, 0.1f);
        add_balloon_outline(shadow, shadow_body, QPoint(-1, -1), 0.1f);
        g.translate(sx, sy);
        g.fillPath(shadow, QColor(0x69, 0x69, 0x69, 0x50));
        g.resetTransform();
        g.fillPath(balloon, argb_colour(0xFFFFFFF0));
        g.strokePath(balloon, QPen(argb_colour(0xA09A9A9A), 2.5));
    }
    out.image = share_image(std::move(image));
    return out;
}

shared_picture& put_picture_in_balloon(shared_picture& out, const shared_picture& content, unsigned side,
                                       double position)
{
    out.clear();
    if (!content.has_image() || content.width() < 1 || content.height() < 1) return out;
    QPoint shift;
    const QPoint pointer = balloon_pointer(content.image->size(), side, position, &shift);
    make_tooltip_balloon(out, content.image->size(), pointer);
    if (!out.has_image()) return out;
    {
        QPainter g(out.image.get());
        g.setRenderHint(QPainter::Antialiasing);
        g.drawImage(shift, *content.image);
    }
    out.key.add_bytes(content.key.bytes().data(), content.key.bytes().size());
    return out;
}

namespace {

float advance(const text_run& r)
{
    return r.text == L" " ? r.x_width * 0.45f : r.width - static_cast<float>(r.length) * r.x_width * 0.33f;
}

struct title_line {
    std::vector<const text_run*> runs;
    float width = 0, height = 0;
};

}  // namespace

text_balloon_result& make_enhanced_text_balloon(text_balloon_result& out, const std::vector<text_run>& title_in,
                                                const std::vector<text_run>& text_in, int flags,
                                                double layout_factor)
{
    out = {};
    std::vector<text_run> title = title_in, text = text_in;
    for (auto& r : text) r.measure_spaced();
    for (auto& r : title) r.measure_spaced();
    const bool icon = flags & 3;
    double h_avg = 0, T = 0;
    for (const auto& r : text) {
        h_avg += r.height;
        T += r.width - r.length * r.x_width * 0.33 + r.x_width * 0.45;
    }
    if (!text.empty()) h_avg /= static_cast<double>(text.size());
    const double g = std::sqrt(std::max(0.0, h_avg * T * layout_factor)) * 1.39;
    double start = g - 100, end = g + 100;
    double J = 0;
    for (const auto& r : title) J = std::max(J, static_cast<double>(r.width - r.length * r.x_width * 0.33f));
    J += 25;
    if (icon && !title.empty()) J += title[0].height * 1.3 + 18;
    if (J > end) start = J, end = J + 100;

    float best_quality = 0, text_height = 0;
    double chosen = 0;
    std::vector<line_fit> best_lines;
    for (double E = start; E < end; E += 5) {
        if (E < J) continue;
        float height = 0;
        std::vector<line_fit> lines;
        const float q = text_line_fitter(height, lines).fit(text, static_cast<float>(E));
        if (q > best_quality) best_quality = q, chosen = E, best_lines = std::move(lines), text_height = height;
    }
    if (best_quality <= 0) chosen = std::max(0.0, J);

    const float first_h = title.empty() ? 0 : title[0].height;
    const float x0 = icon ? first_h * 1.3f + 25 + 18 : 20;
    const float available = static_cast<float>(chosen) - (icon ? x0 : 25);
    std::vector<title_line> lines;
    title_line current;
    for (const auto& r : title) {
        const bool blank = r.text == L" ";
        if (blank && current.runs.empty()) continue;
        if (!current.runs.empty() && current.width + advance(r) > available) {
            lines.push_back(current);
            current = {};
            if (blank) continue;
        }
        current.runs.push_back(&r);
        current.width += advance(r);
        current.height = std::max(current.height, r.height);
    }
    if (!current.runs.empty()) lines.push_back(current);
    for (auto& l : lines)
        if (!l.runs.empty() && l.runs.back()->text == L" ") l.width -= advance(*l.runs.back());

    float title_height = 0;
    for (const auto& l : lines) title_height += l.height;
    if (!lines.empty()) title_height += lines.back().height;
    const int W = static_cast<int>(chosen + 45);
    const int H = static_cast<int>(title_height + text_height + 37.5f);
    QImage image = make_argb_bitmap(W, H, 0);
    out.picture.key = sha1_digest("bh");
    out.chosen_width = static_cast<int>(chosen);
    if (image.isNull()) return out;
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        font_cache fonts;
        if (icon && g_picture_registry) {
            const auto& picture = g_picture_registry->get_cached_bitmap(flags & 1 ? 878 : 844);
            const float s = first_h * 1.3f;
            if (picture.has_image()) p.drawImage(QRectF(25, 25 - (s - s / 1.3f) / 2, s, s), *picture.image);
        }
        float y = 25;
        for (const auto& l : lines) {
            float x = (flags & 16) ? x0 + ((icon ? static_cast<float>(chosen) - x0 : static_cast<float>(chosen)) - 20 - l.width) / 2 : x0;
            for (const text_run* r : l.runs) {
                if (r->text == L" ") {
                    x += r->x_width * 0.45f;
                    continue;
                }
                x = r->draw_spaced(p, fonts, QPointF(x, y + l.height - r->height), -0.33f);
            }
            y += l.height;
        }
        if (!lines.empty()) {
            const float L = lines.front().height;
            const float ys = y + L / 2;
            p.setPen(QPen(Qt::white, 8));
            p.drawLine(QPointF(22, ys - 1), QPointF(W - 22, ys - 1));
            p.setPen(QPen(argb_colour(0xFF404040), 2));
            p.drawLine(QPointF(20, ys), QPointF(W - 20, ys));
            y += L;
        }
        for (const auto& line : best_lines) {
            float x = 20;
            for (auto it = line.begin; it != line.end; ++it) {
                if (it->text == L" ") {
                    x += it->x_width * 0.45f * line.space_scale;
                    continue;
                }
                x = it->draw_spaced(p, fonts, QPointF(x, y + line.height - it->height), line.spacing);
            }
            y += line.height;
        }
    }
    // Every input that shapes the picture is in its key.
    for (const auto* runs : {&title_in, &text_in})
        for (const auto& r : *runs) {
            out.picture.key.add_wstring(r.text);
            const float f[2] = {r.font.size, static_cast<float>(r.font.style | (r.font.face << 8))};
            out.picture.key.add_bytes(f, sizeof f);
            out.picture.key.add_value(r.colour);
        }
    const std::int32_t options[1] = {flags};
    out.picture.key.add_bytes(options, sizeof options);
    out.picture.key.add_value(layout_factor);
    out.picture.image = share_image(std::move(image));
    out.complete = true;
    return out;
}
