#pragma once
// The bus-open command's tables: how a selected interface is opened (by its
// port id range), which network it gets (by its interface kind), and what a
// failed open tells the user.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class CDALINetwork;

enum class open_operation { port, named, host_3, host, url, cloud_token };

// The open operation of the bus server interface for a port id.
open_operation open_operation_for_port(int32_t port_id);

struct interface_kind_row {
    int kind;
    int node_kind;         // of the network created (1 bus network, 2 multi-line gateway, ...)
    int32_t internal_type; // 0: the class default
};
// The row of an interface kind (the last row for every other kind).
const interface_kind_row& interface_kind_for(int kind);

// The text of a failed open; none for -100 and below (the library told the
// user itself). ipv4 is the gateway's dotted address (kind 16) or empty.
std::optional<std::wstring> open_failure_text(int result, const std::wstring& ipv4);

// "%d.%d.%d.%d" of an address word, lowest byte first.
std::wstring dotted_ipv4(uint32_t address);

inline constexpr const wchar_t* bus_already_open_text = L"The selected DALI Bus is already opened!";
inline constexpr const wchar_t* select_network_first_text = L"A DALI network must be selected";

// The tools the bus menu starts on the selected network, each built by its
// own library; an unset tool's command is not offered.
struct bus_tool_services {
    using tool = std::function<void(QWidget* parent, const std::shared_ptr<CDALINetwork>& network)>;
    tool addressing, dali_commands, memory_bank_tool, scenes, read_all, spatial_assignment, physical_selection_list,
        firmware_update;
    // The firmware update of every network of the document (the firmware
    // command with Ctrl held).
    std::function<void(QWidget* parent, const std::vector<std::shared_ptr<CDALINetwork>>& networks)>
        firmware_update_all;
};
bus_tool_services& bus_tool_hooks();
