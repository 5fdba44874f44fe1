// Reads memory bank 0 of a simulated device through the model on the
// virtual bus and prints the frames per bank against the minimum the DALI
// commands allow, and the model's own time per frame (the simulated bus and
// device excluded).

#include <chrono>
#include <cstdio>
#include <memory>

#include "configurator/sending/device_send.h"
#include "configurator/sending/tests/test_dali_device.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The virtual bus, counting frames and the time spent inside it.
class measured_sim_bus : public DALISimBus {
public:
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        const auto start = clock_type::now();
        const int result = DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
        bus_time += clock_type::now() - start;
        ++frames;
        return result;
    }
    clock_type::duration bus_time{};
    long frames = 0;
};

void run(bool dali24, uint8_t last_location, int repetitions)
{
    auto bus = std::make_shared<measured_sim_bus>();
    bus->slow_mode = false;
    auto device_model = std::make_unique<test_dali_device>(3, dali24);
    auto& cells = device_model->banks[0].cells;
    for (unsigned c = 0; c <= last_location; ++c) cells[c] = static_cast<uint8_t>(c ? 0x40 + c : last_location);
    bus->add_device(std::move(device_model));

    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    const device_ptr device =
        network->get_or_add_sub_device(1, 3, dali24 ? device_class::dali2_control_device : device_class::control_gear);

    long failures = 0;
    const auto start = clock_type::now();
    for (int i = 0; i < repetitions; ++i) {
        DALI2MemoryBank image(0);
        bank_read_result result;
        read_memory_bank_cells(result, *device, image, 0xFB, {}, dali24, {0xFF, 0xFF});
        failures += result.success ? 0 : 1;
    }
    const auto total = clock_type::now() - start;

    const double per_bank = static_cast<double>(bus->frames) / repetitions;
    const unsigned cells_per_bank = last_location + 1u;
    const unsigned setup = dali24 ? 1 : 2;  // DTR1:DTR0, or DTR1 and DTR0
    const double model_us =
        std::chrono::duration<double, std::micro>(total - bus->bus_time).count() / static_cast<double>(bus->frames);
    std::printf("%-7s bank 0, %3u cells: %6.1f frames per bank, minimum %3u (%u set-up + %u reads), "
                "+%.1f pointer check; model %.3f us per frame (goal < 5); %ld failed reads\n",
                dali24 ? "24-bit" : "16-bit", cells_per_bank, per_bank, setup + cells_per_bank, setup,
                cells_per_bank, per_bank - (setup + cells_per_bank), model_us, failures);
}

}  // namespace

int main()
{
    for (bool dali24 : {false, true}) {
        run(dali24, 0x1B, 20000);
        run(dali24, 0xFE, 2000);
    }
    return 0;
}
