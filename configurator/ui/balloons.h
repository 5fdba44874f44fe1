#pragma once
// Speech balloons of the hint window: the ivory panel with a rim, a shadow
// and a tab on the side facing the control (1 bottom, 2 left, 3 top,
// 4 right), a picture put into one, and formatted text laid out as a
// balloon's content.

#include "configurator/ui/text_runs.h"
#include "configurator/ui/shared_picture.h"

#include <QPoint>
#include <QSize>

#include <vector>

// The tab's point for content of the size, and the shift of the content.
QPoint balloon_pointer(QSize content, unsigned side, double position, QPoint* shift = nullptr);
// Every input is in the key, so balloons of other sizes or tabs never share one.
shared_picture& make_tooltip_balloon(shared_picture& out, QSize body, QPoint pointer);
shared_picture& put_picture_in_balloon(shared_picture& out, const shared_picture& content, unsigned side,
                                       double position);

struct text_balloon_result {
    shared_picture picture;
    bool complete = false;
    int chosen_width = 0;
};

// Chooses the width itself by rating the line breaks, and draws the title
// lines, a separator and the fitted text lines with tightened spacing.
// Flags: bit 0 information icon (picture 878), bit 1 picture 844, bit 4
// centred title.
text_balloon_result& make_enhanced_text_balloon(text_balloon_result& out, const std::vector<text_run>& title,
                                                const std::vector<text_run>& text, int flags,
                                                double layout_factor = 1.0);
