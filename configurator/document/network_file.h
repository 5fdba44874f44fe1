#pragma once
// The network file (*.dnc): every top-level network of a document with its
// devices, in the object archive's byte form.
//
// Stored file of the current version 112 (all numbers little-endian):
//   packed: header string | int32 112 | int32 6 | int32 body length m |
//           raw ZPAQ blocks of the body | SHA-1 of everything before it
//   plain:  the body | SHA-1 of the body
// Body: header string | int32 version | int32 network count | network blocks |
//       4 x int32 program file version (major, minor, build, revision).
// Network block: int32 interface id | int32 node kind | network record |
//   device part (multi-line gateway: int32 L, per line its record, int32 D
//   and D device records; else int32 D and D device records) |
//   int32 16 + 16 x (string, int32) gear groups |
//   int32 32 + 32 x (string, int32) control-device groups.
// Versions 16 to 111 are read as well (see the version gates in the reader).
//
// Nothing here touches a document: writing takes a list of networks and
// gives bytes, reading takes bytes and gives a new list of networks bound to
// bus interfaces. A refused file raises network_file_error and leaves every
// network the caller holds as it was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "configurator/model/dali_network.h"

namespace platform {
class archive_class_registry;
}
class Braxmoor;

using network_list = std::vector<std::shared_ptr<CDALINetwork>>;

namespace network_file {

inline constexpr int32_t current_version = 112;
inline constexpr int32_t oldest_version = 16;
inline constexpr int32_t packing_mark = 6;  // codec 6, ZPAQ
inline constexpr size_t digest_size = 20;
inline constexpr const wchar_t* header_text = L"DALI Network Configuration File";
inline constexpr const wchar_t* file_filter = L"DALI Network Configuration files   (*.dnc)";
inline constexpr const wchar_t* extension = L".dnc";

// First versions that have a field.
inline constexpr int32_t gear_groups_from = 32;
inline constexpr int32_t group_values_from = 48;
inline constexpr int32_t network_records_from = 49;  // count, node kind, record
inline constexpr int32_t trailer_from = 80;          // control groups, program version, SHA-1
inline constexpr int32_t groups_in_record_from = 96; // the tables are read but not applied

// Bounds for untrusted files: the unpacked body, and the whole file read
// from disk.
inline constexpr size_t max_body_size = size_t(256) << 20;
inline constexpr size_t max_file_size = size_t(512) << 20;

// Ids of the texts that a refusal or a failed save shows.
namespace message {
inline constexpr unsigned invalid_file = 133;     // with the path
inline constexpr unsigned newer_program = 745;
inline constexpr unsigned checksum = 921;
inline constexpr unsigned newer_record = 922;
inline constexpr unsigned structure = 1172;
inline constexpr unsigned save_failed = 134;      // with the path and the reason
}  // namespace message

// The text of a message id (the invalid-file and save texts with the path
// and reason put in).
std::wstring message_text(unsigned id, const std::wstring& path = {}, const std::wstring& reason = {});

}  // namespace network_file

// A refused file or a failed save: the id of the text the user is shown.
class network_file_error : public std::runtime_error {
public:
    network_file_error(unsigned message_id, const std::string& detail);
    unsigned message_id() const noexcept { return id_; }
    // The warning text for a file at path.
    std::wstring user_text(const std::wstring& path) const;

private:
    unsigned id_;
};

// A load stopped through its stop token.
class network_load_cancelled : public std::runtime_error {
public:
    network_load_cancelled() : std::runtime_error("network file load cancelled") {}
};

struct program_file_version {
    int32_t major = DALI_VERSION_MAJOR;
    int32_t minor = DALI_VERSION_MINOR;
    int32_t build = DALI_VERSION_PATCH;
    int32_t revision = 0;
};

// What the file needs of the gateway network classes (multi-line, PLC,
// websocket and cloud gateways). Until they are installed, a document holds
// no gateway networks and a file that names one is refused as invalid.
struct gateway_file_services {
    // A new network object of gateway kind 2, 5, 7, 8 or 10; null when none.
    std::function<std::shared_ptr<CDALINetwork>(int node_kind)> make_network;
    // A multi-line gateway's line networks in line order.
    std::function<network_list(const CDALINetwork& gateway)> lines;
    // A multi-line gateway just read: the gateway network of the target list
    // that has the same address (it then takes the rest of the block), or
    // else null after giving the new gateway its bus interface.
    std::function<std::shared_ptr<CDALINetwork>(CDALINetwork& gateway, const network_list& target)> bind_multi_line;
    // A PLC, multi-module, websocket or cloud network just made on an open
    // interface reads its buses or lines from it; false when that failed or
    // the network is of another kind.
    std::function<bool(CDALINetwork& network)> set_up_from_interface;
};
gateway_file_services& gateway_file_hooks();

// How a file network of a bus-server port that no interface answers to gets
// its interface. The default opens the port through the access library in
// mode 1; tests and offline runs replace it.
struct network_binding_services {
    std::function<int(Braxmoor& bus, int32_t port_id)> open_port;
};
network_binding_services& network_binding_hooks();

struct network_read_options {
    // Classes the records may name; the process-wide registry when null.
    const platform::archive_class_registry* classes = nullptr;
    // Called now and then with the bytes handled so far and the total.
    std::function<void(size_t done, size_t total)> progress;
    // A stop request ends the load with network_load_cancelled.
    std::stop_token stop;
};

// The body alone (what the packed form compresses).
std::vector<uint8_t> write_network_body(const network_list& networks, const program_file_version& version = {});
// The stored file of the current version. A document of exactly six
// networks is always stored packed: its plain form would start like a
// packed one.
std::vector<uint8_t> write_network_file(const network_list& networks, const program_file_version& version = {});
// The same in two steps, for a document that takes the body under its list's
// mutex and packs it (the long part) after releasing it.
std::vector<uint8_t> stored_network_file(std::vector<uint8_t> body, size_t network_count);

// Reads a stored file of any version from 16 to 112. The networks read are
// added to `target` (which the document fills beforehand with the networks
// of the present interfaces unless it merges; file networks of those
// interfaces are read into them) and the list is returned. Raises
// network_file_error for a refused file and network_load_cancelled on a
// stop request; interfaces are registered with the repository only after
// the whole file was read.
network_list read_network_file(std::span<const uint8_t> file, network_list target,
                               const network_read_options& options = {});

// Whole-file helpers for the document: the save is atomic (a temporary file
// in the same folder, synced, then renamed over the old one) and raises
// network_file_error(message::save_failed); the open reads at most
// max_file_size bytes and raises network_file_error.
void save_network_file(const std::filesystem::path& path, const network_list& networks);
void save_network_file(const std::filesystem::path& path, std::span<const uint8_t> stored_file);
network_list open_network_file(const std::filesystem::path& path, network_list target,
                               const network_read_options& options = {});

// SHA-1 (FIPS 180-4) of bytes.
std::array<uint8_t, network_file::digest_size> network_file_digest(std::span<const uint8_t> bytes);
