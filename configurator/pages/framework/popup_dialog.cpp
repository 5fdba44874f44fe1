/*
 * Sizes, places, shows and hides the modeless popups. show_near and show_at do the same steps in
 * order: remember who gets the notices, clear closing_, settle the size, move, then show. Closing
 * runs through the event queue: changeEvent posts the hide event to the popup itself, and event()
 * hides it and calls on_popup_closed. Results travel to the owner separately, as page_notice
 * events posted by notify.
 */
#include "configurator/pages/framework/popup_dialog.h"

#include "configurator/ui/dialog_template.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPen>
#include <QRect>
#include <QScreen>

#include "configurator/pages/framework/panels.h"

namespace {

QEvent::Type popup_event(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }

QRect virtual_screen()
{
    // A null rectangle united with another gives the other, so the first screen starts the union.
    // The result is one bounding rectangle round all monitors.
    QRect all;
    for (const QScreen* s : QGuiApplication::screens()) all = all.united(s->geometry());
    return all;
}

}  // namespace

base_popup_dialog::base_popup_dialog(QWidget* parent, int template_id)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), template_id_(template_id)
{
    setModal(false);
    if (template_id_) apply_dialog_template(this, {template_id_});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
}

// A popup never given a size takes its contents' size when it is first
// shown; it is placed with that size, not with the placeholder size it has
// before, which would leave it off the anchor (over it, or beside it).
void base_popup_dialog::take_shown_size()
{
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
}

void place_popup_near(QWidget* popup, const QRect& anchor)
{
    if (!popup) return;
    const QRect frame = popup->geometry();
    const int w = frame.isValid() ? frame.width() : -1, h = frame.isValid() ? frame.height() : -1;
    // QRect::right() is left + width - 1, hence the + 1. An anchor at x 100, 50 wide, has right()
    // 149; a popup 80 wide goes to x 70 and also ends at 149. The offsets - 1 and + 2 leave one
    // free pixel row between popup and anchor.
    const QPoint candidates[] = {
        {anchor.right() + 1 - w, anchor.top() - h - 1},
        {anchor.right() + 1 - w, anchor.bottom() + 2},
        {anchor.left(), anchor.top() - h - 1},
        {anchor.left(), anchor.bottom() + 2},
    };
    const QRect screen = virtual_screen();
    for (const QPoint& at : candidates) {
        if (screen.contains(at) && screen.contains(at + QPoint(w, h))) {
            popup->move(at);
            return;
        }
    }
}

void place_popup_at(QWidget* popup, const QPoint& point)
{
    if (popup) popup->move(point.x() - popup->width(), point.y() - popup->height() - 1);
}

void base_popup_dialog::show_near(QWidget* notify_window, const QRect& anchor)
{
    notify_target_ = notify_window;
    // changeEvent ignores a loss of activation while closing_ is set, so it must be clear before
    // the popup is shown.
    closing_ = false;
    take_shown_size();
    place_popup_near(this, anchor);
    show();
}

void base_popup_dialog::show_at(QWidget* notify_window, const QPoint& point)
{
    notify_target_ = notify_window;
    closing_ = false;
    take_shown_size();
    place_popup_at(this, point);
    show();
}

void base_popup_dialog::notify(intptr_t wparam, intptr_t lparam)
{
    // The QPointer turns null when the target is destroyed, and the parent then gets the notice.
    QWidget* target = notify_target_ ? notify_target_.data() : parentWidget();
    if (!target) return;
    QCoreApplication::postEvent(target, new page_notice(popup_message::notification, wparam, lparam));
}

void base_popup_dialog::show_popup_window(bool on) { setVisible(on); }

void base_popup_dialog::set_thin_border(bool on)
{
    // Without this check a repeated call would shift the margins by another pixel.
    if (thin_border_ == on) return;
    thin_border_ = on;
    const int step = on ? 1 : -1;
    QMargins m = contentsMargins();
    setContentsMargins(m.left() + step, m.top() + step, m.right() + step, m.bottom() + step);
    update();
}

void base_popup_dialog::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    if (!thin_border_) return;
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height; the - 1
    // keeps it inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void base_popup_dialog::popup()
{
    QWidget* anchor = parentWidget();
    if (!anchor) {
        show();
        return;
    }
    // Refits the popup to its contents at every opening, also when it already has a size.
    adjustSize();
    show_near(anchor->window(), QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
}

void base_popup_dialog::changeEvent(QEvent* e)
{
    // The hide waits for the activation change to be handled first.
    if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !closing_) {
        closing_ = true;
        QCoreApplication::postEvent(this, new QEvent(popup_event(popup_message::hide)));
    }
    QDialog::changeEvent(e);
}

bool base_popup_dialog::event(QEvent* e)
{
    if (e->type() == popup_event(popup_message::hide)) {
        // The popup is hidden and closing_ is clear before on_popup_closed runs, so an override
        // finds it ready to be shown again.
        hide();
        closing_ = false;
        on_popup_closed();
        return true;
    }
    return QDialog::event(e);
}

void base_popup_dialog::mousePressEvent(QMouseEvent* e)
{
    // The cursor's distance from the top-left corner: a press at (130, 215) on a popup at (100,
    // 200) stores (30, 15), which mouseMoveEvent subtracts from the new cursor position.
    if (e->button() == Qt::LeftButton) drag_offset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(e);
}

void base_popup_dialog::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton) move(e->globalPosition().toPoint() - drag_offset_);
    QDialog::mouseMoveEvent(e);
}
