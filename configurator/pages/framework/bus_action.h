#pragma once
// The one way a page's immediate action (a button, a dialog's OK, a poll, a
// popup's report) does its bus work. The work runs on a worker thread with
// the bus's I/O token held, so that no other sequence's frames fall between
// its frames; it touches settings objects and plain values, never widgets.
//
//  - run_bus_action_with_progress: long work behind the modal progress
//    dialog with Cancel; returns on the user-interface thread once the work
//    has ended.
//  - post_bus_action: short work; returns at once, and what the work gives
//    is handed to the page on its own thread afterwards. A page destroyed or
//    closing by then gets nothing.
//  - bus_action_run: one run on the calling thread, for a worker that serves
//    actions itself (the background command queue) or a front with its own
//    dialog (the pages' Read and Write).
//
// Two actions on one bus never overlap: the second waits for the token as
// long as its action allows, then is refused (busy) and its work does not
// run. A poll makes one attempt only (bus_action::poll): while the token is
// held its tick is skipped and the page keeps what it shows.
//
// Cancel (or bus_action_run::cancel) asks the work to stop through its stop
// token and the interface's abort flag: the send in progress ends at its next
// frame with DALIOperationAborted, and the action ends as cancelled.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

#include "configurator/bus/io_operation_lock.h"
#include "configurator/sending/progress_tracker.h"

class BaseDALIBusInterface;
class CDALIDevice;
class QWidget;

// One action: the bus it works on, the name it holds the token under, how
// long it waits for a held token.
struct bus_action {
    // Null: the work needs neither bus nor token.
    std::shared_ptr<BaseDALIBusInterface> bus;
    // Shown to the operations refused while this one runs.
    std::string operation;
    // How long a held token is waited for (0: one attempt).
    std::chrono::milliseconds token_wait{1000};

    // The action on the bus of node (the nearest node at or above it that
    // has one; none: no bus).
    static bus_action on(CDALIDevice& node, std::string operation);
    // One attempt at the token: a poll skips its tick while it is held.
    bus_action& poll() &
    {
        token_wait = std::chrono::milliseconds(0);
        return *this;
    }
    bus_action poll() &&
    {
        token_wait = std::chrono::milliseconds(0);
        return std::move(*this);
    }
};

enum class bus_action_end {
    done,       // the work returned (its own result says how it went)
    cancelled,  // asked to stop (Cancel, an abort reached by a send); the work has ended
    busy,       // the token was held by another operation; the work did not run
    failed,     // the work threw (logged under the operation's name)
};

// What the work sees (worker thread): its stop token and a progress sink.
class bus_action_progress : public ProgressTrackerInterface {
public:
    virtual std::stop_token stop_token() const = 0;
};

// One run of an action on the calling thread. The constructor takes the
// token, waiting as the action allows (a stop request ends the waiting); the
// destructor clears the interface's abort flag and gives the token back.
class bus_action_run {
public:
    explicit bus_action_run(bus_action action, std::stop_token stop = {});
    ~bus_action_run();
    bus_action_run(const bus_action_run&) = delete;
    bus_action_run& operator=(const bus_action_run&) = delete;

    // The token is held (or the action needs none): the work may run.
    bool started() const { return started_; }
    // After a refusal: the operation that held the token.
    const std::string& holder_name() const { return token_.holder_name(); }
    BaseDALIBusInterface* bus() const { return action_.bus.get(); }

    // Runs the work once, on any thread (busy without running it when the
    // run has not started). progress, when given, receives the work's steps.
    bus_action_end run(const std::function<void(bus_action_progress&)>& work,
                       ProgressTrackerInterface* progress = nullptr);
    // Any thread: the work is asked to stop.
    void cancel();
    bool cancel_requested() const { return stop_.stop_requested(); }
    std::stop_token stop_token() const { return stop_.get_token(); }

private:
    bus_action action_;
    io_operation_lock token_;
    bool started_ = false;
    std::stop_source stop_;
};

// The text of a refusal: string 1387, a blank and the holder's name in
// parentheses (the text alone when the holder gave no name).
std::wstring bus_busy_text(const std::string& holder);

// The box that tells a refusal of run_bus_action_with_progress (parent, text,
// type). The default is the program's message box; a test puts its own in
// and gets the previous one back.
using bus_busy_box = std::function<void(QWidget* parent, const std::wstring& text, unsigned type)>;
bus_busy_box set_bus_busy_box(bus_busy_box box);

