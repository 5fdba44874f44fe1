/*
 * Lets other code replace the discovery dialog and watch modal dialogs start. Both functions are
 * kept under one mutex; each run copies the current one and calls it unlocked. With nothing
 * installed, the built-in discovery runs and dialogs open as usual.
 */
#include "access_library/dialogs/dialog_seams.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <mutex>

#if defined(OSTREVAN_HAVE_CLOUD_DISCOVERY)
#include "access_library/cloud/discovery.h"
#endif

namespace ostrevan {
namespace {

#if defined(OSTREVAN_HAVE_CLOUD_DISCOVERY)
discovery_outcome discovery_dialog(QWidget* parent, int mode) {
    discovery_choice choice;
    if (run_discovery_dialog(parent, mode, choice) != 1) return {};
    return {true, std::move(choice.result_text), std::move(choice.cloud_user_name), std::move(choice.cloud_token)};
}
#else
// Without cloud discovery in the build, the outcome is the same default one as for a cancelled
// dialog.
discovery_outcome discovery_dialog(QWidget*, int) { return {}; }
#endif

std::mutex seams_mutex;
discovery_function installed_discovery;
dialog_started_hook installed_hook;

}  // namespace

void set_discovery_function(discovery_function function) {
    std::lock_guard lock(seams_mutex);
    installed_discovery = std::move(function);
}

discovery_outcome run_discovery(QWidget* parent, int mode) {
    discovery_function function;
    {
        std::lock_guard lock(seams_mutex);
        // Copied so that the mutex is free during the call; the function may then call the setters
        // itself without a deadlock.
        function = installed_discovery;
    }
    return function ? function(parent, mode) : discovery_dialog(parent, mode);
}

void set_dialog_started_hook(dialog_started_hook hook) {
    std::lock_guard lock(seams_mutex);
    installed_hook = std::move(hook);
}

int run_modal(QDialog& dialog) {
    dialog_started_hook hook;
    {
        std::lock_guard lock(seams_mutex);
        hook = installed_hook;
    }
    if (hook) {
        QPointer<QDialog> target(&dialog);
        // A zero timer fires once exec() runs its event loop, so the hook gets a dialog that has
        // already started. The QPointer turns null if the dialog is destroyed first.
        QTimer::singleShot(0, &dialog, [target, hook] {
            if (target) hook(*target);
        });
    }
    return dialog.exec();
}

}  // namespace ostrevan
