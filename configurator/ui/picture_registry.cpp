/*
 * Hands out pictures by number, each as a key that identifies it and, unless only the key is asked
 * for, its pixels. get_picture chooses the source by id range; greyed and composed pictures and
 * the temperature bar add their inputs to the key. picture_cache_ maps keys to finished pictures
 * and fills on demand. Free functions reach the registry through g_picture_registry and cope with
 * null. Colours come in two byte orders: ARGB words for Qt, and COLORREF with red in the low byte.
 */
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/touch_pictures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

picture_registry* g_picture_registry = nullptr;
int g_check_box_glyph_half_size = 0;

// Gives a null image for a side outside 1 to 32767 or a failed allocation; test isNull before
// opening a QPainter on it.
QImage make_argb_bitmap(int width, int height, unsigned clear_argb)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return {};
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    image.fill(static_cast<QRgb>(clear_argb));
    return image;
}

int picture_text_language()
{
    if (!g_picture_registry || !g_picture_registry->services().text_language) return 0;
    return g_picture_registry->services().text_language();
}

double screen_dpi()
{
    if (!g_picture_registry) return 96.0;
    return (g_picture_registry->dpi_x + g_picture_registry->dpi_y) / 2.0;
}

int mm_to_pixels(double mm) { return static_cast<int>(std::lround(mm * screen_dpi() / 25.4)); }

// Rows are the inputs red, green, blue, alpha and a constant; columns are the outputs. Each colour
// output is 0.3 R + 0.6 G + 0.1 B and alpha is halved, so opaque pure red becomes grey 77 with
// alpha 128.
const colour_matrix greyed_matrix = {{{0.3f, 0.3f, 0.3f, 0, 0},
                                      {0.6f, 0.6f, 0.6f, 0, 0},
                                      {0.1f, 0.1f, 0.1f, 0, 0},
                                      {0, 0, 0, 0.5f, 0},
                                      {0, 0, 0, 0, 1}}};

QImage apply_colour_matrix(const QImage& source, const colour_matrix& m)
{
    if (source.isNull()) return {};
    // ARGB32 holds colours not multiplied by alpha, so the matrix can treat the four channels
    // separately. Writing through scanLine detaches out, which leaves source as it was.
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const float in[4] = {qRed(row[x]) / 255.f, qGreen(row[x]) / 255.f,
                                 qBlue(row[x]) / 255.f, qAlpha(row[x]) / 255.f};
            int v[4];
            for (int c = 0; c < 4; ++c) {
                float s = m[4][c];
                for (int r = 0; r < 4; ++r) s += in[r] * m[r][c];
                // qRgba keeps only the low 8 bits, so without the clamp a sum past 255 would wrap
                // to a dark value.
                v[c] = std::clamp(static_cast<int>(std::lround(s * 255.f)), 0, 255);
            }
            row[x] = qRgba(v[0], v[1], v[2], v[3]);
        }
    }
    return out;
}

picture_registry::picture_registry(picture_library_services services)
    : services_(std::move(services)),
      file_cache_(services_.cache_folder.empty() ? default_picture_cache_folder()
                                                 : services_.cache_folder)
{
    dpi_x = services_.dpi_x;
    dpi_y = services_.dpi_y;
    // One missing value replaces both: by the primary screen's logical dpi, or by 96 when there is
    // no Qt application or screen.
    if (dpi_x <= 0 || dpi_y <= 0) {
        dpi_x = dpi_y = 96;
        if (qGuiApp) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                dpi_x = screen->logicalDotsPerInchX();
                dpi_y = screen->logicalDotsPerInchY();
            }
        }
    }
    if (qGuiApp) message_font = QGuiApplication::font();
    bold_message_font = message_font;
    bold_message_font.setBold(true);
    heading_font = bold_message_font;
}

picture_registry::~picture_registry()
{
    // Another registry may be the published one, so the pointer is cleared only if it is this one.
    // The glyph size is zeroed in either case, so a successor must make its glyphs after this has
    // run.
    if (g_picture_registry == this) g_picture_registry = nullptr;
    g_check_box_glyph_half_size = 0;
}

sha1_digest picture_registry::resource_key(int id)
{
    char text[32];
    std::snprintf(text, sizeof text, "cached bitmap id%d", id);
    return sha1_digest(text);
}

