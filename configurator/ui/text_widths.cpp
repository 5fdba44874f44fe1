/*
 * Adds up the text, margins and inner gaps of a line edit, then lets its style add the frame, so
 * the result follows the font and style in use.
 */
#include "configurator/ui/text_widths.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

int line_edit_width_for_text(const QLineEdit* edit, const QString& text)
{
    if (!edit) return 0;
    const QFontMetrics metrics(edit->font());
    const QMargins text_margins = edit->textMargins(), contents = edit->contentsMargins();
    // The edit keeps two pixels on either side of its text, and one for the cursor.
    constexpr int side_gap = 2, cursor = 1;
    const int width = metrics.horizontalAdvance(text) + 2 * side_gap + cursor + text_margins.left() +
                      text_margins.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    option.initFrom(edit);
    // The style reads the frame width from the option, so an edit without a frame must pass 0 or
    // it would come out too wide.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, metrics.height()), edit).width();
}
