#pragma once
// What the tree's bus-item commands do apart from the widget: the bus count
// of the document, the command line of the bus monitor, the reconnect of
// gateway networks, the rename limit of a multi-line gateway and the entries
// of each bus item's context menu.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDALINetwork;
class DALINetworkList;

// Buses of the document as the "change bus" entry counts them: a multi-line
// gateway four, a PLC controller its buses, a websocket or cloud gateway its
// lines, every other network one.
int document_bus_count(const std::vector<std::shared_ptr<CDALINetwork>>& networks);

// The bus monitor started on the network's port: its arguments after the
// program path ("-i" port, and for websocket gateways and their lines "-b"
// with the line mask). Given as separate arguments, never through a shell.
std::vector<std::string> monitor_arguments(const CDALINetwork& network);
// The monitor program the user installed ("FullPath" of its registry key);
// none when the key or the value is missing or the path is no absolute one.
std::optional<std::filesystem::path> monitor_program_path();

// Opens the network's stored connection again on its bus-server interface:
// a multi-line gateway its address, a PLC multi-module network its three
// connection texts, a websocket or cloud gateway its address. A websocket
// or multi-module network that answers is set online with its lines. The
// open result (negative: refused), none when the network has no such
// connection or no bus-server interface.
std::optional<int> reconnect_network(CDALINetwork& network);

// The text of a bus network the user has not named. On a bus-server
// interface the name of the interface kind the library reports: a USB
// interface with " - S/N" and its serial number, or " - Unknown" on the
// library's port 1024 that stands for a USB interface not identified; on
// another interface (the virtual bus) "DALI Virtual Bus".
std::wstring unnamed_bus_network_text(const CDALINetwork& network);

// The new name of a multi-line gateway: UTF-8, at most 29 bytes, never cut
// inside a character.
std::string gateway_name_bytes(const std::wstring& text);

// Command ids and the rows of a bus item's context menu; 0 a separator.
struct network_menu_facts {
    int kind = 0;                  // tree kind 6..13
    int node_kind = 0;             // the network's node kind
    int bus_count = 0;
    bool offline = false;
    bool flash_feature = false;    // the bus settings mark internal flash present
    bool debug_helpers = false;    // "allow_debug_helpers" is 1
    bool monitor = false;          // a bus-server interface with an open port
    bool gateway_groups = false;   // the gateway's settings report groups
    bool add_offline = false;      // the program can add offline devices
};
std::vector<int> network_menu_commands(const network_menu_facts& facts);
