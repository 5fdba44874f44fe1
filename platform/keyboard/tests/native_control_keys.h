// The Ctrl keys as the keyboard reports them to the application, for tests
// that tell the left key from the right one: X11 key symbols Control_L and
// Control_R (with their key codes), Windows scan codes (the right key's with
// the extended bit).
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>

struct native_control_key {
    const char* name;
    quint32 scan_code, virtual_key;
    bool left;
};

inline constexpr native_control_key native_control_keys[] = {{"X11 Control_L", 37, 0xFFE3, true},
                                                             {"X11 Control_R", 105, 0xFFE4, false},
                                                             {"Windows left Ctrl", 0x1D, 0x11, true},
                                                             {"Windows right Ctrl", 0x11D, 0x11, false}};

// A press or release of that key, sent to the object as the keyboard would.
inline void send_control_key(QObject& to, const native_control_key& k, bool down)
{
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control,
                down ? Qt::ControlModifier : Qt::NoModifier, k.scan_code, k.virtual_key, 0);
    QCoreApplication::sendEvent(&to, &e);
}
