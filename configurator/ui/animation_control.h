#pragma once
// A picture control that plays a looped sequence of frames (the busy
// spinner, for example) over whatever its parent paints behind it. A worker
// thread picks and composes the frames at a fixed interval and asks for a
// repaint; only the user-interface thread paints.

#include "configurator/ui/picture_control.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class animation_control : public CPictureCtrl {
public:
    explicit animation_control(QWidget* parent = nullptr);
    ~animation_control() override;

    // Only while no animation runs: the frames are read by the worker.
    void add_frame(shared_picture picture, QPoint offset = {});
    void start(int interval_ms);
    void stop();
    bool running() const { return running_; }
    std::size_t frame_count() const { return frames_.size(); }
    // Index of the frame composed last, -1 before the first.
    int current_frame_index() const;
    QImage current_frame() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void run(std::stop_token stop, int interval_ms);

    mutable std::mutex lock_;
    std::condition_variable_any wake_;
    std::atomic<bool> running_{false};
    std::vector<QImage> frames_;
    QImage current_;
    int current_index_ = -1;
    std::jthread worker_;
};
