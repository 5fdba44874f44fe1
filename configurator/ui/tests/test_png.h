#pragma once
// PNG bytes of a plain picture, as a picture resource would hold them.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> png_of(int w, int h, QRgb fill)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}
