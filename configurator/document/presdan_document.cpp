/*
 * Keeps the document's list of networks in step with the registered bus interfaces and moves it to
 * and from network files. Members that read or change the list hold its mutex while they do, and
 * the changed callback runs with the mutex released, so a listener can call them. Opening a file
 * goes from open_target through read_file to take_opened_networks, and saving from snapshot_body
 * through write_file to saved_as. The middle step of both is static and works only on what it is
 * handed.
 */
#include "configurator/document/presdan_document.h"

#include <algorithm>
#include <filesystem>

#include "configurator/document/network_backups.h"
#include "configurator/document/network_file.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"
#include "platform/logging/logger.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/interfaces/interfaces_repository.h"

std::shared_ptr<CDALINetwork> CDALIPresdanDoc::find_network_by_port(int port_id) const
{
    std::lock_guard guard(list.mutex);
    for (const auto& network : list.networks) {
        // A network without an interface, or with one of another kind, gives a null cast and is
        // passed over.
        auto* server = dynamic_cast<Braxmoor*>(network->bus_interface.get());
        // Either port is enough, so an earlier network that only remembers the port wins over a
        // later one that has it open.
        if (server && (server->port_id() == port_id || server->cached_port_id() == port_id)) return network;
    }
    return nullptr;
}

void CDALIPresdanDoc::remove_network(uint32_t node_id)
{
    // The erase drops the list's reference, and this one keeps the object alive for the detach
    // after the lock.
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

// Appends the network as given: duplicates are not looked for, and changed is not called.
void CDALIPresdanDoc::add_network(std::shared_ptr<CDALINetwork> network)
{
    std::lock_guard guard(list.mutex);
    list.networks.push_back(std::move(network));
}

// Only adds: a network whose interface is no longer registered stays in the list.
void CDALIPresdanDoc::refresh_networks()
{
    std::vector<std::shared_ptr<BaseDALIBusInterface>> interfaces;
    DALIInterfacesRepository::instance().get_all_interfaces(interfaces);
    {
        std::lock_guard guard(list.mutex);
        for (const auto& iface : interfaces) {
            if (!dynamic_cast<Braxmoor*>(iface.get())) continue;
            // The interface objects themselves are compared. Networks appended earlier in this
            // loop count too, so an interface listed twice gets one network.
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
        std::lock_guard guard(list.mutex);
        // Emptied before the refresh, which then finds no interface in use and builds a new
        // network for each bus server.
        list.networks.clear();
    }
    path.clear();
    modified = false;
    DALIInterfacesRepository::instance().rescan_interfaces();
    refresh_networks();
}

std::filesystem::path CDALIPresdanDoc::backup_file_path(bool recovery) const
{
    const std::filesystem::path folder = get_backup_folder();
    // Joined to an empty folder, the name would become a relative path in the current directory.
    if (folder.empty()) return {};
    return folder / (recovery ? "auto_recovery.dnc" : "saved_network_1.dnc");
}

bool CDALIPresdanDoc::open_backup_file(bool recovery)
{
    // This local hides the member of the same name, so the document's own file is not changed
    // here.
    const std::filesystem::path path = backup_file_path(recovery);
    std::error_code ec;
    // With the error code, a failed check counts as a missing file and does not throw.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || !read_network_file) return false;
    return read_network_file(*this, path);
}

std::vector<std::shared_ptr<CDALINetwork>> CDALIPresdanDoc::open_target(bool merge) const
{
    std::vector<std::shared_ptr<CDALINetwork>> target;
    if (merge) return target;
    std::vector<std::shared_ptr<BaseDALIBusInterface>> interfaces;
    DALIInterfacesRepository::instance().get_all_interfaces(interfaces);
    for (const auto& iface : interfaces)
        if (dynamic_cast<Braxmoor*>(iface.get())) target.push_back(std::make_shared<CDALINetwork>(iface));
    return target;
}

void CDALIPresdanDoc::serialize_networks(platform::CArchive& ar, std::vector<std::shared_ptr<CDALINetwork>>& networks)
{
    if (ar.IsStoring()) {
        const std::vector<uint8_t> bytes = write_network_file(networks);
        ar.Write(bytes.data(), bytes.size());
        return;
    }
    // The buffer takes all that remains, so nothing else can follow the networks in the archive.
    std::vector<uint8_t> bytes(ar.remaining());
    ar.Read(bytes.data(), bytes.size());
    try {
        // The leading :: reaches the file format's function past the member of that name. A
        // refused stream throws before the assignment, so networks keeps its content.
        networks = ::read_network_file(bytes, {});
    } catch (const network_file_error&) {
        throw platform::CUserException(platform::file_structure_text_id);
    }
}

std::vector<std::shared_ptr<CDALINetwork>> CDALIPresdanDoc::read_file(
    const std::filesystem::path& file, std::vector<std::shared_ptr<CDALINetwork>> target,
    std::function<void(size_t, size_t)> progress, std::stop_token stop)
{
    network_read_options options;
    options.progress = std::move(progress);
    options.stop = std::move(stop);
    return open_network_file(file, std::move(target), options);
}

size_t CDALIPresdanDoc::take_opened_networks(std::vector<std::shared_ptr<CDALINetwork>> networks,
                                             const std::filesystem::path& file)
{
    size_t gained = 0;
    {
        std::lock_guard guard(list.mutex);
        if (!merge_mode) {
            // A network that is in both lists stays in the document and so keeps its interface.
            for (const auto& old : list.networks)
                if (std::find(networks.begin(), networks.end(), old) == networks.end()) old->set_bus_interface(nullptr);
            list.networks = std::move(networks);
            gained = list.networks.size();
        } else {
            // Checked against the growing list, so of two read networks on one interface only the
            // first is added and counted.
            for (auto& n : networks) {
                const bool present = std::any_of(list.networks.begin(), list.networks.end(),
                                                 [&](const auto& have) { return have->uses_same_interface(n); });
                if (present) continue;
                list.networks.push_back(std::move(n));
                ++gained;
            }
        }
    }
    if (!merge_mode) {
        path = file;
        modified = false;
    }
    if (changed) changed();
    return gained;
}

std::vector<uint8_t> CDALIPresdanDoc::snapshot_body() const
{
    std::lock_guard guard(list.mutex);
    return write_network_body(list.networks);
}

size_t CDALIPresdanDoc::network_count() const
{
    std::lock_guard guard(list.mutex);
    return list.networks.size();
}

void CDALIPresdanDoc::write_file(const std::filesystem::path& file, std::vector<uint8_t> body, size_t count)
{
    const std::vector<uint8_t> stored = stored_network_file(std::move(body), count);
    save_network_file(file, stored);
}

void CDALIPresdanDoc::saved_as(const std::filesystem::path& file)
{
    path = file;
    modified = false;
}

bool CDALIPresdanDoc::save_backup(bool auto_recovery)
{
    try {
        // Count and body are taken under two separate locks and agree because the list changes on
        // one thread only.
        const size_t count = network_count();
        const std::vector<uint8_t> stored = stored_network_file(snapshot_body(), count);
        const std::filesystem::path folder = get_backup_folder();
        if (folder.empty()) return false;
        network_backups backups(folder);
        std::string reason;
        const auto result = backups.save(stored, auto_recovery, &reason);
        // An unchanged document counts as success and still gets its last_used entry.
        if (result == network_backups::save_result::failed) {
            logging::error("backup not written: {}", reason);
            return false;
        }
        if (!auto_recovery) profile::write_string(L"Settings", L"last_used", path.empty() ? L"*" : path.wstring());
        return true;
    } catch (const std::exception& e) {
        logging::error("backup not written: {}", e.what());
        return false;
    }
}

std::wstring CDALIPresdanDoc::title() const
{
    if (path.empty()) return L"Untitled";
    return path.filename().wstring();
}
