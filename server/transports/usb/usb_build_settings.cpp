/*
 * Guards one shared pointer with a mutex held just long enough to copy or swap it; a replaced
 * settings object lives until its last reader lets go.
 */
#include "server/transports/usb/usb_build_settings.h"

#include <mutex>

namespace server::usb {

namespace {

std::mutex g_lock;
std::shared_ptr<const usb_build_settings> g_settings = std::make_shared<usb_build_settings>();

}  // namespace

std::shared_ptr<const usb_build_settings> current_usb_settings()
{
    std::lock_guard lock(g_lock);
    return g_settings;
}

void set_usb_settings(usb_build_settings settings)
{
    auto next = std::make_shared<const usb_build_settings>(settings);
    std::lock_guard lock(g_lock);
    g_settings = std::move(next);
}

}  // namespace server::usb
