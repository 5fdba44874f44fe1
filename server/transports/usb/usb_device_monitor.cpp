/*
 * Runs one background thread that blocks in poll on a udev socket and an eventfd. An add or remove
 * action becomes a message to the server window; writing to the eventfd ends the loop. Start and
 * stop share one state object under a mutex, and a joinable thread is the sign that the watch has
 * been started.
 */
#include "server/transports/usb/usb_device_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "platform/logging/logger.h"
#include "platform/messages/window_messages.h"
#include "server/core/server_state.h"

namespace server::usb {

namespace {

struct monitor_state {
    std::mutex lock;
    std::thread thread;
    int wake_fd = -1;
};

monitor_state& monitor()
{
    // Never deleted, so no destructor runs at exit on a thread that is still joinable, which would
    // call std::terminate.
    static auto* m = new monitor_state;
    return *m;
}

// Takes over the caller's references to u and mon and releases them when the loop ends; wake_fd
// stays with stop_usb_device_monitor.
void watch(udev* u, udev_monitor* mon, int wake_fd)
{
    logging::set_thread_name("USB monitor");
    pollfd fds[2] = {{udev_monitor_get_fd(mon), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        udev_device* dev = udev_monitor_receive_device(mon);
        if (!dev) continue;
        // The action text belongs to the device, so it is translated before the unref.
        const uint64_t event = device_change_event(udev_device_get_action(dev));
        udev_device_unref(dev);
        if (event == 0) continue;
        if (const auto window = state().server_window.load())
            platform::PostMessage(window, wm_device_change, platform::WPARAM(event), 0);
    }
    udev_monitor_unref(mon);
    udev_unref(u);
}

}  // namespace

uint64_t device_change_event(const char* action)
{
    if (!action) return 0;
    if (std::strcmp(action, "add") == 0) return device_arrival;
    if (std::strcmp(action, "remove") == 0) return device_remove_complete;
    return 0;
}

bool start_usb_device_monitor()
{
    auto& m = monitor();
    std::lock_guard lock(m.lock);
    if (m.thread.joinable()) return true;
    udev* u = udev_new();
    udev_monitor* mon = u ? udev_monitor_new_from_netlink(u, "udev") : nullptr;
    if (!mon || udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(mon, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(mon) < 0) {
        logging::warning("USB devices cannot be watched; plugged interfaces show after a restart");
        if (mon) udev_monitor_unref(mon);
        if (u) udev_unref(u);
        return false;
    }
    m.wake_fd = eventfd(0, EFD_CLOEXEC);
    if (m.wake_fd < 0) {
        udev_monitor_unref(mon);
        udev_unref(u);
        return false;
    }
    m.thread = std::thread(watch, u, mon, m.wake_fd);
    return true;
}

void stop_usb_device_monitor()
{
    auto& m = monitor();
    std::lock_guard lock(m.lock);
    if (!m.thread.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = write(m.wake_fd, &one, sizeof one);
    // Joined before the close, so that the thread cannot poll a closed or reused descriptor. The
    // thread does not take m.lock, so joining under the lock cannot deadlock.
    m.thread.join();
    close(m.wake_fd);
    m.wake_fd = -1;
}

}  // namespace server::usb
