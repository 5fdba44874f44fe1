#pragma once
// The library's dialogs run in client processes that may have no Qt
// application; this makes one for the dialog's duration when there is none.

#include <memory>

class QApplication;

namespace ostrevan {

class qt_application_scope {
public:
    qt_application_scope();
    ~qt_application_scope();
    qt_application_scope(const qt_application_scope&) = delete;
    qt_application_scope& operator=(const qt_application_scope&) = delete;

    // False when widgets cannot be used on this thread: a non-widget
    // application exists, or the application lives on another thread.
    bool usable() const { return usable_; }

private:
    std::unique_ptr<QApplication> own_;
    bool usable_ = false;
};

}  // namespace ostrevan
