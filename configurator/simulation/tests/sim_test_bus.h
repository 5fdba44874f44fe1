#pragma once
// A virtual bus for the simulated-device tests, driven with the frames and
// flags the network send path gives, and a clock the tests move by hand.

#include <memory>

#include "configurator/bus/sim_bus.h"
#include "configurator/simulation/sim_device.h"

namespace sim_test {

inline constexpr int once = sim_flags::send_once | sim_flags::no_dtr;
inline constexpr int twice = sim_flags::send_twice | sim_flags::no_dtr;

// Ticks of 100 ns that the tests advance.
struct manual_clock {
    manual_clock()
    {
        set_sim_clock([this] { return now; });
    }
    ~manual_clock() { set_sim_clock({}); }
    void advance_ms(int ms) { now += int64_t{ms} * 10000; }
    int64_t now = 1'000'000'000;
};

struct bus_fixture {
    bus_fixture() { bus.slow_mode = false; }

    template <class T>
    T& add(std::unique_ptr<T> device)
    {
        T& ref = *device;
        bus.add_device(std::move(device));
        return ref;
    }
    // A 16-bit frame; configuration commands should come with `twice`.
    int send16(uint16_t word, int flags = once, int extra = 0)
    {
        return bus.send_bus_data(sim_message::frame16, word, flags, 0, extra, 0);
    }
    int send24(uint32_t frame, int flags = sim_flags::send_once)
    {
        return bus.send_bus_data(sim_message::frame24, frame, flags, 0, 0, 0);
    }
    int send25(uint32_t frame, int flags = once) { return bus.send_bus_data(sim_message::frame25, frame, flags, 0, 0, 0); }
    int send8(uint8_t value) { return bus.send_bus_data(sim_message::frame8, value, once, 0, 0, 0); }

    DALISimBus bus;
};

inline uint16_t addressed(uint8_t short_address, uint8_t opcode)
{
    return static_cast<uint16_t>((short_address * 2 + 1) << 8 | opcode);
}

}  // namespace sim_test
