#include "configurator/pages/framework/bus_action.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPushButton>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/text/text.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/progress_dialog.h"
#include "platform/logging/logger.h"

namespace {

// What the work of one run sees: the run's stop token, its steps passed on
// to the run's sink (none: dropped).
class run_progress : public bus_action_progress {
public:
    run_progress(ProgressTrackerInterface* sink, std::stop_token stop) : sink_(sink), stop_(std::move(stop)) {}
    std::stop_token stop_token() const override { return stop_; }
    void advance() override
    {
        if (sink_) sink_->advance();
    }
    void set_position(int position) override
    {
        if (sink_) sink_->set_position(position);
    }
    void set_range(int range) override
    {
        if (sink_) sink_->set_range(range);
    }
    int get_range() override { return sink_ ? sink_->get_range() : 0; }
    void set_text(const std::wstring& text) override
    {
        if (sink_) sink_->set_text(text);
    }
    void set_marquee(bool on) override
    {
        if (sink_) sink_->set_marquee(on);
    }

private:
    ProgressTrackerInterface* sink_;
    std::stop_token stop_;
};

// The modal dialog as a progress sink (any thread; the dialog posts its
// changes to its own thread).
class dialog_progress : public ProgressTrackerInterface {
public:
    explicit dialog_progress(CLongOperationProgressDialog& dialog) : dialog_(dialog) {}
    void advance() override { set_position(position_ + 1); }
    void set_position(int position) override
    {
        position_ = position;
        const int range = range_.load();
        dialog_.set_progress(range > 0 ? std::min(100, position * 100 / range) : 0);
    }
    void set_range(int range) override { range_ = range; }
    int get_range() override { return range_; }
    void set_text(const std::wstring& text) override { dialog_.set_text(text); }
    void set_marquee(bool on) override { dialog_.set_marquee(on); }

private:
    CLongOperationProgressDialog& dialog_;
    std::atomic<int> range_{0};
    std::atomic<int> position_{0};
};

// The workers of posted actions. Each waits for its token on its own, so
// that a poll is not held up behind an action waiting for a busy bus.
QThreadPool& action_workers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(16);
        return true;
    }();
    (void)sized;
    return pool;
}

}  // namespace

// ---- bus_action ----

bus_action bus_action::on(CDALIDevice& node, std::string operation)
{
    bus_action action;
    action.bus = node.get_node_bus_interface();
    action.operation = std::move(operation);
    return action;
}

// ---- bus_action_run ----

bus_action_run::bus_action_run(bus_action action, std::stop_token stop)
    : action_(std::move(action)), token_(action_.bus, action_.operation, io_token_wait{action_.token_wait, std::move(stop)})
{
    started_ = !action_.bus || token_.acquired();
}

bus_action_run::~bus_action_run()
{
    if (!token_.acquired()) return;
    // A cancel that reached no send must not end the next holder's first one.
    action_.bus->abort_flag = false;
    token_.release();
}

bus_action_end bus_action_run::run(const std::function<void(bus_action_progress&)>& work,
                                   ProgressTrackerInterface* progress)
{
    if (!started_) return bus_action_end::busy;
    // A later stage of a cancelled sequence does not start.
    if (stop_.stop_requested()) return bus_action_end::cancelled;
    run_progress sink(progress, stop_.get_token());
    try {
        work(sink);
    } catch (const DALIOperationAborted&) {
        // The cancel reached a send: the work ended between two frames.
        stop_.request_stop();
        return bus_action_end::cancelled;
    } catch (const std::exception& e) {
        logging::error("{}: {}", action_.operation, e.what());
        return stop_.stop_requested() ? bus_action_end::cancelled : bus_action_end::failed;
    } catch (...) {
        logging::error("{}: unknown exception", action_.operation);
        return stop_.stop_requested() ? bus_action_end::cancelled : bus_action_end::failed;
    }
    return stop_.stop_requested() ? bus_action_end::cancelled : bus_action_end::done;
}

void bus_action_run::cancel()
{
    stop_.request_stop();
    // The send in progress ends at its next frame.
    if (token_.acquired()) action_.bus->abort_flag = true;
}

// ---- the modal front ----

namespace {

bus_busy_box& busy_box()
{
    static bus_busy_box box;
    return box;
}

}  // namespace

// The one busy box of every bus action: the holder's name tells the user
// what to wait for.
std::wstring bus_busy_text(const std::string& holder)
{
    std::wstring text = page_text(1387, utf8_to_wstring(bus_operation_busy_text).c_str());
    if (!holder.empty()) text += L" (" + utf8_to_wstring(holder) + L")";
    return text;
}

bus_busy_box set_bus_busy_box(bus_busy_box box)
{
    std::swap(busy_box(), box);
    return box;
}

void tell_bus_busy(QWidget* parent, const std::string& holder)
{
    tell_bus_busy(parent, holder, MB_OK | MB_ICONERROR);
}

void tell_bus_busy(QWidget* parent, const std::string& holder, unsigned type)
{
    const std::wstring busy = bus_busy_text(holder);
    if (const bus_busy_box& box = busy_box()) box(parent, busy, type);
    else app_message_box(busy, type, 0, parent);
}

bus_action_end run_bus_action_with_progress(QWidget* parent, const std::wstring& text, const bus_action& action,
                                            const std::function<void(bus_action_progress&)>& work,
                                            std::string* holder)
{
    bus_action_run run(action);
    if (!run.started()) {
        if (holder) *holder = run.holder_name();
        // The user learns which operation holds the bus; the action did not run.
        tell_bus_busy(parent, run.holder_name());
        return bus_action_end::busy;
    }
    return run_bus_action_with_progress(parent, text, run, work);
}

bus_action_end run_bus_action_with_progress(QWidget* parent, const std::wstring& text, bus_action_run& run,
                                            const std::function<void(bus_action_progress&)>& work)
{
    if (!run.started()) return bus_action_end::busy;
    CLongOperationProgressDialog dialog(parent);
    dialog.setObjectName("work_progress_dialog");
    dialog.setWindowTitle(QString::fromStdWString(text));
    dialog.set_text(text);
    auto* cancel = new QPushButton(QObject::tr("Cancel"), &dialog);
    cancel->setObjectName("cancel_work");
    dialog.layout()->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&run, cancel] {
        cancel->setEnabled(false);
        run.cancel();
    });
    dialog_progress progress(dialog);
    bus_action_end end = bus_action_end::busy;
    std::thread worker([&] {
        end = run.run(work, &progress);
        dialog.close(1);
    });
    dialog.run_modal();
    worker.join();
    return end;
}

// ---- the posted front ----

void bus_action_detail::post(std::function<void()> f)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

bool bus_action_detail::page_open(const QObject& object)
{
    for (const QObject* o = &object; o; o = o->parent())
        if (const auto* page = dynamic_cast<const BasePage*>(o); page && page->closing()) return false;
    return true;
}

void bus_action_detail::start(bus_action action, std::function<void(bus_action_progress&)> work,
                              std::function<void(bus_action_end, std::string holder)> deliver)
{
    action_workers().start([action = std::move(action), work = std::move(work), deliver = std::move(deliver)] {
        logging::set_thread_name("bus action");
        bus_action_end end = bus_action_end::busy;
        std::string holder;
        {
            bus_action_run run(action);
            end = run.run(work);
            holder = run.holder_name();
        }
        // The token is back before the page hears the outcome, so that what
        // the page starts then finds the bus free.
        deliver(end, std::move(holder));
    });
}

void finish_posted_bus_actions() { action_workers().waitForDone(); }
