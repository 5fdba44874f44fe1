/*
 * Turns mouse, key and paint events into the behaviour of a set of Qt widgets, measuring most of
 * them through the current style. The owner-drawn check box feeds its events to check_box_state,
 * which settles the check flag and the look number; the widget then copies the flag into the Qt
 * button with syncing_ raised, so that the button's notifications do not write back into the
 * model. The sliders map a point to a value and queue their scrolled messages, so the owner's code
 * runs after the mouse handler has returned. Glyphs and numbered pictures come from
 * g_picture_registry, which is tested for null before each use.
 */
#include "configurator/ui/controls.h"

#include "configurator/ui/picture_registry.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>

#include <algorithm>
#include <atomic>
#include <cmath>

// ---- check box ----

void check_box_state::set_check(int value)
{
    // Only 1 counts as checked, so a tri-state value such as 2 unchecks. The look is then worked
    // out afresh from the flags, which lets the program change the check in the middle of a press
    // without losing the pressed look.
    checked_ = value == 1;
    if (checked_) {
        if (disabled_) state_ = 4;
        else if (button_down_) state_ = mouse_inside_ ? 2 : 0;
        else state_ = space_down_ ? 2 : 0;
    } else {
        // While the mouse button is held, its position alone decides between pressed and normal,
        // and a held space key counts only without it. A button held outside the box therefore
        // gives 1 here even with space down.
        if (disabled_) state_ = 5;
        else if ((button_down_ && !mouse_inside_) || (!button_down_ && !space_down_)) state_ = 1;
        else state_ = 3;
    }
}

// Disabling replaces the look but leaves the press flags alone. Enabling acts only on a disabled
// box, so a repeated enable does not wipe out a pressed look.
void check_box_state::set_enabled(bool enabled)
{
    if (!enabled) {
        disabled_ = true;
        state_ = checked_ ? 4 : 5;
    } else if (disabled_) {
        disabled_ = false;
        // Looks 4 and 5 fall back to their unpressed partners, 0 and 1.
        state_ = state_ == 4 ? 0 : 1;
    }
}

void check_box_state::mouse_down()
{
    if (disabled_) return;
    button_down_ = true;
    mouse_inside_ = true;
    state_ = pressed();
}

// Counts only during a press that began on the box. Dragging out shows the normal look and
// dragging back in the pressed one, while the check itself waits for the release.
void check_box_state::mouse_move(bool inside)
{
    if (!button_down_ || inside == mouse_inside_) return;
    mouse_inside_ = inside;
    state_ = inside ? pressed() : normal();
}

// Toggles only when the press began here and the release falls inside. A checked box pressed shows
// 2; released inside it becomes unchecked with look 1, or 3 if space is still held.
bool check_box_state::mouse_up(bool inside)
{
    if (!button_down_) return false;
    button_down_ = false;
    if (inside) {
        checked_ = !checked_;
        state_ = space_down_ ? pressed() : normal();
        return true;
    }
    state_ = space_down_ ? pressed() : normal();
    return false;
}

void check_box_state::key_down(bool is_space)
{
    if (disabled_) return;
    if (is_space) {
        // A second press of space changes nothing, while any other key pressed during the hold
        // cancels the pending toggle.
        if (space_down_) return;
        space_down_ = true;
        if (!button_down_) state_ = pressed();
    } else if (space_down_) {
        space_down_ = false;
        if (!button_down_) state_ = normal();
    }
}

bool check_box_state::key_up(bool is_space)
{
    if (!is_space || !space_down_) return false;
    space_down_ = false;
    // With the mouse button also down, releasing space ends the key press without a toggle; the
    // mouse release decides instead, so the two together cannot toggle twice.
    if (button_down_) return false;
    checked_ = !checked_;
    state_ = normal();
    return true;
}

