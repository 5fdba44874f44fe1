/*
 * Keeps one shared list of the process's bus interfaces, hands out entries by port, address or
 * device id, and compares the list with the USB devices plugged in. Lookups, registration and
 * removal all work on the list under lock_. A scan must first claim scan_running_; it then lists
 * the devices, collects notices under lock_, posts them to the application thread and clears the
 * mark, which wakes callers of wait_for_scan. The comparison itself leaves the list unchanged and
 * only reports differences.
 */
#include "configurator/interfaces/interfaces_repository.h"

#include <arpa/inet.h>

#include <algorithm>
#include <thread>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/dali_dll.h"
#include "configurator/model/dali_network.h"
#include "platform/logging/logger.h"

namespace {

using interface_ptr = std::shared_ptr<BaseDALIBusInterface>;

constexpr int usb_interface_type = 11;
constexpr int dali2_usb_interface_type = 20;
constexpr int display_gateway_type = 18;
constexpr int cloud_device_type = 21;

CDALIdll* binding_of(const interface_ptr& iface) { return dynamic_cast<CDALIdll*>(iface.get()); }
Braxmoor* server_interface_of(const interface_ptr& iface) { return dynamic_cast<Braxmoor*>(iface.get()); }

// The port an interface stands for: its open port, or for a closed one the
// port it remembers (0 when it knows neither).
int identity_port(const interface_ptr& iface)
{
    // An open port wins over a remembered one: port_id() 7 with a cached 9 gives 7, and port_id()
    // 0 with a cached 9 gives 9.
    if (const CDALIdll* b = binding_of(iface); b && b->port_id() != 0) return b->port_id();
    if (const Braxmoor* s = server_interface_of(iface)) return s->cached_port_id();
    return 0;
}

// 11 or 20 for a USB interface the scan can see, else 0. A closed port has
// forgotten its type, so the remembered one counts then.
int usb_kind(const Braxmoor& s)
{
    // An open interface of another type, say 18, stays 18 and ends as 0 whatever it remembers; a
    // closed one that remembers 20 gives 20.
    int type = s.interface_type();
    if (type != usb_interface_type && type != dali2_usb_interface_type && s.port_handle() <= 0)
        type = s.cached_interface_type();
    return type == usb_interface_type || type == dali2_usb_interface_type ? type : 0;
}

// A HID interface is found by its serial number, a DALI-2 interface by its
// COM port; each only among devices of its own kind, whose serial numbers
// are counted differently.
bool matches(const Braxmoor& s, int kind, const found_usb_device& f)
{
    // With a remembered serial of 77, a device on port 1283 with serial 77 matches, but one on
    // port 7 with that serial does not. The HID port number itself is not compared.
    if (kind == usb_interface_type) return f.port_id >= 1280 && f.serial == s.cached_serial();
    if (kind == dali2_usb_interface_type) return f.port_id <= 255 && f.port_id == s.cached_port_id();
    // Kind 0 matches nothing, so an interface outside the scan never makes a found device count as
    // known.
    return false;
}

}  // namespace

DALIInterfacesRepository& DALIInterfacesRepository::instance()
{
    static DALIInterfacesRepository repository;
    return repository;
}

DALIInterfacesRepository::~DALIInterfacesRepository()
{
    // A scan thread still running at exit would find the repository gone.
    wait_for_scan(std::chrono::seconds(5));
}

// Calls wanted with lock_ held, so a predicate must not call a repository method that takes the
// lock: std::mutex is not recursive. The returned pointer shares ownership and keeps the interface
// alive even if another thread then removes it from the list.
template <class F>
std::shared_ptr<BaseDALIBusInterface> DALIInterfacesRepository::find_first(F&& wanted)
{
    std::lock_guard guard(lock_);
    for (const auto& iface : interfaces_)
        if (const CDALIdll* b = binding_of(iface); b && wanted(iface, *b)) return iface;
    return nullptr;
}

std::shared_ptr<BaseDALIBusInterface> DALIInterfacesRepository::getInterface(int port_id)
{
    // A port_id() of 0 means no open port, so a search for 0 would return the first closed
    // interface.
    if (port_id == 0) return nullptr;
    return find_first([&](const interface_ptr&, const CDALIdll& b) { return b.port_id() == port_id; });
}

std::shared_ptr<BaseDALIBusInterface> DALIInterfacesRepository::getDHollinInterface(const std::wstring& address)
{
    std::string text;
    for (wchar_t c : address) {
        // A zero character is refused as well as non-ASCII ones: c_str() would end there, and
        // inet_pton would judge only the part before it.
        if (c <= 0 || c > 0x7F) return nullptr;
        text.push_back(char(c));
    }
    uint32_t parsed = 0;
    // Host names and malformed or empty text end here. The parsed value is in network byte order
    // and is compared with gateway_address() unswapped.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return nullptr;
    return find_first(
        [&](const interface_ptr&, const CDALIdll& b) { return b.gateway_address() == parsed; });
}

