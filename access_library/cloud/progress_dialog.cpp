/*
 * Feeds a modal scan window from worker threads. set_text(), set_progress() and finish() change
 * shared state under lock_ and post events; event() then runs on the dialog's thread and updates
 * the widgets or closes the window. Nothing is posted until showEvent() sets alive_, so earlier
 * text and an earlier finish are kept and picked up there. Stop merely raises scan_stop_requested;
 * the window stays until finish() is called.
 */
#include "access_library/cloud/progress_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrevan {

std::atomic<int32_t> scan_stop_requested{0};

namespace {

const auto progress_event_type = static_cast<QEvent::Type>(QEvent::User + 199);

enum progress_event_kind { move_position = 0, close_with_ok = 1, show_new_text = 2 };

class progress_event : public QEvent {
public:
    progress_event(int what, int32_t position) : QEvent(progress_event_type), what(what), position(position) {}
    const int what;
    const int32_t position;
};

}  // namespace

QXProgressDialog::QXProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), owner_thread_(std::this_thread::get_id()) {
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    auto* frame_layout = new QVBoxLayout(frame);
    label_ = new QLabel(frame);
    label_->setWordWrap(true);
    label_->setMinimumHeight(label_->fontMetrics().lineSpacing() * 3);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bar_ = new QProgressBar(frame);
    bar_->setTextVisible(false);
    frame_layout->addWidget(label_);
    frame_layout->addWidget(bar_);
    layout->addWidget(frame);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    // Buttons in a QDialog are auto-default, so Enter could otherwise press Stop.
    stop_->setAutoDefault(false);
    layout->addWidget(stop_, 0, Qt::AlignRight);
    connect(stop_, &QPushButton::clicked, this, [] { scan_stop_requested = 1; });
}

QXProgressDialog::~QXProgressDialog() {
    std::lock_guard<std::mutex> guard(lock_);
    destroyed_ = true;
    alive_ = false;
    closed_ = true;
    closed_signal_.notify_all();
}

// The caller must hold lock_: the destructor sets destroyed_ under the same mutex, so the check
// still holds while posting. Qt's queue takes ownership of the event.
void QXProgressDialog::post_locked(int what, int32_t position) {
    if (!destroyed_) QCoreApplication::postEvent(this, new progress_event(what, position));
}

void QXProgressDialog::set_text(const std::wstring& text) {
    std::lock_guard<std::mutex> guard(lock_);
    text_ = text;
    text_changed_ = true;
    if (alive_) post_locked(show_new_text, 0);
}

void QXProgressDialog::set_progress(int32_t position) {
    std::lock_guard<std::mutex> guard(lock_);
    if (alive_) post_locked(move_position, position);
}

void QXProgressDialog::finish(int32_t value) {
    std::unique_lock<std::mutex> guard(lock_);
    result_value_ = value;
    finished_ = true;
    if (!alive_) return;  // set-up sees finished_ and closes at once
    post_locked(close_with_ok, 0);
    // Waiting here would block the very event loop that has to deliver the close event.
    if (std::this_thread::get_id() == owner_thread_) return;
    // The wait releases lock_, which close_finished() needs in order to set closed_.
    closed_signal_.wait(guard, [this] { return closed_; });
}

int32_t QXProgressDialog::result_value() const {
    std::lock_guard<std::mutex> guard(lock_);
    return result_value_;
}

void QXProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    std::lock_guard<std::mutex> guard(lock_);
    // A repeated show must not set up again, nor revive a dialog that has closed.
    if (alive_ || closed_) return;
    alive_ = true;
    bar_->setRange(0, 100);
    label_->setText(QString::fromStdWString(text_));
    text_changed_ = false;
    // The finish may have come before the modal loop ran; posting (not
    // closing here) lets the loop start and then end.
    if (finished_) post_locked(close_with_ok, 0);
}

void QXProgressDialog::show_text() {
    std::lock_guard<std::mutex> guard(lock_);
    // Several queued events may follow one text change; the first shows the latest text and the
    // rest find the flag cleared.
    if (!text_changed_) return;
    label_->setText(QString::fromStdWString(text_));
    text_changed_ = false;
}

void QXProgressDialog::move_bar(int32_t position) {
    // Positions beyond the range leave the bar full (or empty), never where it was.
    const int low = bar_->minimum();
    const int high = bar_->maximum();
    // With the range 0 to 100, 130 becomes 100 and -5 becomes 0; setValue() would ignore either
    // unclamped.
    bar_->setValue(std::clamp<int32_t>(position, low, high));
}

void QXProgressDialog::close_finished() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (closed_) return;
    }
    // Runs without lock_, because slots reacting to the close may call result_value(), and the
    // mutex is not recursive. closed_ follows afterwards, so finish() wakes only once done() has
    // returned.
    done(QDialog::Accepted);
    std::lock_guard<std::mutex> guard(lock_);
    alive_ = false;
    closed_ = true;
    closed_signal_.notify_all();
}

bool QXProgressDialog::event(QEvent* event) {
    if (event->type() != progress_event_type) return QDialog::event(event);
    // The cast relies on the type check above.
    const auto* message = static_cast<const progress_event*>(event);
    switch (message->what) {
    case move_position:
        move_bar(message->position);
        // Also picks up a text whose own event is still queued.
        show_text();
        break;
    case close_with_ok:
        close_finished();
        break;
    case show_new_text:
        show_text();
        break;
    default:
        break;
    }
    return true;
}

}  // namespace ostrevan
