#include "access_library/dialogs/dialog_application.h"

#include <QApplication>
#include <QThread>

#include <cstdlib>
#include <string>

namespace ostrevan {
namespace {

int application_argc = 1;
char application_name[] = "Ostrevan";
char* application_argv[] = {application_name, nullptr};

bool has_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

std::recursive_mutex dialog_turns;

}  // namespace

dialog_application::dialog_application() : turn_(dialog_turns) {
    if (QCoreApplication::instance()) return;
    // Without a display the dialog still runs (and can be driven) off screen.
    // The variable is put back afterwards so that the host process's own
    // later choice of platform is not changed by us.
    const bool set_platform = !has_display() && !std::getenv("QT_QPA_PLATFORM");
    if (set_platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application_argc = 1;
    owned_ = std::make_unique<QApplication>(application_argc, application_argv);
    if (set_platform) unsetenv("QT_QPA_PLATFORM");
}

dialog_application::~dialog_application() = default;

bool dialog_application::usable() const {
    QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<QApplication*>(app) && app->thread() == QThread::currentThread();
}

}  // namespace ostrevan
