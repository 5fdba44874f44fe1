/*
 * Keeps one process-wide device pointer behind a mutex; a scope object fills it and empties it
 * again, and readers get their own shared reference.
 */
#include "configurator/model/settings_import_device.h"

#include <mutex>

namespace {

std::mutex slot_lock;
std::shared_ptr<CDALIDevice> slot;

void set_slot(std::shared_ptr<CDALIDevice> device)
{
    std::lock_guard guard(slot_lock);
    // The old device moves into the parameter, so its reference is released after the lock is
    // dropped.
    slot.swap(device);
}

}  // namespace

std::shared_ptr<CDALIDevice> settings_import_device()
{
    std::lock_guard guard(slot_lock);
    return slot;
}

settings_import_scope::settings_import_scope(std::shared_ptr<CDALIDevice> device) { set_slot(std::move(device)); }

settings_import_scope::~settings_import_scope() { set_slot(nullptr); }
