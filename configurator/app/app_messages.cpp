#include "configurator/app/app_messages.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "common/protocol/result_codes.h"
#include "configurator/app/update_check.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/firmware_check_dialogs.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/profile/app_version.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/texts/localized_texts.h"
#include "platform/logging/logger.h"

namespace {

// The firmware batch check of the live networks. Installations that must
// never be offered an update switch it off with this value in the
// profile's root.
void check_devices_firmware(CDALIPresdanDoc& doc)
{
    if (profile::get_int(L"", L"no_fw_batch_check", 0) != 0) {
        logging::info("firmware check switched off");
        return;
    }
    const firmware_check_result result = run_recommended_device_updates(doc.list, nullptr);
    if (!result.ran) return;
    // The new versions belong to the document; the views show them.
    if (result.updated > 0) doc.set_modified(true);
    doc.refresh_networks();
}

}  // namespace

bool application_messages::handle(const platform::MSG& msg)
{
    // Our own threads and bus interfaces post these; a message from another
    // process could otherwise take a network off line or start a scan.
    if (msg.sender_pid != 0 && msg.sender_pid != static_cast<uint32_t>(getpid())) {
        logging::warning("thread message {} from process {} ignored", msg.message, msg.sender_pid);
        return false;
    }
    switch (msg.message) {
    case update_info_message:
        return true;  // the checker's own callback delivers the data
    case bus_state_message:
        bus_state(static_cast<int32_t>(static_cast<int64_t>(msg.wParam)), static_cast<int>(msg.lParam));
        return true;
    case interface_port_message:
        switch (msg.wParam) {
        case interface_port_arrived: interface_arrived(static_cast<int>(msg.lParam)); break;
        case interface_port_removed: interface_removed(static_cast<int>(msg.lParam)); break;
        case interface_port_reconnected: interface_reconnected(static_cast<int>(msg.lParam)); break;
        case 4:
            if (ui_.repaint_tree) ui_.repaint_tree();
            break;
        case network_start_up_work: start_network_work(static_cast<uint32_t>(msg.lParam)); break;
        default: break;
        }
        return true;
    case document_refresh_message:
        refresh_document(msg.lParam == 1);
        return true;
    case offline_start_message:
        offline_start(static_cast<int>(msg.lParam));
        return true;
    case start_file_message:
        start_file(msg.lParam == 1);
        return true;
    case firmware_check_message:
        check_firmware();
        if (ui_.repaint_tree) ui_.repaint_tree();
        return true;
    case network_tree_message:
        remove_selected_network();
        return true;
    case localisation_end_message:
        if (ui_.end_localisation) ui_.end_localisation();
        return true;
    default:
        return false;
    }
}

