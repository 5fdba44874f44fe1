#include "configurator/pages/framework/bus_work.h"

#include "common/text/text.h"

work_end run_with_progress(QWidget* parent, const std::wstring& text, const std::function<void(work_progress&)>& work,
                           BaseDALIBusInterface* bus, const std::string& operation)
{
    bus_action action;
    // The window keeps the interface; the action only borrows it.
    if (bus) action.bus = std::shared_ptr<BaseDALIBusInterface>(std::shared_ptr<void>(), bus);
    action.operation = operation.empty() ? wstring_to_utf8(text) : operation;
    // One attempt: a window's long work is refused at once while the bus is busy.
    action.token_wait = std::chrono::milliseconds(0);
    const bus_action_end end = run_bus_action_with_progress(parent, text, action, work);
    return end == bus_action_end::failed ? work_end::done : end;
}
