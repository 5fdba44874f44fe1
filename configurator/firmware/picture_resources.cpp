/*
 * Turns the bytes of a numbered picture resource into a QImage and offers variants on top: strict
 * loading, a marker painted in, a grey version, a detached copy. The loaders all pass through one
 * decoding function and so depend on the global picture registry being set up; without it they
 * return nothing. The remaining functions need no registry: they look up image writers, build and
 * paint rounded rectangles, and describe a font as text.
 */
#include "configurator/firmware/picture_resources.h"

#include <QBrush>
#include <QFont>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

#include "configurator/ui/picture_registry.h"

namespace {

std::optional<std::vector<uint8_t>> resource_bytes(uint16_t id)
{
    // Both the registry and its loader callback may be unset, so each is tested before the call.
    if (!g_picture_registry || !g_picture_registry->services().load_pictdata) return std::nullopt;
    auto bytes = g_picture_registry->services().load_pictdata(id);
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<QImage> load_bitmap_from_pictdata_resource(uint16_t id)
{
    const auto bytes = resource_bytes(id);
    if (!bytes) return std::nullopt;
    QImage image;
    image.loadFromData(bytes->data(), static_cast<int>(bytes->size()));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

std::optional<QImage> load_image_from_pictdata_resource(uint16_t id)
{
    // Folds the null image of a failed decode into nullopt, so that callers of this loader need
    // one test only.
    auto image = load_bitmap_from_pictdata_resource(id);
    if (!image || image->isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> load_bitmap_with_element(uint16_t id, uint32_t element, int x, int y)
{
    auto image = load_bitmap_from_pictdata_resource(id);
    if (!image) return std::nullopt;
    // A null image has no pixels to paint on; it is handed back unmarked.
    if (!image->isNull()) draw_picture_element(*image, element, x, y);
    return image;
}

QImage greyscale_copy(const QImage& source)
{
    // ARGB32 makes each pixel one unpremultiplied QRgb, which the cast of the scan line below
    // relies on.
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // Adding 0.5 before the cut to int rounds: (10, 20, 30) gives 18.1, then 18.6, then
            // 18.
            const int g = std::clamp(static_cast<int>(0.3 * qRed(p) + 0.59 * qGreen(p) + 0.11 * qBlue(p) + 0.5), 0, 255);
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    return out;
}

std::optional<QImage> load_grayscale_pictdata_bitmap(uint16_t id)
{
    auto image = load_image_from_pictdata_resource(id);
    if (!image) return std::nullopt;
    return greyscale_copy(*image);
}

std::optional<QImage> load_pictdata_bitmap_copy(uint16_t id)
{
    auto image = load_image_from_pictdata_resource(id);
    if (!image) return std::nullopt;
    return image->copy();
}

int get_encoder_clsid(const std::wstring& mime_type)
{
    const auto types = QImageWriter::supportedMimeTypes();
    const QByteArray wanted = QString::fromStdWString(mime_type).toUtf8();
    for (int i = 0; i < types.size(); ++i)
        if (types[i] == wanted) return i;
    return -1;
}

void add_rounded_rect_path(QPainterPath& path, int x, int y, int width, int height, int diameter)
{
    // A diameter beyond the shorter side would make the corner arcs overlap.
    const int d = std::min({diameter, width, height});
    // A corner of 20 is drawn one pixel larger on three corners, as the
    // pictures made for it expect.
    const int big = d == 20 ? 21 : d;
    const int shift = d == 20 ? 1 : 0;
    path.moveTo(x, y + d / 2.0);
    path.arcTo(x, y, d, d, 180, -90);
    // The box ends at x + width - 1 either way: for width 100, d 10 starts at 89 and is 10 wide, d
    // 20 starts at 78 and is 21 wide.
    path.arcTo(x + width - d - 1 - shift, y, big, big, 90, -90);
    path.arcTo(x + width - d - 1 - shift, y + height - d - 1 - shift, big, big, 0, -90);
    path.arcTo(x, y + height - d - 1 - shift, big, big, 270, -90);
    path.closeSubpath();
}

void draw_rounded_rect(QPainter& painter, const QBrush* fill, int x, int y, int width, int height, uint32_t pen_argb,
                       int radius)
{
    QPainterPath path;
    add_rounded_rect_path(path, x, y, width, height, std::min({width, height, 2 * radius}));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Filled before the outline, which would otherwise be half covered.
    if (fill) painter.fillPath(path, *fill);
    painter.setPen(QPen(argb_colour(pen_argb), 1));
    painter.drawPath(path);
    painter.restore();
}

std::wstring describe_font(const QFont& font)
{
    std::wstring style;
    if (font.bold()) style += L"Bold ";
    if (font.italic()) style += L"Italic ";
    if (font.underline()) style += L"Underline ";
    if (font.strikeOut()) style += L"Strikeout ";
    if (style.empty()) style = L"Regular ";
    style.pop_back();
    // Qt reports a point size of -1 for a font that was set in pixels.
    const bool points = font.pointSizeF() > 0;
    const double size = points ? font.pointSizeF() : font.pixelSize();
    return font.family().toStdWString() + L", " + std::to_wstring(static_cast<int>(size + 0.5)) + L", " + style +
           L", " + (points ? L"Point" : L"Pixel");
}