// Tells a refused action in the box set by set_bus_busy_box (else the
// program's error box): bus_busy_text with the holder's name. For fronts of
// their own that take the token through bus_action_run.
void tell_bus_busy(QWidget* parent, const std::string& holder);
// The same with the box's type (buttons and icon) given; an empty holder
// gives the text alone.
void tell_bus_busy(QWidget* parent, const std::string& holder, unsigned type);

// Runs the work on a worker behind the modal progress dialog (title and text
// text, Cancel) and returns once it has ended. The token is taken before the
// dialog opens; a refusal is told in an error box (bus_busy_text with the
// holder's name) and gives busy, and holder, when given, then receives the
// name of the operation that held the token. Must be called on the
// user-interface thread.
bus_action_end run_bus_action_with_progress(QWidget* parent, const std::wstring& text, const bus_action& action,
                                            const std::function<void(bus_action_progress&)>& work,
                                            std::string* holder = nullptr);
// The same behind a token already held by run, for a sequence in stages with
// work on the user-interface thread between them (a tree edit that the next
// stage needs): the token stays held from the first stage to the last. A
// stage after a cancel ends as cancelled without running.
bus_action_end run_bus_action_with_progress(QWidget* parent, const std::wstring& text, bus_action_run& run,
                                            const std::function<void(bus_action_progress&)>& work);

// What a posted action hands back to its page.
template <class Result>
struct bus_action_outcome {
    bus_action_end end = bus_action_end::busy;
    // What the work returned, when it ended as done.
    std::optional<Result> value;
    // Busy: the operation that held the token.
    std::string holder;
};
template <>
struct bus_action_outcome<void> {
    bus_action_end end = bus_action_end::busy;
    std::string holder;
};

// Waits until the work of every posted action has ended and its outcome has
// been posted (handed over by the event loop after this): the program's end.
void finish_posted_bus_actions();

namespace bus_action_detail {
// Runs the work on a worker of the runner, then hands the end and the holder
// to deliver (still on the worker).
void start(bus_action action, std::function<void(bus_action_progress&)> work,
           std::function<void(bus_action_end, std::string holder)> deliver);
// Queues f to the application object, which outlives every page (the page
// itself may be destroyed on its thread while a worker posts).
void post(std::function<void()> f);
// Neither the object nor a page it lies on is closing.
bool page_open(const QObject& object);
}  // namespace bus_action_detail

// Calls f on the user-interface thread (the pages' thread) from the event
// loop, unless page (a page, or a panel or popup on one) has been destroyed
// or its page is closing by then. Any thread.
template <class Page>
void post_to_page(QPointer<Page> page, std::function<void()> f)
{
    bus_action_detail::post([page = std::move(page), f = std::move(f)] {
        if (page && bus_action_detail::page_open(*page)) f();
    });
}

// Runs the work on a worker and hands its outcome to take on the
// user-interface thread; nothing is handed to a page destroyed or closing
// meanwhile (nor when take is empty). Call on the user-interface thread;
// returns at once.
template <class Result>
void post_bus_action(QObject* page, bus_action action, std::function<Result(bus_action_progress&)> work,
                     std::function<void(bus_action_outcome<Result>)> take)
{
    QPointer<QObject> guard(page);
    using stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    auto value = std::make_shared<std::optional<stored>>();
    std::function<void(bus_action_progress&)> body;
    if constexpr (std::is_void_v<Result>)
        body = std::move(work);
    else
        body = [value, work = std::move(work)](bus_action_progress& p) { value->emplace(work(p)); };
    bus_action_detail::start(std::move(action), std::move(body),
                             [guard, value, take = std::move(take)](bus_action_end end, std::string holder) mutable {
                                 bus_action_outcome<Result> outcome;
                                 outcome.end = end;
                                 outcome.holder = std::move(holder);
                                 if constexpr (!std::is_void_v<Result>)
                                     if (end == bus_action_end::done) outcome.value = std::move(*value);
                                 if (!take) return;
                                 post_to_page(guard, [take = std::move(take), outcome = std::move(outcome)]() mutable {
                                     take(std::move(outcome));
                                 });
                             });
}
