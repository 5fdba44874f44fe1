#pragma once
// Colour elements of the touch-panel screens (the 40-stripe RGB slider and
// the 35-stripe RGBW area, horizontal or vertical, either direction), the
// stripe bitmap and picture rotation they rest on, and the square PNG of a
// panel button.

#include "configurator/ui/shared_picture.h"

#include <cstdint>
#include <filesystem>

QImage make_stripe_bitmap(QSize size, const std::uint32_t* colours, unsigned count);
// Turned clockwise about its top-left corner onto a canvas that holds it all;
// the result carries no key.
shared_picture& rotate_picture(shared_picture& out, const shared_picture& source, float angle_degrees);
// A vertical variant is asked for with the size of the horizontal one
// ({h, w} for a w x h result). The key holds the size too.
shared_picture& make_touch_rgb_slider(shared_picture& out, bool horizontal, bool reversed, QSize size);
shared_picture& make_touch_rgbw_area(shared_picture& out, bool horizontal, bool reversed, QSize size);
// The centred crop of the requested aspect, scaled to the size, written as
// PNG (atomically, owner-only). False when nothing was written.
bool save_picture_as_png(const QImage& source, QSize size, const std::filesystem::path& file);
