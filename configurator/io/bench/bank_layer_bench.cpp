// Reads memory banks 0 and 1 of a DALI-2 gear (and of a control device)
// through the bank transaction layer on the simulated bus and prints the
// frames sent against the minimum the commands allow: the DTR set-up of each
// bank and one READ MEMORY LOCATION per cell. The goal is that minimum plus
// one pointer check per bank when nothing needs a retry.

#include <chrono>
#include <cstdio>
#include <memory>

#include "configurator/io/bank_transfer.h"
#include "configurator/sending/tests/test_dali_device.h"

namespace {

using clock_type = std::chrono::steady_clock;

class counting_sim_bus : public DALISimBus {
public:
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        ++frames;
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    long frames = 0;
};

void run(bool control_device, uint8_t last0, uint8_t last1, int garbled_per_read, int repetitions)
{
    auto bus = std::make_shared<counting_sim_bus>();
    bus->slow_mode = false;
    auto owned = std::make_unique<test_dali_device>(7, control_device);
    test_dali_device* sim = owned.get();
    sim->make_bank(0, last0);
    sim->make_bank(1, last1);
    bus->add_device(std::move(owned));
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    const device_ptr device = network->get_or_add_sub_device(
        1, 7, control_device ? device_class::dali2_control_device : device_class::control_gear);

    long failures = 0;
    const auto start = clock_type::now();
    for (int i = 0; i < repetitions; ++i) {
        for (int g = 0; g < garbled_per_read; ++g) sim->read_faults[{0, static_cast<uint8_t>(5 + g)}] = {-3};
        bank_transaction t(*device);
        DALI2MemoryBank bank0(0), bank1(1);
        if (t.read(bank0, {}) != io_success) ++failures;
        if (t.read(bank1, {}) != io_success) ++failures;
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();

    const unsigned setup_per_bank = control_device ? 1 : 2;
    const unsigned minimum = 2 * setup_per_bank + (last0 + 1u) + (last1 + 1u);
    const double per_read = static_cast<double>(bus->frames) / repetitions;
    std::printf("%-14s banks 0+1 (%3u + %3u cells), %d garbled: %7.1f frames, minimum %3u, ratio %.3f, "
                "extra %.1f (goal <= 2 without retries); %.2f us per frame; %ld failed\n",
                control_device ? "control device" : "DALI-2 gear", last0 + 1u, last1 + 1u, garbled_per_read,
                per_read, minimum, per_read / minimum, per_read - minimum, seconds * 1e6 / bus->frames, failures);
}

}  // namespace

int main()
{
    for (bool control_device : {false, true}) {
        run(control_device, 0x1A, 0x10, 0, 20000);
        run(control_device, 0xFE, 0x10, 0, 2000);
        run(control_device, 0x1A, 0x10, 1, 20000);
    }
    return 0;
}