void check_box_state::focus_lost()
{
    // Losing the focus drops a pending space press, because its release would go to another
    // widget. A mouse press stays pending.
    if (space_down_) {
        space_down_ = false;
        if (!button_down_) state_ = normal();
    }
}

GCheckBox::GCheckBox(const QString& caption, QWidget* parent) : QCheckBox(parent)
{
    // Glyph 0 stands for the whole set: if it is missing, the glyphs are made now, so later boxes
    // find them ready.
    if (g_picture_registry && !g_picture_registry->get_check_box_glyph(0)) g_picture_registry->make_check_box_glyphs();
    setText(caption.left(63));
    setFocusPolicy(Qt::StrongFocus);
    const int a = g_check_box_glyph_half_size > 0 ? g_check_box_glyph_half_size : 24;
    setFixedSize(a, a);
    // Whatever way the button's checked state changes, the glyph follows:
    // setCheckState passes by checkStateSet, which covers setChecked (also
    // under a signal blocker, where this signal stays silent).
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Skips changes that the model itself started and those it already agrees with, which
        // leaves changes that came from the Qt side.
        if (syncing_ || model_.checked() == on) return;
        model_.set_check(on ? 1 : 0);
        update();
    });
}

QSize GCheckBox::sizeHint() const { return size(); }

// ---- wrapping check box ----

QRect wrapping_check_box::text_rect(int width) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, width, height());
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    // QRect::right() is the last pixel inside, hence the 1. An indicator 13 wide at 0 ends at 12;
    // with a spacing of 6 the text starts at 19 and has 81 pixels in a width of 100.
    const int left = indicator.right() + 1 + spacing;
    return QRect(left, 0, std::max(1, width - left), height());
}

int wrapping_check_box::heightForWidth(int width) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    // The rectangle is given a height far beyond any real text, so only the width limits the
    // wrapping and the result is the full wrapped height. The 2 added below is the pixel above and
    // below the text that paintEvent leaves free.
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, text_rect(width).width(), 0xFFFF),
                                                  Qt::AlignLeft | Qt::TextWordWrap | Qt::TextShowMnemonic, this->text());
    return std::max(indicator, text.height()) + 2;
}

QSize wrapping_check_box::sizeHint() const
{
    // A fixed width (the multi-line button's width) keeps its text within
    // it, over as many lines as that takes.
    const int width = minimumWidth() == maximumWidth() ? maximumWidth() : QCheckBox::sizeHint().width();
    return {width, heightForWidth(width)};
}

// Draws box and label separately, since the box has to stand beside the first line and not at the
// middle of the wrapped text. With a font height of 16 and a box of 13 it starts at (16 + 2 - 13)
// / 2 = 2; a box taller than the line starts at 0.
void wrapping_check_box::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    QStyleOptionButton box = option;
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // The box in line with the first line of the text.
    box.rect.moveTop(std::max(0, (fontMetrics().height() + 2 - box.rect.height()) / 2));
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
    const QRect text = text_rect(width()).adjusted(0, 1, 0, -1);
    style()->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
                          palette(), isEnabled(), this->text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->itemTextRect(fontMetrics(), text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, isEnabled(), this->text());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// The program's way to set the check: the model goes first, then the button follows under
// syncing_. Listeners to toggled still hear a change, but toggled_by_user stays silent.
void GCheckBox::set_check(int value)
{
    model_.set_check(value);
    syncing_ = true;
    QAbstractButton::setChecked(model_.checked());
    syncing_ = false;
    update();
}

void GCheckBox::checkStateSet()
{
    // Qt calls this from within setChecked, also when the value is unchanged. Under syncing_ the
    // model is already right and is left alone.
    QCheckBox::checkStateSet();
    if (syncing_) return;
    model_.set_check(isChecked() ? 1 : 0);
    update();
}

void GCheckBox::nextCheckState()
{
    // A click that does not come through the mouse or the space key here
    // (click(), a shortcut, an accessibility action) toggles as the user's.
    QAbstractButton::setChecked(!isChecked());
    emit toggled_by_user(isChecked());
}

