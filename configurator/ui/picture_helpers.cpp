/*
 * Builds pieces that drawn pictures share and reads numbers out of markup text. The band, the fade
 * and the clone work on shared_picture, whose pixels sit behind a pointer, so drawing through one
 * holder shows in the others. The outline functions only describe shapes and draw nothing. The
 * read_markup functions move a common cursor, pos, past the characters they take, so calls can
 * follow one another.
 */
#include "configurator/ui/picture_helpers.h"

#include <QColorSpace>

#include "configurator/ui/picture_registry.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cwchar>

// Goes from red to blue to green and back to red over three spans of 3000 mV, with plain red
// outside 1000 to 10000. In a span k climbs from 0 to 30000 / 118 = 254, so 254 - k can't go
// negative. Stop 4 is 1072 mV: k = 720 / 118 = 6, giving 0x00F80006.
std::vector<std::uint32_t> dali_0_10v_band_stops()
{
    std::vector<std::uint32_t> stops(100, 0);
    for (int i = 0; i < 100; ++i) {
        const auto a = static_cast<std::uint16_t>(700 + 93.0 * i);
        std::uint32_t& s = stops[i];
        if (a < 1000 || a > 10000) {
            s = 0x00FE0000;
        } else if (a <= 4000) {
            const std::uint32_t k = (a - 1000u) * 10u / 118u;
            s = ((254 - k) << 16) | k;
        } else if (a <= 7000) {
            const std::uint32_t k = (a - 4000u) * 10u / 118u;
            s = (k << 8) | (254 - k);
        } else {
            const std::uint32_t k = (a - 7000u) * 10u / 118u;
            s = (k << 16) | ((254 - k) << 8);
        }
    }
    return stops;
}

shared_picture& make_dali_0_10v_colour_band(shared_picture& out)
{
    const auto stops = dali_0_10v_band_stops();
    out.clear();
    out.key = sha1_digest("2x 0-10V dali rgb color band");
    // The stops have a zero top byte; make_gradient_bitmap sets it to 0xFF, without which the band
    // would be transparent.
    out.image = share_image(picture_registry::make_gradient_bitmap(stops.data(), 100, 800, 60));
    return out;
}

// Paints on the shared pixels although the parameter is a copy; pass a clone_picture result when
// other holders must keep theirs. The opaque white end is the top when upward is true, else the
// bottom.
void fill_white_fade(shared_picture picture, bool upward)
{
    if (!picture.has_image()) return;
    QImage& image = *picture.image;
    const double W = image.width(), H = image.height();
    QLinearGradient g(W / 2, upward ? H : 0, W / 2, upward ? 0 : H);
    g.setColorAt(0, argb_colour(0x00FFFFFF));
    g.setColorAt(0.25, argb_colour(0x3FFFFFFF));
    g.setColorAt(0.5, argb_colour(0x7FFFFFFF));
    g.setColorAt(0.75, argb_colour(0xEFFFFFFF));
    g.setColorAt(1, argb_colour(0xFFFFFFFF));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, 0, W - 1, H - 1), g);
}

float balloon_corner_radius(QSize body, float corner_factor)
{
    return std::min(25.0f, static_cast<float>(std::min(body.width(), body.height())) * corner_factor);
}

// The tip grows from the edge that pointer lies on exactly; off the edges there is none. For left
// and top the body shifts by 20 to make room: body 200 x 100 with pointer (0, 50) has L = 21 and
// the tip (21, 41), (1, 51), (21, 61). Keep the pointer at least the radius plus 12 from a corner,
// or the edge doubles back on itself.
void add_balloon_outline(QPainterPath& path, QSize body, QPoint pointer, float corner_factor)
{
    const int w = body.width(), h = body.height(), px = pointer.x(), py = pointer.y();
    enum { none, left, right, bottom, top } side = none;
    if (px == 0) side = left;
    else if (px == w) side = right;
    else if (py == h) side = bottom;
    else if (py == 0) side = top;
    double L = 1, R = w - 1, T = 1, B = h - 1;
    if (side == left) L = 21, R = w + 19;
    if (side == top) T = 21, B = h + 19;
    const double rc = balloon_corner_radius(body, corner_factor);
    const double d = 2 * rc;
    // GDI+ angles turn clockwise on screen; Qt's counter-clockwise.
    auto arc = [&](double x, double y, double start, double sweep) {
        path.arcTo(QRectF(x, y, d, d), -start, -sweep);
    };
    // The outline runs counter-clockwise on screen from the bottom left; the three points of a tip
    // must follow that direction.
    path.moveTo(L + rc, B);
    if (side == bottom) {
        path.lineTo(px + L - 10, B);
        path.lineTo(px + L, B + 20);
        path.lineTo(px + L + 10, B);
    }
    path.lineTo(R - rc, B);
    arc(R - d, B - d, 90, -90);
    if (side == right) {
        path.lineTo(R, py + T + 10);
        path.lineTo(R + 20, py + T);
        path.lineTo(R, py + T - 10);
    }
    path.lineTo(R, T + rc);
    arc(R - d, T, 0, -90);
    if (side == top) {
        path.lineTo(px + L + 10, T);
        path.lineTo(px + L, T - 20);
        path.lineTo(px + L - 10, T);
    }
    path.lineTo(L + rc, T);
    arc(L, T, -90, -90);
    if (side == left) {
        path.lineTo(L, py + T - 10);
        path.lineTo(L - 20, py + T);
        path.lineTo(L, py + T + 10);
    }
    path.lineTo(L, B - rc);
    arc(L, B - d, -180, -90);
    path.closeSubpath();
}

