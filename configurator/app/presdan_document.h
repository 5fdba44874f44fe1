#pragma once
// The open network document: its networks (a list guarded by its own lock)
// and what the application's messages ask of it. Reading and writing the
// network file belong to the file format's own library; until it exists
// the document starts empty and loads no backup.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "configurator/model/dali_network.h"
#include "configurator/sending/network_list.h"

class CDALIPresdanDoc {
public:
    // The network type of a network on the virtual bus.
    static constexpr int32_t virtual_network_type = 416;

    // The first network whose interface is a bus-server interface on the
    // port (its open port or the port it remembers); empty when none.
    std::shared_ptr<CDALINetwork> find_network_by_port(int port_id) const;
    // Detaches the network with that node id and drops it from the list.
    void remove_network(uint32_t node_id);
    void add_network(std::shared_ptr<CDALINetwork> network);
    // A network for every registered bus-server interface that no network
    // uses yet; then the views are told.
    void refresh_networks();
    // Rescans the interfaces and builds one network per registered interface.
    void OnNewDocument();
    // The backup "auto_recovery.dnc" (recovery) or "saved_network_1.dnc"
    // in the backup folder; false when it is missing or cannot be read.
    bool open_backup_file(bool recovery);
    std::filesystem::path backup_file_path(bool recovery) const;

    DALINetworkList list;
    // Told after the networks changed (the main window redraws its tree).
    std::function<void()> changed;
    // Reads a network file into the document (the file format's library);
    // unset: no file can be read.
    std::function<bool(CDALIPresdanDoc&, const std::filesystem::path&)> read_network_file;
};
