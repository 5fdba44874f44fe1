/*
 * Shows a modal dialog while a work function runs on a second thread. run_modal starts the worker
 * and enters the dialog's event loop; the worker posts its result back to the dialog's thread,
 * where work_returned ends the loop. Cancelling only sets the stop request, so the dialog closes
 * when the work returns, not before.
 */
#include "configurator/ui/user_action_waiting_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/ui/animation_control.h"
#include "configurator/ui/charts.h"

user_action_waiting_dialog::user_action_waiting_dialog(const std::wstring& message, int cancel_allowed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), message_(message), cancel_allowed_(cancel_allowed != 0)
{
    setObjectName("user_action_waiting_dialog");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* row = new QHBoxLayout(group);
    const QScreen* screen = this->screen();
    // Mean of both axes, so the spinner is square and 0.3 inch wide: 29 pixels at 96 dpi.
    const double dpi = screen ? (screen->logicalDotsPerInchX() + screen->logicalDotsPerInchY()) / 2 : 96.0;
    const int size = static_cast<int>(std::lround(0.3 * dpi));
    animation_ = new animation_control(group);
    animation_->setFixedSize(size, size);
    for (const shared_picture& frame : make_spinner_frames(static_cast<float>(size))) animation_->add_frame(frame);
    row->addWidget(animation_);
    auto* column = new QVBoxLayout;
    auto* text = new QLabel(QString::fromStdWString(message_), group);
    text->setObjectName("waiting_text");
    column->addWidget(text);
    cancel_ = new QPushButton(tr("Cancel"), group);
    cancel_->setVisible(cancel_allowed_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
    row->addLayout(column);
    outer->addWidget(group);
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// Joins while the dialog is still whole, because the worker's closure posts to it. After a
// completed run_modal there is nothing left to join.
user_action_waiting_dialog::~user_action_waiting_dialog()
{
    animation_->stop();
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

int user_action_waiting_dialog::run_modal(std::pair<int, int> anchor, std::function<void(std::stop_token)> work)
{
    adjustSize();
    // height() is final only after adjustSize. An anchor of (100, 500) and a height of 80 put the
    // top at 420.
    move(anchor.first, anchor.second - height());
    // work must not throw, as an exception leaving a thread function ends the program. The queued
    // call waits for exec's event loop, so even work that returns at once closes the dialog
    // properly.
    worker_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
        work(stop);
        const int result = stop.stop_requested() ? 2 : 1;
        QMetaObject::invokeMethod(this, [this, result] { work_returned(result); }, Qt::QueuedConnection);
    });
    animation_->start(50);
    const int result = exec();
    // The work has returned before its message ended the dialog.
    if (worker_.joinable()) worker_.join();
    return result;
}

void user_action_waiting_dialog::reject()
{
    // Only the request: joining here would hang a work that waits for this
    // thread. The dialog ends when the work has returned.
    if (worker_.joinable()) worker_.request_stop();
    if (cancel_) cancel_->setEnabled(false);
}

// Runs on the dialog's thread. done() makes exec return the result and does not pass through the
// overridden reject().
void user_action_waiting_dialog::work_returned(int result)
{
    animation_->stop();
    done(result);
}
