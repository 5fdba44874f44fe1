#pragma once
// What the walks through the program's windows share: waiting while the
// event loop runs, acting on a modal dialog from inside its own loop, and
// the texts a window shows.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

// Runs the event loop until `done` answers true or `limit` has passed.
template <class F>
bool wait_for(F done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs `act` on the first modal widget of type T that comes up, from inside
// its own event loop (a dialog's exec blocks the caller).
template <class T>
class modal_driver {
public:
    explicit modal_driver(std::function<void(T&)> act) : act_(std::move(act))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget())) {
                timer_.stop();
                act_(*modal);
                ran = true;
            }
        });
        timer_.start();
    }
    bool ran = false;

private:
    QTimer timer_;
    std::function<void(T&)> act_;
};

// The texts of the labels and buttons of `root` that are shown, one a line.
inline QString visible_text(QWidget& root)
{
    QStringList texts;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root)) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    }
    return texts.join('\n');
}