std::shared_ptr<BaseDALIBusInterface> DALIInterfacesRepository::get_plc_next_interface(const std::string& host,
                                                                                       uint16_t port)
{
    // Interfaces of other kinds have an empty host; an empty key finds nothing.
    if (host.empty()) return nullptr;
    return find_first([&](const interface_ptr&, const CDALIdll& b) {
        return b.host() == host && b.opc_ua_port() == port;
    });
}

std::shared_ptr<BaseDALIBusInterface> DALIInterfacesRepository::get_pc_mm_interface(const std::string& host,
                                                                                    const std::string& text2,
                                                                                    const std::string& text3)
{
    if (host.empty()) return nullptr;
    return find_first([&](const interface_ptr&, const CDALIdll& b) {
        return b.host() == host && b.plc_text2() == text2 &&
               b.plc_text3() == text3;
    });
}

std::shared_ptr<BaseDALIBusInterface> DALIInterfacesRepository::get_dali_display_interface(const std::string& address)
{
    if (address.empty()) return nullptr;
    // The type tested is the remembered one, so a closed gateway can still be found if its
    // identity was cached earlier.
    return find_first([&](const interface_ptr& iface, const CDALIdll& b) {
        const Braxmoor* s = server_interface_of(iface);
        return s && s->cached_interface_type() == display_gateway_type && b.url() == address;
    });
}

std::shared_ptr<BaseDALIBusInterface> DALIInterfacesRepository::get_dali2_iot_cloud_interface(const std::string& id)
{
    if (id.empty()) return nullptr;
    return find_first([&](const interface_ptr& iface, const CDALIdll& b) {
        const Braxmoor* s = server_interface_of(iface);
        return s && s->cached_interface_type() == cloud_device_type && b.cloud_device_id() == id;
    });
}

bool DALIInterfacesRepository::register_interface(std::shared_ptr<BaseDALIBusInterface> iface)
{
    const CDALIdll* binding = binding_of(iface);
    if (!binding) return false;
    const int port = identity_port(iface);
    {
        // The check and the insertion share one lock, so two threads cannot both add the same
        // port. Interfaces whose port is 0 are told apart by object alone, and several may be
        // registered side by side.
        std::lock_guard guard(lock_);
        for (const auto& registered : interfaces_)
            if (registered == iface || (port != 0 && identity_port(registered) == port)) return false;
        interfaces_.push_back(iface);
    }
    return true;
}

void DALIInterfacesRepository::remove_interface(const std::shared_ptr<BaseDALIBusInterface>& iface)
{
    const Braxmoor* target = server_interface_of(iface);
    if (!target) return;
    interface_ptr removed;  // released after the lock
    std::lock_guard guard(lock_);
    auto it = std::find(interfaces_.begin(), interfaces_.end(), iface);
    // The object itself is sought first, so another entry remembering the same port is not taken
    // in its place. Without a remembered port there is no second search, as 0 would match others
    // that know none.
    if (it == interfaces_.end() && target->cached_port_id() != 0)
        it = std::find_if(interfaces_.begin(), interfaces_.end(), [&](const interface_ptr& registered) {
            const Braxmoor* s = server_interface_of(registered);
            return s && s->cached_port_id() == target->cached_port_id();
        });
    if (it == interfaces_.end()) return;
    // Moving the pointer out first keeps erase from dropping what may be the last reference while
    // lock_ is held.
    removed = std::move(*it);
    interfaces_.erase(it);
}

void DALIInterfacesRepository::get_all_interfaces(std::vector<std::shared_ptr<BaseDALIBusInterface>>& out)
{
    out.clear();
    std::lock_guard guard(lock_);
    out = interfaces_;
}

void DALIInterfacesRepository::get_port_ids(std::vector<int>& out)
{
    out.clear();
    std::lock_guard guard(lock_);
    for (const auto& iface : interfaces_)
        if (const CDALIdll* b = binding_of(iface)) out.push_back(b->port_id());
}

void DALIInterfacesRepository::rescan_interfaces()
{
    std::vector<interface_ptr> dropped;
    {
        // The swap empties the list in one step, and the old references are dropped outside the
        // lock. A comparison made while nothing is registered reports each found device as
        // arrived.
        std::lock_guard guard(lock_);
        dropped.swap(interfaces_);
    }
    dropped.clear();
    logging::info("Scanning interfaces...");
    start_usb_scan(usb_scan_flags::notify | usb_scan_flags::usb_interface | usb_scan_flags::dali2_usb_interface |
                   usb_scan_flags::dali2_usb_bootloader);
    if (!wait_for_scan(std::chrono::seconds(5))) logging::warning("USB scan still running");
    logging::info("Scan complete.");
}

