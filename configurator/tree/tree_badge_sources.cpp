/*
 * Supplies the functions through which the device tree asks for its badges. Two pass on catalogue
 * queries, and two look at the network's bus interface, where only a Braxmoor has a port and a
 * power state.
 */
#include "configurator/tree/tree_badge_sources.h"

#include "configurator/bus/braxmoor.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/device_queries.h"

tree_badge_sources program_tree_badge_sources()
{
    tree_badge_sources sources;
    sources.all_instances_enabled = [](const CDALIDevice& device) { return all_instances_enabled(device); };
    sources.has_flash = [](const CDALINetwork& network) { return network_has_flash(network); };
    sources.connected = [](CDALINetwork& network) {
        if (!network.bus_interface) return false;
        // Other interfaces (the virtual bus) have no port to lose.
        const auto* server = dynamic_cast<const Braxmoor*>(network.bus_interface.get());
        return !server || server->port_id() != 0;
    };
    sources.power_state = [](CDALINetwork& network) -> std::optional<bus_power> {
        auto* server = dynamic_cast<Braxmoor*>(network.bus_interface.get());
        if (!server) return std::nullopt;
        // The state is read first, so that bus_state() below has a value to give.
        server->read_bus_state(false);
        const auto state = server->bus_state();
        // Only 0 to 2 may reach the cast to bus_power. Anything else counts as unknown.
        if (!state || *state > 2) return std::nullopt;
        return static_cast<bus_power>(*state);
    };
    return sources;
}