QImage picture_registry::load_resource(int id) const
{
    if (!services_.load_pictdata) return {};
    const auto bytes = services_.load_pictdata(id);
    if (bytes.empty()) return {};
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The source of a range gets the id less the start of that range: 0x10005 asks the embedded loader
// for 5. A source that isn't connected leaves out empty.
shared_picture& picture_registry::get_picture(shared_picture& out, int id, bool key_only)
{
    out.clear();
    if (id < first_code_drawn_id) {
        out.key = resource_key(id);
        if (!key_only) out.image = share_image(load_resource(id));
    } else if (id < first_embedded_id) {
        if (code_drawn_) out = code_drawn_(id - first_code_drawn_id, -1, -1, key_only);
    } else if (id < first_drawing_id) {
        if (services_.load_embedded) out = services_.load_embedded(id - first_embedded_id, key_only);
    } else {
        if (drawings_) out = drawings_(static_cast<std::uint32_t>(id - first_drawing_id), key_only);
    }
    // A source may have filled in pixels despite key_only; they are dropped here so that callers
    // needn't care which source answered.
    if (key_only) out.image.reset();
    return out;
}

// Reads the numbered resources directly, without the ranges of get_picture. A failed load is
// stored as well, so it isn't tried again.
const shared_picture& picture_registry::get_cached_bitmap(const int& id)
{
    const auto key = resource_key(id);
    if (auto it = picture_cache_.find(key); it != picture_cache_.end()) return it->second;
    shared_picture picture;
    picture.key = key;
    picture.image = share_image(load_resource(id));
    return picture_cache_.emplace(key, std::move(picture)).first->second;
}

const shared_picture* picture_registry::find_cached(const sha1_digest& key) const
{
    auto it = picture_cache_.find(key);
    return it == picture_cache_.end() ? nullptr : &it->second;
}

// emplace keeps an entry that already has this key, so the result may be the earlier picture and
// not the argument.
const shared_picture& picture_registry::add_cached(const shared_picture& picture)
{
    return picture_cache_.emplace(picture.key, picture).first->second;
}

shared_picture& picture_registry::get_disabled_picture(shared_picture& out, int id, bool key_only)
{
    get_picture(out, id, key_only);
    // Sets the greyed picture's key apart from the normal one. It is added with key_only too, so
    // both kinds of call yield the same key.
    const std::int32_t minus_two = -2;
    out.key.add_value(minus_two);
    if (out.has_image() && !key_only) out.image = share_image(apply_colour_matrix(*out.image, greyed_matrix));
    return out;
}

shared_picture& picture_registry::get_marked_bitmap(shared_picture& out, const int& bitmap_id,
                                                    const int& element, int x, int y, bool key_only)
{
    const element_placement one{element, x, y};
    return get_composed_bitmap(out, bitmap_id, &one, 1, key_only);
}

// Items are painted in order, later ones over earlier, and their order counts in the key as well.
// With count 0 the key equals the plain resource's.
shared_picture& picture_registry::get_composed_bitmap(shared_picture& out, const int& bitmap_id,
                                                      const element_placement* items, int count,
                                                      bool key_only)
{
    out.clear();
    out.key = resource_key(bitmap_id);
    for (int i = 0; i < count; ++i) {
        const std::int32_t triple[3] = {items[i].element, items[i].x, items[i].y};
        out.key.add_bytes(triple, sizeof triple);
    }
    if (key_only) return out;
    QImage image = load_resource(bitmap_id);
    if (!image.isNull())
        for (int i = 0; i < count; ++i)
            draw_picture_element(image, static_cast<std::uint32_t>(items[i].element), items[i].x,
                                 items[i].y);
    out.image = share_image(std::move(image));
    return out;
}

shared_picture& picture_registry::scale_picture(shared_picture& out, shared_picture in, float factor)
{
    out.clear();
    if (!in.has_image()) return out;
    const int w = static_cast<int>(std::lround(in.image->width() * static_cast<double>(factor)));
    const int h = static_cast<int>(std::lround(in.image->height() * static_cast<double>(factor)));
    QImage scaled = make_argb_bitmap(w, h, 0);
    if (!scaled.isNull()) {
        QPainter p(&scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(QRectF(0, 0, w, h), *in.image);
    }
    out.image = share_image(std::move(scaled));
    out.key = in.key;
    return out;
}

// Glyphs are squares of 2a pixels (6.25 mm at 96 dpi: a = 24, side 48), inset by 1 so that the pen
// stays inside. Index 1 is an outline only; 3 shares the image of 2, and 5 that of 4. Until this
// has run get_check_box_glyph returns null.
void picture_registry::make_check_box_glyphs()
{
    const int a = mm_to_pixels(6.25);
    g_check_box_glyph_half_size = a;
    auto glyph = [a](std::uint32_t argb, bool fill) {
        QImage image = make_argb_bitmap(2 * a, 2 * a);
        if (image.isNull()) return std::shared_ptr<QImage>();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.arcMoveTo(1, 1, 6, 6, 180);
        // Qt's angles turn counter-clockwise, so the negative sweeps go clockwise; arcTo adds the
        // straight sides between the corners itself.
        path.arcTo(1, 1, 6, 6, 180, -90);
        path.arcTo(2 * a - 8, 1, 6, 6, 90, -90);
        path.arcTo(2 * a - 8, 2 * a - 8, 6, 6, 0, -90);
        path.arcTo(1, 2 * a - 8, 6, 6, 270, -90);
        path.closeSubpath();
        const QColor colour = argb_colour(argb);
        if (fill) p.fillPath(path, colour);
        p.setPen(QPen(colour, 1));
        p.drawPath(path);
        // The painter must let go of the image before it is moved away.
        p.end();
        return std::make_shared<QImage>(std::move(image));
    };
    check_box_glyphs_[0] = glyph(0xFF4495E7, true);
    check_box_glyphs_[1] = glyph(0xFFA3B5C7, false);
    check_box_glyphs_[2] = glyph(0xFFBED2E7, true);
    check_box_glyphs_[3] = check_box_glyphs_[2];
    check_box_glyphs_[4] = glyph(0xFF7A7E82, true);
    check_box_glyphs_[5] = check_box_glyphs_[4];
}

const QImage* picture_registry::get_check_box_glyph(unsigned index) const
{
    if (index > 5) return nullptr;
    return check_box_glyphs_[index].get();
}

COLORREF picture_registry::hsv(double hue, double s, double v) const
{
    return services_.hsv_to_rgb ? services_.hsv_to_rgb(hue, s, v) : 0;
}

bool picture_registry::mirek_rgb(std::uint16_t mirek, COLORREF& out) const
{
    return services_.mirek_to_rgb && services_.mirek_to_rgb(mirek, out);
}

// ---- colour pictures ----

namespace {
// 0x00RRGGBB, 25 percent apart; first and last are the same red, so the hue circle closes.
constexpr std::uint32_t hue_stops[5] = {0xFE0000, 0xE0E000, 0x00FE00, 0x0000FE, 0xFE0000};
}

// Interpolates between the stops on either side of percent. 10 gives p = 0.4: red 254 - 30 * 0.4 =
// 242, green 224 * 0.4 = 89, so 0x0059F2 with red in the low byte. At 100 both indices are the
// last stop and f is 0. Out of range gives 0xFE, the red of the ends.
COLORREF picture_registry::hue_colour_at(int percent)
{
    if (percent < 0 || percent > 100) return 0xFE;
    const double p = percent / 25.0;
    const int i = std::clamp(static_cast<int>(p), 0, 4);
    const int j = std::clamp(static_cast<int>(p + 1), 0, 4);
    const double f = p - i;
    auto channel = [&](int shift) {
        const int a = static_cast<int>((hue_stops[i] >> shift) & 0xFF);
        const int b = static_cast<int>((hue_stops[j] >> shift) & 0xFF);
        return static_cast<std::uint32_t>(static_cast<int>(a + (b - a) * f));
    };
    return channel(16) | (channel(8) << 8) | (channel(0) << 16);
}

// Runs along the longer side, left to right when both are equal. Stops are spread evenly from 0 to
// 1, which needs two colours or more because n - 1 divides.
QImage picture_registry::make_gradient_bitmap_from_vector(const std::vector<std::uint32_t>& colours,
                                                          int width, int height)
{
    if (colours.size() < 2) return {};
    QImage image = make_argb_bitmap(width, height);
    if (image.isNull()) return image;
    QLinearGradient gradient(0, 0, width >= height ? width : 0, width >= height ? 0 : height);
    const auto n = colours.size();
    for (std::size_t k = 0; k < n; ++k)
        gradient.setColorAt(static_cast<float>(k) / static_cast<float>(n - 1), argb_colour(colours[k]));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, width, height), gradient);
    return image;
}

