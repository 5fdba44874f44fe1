#pragma once
// The progress sink that a device or network points at while someone watches
// its bus work (a page, the addressing engine). Every frame a node sends
// advances the tracker of the nearest node that has one. Implementations may
// be called from worker threads.

#include <string>

#include "platform/messages/window_messages.h"

class ProgressTrackerInterface {
public:
    virtual void advance() = 0;
    virtual void set_position(int position) = 0;
    virtual void set_range(int range) = 0;
    virtual int get_range() = 0;
    virtual void set_text(const std::wstring& text) = 0;
    // Activity without a position (work whose length is unknown); a sink
    // that shows no bar ignores it.
    virtual void set_marquee(bool) {}
    virtual ~ProgressTrackerInterface() = default;
};

// A page (or any window) that shows the progress of a table operation of a
// worker: every frame posts one step message to its window, and the window's
// thread advances the display. A page that counts its steps has its total
// raised when the operation turns out longer than announced.
class progress_page {
public:
    static constexpr platform::UINT step_message = platform::WM_USER + 127;

    virtual ~progress_page() = default;
    virtual platform::HWND progress_window() const = 0;
    // The page's step total; -1 for a window that counts none.
    virtual int progress_steps() const { return -1; }
    virtual void set_progress_steps(int) {}

    virtual void post_progress_step() const
    {
        if (const platform::HWND window = progress_window()) platform::PostMessage(window, step_message, 0, 0);
    }
    void raise_progress_steps(int total)
    {
        const int steps = progress_steps();
        if (steps >= 0 && steps < total) set_progress_steps(total);
    }
};

// The progress window of a page that shows its progress through its tracker:
// each step advances the tracker. It keeps the page's own step total.
class tracker_progress_page : public progress_page {
public:
    explicit tracker_progress_page(ProgressTrackerInterface& tracker) : tracker_(tracker) {}
    platform::HWND progress_window() const override { return 0; }
    void post_progress_step() const override { tracker_.advance(); }

private:
    ProgressTrackerInterface& tracker_;
};
