/*
 * Runs a modal progress window on the user-interface thread while another thread reports to it.
 * Callers store text, mode and result under lock_ and queue a call to the dialog's thread, where
 * the widgets are changed. run_modal blocks in exec until a queued end_now closes the window, then
 * wakes a close that waits on ended_cv_. close_requested_ is never cleared, so one object serves
 * one run.
 */
#include "configurator/ui/progress_dialog.h"

#include "configurator/ui/message_boxes.h"

#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

CLongOperationProgressDialog::CLongOperationProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint)
{
    auto* frame = new QGroupBox(this);
    auto* inner = new QVBoxLayout(frame);
    label_ = new QLabel(frame);
    bar_ = new QProgressBar(frame);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    inner->addWidget(label_);
    inner->addWidget(bar_);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    setModal(true);
}

CLongOperationProgressDialog::~CLongOperationProgressDialog()
{
    std::lock_guard lock(lock_);
    running_ = false;
    window_ready_ = false;
    ended_cv_.notify_all();
}

void CLongOperationProgressDialog::close(int result, bool wait)
{
    // The lock is held while the call is queued, but end_now only runs later from the event loop;
    // the wait below gives the lock up while it sleeps.
    std::unique_lock lock(lock_);
    result_ = result;
    close_requested_ = true;
    QMetaObject::invokeMethod(this, [this] { end_now(); }, Qt::QueuedConnection);
    // Waiting on the user-interface thread itself would never end.
    if (wait && running_ && QThread::currentThread() != thread())
        ended_cv_.wait(lock, [this] { return !running_; });
}

void CLongOperationProgressDialog::set_progress(int position)
{
    {
        std::lock_guard lock(lock_);
        // A position that comes before the window is shown, or in marquee mode, is dropped and not
        // stored, unlike a text, which is kept for showEvent.
        if (!window_ready_ || marquee_) return;
    }
    QMetaObject::invokeMethod(this, [this, position] { show_position(position); }, Qt::QueuedConnection);
}

void CLongOperationProgressDialog::set_text(const std::wstring& text)
{
    std::lock_guard lock(lock_);
    text_ = text;
    text_changed_ = true;
    if (window_ready_) QMetaObject::invokeMethod(this, [this] { show_text(); }, Qt::QueuedConnection);
}

void CLongOperationProgressDialog::set_text_id(int string_id) { set_text(load_resource_string(string_id)); }

void CLongOperationProgressDialog::set_marquee(bool on)
{
    std::lock_guard lock(lock_);
    marquee_ = on;
    // The bar's look changes on the user-interface thread only.
    QMetaObject::invokeMethod(this, [this] { apply_marquee(); }, Qt::QueuedConnection);
}

bool CLongOperationProgressDialog::is_marquee() const
{
    std::lock_guard lock(lock_);
    return marquee_;
}

int CLongOperationProgressDialog::result_value() const
{
    std::lock_guard lock(lock_);
    return result_;
}

int CLongOperationProgressDialog::run_modal()
{
    {
        // The check and running_ = true share one lock, so a close from another thread is either
        // seen here or finds running_ set and can wait.
        std::lock_guard lock(lock_);
        if (close_requested_) return result_;  // the work ended before the dialog ran
        running_ = true;
    }
    exec();
    std::lock_guard lock(lock_);
    running_ = false;
    window_ready_ = false;
    ended_cv_.notify_all();
    return result_;
}

void CLongOperationProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    bool end = false;
    {
        std::lock_guard lock(lock_);
        window_ready_ = true;
        label_->setText(QString::fromStdWString(text_));
        text_changed_ = false;
        // An end_now that ran while the window was still hidden closed nothing, so a close
        // requested before this point is queued again below.
        end = close_requested_;
    }
    // Called outside the block above because it takes lock_ itself, and one thread cannot lock a
    // std::mutex twice.
    apply_marquee();
    if (end) QMetaObject::invokeMethod(this, [this] { end_now(); }, Qt::QueuedConnection);
}

void CLongOperationProgressDialog::end_now()
{
    {
        std::lock_guard lock(lock_);
        window_ready_ = false;
    }
    if (isVisible()) done(QDialog::Accepted);
}

void CLongOperationProgressDialog::show_position(int p)
{
    // Qt's bar shows the value at once; positions beyond the range fill it.
    bar_->setValue(std::clamp(p, bar_->minimum(), bar_->maximum()));
    show_text();
}

void CLongOperationProgressDialog::show_text()
{
    std::lock_guard lock(lock_);
    // After several quick set_text calls the first queued call shows the newest text and the rest
    // return here.
    if (!text_changed_) return;
    label_->setText(QString::fromStdWString(text_));
    text_changed_ = false;
}

void CLongOperationProgressDialog::apply_marquee()
{
    bool on;
    {
        std::lock_guard lock(lock_);
        on = marquee_;
    }
    if (on) bar_->setRange(0, 0);
    else bar_->setRange(0, 100);
}