QImage picture_registry::make_gradient_bitmap(const std::uint32_t* colours, const unsigned& count,
                                              const unsigned& width, const unsigned& height)
{
    // Works on a copy with alpha forced to 255: the tables hold 0x00RRGGBB, which would paint as
    // fully transparent.
    std::vector<std::uint32_t> opaque(colours, colours + count);
    for (auto& c : opaque) c |= 0xFF000000u;
    return make_gradient_bitmap_from_vector(opaque, static_cast<int>(width), static_cast<int>(height));
}

bool picture_registry::save_cropped_png(const QImage& image, const std::filesystem::path& target, QSize target_size)
{
    if (image.height() <= 0) return false;
    return save_picture_as_png(image, target_size, target);
}

shared_picture picture_registry::make_preset_picture(int number)
{
    shared_picture out;
    out.key = sha1_digest("rotary nfc preset");
    out.key.add_value(static_cast<std::int32_t>(number));
    // Numbers 0 to 8 show as 1 to 9; others return with a key but no pixels.
    if (number < 0 || number > 8) return out;
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(QColor(235, 235, 235));
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    painter.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, QString::number(number + 1));
    painter.end();
    out.image = share_image(std::move(image));
    return out;
}

QImage picture_registry::make_hue_bar_bitmap()
{
    return make_gradient_bitmap(hue_stops, 5, 800, 40);
}

