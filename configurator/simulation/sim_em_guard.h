#pragma once
// The maker's simulated emergency guard: a 24-bit control device with an
// application controller that works through the emergency gear of its bus
// and publishes the results in memory bank 4. While the controller is
// enabled an activity thread writes a fresh list into bank 4 every cycle,
// under the device's bank lock.
//
// Bank 4: 0x03 list length n (16..64) | 0x05 + 2i number of entry i (0..63,
//   each once) | 0x06 + 2i a random byte | 0x85 1 while a list is written |
//   0x86 cycle counter.
// Record: the maker control device's record | uint32 1.

#include <chrono>
#include <memory>
#include <thread>

#include "configurator/simulation/sim_dali24_device.h"

class SimDALI2_EMGuard_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(SimDALI2_EMGuard_Device)
public:
    static constexpr std::chrono::milliseconds entry_pause{60};
    static constexpr std::chrono::milliseconds cycle_pause_step{50};
    static constexpr int cycle_pause_steps = 150;  // 7.5 s

    SimDALI2_EMGuard_Device();
    ~SimDALI2_EMGuard_Device() override;

    void Serialize(platform::CArchive& ar) override;
    void enable_application_controller() override;
    void disable_application_controller() override;

    bool activity_running() const { return activity_thread != nullptr; }
    // A cell of a bank, read under the bank lock; -1 when absent.
    int bank_cell(uint8_t bank, size_t at);

private:
    void start_activity();
    void stop_activity();
    void run_activity(std::stop_token stop);

    std::unique_ptr<std::jthread> activity_thread;
};
