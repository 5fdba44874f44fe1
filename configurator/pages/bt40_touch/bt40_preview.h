#pragma once
// The BT40 page's preview: the panel's outline with the current layout on
// its screen (the layout's picture, and when hints are on every button as a
// numbered rectangle, the one being edited highlighted), and the layout
// pictures: any picture cut to the screen's 200 x 320 aspect from its
// middle and scaled, saved as PNG beside its target and renamed.

#include <QImage>
#include <QRect>

#include <filesystem>

#include "configurator/pages/bt40_touch/bt40_settings.h"

namespace bt40_preview {

inline constexpr int picture_width = 200, picture_height = 320;
// The panel's picture (621) behind the preview, and a stand-in outline of
// the same size where the picture is missing; the screen inside both, in
// the picture's pixels.
inline constexpr int background_picture = 621;
inline constexpr QSize outline_size{242, 316};
inline constexpr QRect screen_area{49, 45, 144, 226};

// A button's place in percent of the screen.
struct rect_percent {
    double left = 0, top = 0, width = 0, height = 0;
};

struct input {
    // The panel's picture; null: the stand-in outline (at 96 DPI). Its
    // pixels are scaled by the screen's DPI over its own resolution.
    QImage background;
    double screen_dpi_x = 96, screen_dpi_y = 96;
    const layout_record* main = nullptr;  // none: the background alone
    const layout_record* second = nullptr;
    QImage picture;  // drawn only when 200 x 320
    bool hints = true;
    int edited = -1;  // the button being edited (combined numbering)
    rect_percent edited_rect;
};

QImage draw(const input& in);
// The screen area in the drawn image's pixels for that input.
QRectF scaled_screen_area(const input& in);

// The first picture that exists of the two names, null when neither does
// or it cannot be read.
QImage load_picture(const std::filesystem::path& first, const std::filesystem::path& fallback);
}  // namespace bt40_preview
