#pragma once
// A picture as the controls receive it: a shared image and the fingerprint of
// everything that went into it. Controls compare keys to skip reloading.

#include "configurator/ui/sha1_digest.h"

#include <QImage>

#include <memory>

struct shared_picture {
    std::shared_ptr<QImage> image;
    sha1_digest key;

    bool has_image() const { return image && !image->isNull(); }
    int width() const { return has_image() ? image->width() : 0; }
    int height() const { return has_image() ? image->height() : 0; }
    void clear()
    {
        image.reset();
        key = {};
    }
};

// New transparent-white ARGB bitmap of the size (the cleared state every
// code-drawn picture starts from). Non-positive sizes give a null image.
QImage make_argb_bitmap(int width, int height, unsigned clear_argb = 0x00FFFFFF);

inline std::shared_ptr<QImage> share_image(QImage image)
{
    if (image.isNull()) return {};
    return std::make_shared<QImage>(std::move(image));
}
