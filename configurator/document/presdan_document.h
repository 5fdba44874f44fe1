#pragma once
// The open network document: its networks (a list guarded by its own lock),
// its file, and what the application's messages ask of it. The network
// file's bytes are made and read by the file format's library; the steps
// that take long (packing, unpacking, writing) may run on a worker, while
// the list itself changes on the user-interface thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "configurator/model/dali_network.h"
#include "platform/archive/archive.h"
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
    // The same, as the bus pages call it after they changed a network.
    void sync_networks_with_interfaces() { refresh_networks(); }
    // The networks in the network-file form through an archive: a storing
    // archive gets exactly the stored file of the networks, a loading one
    // is read to its end into new networks (their interfaces registered
    // as a file's are). A refused stream raises the archive's exception.
    static void serialize_networks(platform::CArchive& ar, std::vector<std::shared_ptr<CDALINetwork>>& networks);
    // Rescans the interfaces and builds one network per registered interface.
    void OnNewDocument();
    // The backup "auto_recovery.dnc" (recovery) or "saved_network_1.dnc"
    // in the backup folder; false when it is missing or cannot be read.
    bool open_backup_file(bool recovery);
    std::filesystem::path backup_file_path(bool recovery) const;

    // The networks a file is read into: without merging, one for each
    // registered bus-server interface (file networks of those interfaces
    // are read into them); merging: none.
    std::vector<std::shared_ptr<CDALINetwork>> open_target(bool merge) const;
    // Any thread: the networks of a stored file. Raises network_file_error
    // or network_load_cancelled; the document is not touched.
    static std::vector<std::shared_ptr<CDALINetwork>> read_file(
        const std::filesystem::path& path, std::vector<std::shared_ptr<CDALINetwork>> target,
        std::function<void(size_t done, size_t total)> progress, std::stop_token stop);
    // User-interface thread: the document takes networks read from path.
    // Without merge mode they replace the list and the file becomes the
    // document's; with it each is appended unless the same network is
    // already there. Returns how many networks the document gained.
    size_t take_opened_networks(std::vector<std::shared_ptr<CDALINetwork>> networks, const std::filesystem::path& path);
    // User-interface thread: the body of the stored file, taken under the
    // list's lock (packing it is the long part and needs no lock).
    std::vector<uint8_t> snapshot_body() const;
    size_t network_count() const;
    // Any thread: packs a body and writes it atomically. Raises
    // network_file_error(save_failed).
    static void write_file(const std::filesystem::path& path, std::vector<uint8_t> body, size_t network_count);
    // User-interface thread, after a successful save.
    void saved_as(const std::filesystem::path& path);

    // The document's backup at its close: numbered backup 1 ("last_used"
    // is written) or, at a session end, the auto-recovery file. An unchanged
    // document does not push a new numbered backup.
    bool save_backup(bool auto_recovery);

    // Untitled, or the file name without its folder.
    std::wstring title() const;
    void set_modified(bool on) { modified = on; }

    DALINetworkList list;
    std::filesystem::path path;  // empty: the document has no file yet
    bool modified = false;
    bool merge_mode = false;
    // Told after the networks changed (the main window redraws its tree).
    std::function<void()> changed;
    // Reads a network file into the document (the file format's library);
    // unset: no file can be read.
    std::function<bool(CDALIPresdanDoc&, const std::filesystem::path&)> read_network_file;
};