shared_picture& picture_registry::make_colour_temperature_bar(shared_picture& out, int width, int height,
                                                              const std::uint16_t& warm_kelvin,
                                                              const std::uint16_t& cool_kelvin)
{
    out.clear();
    // Every input that changes the bar is in its key, so a resized or
    // re-ranged bar is never taken for the one shown before.
    out.key = sha1_digest("tw color bar");
    const std::int32_t inputs[4] = {width, height, warm_kelvin, cool_kelvin};
    out.key.add_bytes(inputs, sizeof inputs);
    // From 16 up, 1000000 / kelvin is at most 62500 and fits 16 bits; 15 would give 66666.
    if (width <= 0 || height <= 0 || warm_kelvin < 16 || cool_kelvin < warm_kelvin) return out;
    // One colour per 10 pixels. Width 200 from 2700 to 6500 gives 20 steps of 190, the first at
    // 1000000 / 2700 = 370 mirek. A width under 20 yields fewer than two colours, too few for the
    // gradient.
    const unsigned steps = static_cast<unsigned>(width) / 10;
    if (steps == 0) return out;
    const unsigned step = (cool_kelvin - warm_kelvin) / steps;
    std::vector<std::uint32_t> colours;
    for (unsigned k = 0; k < steps; ++k) {
        const unsigned kelvin = warm_kelvin + k * step;
        const auto mirek = static_cast<std::uint16_t>(1000000u / kelvin);
        // Stays 0 when mirek_rgb has no converter to ask.
        COLORREF c = 0;
        mirek_rgb(mirek, c);
        colours.push_back(colorref_to_argb(c));
    }
    out.image = share_image(make_gradient_bitmap_from_vector(colours, width, height));
    return out;
}

// Draws spokes from half the radius to the rim, coloured from row 10 of a straight 800-pixel
// strip. A step of 1 / (2 * radius) moves the rim by half a pixel, so the 2-pixel pen leaves no
// gaps. A quarter turn reads column 200; as y grows downwards, colours run clockwise from the
// right. Equal first and last colours avoid a seam.
QImage picture_registry::make_colour_ring_bitmap(const std::vector<std::uint32_t>& colours, int radius)
{
    if (colours.size() < 2 || radius <= 0) return {};
    std::vector<std::uint32_t> opaque = colours;
    for (auto& c : opaque) c |= 0xFF000000u;
    const QImage strip = make_gradient_bitmap_from_vector(opaque, 800, 20);
    QImage ring = make_argb_bitmap(2 * radius, 2 * radius);
    if (ring.isNull()) return ring;
    QPainter p(&ring);
    const double pi2 = 2 * std::numbers::pi;
    for (double t = 0; t < pi2; t += 1.0 / (2 * radius)) {
        const int sx = static_cast<int>(t * 800 / pi2);
        const QRgb c = strip.valid(sx, 10) ? strip.pixel(sx, 10) : 0xFF000000u;
        p.setPen(QPen(QColor::fromRgba(c), 2));
        p.drawLine(QPointF(std::round(std::cos(t) * (radius - 1) + radius),
                           std::round(std::sin(t) * (radius - 1) + radius)),
                   QPointF(std::round(std::cos(t) * radius / 2.0 + radius),
                           std::round(std::sin(t) * radius / 2.0 + radius)));
    }
    return ring;
}

