#pragma once
// Pictures of the "PICTDATA" resources as bitmaps, their grey copies, the
// encoder lookup by MIME type and the rounded-rectangle figures, on the
// picture library (its registry supplies the resource bytes; markers are
// its draw_picture_element).

#include <QImage>
#include <QPainterPath>

#include <cstdint>
#include <optional>
#include <string>

class QPainter;
class QBrush;
class QFont;

// Null when the resource is missing or empty; a picture that does not
// decode comes back as a null image too (the caller tests isNull()).
std::optional<QImage> load_bitmap_from_pictdata_resource(uint16_t id);
std::optional<QImage> load_image_from_pictdata_resource(uint16_t id);
std::optional<QImage> load_bitmap_with_element(uint16_t id, uint32_t element, int x, int y);
// Red, green and blue each 0.3 R + 0.59 G + 0.11 B, alpha kept.
std::optional<QImage> load_grayscale_pictdata_bitmap(uint16_t id);
std::optional<QImage> load_pictdata_bitmap_copy(uint16_t id);
// Index of the image writer whose MIME type equals the text exactly, -1 when none.
int get_encoder_clsid(const std::wstring& mime_type);
void add_rounded_rect_path(QPainterPath& path, int x, int y, int width, int height, int diameter);
void draw_rounded_rect(QPainter& painter, const QBrush* fill, int x, int y, int width, int height, uint32_t pen_argb,
                       int radius);
// Family, size, style and unit of a font.
std::wstring describe_font(const QFont& font);
QImage greyscale_copy(const QImage& source);
