/*
 * Draws text one character at a time along a baseline at any angle, and stamps recoloured
 * pictures. The first writer works in fractions of a pixel and can stretch text sideways; the
 * second moves in whole pixels and draws opaque. Both keep their last font and make a new one only
 * when a request differs, so the font must be selected before anything is measured or drawn.
 * Placeholders are replaced in a copy of the text before it takes the same path as plain text.
 */
#include "configurator/ui/text_writers.h"

#include "configurator/ui/picture_registry.h"

#include <QFontMetricsF>
#include <QString>

#include <cmath>

namespace {

// Sizes are rounded to whole pixels and never fall below 1: 20.5 gives 21 and 0.4 gives 1.
QFont make_font(std::uint8_t face_index, double pixel_size, bool bold, bool italic, bool underline,
                bool strikeout)
{
    QFont font(QString::fromWCharArray(writer_face_name(face_index)));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixel_size))));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeout);
    return font;
}

}  // namespace

// Any index other than 1 or 2 gives Arial. The names are literals, so the pointers stay valid.
const wchar_t* writer_face_name(std::uint8_t face_index)
{
    switch (face_index) {
    case 1: return L"Lucida Sans Serif";
    case 2: return L"Segoe UI";
    default: return L"Arial";
    }
}

void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // An empty search text would be found at the same place again and again, and the loop might
    // never end.
    if (from.empty()) return;
    std::size_t pos = 0;
    while (pos + from.size() <= text.size()) {
        pos = text.find(from, pos);
        if (pos == std::wstring::npos) break;
        text.replace(pos, from.size(), to);
        // Going on behind the inserted text keeps a replacement that contains the search text from
        // being replaced again: "a" to "aa" turns "aba" into "aabaa".
        pos += to.size();
    }
}

// Makes the font and colour current for run, which reads both from the members. The style is a set
// of bits: 1 bold, 2 italic, 4 underline, 8 strikeout. Colour is compared apart from the font, so
// a new colour alone doesn't cost a new font.
void gdiplus_text_writer::prepare(std::uint8_t face_index, float size, std::uint8_t style,
                                  std::uint32_t colour)
{
    const std::wstring face = writer_face_name(face_index);
    if (!has_font_ || face != face_name_ || size != size_ || style != style_) {
        face_name_ = face;
        size_ = size;
        style_ = style;
        font_ = make_font(face_index, size, style & 1, style & 2, style & 4, style & 8);
        has_font_ = true;
        ++fonts_made_;
        // Must follow has_font_ = true, as measure_char returns 0 without a font and the spacing
        // would vanish.
        h_width_ = measure_char(L'H');
    }
    if (!has_brush_ || colour != colour_) {
        colour_ = colour;
        has_brush_ = true;
        ++brushes_made_;
    }
}

// The width includes padding of a third of the pixel size, half of it on each side, and a blank
// counts as wide as "I".
float gdiplus_text_writer::measure_char(wchar_t ch) const
{
    if (!has_font_) return 0;
    const QFontMetricsF m(font_);
    const QString text = ch == L' ' ? QStringLiteral("I") : QString::fromWCharArray(&ch, 1);
    return static_cast<float>(m.horizontalAdvance(text) + font_.pixelSize() / 3.0);
}

// Each character moves on by its scaled width plus a gap counted in widths of "H". With w 12, s 2,
// h_width_ 15 and spacing 0.1, the gap is 3 and the step 27: along x at angle 0, down y at 90
// degrees.
void gdiplus_text_writer::run(QPainter& g, const std::wstring& text, const float position[2],
                              float s, float spacing, float angle, const int offset[2], float end[2])
{
    float x = position[0] + offset[0];
    float y = position[1] + offset[1];
    const float gap = spacing * h_width_ * s;
    const double r = angle * 3.1415927 / 180.0;
    const QFontMetricsF m(font_);
    const double pad = font_.pixelSize() / 6.0;
    g.save();
    g.setFont(font_);
    g.setPen(argb_colour(colour_));
    const QTransform base = g.worldTransform();
    for (wchar_t ch : text) {
        const float w = measure_char(ch);
        QTransform t;
        // The calls apply to a point in reverse order: the character is stretched, then turned,
        // then moved to its place. Scaling x alone leaves its height unchanged.
        t.translate(x, y);
        t.rotate(angle);
        t.scale(s, 1);
        // Starting from base each time keeps the painter's own transform and stops the characters'
        // transforms from piling up.
        g.setWorldTransform(t * base);
        g.drawText(QPointF(pad, m.ascent()), QString::fromWCharArray(&ch, 1));
        x += static_cast<float>((w * s + gap) * std::cos(r));
        y += static_cast<float>((w * s + gap) * std::sin(r));
    }
    g.setWorldTransform(base);
    g.restore();
    if (end) {
        end[0] = x;
        end[1] = y;
    }
}

