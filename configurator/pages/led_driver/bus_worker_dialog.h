#pragma once
// A modal dialog whose bus work runs on one worker: the worker reads the
// device once, then executes the commands the dialog's controls queue, one
// at a time, until the dialog closes. The worker holds the bus's I/O token
// for its whole run, so no other operation's frames come between.
//
// The queue is a ring of 100 commands that drops the oldest when full. A
// burst of commands with the same key (a dragged slider: same kind, address
// and channel) is taken as its newest one (where the dialog says so, only a
// burst behind a command of the kind executed last); an exact repeat of the
// command executed last is dropped. A command that fails is tried again a bounded
// number of times with a growing pause, then given up and shown in the
// status line (or, where the dialog's policy says so, the run ends); where
// the policy says so, a command whose frames end in a bus error is sent
// again until it goes through or the dialog stops the worker. A run that
// ends without being asked to stop (the read failed, the device went away)
// asks whether to try again; so does a run whose end could not put back what
// it changed on the device, also when the dialog is being closed (Yes then
// keeps the dialog open for another run).
//
// The first run starts by itself once the dialog is shown (a caller that
// starts one earlier keeps it).

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "configurator/pages/framework/bus_action.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/message_boxes.h"

// The ring between the dialog (appends) and the worker (takes).
template <class Command, size_t Capacity = 100>
class command_ring {
public:
    void push(const Command& c)
    {
        std::lock_guard guard(lock_);
        if (count_ == Capacity) {
            read_ = (read_ + 1) % Capacity;
            --count_;
        }
        items_[(read_ + count_) % Capacity] = c;
        ++count_;
    }
    // The oldest command; with a key test, replaced by every directly
    // following command of the same key.
    std::optional<Command> take(const std::function<bool(const Command&, const Command&)>& same_key = {})
    {
        std::lock_guard guard(lock_);
        if (count_ == 0) return std::nullopt;
        Command c = pop_locked();
        while (same_key && count_ > 0 && same_key(items_[read_], c)) c = pop_locked();
        return c;
    }
    size_t size() const
    {
        std::lock_guard guard(lock_);
        return count_;
    }
    void clear()
    {
        std::lock_guard guard(lock_);
        read_ = count_ = 0;
    }

private:
    Command pop_locked()
    {
        Command c = items_[read_];
        read_ = (read_ + 1) % Capacity;
        --count_;
        return c;
    }
    mutable std::mutex lock_;
    std::array<Command, Capacity> items_{};
    size_t read_ = 0, count_ = 0;
};

// How often a failed command is tried again, and the pause before each
// further try (doubled every time).
// With ends_run, a command still failing after its tries ends the run (what
// the run changed goes back, then the retry question) instead of being
// shown in the status line.
// With until_through, a command whose frames end in a bus error (DCException)
// is executed again, after the idle pause, until it goes through or the
// worker is asked to stop; without it the bus error ends the run.
struct command_retry_policy {
    int retries = 3;
    std::chrono::milliseconds first_pause{20};
    bool ends_run = false;
    bool until_through = false;
};

template <class Command>
class bus_worker_dialog : public QDialog {
public:
    using command_type = Command;

    explicit bus_worker_dialog(QWidget* parent = nullptr) : QDialog(parent)
    {
        pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
        ask_retry = [this] {
            return app_message_box(L"Error accesing the device! Do You want another try?", MB_YESNO | MB_ICONQUESTION,
                                   0, this) == IDYES;
        };
    }
    ~bus_worker_dialog() override { stop_worker(); }

    // Any thread: a command for the worker.
    void queue_command(const Command& c) { queue_.push(c); }
    command_ring<Command>& queue() { return queue_; }

