#pragma once
// A control-device family's simulated twin on a recording bus, with the
// family's settings on the device and as its page settings; the cells the
// writes send, by bank.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/simulation/sim_families.h"

template <class Settings>
struct twin_bench {
    twin_bench(const char* twin, int32_t type) : twin_bench(make_simulated_family(twin, 0, 0, 0), type) {}
    twin_bench(std::unique_ptr<SimDeviceInterface> owned, int32_t type)
    {
        bus->slow_mode = false;
        sim = owned.get();
        set_sim24_short_address(*sim, 5);
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
        device->type = type;
        device->settings = std::make_shared<Settings>();
        device->settings_backup = std::make_shared<Settings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~twin_bench()
    {
        set_io_document_networks(nullptr);
        adapter_services().device_supports_feature = nullptr;
    }
    void with_features(std::vector<int> features)
    {
        adapter_services().device_supports_feature = [features](const CDALIDevice&, int f) {
            return std::find(features.begin(), features.end(), f) != features.end();
        };
    }
    // The family's step of that name from the device's list.
    io_results_t run(BaseDeviceIO& io, io_actions kind, const std::string& name)
    {
        return run_named_step(io, kind, *device, name);
    }
    std::vector<std::string> names(BaseDeviceIO& io, io_actions kind)
    {
        std::vector<std::string> out;
        for (const io_action& step : io.get_io_action_vector(kind, *device)) out.push_back(step.name);
        return out;
    }
    // The data cells written (bank, cell), in order, by DIRECT WRITE MEMORY
    // or WRITE MEMORY LOCATION at the pointer that the DTR frames and the
    // reads and writes before it moved; cell 2 (the lock byte) is left out.
    std::vector<std::pair<int, int>> written() const
    {
        std::vector<std::pair<int, int>> out;
        int bank = -1, pointer = -1;
        for (const auto& f : bus->sent) {
            const unsigned b1 = f.data >> 16, b2 = (f.data >> 8) & 0xFF, b3 = f.data & 0xFF;
            if (b1 == 0xC1 && b2 == 0x31) bank = static_cast<int>(b3);
            if (b1 == 0xC1 && b2 == 0x30) pointer = static_cast<int>(b3);
            if (b1 == 0xC7) {
                bank = static_cast<int>(b2);
                pointer = static_cast<int>(b3);
            }
            if (b2 == 0xFE && b3 == 0x3C) ++pointer;  // READ MEMORY LOCATION
            if (b1 == 0xC1 && (b2 == 0x20 || b2 == 0x21)) {
                if (pointer != 2) out.emplace_back(bank, pointer);
                ++pointer;
            }
            if (b1 == 0xC5 && b2 != 2) out.emplace_back(bank, static_cast<int>(b2));
        }
        return out;
    }
    std::vector<int> written_in(int bank) const
    {
        std::vector<int> out;
        for (const auto& [b, c] : written())
            if (b == bank) out.push_back(c);
        return out;
    }
    // Runs every step of the kind with the twin deaf (moved to another short
    // address): a step that sent a memory write needing the device's answer
    // (DIRECT WRITE MEMORY, WRITE MEMORY LOCATION) must not report success.
    // The names of the steps that did.
    std::vector<std::string> writes_reported_done_unanswered(BaseDeviceIO& io, io_actions kind)
    {
        set_sim24_short_address(*sim, 60);
        std::vector<std::string> wrong;
        for (const std::string& name : names(io, kind)) {
            bus->sent.clear();
            io_results_t r = io_command_failed;
            try {
                r = run(io, kind, name);
            } catch (const std::exception&) {
                continue;  // a failure told by an exception is told
            }
            bool answer_needed = false;
            for (const auto& f : bus->sent) {
                const unsigned b1 = f.data >> 16, b2 = (f.data >> 8) & 0xFF;
                answer_needed = answer_needed || b1 == 0xC5 || (b1 == 0xC1 && b2 == 0x20);
            }
            if (answer_needed && r == io_success) wrong.push_back(name);
        }
        set_sim24_short_address(*sim, 5);
        return wrong;
    }
    DALI2MemoryBank& twin(uint8_t n) { return sim24_bank(*sim, n); }
    Settings& settings() { return static_cast<Settings&>(*device->settings); }
    Settings& page() { return static_cast<Settings&>(*device->settings_backup); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
};

inline std::vector<int> cell_range(int first, int last)
{
    std::vector<int> out;
    for (int c = first; c <= last; ++c) out.push_back(c);
    return out;
}
