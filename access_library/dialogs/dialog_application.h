#pragma once
// The library's dialogs run inside processes that may have no Qt
// application: this guard supplies one for the dialog's duration.

#include <memory>
#include <mutex>

class QApplication;

namespace ostrevan {

class dialog_application {
public:
    dialog_application();
    ~dialog_application();
    dialog_application(const dialog_application&) = delete;
    dialog_application& operator=(const dialog_application&) = delete;

    // False when widgets cannot be made on this thread: the process has a
    // non-widget Qt application, or its application lives on another thread.
    bool usable() const;

private:
    // Library dialogs of several threads take turns, so that no two threads
    // ever make the process's one application at the same time.
    std::unique_lock<std::recursive_mutex> turn_;
    std::unique_ptr<QApplication> owned_;
};

}  // namespace ostrevan
