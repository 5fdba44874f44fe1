#pragma once
// Holds a worker inside its work until the test opens the gate: pass() on
// the worker, wait_entered() and release() on the test's thread.

#include <condition_variable>
#include <mutex>

struct gate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
    void pass()
    {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void wait_entered()
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    void release()
    {
        {
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
};
