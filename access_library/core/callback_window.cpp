/*
 * Gives each callback client a hidden window on its own detached thread and calls the client's
 * function from there. open_port_with_callback starts the thread, waits for the window, opens the
 * port on it and then ties the window's registry record to the returned handle. Closing runs the
 * other way: a posted message ends the window's loop, the thread removes its record and marks
 * itself ended, and waiters wake. One lock guards the registry, and each thread has another for
 * its state.
 */
#include "access_library/core/callback_window.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "access_library/core/library_core.h"
#include "common/protocol/window_messages.h"
#include "platform/messages/window_messages.h"

namespace ostrevan {

using namespace std::chrono;

namespace {

// One callback window's thread; `ended` is set as the thread's last act.
struct window_thread {
    std::mutex lock;
    std::condition_variable changed;
    bool ready = false;
    bool ended = false;
    // Valid once ready is set; 0 then means the window could not be created.
    platform::HWND window = 0;
};

struct callback_record {
    frame_callback callback = nullptr;
    uint32_t user = 0;
    std::shared_ptr<window_thread> thread;
    platform::HWND window = 0;
    // Stays 0 until the port is open; post_close selects windows by it.
    int32_t client_handle = 0;
};

// Allocated once and not freed, so a detached thread still running at process exit does not meet a
// destroyed mutex. The registry below follows the same rule.
std::mutex& callback_window_lock()
{
    static auto* m = new std::mutex;
    return *m;
}

std::map<platform::HWND, callback_record>& callback_registry()
{
    static auto* r = new std::map<platform::HWND, callback_record>;
    return *r;
}

// Takes the record by value because the detached thread may outlive the caller's copy.
void callback_window_thread(callback_record record)
{
    const platform::UINT data_message = platform::RegisterWindowMessage(protocol::dali_data_message_name);
    auto thread = record.thread;
    const platform::HWND window = platform::CreateWindow(
        [data_message](platform::HWND self, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
            // Other threads only post this message, since a window has to be destroyed by the
            // thread that created it.
            if (msg == close_callback_window_message) {
                platform::DestroyWindow(self);
                return 0;
            }
            // Makes GetMessage return 0, which ends the loop below.
            if (msg == platform::WM_DESTROY) {
                platform::PostQuitMessage(0);
                return 0;
            }
            if (msg == data_message) {
                frame_callback callback = nullptr;
                uint32_t user = 0;
                {
                    std::lock_guard lock(callback_window_lock());
                    auto it = callback_registry().find(self);
                    if (it != callback_registry().end() && it->second.window == self) {
                        callback = it->second.callback;
                        user = it->second.user;
                    }
                }
                // Outside the lock, so the callback may call the library.
                if (callback) callback(uint32_t(w), uint32_t(l), user);
            }
            return 0;
        });
    {
        // The record is entered before ready is signalled, so the opener can find it when it binds
        // the handle, and the first data message finds its callback.
        std::lock_guard lock(callback_window_lock());
        if (window) {
            record.window = window;
            callback_registry()[window] = record;
        }
    }
    {
        std::lock_guard lock(thread->lock);
        thread->window = window;
        thread->ready = true;
        thread->changed.notify_all();
    }
    if (window) {
        platform::MSG msg;
        while (platform::GetMessage(&msg) > 0) platform::DispatchMessage(&msg);
        // Erased before ended is set, so whoever sees the thread as ended no longer finds its
        // window in the registry.
        std::lock_guard lock(callback_window_lock());
        callback_registry().erase(window);
    }
    std::lock_guard lock(thread->lock);
    thread->ended = true;
    thread->changed.notify_all();
}

// All threads share one deadline: three of them with 1000 ms wait about 1000 ms in total, not
// 3000. Running out of time is not reported.
void wait_ended(const std::vector<std::shared_ptr<window_thread>>& threads, uint32_t timeout_ms)
{
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    for (const auto& t : threads) {
        std::unique_lock lock(t->lock);
        t->changed.wait_until(lock, deadline, [&] { return t->ended; });
    }
}

// Only posts and collects. The wait must come after this lock is released, because each thread
// needs it to erase its record. The shared pointers keep the thread states alive past that erase.
std::vector<std::shared_ptr<window_thread>> post_close(bool all, int32_t client_handle)
{
    std::vector<std::shared_ptr<window_thread>> threads;
    std::lock_guard lock(callback_window_lock());
    for (auto& [window, record] : callback_registry()) {
        if (!all && record.client_handle != client_handle) continue;
        platform::PostMessage(window, close_callback_window_message, 0, 0);
        threads.push_back(record.thread);
    }
    return threads;
}

}  // namespace

// Returns the positive client handle, -1 when no thread could be started, -7 when the window
// vanished during the open, or else the result of open_port_common.
int32_t open_port_with_callback(uint32_t* port_id, void* setup_block, frame_callback callback, uint32_t user)
{
    callback_record record;
    record.callback = callback;
    record.user = user;
    record.thread = std::make_shared<window_thread>();
    auto thread = record.thread;
    try {
        std::thread(callback_window_thread, record).detach();
    } catch (const std::system_error&) {
        return -1;
    }
    platform::HWND window;
    {
        std::unique_lock lock(thread->lock);
        thread->changed.wait(lock, [&] { return thread->ready; });
        window = thread->window;
    }
    int32_t result = open_port_common(port_id, setup_block, window);
    bool bound = false;
    if (result > 0) {
        std::lock_guard lock(callback_window_lock());
        auto it = callback_registry().find(window);
        if (it != callback_registry().end()) {
            it->second.client_handle = result;
            bound = true;
        }
    }
    // The window can end while the port is opening, for instance through end_all_callback_windows.
    // The port would then have no receiver, so it is closed again.
    if (result > 0 && !bound) {
        close_port(result);
        result = -7;
    }
    // A window whose open failed would wait for the unload; end it now.
    if (result <= 0 && window) {
        platform::PostMessage(window, close_callback_window_message, 0, 0);
        wait_ended({thread}, 1000);
    }
    return result;
}

void end_callback_windows_of(int32_t client_handle, uint32_t timeout_ms)
{
    wait_ended(post_close(false, client_handle), timeout_ms);
}

void end_all_callback_windows(uint32_t timeout_ms) { wait_ended(post_close(true, 0), timeout_ms); }

}  // namespace ostrevan
