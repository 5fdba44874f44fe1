#pragma once
// What the picture tests share: one QGuiApplication on the offscreen
// platform (unless the runner chose another) and PNG bytes of a plain
// picture for the picture library's sources.

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "configurator/ui/shared_picture.h"

inline QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "configurator_catalogue_picture_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* a = new QGuiApplication(argc, argv);
    return *a;
}

inline std::vector<std::uint8_t> png(int w, int h, unsigned argb)
{
    QImage image = make_argb_bitmap(w, h, argb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}
