// What a network can do with its interface, asked once and kept in the bus
// settings' parameter image so that the bus page, the firmware loader and
// the measurement panels do not ask the interface every time they are shown.

#include <optional>

#include "configurator/bus_io/bus_io.h"
#include "configurator/model/dali_network.h"

namespace {

DALIBusSettings* bus_settings_of(const CDALINetwork& network)
{
    return dynamic_cast<DALIBusSettings*>(network.settings.get());
}

bool is_supported_model(int32_t model) { return (model >= 1 && model <= 10) || (model >= 12 && model <= 19); }

// The cell's answer when it holds one; otherwise the interface is asked and
// a definite answer kept.
bool cached_answer(CDALINetwork& network, size_t cell, std::optional<bool> (*ask)(CDALINetwork&))
{
    DALIBusSettings* settings = bus_settings_of(network);
    if (!settings) return false;
    if (const optional_byte kept = settings->parameters[cell]) return kept.value() != 0;
    const std::optional<bool> answer = ask(network);
    // The question may have read the interface, which can replace the settings.
    settings = bus_settings_of(network);
    if (!answer || !settings) return false;
    settings->parameters[cell] = optional_byte(*answer ? 1 : 0);
    return *answer;
}

}  // namespace

bool CDALINetwork::bus_settings_model_supported() const
{
    switch (get_node_kind()) {
    case node_kind::gateway_line:
    case node_kind::kirt_websocket_network:
    case node_kind::kirt_websocket_line:
        return true;
    case node_kind::virtual_bus_network:
    case node_kind::plc_network:
    case node_kind::plc_bus:
    case node_kind::plc_multi_module_network:
        return false;
    default:
        break;
    }
    const DALIBusSettings* settings = bus_settings_of(*this);
    return settings && settings->is_valid(bus_settings_valid::interface_model) &&
           is_supported_model(settings->interface_model);
}

bool CDALINetwork::has_bus_power_supply_cached()
{
    return cached_answer(*this, bus_settings_cell::bus_power_supply, &has_bus_power_supply);
}

bool CDALINetwork::supports_bus_measurement_cached()
{
    return cached_answer(*this, bus_settings_cell::bus_measurement, &supports_bus_measurement);
}

void forget_interface_capabilities(CDALINetwork& network)
{
    if (DALIBusSettings* settings = bus_settings_of(network)) {
        settings->parameters[bus_settings_cell::bus_power_supply].reset();
        settings->parameters[bus_settings_cell::bus_measurement].reset();
    }
}
