#pragma once
// Long work started from a window (a device read, opening or saving a
// network file) runs on a worker thread behind a modal progress dialog with
// a Cancel button, so that the window stays responsive. It is the bus-action
// runner's modal front (bus_action.h) under the names the windows use: bus
// work holds the bus's I/O token for its whole run; Cancel asks the work to
// stop through its stop token and, for bus work, the interface's abort flag.

#include <functional>
#include <string>

#include "configurator/pages/framework/bus_action.h"

class QWidget;
class BaseDALIBusInterface;

// What the work sees: its stop token and a progress sink (any thread).
using work_progress = bus_action_progress;

// done: the work returned (its own result says how it went; an exception it
// did not catch is logged and counts as done); cancelled: the user cancelled
// and the work has ended; busy: the bus's token was held by another
// operation, nothing ran.
using work_end = bus_action_end;

// Runs work on a worker and returns once it has ended. With a bus, the
// work runs only when the bus's I/O token could be taken at once (the busy
// text is shown otherwise). Must be called on the user-interface thread.
work_end run_with_progress(QWidget* parent, const std::wstring& text, const std::function<void(work_progress&)>& work,
                           BaseDALIBusInterface* bus = nullptr, const std::string& operation = {});
