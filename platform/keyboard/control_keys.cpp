#include "platform/keyboard/control_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

namespace platform_keys {

namespace {

// The key events carry the key's native code, which tells the left key
// from the right one: X11 and Wayland key symbols (Control_L 0xFFE3,
// Control_R 0xFFE4), Windows scan codes with the extended bit for the
// right key (0x1D, 0x11D).
class control_key_watch : public QObject {
public:
    static control_key_watch* get()
    {
        static QPointer<control_key_watch> watch;
        if (!watch && QCoreApplication::instance()) watch = new control_key_watch;
        return watch;
    }

    control_key held() const
    {
        if (left_) return control_key::left;
        if (right_) return control_key::right;
        return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) ? control_key::unknown_side
                                                                             : control_key::none;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() != Qt::Key_Control) break;
            const bool down = e->type() == QEvent::KeyPress;
            if (k->nativeVirtualKey() == 0xFFE3 || k->nativeScanCode() == 0x1D) left_ = down;
            else if (k->nativeVirtualKey() == 0xFFE4 || k->nativeScanCode() == 0x11D) right_ = down;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // A release the program did not see (the keyboard was elsewhere)
            // is told by the next click's modifiers.
            if (e->spontaneous() && !(static_cast<QInputEvent*>(e)->modifiers() & Qt::ControlModifier))
                left_ = right_ = false;
            break;
        case QEvent::ApplicationDeactivate:
            left_ = right_ = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    control_key_watch() : QObject(QCoreApplication::instance()) { QCoreApplication::instance()->installEventFilter(this); }
    bool left_ = false, right_ = false;
};

}  // namespace

void watch_control_keys() { control_key_watch::get(); }

control_key held_control_key()
{
    const control_key_watch* watch = control_key_watch::get();
    if (!watch) return control_key::none;
    return watch->held();
}

bool left_control_key_may_be_held()
{
    const control_key held = held_control_key();
    return held == control_key::left || held == control_key::unknown_side;
}

}  // namespace platform_keys
