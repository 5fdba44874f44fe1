#pragma once
// A left click on a widget as the mouse gives it (press and release at a
// point, the centre unless told), for tests that need the widget's own
// mouse handling rather than a signal.

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QRectF>
#include <QWidget>

inline void left_click_at(QWidget* w, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

inline void click_on(QWidget* w) { left_click_at(w, QRectF(w->rect()).center()); }