    // Starts a run on the worker (after the dialog is set up, and again for
    // a retry).
    void start_worker()
    {
        stop_worker();
        const bool first = !started_;
        started_ = true;
        before_run(first);
        stop_ = false;
        finished_ = false;
        worker_ = std::thread([this] { worker_thread(); });
    }
    // Asks the worker to stop and waits until its run (and the command it
    // was executing) is over. The join is that wait: it returns exactly when
    // the worker's thread has set its finished flag and left, with no
    // polling interval on top.
    void stop_worker()
    {
        stop_ = true;
        if (worker_.joinable()) {
            worker_.join();
            after_run();
        }
    }
    bool finished() const { return finished_; }
    bool stopping() const { return stop_; }

    // What a test replaces: the pause between tries and the retry question.
    std::function<void(std::chrono::milliseconds)> pause;
    std::function<bool()> ask_retry;
    command_retry_policy retry_policy;

    // The text of the last command given up ("" while none failed).
    QString status_text() const { return status_ ? status_->text() : QString(); }

    void done(int result) override
    {
        // Closing waits (wait cursor) until the worker has ended its run and
        // put back what it changed.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        stop_worker();
        QApplication::restoreOverrideCursor();
        // The device still holds what the run changed: the user is told,
        // and may try again instead of leaving it so.
        if (end_failed_.exchange(false) && ask_retry && ask_retry()) {
            start_worker();
            return;
        }
        QDialog::done(result);
    }

protected:
    // ---- worker thread ----
    // The worker's thread procedure (a dialog names it as its own): one
    // run under the bus token, then the finished flag, then, unless the
    // dialog asked it to stop, on_read_failed on the user-interface thread.
    virtual void worker_thread() { run_worker_thread(); }
    // One run (a dialog names it as its own): the read of the device, then
    // the queued commands until the dialog stops the worker; true when it
    // ended because it was asked to.
    virtual bool run_commands() { return run_command_loop(); }

    // The bodies of the two above.
    void run_worker_thread()
    {
        bool stopped_cleanly = false;
        {
            bus_action_run token(worker_action());
            if (token.started())
                token.run([&](bus_action_progress&) {
                    struct run_end {
                        bus_worker_dialog* dialog;
                        ~run_end()
                        {
                            try {
                                dialog->end_run();
                            } catch (...) {
                            }
                        }
                    } end{this};
                    stopped_cleanly = run_commands();
                });
            // A run whose end could not put the device back has failed,
            // however it ended.
            if (token.started() && !run_end_put_back()) {
                end_failed_ = true;
                stopped_cleanly = false;
            }
        }
        finished_ = true;
        if (!stop_ && !stopped_cleanly) post([this] { on_read_failed(); });
    }

    bool run_command_loop()
    {
        if (!read_device()) return false;
        post([this] { on_read_done(); });
        if (!begin_commands()) return false;
        std::optional<Command> last;
        while (!stop_) {
            // A burst is merged first and the repeat test is made on the
            // merged (newest) command: testing the oldest one and dropping
            // the burst with it when it repeats the last command would lose
            // the newest value the user set (a slider dragged away and back
            // behind a repeat would leave the device at the old value).
            std::optional<Command> c = queue_.take([this, &last](const Command& next, const Command& current) {
                return merges_burst(current, last ? &*last : nullptr) && same_key(next, current);
            });
            if (!c || (last && same_command(*c, *last))) {
                pause(std::chrono::milliseconds(10));
                continue;
            }
            // A command the device refused is tried again a bounded number
            // of times; one still failing is a failed step: it is shown in
            // the status line (or ends the run), never passed over as if the
            // device had taken it.
            std::optional<bool> ok = execute_through_bus_errors(*c);
            std::chrono::milliseconds wait = retry_policy.first_pause;
            for (int attempt = 0; ok && !*ok && attempt < retry_policy.retries && !stop_; ++attempt) {
                pause(wait);
                wait *= 2;
                ok = execute_through_bus_errors(*c);
            }
            if (!ok) break;  // stopped while the bus failed
            if (!*ok) {
                if (retry_policy.ends_run) return false;
                const QString text = QString::fromUtf8("Not taken by the device: ") + describe(*c);
                post([this, text] {
                    if (status_) status_->setText(text);
                });
                // Not taken, so not executed: the same command asked again
                // (the user's answer to the notice) goes out again instead
                // of being dropped as a repeat of one the device holds.
                last.reset();
                continue;
            }
            last = c;
        }
        return true;
    }