void GCheckBox::user_toggled()
{
    // The mouse and key handlers do not pass their events to the base class, so clicked has to be
    // emitted by hand below. Button and model already agree when listeners are called.
    syncing_ = true;
    QAbstractButton::setChecked(model_.checked());
    syncing_ = false;
    emit clicked(model_.checked());
    emit toggled_by_user(model_.checked());
}

void GCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage* glyph = g_picture_registry ? g_picture_registry->get_check_box_glyph(model_.state()) : nullptr;
    // Without a glyph nothing is painted, not even the caption or the focus frame.
    if (!glyph) return;
    p.drawImage(rect(), *glyph);
    const int s = model_.state();
    const QPalette& pal = palette();
    // The disabled looks get an embossed caption: a light copy in place, then a dark one a pixel
    // up and to the left over it.
    if (s >= 4) {
        p.setPen(pal.color(QPalette::Light));
        p.drawText(rect(), Qt::AlignCenter, text());
        p.setPen(pal.color(QPalette::Dark));
        p.drawText(rect().translated(-1, -1), Qt::AlignCenter, text());
    } else {
        p.setPen(s == 0 ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::WindowText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // One pixel is taken off because drawRect puts its right and bottom lines at left + width
        // and top + height: in a box 24 wide they would fall at 24, just outside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void GCheckBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    model_.mouse_down();
    update();
}

// Qt sends a double click in place of the second press. Treating it as a press makes two quick
// clicks toggle twice.
void GCheckBox::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void GCheckBox::mouseMoveEvent(QMouseEvent* e)
{
    model_.mouse_move(rect().contains(e->position().toPoint()));
    update();
}

void GCheckBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    if (model_.mouse_up(rect().contains(e->position().toPoint()))) user_toggled();
    update();
}

void GCheckBox::keyPressEvent(QKeyEvent* e)
{
    // A held key sends repeated press and release events. Ignoring them here and in
    // keyReleaseEvent makes one long hold of space a single toggle.
    if (e->isAutoRepeat()) return;
    model_.key_down(e->key() == Qt::Key_Space);
    update();
}

void GCheckBox::keyReleaseEvent(QKeyEvent* e)
{
    if (e->isAutoRepeat()) return;
    if (model_.key_up(e->key() == Qt::Key_Space)) user_toggled();
    update();
}

void GCheckBox::focusOutEvent(QFocusEvent* e)
{
    model_.focus_lost();
    QCheckBox::focusOutEvent(e);
    update();
}

void GCheckBox::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        // isEnabled() also reflects the parents, so disabling a whole page greys the box too.
        model_.set_enabled(isEnabled());
        update();
    }
    QCheckBox::changeEvent(e);
}

// ---- edits ----

CColorEdit::CColorEdit(QWidget* parent) : QLineEdit(parent)
{
    set_background_color(palette().color(QPalette::Button));
    set_text_color(Qt::black);
}

void CColorEdit::set_text_color(QColor colour)
{
    // Works on a copy of the palette, so the other colours stay as they were. This setter repaints
    // at once, whereas the background setter leaves it to the next paint pass.
    QPalette pal = palette();
    pal.setColor(QPalette::Text, colour);
    setPalette(pal);
    repaint();
}

void CColorEdit::set_background_color(QColor colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, colour);
    setPalette(pal);
    update();
}

CEdit_new::CEdit_new(QWidget* parent) : QLineEdit(parent)
{
    // textChanged also fires for a plain setText, so program code that must not notify has to go
    // through the silent setters.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (notify_) emit user_changed(t);
    });
}

