#pragma once
// Owning pointers to libudev objects, so every early return unrefs them.

#include <libudev.h>

#include <memory>

namespace platform {

struct udev_deleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
};
template <typename T>
using udev_ptr = std::unique_ptr<T, udev_deleter>;

}  // namespace platform
