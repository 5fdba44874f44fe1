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

// A picture library for a test program that does not link the program's
// picture resources: resource `id` is a plain square PNG made on the spot.
// It serves as the registry while it lives, and gives back the one it
// stood in for.
#include <QTemporaryDir>

#include <memory>

#include "configurator/ui/picture_registry.h"

struct stand_in_picture_library {
    stand_in_picture_library(int id, int side, QRgb fill)
    {
        picture_library_services s;
        s.cache_folder = folder.path().toStdString();
        s.load_pictdata = [id, side, fill](int asked) -> std::vector<std::uint8_t> {
            return asked == id ? png_of(side, side, fill) : std::vector<std::uint8_t>{};
        };
        registry = std::make_unique<picture_registry>(s);
        previous = g_picture_registry;
        g_picture_registry = registry.get();
    }
    ~stand_in_picture_library() { g_picture_registry = previous; }
    stand_in_picture_library(const stand_in_picture_library&) = delete;
    stand_in_picture_library& operator=(const stand_in_picture_library&) = delete;

    QTemporaryDir folder;
    std::unique_ptr<picture_registry> registry;
    picture_registry* previous = nullptr;
};
