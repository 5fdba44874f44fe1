/*
 * Plays prepared frames from a worker thread. start launches run, which copies the next frame into
 * current_ under lock_, queues a repaint and waits out the interval; paintEvent draws current_
 * under the same lock. Frames have to be added before start, because add_frame ignores calls while
 * running_ is set.
 */
#include "configurator/ui/animation_control.h"

#include "configurator/ui/picture_registry.h"

#include <QMetaObject>
#include <QPainter>

animation_control::animation_control(QWidget* parent) : CPictureCtrl(parent) {}

animation_control::~animation_control() { stop(); }

void animation_control::add_frame(shared_picture picture, QPoint offset)
{
    if (running_) return;
    const QSize size = this->size();
    if (!picture.has_image()) {
        // A picture without an image still takes its turn as an empty frame, during which nothing
        // is drawn.
        frames_.emplace_back();
        return;
    }
    if (picture.image->size() == size && offset.isNull()) {
        frames_.push_back(picture.image->convertToFormat(QImage::Format_ARGB32));
        return;
    }
    QImage frame = make_argb_bitmap(size.width(), size.height(), 0);
    if (!frame.isNull()) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales the whole picture to the control's present size, then shifts it by the offset;
        // what falls outside is cut off. The control therefore needs its size before frames are
        // added.
        p.drawImage(QRect(offset, size), *picture.image);
    }
    frames_.push_back(std::move(frame));
}

void animation_control::start(int interval_ms)
{
    if (running_) return;
    {
        std::lock_guard lock(lock_);
        current_index_ = -1;
    }
    running_ = true;
    worker_ = std::jthread([this, interval_ms](std::stop_token stop) { run(stop, interval_ms); });
}

void animation_control::stop()
{
    if (worker_.joinable()) {
        worker_.request_stop();
        wake_.notify_all();
        if (worker_.get_id() != std::this_thread::get_id()) worker_.join();
        worker_ = std::jthread();
    }
    running_ = false;
    if (QWidget* p = parentWidget()) p->update();
    else update();
}

void animation_control::run(std::stop_token stop, int interval_ms)
{
    std::size_t i = 0;
    while (!stop.stop_requested()) {
        {
            std::lock_guard lock(lock_);
            if (!frames_.empty()) {
                current_ = frames_[i];
                current_index_ = static_cast<int>(i);
                // Wraps to the start: three frames give 0, 1, 2, 0.
                i = (i + 1) % frames_.size();
            }
        }
        // Queued, because a widget may only be updated from its own thread.
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
        std::unique_lock lock(lock_);
        // The predicate is false throughout, so only the timeout or a stop request ends the wait.
        wake_.wait_for(lock, stop, std::chrono::milliseconds(interval_ms), [] { return false; });
    }
    running_ = false;
}

int animation_control::current_frame_index() const
{
    std::lock_guard lock(lock_);
    return current_index_;
}

QImage animation_control::current_frame() const
{
    std::lock_guard lock(lock_);
    return current_;
}

void animation_control::paintEvent(QPaintEvent* e)
{
    if (running_) {
        QPainter p(this);
        std::lock_guard lock(lock_);
        if (!current_.isNull()) p.drawImage(0, 0, current_);
        return;
    }
    CPictureCtrl::paintEvent(e);
}
