#include "configurator/app/tests/page_reach_twins.h"

#include <mutex>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_network.h"
#include "configurator/simulation/sim_qvw_device.h"

int multi_sensor_twin_cell(CDALINetwork& network, uint8_t bank, uint8_t cell)
{
    auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
    if (!bus) return -1;
    for (const auto& d : bus->devices)
        if (auto* twin = dynamic_cast<SimDALI2_QVW_Device*>(d.get())) {
            std::lock_guard guard(twin->bank_mutex());
            const auto it = twin->memory_banks.find(bank);
            if (it == twin->memory_banks.end() || !it->second[cell].has_value()) return -1;
            return it->second[cell].value_or(0);
        }
    return -1;
}
