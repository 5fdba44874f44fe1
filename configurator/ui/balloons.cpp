/*
 * Paints balloons and their texts into ARGB pictures and works out the sizes they need. One group
 * draws a balloon outline with a shadow and puts a finished picture inside it. Two others lay out
 * styled title and text runs, either by searching for a good width or by wrapping at a given one,
 * and the last lays out plain tooltip strings. Results carry a digest key built from their inputs,
 * and an output is reset before work starts, so a failed bitmap leaves it without an image.
 */
#include "configurator/ui/balloons.h"

#include "configurator/ui/line_fitting.h"
#include "configurator/ui/picture_helpers.h"
#include "configurator/ui/picture_registry.h"

#include <QPainter>
#include <QPainterPath>

#include <QFontMetricsF>

#include <cmath>
#include <optional>

// The side numbers are 1 bottom, 2 left, 3 top and 4 right, and position is a fraction along that
// edge: a 200 by 100 body with side 1 and 0.25 gives (50, 100). Other sides give (0, 0). The shift
// tells the caller how far to move the content when the pointer is at the left or top.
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
    // A pointer on the top or left edge moves the shadow 20 further in and makes it 20 smaller in
    // that direction, with a larger image to match. A 200 by 100 body with its pointer at (50, 0)
    // gets a 200 by 80 shadow at (10, 30) in a 220 by 140 image; at (0, 50) the shadow is 180 by
    // 100 at (30, 10) and the image 240 by 120.
    if (pointer.x() != 0 && pointer.y() == 0) sy = 30, shadow_body.setHeight(h - 20), extra_h = 40;
    if (pointer.x() == 0) sx = 30, shadow_body.setWidth(w - 20), extra_w = 40;
    QImage image = make_argb_bitmap(w + extra_w, h + extra_h, 0);
    if (image.isNull()) return out;
    {
        // The inner block ends the painter before the image it draws on is moved away.
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        QPainterPath balloon, shadow;
        add_balloon_outline(balloon, body, pointer, 0.1f);
        add_balloon_outline(shadow, shadow_body, QPoint(-1, -1), 0.1f);
        g.translate(sx, sy);
        // The shadow goes first so that the balloon covers all but its edge.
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
    // This resets out, including its key, so the content's key can only be added afterwards.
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

// Horizontal step of a run in the title layout. A blank counts as 0.45 of its x_width, and other
// runs lose 0.33 of x_width per character: width 50, 4 characters and x_width 10 give 36.8. The
// factor matches the -0.33 spacing used when the title is drawn; changing one alone would make the
// line breaks wrong.
float advance(const text_run& r)
{
    return r.text == L" " ? r.x_width * 0.45f : r.width - static_cast<float>(r.length) * r.x_width * 0.33f;
}

// Points into the local copy of the title runs, which must not be resized while these lines are in
// use.
struct title_line {
    std::vector<const text_run*> runs;
    float width = 0, height = 0;
};

}  // namespace

