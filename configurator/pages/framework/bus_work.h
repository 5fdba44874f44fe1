#pragma once
// Long work started from a window (a device read, opening or saving a
// network file) runs on a worker thread behind a modal progress dialog with
// a Cancel button, so that the window stays responsive. Bus work holds the
// bus's I/O token for its whole run; Cancel asks the work to stop through
// its stop token and, for bus work, the interface's abort flag.

#include <functional>
#include <stop_token>
#include <string>

#include "configurator/sending/progress_tracker.h"

class QWidget;
class BaseDALIBusInterface;

// What the work sees: its stop token and a progress sink (any thread).
class work_progress : public ProgressTrackerInterface {
public:
    virtual std::stop_token stop_token() const = 0;
};

enum class work_end {
    done,       // the work returned (its own result says how it went)
    cancelled,  // the user cancelled and the work has ended
    busy,       // the bus's token was held by another operation; nothing ran
};

// Runs work on a worker and returns once it has ended. With a bus, the
// work runs only when the bus's I/O token could be taken (the busy text is
// shown otherwise). Must be called on the user-interface thread.
work_end run_with_progress(QWidget* parent, const std::wstring& text, const std::function<void(work_progress&)>& work,
                           BaseDALIBusInterface* bus = nullptr, const std::string& operation = {});
