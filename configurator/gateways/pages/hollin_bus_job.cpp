/*
 * Runs a piece of work on a worker thread while a modal dialog shows its progress and offers
 * Cancel. run() lends the dialog's tracker to the node, starts the worker and enters exec();
 * progress calls are queued to the GUI thread, where they move the bar. The worker stores its
 * outcome and queues finish(), which ends exec(). Cancel only sets a flag, which advance() turns
 * into an exception that unwinds the work.
 */
#include "configurator/gateways/pages/hollin_bus_job.h"

#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/model/dali_device.h"
#include "configurator/sending/progress_tracker.h"

namespace {

// Thrown out of the node's progress sink to end the operation at its next
// step; caught on the worker only.
struct job_cancelled {};

}  // namespace

// Position and range are atomic because the worker writes them while the GUI thread reads them.
class hollin_job_dialog::tracker : public ProgressTrackerInterface {
public:
    tracker(hollin_job_dialog& owner) : owner_(owner) {}
    void advance() override
    {
        ++position_;
        post();
        if (owner_.cancel_.load()) throw job_cancelled{};
    }
    void set_position(int position) override
    {
        position_ = position;
        post();
    }
    void set_range(int range) override
    {
        range_ = range;
        post();
    }
    int get_range() override { return range_.load(); }
    void set_text(const std::wstring&) override {}

private:
    void post()
    {
        // With the dialog as receiver, Qt drops calls still pending when it is destroyed. Each
        // call reads the latest values, not those at posting time.
        QMetaObject::invokeMethod(
            &owner_,
            [this] {
                const int range = range_.load();
                owner_.bar_->setRange(0, range > 0 ? range : 0);  // no range: busy bar
                if (range > 0) owner_.bar_->setValue(std::min(position_.load(), range));
            },
            Qt::QueuedConnection);
    }
    hollin_job_dialog& owner_;
    std::atomic<int> position_{0};
    std::atomic<int> range_{0};
};

hollin_job_dialog::hollin_job_dialog(CDALIDevice* node, const std::wstring& title, work_t work, int steps,
                                     QWidget* parent)
    : QDialog(parent), node_(node), work_(std::move(work)), tracker_(std::make_unique<tracker>(*this))
{
    setWindowTitle(QString::fromStdWString(title));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(QString::fromStdWString(title), this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, steps > 0 ? steps : 0);
    cancel_button_ = new QPushButton("Cancel", this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_button_, 0, Qt::AlignRight);
    connect(cancel_button_, &QPushButton::clicked, this, &hollin_job_dialog::cancel);
    // Without this the tracker's range would stay 0, and the first advance() would turn the bar
    // busy again.
    if (steps > 0) tracker_->set_range(steps);
}

hollin_job_dialog::~hollin_job_dialog()
{
    if (worker_.joinable()) worker_.join();
}

void hollin_job_dialog::cancel()
{
    // Work that makes no further advance() call on this tracker runs to its end.
    cancel_ = true;
    cancel_button_->setEnabled(false);
    text_->setText("Cancelling…");
}

hollin_dialog_outcome hollin_job_dialog::run()
{
    // A node watched by someone else keeps its sink; this window then only
    // shows that the work runs.
    const bool tracks = node_ && !node_->progress_tracker;
    if (tracks) node_->progress_tracker = tracker_.get();
    worker_ = std::thread([this] {
        hollin_dialog_outcome o;
        // An exception leaving the thread function would end the program, so each one becomes an
        // outcome.
        try {
            o = work_();
        } catch (const job_cancelled&) {
            o = {false, hollin_cancelled_text};
        } catch (...) {
            o = {false, L"The operation failed."};
        }
        // Work that ended on its own before a step noticed the Cancel is done.
        if (cancel_.load() && !o.ok) o = {false, hollin_cancelled_text};
        {
            std::lock_guard guard(lock_);
            outcome_ = o;
        }
        // Queued after the outcome is stored; if the work ends before exec() starts, the call
        // waits for its event loop.
        QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    });
    exec();
    // The work may use the tracker until it returns, so the join comes before the node's pointer
    // is cleared.
    worker_.join();
    if (tracks) node_->progress_tracker = nullptr;
    std::lock_guard guard(lock_);
    return outcome_;
}

void hollin_job_dialog::finish() { done(QDialog::Accepted); }

hollin_dialog_outcome hollin_run_job(CDALIDevice* node, const std::wstring& title, hollin_job_dialog::work_t work,
                                     int steps, QWidget* parent)
{
    hollin_job_dialog job(node, title, std::move(work), steps, parent);
    return job.run();
}