void application_messages::interface_arrived(int port_id)
{
    auto network = doc_.find_network_by_port(port_id);
    std::shared_ptr<BaseDALIBusInterface> iface = network ? network->bus_interface : std::make_shared<Braxmoor>();
    auto* server = dynamic_cast<Braxmoor*>(iface.get());
    if (!server) return;
    // The port list is polled with a pause on a worker; the rest runs on the
    // user-interface thread again, which opens the port (its window belongs
    // to that thread).
    const auto wait = port_wait, pause = port_poll;
    auto post = ui_.post;
    std::thread([this, iface, server, port_id, wait, pause, post] {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        bool found = false;
        for (;;) {
            std::vector<int> ports;
            if (server->enum_ports(ports) && std::find(ports.begin(), ports.end(), port_id) != ports.end()) {
                found = true;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(pause);
        }
        post(std::chrono::milliseconds(0), [this, iface, port_id, found] {
            logging::info("Interface {} {}", port_id, found ? "found." : "not found!");
            auto* s = static_cast<Braxmoor*>(iface.get());
            if (s->port_handle() > 0) {
                s->cache_interface_identity();
            } else if (s->open_port(port_id, 1) > 0) {
                s->cache_interface_identity();
            } else {
                s->set_cached_identity_from_port(port_id);
            }
            DALIInterfacesRepository::instance().register_interface(iface);
        });
    }).detach();
}

void application_messages::interface_removed(int port_id)
{
    logging::info("Interface port {} removed", port_id);
    auto iface = DALIInterfacesRepository::instance().getInterface(port_id);
    if (auto* server = dynamic_cast<Braxmoor*>(iface.get())) server->close_port();
}

void application_messages::interface_reconnected(int port_id)
{
    logging::info("Interface port {} reconnected", port_id);
    std::vector<std::shared_ptr<BaseDALIBusInterface>> all;
    DALIInterfacesRepository::instance().get_all_interfaces(all);
    for (const auto& iface : all) {
        auto* server = dynamic_cast<Braxmoor*>(iface.get());
        if (!server || server->cached_port_id() != port_id) continue;
        server->open_port(port_id, 1);
        if (server->port_handle() >= 1) {
            if (auto network = doc_.find_network_by_port(port_id)) network->set_offline(false);
            if (ui_.repaint_tree) ui_.repaint_tree();
            // Devices may have been updated elsewhere while the port was gone.
            check_firmware();
        }
        return;
    }
}

void application_messages::bus_state(int32_t code, int port_id)
{
    if (code == interface_lost_code) {
        // A lost interface takes its network off line but keeps it, with
        // every device and setting, until the user removes it; the port is
        // closed so that a reconnection opens it again.
        if (auto network = doc_.find_network_by_port(port_id)) {
            if (auto* server = dynamic_cast<Braxmoor*>(network->bus_interface.get())) server->forget_port();
            network->set_offline(true);
            if (ui_.message_box) ui_.message_box(get_localized_text(192, settings().language_id), 1);
            doc_.refresh_networks();
            return;
        }
    }
    if (ui_.repaint_tree) ui_.repaint_tree();
    if (code == protocol::bus_result::bus_voltage_ok) check_firmware();
}

void application_messages::start_file(bool recovery)
{
    // The pause lets the bus server settle; it is waited out on a timer,
    // not on the user-interface thread.
    ui_.post(start_file_pause, [this, recovery] {
        const bool loaded = doc_.open_backup_file(recovery);
        // The mark is cleared before the result is told, so that whoever
        // waits for the result also finds the mark cleared.
        if (recovery) profile::write_int(L"", L"auto_recovery", 0);
        logging::info("{} {}", recovery ? "Recovery file" : "Last file", loaded ? "loaded" : "not loaded");
        if (loaded) check_firmware();
        else doc_.OnNewDocument();
    });
}

std::shared_ptr<CDALINetwork> application_messages::add_virtual_network()
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = get_localized_text(116, settings().language_id);
    network->set_bus_interface(std::make_shared<DALISimBus>());
    network->type = CDALIPresdanDoc::virtual_network_type;
    if (const auto& fill = simulation_hooks().fill_new_virtual_network) fill(*network);
    doc_.add_network(network);
    logging::info("network on the virtual bus added");
    doc_.refresh_networks();
    if (ui_.select_network) ui_.select_network(network);
    return network;
}

void application_messages::offline_start(int choice)
{
    if (choice == 0 || choice == 1) {
        if (ui_.open_file_choice) ui_.open_file_choice(choice);
    } else if (choice == 2) {
        auto network = add_virtual_network();
        if (ui_.offline_devices) ui_.offline_devices(network);
    }
}

void application_messages::update_info_arrived(const update_info& info)
{
    if (info.names.empty()) return;
    const auto it = info.versions.find(0);
    if (it == info.versions.end() || it->second.empty()) return;
    const version_record& latest = it->second.front();
    store_latest_version(latest.major, latest.minor, latest.maintenance, latest.build);
    int major = 0, minor = 0, build = 0, revision = 0;
    if (!get_program_file_version(major, minor, build, revision)) return;
    if (is_newer_version({major, minor, build, revision}, {latest.major, latest.minor, latest.maintenance, latest.build}) &&
        ui_.update_notice)
        ui_.update_notice();
}

void application_messages::start_network_work(uint32_t network_id)
{
    if (!network_work || (firmware_transfer_running && firmware_transfer_running())) return;
    std::vector<std::shared_ptr<CDALINetwork>> networks;
    {
        std::lock_guard guard(doc_.list.mutex);
        if (network_id == 0) {
            networks = doc_.list.networks;
        } else if (auto network = doc_.list.find_network_by_id(network_id)) {
            networks.push_back(std::move(network));
        }
    }
    // The work outlives this call; each thread holds its network and the
    // work function by value, so neither goes away under it.
    for (auto& network : networks) std::thread([work = network_work, network] { work(network); }).detach();
}

void application_messages::check_firmware()
{
    if (firmware_check) firmware_check();
    else check_devices_firmware(doc_);
}

void application_messages::refresh_document(bool with_start_options)
{
    doc_.refresh_networks();
    if (with_start_options && ui_.show_offline_start_options) {
        std::lock_guard guard(doc_.list.mutex);
        ui_.show_offline_start_options(doc_.list.networks.empty());
    }
}

void application_messages::remove_selected_network()
{
    if (ui_.close_current_network && ui_.close_current_network()) {
        refresh_document(true);
        return;
    }
    const std::shared_ptr<CDALINetwork> network = ui_.selected_network ? ui_.selected_network() : nullptr;
    if (!network) return;
    // The interface goes too, or the refresh would bring the bus back.
    if (network->bus_interface) DALIInterfacesRepository::instance().remove_interface(network->bus_interface);
    doc_.remove_network(network->id);
    refresh_document(true);
}
