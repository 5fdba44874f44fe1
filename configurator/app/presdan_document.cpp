/*
 * Keeps the document's network list matched to the registered interfaces and locates its backup
 * files. Each method that touches the list holds list.mutex, but rescans, detaching and the
 * changed callback run outside it. A new document empties the list, rescans, then lets
 * refresh_networks fill it.
 */
#include "configurator/app/presdan_document.h"

#include <algorithm>
#include <filesystem>

#include "configurator/app/profile_settings.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/interfaces/interfaces_repository.h"

std::shared_ptr<CDALINetwork> CDALIPresdanDoc::find_network_by_port(int port_id) const
{
    std::lock_guard guard(list.mutex);
    for (const auto& network : list.networks) {
        // A network without an interface casts to null and is skipped.
        auto* server = dynamic_cast<Braxmoor*>(network->bus_interface.get());
        if (server && (server->port_id() == port_id || server->cached_port_id() == port_id)) return network;
    }
    return nullptr;
}

void CDALIPresdanDoc::remove_network(uint32_t node_id)
{
    // Keeps the network alive past the erase, so its interface is detached after the lock is
    // released.
    std::shared_ptr<CDALINetwork> removed;
    {
        std::lock_guard guard(list.mutex);
        auto it = std::find_if(list.networks.begin(), list.networks.end(),
                               [&](const auto& n) { return n->id == node_id; });
        if (it == list.networks.end()) return;
        removed = *it;
        list.networks.erase(it);
    }
    removed->set_bus_interface(nullptr);
}

void CDALIPresdanDoc::add_network(std::shared_ptr<CDALINetwork> network)
{
    std::lock_guard guard(list.mutex);
    list.networks.push_back(std::move(network));
}

void CDALIPresdanDoc::refresh_networks()
{
    std::vector<std::shared_ptr<BaseDALIBusInterface>> interfaces;
    DALIInterfacesRepository::instance().get_all_interfaces(interfaces);
    {
        std::lock_guard guard(list.mutex);
        for (const auto& iface : interfaces) {
            if (!dynamic_cast<Braxmoor*>(iface.get())) continue;
            // Matching by interface pointer keeps repeated refreshes from adding twice: with
            // interfaces A and B and a network on A, only B gets one.
            const bool used = std::any_of(list.networks.begin(), list.networks.end(),
                                          [&](const auto& n) { return n->bus_interface == iface; });
            if (!used) list.networks.push_back(std::make_shared<CDALINetwork>(iface));
        }
    }
    if (changed) changed();
}

void CDALIPresdanDoc::OnNewDocument()
{
    {
        // The lock ends before refresh_networks, which takes the same mutex.
        std::lock_guard guard(list.mutex);
        list.networks.clear();
    }
    DALIInterfacesRepository::instance().rescan_interfaces();
    refresh_networks();
}

std::filesystem::path CDALIPresdanDoc::backup_file_path(bool recovery) const
{
    const std::filesystem::path folder = get_backup_folder();
    if (folder.empty()) return {};
    return folder / (recovery ? "auto_recovery.dnc" : "saved_network_1.dnc");
}

bool CDALIPresdanDoc::open_backup_file(bool recovery)
{
    const std::filesystem::path path = backup_file_path(recovery);
    std::error_code ec;
    // With the error code, a failed file check gives false instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || !read_network_file) return false;
    return read_network_file(*this, path);
}
