/*
 * Fills the network model's service tables with lambdas and functions that ask a bus what kind it
 * is and what port, name and identity it has. Each bus-server service first casts the bus down; a
 * bus of another kind then gives nullopt, or the call does nothing. The tables hold plain
 * callables, so the model needs no knowledge of the interface classes.
 */
#include "configurator/bus/bus_services.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_network.h"

namespace {

// Null when the bus is not reached through the bus server; callers test for this. The const_cast
// lets one helper serve const and non-const callers.
Braxmoor* as_server(const BaseDALIBusInterface& bus)
{
    return dynamic_cast<Braxmoor*>(const_cast<BaseDALIBusInterface*>(&bus));
}

// The name of a bus reached through the bus server, from its interface kind.
std::optional<std::wstring> server_network_name(const BaseDALIBusInterface& bus, const CDALINetwork& network)
{
    Braxmoor* server = as_server(bus);
    if (!server) return std::nullopt;
    // An empty name differs from nullopt here: the bus is a server bus, but a gateway line gets no
    // name of its own.
    if (network.get_node_kind() == node_kind::gateway_line) return std::wstring();
    const int type = server->interface_type();
    const std::wstring interface_name = utf8_to_wstring(server->get_interface_name(type));
    const int com = server->port_id();
    switch (type) {
    case 11:
        return fmt::format(L"{} - S/N {}", interface_name, server->usb_serial());
    case 8:
    case 9:
    case 10:
    case 19:
    case 22:
        return fmt::format(L"{} - COM {}", interface_name, com);
    case 20:
        // The serial number comes from the network's ident data, so it is shown only once that
        // data is marked valid.
        if (network.is_valid(device_valid::ident))
            return fmt::format(L"{} - S/N {} (COM {})", interface_name, network.ident_low, com);
        return fmt::format(L"{} - COM {}", interface_name, com);
    default:
        return std::wstring(L"Unknown DALI Bus");
    }
}

}  // namespace

void install_bus_services()
{
    network_services& n = network_hooks();
    n.is_simulated = [](const BaseDALIBusInterface& bus) { return dynamic_cast<const DALISimBus*>(&bus) != nullptr; };
    n.server_port = [](const BaseDALIBusInterface& bus) -> std::optional<std::pair<int32_t, int32_t>> {
        const Braxmoor* server = as_server(bus);
        if (!server) return std::nullopt;
        return std::pair<int32_t, int32_t>{server->port_id(), server->interface_type()};
    };
    n.server_name = server_network_name;
    n.serialize_interface = [](BaseDALIBusInterface& bus, platform::CArchive& ar) { bus.Serialize(ar); };
    n.server_identity = [](const BaseDALIBusInterface& bus) -> std::optional<network_services::server_identity_t> {
        const Braxmoor* server = as_server(bus);
        if (!server) return std::nullopt;
        return network_services::server_identity_t{server->cached_interface_type(), server->cached_serial(),
                                                   server->gateway_address()};
    };
    n.set_initialise_extension = [](BaseDALIBusInterface& bus, bool on) {
        if (Braxmoor* server = as_server(bus)) server->set_initialise_extension(on);
    };
    n.close_port = [](BaseDALIBusInterface& bus) {
        if (Braxmoor* server = as_server(bus)) server->close_port();
    };
    tree_services().io_operation_active = [](const BaseDALIBusInterface& bus) {
        // The cast is needed because is_io_operation_active is not a const method.
        return const_cast<BaseDALIBusInterface&>(bus).is_io_operation_active();
    };
}