    // One execution of c; with until_through, executed again after each
    // bus error until it goes through (nullopt: the worker was asked to
    // stop first).
    std::optional<bool> execute_through_bus_errors(const Command& c)
    {
        for (;;) {
            try {
                return execute(c);
            } catch (const DCException&) {
                if (!retry_policy.until_through) throw;
                if (stop_) return std::nullopt;
                // The idle pause: an interface that fails at once would
                // otherwise keep the worker spinning.
                pause(std::chrono::milliseconds(10));
            }
        }
    }

    // The bus action the run holds its token under.
    virtual bus_action worker_action() = 0;
    // Reads what the dialog shows; false ends the run with the retry question.
    virtual bool read_device() = 0;
    // After the read-done notice, before the first command: what the
    // commands need; false ends the run with the retry question.
    virtual bool begin_commands() { return true; }
    // One command; false when the device did not take it (DCException:
    // its frames ended in a bus error).
    virtual bool execute(const Command& c) = 0;
    // Same kind, address and channel: later ones replace earlier ones.
    virtual bool same_key(const Command& a, const Command& b) const = 0;
    // Whether a burst behind the command c is merged into it, given the
    // command executed last (null: none yet). Unless a dialog says
    // otherwise, every burst is.
    virtual bool merges_burst(const Command& c, const Command* last) const
    {
        (void)c;
        (void)last;
        return true;
    }
    virtual bool same_command(const Command& a, const Command& b) const = 0;
    // Describes a command given up, for the status line.
    virtual QString describe(const Command& c) const = 0;
    // The end of every run, also one left by an exception or a cancel, with
    // the token still held: what the run changed on the device goes back.
    virtual void end_run() {}
    // After end_run: whether what the run changed on the device went back
    // (a dialog whose end_run can fail says so).
    virtual bool run_end_put_back() { return true; }

    // ---- user-interface thread ----
    // Before the worker of a run starts (first: the dialog's first run); a
    // progress window opened here is up before the run's first frame, as a
    // message posted to the dialog before the start would put it.
    // The worker's answers (read done, run over) reach the dialog as calls
    // posted to this thread, the toolkit's form of posted messages.
    virtual void before_run(bool first) { (void)first; }
    virtual void on_read_done() {}
    // After the worker of a run has ended (the run's objects may go now).
    virtual void after_run() {}
    // A run ended without being asked to stop (the read failed, the device
    // went away, a command ended the run): the retry question; Yes starts
    // the worker again, No ends the dialog.
    virtual void on_read_failed()
    {
        if (worker_.joinable()) {
            worker_.join();
            after_run();
        }
        // Asked here: closing does not ask again.
        end_failed_ = false;
        if (ask_retry && ask_retry()) start_worker();
        else reject();
    }
    // Where the status line lives; made by the derived dialog.
    void set_status_label(QLabel* label) { status_ = label; }

    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (started_) return;
        // From the event loop, once the window is up.
        QTimer::singleShot(0, this, [this] {
            if (!started_) start_worker();
        });
    }

private:
    void post(std::function<void()> f)
    {
        QPointer<QDialog> self(this);
        bus_action_detail::post([self, f = std::move(f)] {
            if (self) f();
        });
    }

    command_ring<Command> queue_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{true};
    // The last run's end could not put the device back, not yet told.
    std::atomic<bool> end_failed_{false};
    bool started_ = false;  // a run was started (user-interface thread)
    QLabel* status_ = nullptr;
};
