/*
 * Keeps one table for the process from kind number to device factory, and beside it the COM port
 * detector. Registration fills the table, and device threads look up the kind of an open request
 * in it. A mutex guards the table; the detector is a single atomic pointer.
 */
#include "server/core/template_device.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/logging/logger.h"

namespace server {

namespace {

struct kind_entry {
    device_factory factory;
    // The pointer is kept and not the text, so the name must outlive the entry.
    const char* thread_name;
};

std::mutex& kinds_lock()
{
    static std::mutex m;
    return m;
}

std::map<int32_t, kind_entry>& kinds()
{
    static std::map<int32_t, kind_entry> k;
    return k;
}

std::atomic<com_port_detector> g_detector{nullptr};

}  // namespace

void register_interface_kind(int32_t interface_type, device_factory factory, const char* thread_name)
{
    std::lock_guard lock(kinds_lock());
    // Registering a kind again replaces its earlier entry.
    kinds()[interface_type] = {factory, thread_name};
}

void clear_interface_kinds()
{
    std::lock_guard lock(kinds_lock());
    kinds().clear();
}

std::unique_ptr<TemplateDevice> create_interface_device(const protocol::open_request& request,
                                                        const char** thread_name)
{
    const int32_t type = request.type;
    if (type >= -2 && type <= 1) return nullptr;
    kind_entry entry{};
    {
        // The entry is copied out so that the factory runs without the lock and holds up no other
        // lookup.
        std::lock_guard lock(kinds_lock());
        auto it = kinds().find(type);
        if (it != kinds().end()) entry = it->second;
    }
    if (!entry.factory) {
        logging::warning("Device not yet implemented!! (DevType: {})", type);
        return nullptr;
    }
    if (thread_name) *thread_name = entry.thread_name;
    return entry.factory(request);
}

void set_com_port_detector(com_port_detector detector) { g_detector = detector; }
com_port_detector get_com_port_detector() { return g_detector; }

}  // namespace server