bool DALIInterfacesRepository::start_usb_scan(int flags)
{
    // Marked before the thread starts, in one step, so that two callers can
    // never both start a scan.
    bool idle = false;
    if (!scan_running_.compare_exchange_strong(idle, true)) return false;
    try {
        std::thread([this, flags] {
            logging::set_thread_name("USB scan");
            run_marked_scan(flags);
        }).detach();
    } catch (const std::exception& e) {
        logging::error("USB scan not started: {}", e.what());
        // No thread exists to clear the mark here, and leaving it set would refuse later scans and
        // make waiters time out.
        end_scan();
        return false;
    }
    return true;
}

bool DALIInterfacesRepository::wait_for_scan(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(scan_lock_);
    // The condition is tested before sleeping, so this returns true at once when idle, and a
    // spurious wake-up does not end the wait.
    return scan_done_.wait_for(guard, timeout, [this] { return !scan_running_.load(); });
}

void DALIInterfacesRepository::end_scan()
{
    // Notified under the lock: a waiter returns only after this thread let
    // go of the repository, which may then be destroyed at exit.
    std::lock_guard guard(scan_lock_);
    scan_running_ = false;
    scan_done_.notify_all();
}

void DALIInterfacesRepository::scan_usb_interfaces(int flags)
{
    bool idle = false;
    if (scan_running_.compare_exchange_strong(idle, true)) run_marked_scan(flags);
}

void DALIInterfacesRepository::run_marked_scan(int flags)
{
    // An exception leaving the detached thread would end the process, and one that skipped
    // end_scan would leave the mark set.
    try {
        const auto found = find_usb_interfaces(flags, current_usb_interface_ids());
        compare_with(found, (flags & usb_scan_flags::notify) != 0);
    } catch (const std::exception& e) {
        logging::warning("USB scan failed: {}", e.what());
    } catch (...) {
        logging::warning("USB scan failed");
    }
    // Comes after the notices are posted, so once wait_for_scan returns true that scan's messages
    // are already on their way.
    end_scan();
}

// The first pass looks for each registered USB interface among the devices, the second for each
// device among the interfaces. With an open DALI-2 interface remembering port 7 and a single
// DALI-2 device now on port 9, the first gives removed 7 and the second arrived 9.
void DALIInterfacesRepository::compare_with(const std::vector<found_usb_device>& found, bool notify)
{
    if (!notify) return;  // the comparison has no other effect
    std::vector<std::pair<platform::WPARAM, int32_t>> notices;
    {
        std::lock_guard guard(lock_);
        for (const auto& iface : interfaces_) {
            const Braxmoor* s = server_interface_of(iface);
            // Gateways, PLC links, websocket and cloud devices and plain serial
            // interfaces are none of the scan's business.
            const int kind = s ? usb_kind(*s) : 0;
            if (kind == 0) continue;
            const bool present = std::any_of(found.begin(), found.end(),
                                             [&](const found_usb_device& f) { return matches(*s, kind, f); });
            // An interface that is both present and open gives no notice.
            if (!present) notices.emplace_back(interface_port_removed, s->cached_port_id());
            else if (s->port_handle() <= 0) notices.emplace_back(interface_port_reconnected, s->cached_port_id());
        }
        for (const auto& f : found) {
            const bool known = std::any_of(interfaces_.begin(), interfaces_.end(), [&](const interface_ptr& iface) {
                const Braxmoor* s = server_interface_of(iface);
                return s && matches(*s, usb_kind(*s), f);
            });
            if (!known) notices.emplace_back(interface_port_arrived, f.port_id);
        }
    }
    // Posted after the lock: a flooded receiver must not hold up lookups.
    for (const auto& [kind, port] : notices) post_to_application(interface_port_message, kind, port);
    // Posted last, and also when there were no notices, so a receiver can take it as the end of
    // the comparison.
    post_to_application(document_refresh_message, 0, 1);
}

void install_repository_services()
{
    network_hooks().find_registered = [](int32_t port_id) -> std::pair<std::shared_ptr<BaseDALIBusInterface>, int32_t> {
        auto found = DALIInterfacesRepository::instance().getInterface(port_id);
        // A failed lookup leaves a null pointer, and dynamic_cast passes null through, so an
        // unknown port and an interface that is not a Braxmoor both yield -1 as the type.
        const auto* server = dynamic_cast<const Braxmoor*>(found.get());
        return {found, server ? server->interface_type() : -1};
    };
}