void CEdit_new::set_text_silently(const wchar_t* text)
{
    if (!text) return;
    const QString t = QString::fromWCharArray(text);
    // Equal text is left alone, since setText would move the cursor to the end and clear the undo
    // history.
    if (t == this->text()) return;
    // The earlier value is put back rather than true, so a silent call nested in another does not
    // switch notification on too soon. The signal is handled within setText, while the flag is
    // still down.
    const bool before = notify_;
    notify_ = false;
    setText(t);
    notify_ = before;
}

void CEdit_new::set_int_silently(int value) { set_text_silently(std::to_wstring(value).c_str()); }

// ---- sliders ----

int slider_position_from_point(int lo, int hi, int channel_left, int channel_right, int p)
{
    // An empty or reversed channel gives the lowest position and avoids a division by zero.
    if (channel_right <= channel_left) return lo;
    const double f = static_cast<double>(p - channel_left) / (channel_right - channel_left);
    // The terms add up to lo + f (hi - lo) + 0.5, cut to a whole number. For a range of 0 to 10 on
    // a channel from 10 to 110, point 37 gives f = 0.27 and 2.97 + 0.5 - 0.27 = 3.2, so 3.
    // Clamping comes before the cast, so a point far outside cannot overflow the int.
    const double v = std::trunc(lo + f * (hi + 1 - lo) + 0.5 - f);
    return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

CEnhancedSliderCtrl::CEnhancedSliderCtrl(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

// A groove 200 wide from 0 with a thumb 20 wide gives 10 to 189. Measuring against the bare groove
// would put the thumb's centre off the pointer near the ends.
QRect CEnhancedSliderCtrl::channel_rect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // The thumb's centre runs from half a thumb inside each end.
    if (orientation() == Qt::Horizontal)
        groove.adjust(handle.width() / 2, 0, -handle.width() / 2, 0);
    else
        groove.adjust(0, handle.height() / 2, 0, -handle.height() / 2);
    return groove;
}

// Returns whether the value changed, which is what decides if the callers send a message.
bool CEnhancedSliderCtrl::set_from_point(QPoint p)
{
    const QRect k = channel_rect();
    const bool vertical = orientation() == Qt::Vertical;
    const int lo = vertical ? k.top() : k.left();
    const int hi = vertical ? k.bottom() : k.right();
    int pos = slider_position_from_point(minimum(), maximum(), lo, hi, vertical ? p.y() : p.x());
    // A vertical Qt slider counts upward.
    if (vertical && !invertedAppearance()) pos = maximum() - (pos - minimum());
    if (pos == value()) return false;
    setValue(pos);
    return true;
}

// The left button is handled wholly here, without the base class, whose own press handling would
// move the slider in its own way.
void CEnhancedSliderCtrl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return QSlider::mousePressEvent(e);
    dragging_ = true;
    setFocus(Qt::MouseFocusReason);
    if (set_from_point(e->position().toPoint())) {
        position_sent_ = true;
        // The value is taken now, so each queued message carries the position of its own moment
        // even if the thumb has moved on. With the slider as context, Qt drops messages still
        // waiting when it is destroyed.
        const int v = value();
        QMetaObject::invokeMethod(this, [this, v] { emit scrolled(SB_THUMBTRACK, v); }, Qt::QueuedConnection);
    }
}

void CEnhancedSliderCtrl::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_) return QSlider::mouseMoveEvent(e);
    if (set_from_point(e->position().toPoint())) {
        position_sent_ = true;
        const int v = value();
        QMetaObject::invokeMethod(this, [this, v] { emit scrolled(SB_THUMBTRACK, v); }, Qt::QueuedConnection);
    }
}

void CEnhancedSliderCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (!dragging_) return QSlider::mouseReleaseEvent(e);
    dragging_ = false;
    if (set_from_point(e->position().toPoint())) {
        position_sent_ = true;
        const int v = value();
        QMetaObject::invokeMethod(this, [this, v] { emit scrolled(SB_THUMBTRACK, v); }, Qt::QueuedConnection);
    }
    // Set by any change since the press, so a click that leaves the value as it was sends nothing
    // at all. Queued last, SB_THUMBPOSITION arrives after the tracking messages of the same drag.
    if (position_sent_) {
        position_sent_ = false;
        const int v = value();
        QMetaObject::invokeMethod(this, [this, v] { emit scrolled(SB_THUMBPOSITION, v); }, Qt::QueuedConnection);
    }
}

