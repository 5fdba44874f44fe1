/*
 * Reads bank cells straight from the simulated devices behind a network's interface, so a page
 * test can compare what it wrote with what the device holds; another kind of interface yields -1
 * or an empty list.
 */
#include "configurator/app/tests/page_reach_twins.h"

#include <mutex>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_network.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/simulation/sim_qvw_device.h"

int multi_sensor_twin_cell(CDALINetwork& network, uint8_t bank, uint8_t cell)
{
    auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
    if (!bus) return -1;
    for (const auto& d : bus->devices)
        if (auto* twin = dynamic_cast<SimDALI2_QVW_Device*>(d.get())) {
            // Held until the return, so the lookup, the test for a value and the read see one
            // state of the banks.
            std::lock_guard guard(twin->bank_mutex());
            const auto it = twin->memory_banks.find(bank);
            if (it == twin->memory_banks.end() || !it->second[cell].has_value()) return -1;
            return it->second[cell].value_or(0);
        }
    return -1;
}

std::vector<int> dimmer_twin_cells(CDALINetwork& network, uint8_t bank, uint8_t cell)
{
    // One entry per existing channel, in bus order: two channels, the second without the bank,
    // give {value, -1}.
    std::vector<int> out;
    auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
    if (!bus) return out;
    for (const auto& d : bus->devices)
        if (auto* twin = dynamic_cast<SimCompositeDALI2Dimmer*>(d.get()))
            for (const auto& [key, part] : twin->parts)
                if (part) out.push_back(part->has_bank(bank) ? part->bank_byte(bank, cell) : -1);
    return out;
}