shared_picture& picture_registry::make_rgb_picker_overlay(shared_picture& out, int width)
{
    out.clear();
    if (width <= 0) return out;
    const sha1_digest key("rgb-picker-overlay");
    if (const auto* cached = find_cached(key)) return out = *cached;
    QImage image = make_argb_bitmap(width, width, 0);
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x) {
            const double s = static_cast<double>(width - y - 1) / width;
            const double v = static_cast<double>(x) / width;
            const COLORREF c = hsv(0, s, v);
            const int r = static_cast<int>(c & 0xFF);
            const int g = static_cast<int>((c >> 8) & 0xFF);
            // The pixel is grey g with alpha 255 - (r - g), worked out modulo 256: r 200 and g 50
            // give 105, equal values give 255. The colour beneath shows through by r - g.
            image.setPixel(x, y, qRgba(g, g, g, (g - r - 1) & 0xFF));
        }
    out.key = key;
    out.image = share_image(std::move(image));
    return out = add_cached(out);
}

// Fills the square with the full hue and lays the overlay on top, so only the fill depends on the
// hue. The key uses the resulting colour, not the degrees: hues that give the same colour share
// it.
shared_picture& picture_registry::make_hsv_square(shared_picture& out, const double& hue_degrees, int width)
{
    out.clear();
    shared_picture overlay;
    make_rgb_picker_overlay(overlay, width);
    const COLORREF a = hsv(hue_degrees, 1, 1);
    char text[32];
    std::snprintf(text, sizeof text, "hsv-%u", a);
    out.key = sha1_digest(text);
    const std::int32_t size = width;
    out.key.add_value(size);
    QImage image = make_argb_bitmap(width, width, colorref_to_argb(a));
    if (image.isNull()) return out;
    if (overlay.has_image()) {
        QPainter p(&image);
        p.drawImage(0, 0, *overlay.image);
    }
    out.image = share_image(std::move(image));
    return out;
}

// ---- overlay elements ----

void draw_picture_element(QImage& target, std::uint32_t element, int x, int y)
{
    if (target.isNull()) return;
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    // Bit 15 clear: the number is a resource, drawn with its corner at x, y. Bit 15 set: bit 14
    // picks red and the low 14 bits the shape, so 0xC005 is a red circle and 0x8006 a blue square.
    if (!(element & 0x8000)) {
        if (!g_picture_registry) return;
        const auto& picture = g_picture_registry->get_cached_bitmap(static_cast<int>(element));
        if (picture.has_image()) p.drawImage(x, y, *picture.image);
        return;
    }
    const bool red = (element & 0x4000) != 0;
    const unsigned kind = element & 0x3FFF;
    QColor colour = argb_colour(red ? 0xA0D64545 : 0xA000B0F0);
    p.setPen(Qt::NoPen);
    switch (kind) {
    case 5: p.setBrush(colour); p.drawEllipse(QRectF(x, y, 60, 60)); break;
    case 6: p.setBrush(colour); p.drawRect(QRectF(x, y, 40, 40)); break;
    // The tip lies at (x + 20, y + 120): to point at (100, 200), pass x = 80 and y = 80.
    case 7: {
        QPainterPath pin;
        pin.addRect(QRectF(x, y, 40, 96));
        QPolygonF tip;
        tip << QPointF(x, y + 96) << QPointF(x + 40, y + 96) << QPointF(x + 20, y + 120);
        pin.addPolygon(tip);
        p.fillPath(pin.simplified(), colour);
        break;
    }
    case 8:
        p.setBrush(red ? colour : argb_colour(0xA057F693));
        p.drawEllipse(QRectF(x, y, 60, 60));
        break;
    default: break;
    }
}
