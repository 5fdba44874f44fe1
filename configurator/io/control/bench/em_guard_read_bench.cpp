// Reads an emergency guard with 64 monitored devices (its configuration and
// the monitored devices' state) through its read steps on the simulated bus
// and prints the frames sent against the minimum the commands allow: one
// DTR1:DTR0 per run of consecutive cells, one READ MEMORY LOCATION per cell
// and one pointer check per list. The goal is that minimum without retries.

#include <chrono>
#include <cstdio>
#include <memory>

#include "configurator/io/control/em_guard_io.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/io/control/tests/sim24_access.h"

namespace {

using clock_type = std::chrono::steady_clock;

class counting_sim_bus : public DALISimBus {
public:
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        ++frames;
        const uint8_t first = static_cast<uint8_t>(data >> 16), middle = static_cast<uint8_t>(data >> 8);
        if (first == 0xC7) ++pointer_sets;
        if (middle == 0xFE && static_cast<uint8_t>(data) == 0x3C) ++reads;
        if (middle == 0xFE && static_cast<uint8_t>(data) == 0x36) ++checks;
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    long frames = 0, pointer_sets = 0, reads = 0, checks = 0;
};

}  // namespace

int main()
{
    constexpr unsigned monitored = 64;
    constexpr int repetitions = 200;
    auto bus = std::make_shared<counting_sim_bus>();
    bus->slow_mode = false;
    auto owned = make_sim24_device(5);
    SimDeviceInterface* sim = owned.get();
    sim24_bank(*sim, 0)[2] = 10;
    DALI2MemoryBank& config = sim24_bank(*sim, 3);
    config[0] = 9;
    for (unsigned c = 1; c <= 9; ++c) config[c] = static_cast<uint8_t>(c);
    DALI2MemoryBank& state = sim24_bank(*sim, 4);
    state[0] = 134;
    for (unsigned c = 1; c <= 134; ++c) state[c] = static_cast<uint8_t>(c);
    state[3] = monitored;
    bus->add_device(std::move(owned));
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    const device_ptr device = network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
    device->type = 472;
    DALINetworkList list;
    list.networks.push_back(network);
    set_io_document_networks(&list);

    DALI2_EM_Guard_IO io;
    long failures = 0;
    const auto start = clock_type::now();
    for (int i = 0; i < repetitions; ++i) {
        device->settings = std::make_shared<DALI2_EM_Guard_DeviceSettings>();
        for (const auto& step : io.get_io_action_vector(io_read, *device))
            if (step.name == "Reading configuration" || step.name == "Reading monitored devices state")
                if (step.run() != io_success) ++failures;
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    set_io_document_networks(nullptr);

    // Configuration: runs {0}, {3..9}: 2 pointer sets, 8 reads, 1 check.
    // State: list {0}, {3, 4}: 2 pointer sets, 3 reads, 1 check; then the
    // range 5 .. 5 + 2n - 1 continues from cell 4: 2n reads, 1 check.
    const unsigned min_sets = 2 + 2, min_reads = 8 + 3 + 2 * monitored, min_checks = 3;
    const unsigned minimum = min_sets + min_reads + min_checks;
    const double per_read = static_cast<double>(bus->frames) / repetitions;
    std::printf("EM guard read, %u monitored devices: %.1f frames per read (pointer sets %.1f, reads %.1f, checks %.1f); "
                "minimum %u (%u + %u + %u); ratio %.3f; %.2f us per frame; %ld failed steps\n",
                monitored, per_read, double(bus->pointer_sets) / repetitions, double(bus->reads) / repetitions,
                double(bus->checks) / repetitions, minimum, min_sets, min_reads, min_checks, per_read / minimum,
                seconds * 1e6 / bus->frames, failures);
    return failures == 0 ? 0 : 1;
}
