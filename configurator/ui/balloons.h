#pragma once
// Speech balloons of the hint window: the ivory panel with a rim, a shadow
// and a tab on the side facing the control (1 bottom, 2 left, 3 top,
// 4 right), a picture put into one, and formatted text laid out as a
// balloon's content.

#include "configurator/ui/static_drawing.h"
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

// Style bits of make_text_balloon: 1 icon 878, 2 icon 844, 4 justified
// lines, 8 measure only, 16 centred title, 32 keep the text's own lines.
// size: in the width (and height) to lay out for, out the size needed; a
// title word too wide gives size[0] = 1.5 x the width and no picture, and
// the caller tries again.
text_balloon_result& make_text_balloon(text_balloon_result& out, int size[2], bool& width_grew,
                                       const std::vector<text_run>& title, const std::vector<text_run>& text,
                                       const unsigned& style);

// The prepared explanation balloons (1 instances, 2 extended scenes) in the
// running text language; ids other than 1 and 2 have none.
const static_drawing* prepared_balloon(int balloon_id, int language);
QSize& get_tooltip_content_size(QSize& out, const int& balloon_id);
shared_picture& get_tooltip_picture(shared_picture& out, const int& balloon_id, const unsigned& side,
                                    const double& position);

// The plain text balloon: a bold title (after icon 843 with flags bit 0 or
// 844 with bit 1), a separator and the wrapped text; and the height it needs.
shared_picture& make_tooltip_text_picture(shared_picture& out, const QSize& size, const std::wstring& title,
                                          const std::wstring& text, const int& flags);
QSize& measure_tooltip_text(QSize& size, const std::wstring& title, const std::wstring& text, const int& flags);
