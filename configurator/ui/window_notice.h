#pragma once
// A message posted to a window as an event (QEvent::User + message) with
// the two values the sender gives: what the program's windows, pages and
// popups send one another.

#include <QEvent>

#include <cstdint>

class window_notice : public QEvent {
public:
    window_notice(int message, intptr_t wparam, intptr_t lparam)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + message)), wparam(wparam), lparam(lparam)
    {
    }
    intptr_t wparam;
    intptr_t lparam;
};
