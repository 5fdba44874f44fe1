/*
 * Answers what the tree needs for its bus network commands: how many buses there are, how to start
 * the monitor, what a network without a name is called, which menu entries it gets, and how its
 * port is opened again. The functions keep no shared state and can be called in any order. They
 * tell networks apart by node kind or class and take the lines of a gateway from
 * device_tree_model. Only reconnect_network, with its helper, changes a network; the others just
 * read.
 */
#include "configurator/tree/tree_network_commands.h"

#include "common/registry/com_ports.h"
#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/model/dali_network.h"
#include "configurator/tree/device_tree_model.h"
#include "platform/registry/registry.h"

// A multi-line gateway counts with its fixed number of lines, the PLC, websocket and cloud
// networks with the lines they have at the moment, possibly none, and other kinds as one. A
// websocket gateway with 4 lines beside a plain network gives 5.
int document_bus_count(const std::vector<std::shared_ptr<CDALINetwork>>& networks)
{
    int count = 0;
    for (const auto& network : networks) {
        if (!network) continue;
        switch (network->get_node_kind()) {
        case node_kind::multi_line_gateway: count += DALIHollin::line_count; break;
        case node_kind::plc_network:
        case node_kind::kirt_websocket_network:
        case node_kind::kirt_cloud_network:
            count += static_cast<int>(device_tree_model::lines_of(*network).size());
            break;
        default: ++count; break;
        }
    }
    return count;
}

std::vector<std::string> monitor_arguments(const CDALINetwork& network)
{
    const auto* server = dynamic_cast<const Braxmoor*>(network.bus_interface.get());
    // A network without a Braxmoor interface passes port id 0.
    std::vector<std::string> args{"-i", std::to_string(static_cast<uint32_t>(server ? server->port_id() : 0))};
    // Lines are matched by object identity: the third line gives 1 << 2 = 4. The bit stays 1 when
    // no gateway is found or the line is not among the first 32.
    if (network.get_node_kind() == node_kind::kirt_websocket_line) {
        // The line's own bit: its index among its gateway's lines.
        uint32_t bit = 1;
        if (const auto gateway = device_tree_model::container_of(network)) {
            const auto lines = device_tree_model::lines_of(*gateway);
            for (size_t i = 0; i < lines.size() && i < 32; ++i)
                if (lines[i].get() == &network) bit = 1u << i;
        }
        args.insert(args.end(), {"-b", std::to_string(bit)});
    } else if (network.get_node_kind() == node_kind::kirt_websocket_network) {
        const size_t n = device_tree_model::lines_of(network).size();
        // Shifting a 32-bit value by 32 is undefined, so 32 lines or more take the full mask
        // directly. Four lines give 16 - 1 = 15, and none gives 0.
        const uint32_t mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
        args.insert(args.end(), {"-b", std::to_string(mask)});
    }
    return args;
}