// Appends lines and arcs clockwise from the top left, each starting where the last ended. radius
// must not exceed half the shorter side, or the straight parts run backwards.
void add_rounded_outline_primitives(picture_element_path& path, const rect_f& r, float radius)
{
    const float x = r.x, y = r.y, w = r.w, h = r.h, d = 2 * radius;
    auto& p = path.primitives;
    p.push_back(std::make_shared<path_prim_line>(x + radius, y, x + w - radius, y));
    p.push_back(std::make_shared<path_prim_arc>(x + w - d, y, d, d, 270, 90));
    p.push_back(std::make_shared<path_prim_line>(x + w, y + radius, x + w, y + h - radius));
    p.push_back(std::make_shared<path_prim_arc>(x + w - d, y + h - d, d, d, 0, 90));
    p.push_back(std::make_shared<path_prim_line>(x + w - radius, y + h, x + radius, y + h));
    p.push_back(std::make_shared<path_prim_arc>(x, y + h - d, d, d, 90, 90));
    p.push_back(std::make_shared<path_prim_line>(x, y + h - radius, x, y + radius));
    p.push_back(std::make_shared<path_prim_arc>(x, y, d, d, 180, 90));
}

std::shared_ptr<picture_element_path> make_rounded_outline_path(const rect_f& rect, float radius)
{
    auto path = std::make_shared<picture_element_path>();
    add_rounded_outline_primitives(*path, rect, radius);
    return path;
}

// Copies the pixels, not the pointer. The key stays the source's, so comparing keys can't tell the
// two apart.
shared_picture clone_picture(const shared_picture& source)
{
    shared_picture out;
    out.key = source.key;
    if (source.has_image()) out.image = share_image(source.image->copy());
    return out;
}

namespace {

template <typename Accept>
std::wstring collect(const std::wstring& text, std::size_t& pos, Accept accept, std::size_t limit)
{
    std::wstring got;
    while (pos < text.size() && got.size() < limit && accept(text[pos])) got += text[pos++];
    return got;
}

}  // namespace

bool read_markup_hex(const std::wstring& text, std::size_t& pos, std::uint32_t& value)
{
    if (pos >= text.size()) return false;
    // Eight digits fill 32 bits; a ninth stays in the text for the next reader. c < 128 keeps to
    // ASCII digits.
    const auto digits = collect(text, pos, [](wchar_t c) { return std::iswxdigit(static_cast<wint_t>(c)) && c < 128; }, 8);
    if (digits.empty()) return false;
    value = static_cast<std::uint32_t>(std::wcstoul(digits.c_str(), nullptr, 16));
    return true;
}

bool read_markup_float(const std::wstring& text, std::size_t& pos, float& value)
{
    if (pos >= text.size()) return false;
    const auto digits = collect(text, pos, [](wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'.'; },
                                std::wstring::npos);
    if (digits.empty()) return false;
    // Converted without the locale: only digits and one point are a number.
    if (std::count(digits.begin(), digits.end(), L'.') > 1 || digits == L".") return false;
    // 2.75 builds up as 2, then + 7 * 0.1, then + 5 * 0.01; ".5" and "5." pass too. A run such as
    // 1.2.3 has failed above, with pos already past it and value untouched.
    double v = 0, scale = 0.1;
    bool fraction = false;
    for (wchar_t c : digits) {
        if (c == L'.') fraction = true;
        else if (!fraction) v = v * 10 + (c - L'0');
        else v += (c - L'0') * scale, scale /= 10;
    }
    value = static_cast<float>(v);
    return true;
}

bool read_markup_unsigned(const std::wstring& text, std::size_t& pos, std::uint32_t& value)
{
    if (pos >= text.size()) return false;
    const auto digits = collect(text, pos, [](wchar_t c) { return c >= L'0' && c <= L'9'; }, std::wstring::npos);
    if (digits.empty()) return false;
    value = static_cast<std::uint32_t>(std::wcstoul(digits.c_str(), nullptr, 10));
    return true;
}

std::wstring replace_all_copy(const std::wstring& text, const std::wstring& what, const std::wstring& with)
{
    std::wstring copy = text;
    replace_all(copy, what, with);
    return copy;
}

QImage colour_corrected(QImage image)
{
    const QColorSpace space = image.colorSpace();
    if (image.isNull() || !space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return image;
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}