namespace {
// Keys of bitmaps handed over without one: a number of their own each, so two
// bitmaps never share a key.
std::atomic<std::uint64_t> bitmap_serial{0};
}  // namespace

void CMySliderControl::set_thumb_picture(int picture_id)
{
    // Without a registry the empty picture is still handed on and replaces the one before.
    shared_picture p;
    if (g_picture_registry) g_picture_registry->get_picture(p, picture_id);
    set_thumb_shared_picture(std::move(p));
}

void CMySliderControl::set_thumb_shared_picture(shared_picture picture)
{
    picture_ = std::move(picture);
    update();
}

void CMySliderControl::set_background_shared_picture(shared_picture picture)
{
    background_ = std::move(picture);
    update();
}

void CMySliderControl::set_thumb_bitmap(QImage bitmap)
{
    shared_picture p;
    p.image = share_image(std::move(bitmap));
    p.key = sha1_digest("slider bitmap");
    // The text before it is the same for all bitmaps and the serial tells them apart, so setting
    // the same bitmap twice also gives two keys.
    p.key.add_value(bitmap_serial.fetch_add(1));
    set_thumb_shared_picture(std::move(p));
}

// The band starts one pixel before the thumb and ends level with it: a horizontal thumb at top 5
// and 20 high gives top 4 and height 21, both ending at 24.
QRect CMySliderControl::picture_target() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect thumb = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    if (orientation() == Qt::Horizontal)
        return QRect(groove.left(), thumb.top() - 1, groove.width(), thumb.height() + 1);
    return QRect(thumb.left() - 1, groove.top(), thumb.width() + 1, groove.height());
}

void CMySliderControl::paintEvent(QPaintEvent* e)
{
    if (!picture_.has_image() && !background_.has_image()) return CEnhancedSliderCtrl::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (background_.has_image())
        p.drawImage(rect(), isEnabled() ? *background_.image : apply_colour_matrix(*background_.image, greyed_matrix));
    // With only a background, the base class draws the slider over it. The painter is closed
    // first, because a widget can have only one active painter at a time.
    if (!picture_.has_image()) {
        p.end();
        return CEnhancedSliderCtrl::paintEvent(e);
    }
    const QImage image = isEnabled() ? *picture_.image : apply_colour_matrix(*picture_.image, greyed_matrix);
    p.drawImage(picture_target(), image);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The groove is left out, as the style would otherwise draw it over the picture.
    opt.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
}

// ---- group box ----

namespace {
constexpr QChar expanded_mark(0x25B2);
constexpr QChar collapsed_mark(0x25BC);
}  // namespace

CNewGroupBox::CNewGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hovering over the caption.
    setMouseTracking(true);
}

QRect CNewGroupBox::caption_rect() const
{
    return QRect(0, 0, width(), fontMetrics().height() + 4);
}

void CNewGroupBox::set_collapsed(bool v)
{
    QString text = title();
    // Old marks are taken out first so that repeated calls do not pile them up. This also removes
    // such characters from anywhere else in the title.
    text.remove(expanded_mark).remove(collapsed_mark);
    // The height is noted only while the box is open; collapsing twice would otherwise store the
    // caption height as the one to return to. A box 200 high with a font height of 16 shrinks to
    // 20 and opens to 200 again.
    if (!collapsed_) expanded_height_ = height();
    collapsed_ = v;
    int h;
    if (v) {
        text = QString(collapsed_mark) + text;
        h = fontMetrics().height() + 4;
    } else {
        text = QString(expanded_mark) + text;
        h = expanded_height_;
    }
    setTitle(text);
    if (h >= 0) {
        // The limits from an earlier collapse must go before resize, which they would hold at the
        // caption height. Limits set by the owner are lost as well.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        if (v) setFixedHeight(h);
        resize(width(), h);
    }
}

