/*
 * Plays frames in a real control and watches it through the event loop: it starts, reaches the
 * last frame, stops, starts again and is deleted while running.
 */
#include "configurator/ui/animation_control.h"
#include "configurator/ui/charts.h"
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <thread>

using namespace std::chrono_literals;

namespace {
template <typename Pred>
bool pump_until(Pred done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QApplication::processEvents();
        std::this_thread::sleep_for(2ms);
    }
    // Asked once more after the time is up, so a condition met during the last sleep still counts.
    return done();
}
}  // namespace

TEST(AnimationControl, PlaysScaledFramesAndStopsCleanly)
{
    test_app();
    QWidget dialog;
    auto* control = new animation_control(&dialog);
    control->resize(29, 29);
    const auto frames = make_spinner_frames(28.8f);
    for (const auto& f : frames) control->add_frame(f);
    shared_picture exact;
    // This frame has the control's own size, so it needs no scaling; its index is 36, after the 36
    // spinner frames at 0 to 35.
    exact.image = share_image(make_argb_bitmap(29, 29, 0xFFFF0000));
    control->add_frame(exact);
    EXPECT_EQ(control->frame_count(), 37u);

    control->start(5);
    control->start(5);  // one worker only
    EXPECT_TRUE(pump_until([&] { return control->current_frame_index() >= 3; }, 3000));
    EXPECT_EQ(control->current_frame().size(), QSize(29, 29));
    EXPECT_TRUE(pump_until([&] { return control->current_frame_index() == 36; }, 5000));
    EXPECT_EQ(control->current_frame().pixel(14, 14), 0xFFFF0000u);  // the exact frame, unchanged
    control->stop();
    EXPECT_FALSE(control->running());

    control->start(5);  // from frame 0 again
    EXPECT_TRUE(pump_until([&] { return control->current_frame_index() >= 0; }, 3000));
    EXPECT_LT(control->current_frame_index(), 30);
    // Destroyed while running: the worker ends first.
    delete control;
    // Delivers events still queued after the delete; none of them may reach the deleted control.
    QApplication::processEvents();
}