// Tries a range of widths and keeps the one the line fitter rates best, then sets the title at
// that width and paints both. In flags, bits 1 and 2 choose an icon and 16 centres the title.
// complete becomes true only when the picture was painted.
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
        // T estimates the length of the whole text on a single line, counting one blank after each
        // run.
        T += r.width - r.length * r.x_width * 0.33 + r.x_width * 0.45;
    }
    if (!text.empty()) h_avg /= static_cast<double>(text.size());
    // The width guess grows with the root of the text's area. Average height 20, length 2000 and
    // factor 1 give 200 * 1.39 = 278, so widths from 178 up to 378 are tried in steps of 5.
    const double g = std::sqrt(std::max(0.0, h_avg * T * layout_factor)) * 1.39;
    double start = g - 100, end = g + 100;
    // J is the smallest width at which the widest title run still fits. With an icon, a run of 200
    // and a first height of 30 it is 200 + 25 + 39 + 18 = 282; x0 below is then 82, which leaves
    // exactly 200 available.
    double J = 0;
    for (const auto& r : title) J = std::max(J, static_cast<double>(r.width - r.length * r.x_width * 0.33f));
    J += 25;
    if (icon && !title.empty()) J += title[0].height * 1.3 + 18;
    // If even the widest candidate is too narrow for the title, the search moves up to begin at J.
    if (J > end) start = J, end = J + 100;

    float best_quality = 0, text_height = 0;
    double chosen = 0;
    std::vector<line_fit> best_lines;
    for (double E = start; E < end; E += 5) {
        if (E < J) continue;
        float height = 0;
        std::vector<line_fit> lines;
        const float q = text_line_fitter(height, lines).fit(text, static_cast<float>(E));
        // Strictly greater, so the narrowest of equally good widths is kept.
        if (q > best_quality) best_quality = q, chosen = E, best_lines = std::move(lines), text_height = height;
    }
    // No width was accepted, for instance because there is no text: the title alone sets the
    // width.
    if (best_quality <= 0) chosen = std::max(0.0, J);

    const float first_h = title.empty() ? 0 : title[0].height;
    const float x0 = icon ? first_h * 1.3f + 25 + 18 : 20;
    const float available = static_cast<float>(chosen) - (icon ? x0 : 25);
    std::vector<title_line> lines;
    title_line current;
    for (const auto& r : title) {
        const bool blank = r.text == L" ";
        if (blank && current.runs.empty()) continue;
        // Breaks before the run that would overflow. A run too wide for an empty line is still
        // placed, so no run is lost. Blanks at the start of a line, or at the break itself, are
        // dropped.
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
    // A trailing blank would push a centred line to the left, so its step is taken off the width.
    // The run itself stays in the list.
    for (auto& l : lines)
        if (!l.runs.empty() && l.runs.back()->text == L" ") l.width -= advance(*l.runs.back());

    float title_height = 0;
    for (const auto& l : lines) title_height += l.height;
    // One more line height makes room for the separator between title and text.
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
            // The icon is 1.3 times as high as the first title run, and x0 and J reserve the same
            // width for it.
            const float s = first_h * 1.3f;
            if (picture.has_image()) p.drawImage(QRectF(25, 25 - (s - s / 1.3f) / 2, s, s), *picture.image);
        }
        float y = 25;
        for (const auto& l : lines) {
            // Centres within the room right of x0. With an icon, chosen 400, x0 82 and a line of
            // 200, x is 82 + (318 - 20 - 200) / 2 = 131.
            float x = (flags & 16) ? x0 + ((icon ? static_cast<float>(chosen) - x0 : static_cast<float>(chosen)) - 20 - l.width) / 2 : x0;
            for (const text_run* r : l.runs) {
                if (r->text == L" ") {
                    x += r->x_width * 0.45f;
                    continue;
                }
                // Runs of different heights are aligned at their bottom edges, and the returned x
                // is where the next run starts.
                x = r->draw_spaced(p, fonts, QPointF(x, y + l.height - r->height), -0.33f);
            }
            y += l.height;
        }
        if (!lines.empty()) {
            const float L = lines.front().height;
            const float ys = y + L / 2;
            // The wide white stroke must come before the dark one, which it surrounds as a light
            // border.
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
                    // Blanks and letter spacing use the values the fitter chose for this line, so
                    // the drawn line matches the fitted one.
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
            // Packs style and face into one number, the face from bit 8 upwards: style 1 with face
            // 2 gives 513.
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

namespace {

// These tests give false for an empty run; front() and back() must not be called on an empty
// string.
bool ends_with_line_feed(const text_run& r) { return !r.text.empty() && r.text.back() == L'\n'; }
bool has_line_feed(const text_run& r) { return r.text.find(L'\n') != std::wstring::npos; }
bool begins_with_blank(const text_run& r) { return !r.text.empty() && r.text.front() == L' '; }
bool ends_with_blank(const text_run& r) { return !r.text.empty() && r.text.back() == L' '; }

float line_height(const std::vector<text_run*>& line)
{
    float h = 0;
    for (const auto* r : line) h = std::max(h, r->height);
    return h;
}
float line_width(const std::vector<text_run*>& line)
{
    float w = 0;
    for (const auto* r : line) w += r->width;
    return w;
}

void add_runs_to_key(sha1_digest& key, const std::vector<text_run>& runs)
{
    for (const auto& r : runs) {
        key.add_wstring(r.text);
        const float f[2] = {r.font.size, static_cast<float>(r.font.style | (r.font.face << 8))};
        key.add_bytes(f, sizeof f);
        key.add_value(r.colour);
    }
}

}  // namespace

// Runs the same layout for measuring and for painting. With style bit 8 it only writes the needed
// size to size[]; without it, it paints at the size given. Bits 1 and 2 choose the icon, 4
// justifies, 16 centres the title and 32 keeps the text's own lines. complete is set only after
// painting, so a caller can tell a finished picture from a measurement or an early return.
text_balloon_result& make_text_balloon(text_balloon_result& out, int size[2], bool& width_grew,
                                       const std::vector<text_run>& title_in, const std::vector<text_run>& text_in,
                                       const unsigned& style)
{
    out = {};
    width_grew = false;
    const int W = size[0];
    const bool measuring = style & 8;
    // A provisional height in the golden ratio, 247 for a width of 400. The measured height
    // replaces it unless the title turns out too wide.
    if (measuring) size[1] = static_cast<int>(std::lround(W / 1.618034));
    std::vector<text_run> title = title_in, text = text_in;
    QImage image;
    // Stays empty while measuring, which turns draw_line into a no-op. Declared after the image so
    // that an early return destroys the painter first.
    std::optional<QPainter> painter;
    if (!measuring) {
        image = make_argb_bitmap(W + 40, size[1] + 10, 0);
        if (image.isNull()) return out;
        painter.emplace(&image);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
    }
    font_cache fonts;
    // extra is the justification gap. It is added before a run that begins with a blank and after
    // a longer run that ends with one; the length test keeps a lone blank from getting it twice.
    auto draw_line = [&](const std::vector<text_run*>& line, float x, float y, float extra) {
        if (!painter) return;
        const float h = line_height(line);
        for (const auto* r : line) {
            if (begins_with_blank(*r)) x += extra;
            r->draw(*painter, fonts, QPointF(x, y + h - r->height), false);
            x += r->width;
            if (r->text.size() > 1 && ends_with_blank(*r)) x += extra;
        }
    };

    // Title lines from x 107.
    for (auto& r : title) r.measure();
    float y = 25;
    std::vector<text_run*> line;
    auto finish_title_line = [&](bool last) {
        const float w = line_width(line), h = line_height(line);
        const float x = (style & 16) ? 107 + (W - (107 + w)) / 2 : 107;
        draw_line(line, x, y, 0);
        // The last line adds 35: the separator is drawn at y - 25, so it lies 10 below the title
        // and the text starts 25 below it.
        y += h * 1.08f + (last ? 35 : 0);
        line.clear();
    };
    for (auto& r : title) {
        // A run that cannot fit even on a fresh line ends the call with the width raised by half,
        // 200 becoming 300, and complete still false. The caller has to start again with the new
        // width.
        if (107 + line_width(line) + r.width >= W) {
            if (line.empty()) {
                size[0] = static_cast<int>(std::lround(W * 1.5));
                return out;
            }
            finish_title_line(false);
            if (107 + r.width >= W) {
                size[0] = static_cast<int>(std::lround(W * 1.5));
                return out;
            }
        }
        line.push_back(&r);
        if (ends_with_line_feed(r)) finish_title_line(false);
    }
    if (!line.empty()) finish_title_line(true);
    else if (!title.empty()) y += 35;  // a title ended by a line feed keeps the gap for the separator

    if (painter) {
        const int icon = (style & 1) ? 878 : (style & 2) ? 844 : 0;
        if (icon && g_picture_registry && !title.empty()) {
            const auto& picture = g_picture_registry->get_cached_bitmap(icon);
            const float s = title.front().height;
            // Centres the icon between the top and the separator: y 100 and s 35 put it at 20,
            // with the separator at 75.
            if (picture.has_image()) painter->drawImage(QRectF(25, (y - 25 - s) / 2, s, s), *picture.image);
        }
        painter->setPen(QPen(argb_colour(0xFF404040), 2));
        painter->drawLine(QPointF(20, y - 25), QPointF(W + 10, y - 25));
    }

    // Ends the painter before the image is moved. The key uses the caller's runs, because the
    // local copies may have been trimmed during wrapping.
    auto finish = [&] {
        painter.reset();
        sha1_digest& key = out.picture.key;
        key = sha1_digest("bh");
        add_runs_to_key(key, title_in);
        add_runs_to_key(key, text_in);
        const std::int32_t inputs[3] = {W, size[1], static_cast<std::int32_t>(style)};
        key.add_bytes(inputs, sizeof inputs);
        out.picture.image = share_image(std::move(image));
        out.complete = true;
    };

    if (style & 32) {
        // The text's own lines: broken only after a line feed.
        if (measuring) {
            float line_w = 0, line_h = 0, widest = 0;
            for (auto& r : text) {
                r.measure();
                // Sums widths until a run contains a line feed, keeping the widest line. The width
                // in size[0] can only grow here, to the widest line plus 20.
                line_w += std::round(r.width);
                line_h = std::max(line_h, std::round(r.height));
                if (has_line_feed(r)) {
                    widest = std::max(widest, line_w);
                    y += line_h * 1.08f;
                    line_w = 0, line_h = 0;
                }
            }
            widest = std::max(widest, line_w);
            size[0] = std::max(size[0], static_cast<int>(widest + 20));
            size[1] = static_cast<int>(y + line_h);
            return out;
        }
        for (auto& r : text) {
            r.measure();
            line.push_back(&r);
            if (has_line_feed(r)) {
                draw_line(line, 20, y, 0);
                y += line_height(line) * 1.08f;
                line.clear();
            }
        }
        if (!line.empty()) draw_line(line, 20, y, 0);
        finish();
        return out;
    }

    // Word wrap at the width.
    for (auto& r : text) r.measure();
    std::size_t i = 0;
    while (i < text.size()) {
        bool by_line_feed = false;
        float w = 0;
        // Takes runs while their sum stays below W. A run as wide as W is refused here and gets a
        // line of its own further down.
        while (i < text.size() && w + text[i].width < W) {
            line.push_back(&text[i]);
            w += text[i].width;
            ++i;
            if (ends_with_line_feed(*line.back())) {
                by_line_feed = true;
                break;
            }
        }
        // Leaves the last line to the code after the loop, so it is not justified.
        if (i >= text.size() && !by_line_feed) break;  // the rest is the last line
        // A wrapped line should not start with the blank that separated two words. Trimming
        // changes the run's width, so it has to be measured again before the line is drawn or
        // justified.
        if (!line.empty() && begins_with_blank(*line.front()) && line.front()->text.size() > 1) {
            line.front()->trim();
            line.front()->measure();
        }
        // Nothing fitted, so the run is forced onto its own line; without this step i would not
        // advance and the loop would not end. While measuring, the run's width is reported through
        // size[0], but the wrapping goes on with the old W, so the height still belongs to that.
        if (line.empty()) {
            line.push_back(&text[i]);
            ++i;
            if (measuring) {
                size[0] = static_cast<int>(line.front()->width);
                width_grew = true;
            }
        }
        int blanks = 0;
        for (const auto* r : line)
            if (!r->text.empty() && (begins_with_blank(*r) || ends_with_blank(*r))) ++blanks;
        // Shares the unused width among the blanks: W 300, a line of 270 and 3 such runs give 10
        // each. Lines ended by a line feed keep their natural spacing.
        const float extra = (style & 4) && !by_line_feed && blanks > 0 ? (W - line_width(line)) / blanks : 0;
        draw_line(line, 20, y, extra);
        // When no runs are left, the plain height plus 10 is added instead of the line spacing,
        // because the measured height below takes 10 off again.
        y += i < text.size() ? line_height(line) * 1.08f : line_height(line) + 10;
        line.clear();
    }
    float end_y = y;
    if (!line.empty()) {
        if (line.front()->text.size() >= 2 && begins_with_blank(*line.front())) {
            line.front()->trim();
            line.front()->measure();
        }
        draw_line(line, 20, y, 0);
        end_y = y + line_height(line) + 10;
        line.clear();
    }
    if (measuring) {
        size[1] = static_cast<int>(end_y - 10);
        return out;
    }
    finish();
    return out;
}

namespace {

QFont tooltip_font(int pixels, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    // Sizing in pixels keeps the measured layout and the painted text in step whatever the screen
    // resolution.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

struct tooltip_text_layout {
    QRectF title, text;
    float title_bottom = 0;
};

// Shared by measuring and painting, so both wrap alike. With an icon the title starts at 74, clear
// of the picture that ends at 63, and its room is 64 narrower. The lower limit of 1 keeps the
// rectangles valid for very small sizes.
tooltip_text_layout layout_tooltip_text(QSize size, const std::wstring& title, const std::wstring& text, int flags)
{
    tooltip_text_layout l;
    const float left = (flags & 3) ? 74 : 10;
    const QRectF title_room(left, 20, std::max(1, size.width() - 40 - ((flags & 3) ? 64 : 0)),
                            std::max(1, size.height() - 40));
    l.title = QFontMetricsF(tooltip_font(37, true))
                  .boundingRect(title_room, Qt::TextWordWrap, QString::fromStdWString(title));
    l.title_bottom = static_cast<float>(l.title.bottom());
    const QRectF text_room(20, l.title_bottom + 20, std::max(1, size.width() - 40), std::max(1, size.height() - 10));
    // The bounding rectangle may be taller than the room passed in; measure_tooltip_text relies on
    // that to find the full height.
    l.text = QFontMetricsF(tooltip_font(28, false))
                 .boundingRect(text_room, Qt::TextWordWrap, QString::fromStdWString(text));
    return l;
}

}  // namespace

shared_picture& make_tooltip_text_picture(shared_picture& out, const QSize& size, const std::wstring& title,
                                          const std::wstring& text, const int& flags)
{
    out.clear();
    out.key = sha1_digest("tooltip balloon text");
    out.key.add_wstring(title);
    out.key.add_wstring(text);
    const std::int32_t inputs[3] = {size.width(), size.height(), flags};
    out.key.add_bytes(inputs, sizeof inputs);
    QImage image = make_argb_bitmap(size.width(), size.height(), 0);
    // The key is already set here, so callers must test the image and not the key.
    if (image.isNull()) return out;
    {
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::TextAntialiasing);
        const int icon = (flags & 1) ? 843 : (flags & 2) ? 844 : 0;
        if (icon && g_picture_registry) {
            const auto& picture = g_picture_registry->get_cached_bitmap(icon);
            if (picture.has_image()) g.drawImage(QRectF(15, 15, 48, 48), *picture.image);
        }
        const tooltip_text_layout l = layout_tooltip_text(size, title, text, flags);
        g.setPen(argb_colour(0xFF1F1F1F));
        g.setFont(tooltip_font(37, true));
        g.drawText(l.title, Qt::TextWordWrap, QString::fromStdWString(title));
        g.setPen(QPen(argb_colour(0x7F404040), 2));
        // Halfway down the gap of 20 that the layout leaves between title and text.
        g.drawLine(QPointF(10, l.title_bottom + 10), QPointF(size.width() - 10, l.title_bottom + 10));
        g.setPen(argb_colour(0xFF1F1F1F));
        g.setFont(tooltip_font(28, false));
        g.drawText(l.text, Qt::TextWordWrap, QString::fromStdWString(text));
    }
    out.image = share_image(std::move(image));
    return out;
}

// The width in size is an input and stays as it is, since it decides the wrapping; only the height
// is replaced. A text bottom at 180.3 gives 181 + 25 = 206. Call it before
// make_tooltip_text_picture to get a size that holds the whole text.
QSize& measure_tooltip_text(QSize& size, const std::wstring& title, const std::wstring& text, const int& flags)
{
    const tooltip_text_layout l = layout_tooltip_text(size, title, text, flags);
    size.setHeight(static_cast<int>(std::ceil(l.text.bottom())) + 25);
    return size;
}
