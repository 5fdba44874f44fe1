/*
 * Lets dialogs run whether or not the process already has a Qt application: an existing one is
 * only checked for use, otherwise one is created and owned until the scope ends.
 */
#include "access_library/cloud/qt_application_scope.h"

#include <QApplication>
#include <QThread>

#include <cstdlib>

namespace ostrevan {
namespace {

// QApplication keeps references to argc and argv, so these must outlive it.
int application_argc = 1;
char application_name[] = "ostrevan";
char* application_argv[] = {application_name, nullptr};

}  // namespace

qt_application_scope::qt_application_scope() {
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing != nullptr) {
        usable_ = qobject_cast<QApplication*>(existing) != nullptr && existing->thread() == QThread::currentThread();
        return;
    }
    // Without a display server the dialogs still run, unseen (service
    // processes, test runs).
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool no_display = (display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0');
    // Must precede the QApplication constructor, which picks the platform plugin. A platform
    // already chosen by the environment is kept.
    if (no_display && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    own_ = std::make_unique<QApplication>(application_argc, application_argv);
    usable_ = true;
}

qt_application_scope::~qt_application_scope() = default;

}  // namespace ostrevan
