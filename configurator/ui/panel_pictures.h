#pragma once
// Code-drawn device and panel pictures: the second-generation touch panel's
// frame, the gear icon, the long housing with its shadow, the rotary-touch
// preset icons and the display device picture; and the small rounded
// rectangle of the check-box glyphs.

#include "configurator/ui/drawing.h"
#include "configurator/ui/shared_picture.h"

#include <QPainter>
#include <QSize>

#include <memory>

// Into the 740 x 724 bitmap of the target.
void draw_touch_panel_frame(shared_picture target);
void make_gear_drawing(xml_drawing& out, int width, int height);
shared_picture& make_housing_picture(shared_picture& out, bool key_only);
void draw_rounded_rectangle(QPainter& g, const QBrush* brush, int x, int y, int width, int height,
                            std::uint32_t outline_colour, int radius);
// A painter on the target's image with the quality settings of the pictures;
// null without an image.
std::shared_ptr<QPainter> make_quality_graphics(shared_picture target);

// Presets 0 to 5 carry their symbol; any other value gives the bare frame.
shared_picture& make_rotary_touch_icon(shared_picture& out, const int& preset);
// size: the picture; aspect: housing width / height; colour: ARGB housing.
shared_picture& make_display_picture(shared_picture& out, const QSize& size, float aspect, const std::uint32_t& colour,
                                     bool key_only);

// The housing and screen geometry of the display picture.
struct display_geometry {
    int housing_width, housing_height, shadow_distance;
    float screen_inset;
};
display_geometry display_picture_geometry(const QSize& size, float aspect);