bool gdiplus_text_writer::draw_text(QPainter& g, const std::wstring& text, std::uint8_t face_index,
                                    float size, std::uint8_t style, const float position[2],
                                    float horizontal_scale, float spacing, float angle,
                                    std::uint32_t colour, const int offset[2])
{
    prepare(face_index, size, style, colour);
    run(g, text, position, horizontal_scale, spacing, angle, offset, nullptr);
    return true;
}

bool gdiplus_text_writer::draw_text_with_values(QPainter& g, const std::wstring& text,
                                                std::uint8_t face_index, float size,
                                                std::uint8_t style, const float position[2],
                                                float horizontal_scale, float spacing, float angle,
                                                std::uint32_t colour, const placeholder_map& values,
                                                const int offset[2])
{
    std::wstring copy = text;
    // Keys are replaced one after the other in the map's order, exactly as written, so a value
    // that contains a later key is expanded too.
    for (const auto& [key, value] : values) replace_all(copy, key, value);
    return draw_text(g, copy, face_index, size, style, position, horizontal_scale, spacing, angle,
                     colour, offset);
}

// Returns the caller's own end array, filled with the rounded point where the next character would
// go, the last gap included.
int* gdiplus_text_writer::draw_text_end(int end[2], QPainter& g, const std::wstring& text,
                                        std::uint8_t face_index, float size, std::uint8_t style,
                                        const float position[2], float horizontal_scale,
                                        float spacing, float angle, std::uint32_t colour,
                                        const int offset[2])
{
    prepare(face_index, size, style, colour);
    float e[2];
    run(g, text, position, horizontal_scale, spacing, angle, offset, e);
    end[0] = static_cast<int>(std::lround(e[0]));
    end[1] = static_cast<int>(std::lround(e[1]));
    return end;
}

// The style is compared as a whole value here, not as bits: 1 is bold, 2 is italic. h_width_ is
// the bare advance of "H", without the padding the other writer adds.
bool gdi_text_writer::select_font(std::uint8_t face_index, int size, std::uint8_t style, float angle)
{
    if (has_font_ && face_index == face_index_ && size == size_ && style == style_ && angle == angle_)
        return true;
    font_ = make_font(face_index, size, style == 1, style == 2, false, false);
    has_font_ = true;
    face_index_ = face_index;
    size_ = size;
    style_ = style;
    angle_ = angle;
    h_width_ = static_cast<float>(QFontMetricsF(font_).horizontalAdvance(QStringLiteral("H")));
    return true;
}

bool gdi_text_writer::draw_text(QPainter& g, const std::wstring& text, std::uint8_t face_index,
                                int size, std::uint8_t style, const int position[2], float spacing,
                                float angle, std::uint32_t colour, const int offset[2])
{
    if (!select_font(face_index, size, style, angle)) return true;
    const QFontMetricsF m(font_);
    double x = position[0] + offset[0];
    double y = position[1] + offset[1];
    const double gap = spacing * h_width_;
    const double r = angle * 3.1415927 / 180.0;
    g.save();
    g.setFont(font_);
    // Forces full opacity: 0x00FF0000 is drawn as 0xFFFF0000.
    g.setPen(argb_colour(colour | 0xFF000000u));
    const QTransform base = g.worldTransform();
    for (wchar_t ch : text) {
        const QString c = ch == L' ' ? QStringLiteral("I") : QString::fromWCharArray(&ch, 1);
        const double w = m.horizontalAdvance(c);
        QTransform t;
        t.translate(x, y);
        t.rotate(angle);
        g.setWorldTransform(t * base);
        g.drawText(QPointF(0, m.ascent()), QString::fromWCharArray(&ch, 1));
        // Each step is rounded by itself, so characters start on whole steps: ten characters of
        // width 7.4 without a gap advance 70 pixels, not 74.
        x += std::lround((w + gap) * std::cos(r));
        y += std::lround((w + gap) * std::sin(r));
    }
    g.setWorldTransform(base);
    g.restore();
    return true;
}

