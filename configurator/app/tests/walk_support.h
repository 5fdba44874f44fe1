#pragma once
// What the walks through the program's windows share: waiting while the
// event loop runs, acting on a modal dialog from inside its own loop, and
// the texts a window shows.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <signal.h>

#include "configurator/ui/tests/mouse_click.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "configurator/app/presdan_app.h"
#include "platform/logging/logger.h"
#include "platform/messages_qt/qt_message_bridge.h"
#include "platform/system/process.h"
#include "server/core/tests/test_client.h"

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

// Runs `act` on the first modal widget of type T (and, when given, of that
// object name: a dialog of the bus library, whose classes are not this
// program's) that comes up, from inside its own event loop (a dialog's exec
// blocks the caller).
template <class T>
class modal_driver {
public:
    explicit modal_driver(std::function<void(T&)> act) : modal_driver(QString(), std::move(act)) {}
    modal_driver(QString object_name, std::function<void(T&)> act) : act_(std::move(act))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, object_name] {
            auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (modal && (object_name.isEmpty() || modal->objectName() == object_name)) {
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

// A left click on the item of `tree`, as the mouse gives it.
inline void click_tree_item(QTreeView& tree, const QModelIndex& item)
{
    // A user opens the item's folders first (the view opens them only
    // while it is idle).
    for (QModelIndex up = item.parent(); up.isValid(); up = up.parent())
        if (!tree.isExpanded(up)) tree.expand(up);
    tree.scrollTo(item);
    QApplication::processEvents();
    left_click_at(tree.viewport(), tree.visualRect(item).center());
    QApplication::processEvents();
}

// On a display the message boxes wait for an answer: `timer` gives each its
// default one.
inline void answer_message_boxes(QTimer& timer)
{
    timer.setInterval(30);
    QObject::connect(&timer, &QTimer::timeout, [] {
        if (auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::Ok);
    });
    timer.start();
}

// The message boxes the program logged into `log` (every box is logged at
// level info), the ones shown since the last call.
class message_box_log {
public:
    std::vector<std::string> fresh(const std::filesystem::path& log)
    {
        logging::flush();
        std::ifstream in(log);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            if (const auto at = line.find("message box: "); at != std::string::npos) all.push_back(line.substr(at + 13));
        std::vector<std::string> fresh(all.begin() + std::min(all.size(), seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

private:
    size_t seen_ = 0;
};

// Starts the bus server of `bin` and waits until it answers; its process id,
// or -1 when it did not start or answer.
inline pid_t start_bus_server(const std::filesystem::path& bin)
{
    platform::spawn_options options;
    options.null_stdio = true;
    const auto pid = platform::spawn_process(bin / "Braxmoor", {}, options);
    if (!pid) return -1;
    for (int i = 0; i < 500 && server_test::server_version() != 472; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (server_test::server_version() != 472) {
        kill(*pid, SIGKILL);
        platform::wait_process(*pid, 5000);
        return -1;
    }
    return *pid;
}

// Ends a walk: the program (if it started), the bus server (if it runs)
// and the test's folder.
inline void end_walk(std::unique_ptr<CDALIPresdanApp>& app, pid_t& server, const std::filesystem::path& home)
{
    if (app) {
        if (app->window) app->window->hide();
        app->ExitInstance();
        platform::detach_qt_message_bridge();
        app.reset();
    }
    if (server > 0) {
        kill(server, SIGKILL);
        platform::wait_process(server, 5000);
        server = -1;
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
