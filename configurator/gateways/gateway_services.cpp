/*
 * Connects the gateway network classes to the program's file and bus I/O services by filling their
 * hook objects with small functions. The hooks that take a CDALINetwork find out by dynamic_cast
 * or node kind whether they apply and otherwise give an empty, null or false answer, so callers
 * need not know the gateway types. A loaded multi-line gateway gets its bus interface through
 * gateway_interface, which prefers an existing interface to opening another.
 */
#include "configurator/gateways/gateway_services.h"

#include <arpa/inet.h>

#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/document/network_file.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "platform/archive/archive_object.h"

namespace {

// The order matters: an empty ip gives a Braxmoor that is not opened here, then a target node with
// the same address and the repository are tried, and a new interface is opened last. Sharing comes
// first so that two nodes for one gateway use one interface.
std::shared_ptr<BaseDALIBusInterface> gateway_interface(const std::wstring& ip, const network_list& target)
{
    if (ip.empty()) return std::make_shared<Braxmoor>();
    uint32_t address = 0;
    // The address stays in network byte order and is compared with gateway_address() as it stands.
    // A host name fails this test and goes on to the repository.
    if (inet_pton(AF_INET, wstring_to_utf8(ip).c_str(), &address) == 1 && address != 0) {
        // A gateway that is open already: the loaded node shares its
        // interface and keeps its own lines and devices.
        for (const auto& n : target)
            if (const auto* b = dynamic_cast<const Braxmoor*>(n->bus_interface.get()); b && b->gateway_address() == address)
                return n->bus_interface;
    }
    if (auto known = DALIInterfacesRepository::instance().getDHollinInterface(ip)) return known;
    auto server = std::make_shared<Braxmoor>();
    server->open_named(ip, false);
    return server;
}

}  // namespace

void register_gateway_archive_classes(platform::archive_class_registry& registry)
{
    registry.add(DALIHollinSettings::runtime_class);
    registry.add(PLCnextSettings::runtime_class);
}

void install_gateway_networks()
{
    gateway_file_services& file = gateway_file_hooks();
    file.make_network = [](int kind) -> std::shared_ptr<CDALINetwork> {
        if (kind == node_kind::multi_line_gateway) return make_hollin_network();
        // A null answer passes the kind on to make_kirt_network, whose result is final.
        if (auto plc = make_plc_network(kind)) return plc;
        return make_kirt_network(kind);
    };
    file.set_up_from_interface = [](CDALINetwork& n) {
        if (auto* plc = dynamic_cast<PhoenixContactPLCNext*>(&n)) {
            plc->refresh_from_interface();
            return true;
        }
        if (auto* mm = dynamic_cast<PhoenixContactMMNetwork*>(&n)) {
            mm->refresh_from_interface();
            return true;
        }
        if (auto* kirt = dynamic_cast<KIRT_Websocket_DALI_Network*>(&n)) return kirt->refresh_from_interface();
        return false;
    };
    file.lines = [](const CDALINetwork& n) -> network_list {
        const auto* gateway = dynamic_cast<const DALIHollin*>(&n);
        return gateway ? gateway->get_lines() : network_list{};
    };
    file.bind_multi_line = [](CDALINetwork& n, const network_list& target) -> std::shared_ptr<CDALINetwork> {
        auto* gateway = dynamic_cast<DALIHollin*>(&n);
        if (!gateway) return nullptr;
        gateway->set_bus_interface(gateway_interface(gateway->get_ip_address(), target));
        // Null for a gateway too: the effect is the interface set on n itself.
        return nullptr;
    };

    // The two optionals tell two cases apart: an empty outer one means that n is no such bus, a
    // filled outer one with an empty inner one means a bus without a controller. Returning
    // std::nullopt for the second would report the first.
    bus_io_hooks().plc_controller_name = [](const CDALINetwork& n) -> std::optional<std::optional<std::wstring>> {
        const auto* bus = dynamic_cast<const PhoenixContactPLCNextBus*>(&n);
        if (!bus) return std::nullopt;
        const auto* controller = bus->get_controller();
        if (!controller) return std::optional<std::wstring>{};
        return std::optional<std::wstring>{controller->name};
    };
    bus_io_hooks().module_identifications = [](const CDALINetwork& n) -> std::optional<std::array<std::wstring, 3>> {
        const auto* mm = dynamic_cast<const PhoenixContactMMNetwork*>(&n);
        if (!mm) return std::nullopt;
        return std::array<std::wstring, 3>{utf8_to_wstring(mm->ip_address), utf8_to_wstring(mm->task_name),
                                           utf8_to_wstring(mm->function_block)};
    };
    bus_io_hooks().websocket_address = [](const CDALINetwork& n) -> std::optional<std::wstring> {
        const auto* ws = dynamic_cast<const KIRT_Websocket_DALI_Network*>(&n);
        if (!ws) return std::nullopt;
        return utf8_to_wstring(ws->url);
    };
    bus_io_hooks().websocket_network =
        [](const CDALINetwork& line) -> std::optional<std::optional<bus_io_services::websocket_network_text>> {
        if (line.get_node_kind() != node_kind::kirt_websocket_line) return std::nullopt;
        const auto* ws = dynamic_cast<const KIRT_Websocket_DALI_Network*>(line.get_parent().get());
        if (!ws) return std::optional<bus_io_services::websocket_network_text>{};
        return std::optional<bus_io_services::websocket_network_text>{{ws->name, utf8_to_wstring(ws->url)}};
    };
    // Fills the identity as far as the data goes: without a gateway just the line mask, without
    // its system info also the gateway's name. gateway_known is set last, once the version bytes
    // are in.
    bus_io_hooks().gateway_line = [](const CDALINetwork& line) -> std::optional<gateway_line_identity> {
        if (line.get_node_kind() != node_kind::gateway_line) return std::nullopt;
        gateway_line_identity out;
        out.line_mask = line.line;
        const DALIHollin* gateway = get_parent_hollin(line);
        if (!gateway) return out;
        out.gateway_name = gateway->name;
        const auto* s = dynamic_cast<const DALIHollinSettings*>(gateway->settings.get());
        if (!s || !s->validity.test(hollin_valid::system_info)) return out;
        uint32_t address = 0;
        // ntohl turns the parsed bytes 1, 2, 3, 4 into 0x01020304. If the text does not parse,
        // ipv4 keeps its default and the rest is still filled in.
        if (inet_pton(AF_INET, wstring_to_utf8(gateway->get_ip_address()).c_str(), &address) == 1)
            out.ipv4 = ntohl(address);
        const auto& b = s->system_info.bytes;
        out.firmware_major = b[hollin_system_info::major_at];
        out.firmware_minor = b[hollin_system_info::minor_at];
        out.build = b[hollin_system_info::build_at];
        out.article_number = static_cast<int32_t>(s->article_number());
        out.gateway_known = true;
        return out;
    };
}