std::optional<std::filesystem::path> monitor_program_path()
{
    using namespace platform;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tavrish\\DALI-Pelnaro", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text;
    const bool read = read_string_value(key, L"FullPath", text);
    // Closed before the value is judged, so the returns below cannot leave the key open.
    RegCloseKey(key);
    // The value is read up to 1000 bytes; anything longer is no path we start.
    if (!read || text.empty() || wstring_to_utf8(text).size() > 1000) return std::nullopt;
    std::filesystem::path path(text);
    // A relative path would depend on the current directory of the process.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

namespace {

void set_online_with_lines(CDALINetwork& network)
{
    network.set_offline(false);
    for (const auto& line : device_tree_model::lines_of(network))
        if (line) line->set_offline(false);
}

}  // namespace

// Empty means that no reopening was tried and no port was closed, because the interface or the
// network's class does not fit. Otherwise the result is that of the open call, negative on
// failure.
std::optional<int> reconnect_network(CDALINetwork& network)
{
    auto* server = dynamic_cast<Braxmoor*>(network.bus_interface.get());
    if (!server) return std::nullopt;
    if (auto* gateway = dynamic_cast<DALIHollin*>(&network)) {
        server->close_port();
        return server->open_named(gateway->get_ip_address(), true);
    }
    if (auto* mm = dynamic_cast<PhoenixContactMMNetwork*>(&network)) {
        server->close_port();
        const int result = server->open_host_3(mm->ip_address, mm->task_name, mm->function_block, true);
        if (result >= 0) network.set_offline(false);
        return result;
    }
    if (auto* display = dynamic_cast<KIRT_Websocket_DALI_Network*>(&network)) {
        server->close_port();
        const int result = server->open_url(display->url, true);
        // Any result from 0 up counts as online here, whereas connect_display asks for
        // display_connected exactly.
        if (result >= 0) set_online_with_lines(network);
        return result;
    }
    return std::nullopt;
}

std::wstring unnamed_bus_network_text(const CDALINetwork& network)
{
    auto* server = dynamic_cast<Braxmoor*>(network.bus_interface.get());
    if (!server) return L"DALI Virtual Bus";
    // An open port tells its kind; a closed one the identity kept from the
    // last open.
    const bool open = server->port_id() != 0;
    // Type, port and serial number come from the same source, so live and remembered values never
    // mix in one name.
    const int type = open ? server->interface_type() : server->cached_interface_type();
    const int port = open ? server->port_id() : server->cached_port_id();
    const int serial = open ? server->usb_serial() : server->cached_serial();
    std::wstring text = utf8_to_wstring(server->get_interface_name(type));
    // Only type 11 gets a suffix: port 1024 gives " - Unknown", another port with serial number
    // 1234 gives " - S/N 1234".
    if (type == 11) text += port == 1024 ? L" - Unknown" : L" - S/N " + std::to_wstring(serial);
    return text;
}

std::string gateway_name_bytes(const std::wstring& text)
{
    std::string bytes = wstring_to_utf8(text);
    // At most 29 bytes are kept, counted in UTF-8 and not in characters.
    if (bytes.size() <= 29) return bytes;
    // bytes[29] is the first byte cut off. With 28 ASCII letters and a two-byte character after
    // them it is a continuation byte, so the end steps back to 28 and the whole character goes.
    size_t end = 29;
    // Back to the start of the character the limit falls into.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.resize(end);
    return bytes;
}

// Works from the given facts alone. The item kind picks the case; within a plain network item the
// node kind adjusts the entries further. An unlisted kind gives an empty menu.
std::vector<int> network_menu_commands(const network_menu_facts& f)
{
    // The command ids of the context menu (see tree_command in device_tree.h).
    enum : int {
        sep = 0, rename = 1, new_group = 3, export_settings = 5, close = 11, change_bus = 12,
        connect_to = 13, reconnect = 14, set_instance = 15, add_offline = 16, format = 20, bridge_params = 21,
        open_monitor = 22
    };
    // The cases add separators freely around optional entries, since the last pass removes the
    // surplus ones.
    std::vector<int> out;
    auto add = [&](std::initializer_list<int> ids) { out.insert(out.end(), ids); };
    switch (f.kind) {
    case tree_kind::network:
        if (f.node_kind != node_kind::kirt_websocket_network) add({rename, sep});
        add({new_group});
        if (f.add_offline) add({add_offline});
        add({sep});
        if (f.bus_count > 0 && f.flash_feature) add({format});
        if (f.bus_count > 1) add({change_bus, sep});
        // A network item offers reconnect only while it is offline; the gateway, websocket and
        // cloud items below always do.
        if (f.offline && (f.node_kind == node_kind::plc_multi_module_network || f.node_kind == node_kind::kirt_websocket_network))
            add({reconnect});
        if (f.node_kind == node_kind::kirt_websocket_network) add({connect_to});
        if (f.debug_helpers) add({bridge_params, sep});
        if (f.node_kind != node_kind::virtual_bus_network && f.monitor) add({open_monitor});
        add({close});
        break;
    case tree_kind::gateway:
        add({rename, set_instance, sep, reconnect, connect_to});
        // A gateway's settings are exported like a device's; there is no
        // import into a gateway.
        if (f.gateway_groups) add({sep, export_settings});
        add({sep, close});
        break;
    case tree_kind::gateway_line:
    case tree_kind::plc_bus:
        add({rename, sep, new_group});
        if (f.add_offline) add({add_offline});
        if (f.bus_count >= 2) add({sep, change_bus});
        break;
    case tree_kind::plc: add({rename, sep, close}); break;
    case tree_kind::websocket:
    case tree_kind::cloud:
        add({reconnect, connect_to});
        if (f.monitor) add({open_monitor});
        add({close});
        break;
    case tree_kind::websocket_line:
        add({rename, sep, new_group});
        if (f.add_offline) add({add_offline});
        add({sep});
        if (f.bus_count > 1) add({change_bus});
        if (f.monitor) add({sep, open_monitor});
        break;
    default: break;
    }
    // No separator at either end or twice in a row.
    std::vector<int> tidy;
    // A websocket line with one bus and a monitor, but no offline entry, collects 1, 0, 3, 0, 0,
    // 22 and keeps 1, 0, 3, 0, 22. Without the monitor the trailing 0 is removed afterwards.
    for (int id : out)
        if (id != sep || (!tidy.empty() && tidy.back() != sep)) tidy.push_back(id);
    while (!tidy.empty() && tidy.back() == sep) tidy.pop_back();
    return tidy;
}