bool gdi_text_writer::draw_text_with_values(QPainter& g, const std::wstring& text,
                                            std::uint8_t face_index, int size, std::uint8_t style,
                                            const int position[2], float spacing, float angle,
                                            std::uint32_t colour, const placeholder_map& values,
                                            const int offset[2])
{
    std::wstring copy = text;
    for (const auto& [key, value] : values) {
        // Keys may come with or without braces: both "name" and "{name}" replace "{name}" in the
        // text.
        const bool braced = key.size() >= 2 && key.front() == L'{' && key.back() == L'}';
        replace_all(copy, braced ? key : L"{" + key + L"}", value);
    }
    return draw_text(g, copy, face_index, size, style, position, spacing, angle, colour, offset);
}

// Zero returns the image as it is and -1 to -3 choose fixed matrices. For -1, factor -1 and offset
// 1 turn a channel of 0.2 into 0.8 and leave alpha alone.
QImage apply_picture_effect(const QImage& image, int effect)
{
    switch (effect) {
    case 0: return image;
    case -1:
        return apply_colour_matrix(image, {{{-1, 0, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 0, -1, 0, 0},
                                            {0, 0, 0, 1, 0}, {1, 1, 1, 0, 1}}});
    case -2: return apply_colour_matrix(image, greyed_matrix);
    case -3:
        return apply_colour_matrix(image, {{{-0.3f, 0.3f, 0.3f, 0, 0}, {0.6f, -0.6f, 0.6f, 0, 0},
                                            {0.1f, 0.1f, -0.1f, 0, 0}, {0, 0, 0, 0.5f, 0},
                                            {1, 1, 1, 0, 1}}});
    default: {
        // Other values pack one factor per byte, red lowest, then green and blue, with 127 as one.
        // 0x007F7FFE doubles red (254 / 127) and keeps the other two.
        const auto e = static_cast<std::uint32_t>(effect);
        colour_matrix m{};
        m[0][0] = static_cast<float>(e & 0xFF) / 127.f;
        m[1][1] = static_cast<float>((e >> 8) & 0xFF) / 127.f;
        m[2][2] = static_cast<float>((e >> 16) & 0xFF) / 127.f;
        m[3][3] = 1;
        m[4][4] = 1;
        return apply_colour_matrix(image, m);
    }
    }
}

bool stamp_picture(QPainter& g, const shared_picture& picture, const float position[2],
                   const float& scale, const float& angle, const int& effect, const int offset[2])
{
    if (!picture.has_image()) return false;
    const QImage image = apply_picture_effect(*picture.image, effect);
    const float X = offset[0] + position[0];
    const float Y = offset[1] + position[1];
    g.save();
    QTransform t;
    // Moving to the position and back makes it the fixed point of turning and scaling. At scale 2
    // and angle 0 with X 10, a point at x 15 lands on 20, while x 10 stays.
    t.translate(X, Y);
    t.rotate(angle);
    t.scale(scale, scale);
    t.translate(-X, -Y);
    g.setWorldTransform(t * g.worldTransform());
    // The picture is drawn at the position cut to whole pixels, so 10.7 becomes 10, though the
    // fixed point above keeps its fraction.
    g.drawImage(QPointF(static_cast<int>(X), static_cast<int>(Y)), image);
    g.restore();
    return true;
}

// Made on the first call and shared by all callers, so a font chosen by one is reused by the next
// that asks for the same.
gdiplus_text_writer& shared_gdiplus_text_writer()
{
    static gdiplus_text_writer writer;
    return writer;
}

gdi_text_writer& shared_gdi_text_writer()
{
    static gdi_text_writer writer;
    return writer;
}