void CNewGroupBox::mousePressEvent(QMouseEvent* e)
{
    // Only the caption line of this box reacts, wherever the box lies on its page.
    if (e->button() == Qt::LeftButton && caption_rect().contains(e->position().toPoint())) {
        // The box only reports the click; whoever listens has to call set_collapsed.
        emit caption_clicked();
        return;
    }
    QGroupBox::mousePressEvent(e);
}

void CNewGroupBox::mouseMoveEvent(QMouseEvent* e)
{
    setCursor(caption_rect().contains(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QGroupBox::mouseMoveEvent(e);
}

// ---- list ----

void highlighted_row_delegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    // The view uses one painter for all cells, so the pens set here are undone at the end.
    p->save();
    p->fillRect(option.rect, pal.color(selected ? QPalette::Highlight : QPalette::Base));
    QRect text_rect = option.rect.adjusted(2, 2, -2, -2);
    const QVariant icon = index.data(Qt::DecorationRole);
    if (icon.canConvert<QIcon>()) {
        const QIcon i = icon.value<QIcon>();
        if (!i.isNull()) {
            i.paint(p, QRect(text_rect.left(), text_rect.top(), 16, text_rect.height()));
            // 16 for the icon and 2 for the gap. In a cell starting at 100 the icon stands at 102
            // and the text begins at 120; the right edge stays put, so the text is elided to what
            // remains.
            text_rect.setLeft(text_rect.left() + 18);
        }
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        Qt::Alignment align = Qt::AlignVCenter;
        const QVariant a = index.data(Qt::TextAlignmentRole);
        // Only the horizontal part of the model's alignment is taken, so right and top together
        // still gives text at mid-height.
        align |= a.isValid() ? (Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
        p->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(text_rect, int(align) | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, text_rect.width()));
    }
    // The inactive colour group keeps the lines the same whether or not the window is active.
    p->setPen(pal.color(QPalette::Inactive, QPalette::Mid));
    p->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
    if (grid_lines_) p->drawLine(option.rect.right(), option.rect.top(), option.rect.right(), option.rect.bottom());
    p->restore();
}

HighlightedListCtrl::HighlightedListCtrl(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    // Lets the view measure one row for all, which holds only while the rows are equally high.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view does not take ownership of a delegate, so the list is made its parent.
    setItemDelegate(new highlighted_row_delegate(this));
}

void HighlightedListCtrl::set_grid_lines(bool on)
{
    // The delegate class has no Q_OBJECT, so qobject_cast could not be used. If another kind of
    // delegate has been installed, the setting is ignored.
    if (auto* d = dynamic_cast<highlighted_row_delegate*>(itemDelegate())) d->set_grid_lines(on);
    viewport()->update();
}

void HighlightedListCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    emit context_requested(e->globalPos());
    e->accept();
}

number_button::number_button(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

QSize number_button::sizeHint() const
{
    // Font and style sheet settings must be applied before the caption is measured.
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    // A one-digit button no narrower than a two-digit one, so a row of them
    // looks even.
    QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    caption.setWidth(std::max(caption.width(), fontMetrics().horizontalAdvance(QStringLiteral("00"))));
    // The style pads the caption with the button's frame and margins; its
    // minimum width for text buttons is what is left out here.
    QSize padded = style()->sizeFromContents(QStyle::CT_PushButton, &option, caption, this);
    // The height stays as the style gave it and only the width is replaced. If "7" is 7 wide and
    // "00" is 14, a margin of 6 and a frame of 2 give 14 + 6 + 4 = 24.
    const int frame = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) +
                      2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    padded.setWidth(caption.width() + frame);
    return padded;
}
