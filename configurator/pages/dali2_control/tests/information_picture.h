#pragma once
// The information picture for the page tests.

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "configurator/ui/picture_registry.h"

// The program's information picture 843 for a test: its resources are not
// linked here, so a small PNG made on the spot stands for it.
struct information_picture_library {
    information_picture_library()
    {
        picture_library_services s;
        s.cache_folder = folder.path().toStdString();
        s.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
            if (id != 843) return {};
            QImage image(44, 44, QImage::Format_ARGB32);
            image.fill(0xFF1F7BD1);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return {bytes.begin(), bytes.end()};
        };
        registry = std::make_unique<picture_registry>(s);
        g_picture_registry = registry.get();
    }
    ~information_picture_library() { g_picture_registry = nullptr; }
    QTemporaryDir folder;
    std::unique_ptr<picture_registry> registry;
};
